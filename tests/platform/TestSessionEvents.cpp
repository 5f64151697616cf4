/*
 * Checks that SessionEvents turns D-Bus traffic from logind, the screen saver, GNOME's display
 * service and systemd into its own signals, and that it holds and releases the sleep inhibitor at
 * the right moments. Each test gets a fresh private bus with two connections: one owns the fake
 * services and sends their signals, the other is handed to SessionEvents. Services must be
 * registered before start(), since what is missing then ends up in the list of unavailable events.
 * Replies and signals cross the bus, so results are mostly awaited in the event loop.
 */
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTest>

#include "platform/SessionEvents.h"
#include "support/PrivateBus.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// The fake logind returns this path, and the tests send property changes from it. The two must
// agree, or the changes would go unheard.
const QString sessionPath = u"/org/freedesktop/login1/session/_31"_s;

// logind as far as the program uses it: delay inhibitors as pipes whose far end the test watches.
class FakeLogind final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Only the read ends belong to the fake; the write ends are closed by whoever holds the
    // inhibitor.
    ~FakeLogind() override
    {
        for (int fd : readEnds) {
            ::close(fd);
        }
    }
    std::vector<int> readEnds;
    QStringList modes;

    // True once every holder of the inhibitor's other end has closed it.
    bool released(std::size_t index) const
    {
        // Nothing is ever written to the pipe, so the poll reports nothing while a write end is
        // open and a hang-up once the last one closes. The zero timeout makes this a momentary
        // look, and at() throws for an inhibitor that was not handed out.
        pollfd probe { .fd = readEnds.at(index), .events = POLLIN, .revents = 0 };
        return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLHUP);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        // Recorded as what and mode joined by a colon, such as sleep:delay. Entry n belongs to
        // read end n as long as each pipe can be made.
        modes << what + u':' + mode;
        int ends[2];
        if (::pipe(ends) != 0) {
            return {};
        }
        readEnds.push_back(ends[0]);
        // A write end left open in the fake would keep released() false for good.
        QDBusUnixFileDescriptor handed(ends[1]); // a copy; ours goes now
        ::close(ends[1]);
        return handed;
    }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }

signals:
    // The object is exported with its signals, so emitting one of these sends it over the bus.
    void PrepareForSleep(bool start);
    void PrepareForShutdown(bool start);
};

class FakeSystemd final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public slots:
    // Only has to answer, so that the call succeeds; the unit signals are sent by the tests
    // themselves.
    void Subscribe() { }
};

class FakeDisplayConfig final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.DisplayConfig")
    Q_PROPERTY(int PowerSaveMode READ powerSaveMode)

public:
    int powerSaveMode() const { return 0; }
};

}

// The session's events as logind, the screen saver, GNOME and systemd send them on a private bus.
class TestSessionEvents final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void desktopIDFromUnit_data();
    void desktopIDFromUnit();
    void sleepIsHeldUntilReleasedAndTakenAgainOnWake();
    void sessionSignalsBecomeEvents();
    void whatTheDesktopLacksIsListed();

private:
    void send(const QString &path, const QString &interface, const QString &name, const QVariantList &arguments);
    void changeProperty(const QString &path, const QString &interface, const QString &property, const QVariant &value);
    void startFakes(bool withDisplays);

    std::unique_ptr<vrktest::PrivateBus> m_bus;
    // Held by pointer so that cleanup() can drop each handle before closing the connection by
    // name.
    std::unique_ptr<QDBusConnection> m_fakes;
    std::unique_ptr<QDBusConnection> m_ours;
    std::unique_ptr<FakeLogind> m_logindObject;
    std::unique_ptr<FakeSystemd> m_systemd;
    std::unique_ptr<FakeDisplayConfig> m_displays;
    FakeLogind &m_logind() { return *m_logindObject; }
};

