#include "pellanor/v1/SwitchReader.h"

#include <algorithm>
#include <limits>
#include <map>

#include "pellanor/v1/AutomationSupport.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/V1Snapshot.h"

namespace pellanor
{

using namespace automation;

namespace
{

// Stands for a rule without a readable step. As the largest value it sorts such rules behind the
// real steps.
constexpr std::int64_t noStep = std::numeric_limits<std::int64_t>::max();

// What one action amounts to, its address parsed already.
SwitchAction classifyAt(const V1Action &action, const V1Address &address);

// A brightness increment of 0 stops a running fade on the bridge. Bodies are compared whole, so
// one with a further key is not taken for a stop.
const JSONValue &releaseStopBody()
{
    static const JSONValue body = JSONObject { { "bri_inc", 0 } };
    return body;
}

const JSONValue &bodyOff()
{
    static const JSONValue body = JSONObject { { "on", false } };
    return body;
}

const JSONValue &bodyOn()
{
    static const JSONValue body = JSONObject { { "on", true } };
    return body;
}

// The status sensor whose steps a rule counts on: its first status condition on a sensor other than the switch.
std::optional<std::string> counterID(const V1Rule &rule, std::string_view sensorID)
{
    for (const V1Condition &condition : rule.conditions) {
        if (condition.address.view().find("status") == std::string_view::npos) {
            continue; // most conditions: no need to parse them
        }
        const V1Address address = condition.parsedAddress();
        if (address.kind == V1ResourceKind::sensors && address.id && *address.id != sensorID
            && address.leaf() == "status") {
            return address.id;
        }
    }
    return std::nullopt;
}

std::string brokenNote(const V1Action &action)
{
    return "Skips a broken action (" + action.address + ").";
}

using GestureKey = std::pair<std::int64_t, int>; // button, gesture in declaration order

// A rule that sets a cycle's counter back to 0 after a quiet time. The rule is kept beside the
// seconds so that it can be listed among the gesture's support rules.
struct Reset
{
    std::int64_t seconds = 0;
    const V1Rule *rule = nullptr;
};

// Reads one slot's rules into actions, gathering notes on what the actions can't show.
class SlotReading
{
public:
    // Keeps references to the resets and the gesture, and a view of the sensor id, so all three
    // must outlive the reading.
    SlotReading(std::string_view sensorID, const std::map<std::string, Reset> &resets, SwitchReading::Gesture &gesture)
        : m_sensorID(sensorID)
        , m_resets(resets)
        , m_gesture(gesture)
    {
    }

    // Takes the list by value because the first two passes remove the rules they have used up. The
    // collected actions are moved out at the end, so an object serves for one run.
    std::vector<SwitchAction> run(std::vector<const V1Rule *> rules)
    {
        // Cycles go first: their steps also write to the counter sensor, and in the loop below
        // those writes would show up as custom actions.
        readCycles(rules);
        readToggles(rules);
        for (const V1Rule *rule : rules) {
            // No counter is passed, so a status condition left over at this point counts as extra.
            if (SwitchReader::extraConditions(*rule, m_sensorID, std::nullopt)) {
                note("\u201C" + rule->name + "\u201D only runs under extra conditions.");
            }
            for (const V1Action &action : rule->actions) {
                const V1Address address = action.parsedAddress();
                if (address.isBroken()) {
                    note(brokenNote(action));
                    continue;
                }
                SwitchAction read = classifyAt(action, address);
                if (std::holds_alternative<SwitchCustom>(read)) {
                    // A custom action keeps the original action in full but adds no note; it just
                    // marks the gesture as not exact.
                    m_gesture.exact = false;
                }
                m_actions.push_back(std::move(read));
            }
        }
        return std::move(m_actions);
    }

private:
    void note(std::string text)
    {
        m_gesture.exact = false;
        m_gesture.notes.push_back(std::move(text));
    }

    static void removeEqual(std::vector<const V1Rule *> &rules, const V1Rule &rule)
    {
        // Compares the rules themselves and not the pointers, so an identical copy goes as well.
        std::erase_if(rules, [&](const V1Rule *candidate) { return *candidate == rule; });
    }

