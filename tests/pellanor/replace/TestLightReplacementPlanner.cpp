/*
 * Checks what LightReplacementPlanner::plan works out when one light takes over from another, with
 * snapshots built from a JSON fixture, so no bridge is contacted. Most tests build a snapshot with
 * house(), plan from "od" to "nd", then look up single changes by id and compare body, undo and
 * notes with literal JSON. plan takes two snapshots: the first supplies the old light's data, the
 * second stands for the bridge as it is now, and passing one snapshot twice means a live
 * replacement. The expected values depend on the ids and the order in house.json, so an edit there
 * has to be matched here. The last tests call the planner's small helpers directly.
 */
#include <QFile>
#include <QTest>

#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/LightReplacementPlanner.h"
#include "pellanor/replace/ReplaceTestSupport.h"
#include "pellanor/replace/ReplacementJournal.h"

using namespace pellanor;
using replacetest::parsed;
using Category = ReplacementChange::Category;

namespace
{

// Desk ("od": two light outputs, an entertainment service, a motion candidate; classic light 5) in every kind of
// place, and a white-ambiance bulb ("nd", classic light 12) in another room.
JSONValue houseDocument()
{
    // VRK_FIXTURES_DIR has to be a string literal supplied by the build, because it is joined to
    // the path at compile time.
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/replace/house.json"));
    // Throws because QVERIFY would not fit here: it leaves with a plain return, and this function
    // has to return a value.
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("house fixture missing");
    }
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid while parsed reads it.
    return parsed(file.readAll().constData());
}

// Builds a new snapshot on each call, through the same entry point that reads a saved backup. The
// result is dereferenced directly, so the fixture has to stay a document that fromBackup accepts.
BridgeSnapshot house()
{
    return *BridgeSnapshot::fromBackup(houseDocument());
}

// Returns a reference into plan.changes, so the plan has to outlive it and must not be reassigned
// while the reference is in use. An absent id throws with the id in the message; use hasChange
// where absence is a valid outcome.
const ReplacementChange &changeNamed(const ReplacementPlan &plan, const std::string &id)
{
    for (const ReplacementChange &change : plan.changes) {
        if (change.id == id) {
            return change;
        }
    }
    throw std::runtime_error("no change " + id);
}

// Asks about a change that may be absent, where changeNamed would throw.
bool hasChange(const ReplacementPlan &plan, const std::string &id)
{
    return std::any_of(plan.changes.begin(), plan.changes.end(), [&](const auto &change) { return change.id == id; });
}

// Keeps the order of the list, so a comparison with the result also pins the position at which the
// new light is put in.
JSONValue refs(std::initializer_list<std::pair<const char *, const char *>> list)
{
    JSONArray array;
    for (const auto &[rid, rtype] : list) {
        array.push_back(JSONValue::object({ { "rid", rid }, { "rtype", rtype } }));
    }
    return JSONValue(std::move(array));
}

}

// The Qt test runner calls each private slot as a test; a slot ending in _data fills the table for
// the test named by the rest. The class has no fields, so every test builds its own snapshots and
// can run alone.
class TestLightReplacementPlanner : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void wholePlanFromTheLiveBridge();
    void membershipBodies();
    void theOldRoomsScenesGoWithItsChange();
    void sceneAndEntertainmentBodies();
    void automationAndMotionBodies();
    void classicBodies();
    void newLightSettingsAndLeftOvers();
    void options_data();
    void options();
    void planFromABackupAfterTheOldLightWasDeleted();
    void roomEdges();
    void renameCutsWholeCharacters();
    void describe_data();
    void describe();
    void addressesAndLocations();
};

// The rows also fix the order of the checks. Equal ids are refused before any lookup, since "zz"
// is no device of the house, and a missing old device is reported before a missing new one.
void TestLightReplacementPlanner::refusals_data()
{
    QTest::addColumn<QByteArray>("oldID");
    QTest::addColumn<QByteArray>("newID");
    QTest::addColumn<int>("error");
    QTest::newRow("same id, even unknown") << QByteArray("zz") << QByteArray("zz") << int(ReplacementError::sameDevice);
    QTest::newRow("old missing first") << QByteArray("zz") << QByteArray("yy") << int(ReplacementError::oldNotFound);
    QTest::newRow("new missing") << QByteArray("od") << QByteArray("yy") << int(ReplacementError::newNotFound);
    QTest::newRow("new is a switch") << QByteArray("od") << QByteArray("sw") << int(ReplacementError::newIsNotALight);
}

