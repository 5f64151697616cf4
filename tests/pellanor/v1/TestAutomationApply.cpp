#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "pellanor/v1/AutomationTestSupport.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace automationtest;
using namespace Qt::StringLiterals;

namespace
{

using E = ButtonEventKind;

const std::string relax = "Xq3kRb7pLm2nVw8s";
const std::string bright = "aB4cD9eFgH1iJk2L";
const std::string sunset = "Tz5yU6vW7xQ8rS9t";

// The home fixture's "Living dimmer" (sensor 8) on the living room (group 1): a scene cycle on button 1, hold to
// dim on 2 and 3, off on 4 (and a night scene on 4 across midnight on weekdays).
SwitchConfiguration livingDimmer()
{
    SwitchConfiguration config { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    config.setBinding(bind(1, E::shortRelease,
        { slot({ SceneCycle { .group = "1",
            .scenes = { relax, bright, sunset },
            .includeOff = false,
            .resetAfter = 30,
            .restartWhenOff = true,
            .stateSensor = std::nullopt } }) }));
    for (const E event : { E::initialPress, E::repeat }) {
        config.setBinding(bind(2, event, { slot({ SwitchDim { "1", SwitchCompiler::dimStep } }) }));
        config.setBinding(bind(3, event, { slot({ SwitchDim { "1", -SwitchCompiler::dimStep } }) }));
    }
    config.setBinding(bind(4, E::shortRelease,
        { slot({ SwitchOff { "1" } }), slot({ SwitchRecall { "1", relax } }, "W124/T23:00:00/T05:00:00") }));
    return config;
}

// `count` foreign rules of `conditions` conditions and `actions` actions each, in place of the seeded rules.
QJsonObject fillerRules(int count, int conditions, int actions)
{
    QJsonArray conditionList;
    for (int i = 0; i < conditions; ++i) {
        conditionList.append(
            QJsonObject { { u"address"_s, u"/sensors/1/state/daylight"_s }, { u"operator"_s, u"dx"_s } });
    }
    QJsonArray actionList;
    for (int i = 0; i < actions; ++i) {
        actionList.append(QJsonObject { { u"address"_s, u"/groups/0/action"_s }, { u"method"_s, u"PUT"_s },
            { u"body"_s, QJsonObject { { u"on"_s, true } } } });
    }
    QJsonObject rules;
    for (int i = 1; i <= count; ++i) {
        rules.insert(QString::number(i),
            QJsonObject { { u"name"_s, QString(u"Filler "_s + QString::number(i)) }, { u"status"_s, u"enabled"_s },
                { u"conditions"_s, conditionList }, { u"actions"_s, actionList } });
    }
    return rules;
}

}

class TestAutomationApply : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void switchAppliedAndReadBack();
    void motionAppliedReadBackAndRemoved();
    void failedWritesRollBack();
    void limitsRollBack_data();
    void limitsRollBack();

private:
    V1Datastore::ApplyReport apply(const SwitchPlan &plan) { return vrktest::finish(m_store->apply(plan)); }

    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<V1Datastore> m_store;
};

void TestAutomationApply::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(Clock::system());
    m_store = std::make_unique<V1Datastore>(m_connection.get());
    vrktest::finish(m_store->refresh());
    QVERIFY(!m_store->lastError());
}

