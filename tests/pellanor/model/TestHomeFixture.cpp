/*
 * Runs the model records over a complete home fixture and checks that they read it without loss
 * and agree with one another. Resources are picked by type or name, decoded into records, and then
 * compared in three ways: with values known from the fixture, with the JSON they came from after
 * writing them back, and with the other resources they refer to. Helpers in the unnamed namespace
 * stop the run when a resource does not decode, so the tests can use the records directly. The
 * tests share only read-only data and do not depend on their order.
 */
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/model/HueRecords.h"
#include "support/Json.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::homeResource;
using vrktest::homeResources;

namespace
{

// Checked at compile time: a record that stops meeting HueResource breaks the build here, before a
// test runs. The list names 22 records, the number that everyResourceDecodes expects to meet in
// the home.
static_assert(HueResource<
                  Light> && HueResource<GroupedLight> && HueResource<HueGroup> && HueResource<HueScene> && HueResource<SmartScene> && HueResource<Device> && HueResource<DevicePower> && HueResource<ZigbeeConnectivity> && HueResource<DeviceSoftwareUpdate> && HueResource<MotionSensor> && HueResource<TemperatureSensor> && HueResource<LightLevelSensor> && HueResource<ButtonResource> && HueResource<RelativeRotary> && HueResource<ContactSensor> && HueResource<EntertainmentConfiguration> && HueResource<EntertainmentService> && HueResource<BehaviorScript> && HueResource<BehaviorInstance> && HueResource<BridgeResource> && HueResource<Geolocation> && HueResource<MotionAreaConfiguration>);

// Gives the record itself instead of an optional. A failed decode ends the whole run through
// qFatal, with the resource's id and the decoder's message, so the move below is reached only with
// a value. The resource must have a text id, as the message reads it unchecked.
template <class T> T fixtureDecoded(const JSONValue &resource)
{
    JSONError error;
    std::optional<T> record = resource.decode<T>(&error);
    if (!record) {
        qFatal("%s does not decode: %s", resource.find("id")->asString()->c_str(), error.message.c_str());
    }
    return std::move(*record);
}

// Keeps the order in which homeResources gives the resources. A type that the home lacks gives an
// empty vector, so callers that take front() rely on the home holding at least one.
template <class T> std::vector<T> all(std::string_view type)
{
    std::vector<T> records;
    for (const JSONValue &resource : homeResources(type)) {
        records.push_back(fixtureDecoded<T>(resource));
    }
    return records;
}

// Which record reads which resource type; the name says which of the 22 it is.
using Decoder = std::function<std::optional<std::string>(const JSONValue &, JSONError *)>;

// Wraps a decode of T so that decoders of different records fit in one table. The result is the
// record's name on success and nothing on failure, with the reason left in the error. The lambda
// stores only the pointer to the name, so the text must outlive it; string literals do.
template <class T> Decoder decoderOf(const char *record)
{
    return [record](const JSONValue &json, JSONError *error) -> std::optional<std::string> {
        return json.decode<T>(error) ? std::optional<std::string>(record) : std::nullopt;
    };
}

// Several types can share a record: room, zone and bridge_home all read as HueGroup, and three
// motion types as MotionSensor. The 26 entries therefore name 22 different records. The table is
// built once, on the first call.
const std::map<std::string, Decoder, std::less<>> &fixtureDecoders()
{
    static const std::map<std::string, Decoder, std::less<>> table {
        { "light", decoderOf<Light>("Light") },
        { "grouped_light", decoderOf<GroupedLight>("GroupedLight") },
        { "room", decoderOf<HueGroup>("HueGroup") },
        { "zone", decoderOf<HueGroup>("HueGroup") },
        { "bridge_home", decoderOf<HueGroup>("HueGroup") },
        { "scene", decoderOf<HueScene>("HueScene") },
        { "smart_scene", decoderOf<SmartScene>("SmartScene") },
        { "device", decoderOf<Device>("Device") },
        { "device_power", decoderOf<DevicePower>("DevicePower") },
        { "zigbee_connectivity", decoderOf<ZigbeeConnectivity>("ZigbeeConnectivity") },
        { "device_software_update", decoderOf<DeviceSoftwareUpdate>("DeviceSoftwareUpdate") },
        { "motion", decoderOf<MotionSensor>("MotionSensor") },
        { "convenience_area_motion", decoderOf<MotionSensor>("MotionSensor") },
        { "security_area_motion", decoderOf<MotionSensor>("MotionSensor") },
        { "temperature", decoderOf<TemperatureSensor>("TemperatureSensor") },
        { "light_level", decoderOf<LightLevelSensor>("LightLevelSensor") },
        { "button", decoderOf<ButtonResource>("ButtonResource") },
        { "relative_rotary", decoderOf<RelativeRotary>("RelativeRotary") },
        { "contact", decoderOf<ContactSensor>("ContactSensor") },
        { "entertainment_configuration", decoderOf<EntertainmentConfiguration>("EntertainmentConfiguration") },
        { "entertainment", decoderOf<EntertainmentService>("EntertainmentService") },
        { "behavior_script", decoderOf<BehaviorScript>("BehaviorScript") },
        { "behavior_instance", decoderOf<BehaviorInstance>("BehaviorInstance") },
        { "bridge", decoderOf<BridgeResource>("BridgeResource") },
        { "geolocation", decoderOf<Geolocation>("Geolocation") },
        { "motion_area_configuration", decoderOf<MotionAreaConfiguration>("MotionAreaConfiguration") },
    };
    return table;
}

// The bridge writes nulls where a value is unknown; a decoded block leaves them out.
JSONValue withoutNulls(const JSONValue &value)
{
    // Works from the outside in, dropping object members that are null: {"a": null, "b": {"c":
    // null}} becomes {"b": {}}. An object emptied this way stays, since an empty block differs
    // from an absent one.
    if (const JSONObject *object = value.asObject()) {
        JSONObject kept;
        for (const auto &[key, member] : *object) {
            if (!member.isNull()) {
                kept.insert_or_assign(key, withoutNulls(member));
            }
        }
        return JSONValue(std::move(kept));
    }
    // Elements are cleaned inside but never removed, so a null element stays and the positions of
    // the others do not shift.
    if (const JSONArray *array = value.asArray()) {
        JSONArray kept;
        for (const JSONValue &element : *array) {
            kept.push_back(withoutNulls(element));
        }
        return JSONValue(std::move(kept));
    }
    return value;
}

// A nested value written back must be the bridge's own object under its key; `value` is an optional or a box.
template <class Optional> void compareWritten(const Optional &value, const JSONValue &resource, std::string_view key)
{
    // A missing key and a null are treated alike: in both cases the record must hold no value, and
    // there is nothing to write back. A failed check returns from this helper only, so the calling
    // loop goes on to its next block.
    const JSONValue *original = resource.find(key);
    if (!original || original->isNull()) {
        QVERIFY2(!value, std::string(key).c_str());
        return;
    }
    QVERIFY2(value, std::string(key).c_str());
    // The nulls are taken out of the original first, because the record has no trace of them;
    // without that, a block with an unknown value could not match.
    QCOMPARE(JSONValue::encode(*value), std::optional(withoutNulls(*original)));
}

// Builds the reference that others would use to point at this resource, ready to compare with a
// service or owner entry. Both id and type must be present as text, as they are read unchecked.
ResourceRef refTo(const JSONValue &resource)
{
    return ResourceRef { .rid = *resource.find("id")->asString(),
        .rtype = ResourceType::fromRawValue(*resource.find("type")->asString()) };
}

}

