/*
 * Tests the logic behind the switch editor: building actions, summarising table cells, editing
 * time slots, loading, templating and copying configurations, and judging a plan before and after
 * it is applied. The inputs are plain values or a home built offline from the JSON in dimmerHome,
 * so expected results follow from the rooms, scenes and rules written there. Small builders
 * assemble configurations from slots and bindings, and the data functions feed them to the test
 * functions row by row. Changing a name, id or rule in dimmerHome therefore shifts expectations in
 * several tests at once.
 */
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/switches/SwitchConfigLogic.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

// Registers the types with Qt's meta-type system so that they can serve as columns in the data
// tables and be read back with QFETCH. The macro specialises a Qt template, which is why it stands
// outside any namespace.
Q_DECLARE_METATYPE(pellanor::SwitchConfiguration)
Q_DECLARE_METATYPE(vantrelisk::AutoSwitchActionKind)
Q_DECLARE_METATYPE(vantrelisk::ConfigTemplate)

namespace configtest
{

// Two rooms with scenes, a room without any, a dimmer (sensor 8) that another app serves on 2002 and on a
// range of button 3's codes, and a rule of this program on it.
inline const char *dimmerHome = R"({
  "groups": {
    "1": {"name": "Living room", "type": "Room", "lights": ["1"]},
    "2": {"name": "Kitchen", "type": "Room", "lights": ["2"]},
    "4": {"name": "Attic", "type": "Room", "lights": []}
  },
  "lights": {"1": {"name": "Spot"}, "2": {"name": "Ceiling"}},
  "sensors": {
    "8": {"name": "Living dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {"buttonevent": 1002}},
    "9": {"name": "Hall dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {"buttonevent": 1002}}
  },
  "scenes": {
    "bright": {"name": "Bright", "type": "GroupScene", "group": "1", "lights": ["1"]},
    "relax": {"name": "Relax", "type": "GroupScene", "group": "1", "lights": ["1"]},
    "cook": {"name": "Cook", "type": "GroupScene", "group": "2", "lights": ["2"]}
  },
  "rules": {
    "1": {"name": "Dimmer on", "owner": "otherkey",
          "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "2002"},
                         {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
          "actions": [{"address": "/groups/2/action", "method": "PUT", "body": {"on": true}}]},
    "2": {"name": "Dimmer range", "owner": "otherkey",
          "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "gt", "value": "3000"},
                         {"address": "/sensors/8/state/buttonevent", "operator": "lt", "value": "3003"},
                         {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
          "actions": [{"address": "/groups/2/action", "method": "PUT", "body": {"on": false}}]},
    "3": {"name": "Gone", "owner": "otherkey", "status": "resourcedeleted",
          "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "4002"}],
          "actions": [{"address": "/groups/2/action", "method": "PUT", "body": {"on": false}}]},
    "4": {"name": "VRK: Living dimmer b1 short", "owner": "ownkey",
          "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
                         {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
          "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]}
  },
  "config": {"whitelist": {"otherkey": {"name": "Hue app#iPhone"}}}
})";

// Without an interval text the slot's interval stays empty, which means any time. Texts passed
// here must be ones V1TimeInterval::parse accepts, because the result is stored without a check.
SwitchTimeSlot slot(std::vector<SwitchAction> actions, const char *interval = nullptr)
{
    SwitchTimeSlot made;
    made.actions = std::move(actions);
    if (interval) {
        made.interval = V1TimeInterval::parse(interval);
    }
    return made;
}

// An empty list is allowed and gives a gesture with no slots, the state from which the slot
// editing test starts.
SwitchBinding binding(std::int64_t button, ButtonEventKind event, std::vector<SwitchTimeSlot> list)
{
    return SwitchBinding { .button = button, .event = event, .timeSlots = std::move(list) };
}

// Fills the configuration through setBinding() instead of writing to bindings directly, so the
// configuration's own rules decide what is kept. A binding without actions, for instance, is
// dropped, as the end of slotEditsAndWarnings() shows. Sensor 8 is the dimmer that the rules in
// dimmerHome refer to.
SwitchConfiguration config(std::vector<SwitchBinding> bindings)
{
    SwitchConfiguration made { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    for (SwitchBinding &one : bindings) {
        made.setBinding(std::move(one));
    }
    return made;
}

// Condenses the slots to one text apiece, made of the interval and the number of actions, so a
// whole binding can be compared at once. A slot from 07:00 to 20:00 with two actions reads
// "07:00–20:00 2", and one without an interval reads "any 2".
QStringList intervals(const SwitchBinding &binding)
{
    QStringList out;
    for (const SwitchTimeSlot &one : binding.timeSlots) {
        out << (one.interval ? toQString(one.interval->description()) : u"any"_s) + u" "_s
                + QString::number(one.actions.size());
    }
    return out;
}

// Makes a rule that only has to be counted or looked up by id, so its conditions and actions are
// empty. The name carries the same "VRK: " prefix as rule 4 in dimmerHome.
V1Rule appRule(int index)
{
    return V1Rule::make(std::to_string(index), "VRK: r" + std::to_string(index), "enabled", false, {}, {});
}

}

using namespace configtest;

// Qt Test runs the private slots as tests and pairs a function with the one of the same name
// ending in _data, which supplies its rows. The class has no fields, so tests pass nothing to one
// another and those that need a home build their own.
class TestSwitchConfigLogic : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup() after each test function and, where there is a table, after each
    // row, so posted events are dealt with before the next row starts.
    void cleanup() { testsupport::drainPostedEvents(); }
    void kindPickerBuildsAfresh_data();
    void kindPickerBuildsAfresh();
    void percentagesAndSteps();
    void cells_data();
    void cells();
    void foreignCodesAndConflicts();
    void coverageGaps_data();
    void coverageGaps();
    void slotEditsAndWarnings();
    void loading();
    void footer_data();
    void footer();
    void rollBackSentence();
    void templates_data();
    void templates();
    void copyKeepsButtonsThisSwitchHas();
    void reviewTitlesAndPlaceholders();
};

// Changing the kind carries over the group and nothing else: scenes and step sizes start from
// defaults.
void TestSwitchConfigLogic::kindPickerBuildsAfresh_data()
{
    QTest::addColumn<SwitchAction>("current");
    QTest::addColumn<AutoSwitchActionKind>("kind");
    QTest::addColumn<SwitchAction>("made");
    QTest::newRow("recall to toggle keeps the room, drops the scene")
        << SwitchAction(SwitchRecall { "2", "cook" }) << AutoSwitchActionKind::toggle
        << SwitchAction(SwitchToggle { "2", std::nullopt });
    // The toggle remembers "relax", yet the recall gets "bright", the first scene of room 1.
    QTest::newRow("back to recall takes the room's first scene, not the old one")
        << SwitchAction(SwitchToggle { "1", std::string("relax") }) << AutoSwitchActionKind::recall
        << SwitchAction(SwitchRecall { "1", "bright" });
    QTest::newRow("all off to toggle works on all lights")
        << SwitchAction(SwitchAllOff {}) << AutoSwitchActionKind::toggle << SwitchAction(SwitchToggle { "0", std::nullopt });
    // A custom action names no group, so the picker's first one is used. That is 4, Attic, which
    // comes first by name though not by id.
    QTest::newRow("custom to on takes the first picker group")
        << SwitchAction(SwitchCustom {}) << AutoSwitchActionKind::on << SwitchAction(SwitchOn { "4" });
    // The old step of -200 affects neither the sign nor the size of the new one.
    QTest::newRow("dim to brighten is a fresh step")
        << SwitchAction(SwitchDim { "1", -200 }) << AutoSwitchActionKind::dimUp << SwitchAction(SwitchDim { "1", 56 });
    QTest::newRow("cycle of a room without scenes")
        << SwitchAction(SwitchOff { "4" }) << AutoSwitchActionKind::cycle
        << SwitchAction(SceneCycle { "4", {}, false, 10, true, std::nullopt });
    // 127 is half of the 254 scale, the value truncatedPercent() shows as 50.
    QTest::newRow("brightness") << SwitchAction(SwitchOn { "2" }) << AutoSwitchActionKind::brightness
                                << SwitchAction(SwitchBrightness { "2", 127 });
}

void TestSwitchConfigLogic::kindPickerBuildsAfresh()
{
    QFETCH(SwitchAction, current);
    QFETCH(AutoSwitchActionKind, kind);
    QFETCH(SwitchAction, made);
    // The context is taken from world, so world is declared first and outlives it.
    editortest::OfflineHome world(dimmerHome);
    const AutomationContext ctx = world.context();
    const SwitchAction result = makeSwitchAction(kind, ctx, kindPickerGroup(ctx, current), current);
    QVERIFY(result == made);
    // Reading the kind back from the finished action checks that the choice survives the round
    // trip, not just that the fields match.
    QCOMPARE(switchActionKind(result), kind);
}

// Percentages are taken of 254 and cut towards zero: 56 * 100 / 254 is 22.04 and gives 22, while
// -5 gives -1.97 and so -1. Multiplying the largest 64-bit value by 100 would overflow, so the
// expected figure divides first. That value leaves a remainder of 127 when divided by 254, and 127
// * 100 / 254 supplies the 50 added at the end.
void TestSwitchConfigLogic::percentagesAndSteps()
{
    QCOMPARE(truncatedPercent(127), 50);
    QCOMPARE(truncatedPercent(56), 22);
    QCOMPARE(truncatedPercent(254), 100);
    QCOMPARE(truncatedPercent(1), 0);
    QCOMPARE(truncatedPercent(-5), -1);
    // Values no bridge sends still give a figure instead of overflowing.
    QCOMPARE(truncatedPercent(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max() / 254 * 100 + 50);
    // The first argument gives the size and the second only the direction, with 0 counting as
    // upwards. The size is cut to a whole number and held between 1 and 254, so 5.9 with -56
    // becomes -5 and 0.2 becomes 1. NaN and infinity fall back to 1. They and 1e300 must be caught
    // before the conversion, since casting a double that does not fit an integer is undefined
    // behaviour.
    QCOMPARE(dimStepAt(5.9, -56), -5);
    QCOMPARE(dimStepAt(0.2, 0), 1);
    QCOMPARE(dimStepAt(std::numeric_limits<double>::quiet_NaN(), -3), -1);
    QCOMPARE(dimStepAt(std::numeric_limits<double>::infinity(), 7), 1);
    QCOMPARE(dimStepAt(1e300, 7), 254);

    editortest::OfflineHome world(dimmerHome);
    const AutomationContext ctx = world.context();
    // "bright" is already in the cycle, which leaves "relax" as the room's next unused scene.
    QCOMPARE(nextCycleScene(ctx, SceneCycle { "1", { "bright" }, false, {}, false, {} }), std::string("relax"));
    // Every scene of the room in use: the first of the others, used or not.
    QCOMPARE(nextCycleScene(ctx, SceneCycle { "1", { "relax", "bright" }, false, {}, false, {} }), std::string("cook"));
}

// A cell is one button and one gesture. The slot count is 0 for a single any-time slot, so the
// number tells whether a slot label is due and not how many slots exist.
void TestSwitchConfigLogic::cells_data()
{
    QTest::addColumn<SwitchConfiguration>("configuration");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<bool>("autoStop");
    QTest::addColumn<bool>("otherApp");
    // The gestures travel through the table as int columns, and cells() casts them back to
    // ButtonEventKind.
    const auto press = int(ButtonEventKind::shortRelease);
    const auto release = int(ButtonEventKind::longRelease);
    // Summaries of both slots are joined in slot order. The home has no scene "gone", so it reads
    // as deleted. The cycle lists three scenes, and its flag set to true adds one more step, which
    // makes 4.
    QTest::newRow("two slots, summaries of both")
        << config({ binding(1, ButtonEventKind::shortRelease,
               { slot({ SwitchToggle { "1", {} }, SwitchRecall { "1", "gone" } }, "T07:00:00/T20:00:00"),
                   slot({ SceneCycle { "2", { "cook", "x", "y" }, true, {}, false, {} } }, "T20:00:00/T07:00:00") }) })
        << 1 << press << u"Toggle Living room · Deleted scene · Cycle 4 scenes"_s << 2 << false << false;
    QTest::newRow("one timed slot still counts")
        << config({ binding(1, ButtonEventKind::shortRelease, { slot({ SwitchBrightness { "0", 254 } }, "T07:00:00/T20:00:00") }) })
        << 1 << press << u"100%"_s << 1 << false << false;
    // The step of -10 makes this "Dim" although group 9 does not exist in the home, and the custom
    // action shows how many bridge actions it holds.
    QTest::newRow("any-time slot has no slot label")
        << config({ binding(1, ButtonEventKind::shortRelease,
               { slot({ SwitchDim { "9", -10 }, SwitchCustom { { V1Action(), V1Action() } }, SwitchAllOff {} }) }) })
        << 1 << press << u"Dim · Custom (2) · All off"_s << 0 << false << false;
    // Nothing is bound to the long release itself; the mark comes from the dimming on the same
    // button's hold. The other app's range ends below 3003, the code of this gesture, so the last
    // column stays false.
    QTest::newRow("hold dims: long press stops on its own")
        << config({ binding(3, ButtonEventKind::repeat, { slot({ SwitchDim { "1", 30 } }) }) }) << 3 << release
        << QString() << 0 << true << false;
    // A step of 0 still counts as dimming here.
    QTest::newRow("instant press brightens: the same")
        << config({ binding(3, ButtonEventKind::initialPress, { slot({ SwitchDim { "1", 0 } }) }) }) << 3 << release
        << QString() << 0 << true << false;
    // Button 3's press has code 3002, which lies inside the range of rule 2.
    QTest::newRow("dimming hold marks no other column; the range marks button 3's press")
        << config({ binding(3, ButtonEventKind::repeat, { slot({ SwitchDim { "1", 30 } }) }) }) << 3 << press
        << QString() << 0 << false << true;
    QTest::newRow("other app on 2002") << config({}) << 2 << press << QString() << 0 << false << true;
    // Rule 4 does bind button 1 on the bridge, but the summary is drawn from the configuration
    // passed in, which is empty here.
    QTest::newRow("our own rule and a deleted one mark nothing") << config({}) << 1 << press << QString() << 0 << false
                                                                 << false;
    QTest::newRow("button 4's deleted rule") << config({}) << 4 << press << QString() << 0 << false << false;
}

void TestSwitchConfigLogic::cells()
{
    QFETCH(SwitchConfiguration, configuration);
    QFETCH(int, button);
    QFETCH(int, event);
    editortest::OfflineHome world(dimmerHome);
    // The codes are worked out from the snapshot beforehand and handed to cellContent(), which
    // only has to look up the cell's own code.
    const std::set<std::int64_t> foreign = foreignCodes(world.store.snapshot(), "8");
    const SwitchCellContent content = cellContent(world.context(), configuration, button, ButtonEventKind(event), foreign);
    QFETCH(QString, summary);
    QFETCH(int, slotCount);
    QFETCH(bool, autoStop);
    QFETCH(bool, otherApp);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(content, (SwitchCellContent { summary, slotCount, autoStop, otherApp }));
}

void TestSwitchConfigLogic::foreignCodesAndConflicts()
{
    editortest::OfflineHome world(dimmerHome);
    const V1Snapshot &snapshot = world.store.snapshot();
    // Both bounds of the range are exclusive, so "gt 3000" with "lt 3003" yields 3001 and 3002.
    // Missing on purpose are 1002, which belongs to this program's rule, and 4002, whose rule has
    // the status "resourcedeleted".
    QCOMPARE(foreignCodes(snapshot, "8"), (std::set<std::int64_t> { 2002, 3001, 3002 }));
    QVERIFY(foreignCodes(snapshot, "9").empty());

    // The callout lists the deleted rule too, never this program's.
    const auto names = [&snapshot](std::int64_t button) {
        QStringList out;
        for (const V1Rule &rule : conflictRules(snapshot, "8", button)) {
            out << toQString(rule.name) + u" "_s + conflictGesture(rule, "8");
        }
        return out;
    };
    QCOMPARE(names(1), QStringList());
    QCOMPARE(names(2), QStringList { u"Dimmer on Press"_s });
    // The range spans more than one code of the button, so no single gesture can be named and the
    // label is "Any".
    QCOMPARE(names(3), QStringList { u"Dimmer range Any"_s });
    // 4002 appears here although foreignCodes() leaves it out: a cell mark and the callout treat
    // deleted rules differently.
    QCOMPARE(names(4), QStringList { u"Gone Press"_s });
}

// Gaps are measured in quarter hours and written as from–to. The end of the day is written 00:00,
// so a gap reaching midnight reads "20:00–00:00" and a wholly uncovered day "00:00–00:00".
void TestSwitchConfigLogic::coverageGaps_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("gaps");
    QTest::newRow("day only") << QStringList { u"T07:00:00/T20:00:00"_s }
                              << QStringList { u"00:00–07:00"_s, u"20:00–00:00"_s };
    QTest::newRow("day and night") << QStringList { u"T07:00:00/T20:00:00"_s, u"T20:00:00/T07:00:00"_s }
                                   << QStringList();
    // The quarter from 07:00 to 07:15 is only partly covered by a start at 07:10, so it counts as
    // open and the gap runs on to 07:15.
    QTest::newRow("start inside a quarter leaves that quarter open")
        << QStringList { u"T07:10:00/T20:00:00"_s } << QStringList { u"00:00–07:15"_s, u"20:00–00:00"_s };
    QTest::newRow("from equals to covers nothing") << QStringList { u"T08:00:00/T08:00:00"_s }
                                                   << QStringList { u"00:00–00:00"_s };
    // The slot covers both ends of the day, which leaves one gap in the middle.
    QTest::newRow("across midnight, weekdays ignored")
        << QStringList { u"W124/T22:00:00/T06:00:00"_s } << QStringList { u"06:00–22:00"_s };
}

void TestSwitchConfigLogic::coverageGaps()
{
    QFETCH(QStringList, texts);
    std::vector<V1TimeInterval> parsed;
    for (const QString &text : texts) {
        // The result is dereferenced unchecked, so a row's texts have to be valid intervals.
        parsed.push_back(*V1TimeInterval::parse(toStdString(text)));
    }
    // The namespace is needed: inside this class the bare name would find the test function
    // coverageGaps() instead.
    QTEST(vantrelisk::coverageGaps(parsed), "gaps");
}

// The editing helpers return the changed binding, and the test assigns it back step by step. Later
// expectations build on earlier edits, so the order of the steps matters.
void TestSwitchConfigLogic::slotEditsAndWarnings()
{
    const SwitchAction toggle = SwitchToggle { "1", {} };
    // Adding to an empty gesture makes one any-time slot; a second add goes to the first slot.
    SwitchBinding edited = bindingWithAction(binding(1, ButtonEventKind::shortRelease, {}), toggle);
    QCOMPARE(intervals(edited), QStringList { u"any 1"_s });
    QCOMPARE(slotWarnings(edited), SlotWarnings {});

    // Splitting an any-time slot turns it into a day and a night slot that both hold its action.
    // Together they cover 24 hours, hence no warning.
    edited = bindingWithTimeSlot(edited);
    QCOMPARE(intervals(edited), (QStringList { u"07:00–20:00 1"_s, u"20:00–07:00 1"_s }));
    // The second slot repeats the first one's action but must have its own id, or the two could
    // not be told apart.
    QVERIFY(edited.timeSlots[0].id != edited.timeSlots[1].id);
    QCOMPARE(slotWarnings(edited), SlotWarnings {});
    // From the third slot on, a new one starts empty and may overlap the others.
    edited = bindingWithTimeSlot(edited);
    QCOMPARE(intervals(edited), (QStringList { u"07:00–20:00 1"_s, u"20:00–07:00 1"_s, u"22:00–06:00 0"_s }));
    edited = bindingWithAction(edited, SceneCycle { "1", {}, false, {}, false, {} });
    QCOMPARE(intervals(edited).first(), u"07:00–20:00 2"_s);
    // With toggles alone no warning appeared; the cycle just added to the first of several slots
    // is what sets this one.
    QVERIFY(slotWarnings(edited).cycleSensor);

    // Only the start of the second slot moves, as no new end is given. Once the third slot is
    // removed, the hour between 20:00 and 21:00 is covered by nothing.
    edited = bindingWithTime(edited, 1, V1TimeOfDay { 21, 0, 0 }, std::nullopt);
    edited = bindingWithoutSlot(edited, 2);
    QCOMPARE(intervals(edited), (QStringList { u"07:00–20:00 2"_s, u"21:00–07:00 1"_s }));
    QCOMPARE(slotWarnings(edited).gaps, std::optional(u"Nothing happens 20:00–21:00."_s));
    // The last slot left is for any time.
    QCOMPARE(intervals(bindingWithoutSlot(edited, 0)), QStringList { u"any 1"_s });

    // An any-time slot beside a timed one sets the second warning. No gap is reported, because the
    // any-time slot covers the whole day by itself.
    SwitchBinding mixed = binding(1, ButtonEventKind::shortRelease, { slot({ toggle }), slot({ toggle }, "T07:00:00/T08:00:00") });
    QCOMPARE(slotWarnings(mixed), (SlotWarnings { std::nullopt, true, false }));

    // A time slot on a gesture without actions leaves nothing the configuration keeps.
    SwitchConfiguration configuration = config({});
    configuration.setBinding(bindingWithTimeSlot(binding(1, ButtonEventKind::shortRelease, {})));
    QVERIFY(configuration.bindings.empty());
}

// The arguments after the device name are the configuration held from an earlier load, a starting
// configuration, the button to focus, and the button and gesture selected so far.
void TestSwitchConfigLogic::loading()
{
    editortest::OfflineHome world(dimmerHome);
    const V1Snapshot &snapshot = world.store.snapshot();
    SwitchConfigLoad first = loadSwitchConfig(snapshot, "8", "Device", std::nullopt, std::nullopt, std::nullopt, 1,
        ButtonEventKind::shortRelease);
    QCOMPARE(first.config, first.original);
    // The name in the snapshot wins over the device name "Device".
    QCOMPARE(first.config.switchName, std::string("Living dimmer"));
    // Sensor 8 has four rules, but only the one of this program turns into a binding.
    QCOMPARE(first.config.bindings.size(), std::size_t(1));

    // A switch the snapshot lacks loads under the device's name; a starting configuration counts as edits, only
    // on the first load, and a focus on a button whose one gesture is hold selects hold.
    const SwitchConfiguration starting = [] {
        SwitchConfiguration made { .sensorID = "77", .switchName = "Porch", .bindings = {} };
        made.setBinding(binding(2, ButtonEventKind::repeat, { slot({ SwitchDim { "1", 56 } }) }));
        return made;
    }();
    SwitchConfigLoad focused = loadSwitchConfig(
        snapshot, "77", "Porch device", std::nullopt, starting, 2, 1, ButtonEventKind::shortRelease);
    // The original is what the bridge holds, here nothing but a name, while the shown
    // configuration is the starting one. The difference between them is what makes it count as
    // edited.
    QCOMPARE(focused.original.switchName, std::string("Porch device"));
    QCOMPARE(focused.config, starting);
    QCOMPARE(focused.selButton, 2);
    QCOMPARE(focused.selEvent, ButtonEventKind::repeat);
    SwitchConfigLoad reload = loadSwitchConfig(
        snapshot, "77", "Porch device", focused.config, starting, 2, 2, ButtonEventKind::longRelease);
    // A held configuration is passed this time, so the starting one is not applied again and
    // nothing counts as edited.
    QCOMPARE(reload.config, reload.original);
    QCOMPARE(reload.selEvent, ButtonEventKind::longRelease); // no gesture configured: the selection stays
}

// The status counts rules only, while the review button also depends on sensor changes and on the
// limit of 250 rules.
void TestSwitchConfigLogic::footer_data()
{
    QTest::addColumn<int>("create");
    QTest::addColumn<int>("remove");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<int>("rulesNow");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("overLimit");
    QTest::addColumn<bool>("review");
    QTest::newRow("only kept rules: in sync") << 0 << 0 << 3 << 0 << 10 << false << u"In sync with the bridge"_s
                                              << false << false;
    // One sensor to delete makes the plan worth reviewing even though the status shows 0 to add
    // and 0 to remove.
    QTest::newRow("sensor change only is not empty")
        << 0 << 0 << 2 << 1 << 10 << false << u"0 to add · 0 to remove · 2 unchanged"_s << false << true;
    QTest::newRow("exactly 250 afterwards and meanwhile")
        << 2 << 0 << 0 << 0 << 248 << true << u"2 to add · 0 to remove · 0 unchanged"_s << false << true;
    // 248 + 3 is 251, one too many, which also switches the review off. In the row below, the
    // count peaks at 250 + 4 = 254 before the deletions bring it back to 250.
    QTest::newRow("251 afterwards") << 3 << 0 << 0 << 0 << 248 << true << u"3 to add · 0 to remove · 0 unchanged"_s
                                    << true << false;
    // 250 once done, but the new rules are created before the old ones go.
    QTest::newRow("creating first passes the limit")
        << 4 << 4 << 0 << 0 << 250 << true << u"4 to add · 4 to remove · 0 unchanged"_s << true << false;
}

void TestSwitchConfigLogic::footer()
{
    QFETCH(int, create);
    QFETCH(int, remove);
    QFETCH(int, keep);
    QFETCH(int, sensors);
    QFETCH(int, rulesNow);
    QFETCH(bool, edited);
    // The footer works from the number of entries in the plan, so bare rules and sensors are
    // enough. The offsets 100 and 200 keep the ids of the three rule lists apart.
    SwitchPlan plan;
    for (int index = 0; index < create; ++index) {
        plan.create.push_back(appRule(index));
    }
    for (int index = 0; index < remove; ++index) {
        plan.deleteRules.push_back(appRule(100 + index));
    }
    for (int index = 0; index < keep; ++index) {
        plan.keep.push_back(appRule(200 + index));
    }
    for (int index = 0; index < sensors; ++index) {
        plan.deleteSensors.push_back(V1Sensor {});
    }
    const SwitchConfiguration original = config({});
    const SwitchConfiguration shown
        = edited ? config({ binding(1, ButtonEventKind::shortRelease, { slot({ SwitchAllOff {} }) }) }) : original;
    const SwitchFooterState state = footerState(plan, std::size_t(rulesNow), shown, original, true);
    QTEST(state.status, "status");
    QTEST(state.overLimit, "overLimit");
    QTEST(state.reviewEnabled, "review");
    QCOMPARE(state.inSync, plan.isEmpty());
    // The projected number is the final one, not the peak on the way: 250 in the last row,
    // although that row is over the limit.
    QCOMPARE(state.projected, rulesNow - remove + create);
    QCOMPARE(state.closeTitle, edited ? u"Cancel"_s : u"Done"_s);
    QCOMPARE(state.revertEnabled, edited);
    // With no original to compare against, the title is "Cancel" whether or not the row is edited.
    QCOMPARE(footerState(plan, std::size_t(rulesNow), shown, std::nullopt, false).closeTitle, u"Cancel"_s);
    QCOMPARE(overLimitText, u"Would exceed 250 rules"_s);
}

// A rollback is recognised by comparing the report with the plan: there are errors, and fewer
// rules were created than planned. The title depends on the errors alone, so it cannot tell a
// rollback from a failed deletion.
void TestSwitchConfigLogic::rollBackSentence()
{
    SwitchPlan plan;
    plan.create = { appRule(1), appRule(2) };
    plan.deleteRules = { appRule(3) };
    V1Datastore::ApplyReport clean;
    clean.createdRules = { "30", "31" };
    clean.deletedRules = { "3" };
    QVERIFY(!reportRolledBack(clean, plan));
    QCOMPARE(reportTitle(clean), u"Applied"_s);
    // The counts come from the report and not the plan, and the sentence keeps its plural for 1.
    QCOMPARE(reportCounts(clean), u"Created 2 rules and 0 sensors, removed 1 rules and 0 sensors, kept 0."_s);

    // The second rule failed: what was made is gone again and nothing was deleted.
    V1Datastore::ApplyReport rolledBack;
    rolledBack.errors = { "Rule “VRK: r2”: Rule engine full" };
    QVERIFY(reportRolledBack(rolledBack, plan));
    QCOMPARE(reportTitle(rolledBack), u"Applied with problems"_s);
    // Both rules made, a deletion failed: the new rules stand, so nothing was rolled back.
    V1Datastore::ApplyReport deletionFailed;
    deletionFailed.createdRules = { "30", "31" };
    deletionFailed.errors = { "Delete rule 3: gone" };
    QVERIFY(!reportRolledBack(deletionFailed, plan));
}

// Expected bindings are written as the binding's id, made of button and gesture, followed by the
// summary of its action. The room is always 2, Kitchen, as templates() passes it.
void TestSwitchConfigLogic::templates_data()
{
    QTest::addColumn<ConfigTemplate>("chosen");
    QTest::addColumn<QStringList>("scenes");
    QTest::addColumn<QList<int>>("controlIDs");
    QTest::addColumn<QStringList>("bindings");
    QTest::newRow("classic on one button") << ConfigTemplate::classic << QStringList { u"a"_s, u"b"_s }
                                           << QList<int> { 1 } << QStringList { u"1-short_release Cycle 2 scenes"_s };
    QTest::newRow("no control ids is button 1") << ConfigTemplate::classic << QStringList() << QList<int>()
                                                << QStringList { u"1-short_release Cycle 0 scenes"_s };
    // Four scenes are offered, but the cycle takes no more than three.
    QTest::newRow("classic dimmer") << ConfigTemplate::classic << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s }
                                    << QList<int> { 1, 2, 3, 4 }
                                    << QStringList { u"1-short_release Cycle 3 scenes"_s, u"2-repeat Brighten"_s,
                                           u"2-short_release Brighten"_s, u"3-repeat Dim"_s, u"3-short_release Dim"_s,
                                           u"4-short_release Off: Kitchen"_s, u"4-long_release All off"_s };
    QTest::newRow("toggle and dim without scenes")
        << ConfigTemplate::toggleDim << QStringList() << QList<int> { 1, 2, 3, 4 }
        << QStringList { u"1-short_release Toggle Kitchen"_s, u"2-repeat Brighten"_s, u"3-repeat Dim"_s,
               u"4-short_release Cycle 0 scenes"_s };
    // Scenes are dealt to buttons in order: 2 gets "cook" and 5 gets "x", which the home lacks.
    // Buttons 7 and 9 have no scene left and get no binding.
    QTest::newRow("a scene per button, by position")
        << ConfigTemplate::scenesOnly << QStringList { u"cook"_s, u"x"_s } << QList<int> { 2, 5, 7, 9 }
        << QStringList { u"2-short_release Cook"_s, u"5-short_release Deleted scene"_s };
    QTest::newRow("smart button") << ConfigTemplate::smartButton << QStringList { u"cook"_s } << QList<int> { 1 }
                                  << QStringList { u"1-short_release Toggle Kitchen"_s, u"1-repeat Brighten"_s };
}

void TestSwitchConfigLogic::templates()
{
    QFETCH(ConfigTemplate, chosen);
    QFETCH(QStringList, scenes);
    QFETCH(QList<int>, controlIDs);
    editortest::OfflineHome world(dimmerHome);
    const AutomationContext ctx = world.context();
    std::vector<std::string> sceneIDs;
    for (const QString &scene : scenes) {
        sceneIDs.push_back(toStdString(scene));
    }
    // This long release on button 3 must be gone afterwards. No row expects it, so the size check
    // below would fail if the template merged instead of replacing.
    const SwitchConfiguration before
        = config({ binding(3, ButtonEventKind::longRelease, { slot({ SwitchAllOff {} }) }) });
    const SwitchConfiguration made
        = templatedConfig(before, chosen, "2", sceneIDs, std::vector<int>(controlIDs.begin(), controlIDs.end()));
    QStringList shown;
    for (const SwitchBinding &one : made.bindings) {
        QCOMPARE(one.timeSlots.size(), std::size_t(1));
        QVERIFY(!one.timeSlots.front().interval);
        shown << toQString(one.id()) + u' ' + actionSummary(ctx, one.timeSlots.front().actions.front());
    }
    QFETCH(QStringList, bindings);
    // Equal sizes plus a search for each expected text compare the bindings without depending on
    // their order.
    QCOMPARE(shown.size(), bindings.size());
    for (const QString &one : bindings) {
        QVERIFY2(shown.contains(one), qPrintable(one + u" in "_s + shown.join(u", "_s)));
    }
    QCOMPARE(made.sensorID, before.sensorID);
    QCOMPARE(made.switchName, before.switchName);
    // The raw value must lead back to the same template, so it can stand for the choice outside
    // the program's types.
    QCOMPARE(configTemplateFromRaw(rawValue(chosen)), std::optional(chosen));
}

// The source goes through compiling, loading and reading first, so the copy starts from what a
// bridge would hold and not from the configuration written here.
void TestSwitchConfigLogic::copyKeepsButtonsThisSwitchHas()
{
    SwitchConfiguration source { .sensorID = "9", .switchName = "Hall dimmer", .bindings = {} };
    source.setBinding(binding(1, ButtonEventKind::shortRelease,
        { slot({ SceneCycle { "1", { "bright", "relax" }, false, 10, true, {} } }, "T07:00:00/T20:00:00"),
            slot({ SwitchOff { "1" } }, "T20:00:00/T07:00:00") }));
    source.setBinding(binding(2, ButtonEventKind::repeat, { slot({ SwitchDim { "1", 56 } }) }));
    editortest::OfflineHome world(dimmerHome);
    // The source's rules as the bridge would hold them, its cycle with a state sensor of its own.
    const CompiledObjects compiled = SwitchCompiler::compile(source);
    JSONValue full = vrktest::json(dimmerHome);
    JSONValue rules = JSONObject {};
    JSONValue sensors = *full.find("sensors");
    // The source has one cycle and so one state sensor, which is stored under id 60. The rules are
    // written inside the sensor loop and rely on there being exactly one: none would leave them
    // out, and two would write them twice.
    int id = 50;
    for (const PlannedSensor &sensor : compiled.sensors) {
        sensors.set("60", sensor.body);
        for (const V1Rule &rule : compiled.rules) {
            // Compiled rules refer to a sensor that does not exist yet by its key. Resolving puts
            // the real id 60 in its place, as applying the plan to a bridge would have to.
            const std::optional<V1Rule> resolved = SwitchPlan::resolve(rule, { { sensor.key, "60" } });
            rules.set(std::to_string(id++), resolved->body(true));
        }
    }
    // The rules are replaced as a whole, so those of dimmerHome are gone and only the source's
    // remain. The sensors started as a copy and still include 8 and 9.
    full.set("rules", rules);
    full.set("sensors", sensors);
    world.store.loadOffline(full);
    const SwitchReading reading = SwitchReader::read("9", world.store.snapshot());
    QCOMPARE(reading.gestures.size(), std::size_t(2));

    // Only button 1 is passed as present, so the hold on button 2 is left behind. The sensor id
    // stays that of the target, not of the source.
    const SwitchConfiguration copied = copiedConfig(config({}), reading, { 1 });
    QCOMPARE(copied.sensorID, std::string("8"));
    QCOMPARE(copied.bindings.size(), std::size_t(1));
    const SwitchBinding &pressed = copied.bindings.front();
    QCOMPARE(intervals(pressed), (QStringList { u"07:00–20:00 1"_s, u"20:00–07:00 1"_s }));
    const auto &cycle = std::get<SceneCycle>(pressed.timeSlots.front().actions.front());
    QCOMPARE(cycle.scenes, (std::vector<std::string> { "bright", "relax" }));
    // The cycle read from the source has sensor 60 behind it. Carrying that over would make two
    // switches advance the same cycle state.
    QVERIFY(!cycle.stateSensor);

    // A source without readable gestures empties this configuration.
    const SwitchConfiguration emptied = copiedConfig(
        config({ binding(1, ButtonEventKind::repeat, { slot({ SwitchAllOff {} }) }) }), SwitchReader::read("9", V1Snapshot {}), { 1 });
    // Button 1 exists and had a gesture, but copying replaces the bindings instead of merging
    // them.
    QVERIFY(emptied.bindings.empty());
}

void TestSwitchConfigLogic::reviewTitlesAndPlaceholders()
{
    QCOMPARE(reviewSectionTitle(0, 1), u"Create 1 state sensor"_s);
    QCOMPARE(reviewSectionTitle(0, 2), u"Create 2 state sensors"_s);
    QCOMPARE(reviewSectionTitle(1, 1), u"Create 1 rule"_s);
    QCOMPARE(reviewSectionTitle(1, 2), u"Create 2 rules"_s);
    // The two sections for removals keep the plural even for 1, unlike those for creation.
    QCOMPARE(reviewSectionTitle(2, 1), u"Remove 1 Vantrelisk rules"_s);
    QCOMPARE(reviewSectionTitle(3, 3), u"Remove 3 Vantrelisk sensors"_s);
    QCOMPARE(reviewSectionTitle(4, 1), u"Keep 1 unchanged"_s);

    editortest::OfflineHome world(dimmerHome);
    // A cycle has to remember its position, so planning it yields a state sensor along with the
    // rules.
    SwitchConfiguration cycling = config({ binding(1, ButtonEventKind::shortRelease,
        { slot({ SceneCycle { "1", { "bright", "relax" }, false, {}, false, {} } }) }) });
    const SwitchPlan plan = SwitchCompiler::plan(cycling, world.store.snapshot());
    QCOMPARE(plan.createSensors.size(), std::size_t(1));
    // The planned sensor is not in the snapshot yet, so the describer is given the plan as well
    // and can name it.
    const V1Describer describer = reviewDescriber(world.store.snapshot(), plan);
    const std::string sensorName = plan.createSensors.front().name;
    bool named = false;
    for (const V1Rule &rule : plan.create) {
        named = named || plainText(describer.summarize(rule).sentence()).find(sensorName) != std::string::npos;
    }
    // It is enough that one of the rules mentions the sensor by name; on failure the name looked
    // for is printed.
    QVERIFY2(named, sensorName.c_str());
}

// Q_OBJECT is used in a .cpp here, so the output of moc has to be included below, after the class
// definition it refers to.
VRK_TEST_MAIN(TestSwitchConfigLogic)
#include "TestSwitchConfigLogic.moc"
#include "features/automation/switches/SwitchActionMetaType.h"