    // Rules that count on the same status sensor are the steps of one cycle. They leave the list
    // together with the rule that restarts the cycle, and each counter yields one SceneCycle.
    void readCycles(std::vector<const V1Rule *> &rules)
    {
        std::map<std::string, std::vector<const V1Rule *>> steps; // by counter, ascending as text
        for (const V1Rule *rule : rules) {
            if (const auto counter = counterID(*rule, m_sensorID)) {
                steps[*counter].push_back(rule);
            }
        }
        for (auto &entry : steps) {
            const std::string &counter = entry.first;
            std::vector<const V1Rule *> &members = entry.second;
            for (const V1Rule *member : std::vector(members)) {
                removeEqual(rules, *member);
            }
            bool restarts = false;
            // The restart rule has no status condition, so it is not among the members. It is
            // known by writing to the counter while asking for a group with no light on, and it
            // survives as the restartWhenOff flag.
            std::erase_if(rules, [&](const V1Rule *rule) {
                const bool writesCounter
                    = std::any_of(rule->actions.begin(), rule->actions.end(), [&](const V1Action &action) {
                          // The plain text search spares parsing most addresses; idOf then
                          // confirms the match, since counter "1" also occurs in the text of
                          // sensor "12".
                          return action.address.view().find(counter) != std::string_view::npos
                              && idOf(action.address) == counter;
                      });
                const bool whenOff
                    = std::any_of(rule->conditions.begin(), rule->conditions.end(), [](const V1Condition &condition) {
                          return leafOf(condition.address) == "any_on" && condition.value == "false";
                      });
                restarts = restarts || (writesCounter && whenOff);
                return writesCounter && whenOff;
            });
            // The scenes must come out in the order of the steps, which the order of the rules on
            // the bridge does not promise.
            std::stable_sort(members.begin(), members.end(), [&](const V1Rule *a, const V1Rule *b) {
                return SwitchReader::stepIndex(*a, counter) < SwitchReader::stepIndex(*b, counter);
            });
            SceneCycle cycle;
            std::optional<std::string> group;
            for (const V1Rule *step : members) {
                std::vector<const V1Action *> valid;
                for (const V1Action &action : step->actions) {
                    const V1Address address = action.parsedAddress();
                    if (address.kind == V1ResourceKind::sensors && address.id == counter) {
                        continue; // the counter's own update
                    }
                    if (address.isBroken()) {
                        note(brokenNote(action));
                    } else {
                        valid.push_back(&action);
                    }
                }
                // The first action with a scene decides what the step recalls. A scene value that
                // is not a string gives a null pointer here, and the step is then tried as the off
                // step.
                const auto withScene = std::find_if(valid.begin(), valid.end(),
                    [](const V1Action *action) { return action->body.asObject() && action->body.find("scene"); });
                const std::string *scene
                    = withScene != valid.end() ? (*withScene)->body.find("scene")->asString() : nullptr;
                if (scene) {
                    cycle.scenes.push_back(*scene);
                    // The cycle has one group, taken from the first step with a scene.
                    if (!group) {
                        group = idOf((*withScene)->address);
                    }
                } else if (std::any_of(valid.begin(), valid.end(),
                               [](const V1Action *action) { return action->body == bodyOff(); })) {
                    cycle.includeOff = true;
                } else {
                    note("One step of a cycle does something this view can't show.");
                }
                // The counter's own update was left out of the valid actions above, so a usual
                // step has exactly one here.
                if (valid.size() >= 2) {
                    note("A cycle step does more than one thing.");
                }
                // The counter is passed along so that the status condition that makes this rule a
                // step does not count as extra.
                if (SwitchReader::extraConditions(*step, m_sensorID, counter)) {
                    note("A cycle step has extra conditions.");
                }
            }
            // Without any scene step there is no group to go by, and group 0, which holds all
            // lights, stands in.
            cycle.group = group.value_or("0");
            cycle.restartWhenOff = restarts;
            if (const auto reset = m_resets.find(counter); reset != m_resets.end()) {
                cycle.resetAfter = reset->second.seconds;
                // The reset rule listens to no button event and is missing from the gesture's own
                // rules. Listing it as support lets a takeover delete it too.
                m_gesture.supportRules.push_back(*reset->second.rule);
            }
            m_actions.push_back(std::move(cycle));
        }
    }

