/*
 * Checks how a V1Datastore behaves when loads and writes overlap, and what it sends when a rule's
 * actions are run once. Each test starts from a store that init has filled from a simulated
 * bridge, with the bridge's request log emptied. The ordering tests hold chosen GET answers in the
 * bridge, do something newer, release the answers and compare the snapshot. The action test
 * compares the request log and the returned failure count instead.
 */
#include <QTest>

#include "pellanor/v1/V1Datastore.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

// Keeps the order of store.rules(), so comparisons check order too: the expected lists run 4, 10,
// 11 by number, where text order would put "10" before "2".
std::vector<std::string> ruleIDs(const V1Datastore &store)
{
    std::vector<std::string> ids;
    for (const V1Rule &rule : store.rules()) {
        ids.push_back(rule.id);
    }
    return ids;
}

}

// Loads and writes that overlap: an answer read before a newer one applied never replaces it. Also the one-off
// run of a rule's actions.
class TestV1DatastoreOrder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lateLoadNeverBringsBackADeletedRule_data();
    void lateLoadNeverBringsBackADeletedRule();
    void twoLoadsFinishInEitherOrder_data();
    void twoLoadsFinishInEitherOrder();
    void laterLoadStillApplies();
    void runActionsSendsOnlyPlainRequests_data();
    void runActionsSendsOnlyPlainRequests();

private:
    void waitForHeld(int count);

    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<V1Datastore> m_store;
};

// The bridge has to be started before anything connects to it. Clearing the log after the first
// refresh keeps that refresh's own GETs out of the request lists compared later.
void TestV1DatastoreOrder::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(Clock::system());
    m_store = std::make_unique<V1Datastore>(m_connection.get());
    vrktest::finish(m_store->refresh());
    QVERIFY(!m_store->lastError());
    QVERIFY(m_store->snapshot().rule("5"));
    m_bridge->sim->clearRequests();
}

