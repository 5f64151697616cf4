#include <set>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "bridge-sim/ClassicRuleEngine.h"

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

// Scene ids as the classic API names them. The press test compares them with the last part of a
// scene's id_v1 path, so they must match scenes of the home fixture.
const std::string relax = "Xq3kRb7pLm2nVw8s";
const std::string bright = "aB4cD9eFgH1iJk2L";
const std::string sunset = "Tz5yU6vW7xQ8rS9t";

// The home fixture's "Living dimmer" (sensor 8) on the living room (group 1): a scene cycle on button 1, hold to
// dim on 2 and 3, off on 4 (and a night scene on 4 across midnight on weekdays).
SwitchConfiguration livingDimmer()
{
    // Compiles to 13 rules and one sensor. Five of the rules need that sensor's id, which the
    // roll-back test counts on. The cycle is bound first, and the read-back test reaches it as
    // bindings[0].
    SwitchConfiguration config { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    config.setBinding(bind(1, E::shortRelease,
        { slot({ SceneCycle { .group = "1",
            .scenes = { relax, bright, sunset },
            .includeOff = false,
            .resetAfter = 30,
            .restartWhenOff = true,
            .stateSensor = std::nullopt } }) }));
    // A hold sends one initial press and then repeats, so binding both gives a first step at once
    // and another for each repeat. Both buttons use the same step with opposite signs.
    for (const E event : { E::initialPress, E::repeat }) {
        config.setBinding(bind(2, event, { slot({ SwitchDim { "1", SwitchCompiler::dimStep } }) }));
        config.setBinding(bind(3, event, { slot({ SwitchDim { "1", -SwitchCompiler::dimStep } }) }));
    }
    // The slot without an interval covers the rest of the day. The second one starts at 23:00 and
    // ends at 05:00 on the following day.
    config.setBinding(bind(4, E::shortRelease,
        { slot({ SwitchOff { "1" } }), slot({ SwitchRecall { "1", relax } }, "W124/T23:00:00/T05:00:00") }));
    return config;
}

// `count` foreign rules of `conditions` conditions and `actions` actions each, in place of the seeded rules.
QJsonObject fillerRules(int count, int conditions, int actions)
{
    // The same condition and action are repeated, as only their numbers matter for filling the
    // bridge. Ids run from 1 to `count`, which lets a caller add its own rules from `count` + 1
    // on.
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

// QTest runs the private slots as tests, apart from init and cleanup, which it calls around each
// test and each data row, and limitsRollBack_data, which supplies the rows. Tests therefore share
// no bridge state and can run alone or in another order.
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
    void switchRulesRunOnPresses();
    void motionRulesRunOnTheClock();

private:
    // Valid only between init and cleanup, while m_bridge is set.
    vantrelisk::sim::BridgeSimulator &sim() { return m_bridge->sim.simulator(); }
    // A resource by its classic path ("/lights/1"), or an empty object.
    QJsonObject resourceAt(const QString &type, const QString &path)
    {
        for (const QJsonValue &value : sim().store().ofType(type)) {
            if (value[u"id_v1"_s] == path) {
                return value.toObject();
            }
        }
        return {};
    }
    // Turns the percentage the newer API reports into the classic 0 to 254 scale, so that values
    // can be compared with a classic `bri`. For example, 50 percent gives 127 and 100 percent
    // gives 254. An unknown light reads as 0.
    int rawBrightness(const QString &light)
    {
        return qRound(resourceAt(u"light"_s, light)[u"dimming"_s][u"brightness"_s].toDouble() * 2.54);
    }
    // A path that matches no light gives an empty object and so reads as off. A check that a light
    // is off needs a correct path to mean anything.
    bool isOn(const QString &light) { return resourceAt(u"light"_s, light)[u"on"_s][u"on"_s].toBool(); }
    // Reads the simulator's own classic state rather than the store's copy, so no refresh is
    // needed after a press or a clock step. A missing sensor also gives 0, the same value as a
    // cycle at its start or an idle motion state.
    int statusOf(const std::string &sensor)
    {
        return sim().older().ownSensors().value(toQString(sensor))[u"state"_s][u"status"_s].toInt();
    }

    // Waits for the asynchronous apply, so the report and the store can be checked right after the
    // call.
    V1Datastore::ApplyReport apply(const SwitchPlan &plan) { return vrktest::finish(m_store->apply(plan)); }

    // Declared in order of dependence: the store keeps a plain pointer to the connection, which in
    // turn comes from the bridge. Members are destroyed in reverse, so the users go first.
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<V1Datastore> m_store;
};

// The refresh has to finish before a test starts, because plans are compiled from the store's
// snapshot and would otherwise see an empty bridge.
void TestAutomationApply::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(Clock::system());
    m_store = std::make_unique<V1Datastore>(m_connection.get());
    vrktest::finish(m_store->refresh());
    QVERIFY(!m_store->lastError());
}

