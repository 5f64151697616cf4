/*
 * Negotiates global hot keys with the desktop portal over D-Bus in a chain of asynchronous steps:
 * a version probe, then CreateSession, BindShortcuts and ListShortcuts. A list handed to bind()
 * before the probe answers is kept and bound once it does. Opening a session raises a generation
 * number, and answers carrying an older one are dropped, so only the latest list takes effect. The
 * outcome goes out as the set of ids that cannot be used, and key signals are passed on only when
 * their sender and session match the current ones.
 */
#include "platform/PortalShortcuts.h"

#include <cstring>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <xkbcommon/xkbcommon.h>

#include "platform/PortalRequest.h"

Q_LOGGING_CATEGORY(vrkPortalShortcutsLog, "io.zerkavo.vantrelisk.hotkeys")

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString shortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;

// One element of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcutEntry
{
    QString id;
    // Outgoing entries carry "description" and perhaps "preferred_trigger"; incoming ones are read
    // for "trigger_description".
    QVariantMap options;
};

}

}

// The macro specialises a Qt template, so it has to stand outside the namespace, which is closed
// for it and reopened below.
Q_DECLARE_METATYPE(vantrelisk::PortalShortcutEntry)

namespace vantrelisk
{

namespace
{

// Members go out in signature order, s then a{sv}, inside the structure's parentheses; the reading
// operator must keep the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcutEntry &entry)
{
    argument.beginStructure();
    argument << entry.id << entry.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcutEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.options;
    argument.endStructure();
    return argument;
}

// The entries of an a(sa{sv}) value; empty for anything else.
QList<PortalShortcutEntry> shortcutEntries(const QVariant &value)
{
    QList<PortalShortcutEntry> entries;
    // A missing value is an invalid QVariant and stops here. unpressable() then counts all our ids
    // as unavailable, while shortcutsChangedSignal() changes nothing.
    if (!value.canConvert<QDBusArgument>()) {
        return entries;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Reading the list assumes this exact layout, so the signature is compared before anything is
    // taken out of the argument.
    if (argument.currentSignature() != u"a(sa{sv})"_s) {
        return entries;
    }
    argument >> entries;
    return entries;
}

// A shortcut the desktop reports without a way to press it cannot fire.
bool pressable(const PortalShortcutEntry &entry)
{
    const auto trigger = entry.options.constFind(u"trigger_description"_s);
    // Only a description that is present and empty means "no keys"; an entry without the option
    // passes as pressable.
    return trigger == entry.options.constEnd() || !trigger->toString().isEmpty();
}

}

// Modifiers come in the fixed order CTRL, ALT, SHIFT, LOGO before the xkb name: keysym 0x6c with
// ctrl and alt gives "CTRL+ALT+l", and without modifiers just "l".
QString portalTrigger(std::uint32_t keysym, bool ctrl, bool alt, bool shift, bool logo)
{
    char name[64];
    // Keysyms without a name come back as hexadecimal, which no desktop reads as a key.
    if (keysym == 0 || xkb_keysym_get_name(keysym, name, sizeof name) <= 0 || std::strncmp(name, "0x", 2) == 0) {
        return {};
    }
    QString trigger;
    const auto add = [&trigger](bool on, const QString &modifier) {
        if (on) {
            trigger += modifier + u'+';
        }
    };
    add(ctrl, u"CTRL"_s);
    add(alt, u"ALT"_s);
    add(shift, u"SHIFT"_s);
    add(logo, u"LOGO"_s);
    return trigger + QString::fromLatin1(name);
}

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // QtDBus needs both the element and the list registered before it can marshal a list held in a
    // QVariant, as sessionCreated() sends it.
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
}

PortalShortcuts::~PortalShortcuts()
{
    closeSession();
}

void PortalShortcuts::start()
{
    if (m_state != State::idle) {
        return;
    }
    // Leaving idle before the call goes out makes a second start() return at once, even while the
    // probe is pending.
    m_state = State::probing;
    QDBusMessage probe = QDBusMessage::createMethodCall(
        portalService, portalObjectPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    probe.setArguments({ shortcutsInterface, u"version"_s });
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(probe), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Get wraps the property in a variant, hence the double unwrapping. An error, an empty
        // reply or a value that does not convert to a number of at least 1 counts as not offered.
        const bool offered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt() >= 1;
        probed(offered, reply.service());
    });
}