class TestHomeFixture final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row of the data-driven tests too, not just once per function.
    void cleanup() { testsupport::drainPostedEvents(); }
    void everyResourceDecodes();
    void lights_data();
    void lights();
    void lightDisplayColors();
    void lightBlocksWriteBackAsSent();
    void groupsAndTheirGroupedLights();
    void devicesAndServicesPointBothWays();
    void deviceServices();
    void scenes_data();
    void scenes();
    void sceneActionsAndPalettesWriteBackAsSent();
    void smartScene();
    void sensorsAndControls();
    void entertainment();
    void automationsBridgeAndPlace();
    void motionArea();
};

void TestHomeFixture::everyResourceDecodes()
{
    // Collects record names rather than resource types, so a room and a zone together count as one
    // record.
    std::set<std::string> recordsSeen;
    std::set<std::string> otherTypes;
    for (const JSONValue &resource : *vrktest::home().find("data")->asArray()) {
        const std::string type = *resource.find("type")->asString();
        // Gathers types that ResourceType does not list, to be compared as a set after the loop. A
        // new unlisted type in the fixture would make that comparison fail.
        if (ResourceType::fromRawValue(type).value() == ResourceType::other) {
            otherTypes.insert(type);
        }
        const auto decoder = fixtureDecoders().find(type);
        // A type without a table entry has no record to read it, so it is passed over.
        if (decoder == fixtureDecoders().end()) {
            continue;
        }
        JSONError error;
        const std::optional<std::string> record = decoder->second(resource, &error);
        // The message joins type, id and reason, because the loop would otherwise not show which
        // resource failed.
        QVERIFY2(record, (type + " " + *resource.find("id")->asString() + ": " + error.message).c_str());
        recordsSeen.insert(*record);
    }
    QCOMPARE(recordsSeen.size(), std::size_t(22)); // the home holds every kind of record
    QCOMPARE(otherTypes, std::set<std::string> { "public_image" });

    // A reference to a type outside the list reads and keeps its name.
    const HueScene relax = fixtureDecoded<HueScene>(homeResource("scene", "Relax"));
    // The type's value falls back to "other", while the raw name is kept beside it so that the
    // reference is not changed by reading it.
    QCOMPARE(relax.metadata->image->rtype.value(), ResourceType::other);
    QCOMPARE(relax.metadata->image->rtype.rawValue(), std::string_view("public_image"));
}