void TestAutomationApply::cleanup()
{
    m_store.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestAutomationApply::switchAppliedAndReadBack()
{
    const std::size_t rulesBefore = m_store->rules().size();
    const V1Snapshot before = m_store->snapshot();
    const SwitchConfiguration config = livingDimmer();
    const SwitchPlan plan = SwitchCompiler::plan(config, m_store->snapshot());
    QCOMPARE(plan.create.size(), std::size_t(13));
    QCOMPARE(plan.createSensors.size(), std::size_t(1));

    const V1Datastore::ApplyReport report = apply(plan);
    QCOMPARE(report.errors, std::vector<std::string> {});
    QCOMPARE(report.createdRules.size(), std::size_t(13));
    QCOMPARE(m_store->rules().size(), rulesBefore + 13);
    const V1Sensor *counter = m_store->snapshot().sensor(report.createdSensors.at(0));
    QVERIFY(counter);
    QCOMPARE(counter->name.str(), std::string("VRK:Living dimmer b1s cycle"));

    // Read back from the reloaded state: the same configuration, its cycle now naming its sensor, and in sync.
    SwitchConfiguration expected = config;
    std::get<SceneCycle>(expected.bindings[0].timeSlots[0].actions[0]).stateSensor = counter->id;
    const SwitchConfiguration back = SwitchCompiler::decompile("8", "Living dimmer", m_store->snapshot());
    QCOMPARE(back, expected);
    const SwitchPlan again = SwitchCompiler::plan(back, m_store->snapshot());
    QVERIFY(again.isEmpty());
    QCOMPARE(again.keep.size(), std::size_t(13));

    // Another application's rule on button 1 joins that gesture; taking the button over replaces it.
    SwitchReading reading = SwitchReader::read("8", m_store->snapshot());
    QCOMPARE(reading.gestures.size(), std::size_t(6));
    for (const SwitchReading::Gesture &gesture : reading.gestures) {
        QVERIFY2(gesture.exact, gesture.id().c_str());
        QCOMPARE(gesture.hasOtherApps(), gesture.id() == "1-short_release");
    }
    const SwitchTakeoverPlan takeover = SwitchTakeover::plan("8", "Living dimmer", { 1 }, m_store->snapshot());
    QCOMPARE(idsOf(takeover.deleteForeign), std::vector<std::string> { "2" });
    QCOMPARE(apply(takeover.plan).errors, std::vector<std::string> {});
    for (const V1Rule &foreign : takeover.deleteForeign) {
        vrktest::finish(m_store->deleteRule(foreign.id));
    }
    reading = SwitchReader::read("8", m_store->snapshot());
    QVERIFY(reading.gesturesOf(1).front().isVantrelisk());
    QCOMPARE(SwitchCompiler::decompile("8", "Living dimmer", m_store->snapshot()).bindings.size(), std::size_t(6));
    QVERIFY(
        SwitchCompiler::plan(SwitchCompiler::decompile("8", "Living dimmer", m_store->snapshot()), m_store->snapshot())
            .isEmpty());

    // Taking nothing over and emptying the configuration leave the bridge as it was.
    const V1Datastore::ApplyReport removed = apply(SwitchCompiler::plan(
        SwitchConfiguration { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} }, m_store->snapshot()));
    QCOMPARE(removed.errors, std::vector<std::string> {});
    QCOMPARE(m_store->rules().size(), rulesBefore - 1);
    QVERIFY(m_store->sensors() == before.sensors);
}

void TestAutomationApply::motionAppliedReadBackAndRemoved()
{
    const MotionSetup setup = MotionSetup::suggested("5", "Hallway sensor", "6", "4", std::nullopt);
    const V1Datastore::ApplyReport report = apply(MotionCompiler::plan(setup, m_store->snapshot()));
    QCOMPARE(report.errors, std::vector<std::string> {});
    QCOMPARE(report.createdRules.size(), std::size_t(7));

    MotionSetup expected = setup;
    expected.stateSensorID = report.createdSensors.at(0);
    const std::optional<MotionSetup> back
        = MotionCompiler::decompile("5", "Hallway sensor", std::nullopt, m_store->snapshot());
    QVERIFY(back);
    QCOMPARE(*back, expected);
    QVERIFY(MotionCompiler::plan(*back, m_store->snapshot()).isEmpty());

    const V1Datastore::ApplyReport removed = apply(MotionCompiler::removal("5", m_store->snapshot()));
    QCOMPARE(removed.errors, std::vector<std::string> {});
    QCOMPARE(removed.deletedRules.size(), std::size_t(7));
    QCOMPARE(removed.deletedSensors, report.createdSensors);
    QVERIFY(!MotionCompiler::decompile("5", "Hallway sensor", std::nullopt, m_store->snapshot()));
}