void TestLightReplacementPlanner::refusals()
{
    QFETCH(QByteArray, oldID);
    QFETCH(QByteArray, newID);
    QFETCH(int, error);
    const BridgeSnapshot snapshot = house();
    try {
        // The result is dropped because the exception is what counts for these rows.
        LightReplacementPlanner::plan(snapshot, snapshot, oldID.toStdString(), newID.toStdString());
        QFAIL("planned");
    } catch (const ReplacementRefused &refused) {
        QCOMPARE(int(refused.error()), error);
        // The wording is not pinned. A length over ten characters rules out an empty message or
        // one short word.
        QVERIFY(std::string_view(refused.what()).size() > 10);
    }
    // A switch may be the old device: nothing of it is a light, so little moves, but nothing is refused.
    QVERIFY(!LightReplacementPlanner::plan(snapshot, snapshot, "sw", "nd").changes.empty());
}

// Pins the plan as a whole: which changes, in which order, with which warnings and id pairs. The
// tests after it look inside single changes.
void TestLightReplacementPlanner::wholePlanFromTheLiveBridge()
{
    const BridgeSnapshot snapshot = house();
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");
    std::vector<std::string> ids;
    for (const ReplacementChange &change : plan.changes) {
        ids.push_back(change.id);
        // A new kind of target in the planner has to be accepted by isPlannedTarget too, or this
        // check fails.
        QVERIFY2(isPlannedTarget(change), change.id.c_str());
    }
    // The order matters because changes are applied from first to last. The old light gives up its
    // name before device/nd takes it, nd leaves room r2 before it joins r1, and scene s9 gets its
    // new member before the state of light 12 is written. Rules 10 and 11 stand before 2, as text
    // sorts and not as numbers do.
    const std::vector<std::string> expected { "oldLight:device/od", "room:room/r2", "room:room/r1", "zone:zone/z1",
        "scene:scene/s1", "entertainment:entertainment_configuration/ea", "automation:behavior_instance/b1",
        "motionArea:motion_area_configuration/m1", "rule:/rules/10", "rule:/rules/11", "rule:/rules/2",
        "schedule:/schedules/3", "resourceLink:/resourcelinks/7", "legacyGroup:/groups/2", "legacyGroup:/groups/8",
        "legacyScene:/scenes/s9", "legacyScene:/scenes/s9/lightstates/12", "legacyScene:/scenes/sa",
        "newLight:device/nd", "newLight:light/nl1" };
    QCOMPARE(ids, expected);
    QCOMPARE(plan.warnings,
        (std::vector<std::string> { "Hue ambiance can't do everything Desk could: colour (converted to the nearest "
                                    "white); gradient (uses its first colour); effects: candle.",
            "Desk has 2 light outputs and Hue ambiance has 1. They're matched in order; any extra are left out." }));
    // Outputs pair up by position: ol1 goes with nl1, and ol2 has no entry because nd has a single
    // output. The motion candidate om is absent too, since nd has nothing to match it.
    QCOMPARE(plan.idMap,
        (std::map<std::string, std::string> { { "od", "nd" }, { "ol1", "nl1" }, { "oz", "nz" }, { "oe", "ne" } }));
    // The old light is still in the current snapshot, so its settings count as live ones.
    QVERIFY(!plan.fromBackup);
    QCOMPARE(plan.old.capabilities->gradientPoints, std::optional<std::int64_t>(5));

    // The rename is the first change of the plan. Its undo names the metadata's name alone, so
    // going back does not write the old light's icon.
    const ReplacementChange &rename = plan.changes.front();
    QCOMPARE(rename.summary, std::string("Rename to \u201COld \u2013 Desk\u201D so the new light can take its name"));
    QCOMPARE(*rename.undo, parsed(R"({"metadata":{"name":"Desk"}})"));

    // Planning twice gives the same plan: nothing depends on iteration luck.
    const ReplacementPlan again = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");
    QVERIFY(again.changes == plan.changes);
}

// Rooms list devices, so there od is exchanged for nd. The zone lists light outputs, so there ol1
// becomes nl1.
void TestLightReplacementPlanner::membershipBodies()
{
    const BridgeSnapshot snapshot = house();
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");

    const ReplacementChange &leave = changeNamed(plan, "room:room/r2");
    QCOMPARE(leave.summary, std::string("Take Hue ambiance out (a light can only be in one room)"));
    // The body states the complete new list, so a room that loses its last child needs an explicit
    // empty array.
    QCOMPARE(leave.body, JSONValue::object({ { "children", JSONValue(JSONArray {}) } }));
    QCOMPARE(leave.notes, std::vector<std::string> { "The bridge also removes Hue ambiance from this room's scenes." });

    const ReplacementChange &join = changeNamed(plan, "room:room/r1");
    QCOMPARE(join.summary, std::string("Swap Desk for Hue ambiance"));
    // nd takes the third slot, where od stood, and the neighbours keep their places. The list is
    // written whole, so they have to be repeated in the body.
    QCOMPARE(*join.body.find("children"),
        refs({ { "xd", "device" }, { "sw", "device" }, { "nd", "device" }, { "ad", "device" } }));
    // Undo is the full earlier list, with od back in the third slot.
    QCOMPARE(*join.undo->find("children"),
        refs({ { "xd", "device" }, { "sw", "device" }, { "od", "device" }, { "ad", "device" } }));

    const ReplacementChange &zone = changeNamed(plan, "zone:zone/z1");
    // The old light's second output has no partner, so nothing takes its place in the list, and
    // the note tells the user about it.
    QCOMPARE(*zone.body.find("children"), refs({ { "nl1", "light" }, { "xl", "light" }, { "q", "light" } }));
    QCOMPARE(zone.notes, std::vector<std::string> { "Hue ambiance has no matching light to add" });
}

