/*
 * Checks which rules an event picks and when their actions reach a simulated bridge. A test stores
 * rules in the settings, hands the centre an event and moves a manual clock; the centre then runs
 * due actions through the runner, whose results show up in the history and as writes recorded by
 * the simulator. Delays pass only when the clock is advanced, but the requests themselves need the
 * event loop, so results are awaited with QTRY while "nothing happened" is checked after draining
 * posted events.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace home = vrktest::homeIDs;

namespace
{

// Builds a rule aimed at a room, the kitchen unless another is named. Without an app the rule
// names no application, which is what events such as locking the screen need.
MacTriggerRule rule(MacTriggerEvent event, MacAction::Kind kind, double delay = 0,
    std::optional<std::string> app = std::nullopt, const std::string &room = home::kitchen)
{
    MacTriggerRule made;
    made.event = event;
    made.appBundleID = std::move(app);
    made.delaySeconds = delay;
    made.action = MacAction { .kind = kind, .target = MacActionTarget { .type = "room", .id = room } };
    return made;
}

}

// The trigger centre against a simulated bridge: which rules an event picks, delays and their cancellation, the
// held sleep and the history.
class TestMacTriggerCenter final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void timeWindows_data();
    void timeWindows();
    void applicationRulesNeedTheirApplication();
    void oppositeEventDropsTheWaitingFiring();
    void sameEventAgainRestartsTheDelay();
    void quitCancelsOnlyThatApplicationsLaunchRules();
    void aDestroyedCentreFiresNothingLater();
    void sleepWaitsForTheRulesOrTheHold();
    void historyKeepsTheNewestThirty();

private:
    QStringList writes() const;
    void settle(); // until every firing now on its way is recorded

    // Moves only when a test advances it. It is not reset between tests, so a test may count on
    // time passed but not on the time it starts at.
    pellanor::ManualClock m_clock;
    // The time of day in minutes after midnight, 720 being noon. The centre asks for it through a
    // callback, so a test can change it after the centre is built.
    int m_minute = 12 * 60;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    vrktest::FixedConnections m_bridges;
    std::unique_ptr<IntegrationSettings> m_settings;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<MacActionRunner> m_runner;
    std::unique_ptr<MacTriggerCenter> m_center;
};

void TestMacTriggerCenter::init()
{
    m_minute = 12 * 60;
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    vrktest::finish(m_connection->fullSync());
    // Forgets the requests of the sync above, so that what a test finds recorded comes from its
    // own rules.
    m_bridge->sim->clearRequests();
    m_bridges.list = { m_connection.get() };
    m_settings = std::make_unique<IntegrationSettings>(m_profile->settings, m_bridges);
    m_context = std::make_unique<QObject>();
    m_runner = std::make_unique<MacActionRunner>(m_bridges, m_clock, [] { return 0; }, m_context.get());
    m_center = std::make_unique<MacTriggerCenter>(
        *m_settings, *m_runner, m_bridges, m_clock, [this] { return m_minute; });
}

void TestMacTriggerCenter::cleanup()
{
    // Users go before what they use: the centre refers to the runner and settings, and the list
    // holds bare pointers, so it is emptied before the connection is freed. Events left over are
    // drained last.
    m_center.reset();
    m_runner.reset();
    m_context.reset();
    m_settings.reset();
    m_bridges.list.clear();
    m_connection.reset();
    m_bridge.reset();
    m_profile.reset();
    testsupport::drainPostedEvents();
}

QStringList TestMacTriggerCenter::writes() const
{
    return vrktest::recordedWrites(m_bridge->sim);
}

void TestMacTriggerCenter::timeWindows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("minute");
    QTest::addColumn<bool>("fires");
    // 1320 is 22:00 and 360 is 6:00. A window whose start is later than its end runs over
    // midnight: 23:30 (1410) and 5:59 (359) are inside. The start belongs to the window and the
    // end does not, so 6:00 is out.
    QTest::newRow("across midnight, late evening") << 1320 << 360 << 23 * 60 + 30 << true;
    QTest::newRow("across midnight, before the end") << 1320 << 360 << 5 * 60 + 59 << true;
    QTest::newRow("across midnight, the end is out") << 1320 << 360 << 6 * 60 << false;
    QTest::newRow("across midnight, noon") << 1320 << 360 << 12 * 60 << false;
    QTest::newRow("daytime, the start is in") << 480 << 1020 << 8 * 60 << true;
    QTest::newRow("daytime, the end is out") << 480 << 1020 << 17 * 60 << false;
    QTest::newRow("equal ends: always") << 480 << 480 << 3 * 60 << true;
    // Here -1 means that the end is left unset; the test below never stores it in the rule.
    QTest::newRow("no end: always") << 480 << -1 << 3 * 60 << true;
}

void TestMacTriggerCenter::timeWindows()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, minute);
    QFETCH(bool, fires);
    MacTriggerRule windowed = rule(MacTriggerEvent::screenLocked, MacAction::Kind::turnOff);
    windowed.activeFromMinute = from;
    if (to >= 0) {
        windowed.activeToMinute = to;
    }
    m_settings->setTriggers({ windowed });
    m_minute = minute;
    // matching() only picks rules, so nothing is fired or written here.
    QCOMPARE(m_center->matching(MacTriggerEvent::screenLocked, std::nullopt).size(), std::size_t(fires ? 1 : 0));
}

void TestMacTriggerCenter::applicationRulesNeedTheirApplication()
{
    const MacTriggerRule terminal
        = rule(MacTriggerEvent::appLaunched, MacAction::Kind::turnOn, 0, "org.gnome.Terminal");
    const MacTriggerRule anyApp = rule(MacTriggerEvent::appLaunched, MacAction::Kind::turnOn);
    MacTriggerRule disabled = terminal;
    // The copy has taken over the other rule's id; a new one keeps the two apart, so the
    // comparison of ids below can tell which was matched.
    disabled.id = QUuid::createUuid();
    disabled.enabled = false;
    m_settings->setTriggers({ terminal, anyApp, disabled });
    const auto matched = m_center->matching(MacTriggerEvent::appLaunched, "org.gnome.Terminal");
    // The rule without an application is not a wildcard: it stays out for a named application and,
    // below, also for an event that names none.
    QCOMPARE(matched.size(), std::size_t(1));
    QCOMPARE(matched.front().id, terminal.id);
    QVERIFY(m_center->matching(MacTriggerEvent::appLaunched, "org.gnome.terminal").empty()); // exact
    QVERIFY(m_center->matching(MacTriggerEvent::appLaunched, std::nullopt).empty());
    QVERIFY(m_center->matching(MacTriggerEvent::appQuit, "org.gnome.Terminal").empty());
}

void TestMacTriggerCenter::oppositeEventDropsTheWaitingFiring()
{
    const MacTriggerRule offLater = rule(MacTriggerEvent::screenLocked, MacAction::Kind::turnOff, 30);
    const MacTriggerRule onAgain = rule(MacTriggerEvent::screenUnlocked, MacAction::Kind::turnOn);
    m_settings->setTriggers({ offLater, onAgain });
    m_center->handle(MacTriggerEvent::screenLocked);
    QVERIFY(m_center->isPending(offLater.id));
    m_clock.advance(10s);
    QVERIFY(writes().isEmpty());

    m_center->handle(MacTriggerEvent::screenUnlocked);
    QVERIFY(!m_center->isPending(offLater.id));
    QTRY_COMPARE(m_center->history().size(), std::size_t(1));
    // 70 s have now passed since the lock, well beyond the 30 s delay, so a firing that was only
    // hidden and not dropped would show up by now.
    m_clock.advance(60s);
    testsupport::drainPostedEvents();
    QCOMPARE(m_center->history().size(), std::size_t(1));
    QCOMPARE(m_center->history().front().rule, onAgain.id);
    QVERIFY(m_center->history().front().ok);
    QCOMPARE(writes(),
        QStringList { u"/clip/v2/resource/grouped_light/"_s + QString::fromStdString(home::kitchenGrouped)
            + uR"( {"on":{"on":true}})"_s });
}

void TestMacTriggerCenter::sameEventAgainRestartsTheDelay()
{
    const MacTriggerRule offLater = rule(MacTriggerEvent::screensaverStarted, MacAction::Kind::turnOff, 30);
    m_settings->setTriggers({ offLater });
    m_center->handle(MacTriggerEvent::screensaverStarted);
    m_clock.advance(20s);
    m_center->handle(MacTriggerEvent::screensaverStarted);
    m_clock.advance(20s); // 40 s after the first event, 20 s after the second
    testsupport::drainPostedEvents();
    QVERIFY(m_center->history().empty());
    QVERIFY(m_center->isPending(offLater.id));
    // 50 s after the first event and exactly 30 s after the second, so the restarted delay is due.
    // The single write shows that the first delay did not fire as well.
    m_clock.advance(10s);
    QTRY_COMPARE(m_center->history().size(), std::size_t(1));
    QVERIFY(!m_center->isPending(offLater.id));
    QCOMPARE(writes().size(), 1);
}

void TestMacTriggerCenter::quitCancelsOnlyThatApplicationsLaunchRules()
{
    const MacTriggerRule terminal
        = rule(MacTriggerEvent::appLaunched, MacAction::Kind::turnOn, 30, "org.gnome.Terminal");
    const MacTriggerRule firefox = rule(MacTriggerEvent::appLaunched, MacAction::Kind::turnOn, 30, "firefox-esr");
    m_settings->setTriggers({ terminal, firefox });
    m_center->handle(MacTriggerEvent::appLaunched, "org.gnome.Terminal");
    m_center->handle(MacTriggerEvent::appLaunched, "firefox-esr");
    QCOMPARE(m_center->pendingCount(), std::size_t(2));
    // Quitting is the opposite of launching, but only for the same application: the terminal's
    // waiting rule has to survive.
    m_center->handle(MacTriggerEvent::appQuit, "firefox-esr");
    QVERIFY(m_center->isPending(terminal.id));
    QVERIFY(!m_center->isPending(firefox.id));
}

void TestMacTriggerCenter::aDestroyedCentreFiresNothingLater()
{
    const MacTriggerRule offLater = rule(MacTriggerEvent::screenLocked, MacAction::Kind::turnOff, 30);
    m_settings->setTriggers({ offLater });
    m_center->handle(MacTriggerEvent::screenLocked);
    QVERIFY(m_center->isPending(offLater.id));
    m_center.reset(); // its delay ends here, finding the centre gone
    m_clock.advance(60s);
    testsupport::drainPostedEvents();
    QVERIFY(writes().isEmpty());
}

void TestMacTriggerCenter::sleepWaitsForTheRulesOrTheHold()
{
    int allowed = 0;
    m_center->willSleep([&allowed] { ++allowed; });
    // The callback has run before willSleep() returned; with nothing to wait for, the sleep is not
    // held.
    QCOMPARE(allowed, 1); // no sleep rule: at once

    // Delays do not apply before a sleep; the rules run one after the other.
    const MacTriggerRule kitchenOff = rule(MacTriggerEvent::willSleep, MacAction::Kind::turnOff, 60);
    const MacTriggerRule livingOff
        = rule(MacTriggerEvent::willSleep, MacAction::Kind::turnOff, 0, std::nullopt, home::livingRoom);
    m_settings->setTriggers({ kitchenOff, livingOff });
    allowed = 0;
    m_center->willSleep([&allowed] { ++allowed; });
    QCOMPARE(allowed, 0);
    // The clock stands still here, so the kitchen rule's 60 s would never pass: finishing at all
    // proves that its delay is ignored. The newest entry is the living room's, the second rule,
    // which shows the order.
    QTRY_COMPARE(allowed, 1);
    QCOMPARE(m_center->history().size(), std::size_t(2));
    QCOMPARE(m_center->history().front().rule, livingOff.id);
    QCOMPARE(writes().size(), 2);
    QCOMPARE(m_center->pendingCount(), std::size_t(0));

    // Rules slower than the hold: the sleep goes on after it, and only once.
    m_bridge->sim->clearRequests();
    allowed = 0;
    m_center->willSleep([&allowed] { ++allowed; });
    // The hold runs out before the event loop had a turn to finish the requests, so the sleep is
    // allowed while the history still has its two old entries. The rules then finish all the same,
    // giving four, and must not allow the sleep a second time.
    m_clock.advance(MacTriggerCenter::sleepHold);
    QCOMPARE(allowed, 1);
    QCOMPARE(m_center->history().size(), std::size_t(2));
    QTRY_COMPARE(m_center->history().size(), std::size_t(4));
    QCOMPARE(allowed, 1);
}

void TestMacTriggerCenter::historyKeepsTheNewestThirty()
{
    // A runner and centre of their own, with no bridge: every run fails without a request, yet
    // each one must be recorded.
    vrktest::FixedConnections none;
    MacActionRunner runner(none, m_clock, [] { return 0; }, m_context.get());
    MacTriggerCenter center(*m_settings, runner, none, m_clock, [] { return 0; });
    std::vector<MacTriggerRule> tested;
    for (int i = 0; i < 31; ++i) {
        MacTriggerRule made = rule(MacTriggerEvent::screenLocked, MacAction::Kind::turnOff);
        made.enabled = false; // a test runs it all the same
        tested.push_back(made);
        center.test(made);
    }
    QTRY_COMPARE(center.history().size(), MacTriggerCenter::historyLimit);
    testsupport::drainPostedEvents();
    QCOMPARE(center.history().size(), MacTriggerCenter::historyLimit);
    QCOMPARE(center.history().front().rule, tested.back().id);
    // Of 31 runs the limit keeps 30, newest first: the last one tested is at the front, the very
    // first has been dropped, and the second is at the back.
    QCOMPARE(center.history().back().rule, tested.at(1).id);
    QVERIFY(!center.history().front().ok);
    QCOMPARE(center.history().front().message, u"No Hue bridge is connected."_s);
}

VRK_TEST_GUILESS_MAIN(TestMacTriggerCenter)
#include "TestMacTriggerCenter.moc"
