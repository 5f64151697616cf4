/*
 * Checks that a recipe, made of a trigger, checks and steps, turns into a rule's conditions and
 * actions and that the rule reads back as the same recipe. Where a rule cannot hold a value
 * exactly, the tables state the nearest value that comes back instead. Rules that a recipe cannot
 * express in full have to give no recipe at all. The later tests take plain rules and check which
 * resource counts as their source, which parts point at something gone from a snapshot, and when a
 * repaired rule can be offered. Rules are mostly built from JSON text, so the expected values sit
 * next to the bridge's own notation.
 */
#include <QTest>

#include "pellanor/v1/V1RuleRecipe.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using v1test::json;
using R = V1RuleRecipe;

namespace
{

// The result is dereferenced unchecked, so the text must be something V1Rule accepts. Each rule
// gets the id "1"; a test that needs another one sets it afterwards.
V1Rule ruleFrom(std::string_view text)
{
    return *V1Rule::fromJSON("1", json(text));
}

// Puts the generated conditions back into one JSON array, so a test can compare them, order
// included, with the literal text the bridge would get.
JSONValue conditionsOf(const R &recipe)
{
    JSONArray items;
    for (const V1Condition &condition : recipe.conditions()) {
        items.push_back(condition.json());
    }
    return items;
}

// Filler step for tests that are about something else: a rule without actions reads back as no
// recipe, so a recipe needs at least one step to make the round trip.
const R::Step groupOn = R::PowerStep { .groupID = "1", .on = true };

}

// Qt Test runs the private slots in the order declared and pairs each table with its test by the
// _data suffix, so both names have to change together. As Q_OBJECT stands in a source file, the
// moc output must be included at the end or the meta-object code is undefined.
class TestV1RuleRecipe : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name after each test function and after each data row, so the
    // draining happens between rows as well.
    void cleanup() { testsupport::drainPostedEvents(); }
    void triggersBothWays_data();
    void triggersBothWays();
    void checksAndSteps();
    void stepBodies_data();
    void stepBodies();
    void rulesWithoutRecipe_data();
    void rulesWithoutRecipe();
    void firstPairWins();
    void savingARecipe();
    void sources_data();
    void sources();
    void healthAndRepair();
};

void TestV1RuleRecipe::triggersBothWays_data()
{
    QTest::addColumn<R::Trigger>("trigger");
    QTest::addColumn<QByteArray>("conditions");
    // Differs from the trigger column where writing loses something, as with the double press and
    // the wait of 0 minutes.
    QTest::addColumn<R::Trigger>("readBack");
    // The code is the button times 1000 plus the event: button 2 with a short release, event 2,
    // gives 2002. The second condition watches lastupdated rather than buttonevent, since pressing
    // the same button twice leaves the code unchanged.
    const R::Trigger shortPress
        = R::ButtonTrigger { .sensorID = "8", .button = 2, .event = ButtonEventKind::shortRelease };
    QTest::newRow("button") << shortPress
                            << QByteArray(
                                   R"([{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "2002"},
                                 {"address": "/sensors/8/state/lastupdated", "operator": "dx"}])")
                            << shortPress;
    // The double press is written with the short release code 2002, so the rule no longer tells
    // the two apart and reading gives the short press.
    QTest::newRow("double press has no code of its own")
        << R::Trigger(R::ButtonTrigger { .sensorID = "8", .button = 2, .event = ButtonEventKind::doubleShortRelease })
        << QByteArray(R"([{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "2002"},
               {"address": "/sensors/8/state/lastupdated", "operator": "dx"}])")
        << shortPress;
    QTest::newRow("motion") << R::Trigger(R::MotionTrigger { .sensorID
        = "5" }) << QByteArray(R"([{"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"},
                                 {"address": "/sensors/5/state/presence", "operator": "dx"}])")
                            << R::Trigger(R::MotionTrigger { .sensorID = "5" });
    // A wait of 0 minutes is raised to 1 and written as PT00:01:00, which then reads back as 1.
    // The ddx operator carries the delay, where the motion trigger has a plain dx without a value.
    QTest::newRow("no motion for 0 minutes")
        << R::Trigger(R::NoMotionTrigger { .sensorID = "5", .minutes = 0 })
        << QByteArray(R"([{"address": "/sensors/5/state/presence", "operator": "eq", "value": "false"},
                                                  {"address": "/sensors/5/state/presence", "operator": "ddx", "value": "PT00:01:00"}])")
        << R::Trigger(R::NoMotionTrigger { .sensorID = "5", .minutes = 1 });
    QTest::newRow("room turns off") << R::Trigger(R::RoomTrigger { .groupID = "3",
        .turnsOn = false }) << QByteArray(R"([{"address": "/groups/3/state/any_on", "operator": "eq", "value": "false"},
                                         {"address": "/groups/3/state/any_on", "operator": "dx"}])")
                                    << R::Trigger(R::RoomTrigger { .groupID = "3", .turnsOn = false });
    // Sunset is daylight changing to false, so the flag and the written value are opposites. The
    // trigger holds no sensor id; sensor 1 is filled in on writing.
    QTest::newRow("sunset") << R::Trigger(R::DaylightTrigger { .sunset
        = true }) << QByteArray(R"([{"address": "/sensors/1/state/daylight", "operator": "eq", "value": "false"},
                                 {"address": "/sensors/1/state/daylight", "operator": "dx"}])")
                            << R::Trigger(R::DaylightTrigger { .sunset = true });
}