// Tears down users before what they use: store, connection, bridge. The event drain comes last, so
// that events left over from this test are dealt with before the next one begins.
void TestAutomationApply::cleanup()
{
    m_store.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestAutomationApply::switchAppliedAndReadBack()
{
    // The count and the snapshot are taken before anything is written; the end of the test
    // measures the bridge against them.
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
    // Points into the store's snapshot, so it is used only before the next apply, which may
    // replace the records there.
    const V1Sensor *counter = m_store->snapshot().sensor(report.createdSensors.at(0));
    QVERIFY(counter);
    QCOMPARE(counter->name.str(), std::string("VRK:Living dimmer b1s cycle"));

    // Read back from the reloaded state: the same configuration, its cycle now naming its sensor, and in sync.
    SwitchConfiguration expected = config;
    // The configuration could not name the sensor before the bridge had given it an id. This is
    // the one difference expected after the round trip. std::get throws if the first action is not
    // a cycle.
    std::get<SceneCycle>(expected.bindings[0].timeSlots[0].actions[0]).stateSensor = counter->id;
    const SwitchConfiguration back = SwitchCompiler::decompile("8", "Living dimmer", m_store->snapshot());
    QCOMPARE(back, expected);
    const SwitchPlan again = SwitchCompiler::plan(back, m_store->snapshot());
    QVERIFY(again.isEmpty());
    QCOMPARE(again.keep.size(), std::size_t(13));

    // Other applications' rules on buttons 1 and 4 join those gestures, their range over button 2 stays apart as
    // unreadable; taking button 1 over replaces its foreign rule.
    SwitchReading reading = SwitchReader::read("8", m_store->snapshot());
    // One gesture for button 1, two each for buttons 2 and 3 (initial press and repeat) and one
    // for button 4 make 6. The rules that stop dimming on release do not count as gestures of
    // their own.
    QCOMPARE(reading.gestures.size(), std::size_t(6));
    QCOMPARE(idsOf(reading.unreadable), std::vector<std::string> { "10" });
    // Gesture ids join the button number and the event name with a dash.
    const std::set<std::string> withOthers { "1-short_release", "4-short_release" };
    for (const SwitchReading::Gesture &gesture : reading.gestures) {
        QVERIFY2(gesture.exact, gesture.id().c_str());
        QCOMPARE(gesture.hasOtherApps(), withOthers.contains(gesture.id()));
    }
    // Foreign rules to be replaced are listed beside the plan rather than handled by apply. The
    // caller deletes them itself, once the plan's own writes have gone through without an error.
    const SwitchTakeoverPlan takeover = SwitchTakeover::plan("8", "Living dimmer", { 1 }, m_store->snapshot());
    QCOMPARE(idsOf(takeover.deleteForeign), std::vector<std::string> { "2" });
    QCOMPARE(apply(takeover.plan).errors, std::vector<std::string> {});
    for (const V1Rule &foreign : takeover.deleteForeign) {
        vrktest::finish(m_store->deleteRule(foreign.id));
    }
    // The earlier reading describes the snapshot from before the deletion, so the switch has to be
    // read again.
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
    // The 13 rules added are gone again, and so is foreign rule 2, which the takeover deleted: +13
    // - 1 - 13 leaves one less than at the start. The sensors must match in full, so the cycle's
    // counter has to be gone too.
    QCOMPARE(m_store->rules().size(), rulesBefore - 1);
    QVERIFY(m_store->sensors() == before.sensors);
}

void TestAutomationApply::motionAppliedReadBackAndRemoved()
{
    // Sensor 5 reports motion, sensor 6 reports the light level, and group 4 is the hallway that
    // is lit.
    const MotionSetup setup = MotionSetup::suggested("5", "Hallway sensor", "6", "4", std::nullopt);
    const V1Datastore::ApplyReport report = apply(MotionCompiler::plan(setup, m_store->snapshot()));
    QCOMPARE(report.errors, std::vector<std::string> {});
    QCOMPARE(report.createdRules.size(), std::size_t(7));

    MotionSetup expected = setup;
    // As with the scene cycle, the state sensor's id exists only after the apply, so it is added
    // to the expected setup here.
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
    // Compiled once and applied four times. That works because each failed apply but the last must
    // bring the bridge back to `before`, so the plan still fits.
    const SwitchPlan plan = SwitchCompiler::plan(livingDimmer(), before);
    // Compares ids in order, not whole records. A failed check returns from the lambda only, so
    // the test goes on to the next case.
    const auto unchanged = [&] {
        QCOMPARE(idsOf(m_store->rules()), idsOf(before.rules));
        QCOMPARE(idsOf(m_store->sensors()), idsOf(before.sensors));
    };

    // The cycle's sensor is not created: its rules are reported and the others rolled back.
    older.failNext(7, u"invalid value, x, for parameter, type"_s, u"/sensors"_s, u"POST"_s);
    V1Datastore::ApplyReport report = apply(plan);
    // One error for the sensor and one for each of the five rules that cannot be resolved without
    // its id. The other eight rules do not depend on it, yet they must not stay either.
    QCOMPARE(report.errors.size(), std::size_t(1 + 5));
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    unchanged();

    // An answer whose id is no plain id counts as a sensor not created.
    older.answerNext(QJsonArray { QJsonObject { { u"success"_s, QJsonObject { { u"id"_s, u"7/../rules"_s } } } } },
        u"/sensors"_s, u"POST"_s);
    report = apply(plan);
    // Ids become parts of paths such as /sensors/7/state, so one containing slashes could name
    // another resource. It is reported under the sensor's name, like a failed creation.
    QCOMPARE(report.errors.front(),
        "Sensor \u201CVRK:Living dimmer b1s cycle\u201D: " + toStdString(V1Datastore::badIDMessage));
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    unchanged();

    // The third rule fails; everything made before it goes again.
    older.failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s, 3);
    report = apply(plan);
    // The counter sensor and the first two rules had been created by then. The empty lists below
    // show that the report no longer counts them once they are rolled back.
    QCOMPARE(report.errors.front(),
        std::string("Rule \u201CVRK:Living dimmer b1 short cyc3\u201D: Rule engine full (error 601 at /rules)"));
    QVERIFY(report.createdRules.empty() && report.createdSensors.empty());
    unchanged();

    // A roll-back that cannot delete a rule says so and leaves it listed.
    const std::string firstNew = [&] {
        // Finds the lowest id not in use, which the simulator is expected to give the first new
        // rule. With rules 1, 2 and 4 present it would be 3. The earlier roll-backs freed their
        // ids, so `before` still gives the right answer.
        int id = 1;
        while (before.rule(std::to_string(id))) {
            ++id;
        }
        return std::to_string(id);
    }();
    // Two failures are armed together: the third rule creation starts the roll-back, and the
    // deletion of the first new rule then fails within it.
    older.failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s, 3);
    older.failNext(4, u"method, DELETE, not available"_s, toQString("/rules/" + firstNew), u"DELETE"_s);
    report = apply(plan);
    // After a roll-back, createdRules holds what is still on the bridge, so a caller can tell
    // which rule was left behind. The cause of the failure comes first in the errors and the
    // roll-back's own trouble last.
    QCOMPARE(report.createdRules, std::vector<std::string> { firstNew });
    QCOMPARE(report.errors.back(),
        "Roll back rule " + firstNew + ": method, DELETE, not available (error 4 at /rules/" + firstNew + ")");
    QVERIFY(m_store->snapshot().rule(firstNew));
}

