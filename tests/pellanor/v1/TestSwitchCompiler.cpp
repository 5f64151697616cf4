#include <QTest>

#include "pellanor/v1/AutomationTestSupport.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/V1TestSupport.h"

using namespace pellanor;
using automationtest::lines;
using v1test::json;
using namespace automationtest;

Q_DECLARE_METATYPE(SwitchConfiguration)
Q_DECLARE_METATYPE(pellanor::ButtonEventKind)

namespace
{

using E = ButtonEventKind;

// Goes through setBinding instead of filling the list, so fixtures get the same sorting, replacing
// and dropping of empty bindings as any other caller. The order in which bindings are passed
// therefore does not matter.
SwitchConfiguration hall(std::vector<SwitchBinding> bindings, std::string name = "Hall")
{
    SwitchConfiguration config { .sensorID = "12", .switchName = std::move(name), .bindings = {} };
    for (SwitchBinding &binding : bindings) {
        config.setBinding(std::move(binding));
    }
    return config;
}

SceneCycle cycle(std::vector<std::string> scenes, bool includeOff, std::optional<std::int64_t> resetAfter,
    bool restartWhenOff, std::optional<std::string> stateSensor = std::nullopt, std::string group = "3")
{
    return SceneCycle { .group = std::move(group),
        .scenes = std::move(scenes),
        .includeOff = includeOff,
        .resetAfter = resetAfter,
        .restartWhenOff = restartWhenOff,
        .stateSensor = std::move(stateSensor) };
}

// A rule tests the button event together with lastupdated: a second press of the same button
// leaves the event value as it was, and just the time stamp changes.
const std::string press12 = "/sensors/12/state/buttonevent";
const std::string seen12 = "/sensors/12/state/lastupdated";

}

class TestSwitchCompiler : public QObject
{
    Q_OBJECT

private slots:
    void configurationModel();
    void resolve_data();
    void resolve();
    void names_data();
    void names();
    void compiledRules_data();
    void compiledRules();
    void plannedSensorAndRepeatability();
    void plans();
    void plansFindOwnObjects();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void readBackOfHandWrittenRules();
};

void TestSwitchCompiler::configurationModel()
{
    SwitchConfiguration config { .sensorID = "12", .switchName = "Hall", .bindings = {} };
    config.setBinding(bind(2, E::shortRelease, { slot({ SwitchOn { "1" } }) }));
    config.setBinding(bind(1, E::repeat, { slot({ SwitchOff { "1" } }) }));
    config.setBinding(bind(2, E::initialPress, { slot({ SwitchAllOff {} }) }));
    config.setBinding(bind(3, E::longPress, { slot({}) })); // empty: not added
    std::vector<std::string> ids;
    for (const SwitchBinding &binding : config.bindings) {
        ids.push_back(binding.id());
    }
    QCOMPARE(ids, (std::vector<std::string> { "1-repeat", "2-initial_press", "2-short_release" }));

    // Replacing keeps one binding per id; a binding whose slots hold nothing removes it.
    config.setBinding(bind(2, E::shortRelease, { slot({ SwitchOn { "4" } }) }));
    QCOMPARE(
        config.binding(2, E::shortRelease)->timeSlots.front().actions, std::vector<SwitchAction> { SwitchOn { "4" } });
    // Two slots without actions count as nothing, so the binding goes and two of the three remain.
    config.setBinding(bind(1, E::repeat, { slot({}), slot({}) }));
    QVERIFY(!config.binding(1, E::repeat));
    QCOMPARE(config.bindings.size(), std::size_t(2));

    // Slot ids never count.
    QCOMPARE(hall({ bind(1, E::shortRelease, { slot({ SwitchOn { "1" } }) }) }),
        hall({ bind(1, E::shortRelease, { slot({ SwitchOn { "1" } }) }) }));
    QVERIFY(hall({ bind(1, E::shortRelease, { slot({ SwitchOn { "1" } }, "T08:00:00/T09:00:00") }) })
        != hall({ bind(1, E::shortRelease, { slot({ SwitchOn { "1" } }) }) }));

    // The off step counts as a step of its own: two scenes and off make 3, off alone makes 1. For
    // a count of 0, compile makes no rule.
    QCOMPARE(cycle({}, false, std::nullopt, false).stepCount(), std::int64_t(0));
    QCOMPARE(cycle({}, true, std::nullopt, false).stepCount(), std::int64_t(1));
    QCOMPARE(cycle({ "a", "b" }, true, std::nullopt, false).stepCount(), std::int64_t(3));
    QCOMPARE(kindLabel(SwitchDim { "1", 0 }), std::string_view("Brighten"));
    QCOMPARE(kindLabel(SwitchDim { "1", -56 }), std::string_view("Dim"));
    // Group 0 is the bridge's group of all lights, so all off has a group although the action
    // stores none. A custom action can address anything and reports no group.
    QCOMPARE(actionGroup(SwitchAllOff {}), std::optional<std::string>("0"));
    QCOMPARE(actionGroup(SwitchCustom {}), std::optional<std::string>());
    QCOMPARE(actionGroup(cycle({}, false, std::nullopt, false, std::nullopt, "7")), std::optional<std::string>("7"));

    // A kept rule still takes up a place on the bridge, so it counts towards the total, one kept
    // and one created making 2, but it is not work to do.
    SwitchPlan plan;
    plan.keep.push_back(rule("4", "VRK:x", {}, {}));
    QVERIFY(plan.isEmpty());
    plan.create.push_back(rule("", "VRK:y", {}, {}));
    QVERIFY(!plan.isEmpty());
    QCOMPARE(plan.ruleCountAfter(), std::size_t(2));
}