void TestV1RuleRecipe::triggersBothWays()
{
    QFETCH(R::Trigger, trigger);
    QFETCH(QByteArray, conditions);
    QFETCH(R::Trigger, readBack);
    const R recipe { .name = "VRK: x", .trigger = trigger, .checks = {}, .steps = { groupOn } };
    // The written form is checked on its own first, because a mistake made alike in writing and
    // reading would still pass the round trip below.
    QCOMPARE(conditionsOf(recipe), json(conditions.toStdString()));
    const auto read = R::fromRule(recipe.rule());
    // QVERIFY returns from the test when it fails, so the dereference on the next line is reached
    // only with a value.
    QVERIFY(read);
    QVERIFY(read->trigger == readBack);
}

// One recipe with four kinds of check and four kinds of step, so that the order within both lists
// is tested along with their content.
void TestV1RuleRecipe::checksAndSteps()
{
    const R recipe { .name = "Evening",
        .trigger = R::MotionTrigger { .sensorID = "5" },
        .checks
        = { R::DarkCheck { .sensorID = "6", .isDark = true }, R::TimeCheck { .from = { 22, 0, 0 }, .to = { 6, 0, 0 } },
            R::RoomCheck { .groupID = "2", .isOn = false }, R::DaylightCheck { .isDay = false } },
        .steps = { R::SceneStep { .groupID = "1", .scene = "abc" }, R::BrightnessStep { .groupID = "2", .percent = 50 },
            R::AdjustStep { .groupID = "3", .percent = -10 }, R::PowerStep { .groupID = "4", .on = false } } };
    // The trigger's pair comes first, then the checks in recipe order. A check is a single
    // condition without dx: it limits when the rule runs but does not set it off. The window from
    // 22 to 6 o'clock crosses midnight and is written as given, neither split nor swapped.
    QCOMPARE(conditionsOf(recipe), json(R"([
        {"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"},
        {"address": "/sensors/5/state/presence", "operator": "dx"},
        {"address": "/sensors/6/state/dark", "operator": "eq", "value": "true"},
        {"address": "/config/localtime", "operator": "in", "value": "T22:00:00/T06:00:00"},
        {"address": "/groups/2/state/any_on", "operator": "eq", "value": "false"},
        {"address": "/sensors/1/state/daylight", "operator": "eq", "value": "false"}])"));
    const auto read = R::fromRule(recipe.rule());
    QVERIFY(read);
    QVERIFY(*read == recipe);
}

