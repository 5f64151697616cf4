/*
 * Translates the button bindings of one switch into bridge rules plus the status sensors that
 * scene cycles count on, and reads such rules back into bindings. For planning, compile builds the
 * wanted objects, existing picks the app's present ones out of a snapshot, and planAgainst sorts
 * both into objects to keep, create and delete. Reading back starts from the same existing result,
 * groups its rules by button, event and time, and infers actions from the shape of their
 * conditions and bodies. The two directions therefore share a format: button codes, the " stop"
 * name ending, and the way cycle steps are numbered must change on both sides together.
 */
#include "pellanor/v1/SwitchCompiler.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "pellanor/core/Text.h"
#include "pellanor/v1/AutomationSupport.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Snapshot.h"

namespace pellanor
{

using namespace automation;

namespace
{

// Reading back recognises a stop rule by comparing bodies with this value, so it has to equal the
// body that run writes. If the two differed, stop rules would come back as ordinary long-release
// actions.
const JSONValue &stopBody()
{
    static const JSONValue body = JSONObject { { "bri_inc", 0 } };
    return body;
}

// Builds the rules of one configuration in the order they are made.
class Compilation
{
public:
    // The configuration and the id source are held by reference, so both must outlive the object.
    // compile meets this by building and running it in a single expression.
    Compilation(const SwitchConfiguration &config, const UuidSource &uuids)
        : m_config(config)
        , m_uuids(uuids)
    {
    }

    // Slot rules come first, in binding order, since compiling them is what fills m_stopGroups;
    // the stop rules follow in ascending button order. The result is moved out at the end, so one
    // object is good for one run.
    CompiledObjects run()
    {
        for (const SwitchBinding &binding : m_config.bindings) {
            const std::optional<int> suffix = v1Suffix(binding.event);
            // An event without a button code suffix cannot be written as a condition, so its
            // binding yields no rules.
            if (!suffix) {
                continue;
            }
            for (std::size_t s = 0; s < binding.timeSlots.size(); ++s) {
                compileSlot(binding, std::int64_t(s), *suffix);
            }
        }
        // One rule per button stops the dimming of its groups when the button is let go after a
        // long press. Button 2 gives the code 2 * 1000 + 3 = 2003.
        for (const auto &[button, groups] : m_stopGroups) {
            std::vector<V1Action> actions;
            for (const std::string &group : groups) { // std::set orders them as text
                // A rule holds a limited number of actions, so groups beyond the limit, in text
                // order, get no stop action.
                if (actions.size() == std::size_t(V1Limits::maxActions)) {
                    break;
                }
                actions.push_back(put(groupActionPath(group), JSONObject { { "bri_inc", 0 } }));
            }
            add(ruleName(button, ButtonEventKind::longRelease, 0, "stop"),
                { makeCondition(buttonPath(m_config.sensorID), V1Operator::eq, std::to_string(button * 1000 + 3)),
                    makeCondition(lastUpdated(), V1Operator::dx) },
                std::move(actions));
        }
        return std::move(m_result);
    }

private:
    // As SwitchCompiler::ruleName, cutting the switch name once per length rather than once per rule.
    std::string ruleName(std::int64_t button, ButtonEventKind event, std::int64_t slot, std::string_view tag)
    {
        // The start can be cached by length because nameStart uses the suffix just to count its
        // characters. Two tags of equal length, such as "on" and "bri" plus a digit less, would
        // share one entry only if the whole suffixes match in length.
        const std::string suffix = SwitchCompiler::ruleSuffix(button, event, slot, tag);
        const std::size_t length = v1CharacterCount(suffix);
        auto start = m_nameStarts.find(length);
        if (start == m_nameStarts.end()) {
            start = m_nameStarts.emplace(length, SwitchCompiler::nameStart(m_config.switchName, suffix, true)).first;
        }
        // The final cut matters when the suffix alone nearly fills the name: nameStart still
        // leaves one character of the switch name, which can push the total over the limit.
        return v1FirstCharacters(std::string(V1Limits::appPrefix) + start->second + suffix, V1Limits::maxNameLength);
    }

    std::string lastUpdated() const { return "/sensors/" + m_config.sensorID + "/state/lastupdated"; }

    void add(std::string name, std::vector<V1Condition> conditions, std::vector<V1Action> actions)
    {
        m_result.rules.push_back(
            V1Rule::make({}, std::move(name), "enabled", false, std::move(conditions), std::move(actions)));
    }