void TestAutomationApply::failedWritesRollBack()
{
    auto &older = m_bridge->sim->older();
    const V1Snapshot before = m_store->snapshot();
    const SwitchPlan plan = SwitchCompiler::plan(livingDimmer(), before);
    const auto unchanged = [&] {
        QCOMPARE(idsOf(m_store->rules()), idsOf(before.rules));
        QCOMPARE(idsOf(m_store->sensors()), idsOf(before.sensors));
    };

    // The cycle's sensor is not created: its rules are reported and the others rolled back.
    older.failNext(7, u"invalid value, x, for parameter, type"_s, u"/sensors"_s, u"POST"_s);
    V1Datastore::ApplyReport report = apply(plan);
    QCOMPARE(report.errors.size(), std::size_t(1 + 5));
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    unchanged();

    // An answer whose id is no plain id counts as a sensor not created.
    older.answerNext(QJsonArray { QJsonObject { { u"success"_s, QJsonObject { { u"id"_s, u"7/../rules"_s } } } } },
        u"/sensors"_s, u"POST"_s);
    report = apply(plan);
    QCOMPARE(report.errors.front(),
        "Sensor \u201CVRK:Living dimmer b1s cycle\u201D: " + toStdString(V1Datastore::badIDMessage));
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    unchanged();

    // The third rule fails; everything made before it goes again.
    older.failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s, 3);
    report = apply(plan);
    QCOMPARE(report.errors.front(),
        std::string("Rule \u201CVRK:Living dimmer b1 short cyc3\u201D: Rule engine full (error 601 at /rules)"));
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    unchanged();

    // A roll-back that cannot delete a rule says so and leaves it listed.
    const std::string firstNew = [&] {
        int id = 1;
        while (before.rule(std::to_string(id))) {
            ++id;
        }
        return std::to_string(id);
    }();
    older.failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s, 3);
    older.failNext(4, u"method, DELETE, not available"_s, toQString("/rules/" + firstNew), u"DELETE"_s);
    report = apply(plan);
    QCOMPARE(report.createdRules, std::vector<std::string> { firstNew });
    QCOMPARE(report.errors.back(),
        "Roll back rule " + firstNew + ": method, DELETE, not available (error 4 at /rules/" + firstNew + ")");
    QVERIFY(m_store->snapshot().rule(firstNew));
}

void TestAutomationApply::limitsRollBack_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<int>("conditions");
    QTest::addColumn<int>("actions");

    // Each leaves room for the plan's end state but not for its peak: new rules are made before old ones go.
    QTest::newRow("rules") << 242 << 1 << 1;
    QTest::newRow("conditions") << 122 << 8 << 1;
    QTest::newRow("actions") << 186 << 1 << 8;
}

void TestAutomationApply::limitsRollBack()
{
    QFETCH(int, rules);
    QFETCH(int, conditions);
    QFETCH(int, actions);
    auto &older = m_bridge->sim->older();
    QJsonObject state = older.ownState();
    QJsonObject seeded = fillerRules(rules, conditions, actions);
    // Six old rules of the switch that the plan deletes once the new ones stand.
    for (int i = 1; i <= 6; ++i) {
        seeded.insert(QString::number(rules + i),
            QJsonObject { { u"name"_s, QString(u"KX:Living dimmer old "_s + QString::number(i)) },
                { u"conditions"_s,
                    QJsonArray { QJsonObject { { u"address"_s, u"/sensors/8/state/buttonevent"_s },
                        { u"operator"_s, u"eq"_s }, { u"value"_s, u"4002"_s } } } },
                { u"actions"_s,
                    QJsonArray { QJsonObject { { u"address"_s, u"/groups/1/action"_s }, { u"method"_s, u"PUT"_s },
                        { u"body"_s, QJsonObject { { u"on"_s, false } } } } } } });
    }
    state[u"rules"_s] = seeded;
    QVERIFY(older.seed(state));
    vrktest::finish(m_store->refresh());
    const V1Snapshot before = m_store->snapshot();

    SwitchConfiguration config { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    config.setBinding(bind(1, E::shortRelease,
        { slot({ SceneCycle { .group = "1",
            .scenes = { relax, bright, sunset },
            .includeOff = true,
            .resetAfter = 30,
            .restartWhenOff = true,
            .stateSensor = std::nullopt } }) }));
    config.setBinding(bind(4, E::shortRelease, { slot({ SwitchOff { "1" } }) }));
    const SwitchPlan plan = SwitchCompiler::plan(config, before);
    QCOMPARE(plan.create.size(), std::size_t(7));
    QCOMPARE(plan.deleteRules.size(), std::size_t(6));

    const V1Datastore::ApplyReport report = apply(plan);
    QVERIFY(!report.errors.empty());
    QVERIFY2(report.errors.front().find("(error 601 at /rules)") != std::string::npos, report.errors.front().c_str());
    QVERIFY(report.createdRules.empty() && report.deletedRules.empty() && report.createdSensors.empty());
    QCOMPARE(idsOf(m_store->rules()), idsOf(before.rules));
    QCOMPARE(idsOf(m_store->sensors()), idsOf(before.sensors));
}

VRK_TEST_GUILESS_MAIN(TestAutomationApply)
#include "TestAutomationApply.moc"