void TestSessionEvents::init()
{
    // When the bus has no address the test is skipped here and the members below stay null, which
    // cleanup() allows for.
    m_bus = std::make_unique<vrktest::PrivateBus>();
    if (m_bus->address().isEmpty()) {
        QSKIP("dbus-daemon could not be started");
    }
    m_logindObject = std::make_unique<FakeLogind>();
    m_systemd = std::make_unique<FakeSystemd>();
    m_displays = std::make_unique<FakeDisplayConfig>();
    // Connection names are global to the process, and connecting under a used name returns the
    // existing connection, so each round gets new ones.
    static int round = 0;
    ++round;
    m_fakes = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus->address(), u"fakes-%1"_s.arg(round)));
    m_ours = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus->address(), u"ours-%1"_s.arg(round)));
    QVERIFY(m_fakes->isConnected());
    QVERIFY(m_ours->isConnected());
}

void TestSessionEvents::cleanup()
{
    if (m_fakes) {
        // The name is read before the handle goes, because disconnecting needs it.
        const QString name = m_fakes->name();
        m_fakes.reset();
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_ours) {
        const QString name = m_ours->name();
        m_ours.reset();
        QDBusConnection::disconnectFromBus(name);
    }
    // The fakes outlive the connection that exports them, so no call can reach a destroyed object.
    m_bus.reset();
    m_displays.reset();
    m_systemd.reset();
    m_logindObject.reset();
}