    // Turns one time slot into rules, at least one for most kinds of action. The rules share the
    // base conditions, and actions that depend on further state add their own to a copy.
    void compileSlot(const SwitchBinding &binding, std::int64_t s, int suffix)
    {
        const SwitchTimeSlot &slot = binding.timeSlots[std::size_t(s)];
        // The code alone cannot tell a second press from the first, because pressing the same
        // button again leaves the value unchanged. The "dx" condition on lastupdated makes the
        // rule react to the new event. Button 3 with suffix 2 is compared with 3002.
        std::vector<V1Condition> base { makeCondition(buttonPath(m_config.sensorID), V1Operator::eq,
                                            std::to_string(binding.button * 1000 + suffix)),
            makeCondition(lastUpdated(), V1Operator::dx) };
        if (slot.interval) {
            base.push_back(makeCondition("/config/localtime", V1Operator::in, slot.interval->v1()));
        }
        for (std::size_t a = 0; a < slot.actions.size(); ++a) {
            // With several actions in a slot the tag gets the position, so that two of a kind keep
            // distinct names: two recalls become "scene1" and "scene2". A lone action stays plain
            // "scene".
            const std::string n = slot.actions.size() < 2 ? std::string() : std::to_string(a + 1);
            const auto name = [&](std::string_view tag) {
                return ruleName(binding.button, binding.event, s, std::string(tag) + n);
            };
            const auto with = [&](std::vector<V1Condition> more) {
                std::vector<V1Condition> all = base;
                all.insert(all.end(), more.begin(), more.end());
                return all;
            };
            const SwitchAction &action = slot.actions[a];
            if (const auto *toggle = std::get_if<SwitchToggle>(&action)) {
                // A toggle needs two rules with opposite conditions on the group's any_on, so that
                // one matches when a light is on and the other when none is. readSlot pairs them
                // again by the answers "true" and "false".
                add(name("tog-off"), with({ makeCondition(anyOnPath(toggle->group), V1Operator::eq, "true") }),
                    { put(groupActionPath(toggle->group), JSONObject { { "on", false } }) });
                add(name("tog-on"), with({ makeCondition(anyOnPath(toggle->group), V1Operator::eq, "false") }),
                    { put(groupActionPath(toggle->group),
                        toggle->onScene ? JSONObject { { "scene", *toggle->onScene } }
                                        : JSONObject { { "on", true } }) });
            } else if (const auto *on = std::get_if<SwitchOn>(&action)) {
                add(name("on"), base, { put(groupActionPath(on->group), JSONObject { { "on", true } }) });
            } else if (const auto *off = std::get_if<SwitchOff>(&action)) {
                add(name("off"), base, { put(groupActionPath(off->group), JSONObject { { "on", false } }) });
            } else if (const auto *recall = std::get_if<SwitchRecall>(&action)) {
                add(name("scene"), base,
                    { put(groupActionPath(recall->group), JSONObject { { "scene", recall->scene } }) });
            } else if (const auto *dim = std::get_if<SwitchDim>(&action)) {
                add(name(dim->step < 0 ? "dim-" : "dim+"), base,
                    { put(groupActionPath(dim->group),
                        JSONObject {
                            { "bri_inc", dim->step }, { "transitiontime", SwitchCompiler::dimTransition } }) });
                // A dim on first press or on repeat goes on while the button is held, so its group
                // is noted for the stop rule that run adds. Dims on other events add nothing here.
                // The set keeps a group once even if several slots dim it.
                if (binding.event == ButtonEventKind::initialPress || binding.event == ButtonEventKind::repeat) {
                    m_stopGroups[binding.button].insert(dim->group);
                }
            } else if (const auto *brightness = std::get_if<SwitchBrightness>(&action)) {
                // The brightness is held to 1 to 254: 0 is written as 1, and 300 as 254. Turning
                // the light on in the same body lets the level apply to a group that was off.
                add(name("bri"), base,
                    { put(groupActionPath(brightness->group),
                        JSONObject { { "on", true }, { "bri", std::clamp<std::int64_t>(brightness->bri, 1, 254) } }) });
            } else if (std::holds_alternative<SwitchAllOff>(action)) {
                // Group 0 stands for all lights of the bridge. singleAction maps switching it off
                // back to this action, so a SwitchOff naming group "0" also reads back as
                // SwitchAllOff.
                add(name("alloff"), base, { put("/groups/0/action", JSONObject { { "on", false } }) });
            } else if (const auto *custom = std::get_if<SwitchCustom>(&action)) {
                // An empty custom action yields no rule, and one longer than a rule can hold loses
                // the actions past the limit.
                if (!custom->actions.empty()) {
                    const std::size_t kept = std::min(custom->actions.size(), std::size_t(V1Limits::maxActions));
                    add(name("custom"), base,
                        { custom->actions.begin(), custom->actions.begin() + std::ptrdiff_t(kept) });
                }
            } else if (const auto *cycle = std::get_if<SceneCycle>(&action)) {
                compileCycle(binding, s, std::int64_t(a), n, base, *cycle);
            }
        }
    }

