/*
 * Checks how bridge rules for one wall switch are turned back into gestures, and what happens when
 * foreign rules are taken over. Each test builds a snapshot of rules, passes it to
 * SwitchReader::read, SwitchReader::classify or SwitchTakeover::plan, and compares the result with
 * values written out by hand. The round-trip test instead feeds the compiler's own output to the
 * reader, so a change to the compiled rule layout has to be matched in the reader. The tests share
 * no state, and the snapshots here describe sensor 8, so the helper addresses and the id passed to
 * the reader must stay in step.
 */
#include <QTest>

#include "pellanor/v1/AutomationTestSupport.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1TestSupport.h"

using namespace pellanor;
using namespace automationtest;

// Registers the variant with Qt's meta-type system so that addColumn and QFETCH can carry it in
// the data table. The macro has to stand outside any namespace, which is why the type is written
// with its full name.
Q_DECLARE_METATYPE(pellanor::SwitchAction)

namespace
{

using E = ButtonEventKind;

// The sensor number in both addresses must match the "8" passed to read and plan. A rule on
// another sensor is not part of this switch, as rule 11 in readsOtherApplications shows.
const std::string press = "/sensors/8/state/buttonevent";
const std::string seen = "/sensors/8/state/lastupdated";

// Takes the code as text so that malformed values such as "abc" can be tested too. A normal code
// is button times 1000 plus the event: "1002" is button 1, short release, and "2001" is button 2,
// repeat.
V1Condition pressed(std::string code)
{
    return cond(press, V1Operator::eq, std::move(code));
}

// Replaces the owner that rule() sets, so the rule counts as belonging to another application. The
// name is fixed to "Dimmer app", and the expected notes quote it, so changing it here breaks those
// comparisons.
V1Rule foreign(std::string id, std::vector<V1Condition> conditions, std::vector<V1Action> actions,
    std::string owner = "other-app-key")
{
    V1Rule made = rule(std::move(id), "Dimmer app", std::move(conditions), std::move(actions));
    made.owner = V1Text(std::move(owner));
    return made;
}

// Returns the first match, or null if the reading has no such gesture. The pointer refers into
// reading.gestures, so the reading must outlive it and its list must not change meanwhile.
const SwitchReading::Gesture *gesture(const SwitchReading &reading, std::int64_t button, ButtonEventKind event)
{
    for (const SwitchReading::Gesture &candidate : reading.gestures) {
        if (candidate.binding.button == button && candidate.event() == event) {
            return &candidate;
        }
    }
    return nullptr;
}

// Returns a copy of one time slot's actions. The slot index is checked by at(), which throws
// std::out_of_range if the gesture has fewer slots.
std::vector<SwitchAction> actionsOf(const SwitchReading::Gesture &gesture, std::size_t slot = 0)
{
    return gesture.binding.timeSlots.at(slot).actions;
}

}

class TestSwitchReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before classify and then runs classify once per row. The link is the name
    // with its _data suffix, so both must be renamed together.
    void classify_data();
    void classify();
    void readsWhatTheCompilerWrites();
    void readsOtherApplications();
    void cyclesAndToggles();
    void stepsAndConditions();
    void takeover();
};