    // A toggle is two rules on one group: one switches it off when any light is on, the other
    // switches it on or recalls a scene when none is. Each must have a single action, or the rest
    // of what it does would be lost.
    void readToggles(std::vector<const V1Rule *> &rules)
    {
        std::set<std::string> used;
        for (const V1Rule *rule : rules) {
            // The off body must match exactly; one that also sets a transition time stays a
            // separate action.
            if (rule->actions.size() != 1 || rule->actions.front().body != bodyOff()) {
                continue;
            }
            const std::optional<std::string> group = idOf(rule->actions.front().address);
            if (!group) {
                continue;
            }
            // Conditions are matched against this path as text, so the pair must name the same
            // group that the actions work on.
            const std::string state = anyOnPath(*group);
            const auto asks = [&](const V1Rule &candidate, std::string_view value) {
                return std::any_of(
                    candidate.conditions.begin(), candidate.conditions.end(), [&](const V1Condition &condition) {
                        return condition.address == state && condition.value == value;
                    });
            };
            if (!asks(*rule, "true")) {
                continue;
            }
            const auto partner = std::find_if(rules.begin(), rules.end(), [&](const V1Rule *candidate) {
                if (!asks(*candidate, "false") || candidate->actions.size() != 1
                    || idOf(candidate->actions.front().address) != group) {
                    return false;
                }
                const JSONValue &body = candidate->actions.front().body;
                return body == bodyOn() || (body.asObject() && body.find("scene"));
            });
            if (partner == rules.end()) {
                continue;
            }
            // A partner that plainly switches on has no scene key, and the toggle then gets no
            // onScene.
            const JSONValue *scene = (*partner)->actions.front().body.find("scene");
            m_actions.push_back(SwitchToggle {
                *group, scene && scene->asString() ? std::optional<std::string>(*scene->asString()) : std::nullopt });
            used.insert(rule->id);
            used.insert((*partner)->id);
        }
        // Both rules of a pair are removed after the loop, since erasing inside it would
        // invalidate the iteration over the list.
        std::erase_if(rules, [&](const V1Rule *rule) { return used.contains(rule->id); });
    }

    std::string_view m_sensorID;
    const std::map<std::string, Reset> &m_resets;
    SwitchReading::Gesture &m_gesture;
    std::vector<SwitchAction> m_actions;
};

template <class T> void keepFirstOfEach(std::vector<T> &list)
{
    std::vector<T> unique;
    for (T &item : list) {
        appendUnique(unique, item);
    }
    list = std::move(unique);
}

}

bool SwitchReading::Gesture::isVantrelisk() const
{
    // Sources are a set, so several rules from one source count once. A gesture shared with
    // another app is not ours, and the size check keeps begin() valid.
    return sources.size() == 1 && sources.begin()->vantrelisk;
}

// Not the opposite of isVantrelisk: a gesture with rules from both sides has other apps, and one
// without sources satisfies neither.
bool SwitchReading::Gesture::hasOtherApps() const
{
    return std::any_of(
        sources.begin(), sources.end(), [](const SwitchRuleSource &source) { return !source.vantrelisk; });
}

bool SwitchReading::Gesture::isDisabled() const
{
    // all_of holds for an empty list, so without the first check a gesture with no rules would
    // pass as disabled.
    return !rules.empty()
        && std::all_of(rules.begin(), rules.end(), [](const V1Rule &rule) { return rule.status == "disabled"; });
}

// Returns copies in the order of the reading; changing them leaves the reading as it was.
std::vector<SwitchReading::Gesture> SwitchReading::gesturesOf(std::int64_t button) const
{
    std::vector<Gesture> found;
    for (const Gesture &gesture : gestures) {
        if (gesture.binding.button == button) {
            found.push_back(gesture);
        }
    }
    return found;
}

namespace SwitchReader
{

SwitchAction classify(const V1Action &action)
{
    return classifyAt(action, action.parsedAddress());
}

}

namespace
{

// Accepts a body only if the resulting action can express its keys, save for the transition time
// of a dim step. All else is kept whole as a custom action, so an unfamiliar body is not
// simplified away.
SwitchAction classifyAt(const V1Action &action, const V1Address &address)
{
    const JSONObject *body = action.body.asObject();
    if (address.kind != V1ResourceKind::groups || address.attribute != "action" || !address.id || !body) {
        return SwitchCustom { { action } };
    }
    const std::string &group = *address.id;
    // The size check makes this an exact match: { "on": true, "transitiontime": 4 } is not a plain
    // switch-on and ends up as custom.
    const auto keysAre = [&](std::initializer_list<std::string_view> keys) {
        return body->size() == keys.size()
            && std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return body->contains(key); });
    };
    if (keysAre({ "scene" })) {
        if (const std::string *scene = body->find("scene")->asString()) {
            return SwitchRecall { group, *scene };
        }
    }
    if (keysAre({ "on" })) {
        if (const auto on = body->find("on")->boolValue()) {
            if (*on) {
                return SwitchOn { group };
            }
            // Group 0 holds all lights, so switching it off has an action kind of its own.
            return group == "0" ? SwitchAction(SwitchAllOff {}) : SwitchAction(SwitchOff { group });
        }
    }
    // Only a body that switches on sets a brightness: with "on": false the lights go off.
    if (keysAre({ "bri" }) || (keysAre({ "on", "bri" }) && body->find("on")->boolValue() == true)) {
        if (const auto bri = body->find("bri")->intValue()) {
            return SwitchBrightness { group, *bri };
        }
    }
    if (const JSONValue *increment = body->find("bri_inc")) {
        // The time may stand beside the step but is not carried over: { "bri_inc": -56,
        // "transitiontime": 9 } reads as a SwitchDim with step -56.
        const bool onlyDim = std::all_of(body->begin(), body->end(),
            [](const auto &member) { return member.first == "bri_inc" || member.first == "transitiontime"; });
        if (const auto step = increment->intValue(); onlyDim && step) {
            return SwitchDim { group, *step };
        }
    }
    return SwitchCustom { { action } };
}

}