void TestV1RuleRecipe::stepBodies_data()
{
    QTest::addColumn<R::Step>("step");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("readPercent"); // the percent the body reads back as
    // 0 percent still means on, at the lowest level: bri becomes 1, not 0. One step of 254 is
    // about 0.4 percent, yet it reads back as 1 and not 0.
    QTest::newRow("0 %") << R::Step(R::BrightnessStep { "1", 0 }) << QByteArray(R"({"on": true, "bri": 1})")
                         << qint64(1);
    // 254 is full brightness, so 50 percent is 127 and converts back without loss.
    QTest::newRow("50 %") << R::Step(R::BrightnessStep { "1", 50 }) << QByteArray(R"({"on": true, "bri": 127})")
                          << qint64(50);
    // Absolute brightness is capped at 100 percent, so 150 gives 254 and the extra 50 is gone on
    // reading.
    QTest::newRow("150 %") << R::Step(R::BrightnessStep { "1", 150 }) << QByteArray(R"({"on": true, "bri": 254})")
                           << qint64(100);
    // 10 percent of 254 is 25.4, written as -25. Back again, 25 / 254 is 9.8 percent, which has to
    // round to 10 rather than be cut to 9. The adjust step adds its own transition time of 9,
    // which reading must accept.
    QTest::newRow("down 10 %") << R::Step(R::AdjustStep { "1", -10 })
                               << QByteArray(R"({"bri_inc": -25, "transitiontime": 9})") << qint64(-10);
    // A relative change is not capped as absolute brightness is: 200 percent gives 508 and reads
    // back as 200.
    QTest::newRow("up 200 %") << R::Step(R::AdjustStep { "1", 200 })
                              << QByteArray(R"({"bri_inc": 508, "transitiontime": 9})") << qint64(200);
}

void TestV1RuleRecipe::stepBodies()
{
    QFETCH(R::Step, step);
    QFETCH(QByteArray, body);
    QFETCH(qint64, readPercent);
    const R recipe { .name = "x", .trigger = R::MotionTrigger { "5" }, .checks = {}, .steps = { step } };
    const std::vector<V1Action> actions = recipe.actions();
    // The address is fixed to group 1, so each row's step has to use that group id.
    QCOMPARE(actions.front().json(),
        JSONValue(JSONObject {
            { "address", "/groups/1/action" }, { "method", "PUT" }, { "body", json(body.toStdString()) } }));
    const auto read = R::fromRule(recipe.rule());
    const R::Step readStep = read->steps.front();
    // Both step kinds carry a percent, so one column serves for them. A row with another kind
    // would make std::get throw here.
    const std::int64_t percent = std::holds_alternative<R::BrightnessStep>(readStep)
        ? std::get<R::BrightnessStep>(readStep).percent
        : std::get<R::AdjustStep>(readStep).percent;
    QCOMPARE(percent, readPercent);
}

// Each row breaks an otherwise readable motion or button rule in one place. Reading must then give
// nothing, because a recipe that left the odd part out would lose it once saved.
void TestV1RuleRecipe::rulesWithoutRecipe_data()
{
    QTest::addColumn<QByteArray>("rule");
    // Two conditions without the surrounding brackets, so a row can append a third or close the
    // array itself.
    const QByteArray motion = R"({"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"},
        {"address": "/sensors/5/state/presence", "operator": "dx"})";
    const QByteArray on = R"("actions": [{"address": "/groups/1/action", "body": {"on": true}}])";
    // The motion pair alone would be a complete trigger. The condition on a light is left over,
    // and no check can hold it.
    QTest::newRow("a light condition") << QByteArray(R"({"conditions": [)" + motion
        + R"(, {"address": "/lights/3/state/on", "operator": "eq", "value": "true"}], )" + on + "}");
    QTest::newRow("no actions") << QByteArray(R"({"conditions": [)" + motion + "]}");
    // A time check has only a from and a to, so there is no place for the weekday part W124.
    QTest::newRow("weekday time") << QByteArray(R"({"conditions": [)" + motion
        + R"(, {"address": "/config/localtime", "operator": "in", "value": "W124/T08:00:00/T17:00:00"}], )" + on + "}");
    // A brightness step holds a group and a percent. The fade of 4 would be lost, so the whole
    // rule is refused, not just the fade.
    QTest::newRow("brightness with a fade") << QByteArray(R"({"conditions": [)" + motion
        + R"(], "actions": [{"address": "/groups/1/action", "body": {"on": true, "bri": 100, "transitiontime": 4}}]})");
    // The pair has the shape of a no-motion trigger, but "soon" is no duration and must not turn
    // into some default number of minutes.
    QTest::newRow("unreadable delay") << QByteArray(R"({"conditions": [
        {"address": "/sensors/5/state/presence", "operator": "eq", "value": "false"},
        {"address": "/sensors/5/state/presence", "operator": "ddx", "value": "soon"}], )"
        + on + "}");
    // 1005 splits into button 1 and event 5, and no gesture stands for that event.
    QTest::newRow("button code without gesture") << QByteArray(R"({"conditions": [
        {"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1005"},
        {"address": "/sensors/8/state/lastupdated", "operator": "dx"}], )"
        + on + "}");
    // 1e30 is a valid JSON number but far above the 64-bit limit of about 9.2e18, so no percent
    // can be taken from it.
    QTest::newRow("brightness beyond 64 bits") << QByteArray(
        R"({"conditions": [)" + motion + R"(], "actions": [{"address": "/groups/1/action", "body": {"bri": 1e30}}]})");
}

