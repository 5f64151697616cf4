/*
 * Checks when trigger events lead to a delayed re-read of the classic rules, when a whole load is
 * due, and how the reload button follows a load. Each test gets a freshly started simulator, a
 * connection to it and an unloaded store. Events are put straight into the connection with apply,
 * and the delays run on m_clock, which moves when a test advances it. Requests still reach the
 * simulator in real time, so a test first waits for the store and then counts the requests the
 * simulator has logged.
 */
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "features/automation/V1LiveRefresh.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/BusyIndicator.h"
#include "shell/AppModel.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using vantrelisk::V1LiveRefresh;

namespace
{

// The text must be a JSON array, because the parsed result is dereferenced straight away.
HueEvent hueEvent(std::string_view items)
{
    HueEvent event;
    event.id = "e";
    event.data = *JSONValue::parse(items)->asArray();
    return event;
}

const HueEvent press = hueEvent(R"([{"id": "b1", "type": "button", "button": {"last_event": "short_release"}}])");

}

class TestV1LiveRefresh : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void triggerTypes_data();
    void triggerTypes();
    void burstGivesOneReRead();
    void eventsFurtherApartEachReRead();
    void reReadOutlivesLeaving();
    void anotherBridgeRestartsTheListening();
    void initialLoadWindow_data();
    void initialLoadWindow();
    void initialLoadReadsTheScreenClock();
    void reloadButtonFollowsTheLoad();

private:
    // Classic reads of the rules list the simulator has answered so far.
    int ruleReads(vrktest::SimulatedBridge &bridge);
    // Moves the clock on and lets any re-read it starts reach the bridge and come back.
    void advance(V1LiveRefresh &refresh, std::chrono::milliseconds by);

    // Declared ahead of the connection that is given it. init does not renew it, so time carries
    // over from test to test and only differences in time may be relied on.
    ManualClock m_clock;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<V1Datastore> m_store;
};

void TestV1LiveRefresh::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    m_store = std::make_unique<V1Datastore>(m_connection.get());
}

void TestV1LiveRefresh::cleanup()
{
    // Users go before what they use: the store was built on the connection's raw pointer, and the
    // connection came from the bridge. Posted events are drained last, so those posted during the
    // destruction are covered too.
    m_store.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

int TestV1LiveRefresh::ruleReads(vrktest::SimulatedBridge &bridge)
{
    int n = 0;
    for (const auto &request : bridge.sim->requests()) {
        // A whole load asks for "/api/<key>" and so adds nothing to this count.
        n += request.method == u"GET"_s && request.path.endsWith(u"/rules"_s) ? 1 : 0;
    }
    return n;
}

void TestV1LiveRefresh::advance(V1LiveRefresh &refresh, std::chrono::milliseconds by)
{
    // Both spies must exist before the clock moves, or a signal sent from within the clock's
    // advance would go uncounted.
    QSignalSpy started(&refresh, &V1LiveRefresh::reReadStarted);
    QSignalSpy finished(m_store.get(), &V1Datastore::readStateChanged);
    m_clock.advance(by);
    // With no re-read started the condition is 0 >= 0 and holds at once, so steps that should
    // start nothing cost no waiting time.
    QVERIFY(QTest::qWaitFor([&] { return finished.count() >= started.count(); }, 5000));
}

void TestV1LiveRefresh::triggerTypes_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("triggers");
    QTest::newRow("lights only") << uR"([{"id": "1", "type": "light"}, {"id": "2", "type": "grouped_light"}])"_s
                                 << false;
    QTest::newRow("a button among lights")
        << uR"([{"id": "1", "type": "light"}, {"id": "2", "type": "button"}, {"id": "3", "type": "light"}])"_s << true;
    // Each of these types triggers on its own, without a button in the event.
    for (const char *type : { "relative_rotary", "motion", "light_level", "temperature", "contact" }) {
        QTest::newRow(type) << (uR"([{"id": "1", "type": ")"_s + QLatin1StringView(type) + uR"("}])"_s) << true;
    }
    // The type is compared with its exact case. The malformed rows after it must give false and
    // not fail.
    QTest::newRow("other case") << uR"([{"id": "1", "type": "Button"}])"_s << false;
    QTest::newRow("type not a string") << uR"([{"id": "1", "type": 7}])"_s << false;
    QTest::newRow("no type") << uR"([{"id": "1", "button": {}}])"_s << false;
    QTest::newRow("not an object") << uR"(["button"])"_s << false;
    QTest::newRow("empty") << u"[]"_s << false;
}

