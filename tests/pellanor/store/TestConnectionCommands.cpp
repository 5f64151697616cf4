/*
 * Checks what the light, group, scene and device commands send to the bridge and what they change
 * in the local store. A table of commands is run row by row, each against a new simulated bridge,
 * and the recorded PUT body is compared with the expected one. Further tests cover the values
 * shown before the bridge answers, groups without a grouped light, and the direct writes put,
 * create, remove and rename. init syncs the store first, because many bodies depend on a light's
 * known state, and then clears the request log so that only the command's own requests remain.
 * Commands are queued and need polling, whereas direct writes return tasks that finish waits for.
 */
#include <functional>

#include <QSignalSpy>
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "support/Json.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/SceneCommands.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vrktest::finish;
using vrktest::SimulatedBridge;

namespace
{

const std::string commandsLivingCeiling
    = "4d665e8f-1dfa-460b-a05c-b9983a432e71"; // on, gamut C, 153-500 mirek, effects v2
const std::string tvGradient = "4bc57aaf-4bf0-4ce0-8ab9-31ab4201c339";
const std::string readingBloom = "7535595d-08e0-4041-9184-cf7347d77905"; // off, gamut A, no white, older effects
const std::string bedroomCeiling = "d70e3586-0b13-4008-aa8d-9f51211edef2"; // off, no colour block, 153-454 mirek
const std::string pantry = "ef17abdc-39ed-4e70-b2b1-3b90e64260f3"; // on, neither colour nor white
// No light has this id. It shows what commands do when the store holds nothing about their target.
const std::string unknownLight = "00000000-0000-4000-8000-00000000beef";
const std::string commandsLivingRoom = "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850"; // grouped light on
const std::string livingRoomLight = "3d8bca79-342b-4d8d-803b-265a5cd3308b";
const std::string hallway = "f0dc077a-e9a3-48f1-ad1f-d19621e4ab18"; // grouped light off
const std::string hallwayLight = "a39a4ebb-54d0-4c31-bff8-5b1452d95e23";
const std::string relax = "82919a75-79c9-4a5b-82f3-66dbbef2de3c";
const std::string naturalLight = "b4622f2b-6c5b-4af4-99ce-8147e680a95e";
const std::string commandsBridgeDevice = "931ebf06-52f9-4e24-a6b8-fe40cc388250";

JSONValue commandsObj(std::initializer_list<std::pair<std::string, JSONValue>> members)
{
    return JSONValue::object(members);
}

JSONValue xy(double x, double y)
{
    return commandsObj({ { "x", x }, { "y", y } });
}

JSONValue xy(const XY &point)
{
    return xy(point.x, point.y);
}

// The inner object. Placed under the key on, it gives the nested form {"on": {"on": true}} that
// the bridge uses.
const JSONValue onTrue = commandsObj({ { "on", true } });

// One row of the table: a title, the call to make, and the path and body of the single PUT that it
// must cause.
struct Command
{
    const char *name;
    std::function<void(BridgeConnection &)> run;
    std::string path; // below /clip/v2/resource/
    JSONValue body;
};

// Builds the table of calls with their expected bodies. The group rows show rules that differ from
// those for lights: colour and white switch the group on whatever its state and are sent
// unclamped, so 600 mirek stays 600. Brightness behaves as for lights: 130 becomes 100, 30
// switches the dark hallway on, and 0 leaves it off. Bodies are compared whole, so a member too
// many fails a row just like a missing one.
std::vector<Command> commands()
{
    // Lies outside gamut A and gamut C, so clamping has to move it. The expected values use the
    // same HueColor::clamp with the gamut named in the row.
    const XY outside { .x = 0.1, .y = 0.8 };
    // For a single light, on is added only when the store says that the light is off. Brightness
    // is limited to 0 to 100 and switches on only above 0, while a colour switches on even with
    // brightness 0. White is limited to the light's own range: with 153 to 500 mirek, 100 becomes
    // 153 and 600 becomes 500, but the pantry light has no range and gets 600. Effects go to
    // effects_v2 if the light has it, otherwise to effects. Toggling an unknown light switches it
    // on.
    return {
        { "brightness above 100 is sent as 100", [](auto &c) { setBrightness(c, commandsLivingCeiling, 150); },
            "light/" + commandsLivingCeiling, commandsObj({ { "dimming", commandsObj({ { "brightness", 100 } }) } }) },
        { "brightness below 0 is 0 and switches nothing on", [](auto &c) { setBrightness(c, readingBloom, -5); },
            "light/" + readingBloom, commandsObj({ { "dimming", commandsObj({ { "brightness", 0 } }) } }) },
        { "some brightness switches an off light on", [](auto &c) { setBrightness(c, readingBloom, 0.5); },
            "light/" + readingBloom,
            commandsObj({ { "dimming", commandsObj({ { "brightness", 0.5 } }) }, { "on", onTrue } }) },
        { "brightness of a light that is on", [](auto &c) { setBrightness(c, commandsLivingCeiling, 40, 250); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "dimming", commandsObj({ { "brightness", 40 } }) },
                { "dynamics", commandsObj({ { "duration", 250 } }) } }) },
        { "on with a transition", [](auto &c) { setOn(c, commandsLivingCeiling, true, 400); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "on", onTrue }, { "dynamics", commandsObj({ { "duration", 400 } }) } }) },
        { "toggle of a light that is on", [](auto &c) { toggle(c, commandsLivingCeiling); },
            "light/" + commandsLivingCeiling, commandsObj({ { "on", commandsObj({ { "on", false } }) } }) },
        { "toggle of a light the bridge does not report", [](auto &c) { toggle(c, unknownLight); },
            "light/" + unknownLight, commandsObj({ { "on", onTrue } }) },
        { "colour clamped into gamut A", [outside](auto &c) { setColor(c, readingBloom, outside); },
            "light/" + readingBloom,
            commandsObj({ { "color", commandsObj({ { "xy", xy(HueColor::clamp(outside, HueColor::gamutA)) } }) },
                { "on", onTrue } }) },
        { "colour of a light without a colour block uses gamut C",
            [outside](auto &c) { setColor(c, bedroomCeiling, outside); }, "light/" + bedroomCeiling,
            commandsObj({ { "color", commandsObj({ { "xy", xy(HueColor::clamp(outside, HueColor::gamutC)) } }) },
                { "on", onTrue } }) },
        { "colour with brightness 0 still switches on",
            [](auto &c) { setColor(c, readingBloom, XY { .x = 0.4, .y = 0.4 }, 0.0); }, "light/" + readingBloom,
            commandsObj({ { "color", commandsObj({ { "xy", xy(0.4, 0.4) } }) },
                { "dimming", commandsObj({ { "brightness", 0 } }) }, { "on", onTrue } }) },
        { "colour from RGB drops its brightness",
            [](auto &c) { setColor(c, commandsLivingCeiling, RGB { .r = 1, .g = 0, .b = 0 }, 100); },
            "light/" + commandsLivingCeiling,
            commandsObj(
                { { "color",
                      commandsObj({ { "xy",
                          xy(HueColor::clamp(HueColor::xy(RGB { .r = 1, .g = 0, .b = 0 }).xy, HueColor::gamutC)) } }) },
                    { "dynamics", commandsObj({ { "duration", 100 } }) } }) },
        { "white below the light's range", [](auto &c) { setColorTemperature(c, commandsLivingCeiling, 100); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "color_temperature", commandsObj({ { "mirek", 153 } }) } }) },
        { "white above the light's range", [](auto &c) { setColorTemperature(c, commandsLivingCeiling, 600); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "color_temperature", commandsObj({ { "mirek", 500 } }) } }) },
        { "white of a light without a range", [](auto &c) { setColorTemperature(c, pantry, 600); }, "light/" + pantry,
            commandsObj({ { "color_temperature", commandsObj({ { "mirek", 600 } }) } }) },
        { "white switches an off light on", [](auto &c) { setColorTemperature(c, bedroomCeiling, 300); },
            "light/" + bedroomCeiling,
            commandsObj({ { "color_temperature", commandsObj({ { "mirek", 300 } }) }, { "on", onTrue } }) },
        { "effect of a light with effects v2", [](auto &c) { setEffect(c, commandsLivingCeiling, "candle"); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "effects_v2", commandsObj({ { "action", commandsObj({ { "effect", "candle" } }) } }) } }) },
        { "effect of an older light", [](auto &c) { setEffect(c, readingBloom, "candle"); }, "light/" + readingBloom,
            commandsObj({ { "effects", commandsObj({ { "effect", "candle" } }) } }) },
        { "effect of a missing light", [](auto &c) { setEffect(c, unknownLight, "no_effect"); },
            "light/" + unknownLight, commandsObj({ { "effects", commandsObj({ { "effect", "no_effect" } }) } }) },
        { "timed effect stopped sends no duration",
            [](auto &c) { setTimedEffect(c, commandsLivingCeiling, "no_effect", 60000); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "timed_effects", commandsObj({ { "effect", "no_effect" } }) } }) },
        { "timed effect without duration", [](auto &c) { setTimedEffect(c, commandsLivingCeiling, "sunrise"); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "timed_effects", commandsObj({ { "effect", "sunrise" } }) } }) },
        { "timed effect with duration", [](auto &c) { setTimedEffect(c, commandsLivingCeiling, "sunrise", 1800000); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "timed_effects", commandsObj({ { "effect", "sunrise" }, { "duration", 1800000 } }) } }) },
        { "gradient without mode, unclamped",
            [](auto &c) {
                // The first point would be moved by clamping, yet both are expected unchanged and
                // in the given order. No mode is passed, so the body must not contain one.
                setGradient(c, tvGradient, { { .x = 0.05, .y = 0.9 }, { .x = 0.3, .y = 0.4 } });
            },
            "light/" + tvGradient,
            commandsObj({ { "gradient",
                commandsObj({ { "points",
                    JSONValue::array({ commandsObj({ { "color", commandsObj({ { "xy", xy(0.05, 0.9) } }) } }),
                        commandsObj({ { "color", commandsObj({ { "xy", xy(0.3, 0.4) } }) } }) }) } }) } }) },
        { "gradient with mode", [](auto &c) { setGradient(c, tvGradient, {}, std::string("random_pixelated")); },
            "light/" + tvGradient,
            commandsObj({ { "gradient",
                commandsObj({ { "points", JSONValue::array({}) }, { "mode", "random_pixelated" } }) } }) },
        { "signal without colours", [](auto &c) { signal(c, commandsLivingCeiling, "on_off", 5000); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "signaling", commandsObj({ { "signal", "on_off" }, { "duration", 5000 } }) } }) },
        { "signal with colours",
            [](auto &c) { signal(c, commandsLivingCeiling, "alternating", 3000, { { .x = 0.1, .y = 0.8 } }); },
            "light/" + commandsLivingCeiling,
            commandsObj({ { "signaling",
                commandsObj({ { "signal", "alternating" }, { "duration", 3000 },
                    { "colors", JSONValue::array({ commandsObj({ { "xy", xy(0.1, 0.8) } }) }) } }) } }) },
        { "room off with a transition", [](auto &c) { setOn(c, *c.room(commandsLivingRoom), false, 200); },
            "grouped_light/" + livingRoomLight,
            commandsObj(
                { { "on", commandsObj({ { "on", false } }) }, { "dynamics", commandsObj({ { "duration", 200 } }) } }) },
        { "room brightness 0", [](auto &c) { setBrightness(c, *c.room(hallway), 0); }, "grouped_light/" + hallwayLight,
            commandsObj({ { "dimming", commandsObj({ { "brightness", 0 } }) } }) },
        { "room brightness switches an off group on", [](auto &c) { setBrightness(c, *c.room(hallway), 30); },
            "grouped_light/" + hallwayLight,
            commandsObj({ { "dimming", commandsObj({ { "brightness", 30 } }) }, { "on", onTrue } }) },
        { "room brightness of a group that is on", [](auto &c) { setBrightness(c, *c.room(commandsLivingRoom), 130); },
            "grouped_light/" + livingRoomLight,
            commandsObj({ { "dimming", commandsObj({ { "brightness", 100 } }) } }) },
        { "room colour always switches on and is not clamped",
            [](auto &c) { setColor(c, *c.room(commandsLivingRoom), XY { .x = 0.05, .y = 0.9 }); },
            "grouped_light/" + livingRoomLight,
            commandsObj({ { "on", onTrue }, { "color", commandsObj({ { "xy", xy(0.05, 0.9) } }) } }) },
        { "room white is not clamped", [](auto &c) { setColorTemperature(c, *c.room(commandsLivingRoom), 600, 0); },
            "grouped_light/" + livingRoomLight,
            commandsObj({ { "on", onTrue }, { "color_temperature", commandsObj({ { "mirek", 600 } }) },
                { "dynamics", commandsObj({ { "duration", 0 } }) } }) },
        { "room signal", [](auto &c) { signal(c, *c.room(commandsLivingRoom), "no_signal", 0); },
            "grouped_light/" + livingRoomLight,
            commandsObj({ { "signaling", commandsObj({ { "signal", "no_signal" }, { "duration", 0 } }) } }) },
        { "scene recalled dynamically", [](auto &c) { recall(c, relax, SceneRecallAction::dynamicPalette); },
            "scene/" + relax, commandsObj({ { "recall", commandsObj({ { "action", "dynamic_palette" } }) } }) },
        { "scene recalled with duration and brightness",
            [](auto &c) { recall(c, relax, SceneRecallAction::active, 2000, 60.0); }, "scene/" + relax,
            commandsObj({ { "recall",
                commandsObj({ { "action", "active" }, { "duration", 2000 },
                    { "dimming", commandsObj({ { "brightness", 60 } }) } }) } }) },
        { "smart scene deactivated", [](auto &c) { recallSmartScene(c, naturalLight, false); },
            "smart_scene/" + naturalLight, commandsObj({ { "recall", commandsObj({ { "action", "deactivate" } }) } }) },
        { "device identified", [](auto &c) { identify(c, commandsBridgeDevice); }, "device/" + commandsBridgeDevice,
            commandsObj({ { "identify", commandsObj({ { "action", "identify" } }) } }) },
    };
}

}

