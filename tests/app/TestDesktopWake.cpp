#include <unistd.h>

#include <memory>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/DesktopIntegration.h"
#include "pellanor/store/AppProfile.h"
#include "support/Events.h"
#include "support/PrivateBus.h"

using namespace Qt::StringLiterals;

namespace wake
{

// logind as far as the sleep and wake-up go: a delay inhibitor (a pipe whose far end stays here) and the signal.
class FakeLogind final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override
    {
        for (int fd : m_readEnds) {
            ::close(fd);
        }
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &, const QString &)
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            return {};
        }
        m_readEnds.push_back(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

signals:
    void PrepareForSleep(bool start);

private:
    std::vector<int> m_readEnds;
};

}

// The program's desktop integration, installed as the program installs it, on a private bus that stands for both
// the system's and the session's: logind's wake-up reaches the screens' clock, so the times the screens show are
// read again after a sleep.
class TestDesktopWake final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { vrktest::drainEvents(); }
    void wakeUpReachesTheScreensClock();

private:
    std::unique_ptr<vrktest::PrivateBus> m_bus;
};

void TestDesktopWake::initTestCase()
{
    m_bus = std::make_unique<vrktest::PrivateBus>();
    if (m_bus->address().isEmpty()) {
        QSKIP("dbus-daemon could not be started");
    }
    // Read by Qt at the first use of either bus, which nothing in this process has made yet.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus->address().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestDesktopWake::wakeUpReachesTheScreensClock()
{
    QDBusConnection fakes = QDBusConnection::connectToBus(m_bus->address(), u"fakes"_s);
    QVERIFY(fakes.isConnected());
    wake::FakeLogind logind;
    QVERIFY(fakes.registerObject(
        u"/org/freedesktop/login1"_s, &logind, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(fakes.registerService(u"org.freedesktop.login1"_s));

    vrktest::WindowOnBridge app;
    vantrelisk::WindowOpener opener(app.window, app.model);
    const pellanor::AppProfile profile;
    vantrelisk::DesktopIntegration integration(app.model, app.world.settings, app.context.clock, opener, profile);
    integration.install(app.services);
    QVERIFY(app.services.triggers);
    app.services.triggers->start();

    int jumps = 0;
    QObject listener;
    app.context.clock.whenWallJumps(&listener, [&jumps] { ++jumps; });
    // Told again until it is heard: the integration subscribes to the signal over the bus, which takes a turn.
    for (int told = 0; told < 20 && jumps == 0; ++told) {
        emit logind.PrepareForSleep(false);
        (void)QTest::qWaitFor([&] { return jumps > 0; }, 250);
    }
    QVERIFY2(jumps > 0, "the wake-up did not reach the screens' clock");
    QDBusConnection::disconnectFromBus(u"fakes"_s);
}

VRK_TEST_MAIN(TestDesktopWake)
#include "TestDesktopWake.moc"
