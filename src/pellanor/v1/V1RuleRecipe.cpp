/*
 * Translates between a rule's raw condition and action lists and its sentence form of one trigger,
 * checks and steps on groups, and separately judges what a rule listens to and which of its parts
 * point at missing objects. Reading goes through fromRule, which finds a trigger pair and then
 * needs a recipe form for each leftover condition and each action. Writing goes through rule,
 * which rebuilds both lists from the recipe. The parsing helpers and the writers must agree on
 * addresses, operators and body keys, or a saved rule can no longer be read back as a recipe.
 */
#include "pellanor/v1/V1RuleRecipe.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Address.h"

namespace pellanor
{

namespace
{

using R = V1RuleRecipe;

// The spelling matters: parseCheck and parseTrigger compare condition values with these exact
// lower-case words.
std::string truth(bool value)
{
    return value ? "true" : "false";
}

// Steps of the bridge's 0…254 brightness for a percentage, halves away from zero. Percentages far beyond any
// meaning are limited first, so the arithmetic stays defined.
std::int64_t stepsOf(std::int64_t percent)
{
    const double limited = double(std::clamp<std::int64_t>(percent, -1'000'000'000'000, 1'000'000'000'000));
    // 50 percent gives 127 steps and -10 gives -25 (from -25.4). The sign is kept because relative
    // adjustments use this too.
    return static_cast<std::int64_t>(std::round(limited * 2.54));
}

// Builds the one address shape parseStep accepts: a group id followed by the attribute "action".
V1Action groupAction(const std::string &groupID, JSONValue body)
{
    return V1Action::make("/groups/" + groupID + "/action", "PUT", std::move(body));
}

std::optional<R::Check> parseCheck(const V1Condition &condition)
{
    const V1Address address = condition.parsedAddress();
    const std::string leaf = address.leaf();
    // Only the exact text "true" counts; any other value, or none at all, reads as false.
    const bool isTrue = condition.value == "true";
    if (condition.op() == V1Operator::eq) {
        if (address.kind == V1ResourceKind::groups && address.id && leaf == "any_on") {
            return R::RoomCheck { .groupID = *address.id, .isOn = isTrue };
        }
        if (address.kind == V1ResourceKind::sensors && address.id && leaf == "dark") {
            return R::DarkCheck { .sensorID = *address.id, .isDark = isTrue };
        }
        if (address.kind == V1ResourceKind::sensors && leaf == "daylight") {
            return R::DaylightCheck { .isDay = isTrue };
        }
    }
    if (condition.op() == V1Operator::in && address.kind == V1ResourceKind::config && leaf == "localtime") {
        const auto interval = V1TimeInterval::parse(condition.value.value_or(""));
        // TimeCheck has no place for weekdays, so an interval limited to some days is refused
        // here. No weekdays and all weekdays are both accepted, and conditions() writes the
        // interval back without them.
        if (interval && (!interval->weekdays || interval->weekdays->rawValue == V1Weekdays::all)) {
            return R::TimeCheck { .from = interval->from, .to = interval->to };
        }
    }
    return std::nullopt;
}

std::optional<R::Step> parseStep(const V1Action &action)
{
    const V1Address address = action.parsedAddress();
    const JSONObject *body = action.body.asObject();
    if (address.kind != V1ResourceKind::groups || !address.id || address.attribute != "action" || !body) {
        return std::nullopt;
    }
    // The branches below compare the whole key set, so a body with an extra member matches none of
    // them: one holding both "scene" and "on" gives nullopt, although each alone would be a step.
    std::set<std::string> keys;
    for (const auto &[key, value] : *body) {
        keys.insert(key);
    }
    const std::string &group = *address.id;
    // The lookup result is dereferenced without a test, so each use has to stay behind the key-set
    // comparison that proves the key is present.
    auto member = [&](std::string_view key) { return body->find(key); };
    if (keys == std::set<std::string> { "scene" } && member("scene")->asString()) {
        return R::SceneStep { .groupID = group, .scene = *member("scene")->asString() };
    }
    // This asks whether the member has a boolean value, not whether it is true, so {"on": false}
    // still becomes a PowerStep.
    if (keys == std::set<std::string> { "on" } && member("on")->boolValue()) {
        return R::PowerStep { .groupID = group, .on = *member("on")->boolValue() };
    }
    if ((keys == std::set<std::string> { "on", "bri" } || keys == std::set<std::string> { "bri" })
        && member("bri")->kind() == JSONValue::Kind::number) {
        const auto steps = member("bri")->intValue();
        if (!steps) {
            return std::nullopt;
        }
        // 127 steps read as 50 percent. One step is about 0.4 percent and would round to 0, so the
        // lower limit lifts it to 1; values above 254 end at 100.
        return R::BrightnessStep { .groupID = group,
            .percent = std::clamp<std::int64_t>(v1PercentOfSteps(*steps), 1, 100) };
    }
    if ((keys == std::set<std::string> { "bri_inc", "transitiontime" } || keys == std::set<std::string> { "bri_inc" })
        && member("bri_inc")->kind() == JSONValue::Kind::number) {
        const auto steps = member("bri_inc")->intValue();
        if (!steps) {
            return std::nullopt;
        }
        // Unlike an absolute brightness this is not limited, since a negative change is valid: -25
        // steps read as -10 percent, which stepsOf turns back into -25.
        return R::AdjustStep { .groupID = group, .percent = v1PercentOfSteps(*steps) };
    }
    return std::nullopt;
}

// A trigger together with the positions of its two conditions in the list that was searched:
// `first` is the eq condition, `partner` the one that reacts to a change. Their operators differ,
// so the positions do too, and fromRule relies on that when it erases both.
struct FoundTrigger
{
    R::Trigger trigger;
    std::size_t first;
    std::size_t partner;
};

// Takes the first eq condition that has a matching change condition anywhere in the list, before
// or after it. One without a partner is passed over rather than ending the search: with any_on eq,
// presence eq and presence dx, the last two form the trigger and the any_on condition is left for
// parseCheck.
std::optional<FoundTrigger> parseTrigger(const std::vector<V1Condition> &conditions)
{
    auto partner = [&](auto test) -> std::optional<std::size_t> {
        for (std::size_t j = 0; j < conditions.size(); ++j) {
            if (test(conditions[j])) {
                return j;
            }
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const V1Condition &c = conditions[i];
        if (c.op() != V1Operator::eq) {
            continue;
        }
        const V1Address address = c.parsedAddress();
        const std::string leaf = address.leaf();
        auto sameAddress = [&](std::initializer_list<V1Operator> ops) {
            return partner([&](const V1Condition &other) {
                return other.address == c.address && std::find(ops.begin(), ops.end(), other.op()) != ops.end();
            });
        };
        if (address.kind == V1ResourceKind::groups && address.id && leaf == "any_on") {
            if (const auto j = sameAddress({ V1Operator::dx })) {
                return FoundTrigger { R::RoomTrigger { .groupID = *address.id, .turnsOn = c.value == "true" }, i, *j };
            }
            continue;
        }
        if (address.kind == V1ResourceKind::sensors && address.id && leaf == "buttonevent") {
            const auto code = v1ParseInteger(c.value.value_or(""));
            // Below 1000 the division further down would give button 0 or less, while buttons
            // count from 1. A code of 2002 gives button 2.
            if (!code || *code < 1000) {
                continue;
            }
            const V1ButtonCode decoded = V1ButtonCode::fromRaw(*code);
            if (!decoded.event) {
                continue;
            }
            // Pressing the same button twice can leave buttonevent at the same value, so the
            // change is watched on lastupdated. That is why this partner has a different address
            // from the eq condition, unlike the other triggers.
            const std::string updated = "/sensors/" + *address.id + "/state/lastupdated";
            if (const auto j = partner([&](const V1Condition &other) {
                    return other.address == updated && other.op() == V1Operator::dx;
                })) {
                return FoundTrigger {
                    R::ButtonTrigger { .sensorID = *address.id, .button = *code / 1000, .event = *decoded.event }, i, *j
                };
            }
            continue;
        }
        if (address.kind == V1ResourceKind::sensors && address.id && c.value && leaf == "presence") {
            if (*c.value == "true") {
                if (const auto j = sameAddress({ V1Operator::dx })) {
                    return FoundTrigger { R::MotionTrigger { .sensorID = *address.id }, i, *j };
                }
            } else if (*c.value == "false") {
                // Both operators carry the waiting time as their value, which is parsed next; if
                // it is not a duration, the pair is no trigger.
                if (const auto j = sameAddress({ V1Operator::ddx, V1Operator::stable })) {
                    const auto delay = V1Duration::parse(conditions[*j].value.value_or(""));
                    if (delay) {
                        // Whole minutes only: 150 seconds become 2, and anything under a minute
                        // becomes 1.
                        const std::int64_t minutes = delay->seconds >= 60 ? delay->seconds / 60 : 1;
                        return FoundTrigger { R::NoMotionTrigger { .sensorID = *address.id, .minutes = minutes }, i,
                            *j };
                    }
                }
            }
            continue;
        }
        if (address.kind == V1ResourceKind::sensors && leaf == "daylight") {
            if (const auto j = sameAddress({ V1Operator::dx })) {
                return FoundTrigger { R::DaylightTrigger { .sunset = c.value == "false" }, i, *j };
            }
        }
    }
    return std::nullopt;
}

}

// The trigger's pair comes first, eq before its partner, and this order matters when reading back.
// A room trigger and a room check on the same group share an address, and parseTrigger picks the
// earliest eq condition, so a check placed ahead of the pair would be taken for the trigger.
std::vector<V1Condition> V1RuleRecipe::conditions() const
{
    std::vector<V1Condition> made;
    const std::string daylight = "/sensors/" + std::string(daylightSensorID) + "/state/daylight";
    if (const auto *button = std::get_if<ButtonTrigger>(&trigger)) {
        // Gestures without a classic code fire on the short release.
        const std::int64_t code = button->button * 1000 + v1Suffix(button->event).value_or(2);
        // Button 3 with suffix 2 gives 3002; parseTrigger divides by 1000 to get the button back.
        made.emplace_back("/sensors/" + button->sensorID + "/state/buttonevent", V1Operator::eq, std::to_string(code));
        made.emplace_back("/sensors/" + button->sensorID + "/state/lastupdated", V1Operator::dx, std::nullopt);
    } else if (const auto *motion = std::get_if<MotionTrigger>(&trigger)) {
        const std::string path = "/sensors/" + motion->sensorID + "/state/presence";
        made.emplace_back(path, V1Operator::eq, "true");
        made.emplace_back(path, V1Operator::dx, std::nullopt);
    } else if (const auto *still = std::get_if<NoMotionTrigger>(&trigger)) {
        const std::string path = "/sensors/" + still->sensorID + "/state/presence";
        // The lower limit rules out a zero or negative wait, and the upper one keeps the
        // multiplication by 60 from overflowing.
        const std::int64_t minutes = std::clamp<std::int64_t>(still->minutes, 1, 1'000'000'000);
        made.emplace_back(path, V1Operator::eq, "false");
        made.emplace_back(path, V1Operator::ddx, V1Duration::fromSeconds(minutes * 60).v1());
    } else if (const auto *room = std::get_if<RoomTrigger>(&trigger)) {
        const std::string path = "/groups/" + room->groupID + "/state/any_on";
        made.emplace_back(path, V1Operator::eq, truth(room->turnsOn));
        made.emplace_back(path, V1Operator::dx, std::nullopt);
    } else {
        // The last branch assumes a DaylightTrigger: std::get throws for anything else, so a new
        // trigger type needs its own branch above. The checks and steps below end in the same way.
        made.emplace_back(daylight, V1Operator::eq, truth(!std::get<DaylightTrigger>(trigger).sunset));
        made.emplace_back(daylight, V1Operator::dx, std::nullopt);
    }
    for (const Check &check : checks) {
        if (const auto *dark = std::get_if<DarkCheck>(&check)) {
            made.emplace_back("/sensors/" + dark->sensorID + "/state/dark", V1Operator::eq, truth(dark->isDark));
        } else if (const auto *time = std::get_if<TimeCheck>(&check)) {
            const V1TimeInterval interval { .weekdays = std::nullopt, .from = time->from, .to = time->to };
            made.emplace_back("/config/localtime", V1Operator::in, interval.v1());
        } else if (const auto *room = std::get_if<RoomCheck>(&check)) {
            made.emplace_back("/groups/" + room->groupID + "/state/any_on", V1Operator::eq, truth(room->isOn));
        } else {
            made.emplace_back(daylight, V1Operator::eq, truth(std::get<DaylightCheck>(check).isDay));
        }
    }
    return made;
}

std::vector<V1Action> V1RuleRecipe::actions() const
{
    std::vector<V1Action> made;
    for (const Step &step : steps) {
        if (const auto *scene = std::get_if<SceneStep>(&step)) {
            made.push_back(groupAction(scene->groupID, JSONObject { { "scene", scene->scene } }));
        } else if (const auto *power = std::get_if<PowerStep>(&step)) {
            made.push_back(groupAction(power->groupID, JSONObject { { "on", power->on } }));
        } else if (const auto *brightness = std::get_if<BrightnessStep>(&step)) {
            // The limits keep the value between 1 and 254: 0 percent is sent as 1 step, and 150
            // percent (381 steps) as 254. Sending "on" as well lets the step light a group that is
            // off.
            const std::int64_t steps = std::clamp<std::int64_t>(stepsOf(brightness->percent), 1, 254);
            made.push_back(groupAction(brightness->groupID, JSONObject { { "on", true }, { "bri", steps } }));
        } else {
            const auto &adjust = std::get<AdjustStep>(step);
            made.push_back(groupAction(
                adjust.groupID, JSONObject { { "bri_inc", stepsOf(adjust.percent) }, { "transitiontime", 9 } }));
        }
    }
    return made;
}

V1Rule V1RuleRecipe::rule(const std::optional<V1Rule> &updating) const
{
    // A new rule starts with an empty id, enabled and not recycled; an update starts from a full
    // copy, so fields not set below carry over.
    V1Rule made = updating ? *updating : V1Rule::make("", "", "enabled", false, {}, {});
    // Trimming comes before cutting so that leading blanks do not use up the 32 characters.
    made.name = v1FirstCharacters(trimmed(name), V1Limits::maxNameLength);
    made.conditions = conditions();
    made.actions = actions();
    return made;
}

// All or nothing: one condition or action without a recipe form rejects the whole rule, because a
// recipe that left it out would drop it from the rule when saved.
std::optional<V1RuleRecipe> V1RuleRecipe::fromRule(const V1Rule &rule)
{
    const auto found = parseTrigger(rule.conditions);
    if (!found || rule.actions.empty()) {
        return std::nullopt;
    }
    std::vector<V1Condition> rest = rule.conditions;
    // The higher position goes first. With positions 0 and 2, erasing 0 first would move the other
    // condition to 1, and the second erase would hit the wrong element or run past the end.
    rest.erase(rest.begin() + std::ptrdiff_t(std::max(found->first, found->partner)));
    rest.erase(rest.begin() + std::ptrdiff_t(std::min(found->first, found->partner)));
    V1RuleRecipe recipe { .name = rule.name, .trigger = found->trigger, .checks = {}, .steps = {} };
    for (const V1Condition &condition : rest) {
        auto check = parseCheck(condition);
        if (!check) {
            return std::nullopt;
        }
        recipe.checks.push_back(std::move(*check));
    }
    for (const V1Action &action : rule.actions) {
        auto step = parseStep(action);
        if (!step) {
            return std::nullopt;
        }
        recipe.steps.push_back(std::move(*step));
    }
    return recipe;
}

// V1RuleSource::of uses this to choose which conditions to look at first and V1RuleHealth::of to
// decide whether a loss rules out repair, so changing it affects both.
bool v1IsTriggerLike(const V1Condition &condition)
{
    return isTrigger(condition.op()) || condition.parsedAddress().leaf() == "buttonevent";
}

// Trigger-like conditions are tried first, then the full list in order, so a rule with a localtime
// condition followed by a dx on sensor 5 is reported as sensor 5, not as time. Trigger-like
// conditions appear twice among the candidates, which changes nothing: one that could answer has
// already returned on its first turn.
V1RuleSource V1RuleSource::of(const V1Rule &rule)
{
    std::vector<const V1Condition *> candidates;
    for (const V1Condition &condition : rule.conditions) {
        if (v1IsTriggerLike(condition)) {
            candidates.push_back(&condition);
        }
    }
    for (const V1Condition &condition : rule.conditions) {
        candidates.push_back(&condition);
    }
    for (const V1Condition *condition : candidates) {
        const V1Address address = condition->parsedAddress();
        // An id can be present yet hold only the text of a missing value; such a condition is
        // skipped and the search moves on.
        const bool usable = address.id && *address.id != "null" && *address.id != "(null)";
        if (usable && address.kind == V1ResourceKind::sensors) {
            return { Kind::sensor, *address.id };
        }
        if (usable && address.kind == V1ResourceKind::groups) {
            return { Kind::group, *address.id };
        }
        if (usable && address.kind == V1ResourceKind::lights) {
            return { Kind::light, *address.id };
        }
        // Needs no usable id, as the clock is not a numbered object.
        if (address.kind == V1ResourceKind::config && address.leaf() == "localtime") {
            return { Kind::time, {} };
        }
    }
    return { Kind::other, {} };
}

// Records positions in the rule's lists, in ascending order, rather than copies of the parts, so
// the result fits only the rule it was made from, with its lists unchanged.
V1RuleHealth V1RuleHealth::of(const V1Rule &rule, const V1Snapshot &snapshot)
{
    auto broken = [&](const std::string &path) {
        const V1Address address(path);
        return address.isBroken() || !snapshot.exists(address);
    };
    V1RuleHealth health;
    for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
        if (broken(rule.conditions[i].address)) {
            health.brokenConditions.push_back(i);
            // Stays true once set; a later broken check does not clear it.
            health.triggerBroken = health.triggerBroken || v1IsTriggerLike(rule.conditions[i]);
        }
    }
    for (std::size_t i = 0; i < rule.actions.size(); ++i) {
        const V1Action &action = rule.actions[i];
        bool isBroken = broken(action.address);
        // An action can address an existing group and still recall a scene that is gone, so the
        // body is examined too. A body without a "scene" text passes, and an action whose address
        // is already broken is not looked at again, so each position is recorded once.
        if (!isBroken) {
            const JSONValue *scene = action.body.find("scene");
            const std::string *sceneID = scene ? scene->asString() : nullptr;
            isBroken = sceneID && !snapshot.scene(*sceneID);
        }
        if (isBroken) {
            health.brokenActions.push_back(i);
        }
    }
    return health;
}

// `rule` must be the one this health was made from, since parts are dropped by position: with
// brokenConditions holding 1, conditions 0 and 2 are kept in their order.
std::optional<V1Rule> V1RuleHealth::repaired(const V1Rule &rule) const
{
    // Without its trigger the rule would keep only its other conditions and no longer fire at the
    // same moments, so no repair is offered.
    if (triggerBroken) {
        return std::nullopt;
    }
    V1Rule fixed = rule;
    fixed.conditions.clear();
    fixed.actions.clear();
    for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
        if (std::find(brokenConditions.begin(), brokenConditions.end(), i) == brokenConditions.end()) {
            fixed.conditions.push_back(rule.conditions[i]);
        }
    }
    for (std::size_t i = 0; i < rule.actions.size(); ++i) {
        if (std::find(brokenActions.begin(), brokenActions.end(), i) == brokenActions.end()) {
            fixed.actions.push_back(rule.actions[i]);
        }
    }
    // Both lists must keep at least one entry; losing every action is as final as losing every
    // condition.
    if (fixed.conditions.empty() || fixed.actions.empty()) {
        return std::nullopt;
    }
    return fixed;
}

}