// A rule is refused as a whole when a placeholder cannot be filled, since sending it would leave
// an address on the bridge that names no sensor.
void TestSwitchCompiler::resolve_data()
{
    QTest::addColumn<std::string>("address");
    QTest::addColumn<std::optional<std::string>>("resolved"); // absent: the rule is refused

    QTest::newRow("placeholder") << std::string("/sensors/{new:cyc-1-short_release-0-0}/state/status")
                                 << std::optional<std::string>("/sensors/57/state/status");
    QTest::newRow("no placeholder") << std::string("/groups/1/action")
                                    << std::optional<std::string>("/groups/1/action");
    QTest::newRow("unclosed") << std::string("/sensors/{new:cyc/state")
                              << std::optional<std::string>("/sensors/{new:cyc/state");
    // A closed placeholder with a key the map lacks is refused, unlike the unclosed one above,
    // which is not taken for a placeholder and passes unchanged.
    QTest::newRow("unknown key") << std::string("/sensors/{new:other}/state") << std::optional<std::string>();
    // The map answers this key with a text that holds slashes. Put into the address it would lead
    // to another resource, so the rule is refused.
    QTest::newRow("odd id answer") << std::string("/sensors/{new:odd}/state") << std::optional<std::string>();
}

void TestSwitchCompiler::resolve()
{
    QFETCH(std::string, address);
    QFETCH(std::optional<std::string>, resolved);
    const std::map<std::string, std::string> ids { { "cyc-1-short_release-0-0", "57" }, { "odd", "5/../rules" } };
    const V1Rule written
        = rule("", "VRK:r", { cond(address, V1Operator::eq, "1") }, { act(address, R"({"status": 0})") });
    const std::optional<V1Rule> result = SwitchPlan::resolve(written, ids);
    QCOMPARE(result.has_value(), resolved.has_value());
    if (result) {
        QCOMPARE(result->conditions.front().address.str(), *resolved);
        QCOMPARE(result->actions.front().address.str(), *resolved);
        QCOMPARE(result->actions.front().body, written.actions.front().body);
    }
}

// Names hold at most 32 characters with the prefix, and the switch name gives way so that button,
// event, slot and tag stay whole. The slot is counted from 0 but shown from 1, and the first one
// is not shown: slot 1 gives t2.
void TestSwitchCompiler::names_data()
{
    QTest::addColumn<std::string>("switchName");
    QTest::addColumn<std::int64_t>("button");
    QTest::addColumn<ButtonEventKind>("event");
    QTest::addColumn<std::int64_t>("slot");
    QTest::addColumn<std::string>("ruleName"); // for the tag "scene", or "dim+" when the slot is 1
    QTest::addColumn<std::string>("sensorName");

    QTest::newRow("short name") << std::string("Hall switch") << std::int64_t(1) << E::shortRelease << std::int64_t(0)
                                << std::string("VRK:Hall switch b1 short scene")
                                << std::string("VRK:Hall switch b1s cycle");
    // The 12 characters kept end in a blank, which the rule name drops and the sensor name keeps.
    QTest::newRow("blank at the cut") << std::string("Living room dimmer switch") << std::int64_t(2) << E::repeat
                                      << std::int64_t(1) << std::string("VRK:Living room b2 hold t2 dim+")
                                      << std::string("VRK:Living room dimm b2ht2 cycle");
    // For the rule, 4 characters of prefix and 15 of " b1 short scene" leave 13 letters; the
    // sensor's " b1s cycle" takes 10 and leaves 18.
    QTest::newRow("40 letters") << std::string(40, 'a') << std::int64_t(1) << E::shortRelease << std::int64_t(0)
                                << "VRK:" + std::string(13, 'a') + " b1 short scene"
                                << "VRK:" + std::string(18, 'a') + " b1s cycle";
    // Emoji count as one character each and are never split.
    QTest::newRow("emoji") << std::string("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍"
                                          "🏽")
                           << std::int64_t(4) << E::longRelease << std::int64_t(0)
                           << std::string("VRK:👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽 b4 release "
                                          "scene")
                           << std::string(
                                  "VRK:👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽 b4r "
                                  "cycle");
    // A no-break space is a blank; a line break is not trimmed.
    QTest::newRow("other blanks") << std::string("\u00A0Hall\t") << std::int64_t(1) << E::initialPress
                                  << std::int64_t(0) << std::string("VRK:Hall b1 down scene")
                                  << std::string("VRK:\u00A0Hall\t b1d cycle");
    // The rule name trims the blanks to nothing and has one before b1; the sensor name keeps all
    // three, which with its own separator makes four.
    QTest::newRow("only blanks") << std::string("   ") << std::int64_t(1) << E::shortRelease << std::int64_t(0)
                                 << std::string("VRK: b1 short scene") << std::string("VRK:    b1s cycle");
}

