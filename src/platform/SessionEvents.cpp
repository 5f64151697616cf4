/*
 * Turns D-Bus signals from logind, the screen savers, GNOME's display configuration and the user's
 * systemd manager into Qt signals about sleep, shutdown, locking, displays and applications.
 * start() subscribes to them and sends the first queries, whose answers arrive later on the event
 * loop. Each source stands alone: one that is absent adds a sentence to the list of unavailable
 * things and the others go on. Repeated reports are filtered against remembered state, so
 * receivers hear of changes only. A logind delay inhibitor, held as a file descriptor, keeps sleep
 * waiting and is requested again after each wake.
 */
#include "platform/SessionEvents.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vrkSessionLog, "io.zerkavo.vantrelisk.triggers")

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString login1 = u"org.freedesktop.login1"_s;
const QString login1Path = u"/org/freedesktop/login1"_s;
const QString login1Manager = u"org.freedesktop.login1.Manager"_s;
const QString properties = u"org.freedesktop.DBus.Properties"_s;
const QString mutter = u"org.gnome.Mutter.DisplayConfig"_s;
const QString mutterPath = u"/org/gnome/Mutter/DisplayConfig"_s;
const QString systemd = u"org.freedesktop.systemd1"_s;
const QString systemdPath = u"/org/freedesktop/systemd1"_s;
const QString systemdManager = u"org.freedesktop.systemd1.Manager"_s;
const QString freedesktopSaver = u"org.freedesktop.ScreenSaver"_s;
const QString gnomeSaver = u"org.gnome.ScreenSaver"_s;

// Takes digits and the letters a to f, so "4711" and "9c3e" match and "firefox" does not. A word
// like "cafe" matches too, so the caller tests only the last part of a scope name.
bool isRandomPart(const QString &part)
{
    if (part.isEmpty()) {
        return false;
    }
    for (QChar c : part) {
        if (!c.isDigit() && !(c >= u'a' && c <= u'f')) {
            return false;
        }
    }
    return true;
}

// Calls `done` with the finished call on this object's thread; dropped with the context.
template<typename Done>
void whenFinished(const QDBusPendingCall &call, QObject *context, Done done)
{
    // The watcher is a child of the context, which is also the receiver, so destroying the context
    // drops the pending call and `done` never runs on a dead object.
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done](QDBusPendingCallWatcher *) {
        // Deletion waits for the event loop, so `done` can still read the watcher.
        watcher->deleteLater();
        done(*watcher);
    });
}

}

std::optional<QString> desktopIDFromUnit(const QString &unit)
{
    if (!unit.startsWith(u"app-"_s)) {
        return std::nullopt;
    }
    QString name = unit.mid(4);
    QStringList parts;
    if (name.endsWith(u".service"_s)) {
        name.chop(8);
        // The instance after "@" goes before the split, so it cannot be taken for the id; a name
        // without "@" stays whole.
        name = name.section(u'@', 0, 0);
        parts = name.split(u'-');
    } else if (name.endsWith(u".scope"_s)) {
        name.chop(6);
        parts = name.split(u'-');
        // A sole part is kept even if it looks random, since it is then the only candidate for the
        // id.
        if (parts.size() > 1 && isRandomPart(parts.last())) {
            parts.removeLast();
        }
    } else {
        return std::nullopt;
    }
    // Dashes of the id itself are escaped, so what is left is "[launcher-]id".
    QString id = parts.isEmpty() ? QString() : parts.last();
    // Unescaping has to follow the split: done earlier, "my\x2dapp" would be cut down to "app"
    // instead of becoming "my-app".
    id.replace(u"\\x2d"_s, u"-"_s);
    if (id.endsWith(u".desktop"_s)) {
        id.chop(8);
    }
    // Reached by a name such as "app-.scope", which has nothing between prefix and suffix.
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return id;
}

SessionEvents::SessionEvents(QDBusConnection system, QDBusConnection session, QObject *parent)
    : QObject(parent)
    , m_system(std::move(system))
    , m_session(std::move(session))
{
}

SessionEvents::~SessionEvents()
{
    releaseSleepDelay();
}