    // Builds a state machine on a status sensor: the status is the index of the step the next
    // press performs. Each step rule matches one position, acts on the group and writes the next
    // position. Optional rules restart the cycle when the lights are off or after a pause.
    void compileCycle(const SwitchBinding &binding, std::int64_t s, std::int64_t a, const std::string &n,
        const std::vector<V1Condition> &base, const SceneCycle &cycle)
    {
        const std::int64_t count = cycle.stepCount();
        // Without a step there would be nothing to count and a modulo by zero below, so no sensor
        // or rule is made.
        if (count < 1) {
            return;
        }
        // The positions of slot and action are part of the key, so that two cycles on the same
        // button and event get separate sensors.
        const std::string key = "cyc-" + std::to_string(binding.button) + "-" + std::string(rawValue(binding.event))
            + "-" + std::to_string(s) + "-" + std::to_string(a);
        std::string ref;
        // A known sensor is reused under its id, which lets planAgainst keep it. Otherwise the
        // rules carry a placeholder such as "{new:" + key + "}" where the id belongs, and the
        // planned sensor carries the same key to tie the two together.
        if (cycle.stateSensor) {
            ref = *cycle.stateSensor;
        } else {
            ref = "{new:" + key + "}";
            const std::string name = SwitchCompiler::sensorName(m_config.switchName, binding.button, binding.event, s);
            // The tail comes from the id source, so with random ids compiling the same cycle twice
            // gives two different unique ids.
            const std::string uniqueID
                = "VRK-" + m_config.sensorID + "-" + key + "-" + SwitchCompiler::uniqueIDSuffix(m_uuids);
            m_result.sensors.push_back(PlannedSensor { .key = key,
                .name = name,
                .body = V1Sensor::clipStatusBody(name, uniqueID, "VRKCycle", "Vantrelisk", 0) });
        }
        const std::string status = "/sensors/" + ref + "/state/status";
        const std::string state = "/sensors/" + ref + "/state";
        const auto name = [&](const std::string &tag) { return ruleName(binding.button, binding.event, s, tag + n); };
        for (std::int64_t i = 0; i < count; ++i) {
            std::vector<V1Condition> conditions = base;
            // The last step matches every status above count - 2 and not just its own. With three
            // steps the tests are eq 0, eq 1 and gt 1, so a stray status of 7 still matches the
            // third step and wraps to 0 instead of leaving the button dead. A single step uses eq
            // 0.
            if (count >= 2 && i == count - 1) {
                conditions.push_back(makeCondition(status, V1Operator::gt, std::to_string(count - 2)));
            } else {
                conditions.push_back(makeCondition(status, V1Operator::eq, std::to_string(i)));
            }
            // With a restart rule present, the steps need the lights to be on. Otherwise a press
            // in the dark would match both a step and the restart.
            if (cycle.restartWhenOff) {
                conditions.push_back(makeCondition(anyOnPath(cycle.group), V1Operator::eq, "true"));
            }
            // An index past the scenes is the step that turns the group off.
            V1Action step = i < std::int64_t(cycle.scenes.size())
                ? put(groupActionPath(cycle.group), JSONObject { { "scene", cycle.scenes[std::size_t(i)] } })
                : put(groupActionPath(cycle.group), JSONObject { { "on", false } });
            // The next position wraps at the end: three steps write 1, 2 and 0.
            add(name("cyc" + std::to_string(i + 1)), std::move(conditions),
                { std::move(step), put(state, JSONObject { { "status", (i + 1) % count } }) });
        }
        // With the lights off, a press recalls the first scene whatever the status was. It then
        // writes 1, as the first step has just been done, so the next press shows the second; a
        // one-step cycle stays at 0.
        if (cycle.restartWhenOff && !cycle.scenes.empty()) {
            std::vector<V1Condition> conditions = base;
            conditions.push_back(makeCondition(anyOnPath(cycle.group), V1Operator::eq, "false"));
            add(name("cyc0"), std::move(conditions),
                { put(groupActionPath(cycle.group), JSONObject { { "scene", cycle.scenes.front() } }),
                    put(state, JSONObject { { "status", count == 1 ? 0 : 1 } }) });
        }
        // This rule has no button condition: it fires once the status has gone unchanged for the
        // given seconds. Asking for a status above 0 leaves a cycle that is already at its start
        // alone. existing finds the rule again through the status sensor.
        if (cycle.resetAfter && *cycle.resetAfter >= 1) {
            add(name("cycR"),
                { makeCondition("/sensors/" + ref + "/state/lastupdated", V1Operator::ddx,
                      V1Duration::fromSeconds(*cycle.resetAfter).v1()),
                    makeCondition(status, V1Operator::gt, "0") },
                { put(state, JSONObject { { "status", 0 } }) });
        }
    }