namespace SwitchReader
{

// The counter value at which a rule runs, from its first usable status condition: "eq" 2 gives 2,
// and "gt" 2 gives 3, the lowest value that passes. Conditions with another operator or an
// unreadable value are passed over.
std::int64_t stepIndex(const V1Rule &rule, std::string_view counter)
{
    for (const V1Condition &condition : rule.conditions) {
        const V1Address address = condition.parsedAddress();
        if (address.id != counter || address.leaf() != "status") {
            continue;
        }
        const std::optional<std::int64_t> value = condition.value ? v1ParseInteger(*condition.value) : std::nullopt;
        if (!value) {
            continue;
        }
        if (hasOperator(condition, "eq")) {
            return *value;
        }
        // The bound keeps the addition below from overflowing.
        if (hasOperator(condition, "gt") && *value < noStep) {
            return *value + 1;
        }
    }
    return noStep;
}

// Tells whether a rule asks for more than its button event, a fresh update, a time interval, a
// group's any_on or, when given, the counter's status. Such a rule runs less often than the
// actions read from it suggest.
bool extraConditions(const V1Rule &rule, std::string_view sensor, const std::optional<std::string> &counter)
{
    const std::string ownPrefix = "/sensors/" + std::string(sensor) + "/state/";
    return std::any_of(rule.conditions.begin(), rule.conditions.end(), [&](const V1Condition &condition) {
        // The conditions a compiled gesture holds, told apart without parsing.
        const std::string_view path = condition.address.view();
        if (path == "/config/localtime") {
            return !hasOperator(condition, "in");
        }
        // The search for a further slash makes sure the leaf is the last part of the path; a
        // longer path goes on to be parsed.
        if (path.starts_with(ownPrefix) && path.find('/', ownPrefix.size()) == std::string_view::npos) {
            const std::string_view leaf = path.substr(ownPrefix.size());
            if (leaf == "buttonevent" || (leaf == "lastupdated" && hasOperator(condition, "dx"))) {
                return false;
            }
        }
        const V1Address address = condition.parsedAddress();
        const std::string leaf = address.leaf();
        // Parsing repeats the checks above for addresses that mean the same but are spelled
        // differently.
        const bool onSwitch = address.kind == V1ResourceKind::sensors && address.id == sensor;
        if (onSwitch && leaf == "buttonevent") {
            return false;
        }
        if (onSwitch && leaf == "lastupdated" && hasOperator(condition, "dx")) {
            return false;
        }
        if (address.kind == V1ResourceKind::config && leaf == "localtime" && hasOperator(condition, "in")) {
            return false;
        }
        if (counter && address.kind == V1ResourceKind::sensors && address.id == *counter && leaf == "status") {
            return false;
        }
        // Toggles and cycle restarts depend on any_on, so it is accepted for whichever group it
        // names.
        return !(address.kind == V1ResourceKind::groups && leaf == "any_on");
    });
}

// Works in passes that build on each other: sort the rules by gesture, collect the counters they
// use, find the resets of those counters, and only then read each gesture. The result holds copies
// of the rules.
SwitchReading read(std::string_view sensorID, const V1Snapshot &snapshot, const UuidSource &uuids)
{
    const std::string button = buttonPath(sensorID);
    const std::string update = "/sensors/" + std::string(sensorID) + "/state/lastupdated";
    SwitchReading reading { .sensorID = std::string(sensorID), .gestures = {}, .unreadable = {} };

    std::map<GestureKey, std::vector<const V1Rule *>> groups;
    std::vector<const V1Rule *> others;
    for (const V1Rule &rule : snapshot.rules) {
        if (rule.status == "resourcedeleted") {
            continue;
        }
        // A rule that does not watch this switch's button may still reset one of its counters, so
        // it is set aside for the search below.
        if (std::none_of(rule.conditions.begin(), rule.conditions.end(),
                [&](const V1Condition &condition) { return condition.address == button; })) {
            others.push_back(&rule);
            continue;
        }
        const auto press = std::find_if(rule.conditions.begin(), rule.conditions.end(),
            [&](const V1Condition &condition) { return condition.address == button && hasOperator(condition, "eq"); });
        const std::optional<std::int64_t> raw
            = press != rule.conditions.end() && press->value ? v1ParseInteger(*press->value) : std::nullopt;
        // The 0 merely gives fromRaw something to decode; a missing or unreadable value is turned
        // away by the check on raw that follows.
        const V1ButtonCode code = V1ButtonCode::fromRaw(raw.value_or(0));
        if (!raw || code.button < 1 || !code.event) {
            reading.unreadable.push_back(rule);
            continue;
        }
        // The map orders by button and then gesture, which becomes the order of the gestures in
        // the reading.
        groups[{ code.button, int(*code.event) }].push_back(&rule);
    }

    std::set<std::string> counters;
    for (const auto &[key, rules] : groups) {
        for (const V1Rule *rule : rules) {
            if (auto counter = counterID(*rule, sensorID)) {
                counters.insert(std::move(*counter));
            }
        }
    }

    std::map<std::string, Reset> resets;
    // Without counters there is nothing to reset, and the other rules need not be looked at.
    for (const V1Rule *rule : counters.empty() ? std::vector<const V1Rule *> {} : others) {
        const auto write = std::find_if(rule->actions.begin(), rule->actions.end(), [&](const V1Action &action) {
            if (action.address.view().find("sensors") == std::string_view::npos) {
                return false;
            }
            const V1Address address = action.parsedAddress();
            return address.kind == V1ResourceKind::sensors && counters.contains(address.id.value_or(std::string()));
        });
        if (write == rule->actions.end()) {
            continue;
        }
        const JSONValue *status = write->body.find("status");
        // Only a write of 0 starts the cycle again; a status that is missing or not a number fails
        // this test as well.
        if (!status || status->intValue() != 0) {
            continue;
        }
        // "ddx" holds once a value has stayed unchanged for the given time after a change. The
        // quiet time may be measured on the switch's last update or on a counter sensor.
        const auto quiet = std::find_if(rule->conditions.begin(), rule->conditions.end(), [&](const V1Condition &c) {
            return hasOperator(c, "ddx")
                && (c.address == update || counters.contains(idOf(c.address).value_or(std::string())));
        });
        if (quiet == rule->conditions.end()) {
            continue;
        }
        if (const auto duration = V1Duration::parse(quiet->value.value_or(std::string()))) {
            // If several rules reset the same counter, the last one in the snapshot counts.
            resets[idOf(write->address).value_or(std::string())] = Reset { duration->seconds, rule };
        }
    }

    // A long release whose actions all just stop a fade belongs to the dimming started by the
    // press or hold. It is not shown as a gesture but attached to that one as support.
    const auto isStopGroup = [&](const GestureKey &key) {
        const auto found = groups.find(key);
        if (found == groups.end() || key.second != int(ButtonEventKind::longRelease)) {
            return false;
        }
        return std::all_of(found->second.begin(), found->second.end(), [](const V1Rule *rule) {
            return std::all_of(rule->actions.begin(), rule->actions.end(),
                [](const V1Action &action) { return action.body == releaseStopBody(); });
        });
    };

    for (const auto &[key, rules] : groups) {
        if (isStopGroup(key)) {
            continue;
        }
        SwitchReading::Gesture gesture;
        gesture.binding.button = key.first;
        gesture.binding.event = ButtonEventKind(key.second);
        // The two lists run in parallel: texts[i] is the time text shared by the rules in
        // parts[i]. Rules with no interval, interval A and no interval again give two slots, the
        // first holding rules one and three. No condition at all and a condition without a value
        // are kept apart.
        std::vector<std::optional<std::string>> texts;
        std::vector<std::vector<const V1Rule *>> parts;
        for (const V1Rule *rule : rules) {
            std::optional<std::string> text;
            for (const V1Condition &condition : rule->conditions) {
                if (condition.address == "/config/localtime" && hasOperator(condition, "in")) {
                    text = condition.value.value_or(std::string());
                    break;
                }
            }
            const auto at = std::find(texts.begin(), texts.end(), text);
            if (at == texts.end()) {
                texts.push_back(text);
                parts.push_back({ rule });
            } else {
                parts[std::size_t(at - texts.begin())].push_back(rule);
            }
            gesture.rules.push_back(*rule);
            // The rule's name alone decides whether it is ours; the owner just tells the other
            // sources apart.
            gesture.sources.insert(V1Limits::isAppName(rule->name)
                    ? SwitchRuleSource::ours()
                    : SwitchRuleSource::other(
                        rule->owner ? std::optional<std::string>(rule->owner->str()) : std::nullopt));
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Returns the actions, but also writes notes, support rules and the exact flag into
            // the gesture, which must therefore be complete only after this loop.
            std::vector<SwitchAction> actions = SlotReading(sensorID, resets, gesture).run(parts[i]);
            gesture.binding.timeSlots.push_back(SwitchTimeSlot { .id = uuids(),
                .interval = texts[i] ? V1TimeInterval::parse(*texts[i]) : std::nullopt,
                .actions = std::move(actions) });
        }
        const GestureKey release { key.first, int(ButtonEventKind::longRelease) };
        if ((gesture.binding.event == ButtonEventKind::initialPress || gesture.binding.event == ButtonEventKind::repeat)
            && isStopGroup(release)) {
            // isStopGroup has found the key, so the subscript adds no entry to the map being
            // iterated.
            for (const V1Rule *rule : groups[release]) {
                gesture.supportRules.push_back(*rule);
            }
        }
        keepFirstOfEach(gesture.notes);
        reading.gestures.push_back(std::move(gesture));
    }
    return reading;
}

}