void TestSwitchCompiler::names()
{
    QFETCH(std::string, switchName);
    QFETCH(std::int64_t, button);
    QFETCH(ButtonEventKind, event);
    QFETCH(std::int64_t, slot);
    QFETCH(std::string, ruleName);
    QFETCH(std::string, sensorName);
    QCOMPARE(SwitchCompiler::ruleName(switchName, button, event, slot, slot == 1 ? "dim+" : "scene"), ruleName);
    QCOMPARE(SwitchCompiler::sensorName(switchName, button, event, slot), sensorName);
    // Counts characters as a reader sees them: a thumb with its skin tone is two code points but
    // one character. With " b4 release scene" taking 17 and the prefix 4, 11 thumbs fit.
    QVERIFY(v1CharacterCount(ruleName) <= 32);
}

// Each row lists the complete result, so a rule too many fails as well as one too few. Long
// presses and double short releases get no rule: the dims row binds both on button 1 and expects
// nothing for them.
void TestSwitchCompiler::compiledRules_data()
{
    QTest::addColumn<SwitchConfiguration>("config");
    QTest::addColumn<std::vector<std::string>>("rules");

    // A button event is the button number times 1000 plus a code for the event: button 1 with
    // short release, code 2, gives 1002. Elsewhere in the table 0 is the initial press, 1 the
    // repeat and 3 the long release.
    const std::string base = "/sensors/12/state/buttonevent eq 1002; /sensors/12/state/lastupdated dx";
    // The cycle has no sensor yet, so its rules use a placeholder. Conditions read state/status,
    // while actions write to state and name the field in the body.
    const std::string status = "/sensors/{new:cyc-1-short_release-0-0}/state/status";
    const std::string state = "/sensors/{new:cyc-1-short_release-0-0}/state";
    // Status holds the next step. A press at 0 recalls a and stores 1, at 1 it recalls b and
    // stores 2, and the off step stores 0 again. The last step tests gt 1 instead of eq 2, so a
    // higher status also leads back to the start. cycR returns to step 0 once the sensor has been
    // unchanged for 30 seconds, and its gt 0 keeps it from writing 0 over 0.
    QTest::newRow("cycle with off step and reset")
        << hall({ bind(1, E::shortRelease, { slot({ cycle({ "a", "b" }, true, 30, false) }) }) })
        << std::vector<std::string> {
               "VRK:Hall b1 short cyc1 | " + base + "; " + status + " eq 0 | /groups/3/action {\"scene\":\"a\"}; "
                   + state + " {\"status\":1}",
               "VRK:Hall b1 short cyc2 | " + base + "; " + status + " eq 1 | /groups/3/action {\"scene\":\"b\"}; "
                   + state + " {\"status\":2}",
               "VRK:Hall b1 short cyc3 | " + base + "; " + status + " gt 1 | /groups/3/action {\"on\":false}; " + state
                   + " {\"status\":0}",
               "VRK:Hall b1 short cycR | /sensors/{new:cyc-1-short_release-0-0}/state/lastupdated ddx PT00:00:30; "
                   + status + " gt 0 | " + state + " {\"status\":0}",
           };
    // With restart, the step asks for a group that is on and cyc0 for one that is off, so one
    // press cannot match both. cyc0 ignores the status and plays the first scene. With a single
    // step the next status is 0 again, and a reset time of 0 gives no cycR rule.
    QTest::newRow("one scene, restart, known sensor")
        << hall({ bind(1, E::shortRelease, { slot({ cycle({ "a" }, false, 0, true, "44") }) }) })
        << std::vector<std::string> {
               "VRK:Hall b1 short cyc1 | " + base
                   + "; /sensors/44/state/status eq 0; /groups/3/state/any_on eq true | /groups/3/action "
                     "{\"scene\":\"a\"}; /sensors/44/state {\"status\":0}",
               "VRK:Hall b1 short cyc0 | " + base
                   + "; /groups/3/state/any_on eq false | /groups/3/action {\"scene\":\"a\"}; /sensors/44/state "
                     "{\"status\":0}",
           };
    // cyc0 would have to recall a first scene and there is none, so it is left out; the step still
    // asks for a group that is on.
    QTest::newRow("only an off step, no restart rule")
        << hall({ bind(1, E::shortRelease, { slot({ cycle({}, true, std::nullopt, true, "44") }) }) })
        << std::vector<std::string> { "VRK:Hall b1 short cyc1 | " + base
               + "; /sensors/44/state/status eq 0; /groups/3/state/any_on eq true | /groups/3/action {\"on\":false}; "
                 "/sensors/44/state {\"status\":0}" };
    QTest::newRow("cycle without steps") << hall({ bind(1, E::shortRelease, { slot({ cycle({}, false, 30, true) }) }) })
                                         << std::vector<std::string> {};
    // Several actions in one slot can be of the same kind, so their tags get the action's position
    // to keep names apart. A slot with a single action keeps the plain tag.
    QTest::newRow("two actions number their tags")
        << hall({ bind(1, E::shortRelease, { slot({ SwitchOn { "2" }, SwitchRecall { "2", "s1" } }) }) })
        << std::vector<std::string> { "VRK:Hall b1 short on1 | " + base + " | /groups/2/action {\"on\":true}",
               "VRK:Hall b1 short scene2 | " + base + " | /groups/2/action {\"scene\":\"s1\"}" };
    // A toggle needs two rules with opposite tests of any_on, since a rule has no else branch. The
    // second slot adds t2 to the names and its interval as a localtime condition; the first slot,
    // which has no interval, has neither.
    QTest::newRow("toggle in the second slot, weekdays")
        << hall({ bind(3, E::longRelease,
               { slot({ SwitchOff { "1" } }),
                   slot({ SwitchToggle { "4", std::nullopt } }, "W124/T07:00:00/T09:00:00") }) })
        << std::vector<std::string> {
               "VRK:Hall b3 release off | /sensors/12/state/buttonevent eq 3003; /sensors/12/state/lastupdated dx | "
               "/groups/1/action {\"on\":false}",
               "VRK:Hall b3 release t2 tog-off | /sensors/12/state/buttonevent eq 3003; /sensors/12/state/lastupdated "
               "dx; /config/localtime in W124/T07:00:00/T09:00:00; /groups/4/state/any_on eq true | /groups/4/action "
               "{\"on\":false}",
               "VRK:Hall b3 release t2 tog-on | /sensors/12/state/buttonevent eq 3003; /sensors/12/state/lastupdated "
               "dx; /config/localtime in W124/T07:00:00/T09:00:00; /groups/4/state/any_on eq false | /groups/4/action "
               "{\"on\":true}",
           };
    // Both halves of the toggle share position 1, so all off is 2 and the brightnesses are 3 and
    // 4. With a scene, the on half recalls it instead of sending on. Brightness is bounded to 1
    // and 254: 0 becomes 1 and 300 becomes 254.
    QTest::newRow("toggle to a scene, overnight, all off, brightness clamped")
        << hall({ bind(1, E::initialPress,
               { slot({ SwitchToggle { "4", "sc" }, SwitchAllOff {}, SwitchBrightness { "4", 0 },
                          SwitchBrightness { "4", 300 } },
                   "T22:00:00/T06:00:00") }) })
        << std::vector<std::string> {
               "VRK:Hall b1 down tog-off1 | /sensors/12/state/buttonevent eq 1000; /sensors/12/state/lastupdated dx; "
               "/config/localtime in T22:00:00/T06:00:00; /groups/4/state/any_on eq true | /groups/4/action "
               "{\"on\":false}",
               "VRK:Hall b1 down tog-on1 | /sensors/12/state/buttonevent eq 1000; /sensors/12/state/lastupdated dx; "
               "/config/localtime in T22:00:00/T06:00:00; /groups/4/state/any_on eq false | /groups/4/action "
               "{\"scene\":\"sc\"}",
               "VRK:Hall b1 down alloff2 | /sensors/12/state/buttonevent eq 1000; /sensors/12/state/lastupdated dx; "
               "/config/localtime in T22:00:00/T06:00:00 | /groups/0/action {\"on\":false}",
               "VRK:Hall b1 down bri3 | /sensors/12/state/buttonevent eq 1000; /sensors/12/state/lastupdated dx; "
               "/config/localtime in T22:00:00/T06:00:00 | /groups/4/action {\"bri\":1,\"on\":true}",
               "VRK:Hall b1 down bri4 | /sensors/12/state/buttonevent eq 1000; /sensors/12/state/lastupdated dx; "
               "/config/localtime in T22:00:00/T06:00:00 | /groups/4/action {\"bri\":254,\"on\":true}",
           };
    // Dims while pressed or held make one stop rule per button, its groups as text; released dims make none.
    QTest::newRow("dims and their stop rule")
        << hall({ bind(2, E::initialPress, { slot({ SwitchDim { "5", 56 } }) }),
               bind(2, E::repeat, { slot({ SwitchDim { "12", 0 } }) }),
               bind(3, E::shortRelease, { slot({ SwitchDim { "5", -56 } }) }),
               bind(1, E::longPress, { slot({ SwitchOn { "1" } }) }),
               bind(1, E::doubleShortRelease, { slot({ SwitchOn { "1" } }) }) })
        << std::vector<std::string> {
               "VRK:Hall b2 down dim+ | /sensors/12/state/buttonevent eq 2000; /sensors/12/state/lastupdated dx | "
               "/groups/5/action {\"bri_inc\":56,\"transitiontime\":9}",
               "VRK:Hall b2 hold dim+ | /sensors/12/state/buttonevent eq 2001; /sensors/12/state/lastupdated dx | "
               "/groups/12/action {\"bri_inc\":0,\"transitiontime\":9}",
               "VRK:Hall b3 short dim- | /sensors/12/state/buttonevent eq 3002; /sensors/12/state/lastupdated dx | "
               "/groups/5/action {\"bri_inc\":-56,\"transitiontime\":9}",
               "VRK:Hall b2 release stop | /sensors/12/state/buttonevent eq 2003; /sensors/12/state/lastupdated dx | "
               "/groups/12/action {\"bri_inc\":0}; /groups/5/action {\"bri_inc\":0}",
           };
    std::vector<V1Action> nine;
    for (int i = 1; i <= 9; ++i) {
        nine.push_back(act("/lights/" + std::to_string(i) + "/state", R"({"on": true})"));
    }
    // The expected line stops at light 8, so the ninth action is dropped. The tag is custom1
    // because the slot has two actions; the second is empty and makes no rule, but still counts
    // for the numbering.
    std::string eight = "VRK:Hall b1 short custom1 | " + base + " | ";
    for (int i = 1; i <= 8; ++i) {
        eight += (i > 1 ? "; /lights/" : "/lights/") + std::to_string(i) + "/state {\"on\":true}";
    }
    QTest::newRow("custom keeps eight actions")
        << hall({ bind(1, E::shortRelease, { slot({ SwitchCustom { nine }, SwitchCustom {} }) }) })
        << std::vector<std::string> { eight };
}