// A row is named by what is special about the lamp; its first column is the name used to find it
// in the home.
void TestHomeFixture::lights_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isOn");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<bool>("dimmable");
    QTest::addColumn<bool>("color");
    QTest::addColumn<bool>("colorTemperature");
    QTest::addColumn<bool>("gradient");
    QTest::addColumn<QString>("gamutType"); // of the gamut the light reports, or C by default
    QTest::addColumn<QString>("activeEffect"); // empty: none
    QTest::addColumn<int>("availableEffects");

    QTest::newRow("colour lamp") << u"Living ceiling"_qs << true << 78.66 << true << true << true << false << u"C"_qs
                                 << QString() << 10;
    QTest::newRow("gradient strip playing prism")
        << u"TV gradient"_qs << true << 64.17 << true << true << true << true << u"C"_qs << u"prism"_qs << 10;
    // This lamp is off yet expected at brightness 100: the brightness is reported independently of
    // the on state, not forced to 0.
    QTest::newRow("gamut A bloom, off") << u"Reading bloom"_qs << false << 100.0 << true << true << false << false
                                        << u"A"_qs << QString() << 0;
    // Only one effect is available here against ten on the colour lamp, and it must still be
    // found.
    QTest::newRow("white ambiance, older effects only")
        << u"Bedside"_qs << true << 40.0 << true << false << true << false << u"C"_qs << QString() << 1;
    QTest::newRow("pendant playing candle")
        << u"Kitchen pendant"_qs << true << 55.5 << true << true << true << false << u"C"_qs << u"candle"_qs << 10;
    QTest::newRow("white only") << u"Pantry"_qs << true << 100.0 << true << false << false << false << u"C"_qs
                                << QString() << 0;
    // The plug cannot be dimmed, so it counts as full brightness, and it gets gamut C although it
    // has no colour.
    QTest::newRow("plug: on and off only")
        << u"Coffee machine"_qs << false << 100.0 << false << false << false << false << u"C"_qs << QString() << 0;
}

void TestHomeFixture::lights()
{
    QFETCH(QString, name);
    QFETCH(bool, isOn);
    QFETCH(double, brightness);
    QFETCH(bool, dimmable);
    QFETCH(bool, color);
    QFETCH(bool, colorTemperature);
    QFETCH(bool, gradient);
    QFETCH(QString, gamutType);
    QFETCH(QString, activeEffect);
    QFETCH(int, availableEffects);

    // The lookup goes by name and the next line checks the record's own name() against it, which
    // ties the two readings together.
    const Light light = fixtureDecoded<Light>(homeResource("light", name.toStdString()));
    QCOMPARE(light.name(), name.toStdString());
    QCOMPARE(light.isOn(), isOn);
    QCOMPARE(light.brightness(), brightness);
    QCOMPARE(light.isDimmable(), dimmable);
    QCOMPARE(light.supportsColor(), color);
    QCOMPARE(light.supportsColorTemperature(), colorTemperature);
    QCOMPARE(light.supportsGradient(), gradient);
    // Compares with the gamut looked up by its letter, so the corner points are not repeated in
    // the rows.
    QCOMPARE(light.gamut(), HueColor::gamut(gamutType.toStdString()));
    // A QString column cannot hold an absent value, so an empty text in the row stands for no
    // active effect.
    QCOMPARE(light.activeEffect(), activeEffect.isEmpty() ? std::nullopt : std::optional(activeEffect.toStdString()));
    // The size is unsigned and the column an int; QCOMPARE wants the same type on both sides.
    QCOMPARE(int(light.availableEffects().size()), availableEffects);
    QVERIFY(!light.isStreaming());
}

void TestHomeFixture::lightDisplayColors()
{
    // Looks a lamp up by name and gives its display colour, so the checks below read as name
    // against expected colour.
    const auto rgbOf
        = [](std::string_view name) { return fixtureDecoded<Light>(homeResource("light", name)).displayRGB(); };
    QCOMPARE(rgbOf("Living ceiling"), HueColor::rgbFromMirek(366)); // a valid mirek beats the xy colour
    // Mirek is a million divided by the colour temperature in kelvin, so 447 is about 2237 K,
    // warmer than the 366 (about 2732 K) of the ceiling lamp.
    QCOMPARE(rgbOf("Bedside"), HueColor::rgbFromMirek(447));
    // Without a usable mirek the xy point decides the colour. The expected value is computed at
    // brightness 1, so the lamp's 64.17 does not darken it.
    QCOMPARE(rgbOf("TV gradient"), HueColor::rgb(XY { 0.2111, 0.0912 }, 1, true)); // mirek null and not valid
    // The lamp is off, yet its colour is still shown in full rather than as black.
    QCOMPARE(rgbOf("Reading bloom"), HueColor::rgb(XY { 0.5267, 0.4133 }, 1, true));
    // This lamp supports neither colour nor colour temperature, so 366 serves as the white for a
    // lamp without a colour of its own.
    QCOMPARE(rgbOf("Pantry"), HueColor::rgbFromMirek(366));
}