// When a device leaves a room, the bridge takes it out of that room's scenes. The room change
// therefore carries those scenes as sideEffects: body is the scene after the bridge has dropped
// the old light, undo is the scene before. Undo needs them when a run stops after the room change
// but before the scene's own change.
void TestLightReplacementPlanner::theOldRoomsScenesGoWithItsChange()
{
    // Besides "Read": a study scene with only the old light's second output, one without the old light, and one
    // of the hall that names the old light all the same.
    JSONValue document = houseDocument();
    JSONValue v2 = *document.find("v2");
    JSONArray scenes = v2.find("scene")->arrayValue().value();
    // s4 holds only ol2, the output without a partner. It belongs to the old light all the same,
    // so the scene has to be captured although nothing in it can move to nd.
    scenes.push_back(parsed(R"({"id":"s4","type":"scene","metadata":{"name":"Glow"},"group":{"rid":"r1","rtype":"room"},
        "actions":[{"target":{"rid":"ol2","rtype":"light"},"action":{"on":{"on":false}}}]})"));
    scenes.push_back(parsed(R"({"id":"s5","type":"scene","metadata":{"name":"Dim"},"group":{"rid":"r1","rtype":"room"},
        "actions":[{"target":{"rid":"xl","rtype":"light"},"action":{"on":{"on":true}}}]})"));
    scenes.push_back(parsed(R"({"id":"s6","type":"scene","metadata":{"name":"Hall"},"group":{"rid":"r2","rtype":"room"},
        "actions":[{"target":{"rid":"ol1","rtype":"light"},"action":{"on":{"on":true}}}]})"));
    // Put back from the inside out, the scene list into v2 and v2 into the document, before the
    // snapshot is read from it.
    v2.set("scene", JSONValue(std::move(scenes)));
    document.set("v2", v2);
    const BridgeSnapshot snapshot = *BridgeSnapshot::fromBackup(document);
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");

    // Captured with the change that makes the bridge drop them, as they are before any write.
    const ReplacementChange &join = changeNamed(plan, "room:room/r1");
    // s1 and s4 are captured. s5 has no part of the old light, and s6 belongs to r2, a room the
    // old light does not leave.
    QCOMPARE(int(join.sideEffects.size()), 2);
    const ReplacementChange &read = join.sideEffects[0];
    QCOMPARE(read.id, std::string("scene:scene/s1"));
    QCOMPARE(read.title, std::string("Read \u00B7 Study"));
    // s1 has three actions, two of them on outputs of the old light, so one remains after the
    // drop.
    QCOMPARE(*read.body.find("actions"),
        parsed(R"([{"target":{"rid":"xl","rtype":"light"},"action":{"on":{"on":true}}}])"));
    QCOMPARE(*read.undo->find("actions"), *snapshot.resource("scene", "s1")->find("actions"));
    const ReplacementChange &glow = join.sideEffects[1];
    QCOMPARE(glow.id, std::string("scene:scene/s4"));
    // The old light was the scene's single member. The scene is expected to be empty after the
    // drop, and the captured action is what can fill it again.
    QCOMPARE(*glow.body.find("actions"), JSONValue(JSONArray {}));
    QCOMPARE(*glow.undo, parsed(R"({"actions":[{"target":{"rid":"ol2","rtype":"light"},"action":{"on":{"on":false}}}]})"));
    // The room the new light leaves keeps nothing of the old light: nothing is captured for it.
    QVERIFY(changeNamed(plan, "room:room/r2").sideEffects.empty());
    // A change that carries side effects has to pass as a planned target as well.
    QVERIFY(isPlannedTarget(join));
}

