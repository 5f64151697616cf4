#pragma once

#include <deque>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class ResourceStore;

// What a bridge answers beside its two interfaces, for tools like an API explorer: its UPnP description and the
// older interface's "capabilities"; and answers a test writes byte for byte (any status, header fields in any
// case, any body: a redirect, a 204, bytes that are not JSON or not UTF-8).
class ExplorerAnswers final
{
public:
    // The next request other than the event stream gets this answer; several queue up in order.
    void answerNext(HttpResponse response);
    std::optional<HttpResponse> takeCanned();
    // {"command": "answerNextRequest", "status", "headers": [[name, value], ...], "body" (text) or "bodyBase64"}.
    std::optional<QJsonObject> control(const QJsonObject &command);

    // GET "/description.xml", which needs no key.
    static HttpResponse description(const QString &name, const QString &modelId, const QString &bridgeId);
    // The limits of the older interface, with the counts of what the home holds.
    static HttpResponse capabilities(const ResourceStore &store);

private:
    std::deque<HttpResponse> m_canned;
};

}