void TestSwitchCompiler::compiledRules()
{
    QFETCH(SwitchConfiguration, config);
    QFETCH(std::vector<std::string>, rules);
    const CompiledObjects compiled = SwitchCompiler::compile(config, automationtest::fixedUuid);
    QCOMPARE(lines(compiled.rules), rules);
    for (const V1Rule &rule : compiled.rules) {
        // The id stays empty because the bridge assigns it when the rule is created.
        QVERIFY(rule.id.empty() && rule.isEnabled() && !rule.recycle && !rule.owner);
        QVERIFY(rule.conditions.size() <= 5 && rule.actions.size() <= 8);
    }
}

void TestSwitchCompiler::plannedSensorAndRepeatability()
{
    const SwitchConfiguration config
        = hall({ bind(1, E::shortRelease, { slot({ cycle({ "a", "b" }, true, 30, false) }) }) });
    const CompiledObjects compiled = SwitchCompiler::compile(config, automationtest::fixedUuid);
    QCOMPARE(compiled.sensors.size(), std::size_t(1));
    // This key is the text inside the placeholder the rules carry, and resolve looks ids up by it,
    // so the two have to stay the same.
    QCOMPARE(compiled.sensors.front().key, std::string("cyc-1-short_release-0-0"));
    QCOMPARE(compiled.sensors.front().name, std::string("VRK:Hall b1s cycle"));
    // Status starts at 0, the value the cycle's first step tests for. The end of the unique id is
    // the part taken from the id source.
    QCOMPARE(compiled.sensors.front().body,
        json(R"({"name": "VRK:Hall b1s cycle", "type": "CLIPGenericStatus", "modelid": "VRKCycle",
            "manufacturername": "Vantrelisk", "swversion": "1.0",
            "uniqueid": "VRK-12-cyc-1-short_release-0-0-0F1E2D3C", "recycle": false, "state": {"status": 0}})"));

    // A second compile makes equal rules under the plan's comparison; only the unique id's random part differs.
    const CompiledObjects again = SwitchCompiler::compile(config);
    QCOMPARE(again.rules.size(), compiled.rules.size());
    for (std::size_t i = 0; i < again.rules.size(); ++i) {
        QVERIFY(SwitchCompiler::sameRule(again.rules[i], compiled.rules[i]));
    }
    QVERIFY(again.sensors.front().body != compiled.sensors.front().body);
}