void TestLightReplacementPlanner::sceneAndEntertainmentBodies()
{
    const BridgeSnapshot snapshot = house();
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");

    const ReplacementChange &scene = changeNamed(plan, "scene:scene/s1");
    QCOMPARE(scene.title, std::string("Read \u00B7 Study"));
    // The summary describes the converted action, not the original one: mirek 367 gives 1000000 /
    // 367 = 2724.8, shown as 2725 K.
    QCOMPARE(scene.summary, std::string("On \u00B7 80% \u00B7 2725 K"));
    // The action for xl passes through unchanged. The one for ol1 is addressed to nl1 with its
    // colour turned into a white, and the one for ol2 is dropped, so three actions become two.
    QCOMPARE(scene.body, parsed(R"({"actions":[{"target":{"rid":"xl","rtype":"light"},"action":{"on":{"on":true}}},
        {"target":{"rid":"nl1","rtype":"light"},"action":{"on":{"on":true},"dimming":{"brightness":80},
         "color_temperature":{"mirek":367}}}]})"));
    QCOMPARE(scene.notes,
        (std::vector<std::string> { "Colour converted to the nearest white",
            "No matching light output on Hue ambiance; this part is dropped." }));
    // Undo keeps all three actions, including the one that had no counterpart.
    QCOMPARE(scene.undo->find("actions")->asArray()->size(), std::size_t(3));

    // One position for a single-segment light; every location reduced to what the bridge takes back.
    const ReplacementChange &area = changeNamed(plan, "entertainment:entertainment_configuration/ea");
    QCOMPARE(area.summary, std::string("Hue ambiance takes Desk's position"));
    QCOMPARE(area.body, parsed(R"({"locations":{"service_locations":[
        {"service":{"rid":"ne","rtype":"entertainment"},"positions":[{"x":-1,"y":0,"z":0}],"equalization_factor":0.8},
        {"service":{"rid":"xe","rtype":"entertainment"},"positions":[{"x":1,"y":1,"z":0}]}]}})"));
    // The old light had seven positions in the area and nd gets one, so undo has to hold all seven
    // to give the old light its shape back.
    QCOMPARE(area.undo->at("locations.service_locations.0.positions")->asArray()->size(), std::size_t(7));
    // Undo goes through the same reduction as the body: a location keeps its service, positions
    // and equalization_factor, and the separate position member is left out.
    QVERIFY(!area.undo->at("locations.service_locations.0.position"));
    // A streaming area does not stop the planning. The change stays in the plan, and the note says
    // what to do before applying it.
    QCOMPARE(area.notes,
        std::vector<std::string> { "This area is streaming right now. Stop it first or the change will fail." });
}

void TestLightReplacementPlanner::automationAndMotionBodies()
{
    const BridgeSnapshot snapshot = house();
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");

    // Whole strings only: "xol1 ol1-backup" names no light.
    const ReplacementChange &automation = changeNamed(plan, "automation:behavior_instance/b1");
    // The configuration is searched at every depth and written whole. Replacing parts of strings
    // would turn the label into "xnl1 nl1-backup"; matching whole strings leaves it alone.
    QCOMPARE(automation.body, parsed(R"({"configuration":{"where":[{"group":{"rid":"r1","rtype":"room"},
        "items":[{"rid":"nl1","rtype":"light"}]}],"label":"xol1 ol1-backup"}})"));
    QCOMPARE(*automation.undo->at("configuration.where.0.items.0.rid"), JSONValue("ol1"));
    // The automation still names the old light on the bridge, so the live configuration is used.
    // The backup test covers the other case, which sets this flag and adds a note.
    QVERIFY(!automation.fromBackup);
    QVERIFY(automation.notes.empty());

    const ReplacementChange &motion = changeNamed(plan, "motionArea:motion_area_configuration/m1");
    QCOMPARE(motion.title, std::string("Study motion"));
    // om has no partner on nd, so the list shrinks to the participant that is left.
    QCOMPARE(motion.body, parsed(R"({"participants":[{"resource":{"rid":"xm","rtype":"motion_area_candidate"}}]})"));
    // The entry put back is the resource reference and nothing more; a participant's live status
    // is worked out by the bridge and is not written.
    QCOMPARE(motion.undo->find("participants")->asArray()->front(),
        parsed(R"({"resource":{"rid":"om","rtype":"motion_area_candidate"}})"));
    QCOMPARE(motion.notes, std::vector<std::string> { "Hue ambiance can't sense motion, so it's just removed." });
}

