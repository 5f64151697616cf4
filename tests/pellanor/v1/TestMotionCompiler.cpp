#include <QTest>

#include "pellanor/v1/AutomationTestSupport.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/V1TestSupport.h"

using namespace pellanor;
using namespace automationtest;
using v1test::json;

Q_DECLARE_METATYPE(pellanor::MotionSetup)

namespace
{

// Every call draws a fresh id, yet tests compare slots from separate calls and expect them equal,
// so equality of slots has to go on ignoring the id.
MotionSetup::Slot motionSlot(V1TimeOfDay from, V1TimeOfDay to, MotionSetup::Action action)
{
    return MotionSetup::Slot { .id = QUuid::createUuid(), .from = from, .to = to, .action = std::move(action) };
}

// The hallway of the worked example: sensor 12, light level 13, group 3.
MotionSetup hallway()
{
    return MotionSetup::suggested("12", "Hallway", "13", "3", std::nullopt);
}

// Switches the options off so that a row can turn on just the one it is about. Group 3 and light
// sensor 13 of the hallway stay set, which is why some rows below reset the light sensor
// themselves.
MotionSetup bare(std::vector<MotionSetup::Slot> timeSlots, std::optional<std::int64_t> offAfterMinutes)
{
    MotionSetup setup = hallway();
    setup.timeSlots = std::move(timeSlots);
    setup.offAfterMinutes = offAfterMinutes;
    setup.leaveManualLights = false;
    setup.dimFirst = false;
    setup.onlyWhenDark = false;
    return setup;
}

// A slot from midnight to midnight stands for the whole day: no time condition is written for it,
// and a rule without one reads back as this pair.
const V1TimeOfDay midnight {};

}

class TestMotionCompiler : public QObject
{
    Q_OBJECT

private slots:
    void namesAndTags();
    void brightness();
    void workedExample();
    void compiledRules_data();
    void compiledRules();
    void plans();
    void readsBack_data();
    void readsBack();
    void readBackDetails();
};

// A rule name is kept to 32 characters by shortening the sensor name, so that the tag at the end
// survives; tag() reads that last word to tell the rules apart.
void TestMotionCompiler::namesAndTags()
{
    QCOMPARE(MotionCompiler::ruleName("Hallway", "mo1"), std::string("VRK:Hallway mo1"));
    // The prefix takes 4 characters and the blank with its tag 6, which leaves 22 for the sensor
    // name.
    QCOMPARE(MotionCompiler::ruleName("Downstairs hallway motion sensor", "state"),
        std::string("VRK:Downstairs hallway mot state"));
    QCOMPARE(MotionCompiler::ruleName("Back garden shed sensor west", "dim"),
        std::string("VRK:Back garden shed sensor dim"));
    QCOMPARE(MotionCompiler::ruleName("   ", "mo1"), std::string("VRK: mo1"));
    // Characters are counted, not bytes: of the 24 places left, "Éntrée " takes 7 and 17 doors
    // fill the rest. A cut by bytes could split a door in two.
    QCOMPARE(MotionCompiler::ruleName("Éntrée 🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪", "mo1"),
        std::string("VRK:Éntrée 🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪🚪 mo1"));
    QCOMPARE(MotionCompiler::tag(rule("1", "VRK:Hallway mo12r", {}, {})), std::string("mo12r"));
    QCOMPARE(MotionCompiler::tag(rule("1", "VRK:Hallway  off ", {}, {})), std::string("off"));
    QCOMPARE(MotionCompiler::tag(rule("1", "  ", {}, {})), std::string());
}

