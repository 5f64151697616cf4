/*
 * Stores, compares and words the actions the desktop integration can run. One table ties each kind
 * to its stored name and serves encoding, decoding and listing. Decoding checks JSON types and the
 * kind but not whether the fields suit that kind; needsTarget and needsValue answer part of that
 * for callers. Summaries look names up on a bridge at the time of the call, so their text follows
 * renames.
 */
#include "features/integration/MacAction.h"

#include <array>
#include <cmath>
#include <utility>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSupport.h"
#include "features/integration/JsonFields.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

namespace vantrelisk
{

using pellanor::JSONObject;
using pellanor::JSONValue;

namespace
{

// rawValue indexes this table by enum value, so its order must be that of MacAction::Kind. The
// names are written into stored records, and changing one makes older records unreadable.
constexpr std::array<std::pair<MacAction::Kind, std::string_view>, 9> kindNames { {
    { MacAction::Kind::toggle, "toggle" },
    { MacAction::Kind::turnOn, "turnOn" },
    { MacAction::Kind::turnOff, "turnOff" },
    { MacAction::Kind::brighter, "brighter" },
    { MacAction::Kind::dimmer, "dimmer" },
    { MacAction::Kind::setBrightness, "setBrightness" },
    { MacAction::Kind::setColor, "setColor" },
    { MacAction::Kind::recallScene, "recallScene" },
    { MacAction::Kind::allOff, "allOff" },
} };

// A step or level as a whole number for a summary; values with no whole-number form are shown as the nearest bound.
std::string wholeNumber(double value)
{
    // Comparisons with NaN are false, so it would pass both bounds below and reach a cast that is
    // undefined for it.
    if (std::isnan(value)) {
        return "0";
    }
    // As a double this literal rounds up to 2^63, the first value that no longer fits, hence >= in
    // the test below.
    constexpr double limit = 9223372036854775807.0;
    if (value >= limit) {
        return std::to_string(INT64_MAX);
    }
    if (value <= -limit) {
        return std::to_string(INT64_MIN);
    }
    // Cuts toward zero: 12.9 shows as "12" and -0.5 as "0".
    return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

}

namespace
{

// The old seed takes part in each step, so the order of calls matters and must be the same for all
// values of a type.
void mix(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T> void mixOptional(std::size_t &seed, const std::optional<T> &value)
{
    // Presence goes in first, so an absent field and one whose value hashes to 0 take different
    // steps.
    mix(seed, value.has_value());
    if (value) {
        mix(seed, std::hash<T> {}(*value));
    }
}

}

std::size_t qHash(const MacActionTarget &target, std::size_t seed) noexcept
{
    mix(seed, std::hash<std::string> {}(target.type));
    mix(seed, std::hash<std::string> {}(target.id));
    return seed;
}

// Only members that equality compares may go in here, or two equal actions could get different
// hashes and be missed in a lookup.
std::size_t qHash(const MacAction &action, std::size_t seed) noexcept
{
    mix(seed, std::size_t(action.kind));
    mixOptional(seed, action.bridgeID);
    mix(seed, action.target.has_value());
    if (action.target) {
        mix(seed, qHash(*action.target));
    }
    mixOptional(seed, action.sceneID);
    // Equal values hash alike: -0 is +0, as equality has it.
    mixOptional(seed, action.value ? std::optional(*action.value + 0.0) : std::nullopt);
    mixOptional(seed, action.color);
    mixOptional(seed, action.transitionMs);
    return seed;
}

// There is no bounds check, so `kind` must be one of the listed values and not a number cast to
// the enum.
std::string_view rawValue(MacAction::Kind kind)
{
    return kindNames[static_cast<std::size_t>(kind)].second;
}

// Compares exactly, case included: "turnOn" is found, "turnon" is not.
std::optional<MacAction::Kind> macActionKindFromRaw(std::string_view raw)
{
    for (const auto &[kind, name] : kindNames) {
        if (name == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

const std::vector<MacAction::Kind> &allMacActionKinds()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MacAction::Kind> kinds = [] {
        std::vector<MacAction::Kind> all;
        for (const auto &entry : kindNames) {
            all.push_back(entry.first);
        }
        return all;
    }();
    return kinds;
}

// recallScene goes by its scene id and allOff needs no target; the other kinds act on one.
bool needsTarget(MacAction::Kind kind)
{
    return kind != MacAction::Kind::recallScene && kind != MacAction::Kind::allOff;
}

bool needsValue(MacAction::Kind kind)
{
    return kind == MacAction::Kind::brighter || kind == MacAction::Kind::dimmer
        || kind == MacAction::Kind::setBrightness;
}

// Gives nothing unless the record is an object with a known kind. A missing target or value is
// accepted even where the kind needs one, and numbers are not checked for range.
std::optional<MacAction> MacAction::decode(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    const JSONValue *kindValue = object->find("kind");
    const std::string *kindText = kindValue ? kindValue->asString() : nullptr;
    std::optional<Kind> kind = kindText ? macActionKindFromRaw(*kindText) : std::nullopt;
    if (!kind) {
        return std::nullopt;
    }
    MacAction action { .kind = *kind };
    auto bridge = jsonfields::optionalString(*object, "bridgeID");
    auto scene = jsonfields::optionalString(*object, "sceneID");
    auto value = jsonfields::optionalNumber(*object, "value");
    auto color = jsonfields::optionalString(*object, "color");
    auto transition = jsonfields::optionalInteger(*object, "transitionMs");
    // One field of the wrong type rejects the whole action, so a damaged transition time is not
    // quietly dropped.
    if (!bridge.ok || !scene.ok || !value.ok || !color.ok || !transition.ok) {
        return std::nullopt;
    }
    // Missing and null both mean no target. Anything else must be an object with both strings, so
    // {"type": "room"} without an id fails the whole action.
    if (const JSONValue *target = object->find("target"); target && !target->isNull()) {
        const JSONObject *fields = target->asObject();
        const JSONValue *type = fields ? fields->find("type") : nullptr;
        const JSONValue *id = fields ? fields->find("id") : nullptr;
        if (!type || !id || !type->asString() || !id->asString()) {
            return std::nullopt;
        }
        action.target = MacActionTarget { .type = *type->asString(), .id = *id->asString() };
    }
    action.bridgeID = bridge.value;
    action.sceneID = scene.value;
    action.value = value.value;
    action.color = color.value;
    action.transitionMs = transition.value;
    return action;
}

// Absent members are left out instead of written as null; decode reads both as absent, so an
// action survives the round trip.
JSONValue MacAction::encode() const
{
    JSONValue json = JSONValue::object({ { "kind", JSONValue(rawValue(kind)) } });
    if (bridgeID) {
        json.set("bridgeID", JSONValue(*bridgeID));
    }
    if (target) {
        json.set("target", JSONValue::object({ { "type", JSONValue(target->type) }, { "id", JSONValue(target->id) } }));
    }
    if (sceneID) {
        json.set("sceneID", JSONValue(*sceneID));
    }
    if (value) {
        json.set("value", JSONValue(*value));
    }
    if (color) {
        json.set("color", JSONValue(*color));
    }
    if (transitionMs) {
        json.set("transitionMs", JSONValue(*transitionMs));
    }
    return json;
}

std::string MacAction::summary(const ConnectionSource &bridges) const
{
    // Without a bridge id, or with one that names no known bridge, the current bridge supplies the
    // names. It may be null too, which the lookups below allow for.
    pellanor::BridgeConnection *connection = bridgeID ? bridges.connection(*bridgeID) : nullptr;
    if (!connection) {
        connection = bridges.current();
    }
    if (kind == Kind::recallScene) {
        // A scene is found only through a connection, so past the check below the connection can
        // be dereferenced.
        std::shared_ptr<const pellanor::HueScene> scene = sceneID && connection ? connection->scene(*sceneID) : nullptr;
        if (!scene) {
            return "Recall scene";
        }
        return "Recall " + scene->name() + " (" + pellanor::resourceName(*connection, scene->group) + ")";
    }
    if (kind == Kind::allOff) {
        return "All lights off";
    }
    // A dash takes the place of the name when there is no target or no bridge to ask.
    const std::string name
        = target && connection ? IntegrationSupport::name(*target, *connection) : std::string("\u2014");
    switch (kind) {
    case Kind::toggle:
        return "Toggle " + name;
    case Kind::turnOn:
        return "Turn on " + name;
    case Kind::turnOff:
        return "Turn off " + name;
    case Kind::brighter:
        // A missing step is shown as 10 here and for dimmer, and a missing level as 100; a step of
        // 25.7 reads "+25".
        return name + " brighter (+" + wholeNumber(value.value_or(10)) + ")";
    case Kind::dimmer:
        return name + " dimmer (\u2212" + wholeNumber(value.value_or(10)) + ")";
    case Kind::setBrightness:
        return name + " to " + wholeNumber(value.value_or(100)) + "%";
    case Kind::setColor:
        return name + " \u2192 " + color.value_or("?");
    // Both have returned above; they are listed so that the switch names every kind.
    case Kind::recallScene:
    case Kind::allOff:
        break;
    }
    return name;
}

QString describe(const std::exception_ptr &error)
{
    // An exception_ptr can only be examined by rethrowing it, and it must not be null.
    // MacActionError carries its own wording; everything else is swallowed here and described by
    // the general function below.
    try {
        std::rethrow_exception(error);
    } catch (const MacActionError &failure) {
        return pellanor::toQString(failure.description());
    } catch (...) {
    }
    return pellanor::describeError(error);
}

}