void TestHomeFixture::lightBlocksWriteBackAsSent()
{
    // Goes through all the lamps, so that blocks missing on some, such as a gradient, are tested
    // both as present and as absent. A block added to the record needs its own line here to be
    // covered.
    for (const JSONValue &resource : homeResources("light")) {
        const Light light = fixtureDecoded<Light>(resource);
        compareWritten(light.metadata, resource, "metadata");
        compareWritten(light.on, resource, "on");
        compareWritten(light.dimming, resource, "dimming");
        compareWritten(light.colorTemperature, resource, "color_temperature");
        compareWritten(light.color, resource, "color");
        compareWritten(light.dynamics, resource, "dynamics");
        compareWritten(light.alert, resource, "alert");
        compareWritten(light.signaling, resource, "signaling");
        compareWritten(light.effects, resource, "effects");
        compareWritten(light.effectsV2, resource, "effects_v2");
        compareWritten(light.timedEffects, resource, "timed_effects");
        compareWritten(light.gradient, resource, "gradient");
        compareWritten(light.powerup, resource, "powerup");
    }
}

void TestHomeFixture::groupsAndTheirGroupedLights()
{
    // Keyed by the owner's id, so that a group finds its grouped light through the link opposite
    // to the one it holds itself.
    std::map<std::string, GroupedLight> groupedByOwner;
    for (GroupedLight &grouped : all<GroupedLight>("grouped_light")) {
        groupedByOwner.emplace(grouped.owner.rid, grouped);
    }
    std::vector<HueGroup> groups = all<HueGroup>("room");
    for (std::string_view type : { "zone", "bridge_home" }) {
        // The vector is a temporary that lives until the loop ends, so its groups can be moved out
        // instead of copied.
        for (HueGroup &group : all<HueGroup>(type)) {
            groups.push_back(std::move(group));
        }
    }
    // A fixed count guards the loop below: with no groups found it would otherwise pass without
    // checking anything.
    QCOMPARE(groups.size(), std::size_t(7));
    // The link is checked from both ends: the group names its grouped light, and that light's
    // owner must be the group, in type as well as id.
    for (const HueGroup &group : groups) {
        const auto grouped = groupedByOwner.find(group.id);
        QVERIFY2(grouped != groupedByOwner.end(), group.name().c_str());
        QCOMPARE(group.groupedLightID(), std::optional(grouped->second.id));
        QCOMPARE(grouped->second.owner, group.ref());
    }

    const HueGroup home = all<HueGroup>("bridge_home").front();
    QCOMPARE(home.name(), "Home"); // the home carries no metadata
    QCOMPARE(home.archetype(), "other");
    QCOMPARE(home.ref().rtype, ResourceType(ResourceType::bridgeHome));
    const HueGroup living = fixtureDecoded<HueGroup>(homeResource("room", "Living room"));
    QCOMPARE(living.archetype(), "living_room");
    // The children are counted from the group's own list; which resources they are is not checked
    // here.
    QCOMPARE(living.children.size(), std::size_t(4));

    // The lookup with at() throws for a missing owner, but the loop above has already found a
    // grouped light for each group.
    const GroupedLight livingLights = groupedByOwner.at(living.id);
    QVERIFY(livingLights.isOn());
    QCOMPARE(livingLights.brightness(), 61.3);
    // A room without lights still has a grouped light; it must read as off and at 0, unlike a
    // single lamp that cannot dim, which counts as 100.
    const GroupedLight hallwayLights
        = groupedByOwner.at(fixtureDecoded<HueGroup>(homeResource("room", "Hallway")).id); // a room without lights
    QVERIFY(!hallwayLights.isOn());
    QCOMPARE(hallwayLights.brightness(), 0.0);
}