// Held answers are released first so that none is left waiting. The store then goes before the
// connection whose raw pointer it was given, and the connection before its bridge.
void TestV1DatastoreOrder::cleanup()
{
    if (m_bridge) {
        m_bridge->sim->classicHold().release();
    }
    m_store.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestV1DatastoreOrder::waitForHeld(int count)
{
    QTRY_COMPARE(m_bridge->sim->classicHold().heldCount(), count);
}

void TestV1DatastoreOrder::lateLoadNeverBringsBackADeletedRule_data()
{
    // heldPath must be a path that the chosen load reads, or the hold catches nothing and
    // waitForHeld times out.
    QTest::addColumn<QString>("heldPath");
    QTest::addColumn<bool>("whole");
    QTest::newRow("rules and sensors") << u"/rules"_s << false;
    QTest::newRow("whole state") << u"/"_s << true;
}

void TestV1DatastoreOrder::lateLoadNeverBringsBackADeletedRule()
{
    QFETCH(QString, heldPath);
    QFETCH(bool, whole);
    // Armed before the load starts, since it applies to a request still to come. launch returns
    // with the load pending; finish would wait for an answer that cannot arrive yet.
    m_bridge->sim->classicHold().holdNext(heldPath, u"GET"_s);
    auto load = vrktest::launch(whole ? m_store->refresh() : m_store->refreshRulesAndSensors());
    waitForHeld(1); // its answer, still holding rule 5, waits

    vrktest::finish(m_store->deleteRule("5"));
    QCOMPARE(ruleIDs(*m_store), (std::vector<std::string> { "1", "2", "3", "4", "10", "11" }));

    m_bridge->sim->classicHold().release();
    // The outdated answer ends its load without an error and leaves lastError clear: being
    // overtaken does not count as a failure.
    QTRY_VERIFY(load->done);
    QVERIFY(!load->error);
    QCOMPARE(ruleIDs(*m_store), (std::vector<std::string> { "1", "2", "3", "4", "10", "11" }));
    QVERIFY(!m_store->lastError());
}

void TestV1DatastoreOrder::twoLoadsFinishInEitherOrder_data()
{
    QTest::addColumn<bool>("newestFirst");
    QTest::newRow("older answer last") << true;
    QTest::newRow("answers in order") << false;
}

void TestV1DatastoreOrder::twoLoadsFinishInEitherOrder()
{
    QFETCH(bool, newestFirst);
    m_bridge->sim->classicHold().holdNext(u"/rules"_s, u"GET"_s);
    auto older = vrktest::launch(m_store->refreshRulesAndSensors());
    waitForHeld(1);

    // A write that leaves the snapshot as it was, so only a load shows it.
    vrktest::finish(m_store->update(V1ResourceKind::rules, "1", JSONObject { { "name", "Hall at night" } }));
    m_bridge->sim->classicHold().holdNext(u"/rules"_s, u"GET"_s);
    auto newer = vrktest::launch(m_store->refreshRulesAndSensors());
    waitForHeld(2);

    // With true the older answer lands last, where it must not put the old name back; with false
    // they land in request order. Both rows end on the newer name.
    m_bridge->sim->classicHold().release(newestFirst);
    QTRY_VERIFY(older->done && newer->done);
    QCOMPARE(m_store->snapshot().rule("1")->name.str(), std::string("Hall at night"));
}

// Guards the other side: ignoring old answers must not block new ones. A load started after a
// write has finished applies, be it the partial or the whole one.
void TestV1DatastoreOrder::laterLoadStillApplies()
{
    vrktest::finish(m_store->deleteRule("5"));
    vrktest::finish(m_store->update(V1ResourceKind::rules, "1", JSONObject { { "name", "Hall at night" } }));
    vrktest::finish(m_store->refreshRulesAndSensors());
    QCOMPARE(m_store->snapshot().rule("1")->name.str(), std::string("Hall at night"));
    vrktest::finish(m_store->update(V1ResourceKind::rules, "1", JSONObject { { "name", "Hall" } }));
    vrktest::finish(m_store->refresh());
    QCOMPARE(m_store->snapshot().rule("1")->name.str(), std::string("Hall"));
    QCOMPARE(ruleIDs(*m_store), (std::vector<std::string> { "1", "2", "3", "4", "10", "11" }));
}

void TestV1DatastoreOrder::runActionsSendsOnlyPlainRequests_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sent"); // empty: nothing goes out
    QTest::addColumn<int>("failures");
    QTest::newRow("group action") << u"PUT"_s << u"/groups/1/action"_s << u"PUT /api/***/groups/1/action"_s << 0;
    QTest::newRow("light state") << u"PUT"_s << u"/lights/1/state"_s << u"PUT /api/***/lights/1/state"_s << 0;
    QTest::newRow("read") << u"GET"_s << u"/config"_s << u"GET /api/***/config"_s << 0;
    // Here a request goes out and still counts as a failure, because the bridge turns it down. The
    // rows below fail before anything is sent.
    QTest::newRow("bridge refuses") << u"PUT"_s << u"/groups/99/action"_s << u"PUT /api/***/groups/99/action"_s
                                    << 1;
    QTest::newRow("unknown method") << u"PATCH"_s << u"/groups/1/action"_s << QString() << 1;
    QTest::newRow("lower-case method") << u"put"_s << u"/groups/1/action"_s << QString() << 1;
    QTest::newRow("climbs out") << u"PUT"_s << u"/groups/../../config"_s << QString() << 1;
    QTest::newRow("not relative") << u"PUT"_s << u"groups/1/action"_s << QString() << 1;
    QTest::newRow("another host") << u"PUT"_s << u"//evil.example/x"_s << QString() << 1;
    QTest::newRow("empty segment") << u"PUT"_s << u"/groups//action"_s << QString() << 1;
    QTest::newRow("query") << u"PUT"_s << u"/groups/1/action?x=1"_s << QString() << 1;
    QTest::newRow("only a slash") << u"DELETE"_s << u"/"_s << QString() << 1;
}

// The action under test runs before a good one. For "climbs out" the count is 1 and the log holds
// just the good PUT; for "group action" it is 0 and the same line appears twice.
void TestV1DatastoreOrder::runActionsSendsOnlyPlainRequests()
{
    QFETCH(QString, method);
    QFETCH(QString, address);
    QFETCH(QString, sent);
    QFETCH(int, failures);
    const V1Action action
        = V1Action::make(address.toStdString(), method.toStdString(), JSONObject { { "on", true } });
    const V1Action good = V1Action::make("/groups/1/action", "PUT", JSONObject { { "on", false } });
    // Kept because running actions must leave the store's snapshot alone, even when the bridge
    // accepts them.
    const V1Snapshot before = m_store->snapshot();

    QCOMPARE(vrktest::finish(m_store->runActions({ action, good })), failures);

    QStringList requests;
    for (const auto &request : m_bridge->sim->requests()) {
        requests.append(request.method + u' ' + request.path);
    }
    QStringList expected;
    if (!sent.isEmpty()) {
        expected.append(sent);
    }
    expected.append(u"PUT /api/***/groups/1/action"_s); // a failure does not stop the rest
    QCOMPARE(requests, expected);
    QCOMPARE(m_store->snapshot(), before);
}

VRK_TEST_GUILESS_MAIN(TestV1DatastoreOrder)
#include "TestV1DatastoreOrder.moc"
