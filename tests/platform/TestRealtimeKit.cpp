#include <atomic>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

#include "platform/RealtimeKit.h"
#include "support/PrivateBus.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// RealtimeKit as the desktop runs it, with limits of the test's choosing.
class FakeRealtimeKit final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)
    Q_PROPERTY(int MinNiceLevel READ minNiceLevel)

public:
    int maxRealtimePriority() const { return 3; }
    qlonglong rtTimeUSecMax() const { return 200'000; }
    int minNiceLevel() const { return -15; }

    bool refuse = false;
    std::optional<std::pair<qulonglong, uint>> granted;
    rlim_t hardLimitWhenAsked = 0;

public slots:
    void MakeThreadRealtime(qulonglong thread, uint priority)
    {
        // The service itself checks the caller's limit; this one reads it in-process.
        rlimit limit {};
        getrlimit(RLIMIT_RTTIME, &limit);
        hardLimitWhenAsked = limit.rlim_max;
        if (refuse || limit.rlim_max > rlim_t(rtTimeUSecMax())) {
            sendErrorReply(u"org.freedesktop.DBus.Error.AccessDenied"_s, u"Operation not permitted"_s);
            return;
        }
        granted = std::pair(thread, priority);
    }
};

}

// RealtimeKit on a bus of the test's own: the limit lowered first, the priority kept within the service's, the
// thread named by its kernel id, and a refusal or a missing service answered with false.
class TestRealtimeKit final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void grantsAfterBoundingTheRealtimeRun();
    void aRefusalOrNoServiceIsFalse();

private:
    // Asks from a thread of its own, as the stream thread does, while this one serves the fake.
    std::pair<bool, qint64> ask(int priority);
    void publish();

    std::unique_ptr<vrktest::PrivateBus> m_bus;
    std::unique_ptr<FakeRealtimeKit> m_kit;
    QStringList m_connections;
};

void TestRealtimeKit::init()
{
    m_bus = std::make_unique<vrktest::PrivateBus>();
    if (m_bus->address().isEmpty()) {
        QSKIP("dbus-daemon could not be started");
    }
    m_kit = std::make_unique<FakeRealtimeKit>();
}

void TestRealtimeKit::cleanup()
{
    for (const QString &name : std::as_const(m_connections)) {
        QDBusConnection::disconnectFromBus(name);
    }
    m_connections.clear();
    m_kit.reset();
    m_bus.reset();
}

void TestRealtimeKit::publish()
{
    static int round = 0;
    const QString name = u"rtkit-%1"_s.arg(++round);
    m_connections << name;
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), name);
    QVERIFY(bus.registerObject(u"/org/freedesktop/RealtimeKit1"_s, m_kit.get(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(u"org.freedesktop.RealtimeKit1"_s));
}

std::pair<bool, qint64> TestRealtimeKit::ask(int priority)
{
    static int round = 0;
    const QString name = u"asker-%1"_s.arg(++round);
    m_connections << name;
    RealtimeKit kit(QDBusConnection::connectToBus(m_bus->address(), name));
    std::atomic<bool> done = false;
    bool granted = false;
    qint64 tid = 0;
    std::thread asker([&] {
        tid = gettid();
        granted = kit.makeThreadRealtime(tid, priority);
        done = true;
    });
    // Its calls give up after their own time limits, so the join below always returns.
    if (!QTest::qWaitFor([&] { return done.load(); }, 30'000)) {
        qWarning("RealtimeKit's answers took too long");
    }
    asker.join();
    return { granted, tid };
}

void TestRealtimeKit::grantsAfterBoundingTheRealtimeRun()
{
    publish();
    rlimit unbounded { RLIM_INFINITY, RLIM_INFINITY };
    if (setrlimit(RLIMIT_RTTIME, &unbounded) != 0) {
        QSKIP("RLIMIT_RTTIME cannot be raised here to show it being lowered");
    }
    const auto [granted, tid] = ask(7);
    QVERIFY(granted);
    QCOMPARE(m_kit->hardLimitWhenAsked, rlim_t(200'000));
    QVERIFY(m_kit->granted);
    QCOMPARE(m_kit->granted->first, qulonglong(tid));
    QCOMPARE(m_kit->granted->second, 3u); // the service's highest, not the 7 asked for
}

void TestRealtimeKit::aRefusalOrNoServiceIsFalse()
{
    QVERIFY(!ask(1).first); // nobody owns the name
    publish();
    m_kit->refuse = true;
    QVERIFY(!ask(1).first);
    QVERIFY(!m_kit->granted);
}

VRK_TEST_GUILESS_MAIN(TestRealtimeKit)
#include "TestRealtimeKit.moc"