void TestHomeFixture::devicesAndServicesPointBothWays()
{
    // Typed lamps by id, used further down to compare names; the second map holds the raw
    // resources of all types, since a service can be of many kinds.
    std::map<std::string, Light> lightsById;
    for (Light &light : all<Light>("light")) {
        lightsById.emplace(light.id, light);
    }
    std::map<std::string, JSONValue> byId;
    for (const JSONValue &resource : *vrktest::home().find("data")->asArray()) {
        byId.emplace(*resource.find("id")->asString(), resource);
    }
    int bridges = 0;
    for (const JSONValue &resource : homeResources("device")) {
        const Device device = fixtureDecoded<Device>(resource);
        const ResourceRef self = refTo(resource);
        // The bool counts as 0 or 1, so the sum is the number of bridges, expected to be one.
        bridges += device.isBridge();
        QCOMPARE(device.isBridge(), device.name() == "Hue Bridge");
        for (const ResourceRef &service : device.services) {
            // A service that points at nothing in the home makes at() throw, which fails the test.
            const JSONValue &target = byId.at(service.rid);
            // The two checks are the two directions: the target must have the id and type the
            // device names, and the target's owner must be this very device.
            QCOMPARE(refTo(target), service);
            QCOMPARE(target.find("owner")->decode<ResourceRef>(), std::optional(self));
        }
        // A lamp and the device it belongs to must show the same name, so a screen can use either.
        for (const std::string &lightId : device.serviceIds(ResourceType::light)) {
            QCOMPARE(lightsById.at(lightId).name(), device.name());
        }
    }
    QCOMPARE(bridges, 1);
    // The dimmer is the case of a device with several services of one type and none of another:
    // four buttons and no light.
    QCOMPARE(fixtureDecoded<Device>(homeResource("device", "Living dimmer")).serviceIds(ResourceType::button).size(),
        std::size_t(4));
    QVERIFY(fixtureDecoded<Device>(homeResource("device", "Living dimmer")).serviceIds(ResourceType::light).empty());
}

void TestHomeFixture::deviceServices()
{
    // Maps device ids to names, so the checks below can speak of "Living dimmer" instead of an id.
    // An owner that is not a device makes at() throw.
    std::map<std::string, std::string> deviceNames;
    for (const Device &device : all<Device>("device")) {
        deviceNames.emplace(device.id, device.name());
    }
    std::map<std::string, DevicePower::PowerState> batteries;
    for (const DevicePower &power : all<DevicePower>("device_power")) {
        // The power state is dereferenced unchecked, so the fixture must give one to each power
        // resource.
        batteries.emplace(deviceNames.at(power.owner.rid), *power.powerState);
    }
    // The extra parentheses are needed: the preprocessor does not see braces as grouping, so the
    // comma between the two fields would split the macro's arguments.
    RECORD_COMPARE(
        batteries.at("Living dimmer"), (DevicePower::PowerState { .batteryState = "low", .batteryLevel = 9 }));
    QCOMPARE(batteries.size(), std::size_t(4));

    std::set<std::string> disconnected;
    // Gathers the names of the unconnected devices and compares them as a set, so both a missing
    // and an unexpected one fail the test.
    for (const ZigbeeConnectivity &link : all<ZigbeeConnectivity>("zigbee_connectivity")) {
        if (!link.isConnected()) {
            disconnected.insert(deviceNames.at(link.owner.rid));
        }
        // The channel is checked on the bridge's own link alone; the other links are not compared.
        if (deviceNames.at(link.owner.rid) == "Hue Bridge") {
            RECORD_COMPARE(
                link.channel, std::optional(ZigbeeConnectivity::Channel { .status = "set", .value = "channel_25" }));
        }
    }
    QCOMPARE(disconnected, std::set<std::string> { "Reading bloom" });

    std::map<std::string, DeviceSoftwareUpdate> updates;
    for (const DeviceSoftwareUpdate &update : all<DeviceSoftwareUpdate>("device_software_update")) {
        updates.emplace(deviceNames.at(update.owner.rid), update);
    }
    QCOMPARE(updates.at("Kitchen pendant").state, std::optional<std::string>("ready_to_install"));
    // An empty list of problems was sent and must stay an empty list, not become an absent one.
    QCOMPARE(updates.at("Kitchen pendant").problems, std::optional(std::vector<std::string>()));
    QCOMPARE(updates.at("Reading bloom").problems, std::optional(std::vector<std::string> { "device_unreachable" }));
}

// Active and dynamic vary independently: Nightlight is active but not dynamic, and Energize is
// dynamic but not active. The swatch count is the number of preview colours.
void TestHomeFixture::scenes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<int>("swatches");

    // With its palette lists empty, the scene is not dynamic and yet shows three preview colours.
    QTest::newRow("static, empty palette lists") << u"Relax"_qs << false << false << 3;
    QTest::newRow("palette colours, recalled dynamically") << u"Savanna sunset"_qs << true << true << 5;
    QTest::newRow("effects, one light off") << u"Candlelight"_qs << false << false << 1;
    QTest::newRow("active static") << u"Nightlight"_qs << true << false << 1;
    QTest::newRow("a plug and a white light") << u"Concentrate"_qs << true << false << 3;
    QTest::newRow("palette of whites") << u"Energize"_qs << false << true << 1;
    QTest::newRow("palette with effects") << u"Fireplace"_qs << true << true << 2;
}

