#include "pellanor/v1/MotionSetup.h"

#include <algorithm>
#include <limits>
#include <set>

#include "pellanor/v1/AutomationSupport.h"
#include "pellanor/v1/V1Snapshot.h"

namespace pellanor
{

using namespace automation;

namespace
{

// compile writes this exact text and existing compares addresses with it, so both have to take it
// from here.
std::string presencePath(std::string_view sensorID)
{
    return "/sensors/" + std::string(sensorID) + "/state/presence";
}

// Tags of rules only: "state" is missing because it ends the status sensor's name. The prefix "mo"
// covers both "mo1" and "mo1r".
bool isMotionTag(std::string_view tag)
{
    return tag == "dim" || tag == "off" || tag == "rst" || tag.starts_with("mo");
}

JSONObject motionBody(const MotionSetup::Action &action)
{
    if (const auto *scene = std::get_if<MotionScene>(&action)) {
        return JSONObject { { "scene", scene->scene } };
    }
    // An action that is neither scene nor brightness would come out as full brightness, so compile
    // skips MotionNothing slots before it calls this.
    const auto *brightness = std::get_if<MotionBrightness>(&action);
    return JSONObject { { "on", true },
        { "bri", MotionCompiler::rawBrightness(brightness ? brightness->percent : 100) } };
}

// The number after "mo" in a motion rule's tag; 0 when it is not one.
std::int64_t slotNumber(std::string_view tag)
{
    // "mo12" gives 12. The min keeps the start within a tag shorter than two characters, where
    // substr would throw.
    return v1ParseInteger(tag.substr(std::min<std::size_t>(2, tag.size()))).value_or(0);
}

}

MotionSetup MotionSetup::suggested(std::string sensorID, std::string sensorName,
    std::optional<std::string> lightLevelSensorID, std::string groupID, std::optional<std::string> dayScene)
{
    // Without a day scene the day slot, 7:00 to 22:00, uses full brightness. The night slot runs
    // across midnight at 10 percent.
    const Action day = dayScene ? Action(MotionScene { *dayScene }) : Action(MotionBrightness { 100 });
    return MotionSetup { .sensorID = std::move(sensorID),
        .sensorName = std::move(sensorName),
        .lightLevelSensorID = std::move(lightLevelSensorID),
        .groupID = std::move(groupID),
        .timeSlots = { Slot { .from = { 7, 0, 0 }, .to = { 22, 0, 0 }, .action = day },
            Slot { .from = { 22, 0, 0 }, .to = { 7, 0, 0 }, .action = MotionBrightness { 10 } } },
        .onlyWhenDark = true,
        .leaveManualLights = true,
        .offAfterMinutes = 5,
        .dimFirst = true,
        .stateSensorID = std::nullopt };
}

namespace MotionCompiler
{

// The tag comes last, after a space, which is where tag() looks for it; a tag must therefore hold
// no space itself.
std::string ruleName(std::string_view sensorName, std::string_view tag)
{
    const std::string suffix = " " + std::string(tag);
    return v1FirstCharacters(
        std::string(V1Limits::appPrefix) + SwitchCompiler::nameStart(sensorName, suffix, true) + suffix,
        V1Limits::maxNameLength);
}

std::string tag(const V1Rule &rule)
{
    const std::string_view name = rule.name.view();
    // Trailing spaces are skipped before the last word is taken, so a name ending in "mo1r " still
    // gives "mo1r". A name without any space is returned whole, an empty or blank one gives an
    // empty tag.
    const std::size_t end = name.find_last_not_of(' ');
    if (end == std::string_view::npos) {
        return {};
    }
    const std::size_t start = name.find_last_of(' ', end);
    return std::string(name.substr(
        start == std::string_view::npos ? 0 : start + 1, end + 1 - (start == std::string_view::npos ? 0 : start + 1)));
}

// Maps percent onto 1 to 254: 50 gives (12700 + 50) / 100 = 127 and 10 gives 25. Zero or less
// gives 1, the lowest level, and not off.
std::int64_t rawBrightness(std::int64_t percent)
{
    if (percent <= 0) {
        return 1;
    }
    // Halves away from zero, in whole numbers: p × 2.54 = p × 254 / 100.
    const std::int64_t bounded = std::min<std::int64_t>(percent, 1000);
    // The cap at 1000 keeps the product from overflowing; anything above 100 percent ends at 254
    // either way.
    return std::clamp<std::int64_t>((bounded * 254 + 50) / 100, 1, 254);
}

// The inverse of rawBrightness, rounded to the nearest percent: 25 gives (2500 + 127) / 254 = 10.
// One percent spans more than two raw steps, so each percent from 1 to 100 survives the way there
// and back.
std::int64_t percentOfRaw(std::int64_t raw)
{
    if (raw <= 0) {
        return 1;
    }
    const std::int64_t bounded = std::min<std::int64_t>(raw, 1000);
    return std::clamp<std::int64_t>((bounded * 100 + 127) / 254, 1, 100);
}

CompiledObjects compile(const MotionSetup &setup, const UuidSource &uuids)
{
    CompiledObjects result;
    const std::string presence = presencePath(setup.sensorID);
    const std::string group = groupActionPath(setup.groupID);
    const std::string anyOn = anyOnPath(setup.groupID);
    // Without a light-level sensor there is no darkness condition, even when onlyWhenDark is set.
    const std::optional<std::string> dark = setup.lightLevelSensorID
        ? std::optional<std::string>("/sensors/" + *setup.lightLevelSensorID + "/state/dark")
        : std::nullopt;
    const auto add = [&](std::string_view ruleTag, std::vector<V1Condition> conditions, std::vector<V1Action> actions) {
        result.rules.push_back(V1Rule::make(
            {}, ruleName(setup.sensorName, ruleTag), "enabled", false, std::move(conditions), std::move(actions)));
    };

    std::optional<std::string> state;
    // A status sensor is needed only when the lights go off again. A known one is used as it is; a
    // new one has no id yet, so the rules name it by a placeholder holding the same key as the
    // planned sensor.
    if (setup.offAfterMinutes) {
        std::string ref;
        if (setup.stateSensorID) {
            ref = *setup.stateSensorID;
        } else {
            const std::string key = "motion-" + setup.sensorID;
            ref = "{new:" + key + "}";
            const std::string name = ruleName(setup.sensorName, "state");
            result.sensors.push_back(PlannedSensor { .key = key,
                .name = name,
                .body = V1Sensor::clipStatusBody(name,
                    "VRK-motion-" + setup.sensorID + "-" + SwitchCompiler::uniqueIDSuffix(uuids), "VRKMotion",
                    "Vantrelisk", 0) });
        }
        state = "/sensors/" + ref + "/state";
    }
    const auto writeStatus = [&](std::int64_t status) { return put(*state, JSONObject { { "status", status } }); };
    const std::string status = state ? *state + "/status" : std::string();

    for (std::size_t i = 0; i < setup.timeSlots.size(); ++i) {
        const MotionSetup::Slot &slot = setup.timeSlots[i];
        if (std::holds_alternative<MotionNothing>(slot.action)) {
            continue;
        }
        // The tag counts places in timeSlots, skipped slots included: if the second of three does
        // nothing, the rules are "mo1" and "mo3".
        const std::string n = std::to_string(i + 1);
        // Both conditions together make the rule fire when presence turns to true, and not again
        // while it stays true.
        std::vector<V1Condition> base { makeCondition(presence, V1Operator::eq, "true"),
            makeCondition(presence, V1Operator::dx) };
        if (!slot.isAllDay()) {
            base.push_back(makeCondition("/config/localtime", V1Operator::in,
                V1TimeInterval { .weekdays = std::nullopt, .from = slot.from, .to = slot.to }.v1()));
        }
        // Copied before the darkness and any_on conditions are added, because the "r" rule below
        // starts from base and must do without them.
        std::vector<V1Condition> conditions = base;
        if (setup.onlyWhenDark && dark) {
            conditions.push_back(makeCondition(*dark, V1Operator::eq, "true"));
        }
        if (setup.leaveManualLights) {
            conditions.push_back(makeCondition(anyOn, V1Operator::eq, "false"));
        }
        std::vector<V1Action> actions { put(group, motionBody(slot.action)) };
        if (state) {
            actions.push_back(writeStatus(1));
        }
        add("mo" + n, std::move(conditions), actions);
        // Dimmed lights are still on, so the any_on condition would keep the plain rule from
        // firing. This second rule asks for status 2 instead and runs the same actions, which
        // brings the lights back up and sets the status to 1 again.
        if (setup.leaveManualLights && setup.dimFirst && state) {
            base.push_back(makeCondition(status, V1Operator::eq, "2"));
            add("mo" + n + "r", std::move(base), std::move(actions));
        }
    }

    if (state) {
        // The cap keeps the multiplication by 60 from overflowing; zero or negative minutes count
        // as one minute.
        constexpr std::int64_t largestMinutes = std::numeric_limits<std::int64_t>::max() / 60;
        const std::int64_t off
            = *setup.offAfterMinutes <= 0 ? 60 : std::min(*setup.offAfterMinutes, largestMinutes) * 60;
        // Dimming comes one minute before switching off, but no sooner than 30 seconds after
        // motion ends. Five minutes give 240 and 300 seconds, one minute gives 30 and 60, so dim
        // stays below off.
        const std::int64_t dim = std::max<std::int64_t>(off - 60, 30);
        if (setup.dimFirst) {
            // Asks for status 1, so lights that motion did not turn on are not dimmed, and writing
            // 2 keeps the rule from applying twice.
            add("dim",
                { makeCondition(presence, V1Operator::eq, "false"),
                    makeCondition(presence, V1Operator::ddx, V1Duration::fromSeconds(dim).v1()),
                    makeCondition(status, V1Operator::eq, "1") },
                { put(group, JSONObject { { "bri", rawBrightness(MotionSetup::dimLevel) }, { "transitiontime", 20 } }),
                    writeStatus(2) });
        }
        // Any status above 0 will do, since the lights may or may not have been dimmed first. At 0
        // the rule leaves them alone, as motion did not turn them on.
        add("off",
            { makeCondition(presence, V1Operator::eq, "false"),
                makeCondition(presence, V1Operator::ddx, V1Duration::fromSeconds(off).v1()),
                makeCondition(status, V1Operator::gt, "0") },
            { put(group, JSONObject { { "on", false } }), writeStatus(0) });
        // When the lights go off by other means, the status returns to 0. Otherwise lights turned
        // on by hand later would still count as lit by motion and be dimmed or switched off.
        add("rst",
            { makeCondition(anyOn, V1Operator::eq, "false"), makeCondition(anyOn, V1Operator::dx),
                makeCondition(status, V1Operator::gt, "0") },
            { writeStatus(0) });
    }
    return result;
}

// Works in two passes. Rules that test this sensor's presence are taken at once and give the ids
// of the sensors they refer to; those that are the app's own CLIP sensors count as the set-up's.
// Other motion-tagged rules, such as "rst", which has no presence condition, are then taken if
// they test one of these sensors.
ExistingObjects existing(std::string_view sensorID, const V1Snapshot &snapshot)
{
    const std::string presence = presencePath(sensorID);
    ExistingObjects found;
    std::vector<const V1Rule *> candidates;
    std::set<std::string> referenced;
    for (const V1Rule &rule : snapshot.rules) {
        if (!V1Limits::isAppName(rule.name) || !isMotionTag(tag(rule))) {
            continue;
        }
        if (std::any_of(rule.conditions.begin(), rule.conditions.end(),
                [&](const V1Condition &condition) { return condition.address == presence; })) {
            found.rules.push_back(rule);
            referenced.merge(rule.referencedSensorIDs());
        } else {
            candidates.push_back(&rule);
        }
    }
    // The motion sensor itself must not count as part of the set-up, since removal puts each
    // sensor found here on the list to delete.
    referenced.erase(std::string(sensorID));
    std::set<std::string> owned;
    for (const V1Sensor &sensor : snapshot.sensors) {
        if (referenced.contains(sensor.id) && V1Limits::isAppName(sensor.name) && sensor.isCLIP()) {
            found.sensors.push_back(sensor);
            owned.insert(sensor.id);
        }
    }
    if (owned.empty()) {
        return found; // no status sensor of its own, so no other rule of the set-up; the Motion list asks often
    }
    for (const V1Rule *rule : candidates) {
        if (std::any_of(rule->conditions.begin(), rule->conditions.end(), [&](const V1Condition &condition) {
                const V1Address address = condition.parsedAddress();
                return address.kind == V1ResourceKind::sensors && address.id && owned.contains(*address.id);
            })) {
            found.rules.push_back(*rule);
        }
    }
    return found;
}

SwitchPlan plan(const MotionSetup &setup, const V1Snapshot &snapshot, const UuidSource &uuids)
{
    // compile gives the wanted rules and sensors, existing those on the bridge now; the plan is
    // made from the two together.
    return SwitchCompiler::planAgainst(compile(setup, uuids), existing(setup.sensorID, snapshot));
}

SwitchPlan removal(std::string_view sensorID, const V1Snapshot &snapshot)
{
    ExistingObjects found = existing(sensorID, snapshot);
    SwitchPlan plan;
    plan.deleteRules = std::move(found.rules);
    plan.deleteSensors = std::move(found.sensors);
    return plan;
}

// Rebuilds the set-up from the rules that existing finds, or gives nullopt when there are none.
// Slots that do nothing have no rule and so do not come back. Passing on the status sensor's id
// lets a later compile write to that sensor instead of planning a new one.
std::optional<MotionSetup> decompile(std::string_view sensorID, std::string_view sensorName,
    const std::optional<std::string> &lightLevelSensorID, const V1Snapshot &snapshot, const UuidSource &uuids)
{
    const ExistingObjects found = existing(sensorID, snapshot);
    if (found.rules.empty()) {
        return std::nullopt;
    }
    MotionSetup setup { .sensorID = std::string(sensorID),
        .sensorName = std::string(sensorName),
        .lightLevelSensorID = lightLevelSensorID,
        .groupID = "0",
        .timeSlots = {},
        .onlyWhenDark = false,
        .leaveManualLights = false,
        .offAfterMinutes = std::nullopt,
        .dimFirst = false,
        .stateSensorID = found.sensors.empty() ? std::nullopt : std::optional<std::string>(found.sensors.front().id) };

    std::vector<const V1Rule *> motion;
    for (const V1Rule &rule : found.rules) {
        const std::string ruleTag = tag(rule);
        // The "r" rules repeat their slot's action, so reading them too would give each such slot
        // twice.
        if (ruleTag.starts_with("mo") && !ruleTag.ends_with("r")) {
            motion.push_back(&rule);
        }
    }
    // Sorted by number and not by text, so that "mo10" comes after "mo2".
    std::stable_sort(motion.begin(), motion.end(),
        [](const V1Rule *a, const V1Rule *b) { return slotNumber(tag(*a)) < slotNumber(tag(*b)); });

    std::optional<std::string> darkSensor;
    for (const V1Rule *rule : motion) {
        // The darkness condition names the light-level sensor; without it, a set-up applied again would lose it.
        for (const V1Condition &condition : rule->conditions) {
            const V1Address address = condition.parsedAddress();
            if (!darkSensor && address.kind == V1ResourceKind::sensors && address.id
                && address.attribute == "state/dark") {
                darkSensor = address.id;
            }
        }
        if (rule->actions.empty()) {
            continue;
        }
        const V1Action &first = rule->actions.front();
        const V1Address address = first.parsedAddress();
        if (address.kind == V1ResourceKind::groups && address.id) {
            // Each motion rule overwrites this, so the last one that names a group decides.
            setup.groupID = *address.id;
        }
        const JSONObject *body = first.body.asObject();
        MotionSetup::Action action = MotionNothing {};
        const JSONValue *scene = body ? body->find("scene") : nullptr;
        const JSONValue *bri = body ? body->find("bri") : nullptr;
        if (scene && scene->asString()) {
            action = MotionScene { *scene->asString() };
        } else if (bri && bri->doubleValue()) {
            const std::optional<std::int64_t> raw = bri->intValue();
            // A number that does not read as an integer cannot be converted, so it becomes 100
            // percent if positive and 1 otherwise.
            action = MotionBrightness { raw ? percentOfRaw(*raw) : (*bri->doubleValue() > 0 ? 100 : 1) };
        } else {
            // Neither a scene nor a brightness: the rule gives no slot, and its conditions do not
            // count towards the two flags below.
            continue;
        }
        // compile writes no localtime condition for an all-day slot, so a rule without one keeps
        // the default times.
        MotionSetup::Slot slot { .id = uuids(), .from = {}, .to = {}, .action = std::move(action) };
        for (const V1Condition &condition : rule->conditions) {
            if (condition.address == "/config/localtime") {
                if (const auto interval = V1TimeInterval::parse(condition.value.value_or(std::string()))) {
                    slot.from = interval->from;
                    slot.to = interval->to;
                }
                break;
            }
        }
        setup.timeSlots.push_back(std::move(slot));
        for (const V1Condition &condition : rule->conditions) {
            const std::string leaf = leafOf(condition.address);
            // One rule with the condition is enough to set the flag for the whole set-up.
            setup.onlyWhenDark = setup.onlyWhenDark || (leaf == "dark" && condition.value == "true");
            setup.leaveManualLights = setup.leaveManualLights || (leaf == "any_on" && condition.value == "false");
        }
    }
    // The sensor passed in by the caller wins over the one named in the rules.
    if (!setup.lightLevelSensorID) {
        setup.lightLevelSensorID = darkSensor;
    }

    const auto off
        = std::find_if(found.rules.begin(), found.rules.end(), [](const V1Rule &rule) { return tag(rule) == "off"; });
    if (off != found.rules.end()) {
        const auto quiet = std::find_if(off->conditions.begin(), off->conditions.end(),
            [](const V1Condition &condition) { return hasOperator(condition, "ddx"); });
        const std::optional<V1Duration> delay
            = quiet != off->conditions.end() ? V1Duration::parse(quiet->value.value_or(std::string())) : std::nullopt;
        if (delay) {
            // Whole minutes, at least one: 300 seconds give 5, 90 give 1 and 30 give 1.
            setup.offAfterMinutes = delay->seconds >= 60 ? delay->seconds / 60 : 1;
            // "0" may still be the starting value, when no motion rule named a group, so the off
            // rule's address is asked as well.
            if (setup.groupID == "0" && !off->actions.empty()) {
                if (const auto id = idOf(off->actions.front().address)) {
                    setup.groupID = *id;
                }
            }
        }
    }
    setup.dimFirst
        = std::any_of(found.rules.begin(), found.rules.end(), [](const V1Rule &rule) { return tag(rule) == "dim"; });
    return setup;
}

}

}