void TestAutomationApply::limitsRollBack_data()
{
    // With the 6 old rules, each of one condition and one action, the rows start at 242 + 6 = 248
    // rules, 122 * 8 + 6 = 982 conditions and 186 * 8 + 6 = 1494 actions. In the first row the 7
    // new rules make 255 at the peak, though only 249 would remain in the end.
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
    // Only the rules are replaced in the simulator's state; sensors, groups and scenes stay, as
    // the plan refers to them.
    QJsonObject state = older.ownState();
    QJsonObject seeded = fillerRules(rules, conditions, actions);
    // Six old rules of the switch that the plan deletes once the new ones stand.
    for (int i = 1; i <= 6; ++i) {
        // Ids follow straight after the fillers, so none is overwritten. The names carry another
        // prefix than newly made rules, yet the plan counts them as the switch's own, as the 6
        // deletions expected below show.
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
    // The store still holds the fixture's rules until it is refreshed. Both `before` and the plan
    // depend on the seeded ones.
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
    // The off step adds one rule to the five a three-scene cycle takes, and button 4 adds one
    // more: 7.
    QCOMPARE(plan.create.size(), std::size_t(7));
    QCOMPARE(plan.deleteRules.size(), std::size_t(6));

    const V1Datastore::ApplyReport report = apply(plan);
    QVERIFY(!report.errors.empty());
    // Only the first error is checked for the limit, since others may follow it. The empty
    // deletedRules below shows that the old rules are not touched until the new ones stand.
    QVERIFY2(report.errors.front().find("(error 601 at /rules)") != std::string::npos, report.errors.front().c_str());
    QVERIFY(report.createdRules.empty() && report.deletedRules.empty() && report.createdSensors.empty());
    QCOMPARE(idsOf(m_store->rules()), idsOf(before.rules));
    QCOMPARE(idsOf(m_store->sensors()), idsOf(before.sensors));
}

void TestAutomationApply::switchRulesRunOnPresses()
{
    vantrelisk::sim::ClassicRuleEngine &engine = sim().classicRules();
    sim().consequences().setEnabled(true); // the lights follow their groups
    // The time lies outside the 23:00 to 05:00 slot, so button 4 switches off instead of recalling
    // the night scene.
    engine.setTime(QDateTime(QDate(2026, 12, 16), QTime(18, 0))); // a Wednesday evening
    vrktest::finish(m_store->deleteRule("2")); // another application's scene on button 1
    const V1Datastore::ApplyReport report = apply(SwitchCompiler::plan(livingDimmer(), m_store->snapshot()));
    QCOMPARE(report.errors, std::vector<std::string> {});
    const std::string counter = report.createdSensors.at(0);
    // A short click is two events. The cycle is bound to the release, so the initial press alone
    // must not move it.
    const auto click = [&](int button) {
        QVERIFY(engine.press(u"8"_s, button, u"initial_press"_s));
        QVERIFY(engine.press(u"8"_s, button, u"short_release"_s));
    };
    // Lists the active scenes of the living room by classic id, taken from the end of a path like
    // /scenes/<id>. Returning a list makes a check fail both when no scene is active and when two
    // are.
    const auto active = [&] {
        QStringList scenes;
        for (const QJsonValue &scene : sim().store().ofType(u"scene"_s)) {
            if (scene[u"status"_s][u"active"_s] != u"inactive"_s && scene[u"group"_s][u"rid"_s] == resourceAt(u"room"_s, u"/groups/1"_s)[u"id"_s]) {
                scenes << scene[u"id_v1"_s].toString().section(u'/', 2);
            }
        }
        return scenes;
    };

    // Each press is one step, the last one back to the start.
    const QStringList steps { toQString(relax), toQString(bright), toQString(sunset), toQString(relax) };
    // The counter holds the next step: after the four presses it reads 1, 2, 0 and 1. It wraps at
    // 3, the number of scenes.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        click(1);
        QCOMPARE(active(), QStringList { steps[i] });
        QCOMPARE(statusOf(counter), int((i + 1) % 3));
    }

    // Half a minute without a press starts the cycle again; so does a press on a room that is off.
    click(1);
    // The loop left the counter at 1, so this press recalls the second scene and moves it to 2. It
    // stays there for 29 seconds and returns to 0 at 30, the cycle's resetAfter.
    QCOMPARE(active(), QStringList { toQString(bright) });
    engine.advance(29'000);
    QCOMPARE(statusOf(counter), 2);
    engine.advance(1'000);
    QCOMPARE(statusOf(counter), 0);
    click(1);
    QCOMPARE(active(), QStringList { toQString(relax) });
    click(1);
    click(4);
    QVERIFY(!isOn(u"/lights/1"_s) && !isOn(u"/lights/2"_s));
    // The counter stood at 2 when the room was switched off, which would have meant the third
    // scene. With restartWhenOff the press recalls the first one and leaves the counter at 1.
    click(1);
    QCOMPARE(active(), QStringList { toQString(relax) });
    QVERIFY(isOn(u"/lights/1"_s));
    QCOMPARE(statusOf(counter), 1);

    // Holding button 3 dims step by step; the release stops the dimming where it is.
    engine.lightState(u"1"_s, QJsonObject { { u"bri"_s, 200 } });
    // One step for the initial press and one for each of two repeats make three steps down from
    // 200. The exact checks hold only while dimStep is small enough for three steps not to reach
    // the lower end.
    QVERIFY(engine.press(u"8"_s, 3, u"initial_press"_s));
    QCOMPARE(rawBrightness(u"/lights/1"_s), 200 - int(SwitchCompiler::dimStep));
    QVERIFY(engine.press(u"8"_s, 3, u"repeat"_s));
    QVERIFY(engine.press(u"8"_s, 3, u"repeat"_s));
    QCOMPARE(rawBrightness(u"/lights/1"_s), 200 - 3 * int(SwitchCompiler::dimStep));
    QVERIFY(engine.press(u"8"_s, 3, u"long_release"_s));
    QCOMPARE(rawBrightness(u"/lights/1"_s), 200 - 3 * int(SwitchCompiler::dimStep));
    // Trigger counts are kept by the bridge, so the store has to be refreshed to see those of the
    // presses above.
    vrktest::finish(m_store->refresh());
    // Matches the end of the name, as the start holds the prefix and the switch's name. The -1
    // tells a rule that does not exist from one that never ran.
    const auto timesTriggered = [&](std::string_view suffix) {
        for (const V1Rule &rule : m_store->rules()) {
            if (rule.name.view().ends_with(suffix)) {
                return rule.timesTriggered;
            }
        }
        return std::int64_t(-1);
    };
    // The hold rule counts 2, not 3, because the initial press has a rule of its own and only the
    // two repeats run this one.
    QCOMPARE(timesTriggered(" b3 release stop"), std::int64_t(1));
    QCOMPARE(timesTriggered(" b3 hold dim-"), std::int64_t(2));
    QCOMPARE(timesTriggered(" b4 short off"), std::int64_t(1));
    QCOMPARE(timesTriggered(" b4 short t2 scene"), std::int64_t(0)); // a weekday night's
}

void TestAutomationApply::motionRulesRunOnTheClock()
{
    vantrelisk::sim::ClassicRuleEngine &engine = sim().classicRules();
    sim().consequences().setEnabled(true);
    // The home fixture's hallway has no light of its own: a ceiling light joins it.
    const QString device = u"6a1e0c55-0d3a-4c52-9a55-2b1f0e6d7c01"_s;
    // The light names the device as its owner and the device below lists the light as a service,
    // so the two ids must agree. The light starts switched off, ready for the first motion.
    QVERIFY(!sim().addResource(QJsonObject { { u"id"_s, u"6a1e0c55-0d3a-4c52-9a55-2b1f0e6d7c02"_s },
                                   { u"type"_s, u"light"_s }, { u"id_v1"_s, u"/lights/9"_s },
                                   { u"owner"_s, QJsonObject { { u"rid"_s, device }, { u"rtype"_s, u"device"_s } } },
                                   { u"metadata"_s, QJsonObject { { u"name"_s, u"Hallway ceiling"_s } } },
                                   { u"on"_s, QJsonObject { { u"on"_s, false } } },
                                   { u"dimming"_s, QJsonObject { { u"brightness"_s, 100.0 } } } })
                     .isEmpty());
    QVERIFY(!sim().addResource(QJsonObject { { u"id"_s, device }, { u"type"_s, u"device"_s },
                                   { u"metadata"_s, QJsonObject { { u"name"_s, u"Hallway ceiling"_s } } },
                                   { u"services"_s,
                                       QJsonArray { QJsonObject { { u"rid"_s, u"6a1e0c55-0d3a-4c52-9a55-2b1f0e6d7c02"_s },
                                           { u"rtype"_s, u"light"_s } } } } })
                     .isEmpty());
    // The change passes the room's whole list of children, so the existing ones are read first and
    // the new device is appended to them.
    const QJsonObject hallway = resourceAt(u"room"_s, u"/groups/4"_s);
    QJsonArray children = hallway[u"children"_s].toArray();
    children.append(QJsonObject { { u"rid"_s, device }, { u"rtype"_s, u"device"_s } });
    QVERIFY(sim().changeResource(u"room"_s, hallway[u"id"_s].toString(), QJsonObject { { u"children"_s, children } }));

    vrktest::finish(m_store->deleteRule("1")); // another application's, lighting the hallway in the dark
    engine.setTime(QDateTime(QDate(2026, 12, 16), QTime(23, 0)));
    // Presence starts as false so that the first motion below is a real change.
    QVERIFY(engine.setPresence(u"5"_s, false));
    QVERIFY(engine.setDark(u"6"_s, true));
    const V1Datastore::ApplyReport report
        = apply(MotionCompiler::plan(MotionSetup::suggested("5", "Hallway sensor", "6", "4", std::nullopt), m_store->snapshot()));
    QCOMPARE(report.errors, std::vector<std::string> {});
    const std::string state = report.createdSensors.at(0);
    const QString light = u"/lights/9"_s;
    // Both levels go through the compiler's own conversion, which puts them on the same scale as
    // the test's rawBrightness.
    const int night = int(MotionCompiler::rawBrightness(10));
    const int dimmed = int(MotionCompiler::rawBrightness(MotionSetup::dimLevel));

    // Motion at night lights the hallway at the night's level; 4 minutes without dim it, 5 switch it off.
    QVERIFY(engine.setPresence(u"5"_s, true));
    QVERIFY(isOn(light));
    QCOMPARE(rawBrightness(light), night);
    QCOMPARE(statusOf(state), 1);
    // The wait counts from the end of motion. At 239 s nothing has changed, at 240 s the light
    // dims and the state goes from 1 (lit) to 2 (dimmed), at 299 s it is still on, and at 300 s it
    // is off with the state back at 0.
    QVERIFY(engine.setPresence(u"5"_s, false));
    engine.advance(239'000);
    QCOMPARE(rawBrightness(light), night);
    engine.advance(1'000);
    QCOMPARE(rawBrightness(light), dimmed);
    QCOMPARE(statusOf(state), 2);
    engine.advance(59'000);
    QVERIFY(isOn(light));
    engine.advance(1'000);
    QVERIFY(!isOn(light));
    QCOMPARE(statusOf(state), 0);

    // Motion while dimmed restores the level; lights switched off by hand reset the state.
    QVERIFY(engine.setPresence(u"5"_s, true));
    QVERIFY(engine.setPresence(u"5"_s, false));
    // Exactly the four minutes to the dimmed state, one minute short of switching off, so the next
    // motion finds the light still on.
    engine.advance(240'000);
    QCOMPARE(statusOf(state), 2);
    QVERIFY(engine.setPresence(u"5"_s, true));
    QCOMPARE(rawBrightness(light), night);
    QCOMPARE(statusOf(state), 1);
    engine.groupAction(u"4"_s, QJsonObject { { u"on"_s, false } });
    // The state follows the lights without a clock step. Left at 1 or 2, it would claim that
    // motion still had the hallway lit.
    QCOMPARE(statusOf(state), 0);

    // Lights switched on by hand stay as they are; by day or in daylight motion does nothing.
    engine.lightState(u"9"_s, QJsonObject { { u"on"_s, true }, { u"bri"_s, 200 } });
    // Motion was already reported, so it has to end before it can start again. Here the state is 0
    // while the light is on, which marks it as lit by hand, and the level of 200 must survive.
    QVERIFY(engine.setPresence(u"5"_s, false));
    QVERIFY(engine.setPresence(u"5"_s, true));
    QCOMPARE(rawBrightness(light), 200);
    engine.lightState(u"9"_s, QJsonObject { { u"on"_s, false } });
    QVERIFY(engine.setPresence(u"5"_s, false));
    // The clock has moved only 540 seconds on from 23:00, so the night's settings still apply, and
    // it is the light level alone that keeps motion from switching the light on.
    QVERIFY(engine.setDark(u"6"_s, false));
    QVERIFY(engine.setPresence(u"5"_s, true));
    QVERIFY(!isOn(light));
}

// The moc file included after this is needed because the Q_OBJECT class is defined in a source
// file; without it the class would lack its meta-object code.
VRK_TEST_GUILESS_MAIN(TestAutomationApply)
#include "TestAutomationApply.moc"
