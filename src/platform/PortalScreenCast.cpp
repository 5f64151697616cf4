/*
 * Walks the portal's screen cast steps in order: read its properties, create a session, select
 * sources, start, and open the PipeWire remote. The handler of each answer sends the next call,
 * using the portal's owner and the session handle kept from earlier steps. A step that goes wrong
 * leads to `finish`, which closes the session and emits the outcome; on success the session stays
 * open until this object is destroyed. Pending calls are children of this object, so none of their
 * handlers runs after it is gone.
 */
#include "platform/PortalScreenCast.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/PortalRequest.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString screenCastInterface = u"org.freedesktop.portal.ScreenCast"_s;
// Serves both as the bit looked for in AvailableSourceTypes and as the value sent in `types`.
constexpr std::uint32_t monitorSource = 1;
constexpr std::uint32_t hiddenCursor = 1;

// The map is either still packed in a QDBusArgument or already unpacked; any other value gives an
// empty map.
QVariantMap variantMap(const QVariant &value)
{
    if (!value.canConvert<QDBusArgument>()) {
        return value.toMap();
    }
    QVariantMap map;
    value.value<QDBusArgument>() >> map;
    return map;
}

// The first stream of a Start answer: node id and size, from a(ua{sv}).
std::optional<PortalCast> firstStream(const QVariant &streams)
{
    if (!streams.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    // This has to stay const: the non-const begin and end calls of QDBusArgument write instead of
    // read.
    const QDBusArgument argument = streams.value<QDBusArgument>();
    // The loop below reads by position, so another layout is turned away before anything is
    // extracted.
    if (argument.currentSignature() != u"a(ua{sv})"_s) {
        return std::nullopt;
    }
    std::optional<PortalCast> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        // Later streams are still read in full, because the argument only moves on by reading, but
        // they are dropped here.
        if (first) {
            continue;
        }
        first = PortalCast { .remote = {}, .node = node, .width = 0, .height = 0 };
        // The size is optional. If it is missing or not a pair of ints, both sides stay 0, and a
        // negative side is raised to 0.
        const QVariant size = properties.value(u"size"_s);
        if (size.canConvert<QDBusArgument>()) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            if (pair.currentSignature() == u"(ii)"_s) {
                int width = 0;
                int height = 0;
                pair.beginStructure();
                pair >> width >> height;
                pair.endStructure();
                first->width = std::max(width, 0);
                first->height = std::max(height, 0);
            }
        }
    }
    argument.endArray();
    return first;
}

}

PortalScreenCast::PortalScreenCast(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

PortalScreenCast::~PortalScreenCast()
{
    closePortalSession(m_bus, m_session);
}

void PortalScreenCast::request()
{
    // A second call does nothing, even after the first has finished, so `finished` is not emitted
    // again.
    if (m_requested) {
        return;
    }
    m_requested = true;
    m_pending = true;
    // GetAll brings the version, source types and cursor modes in one round trip, and shows at the
    // same time whether a portal answers at all.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        portalService, portalObjectPath, u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s);
    probe.setArguments({ screenCastInterface });
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(probe), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        probed(watcher->reply());
    });
}

void PortalScreenCast::probed(const QDBusMessage &reply)
{
    const QVariantMap properties = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? variantMap(reply.arguments().constFirst())
        : QVariantMap();
    // A failed probe leaves the map empty, and a missing key reads as 0, so both fall into the
    // unavailable case below.
    m_version = properties.value(u"version"_s).toUInt();
    if (m_version < 1 || !(properties.value(u"AvailableSourceTypes"_s).toUInt() & monitorSource)) {
        finish(Outcome::unavailable);
        return;
    }
    // The reply's sender is the portal's unique name. PortalRequest compares each Response against
    // it, and the well-known name used for calling would not match.
    m_owner = reply.service();
    m_cursorModes = properties.value(u"AvailableCursorModes"_s).toUInt();
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, screenCastInterface, u"CreateSession"_s);
    // This token names the session. The one naming the request is added to the same map by `send`,
    // which is why index 0 is passed.
    call.setArguments({ QVariantMap { { u"session_handle_token"_s, portalToken("vrk_cast") } } });
    PortalRequest::send(m_bus, m_owner, call, 0, this, [this](const PortalAnswer &answer) { sessionCreated(answer); });
}