void PortalShortcuts::probed(bool available, const QString &owner)
{
    if (!available) {
        m_state = State::unavailable;
        qCWarning(vrkPortalShortcutsLog) << "Hot keys need an X11 session or a desktop portal "
                                            "(xdg-desktop-portal) that offers GlobalShortcuts; this desktop has "
                                            "neither, so every hot key is unavailable. The desktop's own keyboard "
                                            "shortcut settings can run \"vantrelisk intent …\" instead.";
        emit availabilityKnown(false);
        // A list given while probing still needs its answer; without one, bind() answers later
        // from the unavailable state.
        if (m_wantedSet) {
            m_unavailable = allIDs();
            emit bound(m_unavailable);
        }
        return;
    }
    m_state = State::ready;
    // Signals arrive under the sender's unique name, so this is what fromOurSession() compares
    // them with.
    m_owner = owner;
    for (const auto &[name, slot] : { std::pair { u"Activated"_s, SLOT(activatedSignal(QDBusMessage)) },
             std::pair { u"Deactivated"_s, SLOT(deactivatedSignal(QDBusMessage)) },
             std::pair { u"ShortcutsChanged"_s, SLOT(shortcutsChangedSignal(QDBusMessage)) } }) {
        // The empty service name matches any sender; the slots filter through fromOurSession().
        // Connecting before a session is opened means none of its signals come too early.
        m_bus.connect(QString(), portalObjectPath, shortcutsInterface, name, this, slot);
    }
    emit availabilityKnown(true);
    if (m_wantedSet) {
        openSession();
    }
}

std::set<QString> PortalShortcuts::allIDs() const
{
    std::set<QString> ids;
    for (const Shortcut &shortcut : m_wanted) {
        ids.insert(shortcut.id);
    }
    return ids;
}

void PortalShortcuts::bind(std::vector<Shortcut> shortcuts)
{
    m_wanted = std::move(shortcuts);
    m_wantedSet = true;
    switch (m_state) {
    case State::idle:
    case State::probing:
        return; // bound once the probe answers
    case State::unavailable:
        m_unavailable = allIDs();
        emit bound(m_unavailable);
        return;
    case State::ready:
        break;
    }
    // Equality covers order, ids, descriptions and triggers, so any difference leads to a fresh
    // session. The same list on a live session only gets the stored result again.
    if (!m_session.isEmpty() && m_wanted == m_bound) {
        emit bound(m_unavailable);
        return;
    }
    openSession();
}

void PortalShortcuts::closeSession()
{
    closePortalSession(m_bus, m_session);
    m_session.clear();
    m_bound.clear();
}

void PortalShortcuts::openSession()
{
    closeSession();
    // Raised even for an empty list, so a CreateSession answer still on its way is recognised as
    // old: if 4 is pending and this makes it 5, the answer for 4 gets its session closed in
    // sessionCreated().
    const unsigned generation = ++m_generation;
    if (m_wanted.empty()) {
        m_unavailable.clear();
        emit bound(m_unavailable);
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, shortcutsInterface, u"CreateSession"_s);
    call.setArguments({ QVariantMap { { u"session_handle_token"_s, portalToken("vrk_keys") } } });
    PortalRequest::send(m_bus, m_owner, call, 0, this,
        [this, generation](const PortalAnswer &answer) { sessionCreated(generation, answer); });
}

void PortalShortcuts::sessionCreated(unsigned generation, const PortalAnswer &answer)
{
    // Read before the generation check because an outdated answer may still have created a
    // session, which has to be closed.
    const QString session = answer.results.value(u"session_handle"_s).toString();
    if (generation != m_generation) {
        closePortalSession(m_bus, session); // a newer list is on its way
        return;
    }
    // m_session stays empty on this path, so the next bind() tries again even with an unchanged
    // list.
    if (answer.response != 0 || session.isEmpty()) {
        qCWarning(vrkPortalShortcutsLog).noquote()
            << "The desktop portal refused a shortcut session; every hot key is unavailable." << answer.error;
        m_unavailable = allIDs();
        emit bound(m_unavailable);
        return;
    }
    QList<PortalShortcutEntry> entries;
    for (const Shortcut &shortcut : m_wanted) {
        QVariantMap options { { u"description"_s, shortcut.description } };
        // An empty trigger, as portalTrigger() returns for a nameless keysym, is left out, and the
        // shortcut is bound without a suggested key.
        if (!shortcut.preferredTrigger.isEmpty()) {
            options.insert(u"preferred_trigger"_s, shortcut.preferredTrigger);
        }
        entries.append(PortalShortcutEntry { .id = shortcut.id, .options = options });
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, shortcutsInterface, u"BindShortcuts"_s);
    call.setArguments(
        { QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(entries), QString(), QVariantMap() });
    // Recorded before the request is sent, so its answer can be matched to this session and a
    // repeated bind() with the same list opens no second one.
    m_session = session;
    m_bound = m_wanted;
    PortalRequest::send(m_bus, m_owner, call, 3, this, [this, generation, session](const PortalAnswer &bindAnswer) {
        shortcutsBound(generation, session, bindAnswer);
    });
}

