/*
 * Finds services of one type on the local network through the Avahi daemon on the system D-Bus.
 * start() hooks the signals and asks for a browser object; each announced instance then gets its
 * own resolver, whose answers go out as serviceResolved. m_resolvers maps an instance to the D-Bus
 * path of its resolver, with an empty path while the creating call is still unanswered. The calls
 * are asynchronous, so signal handlers and replies look at m_started first and do nothing for the
 * listener once cancel() has cleared it.
 */
#include "platform/AvahiServiceBrowser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHostAddress>
#include <QPointer>

namespace vantrelisk
{

using pellanor::ServiceBrowser;
using pellanor::ServiceRecord;

using namespace Qt::StringLiterals;

namespace
{

const QString avahiService = u"org.freedesktop.Avahi"_s;
const QString serverInterface = u"org.freedesktop.Avahi.Server"_s;
const QString browserInterface = u"org.freedesktop.Avahi.ServiceBrowser"_s;
const QString resolverInterface = u"org.freedesktop.Avahi.ServiceResolver"_s;
constexpr int interfaceUnspecified = -1;
constexpr int protocolIPv4 = 0;

// The first three errors mean that the daemon or the bus itself can't be reached, so they share
// one plain sentence. Others show their D-Bus error name.
QString unavailableSentence(const QDBusError &error)
{
    if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoServer
        || error.type() == QDBusError::Disconnected) {
        return u"Avahi, the network's service discovery, is not running, so bridges can't be found automatically. "
               u"Enter the bridge's address instead."_s;
    }
    return u"Bridges can't be searched for on the network (%1). Enter the bridge's address instead."_s.arg(
        error.name());
}

// The same name can be announced on several network interfaces, and each needs its own resolver:
// “2/Bridge” and “3/Bridge” are separate entries.
QString instanceKey(int interface, const QString &name)
{
    return QString::number(interface) + u'/' + name;
}

}

AvahiServiceBrowser::AvahiServiceBrowser(QString serviceType, QObject *parent)
    : ServiceBrowser(parent)
    , m_serviceType(std::move(serviceType))
{
}

// Cancelling here frees the objects held in Avahi and still emits the cancelled state while this
// part of the object exists.
AvahiServiceBrowser::~AvahiServiceBrowser()
{
    if (m_started) {
        cancel();
    }
}

// The scope after “%” is dropped, and port 443 is left out as the HTTPS default. With another port
// an IPv6 host needs brackets to keep its colons apart from the port's: ::1 with 8080 gives
// [::1]:8080, but with 443 it stays ::1.
QString AvahiServiceBrowser::hostText(const QString &address, quint16 port)
{
    QString host = address;
    if (const qsizetype scope = host.indexOf(u'%'); scope >= 0) {
        host.truncate(scope);
    }
    if (port == 0 || port == 443) {
        return host;
    }
    if (host.contains(u':')) {
        host = u'[' + host + u']';
    }
    return host + u':' + QString::number(port);
}

// Only the first “=” splits an entry, so “a=b=c” gives a the value “b=c”. Keys are lowercased
// before the duplicate test, so “ID=2” after “id=1” is ignored. An entry without “=” gets a null
// string, and one with an empty key is skipped.
QHash<QString, QString> AvahiServiceBrowser::parseTxt(const QList<QByteArray> &strings)
{
    QHash<QString, QString> txt;
    for (const QByteArray &entry : strings) {
        const qsizetype equals = entry.indexOf('=');
        const QString key = QString::fromUtf8(equals < 0 ? entry : entry.left(equals)).toLower();
        if (key.isEmpty() || txt.contains(key)) {
            continue; // the first occurrence of a key counts
        }
        txt.insert(key, equals < 0 ? QString() : QString::fromUtf8(entry.mid(equals + 1)));
    }
    return txt;
}

// Disconnecting must name the same service, path, interface, signal and slot as connecting, so
// both run through one table. The slots are found by their text at run time; renaming a handler or
// changing its parameter needs the same change here.
void AvahiServiceBrowser::connectSignals(bool connect)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Matched on every path: Avahi may signal before the call that created the object has answered.
    const struct
    {
        const QString &interface;
        QString name;
        const char *slot;
    } hooks[] = {
        { browserInterface, u"ItemNew"_s, SLOT(itemNew(QDBusMessage)) },
        { browserInterface, u"ItemRemove"_s, SLOT(itemRemove(QDBusMessage)) },
        { browserInterface, u"Failure"_s, SLOT(browserFailure(QDBusMessage)) },
        { resolverInterface, u"Found"_s, SLOT(resolverFound(QDBusMessage)) },
    };
    for (const auto &hook : hooks) {
        if (connect) {
            bus.connect(avahiService, QString(), hook.interface, hook.name, this, hook.slot);
        } else {
            bus.disconnect(avahiService, QString(), hook.interface, hook.name, this, hook.slot);
        }
    }
}