void TestV1RuleRecipe::rulesWithoutRecipe()
{
    QFETCH(QByteArray, rule);
    QVERIFY(!R::fromRule(ruleFrom(rule.toStdString())));
}

// Tests how reading picks a trigger from a value condition and a change condition, and how it
// treats what remains afterwards.
void TestV1RuleRecipe::firstPairWins()
{
    // Serves as a store of conditions that the rules below pick by index: 0 and 2 form the
    // presence pair, 1 and 3 the button pair, and 4 is the stable condition. Its own action is not
    // used.
    const V1Rule rule = ruleFrom(R"({"conditions": [
        {"address": "/sensors/5/state/presence", "operator": "dx"},
        {"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
        {"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"},
        {"address": "/sensors/8/state/lastupdated", "operator": "dx"},
        {"address": "/sensors/5/state/presence", "operator": "stable", "value": "PT00:02:59"}],
        "actions": [{"address": "/groups/1/action", "body": {"on": {"bad": 1}}}]})");
    // The button pair is put first and so becomes the trigger, which leaves both presence
    // conditions to be read as checks.
    const auto found = R::fromRule(V1Rule::make("1", "x", "enabled", false,
        { rule.conditions[1], rule.conditions[3], rule.conditions[2], rule.conditions[0] },
        { V1Action::make("/groups/1/action", "PUT", json(R"({"bri": 254})")) }));
    QVERIFY(!found); // the presence pair is left over and is no check
    // The same button pair without the presence conditions does read. The body has bri 254 and no
    // "on", which is enough for a brightness step of 100 percent.
    const auto button = R::fromRule(V1Rule::make("1", "x", "enabled", false, { rule.conditions[1], rule.conditions[3] },
        { V1Action::make("/groups/1/action", "PUT", json(R"({"bri": 254})")) }));
    QVERIFY(std::holds_alternative<R::ButtonTrigger>(button->trigger));
    QVERIFY(button->steps.front() == R::Step(R::BrightnessStep { "1", 100 }));

    // The stable operator is read like ddx. Its 2 minutes 59 seconds are cut to whole minutes, so
    // the trigger says 2, not 3.
    const auto still = R::fromRule(V1Rule::make("1", "x", "enabled", false,
        { V1Condition("/sensors/5/state/presence", V1Operator::eq, "false"), rule.conditions[4] },
        { V1Action::make("/groups/1/action", "PUT", json(R"({"on": false})")) }));
    QVERIFY(still->trigger == R::Trigger(R::NoMotionTrigger { "5", 2 }));

    // Daylight is recognised by its attribute, whatever the sensor id. The trigger does not keep
    // that id, so writing the recipe again moves the condition from sensor 5 to sensor 1.
    const auto daylight = R::fromRule(V1Rule::make("1", "x", "enabled", false,
        { V1Condition("/sensors/5/state/daylight", V1Operator::eq, "true"),
            V1Condition("/sensors/5/state/daylight", V1Operator::dx, std::nullopt) },
        { V1Action::make("/groups/1/action", "PUT", json(R"({"on": false})")) }));
    QVERIFY(daylight->trigger == R::Trigger(R::DaylightTrigger { .sunset = false }));
    QCOMPARE(daylight->rule().conditions.front().address, std::string("/sensors/1/state/daylight"));
}