std::set<QString> PortalShortcuts::unpressable(const QVariant &shortcuts) const
{
    // Starts from all our ids and strikes out the pressable ones, so both missing and keyless ids
    // remain. With a, b and c wanted, a list holding a with keys and b with an empty description
    // gives {b, c}.
    std::set<QString> unavailable = allIDs();
    for (const PortalShortcutEntry &entry : shortcutEntries(shortcuts)) {
        if (pressable(entry)) {
            unavailable.erase(entry.id);
        }
    }
    return unavailable;
}

void PortalShortcuts::shortcutsBound(unsigned generation, const QString &session, const PortalAnswer &answer)
{
    if (generation != m_generation || session != m_session) {
        return;
    }
    // The session stays recorded here, so bind() with the same list repeats this result, and only
    // a changed list asks the portal again.
    if (answer.response != 0) {
        publishBound(allIDs());
        return;
    }
    // The bind's answer may only echo what was asked; the session's list holds the keys the desktop really gave
    // each shortcut (the user may have cleared some in its dialog, or it kept keys of its own from before).
    const std::set<QString> fromBind = unpressable(answer.results.value(u"shortcuts"_s));
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalObjectPath, shortcutsInterface, u"ListShortcuts"_s);
    call.setArguments({ QVariant::fromValue(QDBusObjectPath(session)), QVariantMap() });
    PortalRequest::send(m_bus, m_owner, call, 1, this, [this, generation, session, fromBind](const PortalAnswer &list) {
        if (generation != m_generation || session != m_session) {
            return;
        }
        // If the portal cannot list the session, the bind's own answer is the best knowledge left.
        publishBound(list.response == 0 ? unpressable(list.results.value(u"shortcuts"_s)) : fromBind);
    });
}

void PortalShortcuts::publishBound(std::set<QString> unavailable)
{
    m_unavailable = std::move(unavailable);
    // The unavailable ids are drawn from m_wanted, so the unsigned difference cannot wrap: five
    // wanted with two unavailable logs 3 and 2.
    qCInfo(vrkPortalShortcutsLog, "the desktop portal bound %ld hot keys, %ld unavailable",
        long(m_wanted.size() - m_unavailable.size()), long(m_unavailable.size()));
    emit bound(m_unavailable);
}

bool PortalShortcuts::fromOurSession(const QDBusMessage &message) const
{
    // An empty m_session is ruled out first, because a first argument that is no object path reads
    // as an empty path and would otherwise match it.
    return !m_session.isEmpty() && message.service() == m_owner && !message.arguments().isEmpty()
        && message.arguments().constFirst().value<QDBusObjectPath>().path() == m_session;
}

void PortalShortcuts::activatedSignal(const QDBusMessage &message)
{
    // The session handle comes first and the shortcut's id second; later arguments are not used.
    if (fromOurSession(message) && message.arguments().size() >= 2) {
        emit activated(message.arguments().at(1).toString());
    }
}

void PortalShortcuts::deactivatedSignal(const QDBusMessage &message)
{
    if (fromOurSession(message) && message.arguments().size() >= 2) {
        emit deactivated(message.arguments().at(1).toString());
    }
}

void PortalShortcuts::shortcutsChangedSignal(const QDBusMessage &message)
{
    if (!fromOurSession(message) || message.arguments().size() < 2) {
        return;
    }
    // The signal is merged into the known set, unlike in unpressable(): ids it does not mention
    // keep their state.
    std::set<QString> unavailable = m_unavailable;
    const std::set<QString> ours = allIDs();
    for (const PortalShortcutEntry &entry : shortcutEntries(message.arguments().at(1))) {
        // A foreign id must not enter the set, which holds ids of the current list only.
        if (!ours.contains(entry.id)) {
            continue;
        }
        if (pressable(entry)) {
            unavailable.erase(entry.id);
        } else {
            unavailable.insert(entry.id);
        }
    }
    if (unavailable != m_unavailable) {
        m_unavailable = std::move(unavailable);
        emit bound(m_unavailable);
    }
}

}