void SessionEvents::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    if (!m_system.isConnected()) {
        markUnavailable(u"Sleep, shutdown and screen lock are unavailable: there is no system bus."_s);
    } else {
        m_system.connect(login1, login1Path, login1Manager, u"PrepareForSleep"_s, this, SLOT(prepareForSleep(bool)));
        m_system.connect(
            login1, login1Path, login1Manager, u"PrepareForShutdown"_s, this, SLOT(prepareForShutdown(bool)));
        // Requested at start because the inhibitor has to be in place before a sleep is announced.
        takeSleepDelay();
        watchSession();
    }
    if (!m_session.isConnected()) {
        markUnavailable(u"The screen saver, displays and applications are unavailable: there is no session bus."_s);
        return;
    }
    for (const QString &saver : { freedesktopSaver, gnomeSaver }) {
        // With service and path left empty, the match depends on neither the saver's bus name nor
        // its object path.
        m_session.connect(
            QString(), QString(), saver, u"ActiveChanged"_s, this, SLOT(screenSaverActiveSignal(bool)));
    }
    QDBusMessage names = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"ListNames"_s);
    whenFinished(m_session.asyncCall(names), this, [this](QDBusPendingCallWatcher &call) {
        const QDBusPendingReply<QStringList> reply = call;
        // A failed call counts as an empty list. The result only decides the notice; the
        // subscriptions above stay, so a saver that appears later is still heard.
        const QStringList list = reply.isValid() ? reply.value() : QStringList();
        if (!list.contains(freedesktopSaver) && !list.contains(gnomeSaver)) {
            markUnavailable(u"The screen saver is unavailable: no screen saver service on the session bus."_s);
        }
    });
    watchDisplays();
    watchApplications();
}

void SessionEvents::takeSleepDelay()
{
    // At most one inhibitor is held or on request; a second one would overwrite the first
    // descriptor and leave it open.
    if (m_sleepDelay >= 0 || m_takingDelay) {
        return;
    }
    m_takingDelay = true;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(login1, login1Path, login1Manager, u"Inhibit"_s);
    inhibit << u"sleep"_s << u"Vantrelisk"_s << u"Running the lights' sleep rules"_s << u"delay"_s;
    whenFinished(m_system.asyncCall(inhibit), this, [this](QDBusPendingCallWatcher &call) {
        m_takingDelay = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = call;
        if (!reply.isValid() || !reply.value().isValid()) {
            markUnavailable(u"Sleep rules run without holding the sleep: logind gave no delay inhibitor."_s);
            return;
        }
        // Our own copy: the message's copy goes with the reply.
        m_sleepDelay = ::dup(reply.value().fileDescriptor());
    });
}

void SessionEvents::releaseSleepDelay()
{
    // logind ends the delay when the last copy of the descriptor is closed. The reset to -1 keeps
    // a second call from closing a number that may have been reused, and lets takeSleepDelay() ask
    // again.
    if (m_sleepDelay >= 0) {
        ::close(m_sleepDelay);
        m_sleepDelay = -1;
    }
}