void TestSessionEvents::startFakes(bool withDisplays)
{
    QVERIFY(m_fakes->registerObject(u"/org/freedesktop/login1"_s, &m_logind(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(m_fakes->registerService(u"org.freedesktop.login1"_s));
    QVERIFY(m_fakes->registerObject(u"/org/freedesktop/systemd1"_s, m_systemd.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_fakes->registerService(u"org.freedesktop.systemd1"_s));
    // Owning the name is enough to count as present; the screen saver's signals come from send()
    // and need no object.
    QVERIFY(m_fakes->registerService(u"org.freedesktop.ScreenSaver"_s));
    if (withDisplays) {
        QVERIFY(m_fakes->registerObject(
            u"/org/gnome/Mutter/DisplayConfig"_s, m_displays.get(), QDBusConnection::ExportAllProperties));
        QVERIFY(m_fakes->registerService(u"org.gnome.Mutter.DisplayConfig"_s));
    }
}

void TestSessionEvents::send(
    const QString &path, const QString &interface, const QString &name, const QVariantList &arguments)
{
    // Goes out on the connection that owns the fake services' names, so a receiver that filters by
    // sender accepts it.
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    QVERIFY(m_fakes->send(message));
}

void TestSessionEvents::changeProperty(
    const QString &path, const QString &interface, const QString &property, const QVariant &value)
{
    // The standard signal carries the interface, a map of changed values and a list of invalidated
    // names, which is empty here.
    send(path, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s,
        { interface, QVariantMap { { property, value } }, QStringList() });
}

void TestSessionEvents::desktopIDFromUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("id");
    QTest::newRow("GNOME scope with launcher") << u"app-gnome-org.gnome.Terminal-4521.scope"_s
                                               << u"org.gnome.Terminal"_s;
    QTest::newRow("scope without launcher") << u"app-firefox-1234.scope"_s << u"firefox"_s;
    // The doubled backslash puts the text \x2d into the unit name, systemd's escape for a dash. It
    // must be decoded only after the name is split at its dashes, or firefox-esr would be cut in
    // two.
    QTest::newRow("escaped dash in the id") << u"app-gnome-firefox\\x2desr-88.scope"_s << u"firefox-esr"_s;
    QTest::newRow("service with random part") << u"app-org.kde.dolphin@1a2b.service"_s << u"org.kde.dolphin"_s;
    QTest::newRow("service with launcher") << u"app-flatpak-org.gimp.GIMP@77.service"_s << u"org.gimp.GIMP"_s;
    QTest::newRow("older desktop suffix") << u"app-gnome-org.gnome.Nautilus.desktop-5.scope"_s
                                          << u"org.gnome.Nautilus"_s;
    // An empty id in these rows stands for no result.
    QTest::newRow("not an application") << u"session-3.scope"_s << QString();
    QTest::newRow("a slice") << u"app-gnome.slice"_s << QString();
    QTest::newRow("nothing after the prefix") << u"app-.service"_s << QString();
}

void TestSessionEvents::desktopIDFromUnit()
{
    QFETCH(QString, unit);
    QFETCH(QString, id);
    // The qualified name is needed because the bare one would find this test method. An absent id
    // becomes an empty string, to match the rows above.
    QCOMPARE(vantrelisk::desktopIDFromUnit(unit).value_or(QString()), id);
}

void TestSessionEvents::sleepIsHeldUntilReleasedAndTakenAgainOnWake()
{
    startFakes(true);
    // The one private bus carries logind as well as the session's services, so the same connection
    // is passed for both arguments.
    SessionEvents events(*m_ours, *m_ours);
    QSignalSpy sleeping(&events, &SessionEvents::sleeping);
    QSignalSpy woke(&events, &SessionEvents::woke);
    events.start();
    // The inhibitor arrives in an asynchronous reply, so holding it has to be awaited.
    QTRY_VERIFY(events.holdsSleepDelay());
    QCOMPARE(m_logind().modes, QStringList { u"sleep:delay"_s });
    QVERIFY(!m_logind().released(0));

    emit m_logind().PrepareForSleep(true);
    QTRY_COMPARE(sleeping.count(), 1);
    QVERIFY(!m_logind().released(0)); // held while the sleep rules run
    events.releaseSleepDelay();
    // Checked without waiting: the descriptor must be closed by the time the release call returns,
    // since logind delays sleep until then.
    QVERIFY(m_logind().released(0));

    emit m_logind().PrepareForSleep(false);
    QTRY_COMPARE(woke.count(), 1);
    QTRY_VERIFY(events.holdsSleepDelay());
    // Waking asks for a second inhibitor, found at index 1; the first pipe cannot be used again.
    QCOMPARE(m_logind().modes.size(), 2);
    QVERIFY(!m_logind().released(1));
}

void TestSessionEvents::sessionSignalsBecomeEvents()
{
    startFakes(true);
    SessionEvents events(*m_ours, *m_ours);
    QSignalSpy locked(&events, &SessionEvents::screenLockedChanged);
    QSignalSpy saver(&events, &SessionEvents::screenSaverActiveChanged);
    QSignalSpy displays(&events, &SessionEvents::displaysAsleepChanged);
    QSignalSpy launched(&events, &SessionEvents::appLaunched);
    QSignalSpy quit(&events, &SessionEvents::appQuit);
    QSignalSpy shutdown(&events, &SessionEvents::shuttingDown);
    events.start();
    QTRY_VERIFY(events.holdsSleepDelay());
    // The session's path comes back from logind before its properties can be followed: send until heard.
    const QString login1 = u"org.freedesktop.login1.Session"_s;
    // A signal sent before the subscription exists is lost, hence the repeats. Several may still
    // get through, so the count of 2 below also relies on an unchanged value raising no further
    // event.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            changeProperty(sessionPath, login1, u"LockedHint"_s, true);
            return locked.count() > 0;
        }(),
        5000);
    QCOMPARE(locked.first().at(0).toBool(), true);
    changeProperty(sessionPath, login1, u"IdleHint"_s, true); // not ours
    changeProperty(sessionPath, login1, u"LockedHint"_s, false);
    QTRY_COMPARE(locked.count(), 2);
    QCOMPARE(locked.last().at(0).toBool(), false);

    // GNOME sends the screen saver under both names: one event.
    send(u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s, u"ActiveChanged"_s, { true });
    send(u"/org/gnome/ScreenSaver"_s, u"org.gnome.ScreenSaver"_s, u"ActiveChanged"_s, { true });
    send(u"/org/gnome/ScreenSaver"_s, u"org.gnome.ScreenSaver"_s, u"ActiveChanged"_s, { false });
    // Three signals make two events: active once, although sent under two names, then inactive.
    QTRY_COMPARE(saver.count(), 2);
    QCOMPARE(saver.first().at(0).toBool(), true);

    const QString mutter = u"org.gnome.Mutter.DisplayConfig"_s;
    changeProperty(u"/org/gnome/Mutter/DisplayConfig"_s, mutter, u"PowerSaveMode"_s, 3);
    changeProperty(u"/org/gnome/Mutter/DisplayConfig"_s, mutter, u"PowerSaveMode"_s, -1);
    changeProperty(u"/org/gnome/Mutter/DisplayConfig"_s, mutter, u"PowerSaveMode"_s, 0);
    // Of the three values, 3 means asleep and 0 awake, while -1 must raise nothing, which leaves
    // two events.
    QTRY_COMPARE(displays.count(), 2);
    QCOMPARE(displays.first().at(0).toBool(), true);
    QCOMPARE(displays.last().at(0).toBool(), false);

    const QString manager = u"org.freedesktop.systemd1.Manager"_s;
    const QDBusObjectPath unitPath(u"/org/freedesktop/systemd1/unit/x"_s);
    const QVariant path = QVariant::fromValue(unitPath);
    // The same unit is announced twice and must count as one launch; dbus.service is no
    // application, and the removal of a unit never announced must not count as a quit.
    send(u"/org/freedesktop/systemd1"_s, manager, u"UnitNew"_s, { u"app-gnome-org.gnome.Terminal-4521.scope"_s, path });
    send(u"/org/freedesktop/systemd1"_s, manager, u"UnitNew"_s, { u"app-gnome-org.gnome.Terminal-4521.scope"_s, path });
    send(u"/org/freedesktop/systemd1"_s, manager, u"UnitNew"_s, { u"dbus.service"_s, path });
    send(u"/org/freedesktop/systemd1"_s, manager, u"UnitRemoved"_s, { u"app-firefox-9.scope"_s, path }); // unseen
    send(u"/org/freedesktop/systemd1"_s, manager, u"UnitRemoved"_s,
        { u"app-gnome-org.gnome.Terminal-4521.scope"_s, path });
    // The signals come from one sender and keep their order. Once the last has caused the quit,
    // the earlier ones have been handled, so the launches can be compared without waiting.
    QTRY_COMPARE(quit.count(), 1);
    QCOMPARE(launched.count(), 1);
    QCOMPARE(launched.first().at(0).toString(), u"org.gnome.Terminal"_s);
    QCOMPARE(quit.first().at(0).toString(), u"org.gnome.Terminal"_s);

    emit m_logind().PrepareForShutdown(true);
    QTRY_COMPARE(shutdown.count(), 1);
    // With all four services on the bus, nothing may be listed as missing.
    QVERIFY(events.unavailable().isEmpty());
}

void TestSessionEvents::whatTheDesktopLacksIsListed()
{
    // Only logind: no screen saver, no GNOME displays, no user systemd.
    QVERIFY(m_fakes->registerObject(u"/org/freedesktop/login1"_s, &m_logind(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(m_fakes->registerService(u"org.freedesktop.login1"_s));
    SessionEvents events(*m_ours, *m_ours);
    events.start();
    // One entry each for the screen saver, the displays and the applications; logind is there and
    // must not add a fourth.
    QTRY_COMPARE(events.unavailable().size(), 3);
    // Joined into one text so that the checks don't depend on the order of the entries and a
    // failure prints them all.
    const QString all = events.unavailable().join(u'\n');
    QVERIFY2(all.contains(u"screen saver"_s), qPrintable(all));
    QVERIFY2(all.contains(u"Displays sleeping and waking are unavailable"_s), qPrintable(all));
    QVERIFY2(all.contains(u"Applications launching and quitting"_s), qPrintable(all));
    QTRY_VERIFY(events.holdsSleepDelay()); // logind's answer may come after the others
}

VRK_TEST_GUILESS_MAIN(TestSessionEvents)
#include "TestSessionEvents.moc"