void TestV1RuleRecipe::savingARecipe()
{
    // Blanks and tabs at both ends of the name go, while the space inside stays.
    R recipe { .name = "  Hall lights\t ", .trigger = R::MotionTrigger { "5" }, .checks = {}, .steps = { groupOn } };
    // Without an existing rule the result is a new one: enabled, with no id and no owner.
    const V1Rule made = recipe.rule();
    QCOMPARE(made.name, std::string("Hall lights"));
    QCOMPARE(made.status, std::string("enabled"));
    QVERIFY(made.id.empty() && !made.owner);
    // Names are cut at 32 characters, so 8 of these 40 are dropped.
    recipe.name = std::string(40, 'x');
    QCOMPARE(recipe.rule().name, std::string(32, 'x'));

    // Saving over an existing rule keeps what the recipe knows nothing about: id, disabled status,
    // trigger count and raw JSON. Editing a disabled rule therefore does not switch it on.
    V1Rule existing = ruleFrom(R"({"name": "old", "status": "disabled", "owner": "k", "timestriggered": 4})");
    existing.id = "12";
    const V1Rule updated = recipe.rule(existing);
    QCOMPARE(updated.id, std::string("12"));
    QCOMPARE(updated.status, std::string("disabled"));
    QCOMPARE(updated.timesTriggered, std::int64_t(4));
    QCOMPARE(updated.raw, existing.raw);
}

void TestV1RuleRecipe::sources_data()
{
    QTest::addColumn<QByteArray>("conditions");
    QTest::addColumn<int>("kind");
    // Stays empty for the clock, for kinds without a category of their own and for a rule without
    // conditions.
    QTest::addColumn<QString>("id");
    using K = V1RuleSource::Kind;
    QTest::newRow("sensor trigger") << QByteArray(R"([{"address": "/sensors/5/state/presence", "operator": "dx"},
        {"address": "/groups/2/state/any_on", "operator": "eq", "value": "true"}])")
                                    << int(K::sensor) << u"5"_qs;
    // The sensor's id "null" cannot be used, so the search goes on and settles for the group,
    // although that condition is a plain comparison and no change.
    QTest::newRow("unusable id passed over")
        << QByteArray(R"([{"address": "/sensors/null/state/presence", "operator": "dx"},
        {"address": "/groups/2/state/any_on", "operator": "eq", "value": "true"}])")
        << int(K::group) << u"2"_qs;
    QTest::newRow("light") << QByteArray(R"([{"address": "/lights/4/state/on", "operator": "dx"}])") << int(K::light)
                           << u"4"_qs;
    // The address alone decides here: T1/T2 is no real time window, yet the source is still the
    // clock.
    QTest::newRow("clock") << QByteArray(R"([{"address": "/config/localtime", "operator": "in", "value": "T1/T2"}])")
                           << int(K::time) << QString();
    QTest::newRow("schedule") << QByteArray(R"([{"address": "/schedules/3/status", "operator": "eq", "value": "x"}])")
                              << int(K::other) << QString();
    QTest::newRow("none") << QByteArray("[]") << int(K::other) << QString();
    // The group comes first in the list, but the sensor with the button event wins, so position
    // alone does not settle the source.
    QTest::newRow("button counts as trigger")
        << QByteArray(R"([{"address": "/groups/1/state/any_on", "operator": "eq", "value": "true"},
        {"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
        {"address": "/sensors/8/state/lastupdated", "operator": "dx"}])")
        << int(K::sensor) << u"8"_qs;
}

void TestV1RuleRecipe::sources()
{
    QFETCH(QByteArray, conditions);
    QFETCH(int, kind);
    QFETCH(QString, id);
    const V1RuleSource source = V1RuleSource::of(ruleFrom(R"({"conditions": )" + conditions.toStdString() + "}"));
    QCOMPARE(int(source.kind), kind);
    QCOMPARE(QString::fromStdString(source.id), id);
}

