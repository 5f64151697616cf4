/*
 * Reads one host-name property per call, with a blocking Get on the system bus. Nothing is cached,
 * and a missing bus, service or value ends as an empty string.
 */
#include "platform/HostnameService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vantrelisk
{

namespace
{

// Asked while the user waits to pair: a service that does not answer soon is treated as absent.
constexpr int callTimeoutMs = 1000;

}

QString HostnameService::prettyHostname() const
{
    return property("PrettyHostname");
}

QString HostnameService::staticHostname() const
{
    return property("StaticHostname");
}

QString HostnameService::property(const char *name)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.hostname1"),
        QStringLiteral("/org/freedesktop/hostname1"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QString::fromLatin1(name);
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    // A timeout or an absent service arrives as an error message rather than a reply, so both end
    // here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // Get wraps its value in a D-Bus variant, which is opened before the text is taken.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

}