void AvahiServiceBrowser::start()
{
    if (m_started) {
        return;
    }
    // Stays set when starting fails, so a second start() does nothing until cancel() has been
    // called.
    m_started = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        emit stateChanged(State::failed, unavailableSentence(QDBusError(QDBusError::NoServer, QString())));
        return;
    }
    // Must come before the call below, or the first announcements could be missed.
    connectSignals(true);
    QDBusMessage call = QDBusMessage::createMethodCall(avahiService, u"/"_s, serverInterface, u"ServiceBrowserNew"_s);
    // Avahi's order is interface, protocol, type, domain, flags. D-Bus calls are matched by type,
    // so the flags must be an unsigned 32-bit value and not a plain int.
    call << interfaceUnspecified << protocolIPv4 << m_serviceType << QString() << quint32(0);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (!m_started) {
            return;
        }
        if (reply.isError()) {
            emit stateChanged(State::failed, unavailableSentence(reply.error()));
            return;
        }
        m_browserPath = reply.value().path();
        // Announcements don't wait for this reply, so a service may be reported before the ready
        // state.
        emit stateChanged(State::ready, QString());
    });
}

void AvahiServiceBrowser::cancel()
{
    if (!m_started) {
        return;
    }
    m_started = false;
    if (QDBusConnection::systemBus().isConnected()) {
        connectSignals(false);
        if (!m_browserPath.isEmpty()) {
            freeObject(m_browserPath, browserInterface);
        }
        for (const QString &path : std::as_const(m_resolvers)) {
            freeObject(path, resolverInterface);
        }
    }
    // Everything is cleared before the signal goes out, so a slot that calls start() from it
    // begins with empty state.
    m_browserPath.clear();
    m_resolvers.clear();
    emit stateChanged(State::cancelled, QString());
}

// Sent without waiting; the reply is dropped, so a failed Free goes unnoticed.
void AvahiServiceBrowser::freeObject(const QString &path, const QString &interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(avahiService, path, interface, u"Free"_s);
    QDBusConnection::systemBus().asyncCall(call);
}

void AvahiServiceBrowser::itemNew(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // The size test guards the at() calls. The type test is needed because signals are matched on
    // every path and could belong to another browser on this connection.
    if (!m_started || args.size() < 6 || args.at(3).toString() != m_serviceType) {
        return;
    }
    const int interface = args.at(0).toInt();
    const QString name = args.at(2).toString();
    const QString key = instanceKey(interface, name);
    if (m_resolvers.contains(key)) {
        return;
    }
    // The empty path marks the instance as taken before the call is sent. A repeated announcement
    // then makes no second resolver, and the reply can tell whether the instance has been removed
    // meanwhile.
    m_resolvers.insert(key, QString());
    QDBusMessage call = QDBusMessage::createMethodCall(avahiService, u"/"_s, serverInterface, u"ServiceResolverNew"_s);
    call << interface << args.at(1).toInt() << name << m_serviceType << args.at(4).toString() << protocolIPv4
         << quint32(0);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // The instance disappeared or browsing stopped while the call was under way. This reply is
        // the only place where the new resolver's path is known, so it is freed here.
        if (!m_started || !m_resolvers.contains(key)) {
            if (!reply.isError()) {
                freeObject(reply.value().path(), resolverInterface);
            }
            return;
        }
        if (reply.isError()) {
            m_resolvers.remove(key); // the next announcement tries again
            return;
        }
        m_resolvers[key] = reply.value().path();
    });
}

void AvahiServiceBrowser::itemRemove(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (!m_started || args.size() < 6 || args.at(3).toString() != m_serviceType) {
        return;
    }
    // A later announcement starts a fresh resolver, which reports the address it has then.
    const QString path = m_resolvers.take(instanceKey(args.at(0).toInt(), args.at(2).toString()));
    // An empty path means the instance is unknown or its resolver is still being created. In the
    // second case itemNew's reply finds the entry gone and frees the resolver.
    if (!path.isEmpty()) {
        freeObject(path, resolverInterface);
    }
}

void AvahiServiceBrowser::browserFailure(const QDBusMessage &message)
{
    // The signal is matched on every path, so the sender is compared with this object's own
    // browser.
    if (!m_started || message.path() != m_browserPath) {
        return;
    }
    const QList<QVariant> args = message.arguments();
    const QString reason = args.isEmpty() ? QString() : args.first().toString();
    emit stateChanged(State::failed,
        u"Searching for bridges on the network failed: %1."_s.arg(reason.isEmpty() ? u"unknown error"_s : reason));
}

// The resolver is kept after its first answer, so each further Found signal emits a new record. A
// record without an address or TXT data is still emitted, with those members left at their
// defaults.
void AvahiServiceBrowser::resolverFound(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (!m_started || args.size() < 10 || args.at(3).toString() != m_serviceType) {
        return;
    }
    ServiceRecord record;
    record.serviceName = args.at(2).toString();
    const QString address = args.at(7).toString();
    const quint16 port = quint16(args.at(8).toUInt());
    if (!address.isEmpty()) {
        record.host = hostText(address, port);
    }
    QList<QByteArray> strings;
    const QVariant txt = args.at(9);
    // QtDBus can hand over a nested array as a QDBusArgument that still has to be read out, so
    // both that and a ready list are accepted.
    if (txt.canConvert<QDBusArgument>()) {
        txt.value<QDBusArgument>() >> strings;
    } else {
        strings = txt.value<QList<QByteArray>>();
    }
    if (!strings.isEmpty()) {
        record.txt = parseTxt(strings);
    }
    emit serviceResolved(record);
}

}