// The classic interface names lights by number, here 5 for the old one and 12 for the new one.
// Rules, schedules and links hold paths such as /lights/5, while the lights lists of groups and
// scenes hold the bare number, so both forms have to be rewritten.
void TestLightReplacementPlanner::classicBodies()
{
    const BridgeSnapshot snapshot = house();
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");

    const ReplacementChange &rule = changeNamed(plan, "rule:/rules/2");
    QCOMPARE(rule.summary, std::string("/lights/5 \u2192 /lights/12"));
    QCOMPARE(*rule.body.at("conditions.0.address"), JSONValue("/lights/12/state/on"));
    // Group 5 shares its number with the old light and must stay: the match is on the path
    // /lights/5, not on the number.
    QCOMPARE(*rule.body.at("actions.0.address"), JSONValue("/groups/5/action"));
    QCOMPARE(*rule.undo->at("conditions.0.address"), JSONValue("/lights/5/state/on"));
    const ReplacementChange &actionsOnly = changeNamed(plan, "rule:/rules/11");
    // Rule 11 has no conditions. The member is still in the body, as an empty list.
    QCOMPARE(*actionsOnly.body.find("conditions"), JSONValue(JSONArray {}));
    QCOMPARE(changeNamed(plan, "rule:/rules/10").title, std::string("Rule 10"));

    // The stored command carries the key in front of the classic path.
    const ReplacementChange &schedule = changeNamed(plan, "schedule:/schedules/3");
    QCOMPARE(schedule.title, std::string("Schedule 3"));
    // The command is written whole, so method and body are repeated although the address is the
    // one part that changes.
    QCOMPARE(schedule.body, parsed(R"({"command":{"address":"/api/0123456789abcdef/lights/12/state","method":"PUT",
        "body":{"on":false}}})"));

    const ReplacementChange &link = changeNamed(plan, "resourceLink:/resourcelinks/7");
    // The list already held /lights/12, so the swap alone would give /lights/12, /groups/2,
    // /lights/12. The repeated link is removed, and undo brings back all three original entries.
    QCOMPARE(link.body, parsed(R"({"links":["/lights/12","/groups/2"]})"));
    QCOMPARE(*link.undo, parsed(R"({"links":["/lights/5","/groups/2","/lights/12"]})"));

    // The number is exchanged in place: 12 stands in the second slot, where 5 was.
    QCOMPARE(changeNamed(plan, "legacyGroup:/groups/2").body, parsed(R"({"lights":["3","12","7"]})"));
    QCOMPARE(changeNamed(plan, "legacyGroup:/groups/8").body, parsed(R"({"lights":["12","3"]})"));
    QVERIFY(!hasChange(plan, "legacyGroup:/groups/4")); // a room is the room pass's business

    const ReplacementChange &members = changeNamed(plan, "legacyScene:/scenes/s9");
    QCOMPARE(members.body, parsed(R"({"lights":["3","12","7"]})"));
    QVERIFY(members.notes.empty());
    const ReplacementChange &state = changeNamed(plan, "legacyScene:/scenes/s9/lightstates/12");
    // bri 254 is the top of the classic scale, shown as 100%, and ct 454 gives 1000000 / 454 =
    // 2202.6, shown as 2203 K.
    QCOMPARE(state.body, parsed(R"({"on":true,"bri":254,"ct":454})"));
    // Without an undo body, undoing a run reports this change as noUndo.
    QVERIFY(!state.undo);
    QCOMPARE(state.summary, std::string("Hue ambiance: On \u00B7 100% \u00B7 2203 K"));
    // Scene sa gets the new member but no lightstates change, as the list in the whole-plan test
    // shows, so the note tells the user that the colour still has to be set.
    QCOMPARE(changeNamed(plan, "legacyScene:/scenes/sa").notes,
        std::vector<std::string> { "Hue ambiance joins with its current colour; set it in the scene afterwards." });
}

void TestLightReplacementPlanner::newLightSettingsAndLeftOvers()
{
    const BridgeSnapshot snapshot = house();
    const ReplacementPlan plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");

    const ReplacementChange &device = changeNamed(plan, "newLight:device/nd");
    QCOMPARE(device.summary, std::string("Name \u201CDesk\u201D, icon"));
    // Name and icon are separate choices that share one body. The options test covers each of them
    // alone.
    QCOMPARE(device.body, parsed(R"({"metadata":{"name":"Desk","archetype":"desk_lamp"}})"));
    QCOMPARE(*device.undo, parsed(R"({"metadata":{"name":"Hue ambiance","archetype":"classic_bulb"}})"));

    const ReplacementChange &light = changeNamed(plan, "newLight:light/nl1");
    QCOMPARE(light.summary, std::string("function \u201Cdecorative\u201D, power-on: last on state"));
    // A preset the bridge defines is written, and put back, as its name alone: the bridge refuses its settings.
    QCOMPARE(light.body, parsed(R"({"metadata":{"function":"decorative"},"powerup":{"preset":"last_on_state"}})"));
    // Undo has the same members as the body, filled with the new light's own earlier values.
    QCOMPARE(*light.undo, parsed(R"({"metadata":{"function":"functional"},"powerup":{"preset":"safety"}})"));

    // Only the tablet still names the old light: owned services, the old light's own resources and everything
    // a pass changed are not reported.
    QCOMPARE(int(plan.unhandled.size()), 1);
    QCOMPARE(plan.unhandled.front().id(), std::string("geofence_client/g2"));
    QCOMPARE(plan.unhandled.front().name, std::string("Tablet"));
    // The path leads to the exact spot in the resource: element 0 of its follows list.
    QCOMPARE(plan.unhandled.front().paths, std::vector<std::string> { "follows.0" });
}