void TestV1LiveRefresh::triggerTypes()
{
    QFETCH(QString, items);
    QFETCH(bool, triggers);
    QCOMPARE(V1LiveRefresh::isTrigger(hueEvent(items.toStdString())), triggers);
}

void TestV1LiveRefresh::burstGivesOneReRead()
{
    V1LiveRefresh refresh(m_clock);
    refresh.start(*m_connection, *m_store);
    QSignalSpy reReads(&refresh, &V1LiveRefresh::reReadStarted);
    // Presses fall at 0, 500, 1000, 1500 and 2000 ms. Each one pushes the re-read back to 900 ms
    // after itself, so at 2500 ms nothing has been read. The light event that follows each press
    // neither triggers nor cancels anything.
    for (int i = 0; i < 5; ++i) {
        m_connection->apply(press);
        m_connection->apply(hueEvent(R"([{"id": "1", "type": "light"}])"));
        advance(refresh, std::chrono::milliseconds(500));
    }
    QCOMPARE(reReads.count(), 0);
    QCOMPARE(ruleReads(*m_bridge), 0);
    // This reaches 2899 ms, one short of the last press at 2000 plus 900; the next step lands on
    // 2900 and starts the read.
    advance(refresh, std::chrono::milliseconds(399));
    QCOMPARE(reReads.count(), 0);
    advance(refresh, std::chrono::milliseconds(1));
    QCOMPARE(reReads.count(), 1);
    QVERIFY(QTest::qWaitFor([&] { return !m_store->rules().empty(); }, 5000));
    // Five quiet seconds show that the earlier presses left no second re-read behind.
    advance(refresh, std::chrono::seconds(5));
    QCOMPARE(ruleReads(*m_bridge), 1);
    QVERIFY(!refresh.isScheduled());
}

void TestV1LiveRefresh::eventsFurtherApartEachReRead()
{
    V1LiveRefresh refresh(m_clock);
    refresh.start(*m_connection, *m_store);
    m_connection->apply(press);
    // 1000 ms is longer than the 900 ms delay, so the first re-read has run before the motion
    // event arrives and the two cannot merge.
    advance(refresh, std::chrono::milliseconds(1000));
    m_connection->apply(hueEvent(R"([{"id": "m", "type": "motion"}])"));
    advance(refresh, std::chrono::milliseconds(1000));
    QCOMPARE(ruleReads(*m_bridge), 2);
}

void TestV1LiveRefresh::reReadOutlivesLeaving()
{
    V1LiveRefresh refresh(m_clock);
    refresh.start(*m_connection, *m_store);
    m_connection->apply(press);
    // 300 of the 900 ms have passed when the listening stops. The steps below add 599 and 1, so
    // the read comes at exactly 900 ms. Had the second press been heard, it would have moved to
    // 1200 ms.
    advance(refresh, std::chrono::milliseconds(300));
    refresh.stop();
    QVERIFY(!refresh.isListening());
    m_connection->apply(press); // no longer heard: the first re-read keeps its time
    advance(refresh, std::chrono::milliseconds(599));
    QCOMPARE(ruleReads(*m_bridge), 0);
    advance(refresh, std::chrono::milliseconds(1));
    QCOMPARE(ruleReads(*m_bridge), 1);
    advance(refresh, std::chrono::seconds(2));
    QCOMPARE(ruleReads(*m_bridge), 1);
}

void TestV1LiveRefresh::anotherBridgeRestartsTheListening()
{
    vrktest::SimulatedBridge other;
    QVERIFY2(other.start(), qPrintable(other.sim.errorString()));
    auto otherConnection = other.connect(m_clock);
    V1Datastore otherStore(otherConnection.get());

    V1LiveRefresh refresh(m_clock);
    refresh.start(*m_connection, *m_store);
    // The second start replaces the first: from here a press on the old connection schedules
    // nothing, and re-reads go to the other store.
    refresh.start(*otherConnection, otherStore);
    m_connection->apply(press);
    advance(refresh, std::chrono::seconds(1));
    QVERIFY(!refresh.isScheduled());
    otherConnection->apply(press);
    QVERIFY(refresh.isScheduled());
    // The clock is moved directly because the advance helper watches m_store, while this re-read
    // is answered through otherStore.
    m_clock.advance(std::chrono::seconds(1));
    QVERIFY(QTest::qWaitFor([&] { return !otherStore.rules().empty(); }, 5000));
    QCOMPARE(ruleReads(*m_bridge), 0);
    QCOMPARE(ruleReads(other), 1);
}