void TestSwitchReader::classify_data()
{
    QTest::addColumn<std::string>("address");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<SwitchAction>("action"); // a custom action is the one action itself

    // Serves purely as a marker here. The custom action to expect contains the row's own address
    // and body, which classify() fills in later, so the rows don't have to repeat them.
    const SwitchAction custom = SwitchCustom {};
    QTest::newRow("scene") << std::string("/groups/2/action") << std::string(R"({"scene": "x"})")
                           << SwitchAction(SwitchRecall { "2", "x" });
    // A recall has no place for a transition time, so the extra key makes the action custom
    // instead of losing the 4. The dim row further down does accept a transition time.
    QTest::newRow("scene and transition")
        << std::string("/groups/2/action") << std::string(R"({"scene": "x", "transitiontime": 4})") << custom;
    QTest::newRow("scene not text") << std::string("/groups/2/action") << std::string(R"({"scene": 4})") << custom;
    QTest::newRow("on") << std::string("/groups/2/action") << std::string(R"({"on": true})")
                        << SwitchAction(SwitchOn { "2" });
    QTest::newRow("off") << std::string("/groups/2/action") << std::string(R"({"on": false})")
                         << SwitchAction(SwitchOff { "2" });
    // Group 0 is special for switching off alone: off becomes SwitchAllOff, while on in the next
    // row stays an ordinary SwitchOn for group "0".
    QTest::newRow("all off") << std::string("/groups/0/action") << std::string(R"({"on": false})")
                             << SwitchAction(SwitchAllOff {});
    QTest::newRow("all on") << std::string("/groups/0/action") << std::string(R"({"on": true})")
                            << SwitchAction(SwitchOn { "0" });
    // Fractions are cut off, not rounded: 10.7 becomes 10.
    QTest::newRow("brightness alone") << std::string("/groups/2/action") << std::string(R"({"bri": 10.7})")
                                      << SwitchAction(SwitchBrightness { "2", 10 });
    // Setting a brightness already implies switching on, so adding "on": true gives the same
    // action as the row before.
    QTest::newRow("on at a brightness") << std::string("/groups/2/action") << std::string(R"({"on": true, "bri": 10})")
                                        << SwitchAction(SwitchBrightness { "2", 10 });
    // Switching off while setting a brightness leaves the lights off: taking it over as a brightness would switch them
    // on.
    QTest::newRow("off with a brightness")
        << std::string("/groups/2/action") << std::string(R"({"on": false, "bri": 10})") << custom;
    // 1e300 is valid JSON but can't be converted to a 64-bit integer, so the action must fall back
    // to custom before any conversion is tried. The huge dim row checks the same for a negative
    // step.
    QTest::newRow("brightness beyond 64 bits")
        << std::string("/groups/2/action") << std::string(R"({"bri": 1e300})") << custom;
    QTest::newRow("dim") << std::string("/groups/2/action") << std::string(R"({"bri_inc": -56, "transitiontime": 9})")
                         << SwitchAction(SwitchDim { "2", -56 });
    // A step of 0 is still a dim, not a custom action. It is also the body that the stop rules in
    // the later tests send when a button is released.
    QTest::newRow("dim by nothing") << std::string("/groups/2/action") << std::string(R"({"bri_inc": 0})")
                                    << SwitchAction(SwitchDim { "2", 0 });
    QTest::newRow("dim and more") << std::string("/groups/2/action") << std::string(R"({"bri_inc": 5, "on": true})")
                                  << custom;
    QTest::newRow("huge dim") << std::string("/groups/2/action") << std::string(R"({"bri_inc": -1e30})") << custom;
    // From here on the target or the body's shape is wrong rather than its keys: a light instead
    // of a group, a group's state instead of its action, and an array instead of an object.
    QTest::newRow("light") << std::string("/lights/2/state") << std::string(R"({"on": true})") << custom;
    QTest::newRow("group state") << std::string("/groups/2/state") << std::string(R"({"on": true})") << custom;
    QTest::newRow("not an object") << std::string("/groups/2/action") << std::string("[1]") << custom;
}

void TestSwitchReader::classify()
{
    QFETCH(std::string, address);
    QFETCH(std::string, body);
    QFETCH(SwitchAction, action);
    const V1Action classic = act(address, body);
    // Swaps the empty marker for a custom action that wraps exactly the input, so the comparison
    // also proves that an action which isn't understood is kept unchanged.
    if (std::holds_alternative<SwitchCustom>(action)) {
        action = SwitchCustom { { classic } };
    }
    QCOMPARE(SwitchReader::classify(classic), action);
}