void TestMotionCompiler::brightness()
{
    // Percent is scaled by 254/100 and rounded: 20 gives 50.8, so 51, and 10 gives 25.4, so 25.
    // Zero gives 1 while one percent gives 3, so the lower bound applies to the raw value. The
    // integer limits need a bound before the multiplication, which would overflow otherwise.
    const std::pair<std::int64_t, std::int64_t> table[]
        = { { 100, 254 }, { 50, 127 }, { 20, 51 }, { 10, 25 }, { 1, 3 }, { 0, 1 }, { -5, 1 }, { 101, 254 },
              { std::numeric_limits<std::int64_t>::max(), 254 }, { std::numeric_limits<std::int64_t>::min(), 1 } };
    for (const auto &[percent, raw] : table) {
        QCOMPARE(MotionCompiler::rawBrightness(percent), raw);
    }
    // Every percentage the editor offers comes back from its raw value.
    for (std::int64_t percent = 1; percent <= 100; ++percent) {
        // Without this, a set-up read from the bridge would differ from the one written.
        // Neighbouring percentages lie 2.54 raw steps apart, so rounding cannot merge two: 10
        // becomes 25, and 25 is 9.84 percent, again 10.
        QCOMPARE(MotionCompiler::percentOfRaw(MotionCompiler::rawBrightness(percent)), percent);
    }
    QCOMPARE(MotionCompiler::percentOfRaw(std::numeric_limits<std::int64_t>::max()), std::int64_t(100));
    QCOMPARE(MotionCompiler::percentOfRaw(std::numeric_limits<std::int64_t>::min()), std::int64_t(1));
}

void TestMotionCompiler::workedExample()
{
    const CompiledObjects compiled = MotionCompiler::compile(hallway(), fixedUuid);
    const std::string p = "/sensors/12/state/presence";
    const std::string in = "; /config/localtime in ";
    // The state sensor does not exist yet, so rules point at it with a placeholder that holds its
    // key; SwitchPlan::resolve can put in the real id later.
    const std::string status = "/sensors/{new:motion-12}/state/status";
    const std::string state = "/sensors/{new:motion-12}/state";
    // The status links the rules: 0 is idle, 1 lit by motion, 2 dimmed. A mo rule needs darkness
    // and a group that is off; its r twin skips both, because a dimmed group is still on, and asks
    // for status 2 instead. Dim comes at 4 of the 5 minutes and from status 1 alone, off comes
    // from 1 or 2, and rst clears the status when the group was switched off some other way.
    QCOMPARE(lines(compiled.rules),
        (std::vector<std::string> {
            "VRK:Hallway mo1 | " + p + " eq true; " + p + " dx" + in
                + "T07:00:00/T22:00:00; /sensors/13/state/dark eq true; /groups/3/state/any_on eq false | "
                  "/groups/3/action "
                  "{\"bri\":254,\"on\":true}; "
                + state + " {\"status\":1}",
            "VRK:Hallway mo1r | " + p + " eq true; " + p + " dx" + in + "T07:00:00/T22:00:00; " + status
                + " eq 2 | /groups/3/action {\"bri\":254,\"on\":true}; " + state + " {\"status\":1}",
            "VRK:Hallway mo2 | " + p + " eq true; " + p + " dx" + in
                + "T22:00:00/T07:00:00; /sensors/13/state/dark eq true; /groups/3/state/any_on eq false | "
                  "/groups/3/action "
                  "{\"bri\":25,\"on\":true}; "
                + state + " {\"status\":1}",
            "VRK:Hallway mo2r | " + p + " eq true; " + p + " dx" + in + "T22:00:00/T07:00:00; " + status
                + " eq 2 | /groups/3/action {\"bri\":25,\"on\":true}; " + state + " {\"status\":1}",
            "VRK:Hallway dim | " + p + " eq false; " + p + " ddx PT00:04:00; " + status
                + " eq 1 | /groups/3/action {\"bri\":51,\"transitiontime\":20}; " + state + " {\"status\":2}",
            "VRK:Hallway off | " + p + " eq false; " + p + " ddx PT00:05:00; " + status
                + " gt 0 | /groups/3/action {\"on\":false}; " + state + " {\"status\":0}",
            "VRK:Hallway rst | /groups/3/state/any_on eq false; /groups/3/state/any_on dx; " + status + " gt 0 | "
                + state + " {\"status\":0}",
        }));
    QCOMPARE(compiled.sensors.size(), std::size_t(1));
    QCOMPARE(compiled.sensors[0].key, std::string("motion-12"));
    QCOMPARE(compiled.sensors[0].name, std::string("VRK:Hallway state"));
    QCOMPARE(compiled.sensors[0].body,
        json(R"({"name": "VRK:Hallway state", "type": "CLIPGenericStatus", "modelid": "VRKMotion",
            "manufacturername": "Vantrelisk", "swversion": "1.0", "uniqueid": "VRK-motion-12-0F1E2D3C",
            "recycle": false, "state": {"status": 0}})"));
    // The default id source gives another unique id, but no rule contains it, so the rules of two
    // compiles still match.
    const CompiledObjects again = MotionCompiler::compile(hallway());
    QCOMPARE(lines(again.rules), lines(compiled.rules));
    QVERIFY(again.sensors[0].body != compiled.sensors[0].body);
}