// The rows show how the options depend on each other. Renaming the old light serves to free its
// name, so it needs copyName as well as renameOld. The icon and the light's own settings both go
// with copySettings.
void TestLightReplacementPlanner::options_data()
{
    QTest::addColumn<bool>("copyName");
    QTest::addColumn<bool>("copySettings");
    QTest::addColumn<bool>("renameOld");
    QTest::addColumn<bool>("renamesOld");
    QTest::addColumn<QByteArray>("deviceSummary"); // "-": no device change
    QTest::addColumn<bool>("lightChange");
    // The hex escapes spell the curly quotes in UTF-8. The literal is split before Desk because a
    // hex escape takes in every hex digit that follows it, and D and e are hex digits.
    QTest::newRow("everything") << true << true << true << true << QByteArray("Name \xE2\x80\x9C" "Desk\xE2\x80\x9D, icon")
                                << true;
    QTest::newRow("no name: no rename either") << false << true << true << false << QByteArray("icon") << true;
    QTest::newRow("name kept on the old light") << true << false << false << false
                                                << QByteArray("Name \xE2\x80\x9C" "Desk\xE2\x80\x9D") << false;
    QTest::newRow("nothing of its own") << false << false << true << false << QByteArray("-") << false;
}

void TestLightReplacementPlanner::options()
{
    QFETCH(bool, copyName);
    QFETCH(bool, copySettings);
    QFETCH(bool, renameOld);
    QFETCH(bool, renamesOld);
    QFETCH(QByteArray, deviceSummary);
    QFETCH(bool, lightChange);
    const BridgeSnapshot snapshot = house();
    // The options are filled by position. All three are bool, so a swapped pair would still
    // compile; the order has to match the fields' declaration.
    const auto plan = LightReplacementPlanner::plan(
        snapshot, snapshot, "od", "nd", ReplacementOptions { copyName, copySettings, renameOld });
    QCOMPARE(hasChange(plan, "oldLight:device/od"), renamesOld);
    // changeNamed is evaluated only when the change exists, so the row with "-" does not run into
    // its exception.
    QCOMPARE(hasChange(plan, "newLight:device/nd") ? QByteArray::fromStdString(changeNamed(plan, "newLight:device/nd").summary)
                                                   : QByteArray("-"),
        deviceSummary);
    QCOMPARE(hasChange(plan, "newLight:light/nl1"), lightChange);
}