void TestSwitchCompiler::plans()
{
    // A configuration whose cycle names its sensor, against a bridge that holds exactly what it compiles to.
    SwitchConfiguration config
        = hall({ bind(1, E::shortRelease, { slot({ cycle({ "a", "b" }, true, 30, true, "50") }) }),
            bind(2, E::initialPress, { slot({ SwitchDim { "3", 56 } }) }),
            bind(4, E::shortRelease, { slot({ SwitchOff { "3" } }) }) });
    V1Snapshot bridge
        = automationtest::snapshot({}, { sensor("12", "Hall", "ZLLSwitch"), sensor("50", "VRK:Hall b1s cycle") });
    bridge = automationtest::written(SwitchCompiler::compile(config), bridge);
    // The cycle gives five rules, three steps with cyc0 and cycR; the dim, the off and the stop
    // rule make eight. They get ids from 100 up in compile order, which the id lists below rely
    // on: 104 is cycR, 106 the off rule and 107 the stop rule.
    QCOMPARE(bridge.rules.size(), std::size_t(8));
    bridge.rules[1].status = "disabled";
    std::swap(bridge.rules[0].conditions[0], bridge.rules[0].conditions[2]); // order of conditions does not count
    // This rule tests the same switch but has no prefix of ours, so it must not turn up in any
    // plan.
    bridge.rules.push_back(rule("200", "Other app", { cond(press12, V1Operator::eq, "4002") },
        { act("/groups/3/action", R"({"on": false})") }));

    SwitchPlan plan = SwitchCompiler::plan(config, bridge);
    QVERIFY(plan.isEmpty());
    QCOMPARE(automationtest::idsOf(plan.keep),
        (std::vector<std::string> { "100", "101", "102", "103", "104", "105", "106", "107" }));
    // The kept entry is the bridge's own rule, so a rule someone has disabled still matches and
    // stays disabled.
    QCOMPARE(plan.keep[1].status, std::string("disabled"));

    // Actions in another order, a rule left behind by a deleted resource, a twin and an older prefix.
    std::swap(bridge.rules[2].actions[0], bridge.rules[2].actions[1]);
    // A rule in this state no longer counts as a match although its content is unchanged, so 103
    // is replaced. 102 is replaced too, because the order of actions does matter, unlike that of
    // conditions.
    bridge.rules[3].status = "resourcedeleted";
    // An exact copy under another id: one of the pair satisfies the compiled rule, and the other,
    // 300, is surplus.
    V1Rule twin = bridge.rules[6];
    twin.id = "300";
    V1Rule older = bridge.rules[6];
    older.id = "301";
    // The KX prefix is recognised as ours, so the rule is found, but the compiled name starts with
    // VRK, so it is deleted and not kept.
    older.name = "KX:Hall b4 short off";
    bridge.rules.push_back(twin);
    bridge.rules.push_back(older);
    plan = SwitchCompiler::plan(config, bridge);
    QCOMPARE(automationtest::names(plan.create),
        (std::vector<std::string> { "VRK:Hall b1 short cyc3", "VRK:Hall b1 short cyc0" }));
    QCOMPARE(automationtest::idsOf(plan.deleteRules), (std::vector<std::string> { "102", "103", "300", "301" }));
    QVERIFY(plan.createSensors.empty() && plan.deleteSensors.empty());

    // Dropping the cycle deletes its rules, the reset rule found through the sensor, and the sensor.
    config.setBinding(bind(1, E::shortRelease, {}));
    plan = SwitchCompiler::plan(config, bridge);
    // 104 stands last because it has no condition on switch 12: it is tied to the switch through
    // sensor 50, after the rules that name the switch itself.
    QCOMPARE(automationtest::idsOf(plan.deleteRules),
        (std::vector<std::string> { "100", "101", "102", "103", "300", "301", "104" }));
    QCOMPARE(automationtest::idsOf(plan.deleteSensors), std::vector<std::string> { "50" });

    // A cycle without its sensor's id gets a new sensor and new rules.
    config.setBinding(bind(1, E::shortRelease, { slot({ cycle({ "a", "b" }, true, 30, true) }) }));
    plan = SwitchCompiler::plan(config, bridge);
    // All five cycle rules are new: they name the sensor by placeholder and so cannot equal rules
    // that name sensor 50.
    QCOMPARE(plan.create.size(), std::size_t(5));
    QCOMPARE(plan.createSensors.size(), std::size_t(1));
    QCOMPARE(automationtest::idsOf(plan.deleteSensors), std::vector<std::string> { "50" });

    // A new name renames every rule; no bindings at all delete everything.
    plan = SwitchCompiler::plan(hall(config.bindings, "Hallway"), bridge);
    QCOMPARE(plan.keep.size(), std::size_t(0));
    // These are the eight written rules plus 300 and 301; rule 200 of the other application is
    // left alone.
    QCOMPARE(plan.deleteRules.size(), std::size_t(10));
    plan = SwitchCompiler::plan(hall({}), bridge);
    QVERIFY(plan.create.empty() && plan.keep.empty() && plan.createSensors.empty());
    QCOMPARE(plan.deleteRules.size(), std::size_t(10));
    QCOMPARE(plan.deleteSensors.size(), std::size_t(1));
}