void TestMotionCompiler::compiledRules_data()
{
    QTest::addColumn<MotionSetup>("setup");
    QTest::addColumn<std::vector<std::string>>("tags");
    QTest::addColumn<std::vector<std::string>>("detail"); // lines that must be among the compiled ones

    const auto scene = [](std::string id) { return MotionSetup::Action(MotionScene { std::move(id) }); };
    QTest::newRow("nothing") << bare({}, std::nullopt) << std::vector<std::string> {} << std::vector<std::string> {};
    // Dimming comes one minute before the off. With a delay of one minute that would leave
    // nothing, so it comes at half the delay, 30 seconds.
    MotionSetup dims = bare({}, 1);
    dims.dimFirst = true;
    QTest::newRow("no slots, off after a minute")
        << dims << std::vector<std::string> { "dim", "off", "rst" }
        << std::vector<std::string> {
               "VRK:Hallway dim | /sensors/12/state/presence eq false; /sensors/12/state/presence ddx "
               "PT00:00:30; /sensors/{new:motion-12}/state/status eq 1 | /groups/3/action "
               "{\"bri\":51,\"transitiontime\":20}; /sensors/{new:motion-12}/state {\"status\":2}"
           };
    // Zero and negative delays are raised to one minute, unlike an absent delay, which gives no
    // off rule at all.
    for (const std::int64_t minutes : { std::int64_t(0), std::int64_t(-5) }) {
        QTest::addRow("off after %lld minutes", static_cast<long long>(minutes))
            << bare({}, minutes) << std::vector<std::string> { "off", "rst" }
            << std::vector<std::string> {
                   "VRK:Hallway off | /sensors/12/state/presence eq false; /sensors/12/state/presence "
                   "ddx PT00:01:00; /sensors/{new:motion-12}/state/status gt 0 | /groups/3/action "
                   "{\"on\":false}; /sensors/{new:motion-12}/state {\"status\":0}"
               };
    }
    MotionSetup ten = bare({}, 10);
    ten.dimFirst = true;
    ten.stateSensorID = "45";
    QTest::newRow("ten minutes, known state sensor")
        << ten << std::vector<std::string> { "dim", "off", "rst" }
        << std::vector<std::string> {
               "VRK:Hallway dim | /sensors/12/state/presence eq false; /sensors/12/state/presence ddx PT00:09:00; "
               "/sensors/45/state/status eq 1 | /groups/3/action {\"bri\":51,\"transitiontime\":20}; /sensors/45/state "
               "{\"status\":2}",
               "VRK:Hallway rst | /groups/3/state/any_on eq false; /groups/3/state/any_on dx; /sensors/45/state/status "
               "gt 0 "
               "| /sensors/45/state {\"status\":0}"
           };
    // The largest integer would overflow once turned into seconds; the row asks that both rules
    // still come out and leaves their duration open.
    MotionSetup huge = bare({}, std::numeric_limits<std::int64_t>::max());
    QTest::newRow("huge delay") << huge << std::vector<std::string> { "off", "rst" } << std::vector<std::string> {};

    // The second slot does nothing and makes no rule but keeps its number, so the third is mo3 and
    // not mo2. Equal times at 07:30 mean all day, like midnight to midnight, and 40 percent is
    // 101.6, so 102.
    MotionSetup gaps = bare({ motionSlot({ 7, 0, 0 }, { 9, 0, 0 }, scene("a")), motionSlot({}, {}, MotionNothing {}),
                                motionSlot({ 7, 30, 0 }, { 7, 30, 0 }, MotionBrightness { 40 }) },
        std::nullopt);
    gaps.stateSensorID = "45"; // unused without an off delay
    gaps.onlyWhenDark = true;
    gaps.lightLevelSensorID.reset(); // no darkness condition without a light sensor
    QTest::newRow("numbers keep their gaps, all day, no state")
        << gaps << std::vector<std::string> { "mo1", "mo3" }
        << std::vector<std::string> { "VRK:Hallway mo1 | /sensors/12/state/presence eq true; "
                                      "/sensors/12/state/presence dx; /config/localtime in "
                                      "T07:00:00/T09:00:00 | /groups/3/action {\"scene\":\"a\"}",
               "VRK:Hallway mo3 | /sensors/12/state/presence eq true; /sensors/12/state/presence dx | /groups/3/action "
               "{\"bri\":102,\"on\":true}" };

    // An r rule restores a dimmed group that the mo rule skips because it is on. Here nothing
    // dims, so none is made.
    MotionSetup manual = bare({ motionSlot(midnight, midnight, scene("a")) }, 5);
    manual.leaveManualLights = true;
    QTest::newRow("leave manual lights without dimming")
        << manual << std::vector<std::string> { "mo1", "off", "rst" } << std::vector<std::string> {};
    // Here mo1 has no condition on the group being off, so it also brightens a dimmed group and
    // needs no r twin.
    MotionSetup dimOnly = bare({ motionSlot(midnight, midnight, scene("a")) }, 5);
    dimOnly.dimFirst = true;
    QTest::newRow("dim without leaving manual lights")
        << dimOnly << std::vector<std::string> { "mo1", "dim", "off", "rst" } << std::vector<std::string> {};
}