// Each test works on a bridge, clock and connection of its own. Members are destroyed in reverse
// order, so the connection goes first, before the clock and the bridge that it uses.
class TestConnectionCommands final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void init();
    void commandSendsExactBody_data();
    void commandSendsExactBody();
    void localValuesShownAtOnce();
    void groupWithoutGroupedLightIsLeftAlone();
    void recallActionNames();
    void directWrites();
    void renameWaitsForTheBridge();

private:
    std::optional<JSONValue> lastPut(const std::string &path);

    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
};

void TestConnectionCommands::init()
{
    // The connection of the previous test still refers to the old clock and bridge, so it must go
    // before the next lines replace them.
    m_connection.reset();
    m_bridge = std::make_unique<SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    // A clock the test controls, so timing inside the connection does not follow real time.
    m_clock = std::make_unique<ManualClock>();
    m_connection = m_bridge->connect(*m_clock);
    // Commands look up whether a light is on, its gamut and its range in the store. Without this
    // sync the bodies would be those for unknown lights.
    finish(m_connection->fullSync());
    // The sync's own reads are dropped from the log, so a test can count from zero.
    m_bridge->sim->clearRequests();
}

// Searches the log from the newest request back and returns the body of the first PUT to this
// resource, or nothing when there is none. The path is given without the common prefix, for
// example light/ followed by the id.
std::optional<JSONValue> TestConnectionCommands::lastPut(const std::string &path)
{
    const auto requests = m_bridge->sim->requests();
    for (auto request = requests.crbegin(); request != requests.crend(); ++request) {
        if (request->method == u"PUT"_s && request->path == u"/clip/v2/resource/"_s + toQString(path)) {
            return JSONValue::parse(request->body.toStdString());
        }
    }
    return std::nullopt;
}