// Plans from two different snapshots: a backup in which the old light is in all its places, and a
// bridge that has lost it. The backup tells where the old light was. Room, group and link bodies
// build on the current lists, while the automation comes back from the backup as a whole.
void TestLightReplacementPlanner::planFromABackupAfterTheOldLightWasDeleted()
{
    const JSONValue backup = houseDocument();
    JSONValue live = backup;
    // The bridge forgot the old light: its device and services are gone and it left every list.
    auto drop = [&](const std::string &type, std::initializer_list<const char *> ids) {
        // Removes the listed ids from one resource type and puts the shortened list back into v2,
        // then v2 into live. Every item of the type needs an id, since the result of find is
        // dereferenced directly.
        JSONArray list = live.at("v2." + type)->arrayValue().value();
        for (const char *id : ids) {
            std::erase_if(list, [&](const JSONValue &item) { return *item.find("id") == JSONValue(id); });
        }
        JSONValue v2 = *live.find("v2");
        v2.set(type, JSONValue(std::move(list)));
        live.set("v2", v2);
    };
    drop("device", { "od" });
    drop("light", { "ol1", "ol2" });
    drop("entertainment", { "oe" });
    // The missing scene leads to the "no longer exists" warning and to the second unhandled entry
    // below.
    drop("scene", { "s1" });
    auto replaceAt = [&](std::string_view path, JSONValue value) {
        // Only the one nested member changes.
        std::vector<std::string> parts;
        // A dotted path is cut into its parts; "v2.room.0.children" gives four.
        for (auto part : QString::fromUtf8(path.data(), qsizetype(path.size())).split(u'.')) {
            parts.push_back(part.toStdString());
        }
        // A std::function, because the lambda has to call itself by name.
        std::function<void(JSONValue &, std::size_t)> put = [&](JSONValue &node, std::size_t at) {
            // The last part is where the value is written: with four parts that is at = 3. The
            // parts before it have to exist already.
            if (at + 1 == parts.size()) {
                if (JSONArray *array = node.asArray()) {
                    (*array)[std::stoul(parts[at])] = value;
                } else {
                    node.set(parts[at], value);
                }
                return;
            }
            // A number is an index only when the node is an array: room.0 is the first room, while
            // groups.2 is the group with the key "2".
            JSONValue *child = node.asArray() ? &(*node.asArray())[std::stoul(parts[at])] : node.asObject()->find(parts[at]);
            put(*child, at + 1);
        };
        put(live, 0);
    };
    replaceAt("v2.room.0.children", refs({ { "xd", "device" }, { "sw", "device" }, { "ad", "device" } }));
    replaceAt("v2.behavior_instance.0.configuration.where.0.items", JSONValue(JSONArray {}));
    replaceAt("v1.groups.2.lights", JSONValue::array({ "3", "7" }));
    replaceAt("v1.resourcelinks.7.links", JSONValue::array({ "/groups/2" }));

    const BridgeSnapshot source = *BridgeSnapshot::fromBackup(backup);
    const BridgeSnapshot current = *BridgeSnapshot::fromBackup(live);
    const ReplacementPlan plan = LightReplacementPlanner::plan(source, current, "od", "nd");
    QVERIFY(plan.fromBackup);
    // There is no device left on the bridge to rename, although the default options ask for it.
    QVERIFY(!hasChange(plan, "oldLight:device/od"));
    QVERIFY(std::find(plan.warnings.begin(), plan.warnings.end(),
                "Desk is no longer on the bridge, so its settings come from the backup.")
        != plan.warnings.end());
    QVERIFY(std::find(plan.warnings.begin(), plan.warnings.end(), "Scene \u201CRead\u201D no longer exists.")
        != plan.warnings.end());

    const ReplacementChange &room = changeNamed(plan, "room:room/r1");
    QCOMPARE(room.summary, std::string("Add Hue ambiance"));
    QVERIFY(room.sideEffects.empty()); // no old light leaves, so no scene loses it
    // od stood between sw and ad in the backup, and nd goes to that place in the live list instead
    // of its end.
    QCOMPARE(*room.body.find("children"),
        refs({ { "xd", "device" }, { "sw", "device" }, { "nd", "device" }, { "ad", "device" } }));

    const ReplacementChange &automation = changeNamed(plan, "automation:behavior_instance/b1");
    QVERIFY(automation.fromBackup);
    QCOMPARE(automation.notes.front(),
        std::string("Restored from the backup: changes made to this automation since then will be lost."));
    // The bridge's own list is empty, so nothing in it could be exchanged. The configuration is
    // taken from the backup with ol1 turned into nl1, and undo holds the live one with its empty
    // list.
    QCOMPARE(*automation.body.at("configuration.where.0.items.0.rid"), JSONValue("nl1"));
    QCOMPARE(*automation.undo->at("configuration.where.0.items"), JSONValue(JSONArray {}));

    // The live list no longer contains 5, so 12 is added at the end. With the old light still on
    // the bridge the same group gives 3, 12, 7.
    QCOMPARE(changeNamed(plan, "legacyGroup:/groups/2").body, parsed(R"({"lights":["3","7","12"]})"));
    QCOMPARE(changeNamed(plan, "resourceLink:/resourcelinks/7").body, parsed(R"({"links":["/groups/2","/lights/12"]})"));
    // The backup is scanned: the tablet, and the scene the bridge no longer has, still name the old light there.
    QCOMPARE(int(plan.unhandled.size()), 2);
    QCOMPARE(plan.unhandled[0].id(), std::string("geofence_client/g2"));
    QCOMPARE(plan.unhandled[1].id(), std::string("scene/s1"));
}

void TestLightReplacementPlanner::roomEdges()
{
    // Old light in no room, the new one in the hall: only a warning. The hall without a name: "its room".
    JSONValue document = houseDocument();
    JSONValue v2 = *document.find("v2");
    // This room has no metadata, so there is no name for the warning to show.
    v2.set("room", JSONValue::array({ parsed(R"({"id":"r2","type":"room","children":[{"rid":"nd","rtype":"device"}]})") }));
    document.set("v2", v2);
    const BridgeSnapshot noRoom = *BridgeSnapshot::fromBackup(document);
    ReplacementPlan plan = LightReplacementPlanner::plan(noRoom, noRoom, "od", "nd");
    QVERIFY(plan.changesIn(Category::room).empty());
    QVERIFY(std::find(plan.warnings.begin(), plan.warnings.end(),
                "Desk wasn't in a room, so Hue ambiance stays in \u201Cits room\u201D.")
        != plan.warnings.end());

    // The old room deleted since the backup: the new light still leaves its own room.
    JSONValue live = houseDocument();
    JSONValue liveV2 = *live.find("v2");
    liveV2.set("room", JSONValue::array({ parsed(R"({"id":"r2","type":"room","children":[{"rid":"nd","rtype":"device"}]})") }));
    live.set("v2", liveV2);
    // The source still has od in r1 and the live bridge has only r2, so a single room change is
    // left: the one that takes nd out.
    plan = LightReplacementPlanner::plan(house(), *BridgeSnapshot::fromBackup(live), "od", "nd");
    QCOMPARE(int(plan.changesIn(Category::room).size()), 1);
    QCOMPARE(plan.changesIn(Category::room).front().id, std::string("room:room/r2"));
    QVERIFY(std::find(plan.warnings.begin(), plan.warnings.end(), "Desk's room no longer exists.") != plan.warnings.end());
}