void TestMotionCompiler::compiledRules()
{
    QFETCH(MotionSetup, setup);
    QFETCH(std::vector<std::string>, tags);
    QFETCH(std::vector<std::string>, detail);
    const CompiledObjects compiled = MotionCompiler::compile(setup, fixedUuid);
    std::vector<std::string> madeTags;
    for (const V1Rule &made : compiled.rules) {
        madeTags.push_back(MotionCompiler::tag(made));
        QVERIFY(made.conditions.size() <= 5 && made.actions.size() <= 2);
    }
    QCOMPARE(madeTags, tags);
    const std::vector<std::string> made = lines(compiled.rules);
    for (const std::string &line : detail) {
        QVERIFY2(std::find(made.begin(), made.end(), line) != made.end(), line.c_str());
    }
    QCOMPARE(compiled.sensors.size(), std::size_t(setup.offAfterMinutes && !setup.stateSensorID ? 1 : 0));
}

void TestMotionCompiler::plans()
{
    // Another application's rule on the same presence, and one of ours with the right tag but on another sensor.
    const V1Snapshot before
        = snapshot({ rule("1", "Motion app mo1", { cond("/sensors/12/state/presence", V1Operator::eq, "true") }, {}),
                       rule("2", "VRK:Porch mo1", { cond("/sensors/14/state/presence", V1Operator::eq, "true") }, {}) },
            { sensor("12", "Hallway", "ZLLPresence") });
    // A rule belongs to the set-up when it has both the prefix and a condition on this motion
    // sensor. Each of the two rules has just one of these, so nothing may be found, read or
    // deleted.
    QVERIFY(MotionCompiler::existing("12", before).rules.empty());
    QVERIFY(!MotionCompiler::decompile("12", "Hallway", "13", before));
    QVERIFY(MotionCompiler::removal("12", before).isEmpty());

    MotionSetup setup = hallway();
    setup.stateSensorID = "50";
    V1Snapshot bridge = written(MotionCompiler::compile(setup), before);
    bridge.sensors.push_back(sensor("50", "VRK:Hallway state"));
    // The seven include rst, which has no condition on sensor 12 and can be tied to it just
    // through state sensor 50.
    QCOMPARE(MotionCompiler::existing("12", bridge).rules.size(), std::size_t(7));
    QCOMPARE(idsOf(MotionCompiler::existing("12", bridge).sensors), std::vector<std::string> { "50" });
    const SwitchPlan same = MotionCompiler::plan(setup, bridge);
    QVERIFY(same.isEmpty());
    QCOMPARE(same.keep.size(), std::size_t(7));

    // The sensor name is part of every rule name, so a rename replaces all seven rules, while the
    // state sensor is known by id and stays.
    MotionSetup renamed = setup;
    renamed.sensorName = "Hall";
    SwitchPlan plan = MotionCompiler::plan(renamed, bridge);
    QCOMPARE(plan.create.size(), std::size_t(7));
    QCOMPARE(plan.deleteRules.size(), std::size_t(7));
    QVERIFY(plan.createSensors.empty() && plan.deleteSensors.empty());

    MotionSetup fresh = setup;
    fresh.stateSensorID.reset();
    plan = MotionCompiler::plan(fresh, bridge);
    QCOMPARE(plan.createSensors.size(), std::size_t(1));
    QCOMPARE(idsOf(plan.deleteSensors), std::vector<std::string> { "50" });

    // Without an off delay no status is kept. mo1 and mo2 are replaced under the same names
    // because their write of status 1 is gone, and sensor 50 is deleted even though the set-up
    // still names it.
    MotionSetup staysOn = setup;
    staysOn.offAfterMinutes.reset();
    plan = MotionCompiler::plan(staysOn, bridge);
    QCOMPARE(names(plan.deleteRules),
        (std::vector<std::string> { "VRK:Hallway mo1", "VRK:Hallway mo1r", "VRK:Hallway mo2", "VRK:Hallway mo2r",
            "VRK:Hallway dim", "VRK:Hallway off", "VRK:Hallway rst" }));
    QCOMPARE(names(plan.create), (std::vector<std::string> { "VRK:Hallway mo1", "VRK:Hallway mo2" }));
    QCOMPARE(idsOf(plan.deleteSensors), std::vector<std::string> { "50" });

    const SwitchPlan removal = MotionCompiler::removal("12", bridge);
    QCOMPARE(removal.deleteRules.size(), std::size_t(7));
    QCOMPARE(idsOf(removal.deleteSensors), std::vector<std::string> { "50" });
    QVERIFY(removal.create.empty() && removal.keep.empty() && removal.createSensors.empty());
}