void PortalScreenCast::sessionCreated(const PortalAnswer &answer)
{
    if (answer.response != 0) {
        refusedOrFailed(answer, "session");
        return;
    }
    // The handle arrives as a string, but the later calls take it as an object path, hence the
    // QDBusObjectPath around it there.
    m_session = answer.results.value(u"session_handle"_s).toString();
    if (m_session.isEmpty()) {
        finish(Outcome::failed, u"The desktop portal opened no session."_s);
        return;
    }
    QVariantMap options { { u"types"_s, monitorSource }, { u"multiple"_s, false } };
    // Older portals know no cursor modes and refuse options they do not offer.
    if (m_version >= 2 && (m_cursorModes & hiddenCursor)) {
        options.insert(u"cursor_mode"_s, hiddenCursor);
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, screenCastInterface, u"SelectSources"_s);
    call.setArguments({ QVariant::fromValue(QDBusObjectPath(m_session)), options });
    PortalRequest::send(m_bus, m_owner, call, 1, this, [this](const PortalAnswer &next) { sourcesSelected(next); });
}

void PortalScreenCast::sourcesSelected(const PortalAnswer &answer)
{
    if (answer.response != 0) {
        refusedOrFailed(answer, "sources");
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, screenCastInterface, u"Start"_s);
    call.setArguments({ QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap() });
    // The options come third in Start, after the session and the parent window, so the index is 2.
    PortalRequest::send(m_bus, m_owner, call, 2, this, [this](const PortalAnswer &next) { started(next); });
}

void PortalScreenCast::started(const PortalAnswer &answer)
{
    if (answer.response != 0) {
        refusedOrFailed(answer, "start");
        return;
    }
    const std::optional<PortalCast> stream = firstStream(answer.results.value(u"streams"_s));
    if (!stream) {
        finish(Outcome::failed, u"The desktop portal granted no screen."_s);
        return;
    }
    // The node and size wait in members until the remote arrives, so `m_cast` is never set half
    // filled.
    m_node = stream->node;
    m_width = stream->width;
    m_height = stream->height;
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, screenCastInterface, u"OpenPipeWireRemote"_s);
    call.setArguments({ QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap() });
    // OpenPipeWireRemote answers in its own reply and makes no Request object, so a plain watcher
    // is used in place of PortalRequest.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !reply.value().isValid()) {
            finish(Outcome::failed,
                reply.isError() ? reply.error().message() : u"The desktop portal handed over no PipeWire remote."_s);
            return;
        }
        // The descriptor object shares ownership of the file descriptor, so the remote stays open
        // while `m_cast` holds it. It is set before `finish` so that a slot on `finished` can read
        // it.
        m_cast = PortalCast { .remote = reply.value(), .node = m_node, .width = m_width, .height = m_height };
        finish(Outcome::granted);
    });
}

void PortalScreenCast::refusedOrFailed(const PortalAnswer &answer, const char *step)
{
    if (answer.response == 1) {
        finish(Outcome::cancelled);
        return;
    }
    // The text of a failed call is preferred. A refusal without one names the step, for example
    // "(sources)".
    finish(Outcome::failed,
        answer.error.isEmpty() ? u"The desktop portal refused the screen cast (%1)."_s.arg(QLatin1String(step))
                               : answer.error);
}

void PortalScreenCast::finish(Outcome outcome, const QString &error)
{
    m_pending = false;
    // A granted session must stay open, since the stream ends with it. Otherwise it is closed now
    // and the handle cleared, which keeps the destructor from closing it twice.
    if (outcome != Outcome::granted) {
        closePortalSession(m_bus, m_session);
        m_session.clear();
    }
    emit finished(outcome, error);
}

}
