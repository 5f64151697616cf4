#pragma once

#include <functional>
#include <optional>

#include <QJsonObject>
#include <QList>
#include <QString>

namespace vantrelisk::sim
{

struct HttpRequest;

// Holds back the answers of chosen classic requests until told to let them go, so that two requests can be made
// to finish in either order. The request itself is handled at once; only its answer waits.
class ClassicHold final
{
public:
    // The next classic request whose path after "/api/<key>" is `address` (any, when empty) and whose method is
    // `method` (any, when empty) keeps its answer back; each hold is used once, in the order given.
    void holdNext(const QString &address = {}, const QString &method = {});
    // True when the request is held: `deliver` then runs at its release instead of now.
    bool take(const HttpRequest &request, std::function<void()> deliver);
    int heldCount() const { return int(m_held.size()); }
    // Lets the held answers go: the newest first when `newestFirst`, else in arrival order.
    void release(bool newestFirst = false);

    // The control-port commands "holdNextClassic" {address, method} and "releaseClassic" {newestFirst}; nullopt
    // for any other.
    std::optional<QJsonObject> control(const QJsonObject &command);

private:
    struct Hold
    {
        QString address;
        QString method;
    };
    QList<Hold> m_holds;
    QList<std::function<void()>> m_held;
};

}