void SessionEvents::watchSession()
{
    QDBusMessage find = QDBusMessage::createMethodCall(login1, login1Path, login1Manager, u"GetSessionByPID"_s);
    find << quint32(::getpid());
    // The session's object path is known only from this reply, so the subscription has to wait for
    // it.
    whenFinished(m_system.asyncCall(find), this, [this](QDBusPendingCallWatcher &call) {
        const QDBusPendingReply<QDBusObjectPath> reply = call;
        if (!reply.isValid()) {
            markUnavailable(u"Screen lock and unlock are unavailable: logind knows no session of this program."_s);
            return;
        }
        // Lock and Unlock are only requests to the locker; the hint says what happened.
        m_system.connect(login1, reply.value().path(), properties, u"PropertiesChanged"_s, this,
            SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    });
}

void SessionEvents::watchDisplays()
{
    // Subscribed before the current mode is asked for, so a change between the two is not lost.
    m_session.connect(mutter, mutterPath, properties, u"PropertiesChanged"_s, this,
        SLOT(displayPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(mutter, mutterPath, properties, u"Get"_s);
    get << mutter << u"PowerSaveMode"_s;
    get.setAutoStartService(false); // asking must not start anything
    whenFinished(m_session.asyncCall(get), this, [this](QDBusPendingCallWatcher &call) {
        const QDBusPendingReply<QDBusVariant> reply = call;
        if (!reply.isValid()) {
            markUnavailable(u"Displays sleeping and waking are unavailable: only GNOME's display "
                            u"configuration reports them."_s);
            return;
        }
        const int mode = reply.value().variant().toInt();
        // The starting state is stored without a signal, so only later changes are announced. A
        // negative mode leaves it as it was.
        if (mode >= 0 && !m_displaysAsleep) {
            m_displaysAsleep = mode != 0;
        }
    });
}

void SessionEvents::watchApplications()
{
    m_session.connect(
        systemd, systemdPath, systemdManager, u"UnitNew"_s, this, SLOT(unitNew(QString, QDBusObjectPath)));
    m_session.connect(
        systemd, systemdPath, systemdManager, u"UnitRemoved"_s, this, SLOT(unitRemoved(QString, QDBusObjectPath)));
    // systemd's manager sends unit signals only once a client has subscribed; the matches above
    // are set first so that none slips by.
    QDBusMessage subscribe = QDBusMessage::createMethodCall(systemd, systemdPath, systemdManager, u"Subscribe"_s);
    subscribe.setAutoStartService(false);
    whenFinished(m_session.asyncCall(subscribe), this, [this](QDBusPendingCallWatcher &call) {
        if (call.isError()) {
            markUnavailable(u"Applications launching and quitting are unavailable: the user's systemd manager "
                            u"does not report them."_s);
        }
    });
}

void SessionEvents::markUnavailable(const QString &sentence)
{
    // The same failure can come back, for instance when the inhibitor is refused after every wake,
    // and is logged and listed once.
    if (m_unavailable.contains(sentence)) {
        return;
    }
    qCInfo(vrkSessionLog).noquote() << sentence;
    m_unavailable << sentence;
    emit unavailableChanged();
}

void SessionEvents::prepareForSleep(bool start)
{
    // logind sends true before the sleep and false after it. The delay is not given up here;
    // releaseSleepDelay() does that.
    if (start) {
        emit sleeping();
        return;
    }
    // Gets a new inhibitor for the next sleep if the last one was released; one still held is
    // kept.
    takeSleepDelay();
    emit woke();
}

void SessionEvents::prepareForShutdown(bool start)
{
    // False is ignored. The inhibitor covers sleep only, so nothing here holds up a shutdown.
    if (start) {
        emit shuttingDown();
    }
}

void SessionEvents::sessionPropertiesChanged(const QString &, const QVariantMap &changed, const QStringList &)
{
    // The map holds only the properties that changed, so a missing hint says nothing about the
    // lock.
    const auto hint = changed.find(u"LockedHint"_s);
    if (hint != changed.end()) {
        setLocked(hint->toBool());
    }
}

void SessionEvents::displayPropertiesChanged(const QString &, const QVariantMap &changed, const QStringList &)
{
    const auto mode = changed.find(u"PowerSaveMode"_s);
    if (mode == changed.end()) {
        return;
    }
    const int value = mode->toInt();
    if (value >= 0) { // -1 is "unknown"
        setDisplaysAsleep(value != 0);
    }
}

void SessionEvents::screenSaverActiveSignal(bool active)
{
    // GNOME sends it under both interface names.
    if (m_screenSaver == active) {
        return;
    }
    m_screenSaver = active;
    emit screenSaverActiveChanged(active);
}

void SessionEvents::unitNew(const QString &unit, const QDBusObjectPath &)
{
    const std::optional<QString> id = desktopIDFromUnit(unit);
    // insert() tells whether the unit is new, so a repeated UnitNew does not report a second
    // launch.
    if (id && m_appUnits.insert(unit).second) {
        emit appLaunched(*id);
    }
}

void SessionEvents::unitRemoved(const QString &unit, const QDBusObjectPath &)
{
    const std::optional<QString> id = desktopIDFromUnit(unit);
    // Only units recorded by unitNew() count, so an application already running before start()
    // reports no quit. One with two units reports a launch and a quit for each.
    if (id && m_appUnits.erase(unit) > 0) {
        emit appQuit(*id);
    }
}

void SessionEvents::setLocked(bool locked)
{
    if (m_locked == locked) {
        return;
    }
    m_locked = locked;
    emit screenLockedChanged(locked);
}

void SessionEvents::setDisplaysAsleep(bool asleep)
{
    if (m_displaysAsleep == asleep) {
        return;
    }
    // Stored before the signal goes out, so a receiver that reads the state back sees the new
    // value.
    m_displaysAsleep = asleep;
    emit displaysAsleepChanged(asleep);
}

}