void TestConnectionCommands::commandSendsExactBody_data()
{
    QTest::addColumn<int>("index");
    const std::vector<Command> all = commands();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The row carries only its index. The test function builds the table again and picks by
        // position, so both calls must give the same order.
        QTest::newRow(all[i].name) << int(i);
    }
}

void TestConnectionCommands::commandSendsExactBody()
{
    QFETCH(int, index);
    const Command command = commands()[std::size_t(index)];
    command.run(*m_connection);
    // The command returns before its request is sent, so the log is polled until the PUT has
    // arrived.
    QTRY_VERIFY(lastPut(command.path).has_value());
    QCOMPARE(*lastPut(command.path), command.body);
    // The prefix matches every path, so a second PUT to any other resource would be counted as
    // well.
    QCOMPARE(m_bridge->count(u"PUT"_s, u"/"_s), 1);
}

// Commands write the expected result into the store at once, so the values can be shown before the
// bridge confirms them. The checks are therefore made right after each call, without polling.
void TestConnectionCommands::localValuesShownAtOnce()
{
    BridgeConnection &c = *m_connection;
    // Returns a copy of one value from a light's raw record, or nothing when the light or the path
    // is missing. A copy is needed because later commands change the record.
    const auto stored = [&](const std::string &id, std::string_view path) {
        const JSONValue *json = c.bucket(ResourceType::light).find(id);
        const JSONValue *value = json ? json->findPath(path) : nullptr;
        return value ? std::optional(*value) : std::nullopt;
    };

    setOn(c, commandsLivingCeiling, false, 400);
    QCOMPARE(stored(commandsLivingCeiling, "on.on"), std::optional(JSONValue(false)));
    QVERIFY(!stored(commandsLivingCeiling, "dynamics.duration")); // the transition is for the bridge only

    // Choosing a colour marks the white value as no longer valid but keeps the number, so it is
    // remembered here for the comparison.
    const std::optional<JSONValue> mirek = stored(commandsLivingCeiling, "color_temperature.mirek");
    setColor(c, commandsLivingCeiling, XY { .x = 0.3, .y = 0.3 });
    QCOMPARE(stored(commandsLivingCeiling, "color_temperature.mirek_valid"), std::optional(JSONValue(false)));
    QCOMPARE(stored(commandsLivingCeiling, "color_temperature.mirek"), mirek);
    QCOMPARE(stored(commandsLivingCeiling, "color.xy"), std::optional(xy(0.3, 0.3)));

    // Takes the light back to white. The store gets the limited value, 500 for the requested 700,
    // the same as a row of the table expects in the body for 600.
    setColorTemperature(c, commandsLivingCeiling, 700);
    QCOMPARE(stored(commandsLivingCeiling, "color_temperature.mirek_valid"), std::optional(JSONValue(true)));
    QCOMPARE(stored(commandsLivingCeiling, "color_temperature.mirek"), std::optional(JSONValue(500)));

    setEffect(c, commandsLivingCeiling, "fire");
    // The request names the effect under action, but the store must show it under status, where
    // the bridge reports the effect that is running.
    QCOMPARE(stored(commandsLivingCeiling, "effects_v2.status.effect"), std::optional(JSONValue("fire")));
    setTimedEffect(c, commandsLivingCeiling, "sunset", 1000);
    QCOMPARE(stored(commandsLivingCeiling, "timed_effects.status"), std::optional(JSONValue("sunset")));

    // A signal is a passing event and not a state of the light, so nothing may be stored. An
    // unchanged revision shows that the bucket was not touched.
    const std::int64_t revision = c.bucket(ResourceType::light).revision();
    signal(c, commandsLivingCeiling, "on_off", 1000);
    QCOMPARE(c.bucket(ResourceType::light).revision(), revision);

    // A light the bridge does not report gets only the local value, which is no light record.
    const std::size_t lights = c.lights()->size();
    toggle(c, unknownLight);
    QCOMPARE(*c.bucket(ResourceType::light).find(unknownLight), commandsObj({ { "on", onTrue } }));
    // The raw record now exists, but with on alone it cannot be read as a light, so the list of
    // lights keeps its size.
    QCOMPARE(c.lights()->size(), lights);

    // The colour is sent for the whole group, but the grouped light's record must not gain a
    // colour of its own.
    setColor(c, *c.room(commandsLivingRoom), XY { .x = 0.3, .y = 0.3 });
    const JSONValue *grouped = c.bucket(ResourceType::groupedLight).find(livingRoomLight);
    QVERIFY(!grouped->find("color"));
}