void TestHomeFixture::scenes()
{
    QFETCH(QString, name);
    QFETCH(bool, active);
    QFETCH(bool, dynamic);
    QFETCH(int, swatches);

    // The scene is found by its metadata name, so two scenes of one name could not be told apart
    // by these rows.
    const HueScene scene = fixtureDecoded<HueScene>(homeResource("scene", name.toStdString()));
    QCOMPARE(scene.name(), name.toStdString());
    QCOMPARE(scene.isActive(), active);
    QCOMPARE(scene.supportsDynamic(), dynamic);
    QCOMPARE(int(scene.previewColors().size()), swatches);
}

void TestHomeFixture::sceneActionsAndPalettesWriteBackAsSent()
{
    for (const JSONValue &resource : homeResources("scene")) {
        const HueScene scene = fixtureDecoded<HueScene>(resource);
        const JSONArray &actions = *resource.find("actions")->asArray();
        // Checked before the loop, because both lists are then read with the same index.
        QCOMPARE(scene.actions.size(), actions.size());
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // Compared without removing nulls, unlike the blocks below, so an action must come
            // back exactly as it was sent.
            QCOMPARE(JSONValue::encode(scene.actions[i]), std::optional(actions[i]));
        }
        compareWritten(scene.palette, resource, "palette");
        compareWritten(scene.status, resource, "status");
    }

    // The swatches follow the palette's own colours in order, not the actions' (mirek 156 there).
    const HueScene savanna = fixtureDecoded<HueScene>(homeResource("scene", "Savanna sunset"));
    // The first swatch must be the first palette colour, taken at brightness 1.
    QCOMPARE(savanna.previewColors().front(), HueColor::rgb(XY { 0.6019, 0.3637 }, 1, true));
    const HueScene energize = fixtureDecoded<HueScene>(homeResource("scene", "Energize"));
    // A palette of whites gives its swatch from the colour temperature; mirek 233 is about 4292 K.
    QCOMPARE(energize.previewColors(), (std::vector { HueColor::rgbFromMirek(233) }));
    QCOMPARE(savanna.metadata->appdata, std::optional<std::string>("y4Bt8kJ1Qh0P_r01"));
}

void TestHomeFixture::smartScene()
{
    // Copies the resource out, as the vector it comes from is gone at the end of this statement.
    const JSONValue resource = homeResources("smart_scene").front();
    const SmartScene smart = fixtureDecoded<SmartScene>(resource);
    QCOMPARE(smart.name(), "Natural light");
    QCOMPARE(smart.state, std::optional<std::string>("active"));
    QCOMPARE(smart.transitionDuration, std::optional<std::int64_t>(60000));
    // The active slot is given by an id and a weekday, not by a copy of the slot itself.
    RECORD_COMPARE(
        smart.activeTimeslot, std::optional(SmartScene::ActiveTimeslot { .timeslotId = 1, .weekday = "sunday" }));
    QCOMPARE(smart.weekTimeslots->size(), std::size_t(2));
    const SmartScene::DayTimeslots &weekdays = smart.weekTimeslots->front();
    QCOMPARE(weekdays.recurrence.size(), std::size_t(5));
    QCOMPARE(weekdays.timeslots.size(), std::size_t(3));
    // A start of kind "time" carries a clock time, here 7:00:00, while the one of kind "sunset"
    // has none: the absent time is valid and must not read as midnight.
    RECORD_COMPARE(weekdays.timeslots[0].startTime,
        (SmartScene::StartTime { .kind = "time", .time = SmartScene::TimeOfDay { 7, 0, 0 } }));
    RECORD_COMPARE(weekdays.timeslots[1].startTime, (SmartScene::StartTime { .kind = "sunset", .time = std::nullopt }));

    // Every timeslot recalls a scene of the smart scene's own room.
    std::map<std::string, HueScene> scenes;
    for (HueScene &scene : all<HueScene>("scene")) {
        scenes.emplace(scene.id, scene);
    }
    for (const SmartScene::DayTimeslots &day : *smart.weekTimeslots) {
        for (const SmartScene::Timeslot &slot : day.timeslots) {
            QCOMPARE(slot.target.rtype, ResourceType(ResourceType::scene));
            // Two things are checked at once: at() throws if the target scene is not in the home,
            // and the comparison fails if it belongs to another group.
            QCOMPARE(scenes.at(slot.target.rid).group, smart.group);
        }
    }
    // Writes the whole week back, so days and slots not looked at above are covered too.
    compareWritten(std::optional(smart.weekTimeslots), resource, "week_timeslots");
}

