/*
 * Builds the entries of the two add menus as pairs of a label and a function that makes the
 * condition or action once the entry is chosen. Addresses are mostly settled while the list is
 * built and captured by value, so a later snapshot leaves them as they were. The room of "Room is
 * off" and the scene of "Recall scene" are instead looked up at the moment of choice. Order in the
 * vectors is order in the menu, and nothing is sent from here.
 */
#include "features/automation/rules/RuleEditorPresets.h"

#include <algorithm>

#include "pellanor/v1/V1Datastore.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::V1Action;
using pellanor::V1Condition;
using pellanor::V1Operator;
using pellanor::V1Sensor;

namespace vantrelisk
{

namespace
{

// Takes the first match in snapshot order and copies its id out, so the result does not depend on
// the snapshot staying as it is.
std::optional<std::string> presetSensor(const AutomationContext &ctx, const std::function<bool(const V1Sensor &)> &test)
{
    const auto &sensors = ctx.store->snapshot().sensors;
    const auto found = std::ranges::find_if(sensors, test);
    return found != sensors.end() ? std::optional(found->id) : std::nullopt;
}

// The fallback counts only when there are no groups at all. Without groups, the room actions below
// use "0" and so address /groups/0/action, the same as "All lights off".
std::string presetGroup(const AutomationContext &ctx, const char *fallback)
{
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    return groups.empty() ? std::string(fallback) : groups.front().id;
}

V1Action presetPut(std::string address, JSONValue body)
{
    return V1Action::make(std::move(address), "PUT", std::move(body));
}

}

std::vector<ConditionPreset> conditionPresets(const AutomationContext &ctx)
{
    // The switch has a fallback id because "Button press" and "Empty condition" are offered in
    // every case; the three lookups after it stay optional and decide whether their entries
    // appear.
    const std::string s = presetSensor(ctx, [](const V1Sensor &sensor) { return sensor.isSwitch(); }).value_or("1");
    const auto p = presetSensor(ctx, [](const V1Sensor &sensor) { return sensor.type == "ZLLPresence"; });
    const auto l = presetSensor(ctx, [](const V1Sensor &sensor) { return sensor.type == "ZLLLightLevel"; });
    const auto c = presetSensor(ctx, [](const V1Sensor &sensor) { return sensor.type == "CLIPGenericStatus"; });
    const std::string switchPath = "/sensors/" + s + "/state/";

    std::vector<ConditionPreset> presets;
    // The button value remains in the sensor's state after a press, so the first condition alone
    // would stay true. The dx condition on lastupdated adds the moment of change, which also lets
    // a second press of the same button count.
    presets.push_back({ u"Button press"_s, [switchPath] {
                           return std::vector { V1Condition(switchPath + "buttonevent", V1Operator::eq, "1002"),
                               V1Condition(switchPath + "lastupdated", V1Operator::dx, std::nullopt) };
                       } });
    if (p) {
        const std::string presence = "/sensors/" + *p + "/state/presence";
        // Both conditions read the same address: eq asks for the value true, dx for a change just
        // now. Together they hold when motion starts, not for as long as it lasts.
        presets.push_back({ u"Motion detected"_s, [presence] {
                               return std::vector { V1Condition(presence, V1Operator::eq, "true"),
                                   V1Condition(presence, V1Operator::dx, std::nullopt) };
                           } });
        // Here stable replaces dx, so the value must have held for the given time: presence that
        // turns false at 10:00 and stays so satisfies this at 10:05.
        presets.push_back({ u"No motion for…"_s, [presence] {
                               return std::vector { V1Condition(presence, V1Operator::eq, "false"),
                                   V1Condition(presence, V1Operator::stable, "PT00:05:00") };
                           } });
    }
    if (l) {
        presets.push_back({ u"It's dark"_s, [dark = "/sensors/" + *l + "/state/dark"] {
                               return std::vector { V1Condition(dark, V1Operator::eq, "true") };
                           } });
    }
    // The interval runs past midnight, from ten in the evening to six the next morning.
    presets.push_back({ u"Time range"_s,
        [] { return std::vector { V1Condition("/config/localtime", V1Operator::in, "T22:00:00/T06:00:00") }; } });
    // The room is looked up when the entry is chosen, so it follows the latest snapshot.
    presets.push_back({ u"Room is off"_s, [ctx] {
                           // The context is captured by copy because this runs after
                           // conditionPresets() has returned. If the first group then has the id
                           // 3, the address is /groups/3/state/any_on.
                           return std::vector { V1Condition(
                               "/groups/" + presetGroup(ctx, "1") + "/state/any_on", V1Operator::eq, "false") };
                       } });
    if (c) {
        presets.push_back({ u"CLIP status equals"_s, [status = "/sensors/" + *c + "/state/status"] {
                               return std::vector { V1Condition(status, V1Operator::eq, "0") };
                           } });
    }
    // The divider's function is empty, and calling it would throw, so a menu has to test the label
    // before it uses an entry.
    presets.push_back({ {}, {} });
    presets.push_back({ u"Empty condition"_s, [switchPath] {
                           return std::vector { V1Condition(switchPath + "lastupdated", V1Operator::dx, std::nullopt) };
                       } });
    return presets;
}

std::vector<ActionPreset> actionPresets(const AutomationContext &ctx)
{
    const std::string g = presetGroup(ctx, "0");
    const std::string groupAction = "/groups/" + g + "/action";
    const auto v = presetSensor(ctx, [](const V1Sensor &sensor) { return sensor.isCLIP(); });

    std::vector<ActionPreset> presets;
    // The group is fixed when the list is built, but its scenes are read on choice. A group
    // without scenes still yields an action, with an empty scene id in its body.
    presets.push_back({ u"Recall scene"_s, [ctx, g, groupAction] {
                           const V1ScenesForGroup scenes = ctx.scenes(g);
                           const std::string scene = scenes.in.empty() ? std::string() : scenes.in.front().id;
                           return presetPut(groupAction, JSONValue::object({ { "scene", JSONValue(scene) } }));
                       } });
    presets.push_back({ u"Turn room on"_s, [groupAction] {
                           return presetPut(groupAction, JSONValue::object({ { "on", JSONValue(true) } }));
                       } });
    presets.push_back({ u"Turn room off"_s, [groupAction] {
                           return presetPut(groupAction, JSONValue::object({ { "on", JSONValue(false) } }));
                       } });
    // bri_inc is relative: it shifts the present brightness instead of setting one, so repeated
    // runs add up.
    presets.push_back({ u"Dim / brighten"_s, [groupAction] {
                           return presetPut(groupAction,
                               JSONValue::object({ { "bri_inc", JSONValue(56) }, { "transitiontime", JSONValue(9) } }));
                       } });
    presets.push_back({ u"All lights off"_s, [] {
                           return presetPut("/groups/0/action", JSONValue::object({ { "on", JSONValue(false) } }));
                       } });
    if (v) {
        presets.push_back({ u"Set CLIP sensor"_s, [state = "/sensors/" + *v + "/state"] {
                               return presetPut(state, JSONValue::object({ { "status", JSONValue(1) } }));
                           } });
    }
    presets.push_back({ {}, {} });
    // Starts from the room's address with an empty JSON object as body, leaving the content to the
    // user.
    presets.push_back({ u"Custom"_s, [groupAction] { return presetPut(groupAction, pellanor::JSONObject {}); } });
    return presets;
}

}