namespace SwitchTakeover
{

// Starts from what the app's own rules already do and overrides the chosen buttons' gestures that
// involve other apps. Foreign rules to delete are listed apart from the compiler's plan.
SwitchTakeoverPlan plan(std::string_view sensorID, std::string_view switchName, const std::set<std::int64_t> &buttons,
    const V1Snapshot &snapshot, const UuidSource &uuids)
{
    const SwitchReading reading = SwitchReader::read(sensorID, snapshot, uuids);
    SwitchTakeoverPlan result;
    result.config = SwitchCompiler::decompile(sensorID, switchName, snapshot, uuids);
    std::set<std::string> foreignIDs;
    const auto deleteForeign = [&](const V1Rule &rule) {
        // The app's own rules are left to the compiler's plan. The set of ids prevents double
        // deletion, since the same stop rules can support both the initial press and the repeat of
        // a button.
        if (!V1Limits::isAppName(rule.name) && foreignIDs.insert(rule.id).second) {
            result.deleteForeign.push_back(rule);
        }
    };
    for (const SwitchReading::Gesture &gesture : reading.gestures) {
        if (!buttons.contains(gesture.binding.button) || !gesture.hasOtherApps()) {
            continue;
        }
        SwitchBinding taken { .button = gesture.binding.button, .event = gesture.binding.event, .timeSlots = {} };
        // The slot is a copy, so removing actions from it does not alter the reading.
        for (SwitchTimeSlot slot : gesture.binding.timeSlots) {
            std::erase_if(slot.actions, [](const SwitchAction &action) {
                const auto *custom = std::get_if<SwitchCustom>(&action);
                return custom && std::any_of(custom->actions.begin(), custom->actions.end(), [](const V1Action &a) {
                    return a.parsedAddress().isBroken();
                });
            });
            // A slot's position names its rules, so leaving out an empty slot moves the later ones
            // up: of three slots with an empty second, the third becomes the second.
            if (!slot.actions.empty()) {
                taken.timeSlots.push_back(std::move(slot));
            }
        }
        result.config.setBinding(std::move(taken));
        for (const V1Rule &rule : gesture.rules) {
            deleteForeign(rule);
        }
        for (const V1Rule &rule : gesture.supportRules) {
            deleteForeign(rule);
        }
        result.notes.insert(result.notes.end(), gesture.notes.begin(), gesture.notes.end());
    }
    keepFirstOfEach(result.notes);
    // Comes last because the compiler must see the configuration with all the taken gestures in
    // it.
    result.plan = SwitchCompiler::plan(result.config, snapshot, uuids);
    return result;
}

}

}