void TestHomeFixture::sensorsAndControls()
{
    // The first sensor of a type stands for all of them here.
    const MotionSensor motion = all<MotionSensor>("motion").front();
    QVERIFY(motion.isMotion());
    QCOMPARE(motion.type, ResourceType(ResourceType::motion));
    QCOMPARE(motion.sensitivity->sensitivityMax, std::optional<std::int64_t>(4));
    QCOMPARE(all<TemperatureSensor>("temperature").front().celsius(), std::optional(21.39));
    const LightLevelSensor light = all<LightLevelSensor>("light_level").front();
    QCOMPARE(light.rawLevel(), std::optional<std::int64_t>(18523)); // the report, not the plain 18472
    // The level is logarithmic: lux is 10 to the power (level - 1) / 10000. For 18523 that is 10
    // to the power 1.8522, about 71.2 lux.
    QCOMPARE(*light.lux(), std::pow(10.0, 18522.0 / 10000.0));
    QVERIFY(all<ContactSensor>("contact").front().isOpen());

    // The optional inside the map keeps a button that was never pressed apart from a button that
    // is not there at all.
    std::map<std::int64_t, std::optional<std::string>> dimmerEvents;
    const std::string dimmer = *homeResource("device", "Living dimmer").find("id")->asString();
    for (const ButtonResource &button : all<ButtonResource>("button")) {
        // The home has the buttons of other devices as well, whose control ids could clash with
        // these.
        if (button.owner.rid == dimmer) {
            dimmerEvents.emplace(button.controlId(), button.lastEvent());
        }
    }
    const std::map<std::int64_t, std::optional<std::string>> expected {
        { 1, "short_release" }, { 2, "long_press" }, // the report's word over the plain "initial_press"
        { 3, "short_release" }, // no report: the plain word
        { 4, std::nullopt }, // never pressed
    };
    // Comparing the whole maps also catches an extra or a missing button, not only a wrong event.
    QVERIFY(dimmerEvents == expected);

    const JSONValue dial = homeResources("relative_rotary").front();
    const RelativeRotary rotary = fixtureDecoded<RelativeRotary>(dial);
    // The dial's block is kept as a plain tree, so it is compared with the sent JSON directly,
    // without decoding its parts.
    QCOMPARE(rotary.relativeRotary, std::optional(*dial.find("relative_rotary")));
    QVERIFY(rotary.relativeRotary->find("rotary_report")); // inner keys stay as the bridge wrote them
}

void TestHomeFixture::entertainment()
{
    // The first area stands for the home's entertainment setup; its counts are fixed before its
    // parts are followed.
    const EntertainmentConfiguration area = all<EntertainmentConfiguration>("entertainment_configuration").front();
    QCOMPARE(area.displayName(), "TV area");
    QVERIFY(!area.isActive());
    QCOMPARE(area.configurationType, std::optional<std::string>("screen"));
    QCOMPARE(area.channels->size(), std::size_t(5));
    QCOMPARE(area.locations->serviceLocations->size(), std::size_t(3));
    QCOMPARE(area.lightServices->size(), std::size_t(3));

    // Services by id, so a channel member can be followed to the service it names.
    std::map<std::string, EntertainmentService> services;
    for (EntertainmentService &service : all<EntertainmentService>("entertainment")) {
        services.emplace(service.id, service);
    }
    for (const EntertainmentChannel &channel : *area.channels) {
        // Must come before the lookup, since front() on an empty list is undefined.
        QCOMPARE(channel.members.size(), std::size_t(1));
        const EntertainmentService &service = services.at(channel.members.front().service.rid);
        // A channel drives light, so the service behind it must be one that renders.
        QCOMPARE(service.renderer, std::optional(true));
    }
    const EntertainmentChannel &second = (*area.channels)[1];
    QCOMPARE(second.channelId, std::int64_t(1));
    // The position is a plain value here, and the parentheses keep its commas out of the macro's
    // argument list.
    RECORD_COMPARE(second.position, (Position3D { 0.0, 0.8, 0.2 }));

    int renderers = 0;
    for (const auto &[id, service] : services) {
        // Comparing the optional with true leaves out both a false and an absent value, so only
        // services that say they render are counted.
        if (service.renderer == true) {
            ++renderers;
            // The reference is read only for renderers, and must lead to a light.
            QCOMPARE(service.rendererReference->rtype, ResourceType(ResourceType::light));
        }
    }
    QCOMPARE(renderers, 4);
    // The strip's service is found through its owner, the device, as the loop below compares owner
    // ids.
    const std::string strip = *homeResource("device", "TV gradient").find("id")->asString();
    for (const auto &[id, service] : services) {
        if (service.owner.rid == strip) {
            // The two numbers differ on purpose: three segments are listed, while up to ten are
            // possible.
            QCOMPARE(service.segments->segments->size(), std::size_t(3));
            QCOMPARE(service.segments->maxSegments, std::optional<std::int64_t>(10));
        }
    }
}