void TestV1RuleRecipe::healthAndRepair()
{
    // Holds just enough for some references to resolve: sensors 5 and 6, group 1 and scene abc.
    // Whatever else a rule below names counts as gone, apart from the bridge's own config and
    // group 0.
    const V1Snapshot snapshot = V1Snapshot::fromFull(json(R"({"sensors": {"5": {}, "6": {}}, "groups": {"1": {}},
        "scenes": {"abc": {}}})"));
    // Conditions 0 and 2 hold: sensor 5 exists and the clock belongs to the bridge. Condition 1
    // names a missing sensor, and condition 3 a collection that is not known. Among the actions,
    // scene "gone" is missing; the numeric scene 5 is not reported as broken.
    const V1Rule rule = ruleFrom(R"({"name": "Hall", "status": "disabled", "conditions": [
        {"address": "/sensors/5/state/presence", "operator": "dx"},
        {"address": "/sensors/7/state/dark", "operator": "eq", "value": "true"},
        {"address": "/config/localtime", "operator": "in", "value": "T1/T2"},
        {"address": "/widgets/1/state", "operator": "eq", "value": "1"}],
        "actions": [{"address": "/groups/1/action", "body": {"scene": "gone"}},
                    {"address": "/groups/1/action", "body": {"scene": "abc"}},
                    {"address": "/groups/1/action", "body": {"scene": 5}}]})");
    const V1RuleHealth health = V1RuleHealth::of(rule, snapshot);
    // The entries are positions in the rule's own lists, so they are valid only for the rule the
    // health was made from.
    QCOMPARE(health.brokenConditions, (std::vector<std::size_t> { 1, 3 }));
    QCOMPARE(health.brokenActions, (std::vector<std::size_t> { 0 }));
    QVERIFY(!health.triggerBroken);
    QVERIFY(!health.isHealthy());
    // Repair drops the broken entries: 4 conditions less 2 and 3 actions less 1 leave 2 of each.
    // Status and raw JSON stay as they were.
    const auto repaired = health.repaired(rule);
    QCOMPARE(repaired->conditions.size(), std::size_t(2));
    QCOMPARE(repaired->actions.size(), std::size_t(2));
    QCOMPARE(repaired->status, std::string("disabled"));
    QCOMPARE(repaired->raw, rule.raw);

    // The button event is what sets this rule off, and sensor 99 is gone. The presence condition
    // and the action are intact, but without its trigger the rule is not offered for repair.
    const V1Rule deadSwitch = ruleFrom(R"({"conditions": [
        {"address": "/sensors/99/state/buttonevent", "operator": "eq", "value": "1002"},
        {"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"}],
        "actions": [{"address": "/groups/1/action", "body": {"on": true}}]})");
    const V1RuleHealth dead = V1RuleHealth::of(deadSwitch, snapshot);
    QVERIFY(dead.triggerBroken);
    QVERIFY(!dead.repaired(deadSwitch));

    // Dropping the broken condition would leave a rule with no conditions, so there is no repaired
    // rule.
    const V1Rule onlyGate
        = ruleFrom(R"({"conditions": [{"address": "/sensors/8/state/dark", "operator": "eq", "value": "true"}],
        "actions": [{"address": "/groups/1/action", "body": {"on": true}}]})");
    QVERIFY(!V1RuleHealth::of(onlyGate, snapshot).repaired(onlyGate));
    // The counterpart for actions: the trigger is intact, but the only action calls a missing
    // scene.
    const V1Rule onlyScene = ruleFrom(R"({"conditions": [{"address": "/sensors/5/state/presence", "operator": "dx"}],
        "actions": [{"address": "/groups/1/action", "body": {"scene": "gone"}}]})");
    QVERIFY(!V1RuleHealth::of(onlyScene, snapshot).repaired(onlyScene));
    // Group 0 is not in the snapshot and still counts as present. The absence of actions does not
    // make a rule unhealthy either.
    QVERIFY(V1RuleHealth::of(
        ruleFrom(R"({"conditions": [{"address": "/groups/0/state/any_on", "operator": "dx"}]})"), snapshot)
                .isHealthy());
}

VRK_TEST_GUILESS_MAIN(TestV1RuleRecipe)
#include "TestV1RuleRecipe.moc"