void TestLightReplacementPlanner::renameCutsWholeCharacters()
{
    JSONValue document = houseDocument();
    JSONValue v2 = *document.find("v2");
    JSONArray devices = v2.find("device")->arrayValue().value();
    // 40 characters, the 26th of them two bytes long.
    devices[0].set({ "metadata", "name" }, JSONValue("Lamp by the window in the\u00E9 back roomxyzw"));
    v2.set("device", JSONValue(std::move(devices)));
    document.set("v2", v2);
    const BridgeSnapshot snapshot = *BridgeSnapshot::fromBackup(document);
    const auto plan = LightReplacementPlanner::plan(snapshot, snapshot, "od", "nd");
    // The prefix "Old – " has 6 characters and 26 of the old name follow, which makes 32. The cut
    // counts characters, not bytes: the result is 35 bytes long, and the two bytes of the last
    // letter stay together.
    QCOMPARE(QString::fromStdString(*plan.changes.front().body.at("metadata.name")->asString()),
        QStringLiteral("Old \u2013 Lamp by the window in the\u00E9"));
}

void TestLightReplacementPlanner::describe_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("text");
    // 49.6 is rounded to the nearest whole percent.
    QTest::newRow("on and rounded brightness") << QByteArray(R"({"on":{"on":true},"dimming":{"brightness":49.6}})")
                                               << QByteArray("On \xC2\xB7 50%");
    QTest::newRow("mirek") << QByteArray(R"({"color_temperature":{"mirek":366}})") << QByteArray("2732 K");
    // Mirek 0 gives the text that mirek 1 would, 1000000 / 1, so a zero must not reach the
    // division.
    QTest::newRow("mirek zero") << QByteArray(R"({"color_temperature":{"mirek":0}})") << QByteArray("1000000 K");
    QTest::newRow("gradient wins over colour") << QByteArray(R"({"gradient":{},"color":{"xy":{}}})") << QByteArray("gradient");
    QTest::newRow("effect words") << QByteArray(R"({"on":{"on":false},"effects_v2":{"action":{"effect":"opal_glow"}}})")
                                  << QByteArray("Off \xC2\xB7 opal glow");
    // effects is looked at before effects_v2. Its no_effect settles the matter, so the fire effect
    // is not mentioned, and with nothing else to tell the text is "No change".
    QTest::newRow("no effect ends the search")
        << QByteArray(R"({"effects":{"effect":"no_effect"},"effects_v2":{"action":{"effect":"fire"}}})") << QByteArray("No change");
    QTest::newRow("empty") << QByteArray("{}") << QByteArray("No change");
}

void TestLightReplacementPlanner::describe()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(LightReplacementPlanner::describe(parsed(body.constData()))), text);
}

void TestLightReplacementPlanner::addressesAndLocations()
{
    using LightReplacementPlanner::swapAddress;
    using LightReplacementPlanner::swapCommandAddress;
    // The number is exchanged when it fills the whole path segment after /lights/, up to a slash
    // or the end of the text. That is why 55 and the group's 5 stay.
    QCOMPARE(swapAddress("/lights/5", "5", "9"), std::string("/lights/9"));
    QCOMPARE(swapAddress("/lights/5/state", "5", "9"), std::string("/lights/9/state"));
    QCOMPARE(swapAddress("/lights/55/state", "5", "9"), std::string("/lights/55/state"));
    QCOMPARE(swapAddress("/groups/5/action", "5", "9"), std::string("/groups/5/action"));
    // The same rule applied behind the /api/key prefix. An address with no light number, such as
    // /api/lights, comes back unchanged.
    QCOMPARE(swapCommandAddress("/api/key/lights/5/state", "5", "9"), std::string("/api/key/lights/9/state"));
    QCOMPARE(swapCommandAddress("/api/key/lights/55", "5", "9"), std::string("/api/key/lights/55"));
    QCOMPARE(swapCommandAddress("/api/lights", "5", "9"), std::string("/api/lights"));

    // A lone position becomes a positions list with one entry, and a member such as extra is
    // dropped.
    QCOMPARE(LightReplacementPlanner::sanitizeLocation(
                 parsed(R"({"service":{"rid":"a"},"position":{"x":1},"equalization_factor":1,"extra":2})")),
        parsed(R"({"service":{"rid":"a"},"positions":[{"x":1}],"equalization_factor":1})"));
    // The service member is present even for an empty location, as null, while positions and the
    // factor are left out.
    QCOMPARE(LightReplacementPlanner::sanitizeLocation(parsed("{}")), parsed(R"({"service":null})"));
    // The first of equal values stays and the order is kept.
    QCOMPARE(LightReplacementPlanner::unique(std::vector<std::string> { "a", "b", "a", "c", "b" }),
        (std::vector<std::string> { "a", "b", "c" }));
}

// The .moc include has to follow because the Q_OBJECT class is declared in this source file, so
// moc's output is compiled along with it.
VRK_TEST_GUILESS_MAIN(TestLightReplacementPlanner)
#include "TestLightReplacementPlanner.moc"