void TestHomeFixture::automationsBridgeAndPlace()
{
    // Keyed by the shown name. Scripts without a name would all be "Script", and emplace would
    // keep just the first of them.
    std::map<std::string, BehaviorScript> scripts;
    for (BehaviorScript &script : all<BehaviorScript>("behavior_script")) {
        scripts.emplace(script.name(), script);
    }
    QCOMPARE(scripts.at("Basic wake up routine").category(), std::optional<std::string>("automation"));
    QCOMPARE(scripts.at("Dimmer switch").category(), std::nullopt);
    // Absent for one script and an empty list for the next: the record must keep that difference.
    QCOMPARE(scripts.at("Dimmer switch").supportedFeatures, std::nullopt);
    QCOMPARE(scripts.at("Timers").supportedFeatures, std::optional(std::vector<std::string>()));

    // The switch screens find an instance by a switch's id in its configuration and dependees.
    const std::string dimmer = *homeResource("device", "Living dimmer").find("id")->asString();
    std::set<std::string> concerningDimmer;
    for (const BehaviorInstance &instance : all<BehaviorInstance>("behavior_instance")) {
        // An instance must show its own name, not that of its script, so no instance name may be
        // found among the scripts.
        QVERIFY(scripts.count(instance.name()) == 0);
        // The map is keyed by name, so the script id has to be searched for among the values.
        QVERIFY(std::any_of(
            scripts.begin(), scripts.end(), [&](const auto &script) { return instance.scriptId == script.second.id; }));
        // Both trees are turned into text and searched for the id, which finds it at any depth
        // without knowing the layout. Both must be present, as they are dereferenced unchecked.
        const std::string text = instance.configuration->compactString() + instance.dependees->compactString();
        if (text.find(dimmer) != std::string::npos) {
            concerningDimmer.insert(instance.name());
        }
    }
    // Exactly one instance may match: an empty set would mean that the id was lost in reading, a
    // larger one that others mention it too.
    QCOMPARE(concerningDimmer, std::set<std::string> { "Living dimmer" });

    const BridgeResource bridge = all<BridgeResource>("bridge").front();
    QCOMPARE(bridge.bridgeId, "001788fffe4a7c1d");
    QCOMPARE(bridge.timeZone->timeZone, std::optional<std::string>("Europe/Amsterdam"));
    // The bridge resource and the device called "Hue Bridge" are separate resources, joined by
    // this owner id.
    QCOMPARE(bridge.owner.rid, *homeResource("device", "Hue Bridge").find("id")->asString());
    const Geolocation place = all<Geolocation>("geolocation").front();
    QCOMPARE(place.isConfigured, std::optional(true));
    // The commas inside optional's own parentheses are safe in the macro, so no extra pair is
    // needed here.
    RECORD_COMPARE(
        place.sunToday, std::optional(Geolocation::SunToday { .sunsetTime = "21:32:00", .dayType = "normal_day" }));
}

void TestHomeFixture::motionArea()
{
    // The area is a resource of its own, which names the lamps taking part and the sensor services
    // made from them.
    const MotionAreaConfiguration area = all<MotionAreaConfiguration>("motion_area_configuration").front();
    QCOMPARE(area.name, std::optional<std::string>("Living room"));
    QCOMPARE(area.enabled, std::optional(true));
    std::vector<std::string> health;
    for (const MotionAreaConfiguration::Participant &participant : *area.participants) {
        QCOMPARE(participant.resource.rtype, ResourceType(ResourceType::light));
        // Status and health are dereferenced unchecked, so each participant in the fixture must
        // have both.
        health.push_back(*participant.status->health);
    }
    // The order follows the participant list, so the degraded lamp must be the second one.
    QCOMPARE(health, (std::vector<std::string> { "healthy", "degraded", "healthy" }));

    // Its two services read as motion sensors of their own types.
    std::map<std::string, MotionSensor> sensors;
    // The two types are read by the same record, so the sensors can share one map by id.
    for (std::string_view type : { "convenience_area_motion", "security_area_motion" }) {
        for (MotionSensor &sensor : all<MotionSensor>(type)) {
            sensors.emplace(sensor.id, sensor);
        }
    }
    QCOMPARE(area.services->size(), std::size_t(2));
    // Followed in both directions: the sensor's type must be the one the area names, and its owner
    // must be the area and not a device.
    for (const ResourceRef &service : *area.services) {
        const MotionSensor &sensor = sensors.at(service.rid);
        QCOMPARE(sensor.type, service.rtype);
        QCOMPARE(sensor.owner, (ResourceRef { .rid = area.id, .rtype = ResourceType::motionAreaConfiguration }));
        // No motion is reported here, in contrast to the plain motion sensor tested above.
        QVERIFY(!sensor.isMotion());
    }
}

// The include below brings in the code moc generates for the Q_OBJECT class; it is needed because
// the class is defined in a source file and not in a header.
VRK_TEST_GUILESS_MAIN(TestHomeFixture)
#include "TestHomeFixture.moc"