void TestMotionCompiler::readsBack_data()
{
    QTest::addColumn<MotionSetup>("written");
    QTest::addColumn<MotionSetup>("read");
    QTest::addColumn<bool>("inSync"); // what was read compiles to what is there

    MotionSetup suggested = hallway();
    MotionSetup suggestedRead = suggested;
    suggestedRead.stateSensorID = "50";
    QTest::newRow("suggested") << suggested << suggestedRead << true;

    MotionSetup scene = MotionSetup::suggested("12", "Hallway", "13", "3", std::string("day"));
    scene.stateSensorID = "50";
    QTest::newRow("day scene, known sensor") << scene << scene << true;

    // Brightness 0 is written as raw 1 and read as 1 percent, the empty slot leaves no rule, and a
    // delay of 0 becomes 1. The result is out of sync because the slot written as mo3 is now the
    // second and compiles to mo2, and 1 percent compiles to raw 3.
    MotionSetup lossy
        = bare({ motionSlot({ 7, 0, 0 }, { 7, 0, 0 }, MotionBrightness { 0 }), motionSlot({}, {}, MotionNothing {}),
                   motionSlot({ 23, 0, 0 }, { 1, 0, 0 }, MotionBrightness { 100 }) },
            0);
    lossy.dimFirst = true;
    MotionSetup lossyRead = lossy;
    lossyRead.timeSlots = { motionSlot(midnight, midnight, MotionBrightness { 1 }),
        motionSlot({ 23, 0, 0 }, { 1, 0, 0 }, MotionBrightness { 100 }) };
    lossyRead.offAfterMinutes = 1;
    lossyRead.stateSensorID = "50";
    lossyRead.lightLevelSensorID.reset(); // no darkness condition names it
    QTest::newRow("what changes on the way") << lossy << lossyRead << false;

    // Both flags live in conditions of mo rules, and without a slot action there is no such rule
    // to read them from. The plan is still empty, as neither flag changes the off and rst rules.
    // Group 4 comes back from the off action.
    MotionSetup flagsOnly = bare({}, std::nullopt);
    flagsOnly.timeSlots = { motionSlot(midnight, midnight, MotionNothing {}) };
    flagsOnly.offAfterMinutes = 3;
    flagsOnly.onlyWhenDark = true;
    flagsOnly.leaveManualLights = true;
    flagsOnly.groupID = "4";
    MotionSetup flagsRead = flagsOnly;
    flagsRead.timeSlots.clear();
    flagsRead.onlyWhenDark = false;
    flagsRead.leaveManualLights = false;
    flagsRead.lightLevelSensorID.reset(); // nothing names it
    flagsRead.stateSensorID = "50";
    QTest::newRow("no slot with an action") << flagsOnly << flagsRead << true;
}