void TestSwitchCompiler::plansFindOwnObjects()
{
    // Rule 1 belongs to the switch through its button event, and sensor 60 through that rule's
    // condition. Sensor 61 lacks the prefix and 62 has it but is a presence sensor, so acting on
    // them does not claim them. Rule 2 is then found through its condition on 60. Rule 3 merely
    // acts on 60, which is not enough, and rule 4 has no prefix.
    const V1Snapshot bridge = automationtest::snapshot(
        {
            rule("1", "VRK:Hall b1 short cyc1",
                { cond(press12, V1Operator::eq, "1002"), cond("/sensors/60/state/status", V1Operator::eq, "0") },
                { act("/sensors/61/state", R"({"status": 1})"), act("/sensors/62/state", R"({"status": 1})") }),
            rule("2", "VRK:Hall b1 short cycR",
                { cond("/sensors/60/state/lastupdated", V1Operator::ddx, "PT00:00:30") },
                { act("/sensors/60/state", R"({"status": 0})") }),
            rule("3", "VRK:acts only", { cond("/sensors/99/state/flag", V1Operator::eq, "true") },
                { act("/sensors/60/state", R"({"status": 0})") }),
            rule("4", "Hall app", { cond(press12, V1Operator::eq, "1002") }, {}),
        },
        { sensor("12", "Hall", "ZLLSwitch"), sensor("60", "VRK:Hall b1s cycle"), sensor("61", "Not ours"),
            sensor("62", "VRK:looks ours", "ZLLPresence") });
    const ExistingObjects found = SwitchCompiler::existing("12", bridge);
    QCOMPARE(automationtest::idsOf(found.rules), (std::vector<std::string> { "1", "2" }));
    QCOMPARE(automationtest::idsOf(found.sensors), std::vector<std::string> { "60" });
    // An empty configuration deletes only the switch's own objects.
    const SwitchPlan plan = SwitchCompiler::plan(hall({}), bridge);
    QCOMPARE(automationtest::idsOf(plan.deleteRules), (std::vector<std::string> { "1", "2" }));
    QCOMPARE(automationtest::idsOf(plan.deleteSensors), std::vector<std::string> { "60" });
}

