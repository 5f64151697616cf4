#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// Room and zone writes as a bridge answers them: bodies checked (a name of 1 to 32 characters, a known archetype,
// a room's children devices and a zone's children lights that exist; else 400 with a description and nothing
// changes); a new group gets its grouped light; new children make the grouped light follow their lights; deleting a
// group deletes its grouped light and the scenes and smart scenes of the group, each with its event. nullopt: not a
// write handled here; the ordinary resource handling answers it.
std::optional<HttpResponse> groupWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &id, const QByteArray &body);

// One chosen request answered otherwise: the `nth` request (from 1) whose method is `method` and whose path starts
// with `pathPrefix`, counted from when the trap is set.
class RequestTraps final
{
public:
    // Refused with `status` and the bridge's error body, changing nothing; status 0 drops the connection.
    void failMatching(const QByteArray &method, const QString &pathPrefix, int nth, int status);
    // Carried out and answered with these descriptions in "errors" beside "data".
    void answerMatchingWithErrors(const QByteArray &method, const QString &pathPrefix, int nth,
        const QStringList &descriptions, int status);

    // Every matching request from now on is refused with `status`, until `stopRefusing`; with `wholePath`, only a
    // path that is `pathPrefix` itself matches.
    void refuseMatching(const QByteArray &method, const QString &pathPrefix, int status, bool wholePath = false);
    void stopRefusing() { m_standing.armed = false; }

    // Counts the request against the traps; a failure to answer with (nullopt inside: drop the connection).
    std::optional<std::optional<HttpResponse>> takeFailure(const HttpRequest &request);
    // Adds the errors to a carried-out answer when the request sprang that trap.
    void amend(const HttpRequest &request, HttpResponse &response);

private:
    struct Trap
    {
        QByteArray method;
        QString pathPrefix;
        int left = 0; // matches still to come before the one that springs it
        int status = 0;
        QStringList descriptions;
        bool armed = false;
        bool wholePath = false;
    };
    static bool matches(const Trap &trap, const HttpRequest &request);

    Trap m_failure;
    Trap m_errors;
    Trap m_standing;
    bool m_errorsDue = false; // the request being handled sprang the errors trap
};

}