void TestSwitchReader::readsWhatTheCompilerWrites()
{
    // Sets each cycle option except the state sensor, so losing the off step, the 30 second reset
    // or the restart on the way through the rules shows up in the comparison below.
    const SceneCycle cycle { .group = "1",
        .scenes = { "a", "b" },
        .includeOff = true,
        .resetAfter = 30,
        .restartWhenOff = true,
        .stateSensor = std::nullopt };
    SwitchConfiguration config { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    config.setBinding(bind(1, E::shortRelease, { slot({ cycle }) }));
    // Press and repeat of button 2 dim by the same amount. Together they lead to one stop rule on
    // release, which both gestures must list as support.
    config.setBinding(bind(2, E::initialPress, { slot({ SwitchDim { "1", 56 } }) }));
    config.setBinding(bind(2, E::repeat, { slot({ SwitchDim { "1", 56 } }) }));
    config.setBinding(bind(3, E::shortRelease,
        { slot({ SwitchToggle { "1", "a" }, SwitchOn { "2" }, SwitchOff { "2" }, SwitchRecall { "2", "b" },
              SwitchBrightness { "2", 100 }, SwitchAllOff {} }),
            slot({ SwitchOn { "3" } }, "T22:00:00/T06:00:00") }));
    const V1Snapshot bridge = written(SwitchCompiler::compile(config));
    const SwitchReading reading = SwitchReader::read("8", bridge);

    QVERIFY(reading.unreadable.empty());
    // The four are button 1 short, button 2 press, button 2 repeat and button 3 short.
    QCOMPARE(reading.gestures.size(), std::size_t(4)); // the stop rule gives none of its own
    for (const SwitchReading::Gesture &each : reading.gestures) {
        QVERIFY2(each.exact, each.id().c_str());
        QVERIFY(each.notes.empty());
        QVERIFY(each.isVantrelisk() && !each.hasOtherApps() && !each.isDisabled());
    }
    const SwitchReading::Gesture *cycled = gesture(reading, 1, E::shortRelease);
    SceneCycle read = cycle;
    QCOMPARE(actionsOf(*cycled), std::vector<SwitchAction> { read });
    // The rules that make up the cycle itself are listed here, in the order they were written. The
    // one ending in cycR is kept apart as a support rule, as is the timed reset in
    // cyclesAndToggles.
    QCOMPARE(names(cycled->rules),
        (std::vector<std::string> { "VRK:Living dimmer b1 short cyc1", "VRK:Living dimmer b1 short cyc2",
            "VRK:Living dimmer b1 short cyc3", "VRK:Living dimmer b1 short cyc0" }));
    QCOMPARE(names(cycled->supportRules), std::vector<std::string> { "VRK:Living dimmer b1 short cycR" });

    for (const E event : { E::initialPress, E::repeat }) {
        const SwitchReading::Gesture *dim = gesture(reading, 2, event);
        QCOMPARE(actionsOf(*dim), (std::vector<SwitchAction> { SwitchDim { "1", 56 } }));
        // The full name would be 33 characters long. It is cut to 32 by shortening the switch
        // name, "Living dimmer" to "Living dimme", so that the button and action at the end stay
        // whole.
        QCOMPARE(names(dim->supportRules), std::vector<std::string> { "VRK:Living dimme b2 release stop" });
    }
    const SwitchReading::Gesture *many = gesture(reading, 3, E::shortRelease);
    // Six actions in one slot must come back complete and in order, and the second slot must keep
    // its time interval. Comparing with the configuration avoids writing the list twice.
    QCOMPARE(actionsOf(*many), config.binding(3, E::shortRelease)->timeSlots[0].actions);
    QCOMPARE(many->binding.timeSlots[1], config.binding(3, E::shortRelease)->timeSlots[1]);
    QCOMPARE(reading.gesturesOf(2).size(), std::size_t(2));
}

void TestSwitchReader::readsOtherApplications()
{
    // A rule marked as deleted must leave no trace. Its code 1002 is readable, so if it were not
    // skipped, a third gesture would appear and the count at the end would fail.
    V1Rule gone = foreign("1", { pressed("1002") }, { act("/groups/1/action", R"({"on": true})") });
    gone.status = "resourcedeleted";
    V1Rule disabled = foreign("9", { pressed("4002") }, { act("/groups/1/action", R"({"on": false})") });
    disabled.status = "disabled";
    const V1Snapshot bridge = snapshot({
        gone,
        foreign("2", { cond(press, V1Operator::gt, "1000") }, {}),
        foreign("3", { pressed("1005") }, {}),
        foreign("4", { pressed("999") }, {}),
        foreign("5", { pressed("abc") }, {}),
        foreign("6", { pressed("34"), cond("/sensors/7/state/temperature", V1Operator::gt, "2000") },
            { act("/groups/1/action", R"({"on": true})"), act("/lights/null/state", R"({"on": true})"),
                act("/lights/(null)/state", R"({"on": true})") }),
        foreign("7", { pressed("1000") }, { act("/lights/null/state", R"({"on": false})") }, "second-app"),
        rule("8", "VRK:Living dimmer b1 down on", { pressed("1000"), cond(seen, V1Operator::dx) },
            { act("/groups/2/action", R"({"on": true})") }),
        disabled,
        foreign("10", { pressed("4002"), cond("/config/localtime", V1Operator::in, "T25:00:00/T01:00:00") },
            { act("/groups/1/action", R"({"on": false})") }),
        foreign("11", { cond("/sensors/5/state/presence", V1Operator::eq, "true") }, {}),
    });
    const SwitchReading reading = SwitchReader::read("8", bridge);
    // These four mention the switch's button event but name no gesture: one compares with gt
    // instead of eq, and the codes 1005, 999 and "abc" fit no button and event. Rule 11 watches
    // another sensor, so it isn't listed as unreadable either.
    QCOMPARE(idsOf(reading.unreadable), (std::vector<std::string> { "2", "3", "4", "5" }));

    const SwitchReading::Gesture *down = gesture(reading, 1, E::initialPress);
    // Code 34 is read as the press of button 1, so rule 6 joins rules 7 and 8, which use 1000.
    QCOMPARE(idsOf(down->rules), (std::vector<std::string> { "6", "7", "8" }));
    // Broken actions are left out, so rule 7 adds none although it still counts as a rule and a
    // source of the gesture. What remains is group 1 from rule 6 and group 2 from rule 8.
    QCOMPARE(actionsOf(*down), (std::vector<SwitchAction> { SwitchOn { "1" }, SwitchOn { "2" } }));
    QVERIFY(!down->exact);
    // Rules 6 and 7 both contain /lights/null/state, yet the note appears once, so equal notes are
    // merged.
    QCOMPARE(down->notes,
        (std::vector<std::string> { "\u201CDimmer app\u201D only runs under extra conditions.",
            "Skips a broken action (/lights/null/state).", "Skips a broken action (/lights/(null)/state)." }));
    QCOMPARE(down->sources,
        (std::set<SwitchRuleSource> { SwitchRuleSource::other("other-app-key"), SwitchRuleSource::other("second-app"),
            SwitchRuleSource::ours() }));
    // One foreign rule is enough to stop the gesture from counting as the application's own, even
    // though rule 8 is among its rules.
    QVERIFY(!down->isVantrelisk() && down->hasOtherApps());

    // An unreadable time makes a second slot without interval beside the all-day one; one enabled rule is enough.
    const SwitchReading::Gesture *fourth = gesture(reading, 4, E::shortRelease);
    QCOMPARE(fourth->binding.timeSlots.size(), std::size_t(2));
    QVERIFY(!fourth->binding.timeSlots[0].interval && !fourth->binding.timeSlots[1].interval);
    QVERIFY(!fourth->isDisabled());
    QCOMPARE(reading.gestures.size(), std::size_t(2));
}

void TestSwitchReader::cyclesAndToggles()
{
    // The operator is looked up from its raw text and dereferenced unchecked, so op must be a
    // spelling that v1OperatorFromRaw knows, such as "eq" or "gt".
    const auto counter = [](std::string id, std::string_view op, std::string value) {
        return cond("/sensors/" + id + "/state/status", *v1OperatorFromRaw(op), std::move(value));
    };
    const auto count = [](std::string id, int status) {
        return act("/sensors/" + id + "/state", "{\"status\": " + std::to_string(status) + "}");
    };
    const V1Snapshot bridge = snapshot({
        // Counter 9: steps in reverse order, a step that only counts, an off step; counter 12 comes first as text.
        foreign("1", { pressed("1002"), counter("9", "gt", "1") },
            { act("/groups/3/action", R"({"on": false})"), count("9", 0) }),
        foreign("2", { pressed("1002"), counter("9", "eq", "1") }, { count("9", 2) }),
        foreign("3",
            { pressed("1002"), counter("9", "eq", "0"), cond("/sensors/7/state/dark", V1Operator::eq, "true") },
            { act("/groups/3/action", R"({"scene": "a"})"), act("/lights/1/state", R"({"on": true})"), count("9", 1) }),
        foreign("4", { pressed("1002"), counter("12", "eq", "0") },
            { act("/groups/4/action", R"({"on": false})"), count("12", 0) }),
        foreign("5", { pressed("1002"), cond("/groups/3/state/any_on", V1Operator::eq, "false") },
            { act("/groups/3/action", R"({"scene": "a"})"), count("9", 1) }),
        foreign("6", { cond("/sensors/9/state/lastupdated", V1Operator::ddx, "PT00:00:20") }, { count("9", 0) }),
        // A whole toggle, and the off half of another without its partner.
        foreign("7", { pressed("2002"), cond("/groups/5/state/any_on", V1Operator::eq, "true") },
            { act("/groups/5/action", R"({"on": false})") }),
        foreign("8", { pressed("2002"), cond("/groups/5/state/any_on", V1Operator::eq, "false") },
            { act("/groups/5/action", R"({"scene": "s"})") }),
        foreign("9", { pressed("2002"), cond("/groups/6/state/any_on", V1Operator::eq, "true") },
            { act("/groups/6/action", R"({"on": false})") }),
        // A foreign stop rule belongs to both the press and the hold of its button.
        foreign("10", { pressed("3000") }, { act("/groups/1/action", R"({"bri_inc": 30})") }),
        foreign("11", { pressed("3001") }, { act("/groups/1/action", R"({"bri_inc": 30})") }),
        foreign("12", { pressed("3003") }, { act("/groups/1/action", R"({"bri_inc": 0})") }),
    });
    const SwitchReading reading = SwitchReader::read("8", bridge);
    const SwitchReading::Gesture *cycles = gesture(reading, 1, E::shortRelease);
    // Counters are ordered as text, so "12" comes before "9". Counter 12 has no scene to take a
    // group from and gets group "0", although its off step targets group 4. Counter 9 steps
    // through scene a at 0, the step that only counts at 1 and off above 1; rule 5 gives the
    // restart and rule 6 the reset after 20 seconds.
    QCOMPARE(actionsOf(*cycles),
        (std::vector<SwitchAction> { SceneCycle { .group = "0",
                                         .scenes = {},
                                         .includeOff = true,
                                         .resetAfter = std::nullopt,
                                         .restartWhenOff = false,
                                         .stateSensor = std::nullopt },
            SceneCycle { .group = "3",
                .scenes = { "a" },
                .includeOff = true,
                .resetAfter = 20,
                .restartWhenOff = true,
                .stateSensor = std::nullopt } }));
    // Rule 6 has no button condition. It belongs to this gesture because it resets counter 9,
    // which the gesture's cycle uses.
    QCOMPARE(idsOf(cycles->supportRules), std::vector<std::string> { "6" });
    // Rule 3 causes the first two notes: it also switches a light, and it depends on the dark
    // sensor. The third stands for rule 2, which only moves the counter.
    QCOMPARE(cycles->notes,
        (std::vector<std::string> { "A cycle step does more than one thing.", "A cycle step has extra conditions.",
            "One step of a cycle does something this view can't show." }));

    const SwitchReading::Gesture *toggles = gesture(reading, 2, E::shortRelease);
    // Rules 7 and 8 test the same group for opposite values and merge into one toggle. Rule 9 has
    // no partner, so it is read as a plain off for group 6, and the gesture still counts as exact.
    QCOMPARE(actionsOf(*toggles), (std::vector<SwitchAction> { SwitchToggle { "5", "s" }, SwitchOff { "6" } }));
    QVERIFY(toggles->exact);

    // The release at 3003 only ends the dimming, so it must not show up as a gesture that the user
    // could edit.
    QVERIFY(!gesture(reading, 3, E::longRelease));
    QCOMPARE(idsOf(gesture(reading, 3, E::initialPress)->supportRules), std::vector<std::string> { "12" });
    QCOMPARE(idsOf(gesture(reading, 3, E::repeat)->supportRules), std::vector<std::string> { "12" });
}

void TestSwitchReader::stepsAndConditions()
{
    const V1Rule steps = rule("1", "x",
        { cond("/sensors/9/state/status", V1Operator::lt, "4"),
            cond("/sensors/9/state/status", V1Operator::gt, "9223372036854775807"),
            cond("/sensors/9/state/status", V1Operator::gt, "2") },
        {});
    // A step above 2 has index 3, the next whole number. The largest 64-bit value has no next
    // number, so that condition must be passed over instead of overflowing.
    QCOMPARE(SwitchReader::stepIndex(steps, "9"), std::int64_t(3));
    // Without a condition on the counter the result is the largest possible value, which places
    // such a rule after any numbered step.
    QCOMPARE(SwitchReader::stepIndex(steps, "10"), std::numeric_limits<std::int64_t>::max());

    const V1Rule plain = rule("2", "x",
        { pressed("1002"), cond(seen, V1Operator::dx), cond("/config/localtime", V1Operator::in, "T01:00:00/T02:00:00"),
            cond("/groups/3/state/any_on", V1Operator::eq, "true"),
            cond("/sensors/9/state/status", V1Operator::eq, "1") },
        {});
    // The counter condition is expected only when the caller names that counter. With 9 given,
    // nothing in the rule is extra; without it, the same status condition is.
    QVERIFY(!SwitchReader::extraConditions(plain, "8", std::string("9")));
    QVERIFY(SwitchReader::extraConditions(plain, "8", std::nullopt));
    // Each of these is close to an accepted condition but differs in one point, such as ddx for
    // dx, notIn for in, or all_on for any_on. They are added one at a time to a fresh copy, so one
    // that is detected can't hide another that is missed.
    for (const V1Condition &extra : { cond(seen, V1Operator::ddx, "PT00:00:10"),
             cond("/sensors/8/state/battery", V1Operator::lt, "5"), cond("/sensors/state/status", V1Operator::eq, "1"),
             cond("/config/localtime", V1Operator::notIn, "T01:00:00/T02:00:00"),
             cond("/groups/3/state/all_on", V1Operator::eq, "true") }) {
        V1Rule more = plain;
        more.conditions.push_back(extra);
        QVERIFY2(SwitchReader::extraConditions(more, "8", std::string("9")), extra.address.c_str());
    }
}

void TestSwitchReader::takeover()
{
    const V1Snapshot bridge = snapshot({
        foreign("1", { pressed("1002") }, { act("/groups/1/action", R"({"scene": "a"})") }),
        rule("2", "VRK:Living dimmer b1 short on", { pressed("1002"), cond(seen, V1Operator::dx) },
            { act("/groups/2/action", R"({"on": true})") }),
        foreign("3", { pressed("2000"), cond("/sensors/7/state/dark", V1Operator::eq, "true") },
            { act("/groups/1/action", R"({"bri_inc": 30})") }),
        foreign("4", { pressed("2001") }, { act("/groups/1/action", R"({"bri_inc": 30})") }),
        foreign("5", { pressed("2003") }, { act("/groups/1/action", R"({"bri_inc": 0})") }),
        foreign("6", { pressed("3002"), cond("/sensors/7/state/dark", V1Operator::eq, "true") },
            { act("/lights/null/state", R"({"on": true})") }),
        rule("7", "VRK:Living dimmer b4 short off", { pressed("4002"), cond(seen, V1Operator::dx) },
            { act("/groups/1/action", R"({"on": false})") }),
    });
    // The baseline is what the application's own rules alone give: button 1 switches group 2 on,
    // and button 4 switches group 1 off.
    const SwitchConfiguration own = SwitchCompiler::decompile("8", "Living dimmer", bridge);

    // Nothing chosen, or only the application's own buttons: the configuration as read back, nothing foreign.
    for (const std::set<std::int64_t> &buttons : { std::set<std::int64_t> {}, std::set<std::int64_t> { 4 } }) {
        const SwitchTakeoverPlan plan = SwitchTakeover::plan("8", "Living dimmer", buttons, bridge);
        QCOMPARE(plan.config, own);
        QVERIFY(plan.deleteForeign.empty() && plan.notes.empty());
        QVERIFY(plan.plan.isEmpty());
    }

    // Button 4 is not chosen, so its rule must survive untouched while buttons 1 to 3 are rebuilt.
    const SwitchTakeoverPlan plan = SwitchTakeover::plan("8", "Living dimmer", { 1, 2, 3 }, bridge);
    SwitchConfiguration expected = own;
    // The foreign recall and the application's own action for button 1 merge into one binding, in
    // rule order. Replacing the binding with the foreign action alone would lose the switching on
    // of group 2.
    expected.setBinding(bind(1, E::shortRelease, { slot({ SwitchRecall { "1", "a" }, SwitchOn { "2" } }) }));
    expected.setBinding(bind(2, E::initialPress, { slot({ SwitchDim { "1", 30 } }) }));
    expected.setBinding(bind(2, E::repeat, { slot({ SwitchDim { "1", 30 } }) }));
    QCOMPARE(plan.config, expected);
    // The stop rule supports two gestures and is deleted once; the broken-only gesture is dropped with its note.
    QCOMPARE(idsOf(plan.deleteForeign), (std::vector<std::string> { "1", "3", "5", "4", "6" }));
    // Rules 3 and 6 share a name and both depend on the dark sensor, so a single note covers them.
    // The condition itself isn't carried over, which is why the note has to reach the user.
    QCOMPARE(plan.notes,
        (std::vector<std::string> { "\u201CDimmer app\u201D only runs under extra conditions.",
            "Skips a broken action (/lights/null/state)." }));
    // The application's own rule 2 is replaced because its action is now second in the binding and
    // is written again under a name ending in on2. It is listed here and not in deleteForeign,
    // which holds the other applications' rules.
    QCOMPARE(idsOf(plan.plan.deleteRules), std::vector<std::string> { "2" });
    QCOMPARE(names(plan.plan.create),
        (std::vector<std::string> { "VRK:Living dimme b1 short scene1", "VRK:Living dimmer b1 short on2",
            "VRK:Living dimmer b2 down dim+", "VRK:Living dimmer b2 hold dim+", "VRK:Living dimme b2 release stop" }));
    QCOMPARE(idsOf(plan.plan.keep), std::vector<std::string> { "7" });
}

// The class is declared in a .cpp file and uses Q_OBJECT, so the generated .moc file has to be
// included after it; without that the meta-object code is missing at link time.
VRK_TEST_GUILESS_MAIN(TestSwitchReader)
#include "TestSwitchReader.moc"