void TestMotionCompiler::readsBack()
{
    QFETCH(MotionSetup, written);
    QFETCH(MotionSetup, read);
    QFETCH(bool, inSync);
    const V1Snapshot before = snapshot({},
        written.stateSensorID ? std::vector<V1Sensor> { sensor(*written.stateSensorID, "VRK:Hallway state") }
                              : std::vector<V1Sensor> {});
    // The full qualification is needed because the fetched variable of the same name hides the
    // function.
    const V1Snapshot bridge = automationtest::written(MotionCompiler::compile(written), before);
    // The sensor page may not know the light-level sensor: the darkness condition names it.
    const std::optional<MotionSetup> back = MotionCompiler::decompile("12", "Hallway", std::nullopt, bridge);
    QVERIFY(back);
    QCOMPARE(*back, read);
    // Applied again unchanged, the set-up is in sync.
    QCOMPARE(MotionCompiler::plan(*back, bridge).isEmpty(), inSync);
}

void TestMotionCompiler::readBackDetails()
{
    const std::string presence = "/sensors/12/state/presence";
    const auto motion = [&](std::string id, std::string tag, std::string_view body) {
        return rule(std::move(id), "VRK:Hallway " + tag, { cond(presence, V1Operator::eq, "true") },
            { act("/groups/7/action", body) });
    };
    const V1Snapshot bridge = snapshot({
        motion("1", "mo10", R"({"scene": "ten"})"),
        motion("2", "mo2", R"({"on": true, "bri": 1e300})"),
        motion("3", "mo1", R"({"bri": -4})"),
        motion("4", "mo1r", R"({"scene": "restore"})"),
        motion("5", "mo4", R"({"on": true})"),
        rule("6", "VRK:Hallway off", { cond(presence, V1Operator::ddx, "PT00:02:30") },
            { act("/groups/8/action", R"({"on": false})") }),
        rule("7", "VRK:Hallway off", { cond(presence, V1Operator::ddx, "PT00:09:00") }, {}),
    });
    const std::optional<MotionSetup> back = MotionCompiler::decompile("12", "Hallway", std::nullopt, bridge);
    QVERIFY(back);
    // Slots are ordered by number, 1, 2, 10, where text order would put 10 before 2. mo1r adds no
    // slot of its own, and mo4 has neither scene nor brightness and is left out. Brightness -4 is
    // bounded to 1 percent and 1e300 to 100.
    QCOMPARE(back->timeSlots,
        (std::vector<MotionSetup::Slot> { motionSlot(midnight, midnight, MotionBrightness { 1 }),
            motionSlot(midnight, midnight, MotionBrightness { 100 }),
            motionSlot(midnight, midnight, MotionScene { "ten" }) }));
    // The motion rules act on group 7 and the off rule on group 8; the motion rules win.
    QCOMPARE(back->groupID, std::string("7"));
    // Two and a half minutes read as 2, since whole minutes are kept, and the second off rule,
    // with 9 minutes, does not replace the first.
    QCOMPARE(back->offAfterMinutes, std::optional<std::int64_t>(2));
    QVERIFY(!back->dimFirst && !back->stateSensorID && !back->lightLevelSensorID);
}

VRK_TEST_GUILESS_MAIN(TestMotionCompiler)
#include "TestMotionCompiler.moc"
