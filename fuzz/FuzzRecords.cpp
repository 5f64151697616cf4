// Reads arbitrary bytes as JSON and decodes every kind of resource record from the tree, and from each element
// when it is an array. A record that decodes must write back and read back equal, through the tree and through
// text, and everything it derives from its fields must work without a crash, leak or undefined behaviour; a
// record that does not decode must say why.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueRecords.h"

namespace
{

using namespace pellanor;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

template <class T> void checkWritesBack(const T &value)
{
    // Decoded values hold no NaN or infinity, so writing cannot fail.
    const std::optional<JSONValue> tree = JSONValue::encode(value);
    check(tree.has_value());
    const std::optional<T> fromTree = tree->decode<T>();
    check(fromTree && *fromTree == value);
    check(std::hash<T>()(*fromTree) == std::hash<T>()(value));

    const std::optional<std::string> text = tree->data();
    check(text.has_value());
    const std::optional<JSONValue> reread = JSONValue::parse(*text);
    check(reread && *reread == *tree);
    const std::optional<T> fromText = reread->decode<T>();
    check(fromText && *fromText == value);
}

void readRef(const ResourceRef &ref)
{
    check(ref.json().find("rid") != nullptr);
    (void)ref.rtype.displayName();
    (void)ref.rtype.isSensorLike();
}

void readAction(const SceneAction &action)
{
    readRef(action.target);
    (void)action.action.displayRGB();
}

// What each record derives from its fields.
void read(const BehaviorScript &script)
{
    (void)script.name();
    (void)script.category();
}
void read(const BehaviorInstance &instance)
{
    (void)instance.name();
}
void read(const BridgeResource &bridge)
{
    readRef(bridge.owner);
}
void read(const Geolocation &) { }
void read(const ButtonResource &button)
{
    readRef(button.owner);
    (void)button.controlId();
    (void)button.lastEvent();
}
void read(const RelativeRotary &rotary)
{
    readRef(rotary.owner);
}
void read(const Device &device)
{
    (void)device.name();
    (void)device.isBridge();
    for (const ResourceRef &service : device.services) {
        readRef(service);
        check(!device.serviceIds(service.rtype).empty());
    }
}
void read(const DevicePower &power)
{
    readRef(power.owner);
}
void read(const ZigbeeConnectivity &connectivity)
{
    readRef(connectivity.owner);
    (void)connectivity.isConnected();
}
void read(const DeviceSoftwareUpdate &update)
{
    readRef(update.owner);
}
void read(const EntertainmentConfiguration &area)
{
    (void)area.displayName();
    (void)area.isActive();
    if (area.channels) {
        for (const EntertainmentChannel &channel : *area.channels) {
            for (const EntertainmentChannel::Member &member : channel.members) {
                readRef(member.service);
            }
        }
    }
}
void read(const EntertainmentService &service)
{
    readRef(service.owner);
}
void read(const HueGroup &group)
{
    (void)group.name();
    (void)group.archetype();
    (void)group.groupedLightID();
    check(group.ref().rid == group.id);
    for (const ResourceRef &child : group.children) {
        readRef(child);
    }
}
void read(const HueScene &scene)
{
    (void)scene.name();
    (void)scene.isActive();
    (void)scene.supportsDynamic();
    (void)scene.previewColors();
    readRef(scene.group);
    for (const SceneAction &action : scene.actions) {
        readAction(action);
    }
    if (scene.palette) {
        (void)scene.palette->isEmpty();
    }
}
void read(const Light &light)
{
    readRef(light.owner);
    (void)light.name();
    (void)light.isOn();
    (void)light.brightness();
    (void)light.supportsColorTemperature();
    (void)light.gamut();
    (void)light.activeEffect();
    (void)light.availableEffects();
    (void)light.isStreaming();
    (void)light.displayRGB();
}
void read(const GroupedLight &group)
{
    readRef(group.owner);
    (void)group.isOn();
    (void)group.brightness();
}
void read(const MotionAreaConfiguration &area)
{
    if (area.participants) {
        for (const MotionAreaConfiguration::Participant &participant : *area.participants) {
            readRef(participant.resource);
        }
    }
}
void read(const MotionSensor &sensor)
{
    readRef(sensor.owner);
    (void)sensor.isMotion();
}
void read(const TemperatureSensor &sensor)
{
    (void)sensor.celsius();
}
void read(const LightLevelSensor &sensor)
{
    (void)sensor.rawLevel();
    (void)sensor.lux();
}
void read(const ContactSensor &sensor)
{
    (void)sensor.isOpen();
}
[[maybe_unused]] void read(const SmartScene &scene)
{
    (void)scene.name();
    readRef(scene.group);
}

template <HueResource T> void decodeAs(const JSONValue &json)
{
    JSONError error;
    const std::optional<T> record = json.decode<T>(&error);
    if (!record) {
        check(!error.message.empty());
        return;
    }
    read(*record);
    checkWritesBack(*record);
}

// The nested values the records offer for writing, read on their own from the same tree.
template <class T> void decodeNested(const JSONValue &json)
{
    if (const std::optional<T> value = json.decode<T>()) {
        checkWritesBack(*value);
    }
}

template <HueResource... T> void decodeEvery(const JSONValue &json)
{
    (decodeAs<T>(json), ...);
}

void decodeAll(const JSONValue &json)
{
    decodeEvery<BehaviorScript, BehaviorInstance, BridgeResource, Geolocation, ButtonResource, RelativeRotary, Device,
        DevicePower, ZigbeeConnectivity, DeviceSoftwareUpdate, EntertainmentConfiguration, EntertainmentService,
        HueGroup, HueScene, Light, GroupedLight, MotionAreaConfiguration, MotionSensor, TemperatureSensor,
        LightLevelSensor, ContactSensor, SmartScene>(json);
    decodeNested<SmartScene::DayTimeslots>(json);
    decodeNested<SceneAction>(json);
    decodeNested<ScenePalette>(json);
    decodeNested<LightGradient>(json);
    decodeNested<ColorTemperature>(json);
    decodeNested<EntertainmentChannel>(json);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<JSONValue> tree
        = JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!tree) {
        return 0;
    }
    decodeAll(*tree);
    if (const JSONArray *elements = tree->asArray()) {
        for (const JSONValue &element : *elements) {
            decodeAll(element);
        }
    }
    return 0;
}