void TestConnectionCommands::groupWithoutGroupedLightIsLeftAlone()
{
    BridgeConnection &c = *m_connection;
    HueGroup bare = *c.room(commandsLivingRoom);
    // The copy of the room offers just a motion service, so the commands find no grouped light to
    // address.
    bare.services = std::vector<ResourceRef> { { .rid = "m", .rtype = ResourceType::groupedMotion } };
    const std::int64_t revision = c.bucket(ResourceType::groupedLight).revision();
    setOn(c, bare, true);
    setBrightness(c, bare, 50);
    setColor(c, bare, XY { .x = 0.3, .y = 0.3 });
    setColorTemperature(c, bare, 300);
    signal(c, bare, "on_off", 1000);
    QCOMPARE(c.bucket(ResourceType::groupedLight).revision(), revision);
    // An idle scheduler shows that nothing is waiting to be sent. An empty request log alone could
    // also mean that a request had not gone out yet.
    QVERIFY(c.scheduler().isIdle());
    QCOMPARE(m_bridge->sim->requests().size(), 0);
}

void TestConnectionCommands::recallActionNames()
{
    QCOMPARE(sceneRecallActionFromRaw("dynamic_palette"), std::optional(SceneRecallAction::dynamicPalette));
    QCOMPARE(sceneRecallActionFromRaw("static"), std::optional(SceneRecallAction::static_));
    // Names must match exactly: a capital letter, or a hyphen in place of the underscore, gives
    // nothing.
    QCOMPARE(sceneRecallActionFromRaw("Active"), std::nullopt);
    QCOMPARE(sceneRecallActionFromRaw("dynamic-palette"), std::nullopt);
    QCOMPARE(allSceneRecallActions().size(), std::size_t(3));
}

