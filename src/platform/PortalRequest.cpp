/*
 * Turns a portal call and its later Response signal into a single callback. `send` puts a fresh
 * token into the call's options, listens on the path built from that token and only then makes the
 * call. `response` checks and unpacks the signal, while a call that fails outright skips it; both
 * end in `finish`, which runs the callback at most once and schedules the object's deletion.
 */
#include "platform/PortalRequest.h"

#include <atomic>

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString requestInterface = u"org.freedesktop.portal.Request"_s;

}

QString portalToken(const char *prefix)
{
    // The counter separates tokens within a run, also across threads. A first token could read
    // vrk_1_00c0ffee: prefix, count, eight hex digits.
    static std::atomic<unsigned> counter { 0 };
    // A random part keeps two programs of ours (profiles) from guessing each other's tokens.
    return u"%1_%2_%3"_s.arg(QString::fromLatin1(prefix))
        .arg(++counter)
        .arg(qulonglong(QRandomGenerator::global()->generate()), 8, 16, QChar(u'0'));
}

QString portalRequestPath(const QDBusConnection &bus, const QString &token)
{
    // A unique name such as ":1.42" becomes "1_42", since neither colon nor dot may stand in an
    // object path.
    QString sender = bus.baseService();
    if (sender.startsWith(u':')) {
        sender.remove(0, 1);
    }
    sender.replace(u'.', u'_');
    return portalObjectPath + u"/request/"_s + sender + u'/' + token;
}

PortalRequest::PortalRequest(QDBusConnection bus, QString portalOwner, Done done, QObject *context)
    : QObject(context)
    , m_bus(std::move(bus))
    , m_owner(std::move(portalOwner))
    , m_done(std::move(done))
{
}

void PortalRequest::send(
    QDBusConnection bus, const QString &portalOwner, QDBusMessage call, int optionsIndex, QObject *context, Done done)
{
    auto *request = new PortalRequest(bus, portalOwner, std::move(done), context);
    const QString token = portalToken("vrk");
    // `arguments()` returns a copy, so the changed list is set back on the call. `optionsIndex`
    // must lie inside the list, as it is also written through `[]`.
    QVariantList arguments = call.arguments();
    QVariantMap options = arguments.value(optionsIndex).toMap();
    options.insert(u"handle_token"_s, token);
    arguments[optionsIndex] = options;
    call.setArguments(arguments);
    request->listen(portalRequestPath(bus, token));

    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            request->finish(PortalAnswer { .response = 2, .results = {}, .error = reply.error().message() });
            return;
        }
        // Portals older than the handle token choose their own path.
        const QString path = reply.value().path();
        // The answer may have come before this reply; a finished request must not subscribe again.
        if (path != request->m_path && !request->m_finished) {
            request->m_bus.disconnect(
                QString(), request->m_path, requestInterface, u"Response"_s, request, SLOT(response(QDBusMessage)));
            request->listen(path);
        }
    });
}

void PortalRequest::listen(const QString &path)
{
    m_path = path;
    // Any sender is heard here so that the check below decides, not the bus's match rule alone.
    m_bus.connect(QString(), path, requestInterface, u"Response"_s, this, SLOT(response(QDBusMessage)));
}

void PortalRequest::response(const QDBusMessage &message)
{
    // Signals carry the sender's unique name, so `m_owner` has to be one too, not the well-known
    // service name.
    if (message.service() != m_owner || message.path() != m_path) {
        return; // not the portal: someone else speaking on our request's path
    }
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || !arguments.at(0).canConvert<uint>()) {
        finish(PortalAnswer { .response = 2, .results = {}, .error = u"The portal's answer did not read."_s });
        return;
    }
    PortalAnswer answer;
    answer.response = arguments.at(0).toUInt();
    const QVariant results = arguments.at(1);
    // A map read off the bus usually comes still packed as a QDBusArgument.
    if (results.canConvert<QDBusArgument>()) {
        results.value<QDBusArgument>() >> answer.results;
    } else {
        answer.results = results.toMap();
    }
    finish(answer);
}

void PortalRequest::finish(const PortalAnswer &answer)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_bus.disconnect(QString(), m_path, requestInterface, u"Response"_s, this, SLOT(response(QDBusMessage)));
    deleteLater();
    // The callback may destroy the context and this object with it, so it runs from a local copy,
    // last, with no member touched afterwards.
    Done done = std::move(m_done);
    done(answer);
}

void closePortalSession(QDBusConnection bus, const QString &sessionHandle)
{
    if (sessionHandle.isEmpty()) {
        return;
    }
    bus.asyncCall(
        QDBusMessage::createMethodCall(portalService, sessionHandle, u"org.freedesktop.portal.Session"_s, u"Close"_s));
}

}