    const SwitchConfiguration &m_config;
    const UuidSource &m_uuids;
    CompiledObjects m_result;
    // Ordered containers make the stop rules and their actions come out the same for the same
    // configuration, which planAgainst needs to recognise them as unchanged.
    std::map<std::int64_t, std::set<std::string>> m_stopGroups;
    std::map<std::size_t, std::string>
        m_nameStarts; // by the length of the suffix // button → groups whose dim a release stops
};

}

namespace SwitchCompiler
{

// Cuts the switch name to what the prefix and suffix leave of the name limit. At least one
// character is asked for even when no room is left, so a caller with a long suffix has to cut the
// joined name itself.
std::string nameStart(std::string_view name, std::string_view suffix, bool trim)
{
    const std::int64_t room = std::int64_t(V1Limits::maxNameLength) - std::int64_t(V1Limits::appPrefix.size())
        - std::int64_t(characterCount(toQString(suffix)));
    QString start = firstCharacters(toQString(name), std::size_t(std::max<std::int64_t>(room, 1)));
    // A cut just after a space would otherwise put two blanks in a row, as rule suffixes open with
    // one.
    if (trim) {
        start = trimmed(start, Blanks::horizontalSpace);
    }
    return toStdString(start);
}

std::string ruleSuffix(std::int64_t button, ButtonEventKind event, std::int64_t slot, std::string_view tag)
{
    const std::string marker = slot >= 1 ? " t" + std::to_string(slot + 1) : std::string();
    return " b" + std::to_string(button) + " " + std::string(shortLabel(event)) + marker + " " + std::string(tag);
}

std::string ruleName(
    std::string_view switchName, std::int64_t button, ButtonEventKind event, std::int64_t slot, std::string_view tag)
{
    const std::string suffix = ruleSuffix(button, event, slot, tag);
    return v1FirstCharacters(
        std::string(V1Limits::appPrefix) + nameStart(switchName, suffix, true) + suffix, V1Limits::maxNameLength);
}

// Follows the rule names but is more compact: the first character of the event label directly
// follows the button number, and the marker has no blank. The switch name is cut without trimming.
std::string sensorName(std::string_view switchName, std::int64_t button, ButtonEventKind event, std::int64_t slot)
{
    const std::string marker = slot >= 1 ? "t" + std::to_string(slot + 1) : std::string();
    const std::string suffix
        = " b" + std::to_string(button) + std::string(shortLabel(event).substr(0, 1)) + marker + " cycle";
    return std::string(V1Limits::appPrefix) + nameStart(switchName, suffix, false) + suffix;
}

// The first eight characters of a UUID written without braces are its first hex group, here in
// capitals.
std::string uniqueIDSuffix(const UuidSource &uuids)
{
    return uuids().toString(QUuid::WithoutBraces).toUpper().left(8).toStdString();
}

CompiledObjects compile(const SwitchConfiguration &config, const UuidSource &uuids)
{
    return Compilation(config, uuids).run();
}

// Finds the app's objects for one sensor in two passes. Rules that test its button come first and
// reveal the status sensors they use; rules that test just those sensors, such as a cycle's timed
// reset, come second. Rules without the app's name are left out of both passes.
ExistingObjects existing(std::string_view sensorID, const V1Snapshot &snapshot)
{
    const std::string button = buttonPath(sensorID);
    ExistingObjects found;
    std::set<std::string> referenced;
    // Marks rules by position, so that the second pass cannot add one again that tests both the
    // button and an owned sensor.
    std::vector<bool> taken(snapshot.rules.size(), false);
    for (std::size_t i = 0; i < snapshot.rules.size(); ++i) {
        const V1Rule &rule = snapshot.rules[i];
        if (V1Limits::isAppName(rule.name)
            && std::any_of(rule.conditions.begin(), rule.conditions.end(),
                [&](const V1Condition &condition) { return condition.address == button; })) {
            taken[i] = true;
            found.rules.push_back(rule);
            referenced.merge(rule.referencedSensorIDs());
        }
    }
    // The rules name the switch itself in their conditions, and it must not be taken for one of
    // their helper sensors, which a plan may delete.
    referenced.erase(std::string(sensorID));
    std::set<std::string> owned;
    // A sensor counts as owned if a found rule refers to it, it bears an app name and it is a CLIP
    // sensor. The three tests together keep physical sensors and those of other programs out of
    // the delete list.
    for (const V1Sensor &sensor : snapshot.sensors) {
        if (referenced.contains(sensor.id) && V1Limits::isAppName(sensor.name) && sensor.isCLIP()) {
            found.sensors.push_back(sensor);
            owned.insert(sensor.id);
        }
    }
    for (std::size_t i = 0; i < snapshot.rules.size(); ++i) {
        const V1Rule &rule = snapshot.rules[i];
        if (!taken[i] && V1Limits::isAppName(rule.name)
            && std::any_of(rule.conditions.begin(), rule.conditions.end(), [&](const V1Condition &condition) {
                   const V1Address address = condition.parsedAddress();
                   return address.kind == V1ResourceKind::sensors && address.id && owned.contains(*address.id);
               })) {
            found.rules.push_back(rule);
        }
    }
    return found;
}

// A rule the bridge has marked "resourcedeleted" matches nothing, so it is deleted and made anew
// even if its text is unchanged. The name takes part too: renaming the switch can replace its
// rules.
bool sameRule(const V1Rule &compiled, const V1Rule &onBridge)
{
    return compiled.name == onBridge.name && onBridge.status != "resourcedeleted" && compiled.hasSameLogic(onBridge);
}

// Pairs compiled rules with existing ones so that unchanged rules stay untouched. The compiled
// objects are taken by value because their rules and sensors are moved into the plan.
SwitchPlan planAgainst(CompiledObjects compiled, const ExistingObjects &existing)
{
    SwitchPlan plan;
    std::vector<bool> used(existing.rules.size(), false);
    std::set<std::string> referenced;
    for (V1Rule &rule : compiled.rules) {
        // The ids have to be collected before the rule may be moved into the plan. Kept rules
        // count as well, otherwise their status sensor would be listed for deletion.
        referenced.merge(rule.referencedSensorIDs());
        bool kept = false;
        for (std::size_t i = 0; i < existing.rules.size(); ++i) {
            // An existing rule can be matched once. If the bridge holds two identical copies of a
            // wanted rule, the first is kept and the second falls to the delete list.
            if (!used[i] && sameRule(rule, existing.rules[i])) {
                used[i] = true;
                plan.keep.push_back(existing.rules[i]);
                kept = true;
                break;
            }
        }
        if (!kept) {
            plan.create.push_back(std::move(rule));
        }
    }
    for (std::size_t i = 0; i < existing.rules.size(); ++i) {
        if (!used[i]) {
            plan.deleteRules.push_back(existing.rules[i]);
        }
    }
    plan.createSensors = std::move(compiled.sensors);
    // A status sensor goes when no compiled rule names it. That happens when its cycle was
    // removed, and also when a cycle comes without stateSensor and so asks for a new one.
    for (const V1Sensor &sensor : existing.sensors) {
        if (!referenced.contains(sensor.id)) {
            plan.deleteSensors.push_back(sensor);
        }
    }
    return plan;
}

// A configuration without bindings compiles to nothing, so its plan deletes whatever existing
// finds for the switch.
SwitchPlan plan(const SwitchConfiguration &config, const V1Snapshot &snapshot, const UuidSource &uuids)
{
    return planAgainst(compile(config, uuids), existing(config.sensorID, snapshot));
}

}

// Reading back ---------------------------------------------------------------------------------------------------

namespace
{

// Rules equal in these three values are read as one time slot. The interval is compared as the
// text in the condition and is absent for a rule without a time limit.
struct SlotKey
{
    std::int64_t button = 0;
    ButtonEventKind event = ButtonEventKind::initialPress;
    std::optional<std::string> interval;
    bool operator==(const SlotKey &) const = default;
};

// The single action a rule of the system stands for, by the shape of its one group action.
SwitchAction singleAction(const V1Rule &rule)
{
    // Falls back to a custom action whenever the body holds more than the simple kinds can
    // express, so that nothing is dropped. For instance, {"on": false} becomes an off action,
    // while the same body with a transition time stays custom.
    if (rule.actions.size() != 1) {
        return SwitchCustom { rule.actions };
    }
    const V1Action &action = rule.actions.front();
    const std::optional<std::string> group = groupOf(action);
    const JSONObject *body = action.body.asObject();
    if (!group || action.method != "PUT" || !body) {
        return SwitchCustom { rule.actions };
    }
    const JSONValue *scene = body->find("scene");
    if (body->size() == 1 && scene && scene->asString()) {
        return SwitchRecall { *group, *scene->asString() };
    }
    if (action.body == JSONValue(JSONObject { { "on", false } })) {
        if (*group == "0") {
            return SwitchAllOff {};
        }
        return SwitchOff { *group };
    }
    if (action.body == JSONValue(JSONObject { { "on", true } })) {
        return SwitchOn { *group };
    }
    // A step of 0 stops a dim rather than making one, so it falls through to custom. Other fields
    // beside the step are not looked at, which lets the transition time written by compileSlot
    // pass.
    if (const JSONValue *increment = body->find("bri_inc")) {
        if (const auto step = increment->intValue(); step && *step != 0) {
            return SwitchDim { *group, *step };
        }
    }
    const JSONValue *bri = body->find("bri");
    const JSONValue *on = body->find("on");
    if (body->size() == 2 && bri && bri->intValue() && on && on->boolValue() == true) {
        return SwitchBrightness { *group, *bri->intValue() };
    }
    return SwitchCustom { rule.actions };
}

// The step a cycle rule stands for; none for a restart rule or a value that names no step.
std::optional<std::int64_t> readStep(const V1Rule &rule, const std::string &sensor)
{
    // The first condition on the sensor's status decides. Step numbers undo compileCycle: "eq 1"
    // is step 1, and "gt 1", the last of three, is step 2. A restart rule has no such condition
    // and gives none.
    for (const V1Condition &condition : rule.conditions) {
        if (idOf(condition.address) != sensor || leafOf(condition.address) != "status") {
            continue;
        }
        const std::optional<std::int64_t> value = condition.value ? v1ParseInteger(*condition.value) : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        if (hasOperator(condition, "gt")) {
            if (*value == std::numeric_limits<std::int64_t>::max()) {
                return std::nullopt; // no step after the largest number
            }
            return *value + 1;
        }
        return *value;
    }
    return std::nullopt;
}

// Recovers the actions of one slot by taking away the most specific patterns first: cycles, then
// toggles, then single rules. Cycle rules can also test any_on, so they have to be gone before
// toggles are looked for. The actions come back in that order, which can differ from the one they
// were compiled in.
std::vector<SwitchAction> readSlot(const std::vector<V1Rule> &rules, const std::set<std::string> &programSensors,
    const std::map<std::string, std::int64_t> &resetTimes)
{
    std::vector<SwitchAction> actions;

    // Cycles, by the status sensor each rule counts on.
    std::vector<std::string> cycleOrder;
    // The map sorts by sensor id, so cycleOrder separately remembers in which order the cycles
    // were met.
    std::map<std::string, std::vector<const V1Rule *>> members;
    for (const V1Rule &rule : rules) {
        std::optional<std::string> sensor;
        for (const V1Condition &condition : rule.conditions) {
            const V1Address address = condition.parsedAddress();
            if (address.leaf() == "status" && address.id && programSensors.contains(*address.id)) {
                sensor = address.id;
                break;
            }
        }
        // A restart rule does not test the status, it just writes it. Its actions are therefore
        // searched for the sensor, so that it joins the cycle it belongs to.
        if (!sensor) {
            const bool touchesProgram = std::any_of(rule.actions.begin(), rule.actions.end(), [&](const V1Action &a) {
                const V1Address address = a.parsedAddress();
                return address.kind == V1ResourceKind::sensors && address.id && programSensors.contains(*address.id);
            });
            if (touchesProgram) {
                for (const V1Action &action : rule.actions) {
                    const V1Address address = action.parsedAddress();
                    if (address.kind == V1ResourceKind::sensors) {
                        sensor = address.id.value_or(std::string());
                        break;
                    }
                }
            }
        }
        if (sensor) {
            appendUnique(cycleOrder, *sensor);
            members[*sensor].push_back(&rule);
        }
    }
    std::vector<const V1Rule *> remaining;
    for (const V1Rule &rule : rules) {
        const bool member = std::any_of(members.begin(), members.end(), [&](const auto &entry) {
            return std::any_of(entry.second.begin(), entry.second.end(), [&](const V1Rule *m) { return *m == rule; });
        });
        if (!member) {
            remaining.push_back(&rule);
        }
    }
    for (const std::string &sensor : cycleOrder) {
        SceneCycle cycle;
        cycle.stateSensor = sensor;
        std::vector<std::pair<std::int64_t, const V1Rule *>> steps;
        for (const V1Rule *rule : members[sensor]) {
            // A member rule without a readable step is taken as the restart rule. Its scene is not
            // added, since it repeats the first step's.
            if (const auto step = readStep(*rule, sensor)) {
                steps.emplace_back(*step, rule);
            } else {
                cycle.restartWhenOff = true;
            }
            for (const V1Action &action : rule->actions) {
                if (const auto group = groupOf(action)) {
                    cycle.group = *group;
                    break;
                }
            }
        }
        // The snapshot need not list rules by step, and the scenes are appended in the order of
        // this list, so it must be sorted first.
        std::stable_sort(steps.begin(), steps.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[number, rule] : steps) {
            const auto action = std::find_if(rule->actions.begin(), rule->actions.end(),
                [](const V1Action &candidate) { return groupOf(candidate).has_value(); });
            if (action == rule->actions.end()) {
                continue;
            }
            const JSONObject *body = action->body.asObject();
            if (!body || body->size() == 0) {
                continue;
            }
            const JSONValue *scene = body->find("scene");
            const JSONValue *on = body->find("on");
            // The off step sets a flag instead of a place in the list, as compileCycle puts it
            // after the scenes.
            if (scene && scene->asString()) {
                cycle.scenes.push_back(*scene->asString());
            } else if (on && on->boolValue() == false) {
                cycle.includeOff = true;
            }
        }
        if (const auto reset = resetTimes.find(sensor); reset != resetTimes.end()) {
            cycle.resetAfter = reset->second;
        }
        actions.push_back(std::move(cycle));
    }

    // Toggles: two rules on one group's "any_on", one for each answer.
    std::vector<const V1Rule *> candidates;
    for (const V1Rule *rule : remaining) {
        if (std::any_of(rule->conditions.begin(), rule->conditions.end(),
                [](const V1Condition &condition) { return leafOf(condition.address) == "any_on"; })) {
            candidates.push_back(rule);
        }
    }
    std::set<std::string> toggled;
    std::vector<const V1Rule *> paired;
    for (const V1Rule *candidate : candidates) {
        const auto first = std::find_if(candidate->conditions.begin(), candidate->conditions.end(),
            [](const V1Condition &condition) { return leafOf(condition.address) == "any_on"; });
        const std::optional<std::string> group = idOf(first->address);
        // The first rule of a pair handles both, so the second finds its group already done.
        if (!group || toggled.contains(*group)) {
            continue;
        }
        std::vector<const V1Rule *> pair;
        for (const V1Rule *other : candidates) {
            if (std::any_of(other->conditions.begin(), other->conditions.end(), [&](const V1Condition &condition) {
                    return leafOf(condition.address) == "any_on" && idOf(condition.address) == group;
                })) {
                pair.push_back(other);
            }
        }
        const auto answering = [&](std::string_view value) -> const V1Rule * {
            for (const V1Rule *rule : pair) {
                for (const V1Condition &condition : rule->conditions) {
                    if (leafOf(condition.address) == "any_on" && condition.value == value) {
                        return rule;
                    }
                }
            }
            return nullptr;
        };
        const V1Rule *switchesOff = answering("true");
        const V1Rule *switchesOn = answering("false");
        // Exactly two rules with opposite answers make a toggle. One alone, or three on the same
        // group, are left for singleAction.
        if (pair.size() != 2 || !switchesOff || !switchesOn) {
            continue;
        }
        toggled.insert(*group);
        std::optional<std::string> onScene;
        if (!switchesOn->actions.empty()) {
            if (const JSONValue *scene = switchesOn->actions.front().body.find("scene"); scene && scene->asString()) {
                onScene = *scene->asString();
            }
        }
        actions.push_back(SwitchToggle { *group, onScene });
        paired.insert(paired.end(), pair.begin(), pair.end());
    }

    // Comparing pointers is enough here, because both lists point into the same rules.
    for (const V1Rule *rule : remaining) {
        if (std::find(paired.begin(), paired.end(), rule) == paired.end()) {
            actions.push_back(singleAction(*rule));
        }
    }
    return actions;
}

}

namespace SwitchCompiler
{

// Rebuilds a configuration in stages: sort the found rules into resets, stops and slots, read each
// slot's actions, then deal with the stop rules and order the slots. The slots get fresh ids from
// the id source, as the bridge stores none.
SwitchConfiguration decompile(
    std::string_view sensorID, std::string_view switchName, const V1Snapshot &snapshot, const UuidSource &uuids)
{
    const ExistingObjects found = existing(sensorID, snapshot);
    const std::string button = buttonPath(sensorID);
    std::set<std::string> programSensors;
    for (const V1Sensor &sensor : found.sensors) {
        programSensors.insert(sensor.id);
    }

    std::vector<SlotKey> keyOrder;
    std::vector<std::vector<V1Rule>> groups; // by position in keyOrder
    std::map<std::string, std::int64_t> resetTimes;
    std::map<std::int64_t, const V1Rule *> stopRules;

    for (const V1Rule &rule : found.rules) {
        const auto press = std::find_if(rule.conditions.begin(), rule.conditions.end(),
            [&](const V1Condition &condition) { return condition.address == button && hasOperator(condition, "eq"); });
        const std::optional<std::int64_t> raw
            = press != rule.conditions.end() && press->value ? v1ParseInteger(*press->value) : std::nullopt;
        if (!raw) {
            // Without a gesture a rule can only say when a cycle starts again.
            for (const V1Condition &condition : rule.conditions) {
                if (!hasOperator(condition, "ddx")) {
                    continue;
                }
                const std::optional<std::string> id = idOf(condition.address);
                if (!id || !programSensors.contains(*id)) {
                    continue;
                }
                // A duration that cannot be parsed leaves the cycle without a reset time.
                if (const auto duration = V1Duration::parse(condition.value.value_or(std::string()))) {
                    resetTimes[*id] = duration->seconds;
                }
                break;
            }
            continue;
        }
        const V1ButtonCode code = V1ButtonCode::fromRaw(*raw);
        if (!code.event) {
            continue;
        }
        // Both the name and the bodies must fit, so a long-release rule that does something else
        // is read as a normal slot even if its name ends in " stop". A code of 2003 files the rule
        // under button 2.
        if (*code.event == ButtonEventKind::longRelease && endsWith(rule.name.view(), " stop")
            && std::all_of(rule.actions.begin(), rule.actions.end(),
                [](const V1Action &action) { return action.body == stopBody(); })) {
            stopRules[code.button] = &rule;
            continue;
        }
        std::optional<std::string> interval;
        for (const V1Condition &condition : rule.conditions) {
            if (condition.address == "/config/localtime" && hasOperator(condition, "in")) {
                interval = condition.value;
                break;
            }
        }
        const SlotKey key { code.button, *code.event, interval };
        // A linear search keeps the slots in the order their first rule was found, which the
        // stable sort below relies on for equal start times.
        const auto at = std::find(keyOrder.begin(), keyOrder.end(), key);
        if (at == keyOrder.end()) {
            keyOrder.push_back(key);
            groups.push_back({ rule });
        } else {
            groups[std::size_t(at - keyOrder.begin())].push_back(rule);
        }
    }

    // Sorting by button and then event gives the bindings a fixed order whatever order the rules
    // had.
    std::map<std::pair<std::int64_t, int>, SwitchBinding> bindings;
    const auto bindingOf = [&](std::int64_t number, ButtonEventKind event) -> SwitchBinding & {
        SwitchBinding &binding = bindings[{ number, int(event) }];
        binding.button = number;
        binding.event = event;
        return binding;
    };
    // This waits until all found rules have been sorted, because a reset rule may come after the
    // slot whose cycle needs its time.
    for (std::size_t k = 0; k < keyOrder.size(); ++k) {
        const SlotKey &key = keyOrder[k];
        SwitchTimeSlot slot { .id = uuids(),
            .interval = key.interval ? V1TimeInterval::parse(*key.interval) : std::nullopt,
            .actions = readSlot(groups[k], programSensors, resetTimes) };
        bindingOf(key.button, key.event).timeSlots.push_back(std::move(slot));
    }
    for (const auto &stop : stopRules) {
        const std::int64_t number = stop.first;
        const V1Rule *rule = stop.second;
        // Where the button has a dim action, the stop rule is treated as part of it and gets no
        // entry of its own. Without one it is kept as a custom long-release action, so that its
        // effect stays visible.
        const bool dims = std::any_of(bindings.begin(), bindings.end(), [&](const auto &entry) {
            const SwitchBinding &binding = entry.second;
            return binding.button == number
                && std::any_of(binding.timeSlots.begin(), binding.timeSlots.end(), [](const SwitchTimeSlot &slot) {
                       return std::any_of(slot.actions.begin(), slot.actions.end(),
                           [](const SwitchAction &action) { return std::holds_alternative<SwitchDim>(action); });
                   });
        });
        if (!dims) {
            bindingOf(number, ButtonEventKind::longRelease)
                .timeSlots.push_back(SwitchTimeSlot {
                    .id = uuids(), .interval = std::nullopt, .actions = { SwitchCustom { rule->actions } } });
        }
    }

    SwitchConfiguration config {
        .sensorID = std::string(sensorID), .switchName = std::string(switchName), .bindings = {}
    };
    for (auto &[key, binding] : bindings) {
        // Slots are ordered by start time in seconds. One without an interval counts as -1, which
        // puts it before a slot that starts at midnight with 0.
        std::stable_sort(
            binding.timeSlots.begin(), binding.timeSlots.end(), [](const SwitchTimeSlot &a, const SwitchTimeSlot &b) {
                const auto start = [](const SwitchTimeSlot &slot) {
                    return slot.interval ? slot.interval->from.totalSeconds() : std::int64_t(-1);
                };
                return start(a) < start(b);
            });
        config.setBinding(std::move(binding));
    }
    return config;
}

}

}