void TestSwitchCompiler::readsBackWhatItWrote_data()
{
    QTest::addColumn<SwitchConfiguration>("written");
    QTest::addColumn<SwitchConfiguration>("read");
    QTest::addColumn<bool>("inSync"); // what was read compiles to what is there

    const auto same = [](const SwitchConfiguration &config) { return config; };
    // The stop rule that the dims on buttons 2 and 3 bring along is not read as an action: no
    // release binding comes back, and the next compile makes the rule again. The slots of button 1
    // have different intervals, as slots with the same one would be merged.
    const SwitchConfiguration everyKind
        = hall({ bind(1, E::shortRelease,
                     { slot({ SwitchToggle { "1", "sc" }, SwitchOn { "2" }, SwitchOff { "2" },
                           SwitchRecall { "2", "s" }, SwitchBrightness { "2", 120 }, SwitchAllOff {},
                           SwitchCustom { { act("/lights/3/state", R"({"alert": "select"})") } } }),
                         slot({ SwitchOn { "6" } }, "W3/T08:00:00/T12:00:00"),
                         slot({ SwitchToggle { "5", std::nullopt } }, "T22:00:00/T06:00:00") }),
            bind(2, E::initialPress, { slot({ SwitchDim { "1", 56 } }) }),
            bind(2, E::repeat, { slot({ SwitchDim { "1", 56 } }) }),
            bind(3, E::repeat, { slot({ SwitchDim { "1", -30 } }) }) });
    QTest::newRow("every action kind") << everyKind << same(everyKind) << true;

    SwitchConfiguration cycles = hall({ bind(1, E::shortRelease,
        { slot({ cycle({ "a", "b", "c" }, true, 30, true),
            cycle({ "x" }, false, std::nullopt, false, std::nullopt, "4") }) }) });
    SwitchConfiguration cyclesRead = cycles;
    // Taken by reference, so the ids are set in cyclesRead itself. They are 50 and 51 because the
    // snapshot numbers new sensors from 50 in the order they were planned.
    auto &readActions = cyclesRead.bindings[0].timeSlots[0].actions;
    std::get<SceneCycle>(readActions[0]).stateSensor = "50";
    std::get<SceneCycle>(readActions[1]).stateSensor = "51";
    QTest::newRow("cycles get their sensors' ids") << cycles << cyclesRead << true;

    // What does not come back as written.
    const SwitchConfiguration lossy = hall({ bind(1, E::longPress, { slot({ SwitchOn { "1" } }) }),
        bind(2, E::initialPress, { slot({ SwitchOff { "0" }, SwitchDim { "4", 0 } }) }),
        bind(3, E::shortRelease,
            { slot({ SwitchOn { "1" } }, "T08:00:00/T09:00:00"), slot({ SwitchOn { "2" } }, "T08:00:00/T09:00:00") }),
        bind(4, E::shortRelease, { slot({ cycle({}, true, 0, true, "70") }) }) });
    // A long press makes no rule and is lost. Off for group 0 has the same body as all off and
    // reads as that. A dim by 0 and its stop rule read as custom actions, the latter under the
    // long release. Slots with equal intervals merge, and a reset time of 0 and a restart without
    // scenes left no rules to read. Custom actions get other tags, so the plan is not empty.
    const SwitchConfiguration lossyRead
        = hall({ bind(2, E::initialPress,
                     { slot({ SwitchAllOff {},
                         SwitchCustom { { act("/groups/4/action", R"({"bri_inc": 0, "transitiontime": 9})") } } }) }),
            bind(2, E::longRelease, { slot({ SwitchCustom { { act("/groups/4/action", R"({"bri_inc": 0})") } } }) }),
            bind(3, E::shortRelease, { slot({ SwitchOn { "1" }, SwitchOn { "2" } }, "T08:00:00/T09:00:00") }),
            bind(4, E::shortRelease, { slot({ cycle({}, true, std::nullopt, false, "70") }) }) });
    QTest::newRow("what changes on the way") << lossy << lossyRead << false;
}

void TestSwitchCompiler::readsBackWhatItWrote()
{
    QFETCH(SwitchConfiguration, written);
    QFETCH(SwitchConfiguration, read);
    QFETCH(bool, inSync);
    V1Snapshot bridge
        = automationtest::snapshot({}, { sensor("12", "Hall", "ZLLSwitch"), sensor("70", "VRK:Hall b4s cycle") });
    bridge = automationtest::written(SwitchCompiler::compile(written), bridge);
    const SwitchConfiguration back = SwitchCompiler::decompile("12", "Hall", bridge);
    QCOMPARE(back, read);
    // Planned again, what was read back is already on the bridge.
    QCOMPARE(SwitchCompiler::plan(back, bridge).isEmpty(), inSync);
}