void TestV1LiveRefresh::initialLoadWindow_data()
{
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<bool>("loads");
    // The limit of 20 s is inclusive: an age of 20'000 ms is still fresh and 20'001 ms is not. A
    // time stamp ahead of the clock counts as fresh as well.
    QTest::newRow("10 s") << 10'000 << false;
    QTest::newRow("20.0 s") << 20'000 << false;
    QTest::newRow("20.001 s") << 20'001 << true;
    QTest::newRow("21 s") << 21'000 << true;
    QTest::newRow("stamped in the future") << -5'000 << false;
}

void TestV1LiveRefresh::initialLoadWindow()
{
    QFETCH(int, ageMs);
    QFETCH(bool, loads);
    const QDateTime now(QDate(2030, 6, 1), QTime(12, 0), QTimeZone::utc());
    QCOMPARE(vantrelisk::v1NeedsLoad(now.addMSecs(-ageMs), now), loads);
    // Without any earlier load there is no age to compare, so a load is due.
    QVERIFY(vantrelisk::v1NeedsLoad(std::nullopt, now));
}

void TestV1LiveRefresh::initialLoadReadsTheScreenClock()
{
    // The lookup returns the same connection for whatever bridge id is asked. The registry is
    // given the test's clock, so registry.now() moves with m_clock.
    vantrelisk::V1StoreRegistry registry(m_clock, [&](const std::string &) { return m_connection.get(); });
    V1Datastore &store = registry.store("HOME");
    const auto wholeLoads = [&] {
        int n = 0;
        for (const auto &request : m_bridge->sim->requests()) {
            n += request.method == u"GET"_s && request.path.count(u'/') == 2 ? 1 : 0; // "/api/<key>"
        }
        return n;
    };

    // The first load is made to fail. Its request is still logged, so it counts among the whole
    // loads below.
    m_bridge->sim->older().failNext(1, u"unauthorized user"_s);
    QVERIFY(vantrelisk::v1InitialLoad(store, registry.now()));
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading(); }, 5000));
    QVERIFY(store.lastError());
    QVERIFY(vantrelisk::v1InitialLoad(store, registry.now())); // never loaded: every appearance tries
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading(); }, 5000));
    QVERIFY(!store.lastError());

    // The clock stood still while the loads ran, so the age is now exactly 20 s and nothing is
    // due. Another 500 ms makes it 20.5 s.
    m_clock.advance(std::chrono::seconds(20));
    QVERIFY(!vantrelisk::v1InitialLoad(store, registry.now()));
    m_clock.advance(std::chrono::milliseconds(500));
    QVERIFY(vantrelisk::v1InitialLoad(store, registry.now()));
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading(); }, 5000));
    // One failed load, one that succeeded and one after 20.5 s.
    QCOMPARE(wholeLoads(), 3);

    // A live re-read reads the rules and sensors only: the whole load is due all the same.
    m_clock.advance(std::chrono::seconds(15));
    vrktest::finish(store.refreshRulesAndSensors());
    // The last whole load is now 30 s old, but the re-read only 15 s. Were the re-read taken as a
    // load, none would be due here.
    m_clock.advance(std::chrono::seconds(15));
    QVERIFY(vantrelisk::v1InitialLoad(store, registry.now()));
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading(); }, 5000));
    QCOMPARE(wholeLoads(), 4);
}

void TestV1LiveRefresh::reloadButtonFollowsTheLoad()
{
    vantrelisk::AutoReloadButton reload(*m_store);
    // A child of a hidden widget never counts as visible, so the visibility checks need the button
    // shown first.
    reload.show();
    QCOMPARE(reload.toolTip(), u"Reload from the bridge"_s);
    QCOMPARE(reload.button()->text(), u"Reload"_s);
    QVERIFY(reload.button()->isVisible());
    QVERIFY(!reload.spinner()->isVisible());

    // The click starts the load before it returns, so the busy state can be checked before the
    // event loop runs and the answer comes in.
    reload.button()->click();
    QVERIFY(m_store->isLoading());
    QVERIFY(!reload.button()->isEnabled());
    QVERIFY(reload.spinner()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !m_store->isLoading(); }, 5000));
    QVERIFY(reload.button()->isVisible() && reload.button()->isEnabled());
    QVERIFY(!reload.spinner()->isVisible());
    QVERIFY(!m_store->rules().empty());
}

VRK_TEST_MAIN(TestV1LiveRefresh)
#include "TestV1LiveRefresh.moc"