// Goes through put, create and remove, which differ in when the store changes: the first two wait
// for the bridge's event, the last acts as soon as the request has succeeded.
void TestConnectionCommands::directWrites()
{
    BridgeConnection &c = *m_connection;
    // init only synced the store. The events this test relies on need the open stream.
    c.connectToBridge();
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);

    // put changes nothing until the bridge's event.
    const JSONValue renamed = commandsObj({ { "metadata", commandsObj({ { "name", "Lounge" } }) } });
    finish(c.put(ResourceType::room, commandsLivingRoom, renamed));
    // No polling is needed here, because finish returned after the bridge had answered the
    // request.
    QCOMPARE(*lastPut("room/" + commandsLivingRoom), renamed);
    QTRY_COMPARE(c.room(commandsLivingRoom)->name(), std::string("Lounge"));

    // create answers with references; the resource arrives with the add event.
    const std::size_t zones = c.bucket(ResourceType::zone).count();
    const JSONValue zone
        = commandsObj({ { "metadata", commandsObj({ { "name", "Upstairs" }, { "archetype", "home" } }) },
            { "children", JSONValue::array({}) } });
    const std::vector<ResourceRef> created = finish(c.create(ResourceType::zone, zone)).refs();
    QCOMPARE(created.size(), std::size_t(1));
    QCOMPARE(created.front().rtype, ResourceType(ResourceType::zone));
    QTRY_COMPARE(c.bucket(ResourceType::zone).count(), zones + 1);

    // delete removes at once on success, and keeps the resource on failure.
    c.disconnectFromBridge(); // no event may do the removal for us
    finish(c.remove(ResourceType::zone, created.front().rid));
    // Compared at once and with the stream closed, so the lower count can come only from remove
    // itself.
    QCOMPARE(c.bucket(ResourceType::zone).count(), zones);
    bool threw = false;
    try {
        // The bridge has no scene with this id, so its refusal must reach the caller as a
        // HueError.
        finish(c.remove(ResourceType::scene, "00000000-0000-4000-8000-000000000000"));
    } catch (const HueError &) {
        threw = true;
    }
    QVERIFY(threw);
    // Puts a record straight into the store, so there is something that a failed removal could
    // wrongly delete.
    c.bucket(ResourceType::scene).upsert("kept", commandsObj({ { "id", "kept" } }));
    // Makes the next request fail, which is the removal that follows.
    m_bridge->sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 1);
    try {
        finish(c.remove(ResourceType::scene, "kept"));
    } catch (const HueError &) {
    }
    QVERIFY(c.bucket(ResourceType::scene).find("kept"));
}