void TestSwitchCompiler::readBackOfHandWrittenRules()
{
    const auto pressed = [](std::string code) { return cond(press12, V1Operator::eq, std::move(code)); };
    const V1Condition seen = cond(seen12, V1Operator::dx);
    // Rules 1, 2 and 11 give no binding: 1004 and 5 match no event, and the twenty digits do not
    // fit a 64-bit integer. In rule 3 the gt condition is passed over and the first eq one
    // decides, 34 being read as the initial press of button 1, so 2002 has no say.
    const V1Snapshot bridge = automationtest::snapshot(
        {
            rule("1", "VRK:a", { pressed("1004"), seen }, { act("/groups/1/action", R"({"on": true})") }),
            rule("2", "VRK:b", { pressed("5"), seen }, { act("/groups/1/action", R"({"on": true})") }),
            rule("3", "VRK:c", { cond(press12, V1Operator::gt, "1"), pressed("34"), pressed("2002") },
                { act("/groups/1/action", R"({"scene": "s", "transitiontime": 4})") }),
            rule("4", "VRK:d", { pressed("1002"), cond("/config/localtime", V1Operator::notIn, "T08:00:00/T09:00:00") },
                { act("/groups/1/action", R"({"on": false})", "put") }),
            rule("5", "VRK:e", { pressed("1002"), cond("/config/localtime", V1Operator::in, "T25:00:00/T09:00:00") },
                { act("/groups/1/action", R"({"bri_inc": 0.5})") }),
            rule("6", "VRK:f", { pressed("1002") }, { act("/groups/1/action", R"({"bri_inc": -56, "x": 1})") }),
            rule("7", "VRK:g", { pressed("1002") }, { act("/groups/1/action", R"({"bri": 5})") }),
            rule("8", "VRK:h", { pressed("1002") }, { act("/groups/1/action", R"({"bri": 5, "on": false})") }),
            rule("9", "VRK:i", { pressed("1002") }, { act("/groups/1/action", R"({"bri": 5.9, "on": true})") }),
            rule("10", "VRK:j", { pressed("1002") },
                { act("/groups/1/action", R"({"on": true})"), act("/groups/2/action", R"({"on": true})") }),
            rule("11", "VRK:k", { pressed("99999999999999999999") }, {}),
            // A stop rule whose actions do more reads as an ordinary release rule.
            rule("12", "VRK:l stop", { pressed("2003") },
                { act("/groups/1/action", R"({"bri_inc": 0, "transitiontime": 1})") }),
            // Cycle steps in any order; the largest integer names no step after it.
            rule("13", "VRK:m", { pressed("3002"), cond("/sensors/60/state/status", V1Operator::gt, "1") },
                { act("/groups/5/action", R"({"on": false})"), act("/sensors/60/state", R"({"status": 0})") }),
            rule("14", "VRK:n", { pressed("3002"), cond("/sensors/60/state/status", V1Operator::eq, "0") },
                { act("/groups/5/action", R"({"scene": "x"})"), act("/sensors/60/state", R"({"status": 1})") }),
            rule("15", "VRK:o", { pressed("3002"), cond("/sensors/60/state/status", V1Operator::eq, "1") },
                { act("/groups/5/action", R"({"scene": "y"})"), act("/sensors/60/state", R"({"status": 2})") }),
            rule("16", "VRK:p",
                { pressed("3002"), cond("/sensors/60/state/status", V1Operator::gt, "9223372036854775807") },
                { act("/sensors/60/state", R"({"status": 0})") }),
            rule("17", "VRK:q", { cond("/sensors/60/state/lastupdated", V1Operator::ddx, "PT00:01:00") }, {}),
            rule("18", "VRK:r", { cond("/sensors/60/state/lastupdated", V1Operator::ddx, "PT00:02:00") }, {}),
        },
        { sensor("60", "VRK:Hall b3s cycle") });
    // Rules 13 to 15 are sorted by the status they test: 0 gives x, 1 gives y, and gt 1 is the off
    // step. Rule 16 tests for more than the largest 64-bit integer, so adding 1 to find its step
    // would overflow. Of the two reset times, 60 and 120 seconds, the result carries 120.
    const SwitchConfiguration back = SwitchCompiler::decompile("12", "Hall", bridge);
    // The method is a parameter because the lower-case put of rule 4 has to come back as it was.
    const auto custom = [](std::string_view body, std::string method = "PUT") {
        return SwitchCustom { { act("/groups/1/action", body, std::move(method)) } };
    };
    // Rule 6 stays a dim in spite of its extra field, and 5.9 in rule 9 is cut to 5. Brightness
    // without on, or with on false, a fraction in bri_inc, a scene with a transition time and a
    // method not spelled PUT stay custom, which keeps the action as it stood. Rule 10 has two
    // actions and becomes one custom action holding both.
    const SwitchConfiguration expected = hall({
        bind(1, E::initialPress, { slot({ custom(R"({"scene": "s", "transitiontime": 4})") }) }),
        bind(1, E::shortRelease,
            { slot({ custom(R"({"on": false})", "put"), SwitchDim { "1", -56 }, custom(R"({"bri": 5})"),
                  custom(R"({"bri": 5, "on": false})"), SwitchBrightness { "1", 5 },
                  SwitchCustom {
                      { act("/groups/1/action", R"({"on": true})"), act("/groups/2/action", R"({"on": true})") } } }),
                slot({ custom(R"({"bri_inc": 0.5})") }) }),
        bind(2, E::longRelease, { slot({ custom(R"({"bri_inc": 0, "transitiontime": 1})") }) }),
        bind(3, E::shortRelease,
            { slot({ SceneCycle { .group = "5",
                .scenes = { "x", "y" },
                .includeOff = true,
                .resetAfter = 120,
                .restartWhenOff = true,
                .stateSensor = "60" } }) }),
    });
    // A notIn condition is not read as an interval, so rule 4 falls into the all-day slot along
    // with the rules that have no time condition.
    QCOMPARE(back, expected);
    // The unreadable time gives its own slot without interval, after the all-day one.
    QVERIFY(!back.binding(1, E::shortRelease)->timeSlots[1].interval);
}

VRK_TEST_GUILESS_MAIN(TestSwitchCompiler)
#include "TestSwitchCompiler.moc"
