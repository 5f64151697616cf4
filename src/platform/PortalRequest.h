#pragma once

#include <functional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vantrelisk
{

inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalObjectPath = QStringLiteral("/org/freedesktop/portal/desktop");

// How the portal answered one request: 0 granted, 1 cancelled by the user, 2 anything else (then `error` may
// say what, when the call itself failed).
struct PortalAnswer
{
    uint response = 2;
    QVariantMap results;
    QString error;
};

// A fresh token for a request or session handle: a valid object path element, unique within this run.
QString portalToken(const char *prefix);
// The Request object path the portal makes for a call from `bus` carrying that handle token.
QString portalRequestPath(const QDBusConnection &bus, const QString &token);

// One portal method answered later by the Request's Response signal. The signal is subscribed to at the path the
// token gives before the call goes out, so an answer that overtakes the call's reply is not lost; only signals
// from the portal's own unique name are believed. Dropped, unanswered, with `context`.
class PortalRequest final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalRequest)

public:
    using Done = std::function<void(const PortalAnswer &answer)>;

    // `call`'s argument at `optionsIndex` is its options map; the handle token is added to it here.
    static void send(QDBusConnection bus, const QString &portalOwner, QDBusMessage call, int optionsIndex,
        QObject *context, Done done);

private slots:
    void response(const QDBusMessage &message);

private:
    PortalRequest(QDBusConnection bus, QString portalOwner, Done done, QObject *context);
    void listen(const QString &path);
    void finish(const PortalAnswer &answer);

    QDBusConnection m_bus;
    QString m_owner;
    QString m_path;
    Done m_done;
    bool m_finished = false;
};

// Ends a portal session; the answer does not matter.
void closePortalSession(QDBusConnection bus, const QString &sessionHandle);

}
