#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

namespace vrktest
{

inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The Request object a portal makes for a call from `call`'s sender carrying `handleToken`.
inline QString portalRequestPath(const QDBusMessage &call, const QString &handleToken)
{
    return portalPath + QStringLiteral("/request/") + call.service().mid(1).replace(u'.', u'_') + u'/' + handleToken;
}

// A Request's answer, sent as the fastest portal does: before the method's own reply.
inline void sendPortalResponse(QDBusConnection &bus, const QString &request, uint code, const QVariantMap &results)
{
    QDBusMessage response = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response.setArguments({ code, results });
    bus.send(response);
}

}