// A rename is not shown ahead of the answer as light commands are: the old name stays in the store
// after both a success and a refusal, since no event stream was opened here.
void TestConnectionCommands::renameWaitsForTheBridge()
{
    BridgeConnection &c = *m_connection;
    // The spaces around the name must arrive unchanged, as rename sends the text as given.
    finish(rename(c, ResourceType::light, commandsLivingCeiling, "  Ceiling  "));
    QCOMPARE(*lastPut("light/" + commandsLivingCeiling),
        commandsObj({ { "metadata", commandsObj({ { "name", "  Ceiling  " } }) } }));
    QCOMPARE(c.light(commandsLivingCeiling)->name(), std::string("Living ceiling")); // until the event

    m_bridge->sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::forbidden, 1);
    // The error is copied out of the handler, so its kind and status can be checked afterwards.
    std::optional<HueError> failure;
    try {
        finish(rename(c, ResourceType::light, commandsLivingCeiling, "Other"));
    } catch (const HueError &error) {
        failure = error;
    }
    QVERIFY(failure && failure->as<HueError::Http>() && failure->as<HueError::Http>()->status == 403);
    QCOMPARE(c.light(commandsLivingCeiling)->name(), std::string("Living ceiling"));
    // The caller already got the failure as an exception, so it must not be listed a second time
    // among the connection's recent errors.
    QVERIFY(c.recentErrors().empty());
}

VRK_TEST_GUILESS_MAIN(TestConnectionCommands)
#include "TestConnectionCommands.moc"
