/*
 * Turns switch configurations into what the configurator shows, and edits into new configurations.
 * The functions keep no state between calls: they return fresh values, so an edit takes effect
 * only once the caller stores the result. `loadSwitchConfig` reads a configuration off the
 * snapshot, the binding helpers, templates and copying change it, and the footer, warning, review
 * and report functions describe it and the plan made from it. Throughout, a time slot without an
 * interval applies at any time.
 */
#include "features/automation/switches/SwitchConfigLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/AutomationContext.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Snapshot.h"

using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::SwitchAction;
using pellanor::SwitchBinding;
using pellanor::SwitchConfiguration;
using pellanor::SwitchTimeSlot;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

struct SwitchKindRow
{
    AutoSwitchActionKind kind;
    const char16_t *raw;
    const char16_t *title;
};

// Looked up by position in `switchKindRow`, so the rows must stand in the enum's own order, one
// for each kind. A row added or moved here without the enum would give kinds each other's titles
// and raw values.
const SwitchKindRow switchKindRows[] = {
    { AutoSwitchActionKind::toggle, u"toggle", u"Toggle room" },
    { AutoSwitchActionKind::recall, u"recall", u"Recall scene" },
    { AutoSwitchActionKind::cycle, u"cycle", u"Cycle through scenes" },
    { AutoSwitchActionKind::dimUp, u"dimUp", u"Brighten" },
    { AutoSwitchActionKind::dimDown, u"dimDown", u"Dim" },
    { AutoSwitchActionKind::on, u"on", u"Turn on" },
    { AutoSwitchActionKind::off, u"off", u"Turn off" },
    { AutoSwitchActionKind::brightness, u"brightness", u"Set brightness" },
    { AutoSwitchActionKind::allOff, u"allOff", u"All lights off" },
    { AutoSwitchActionKind::custom, u"custom", u"Custom API call (advanced)" },
};

const SwitchKindRow &switchKindRow(AutoSwitchActionKind kind)
{
    return switchKindRows[std::size_t(kind)];
}

// Takes the scenes in the order the context lists them and stops at `limit`. A group with fewer
// scenes gives a shorter list, and one without scenes an empty list, which callers must expect.
std::vector<std::string> groupSceneIDs(const AutomationContext &ctx, const std::string &group, std::size_t limit)
{
    std::vector<std::string> ids;
    for (const pellanor::V1Scene &scene : ctx.scenes(group).in) {
        if (ids.size() >= limit) {
            break;
        }
        ids.push_back(scene.id);
    }
    return ids;
}

// Joins the actions of all slots into one line and leaves the slot times out; `cellContent`
// reports the number of timed slots separately.
QString bindingSummary(const AutomationContext &ctx, const SwitchBinding &binding)
{
    QStringList parts;
    for (const SwitchTimeSlot &slot : binding.timeSlots) {
        for (const SwitchAction &action : slot.actions) {
            parts << actionSummary(ctx, action);
        }
    }
    return parts.join(u" · "_s);
}

// True when a slot holds a dim action, at whatever time it applies. A missing binding counts as
// not dimming, so `cellContent` can pass lookups straight in.
bool bindingDims(const std::optional<SwitchBinding> &binding)
{
    if (!binding) {
        return false;
    }
    for (const SwitchTimeSlot &slot : binding->timeSlots) {
        for (const SwitchAction &action : slot.actions) {
            if (std::holds_alternative<pellanor::SwitchDim>(action)) {
                return true;
            }
        }
    }
    return false;
}

// The interval stays unset, which makes the slot apply at any time. The fresh ID comes from
// `uuids`, so a caller with a fixed source gets predictable slots.
SwitchTimeSlot anyTimeSlot(const pellanor::UuidSource &uuids)
{
    SwitchTimeSlot slot;
    slot.id = uuids();
    return slot;
}

SwitchTimeSlot timedSlot(const pellanor::UuidSource &uuids, std::string_view interval, std::vector<SwitchAction> actions)
{
    SwitchTimeSlot slot;
    slot.id = uuids();
    slot.interval = pellanor::V1TimeInterval::parse(interval);
    slot.actions = std::move(actions);
    return slot;
}

}

QString title(AutoSwitchActionKind kind)
{
    return QString::fromUtf16(switchKindRow(kind).title);
}

QString rawValue(AutoSwitchActionKind kind)
{
    return QString::fromUtf16(switchKindRow(kind).raw);
}

// The inverse of `rawValue`: an exact, case-sensitive match against the table, with nullopt for
// text that no row has.
std::optional<AutoSwitchActionKind> switchActionKindFromRaw(const QString &raw)
{
    for (const SwitchKindRow &row : switchKindRows) {
        if (raw == QString::fromUtf16(row.raw)) {
            return row.kind;
        }
    }
    return std::nullopt;
}

AutoSwitchActionKind switchActionKind(const SwitchAction &action)
{
    // The numbers are positions in the `SwitchAction` variant, so reordering its alternatives or
    // inserting one before the end changes what the cases mean without a compile error. An
    // alternative after position 7 is treated as custom.
    switch (action.index()) {
    case 0:
        return AutoSwitchActionKind::toggle;
    case 1:
        return AutoSwitchActionKind::on;
    case 2:
        return AutoSwitchActionKind::off;
    case 3:
        return AutoSwitchActionKind::recall;
    case 4:
        return AutoSwitchActionKind::cycle;
    case 5:
        // One variant type serves two kinds, told apart by the sign: a step of -30 is a dim-down,
        // while 30 and also 0 are a dim-up.
        return std::get<pellanor::SwitchDim>(action).step < 0 ? AutoSwitchActionKind::dimDown
                                                               : AutoSwitchActionKind::dimUp;
    case 6:
        return AutoSwitchActionKind::brightness;
    case 7:
        return AutoSwitchActionKind::allOff;
    default:
        return AutoSwitchActionKind::custom;
    }
}

// Builds a fresh action with the kind's default settings. Of `previous` only the group survives,
// so changing a toggle of group "5" into a cycle stays on "5" but starts with that group's own
// scenes.
SwitchAction makeSwitchAction(AutoSwitchActionKind kind, const AutomationContext &ctx,
    const std::string &defaultGroup, const std::optional<SwitchAction> &previous)
{
    std::string group = defaultGroup;
    if (previous) {
        const std::optional<std::string> previousGroup = pellanor::actionGroup(*previous);
        // Group "0" stands for all lights and is not carried over, and some actions have no group
        // at all; in both cases the default group is used.
        if (previousGroup && *previousGroup != "0") {
            group = *previousGroup;
        }
    }
    switch (kind) {
    case AutoSwitchActionKind::toggle:
        return pellanor::SwitchToggle { .group = group, .onScene = std::nullopt };
    case AutoSwitchActionKind::recall: {
        const std::vector<std::string> scenes = groupSceneIDs(ctx, group, 1);
        // A group without scenes gives a recall with an empty scene ID, so callers have to cope
        // with a recall that points at no scene yet.
        return pellanor::SwitchRecall { .group = group, .scene = scenes.empty() ? std::string() : scenes.front() };
    }
    case AutoSwitchActionKind::cycle:
        // Starts with up to three of the group's scenes, and with none if it has none. The state
        // sensor is left unset because a new cycle has no counter on the bridge yet.
        return pellanor::SceneCycle { .group = group,
            .scenes = groupSceneIDs(ctx, group, 3),
            .includeOff = false,
            .resetAfter = resetAfterDefault,
            .restartWhenOff = true,
            .stateSensor = std::nullopt };
    case AutoSwitchActionKind::dimUp:
        return pellanor::SwitchDim { .group = group, .step = pellanor::SwitchCompiler::dimStep };
    case AutoSwitchActionKind::dimDown:
        return pellanor::SwitchDim { .group = group, .step = -pellanor::SwitchCompiler::dimStep };
    case AutoSwitchActionKind::on:
        return pellanor::SwitchOn { .group = group };
    case AutoSwitchActionKind::off:
        return pellanor::SwitchOff { .group = group };
    case AutoSwitchActionKind::brightness:
        // Half of the 254 scale: `truncatedPercent` shows 127 as 50%.
        return pellanor::SwitchBrightness { .group = group, .bri = 127 };
    case AutoSwitchActionKind::allOff:
        return pellanor::SwitchAllOff {};
    case AutoSwitchActionKind::custom:
        break;
    }
    // Starts from a working example, a PUT that makes the group's lights flash once, for the user
    // to edit.
    return pellanor::SwitchCustom { .actions = { pellanor::V1Action::make("/groups/" + group + "/action", "PUT",
                                        pellanor::JSONValue::object({ { "alert", pellanor::JSONValue("select") } })) } };
}

// The action's own group comes first, even when it is "0". Actions without one fall back to the
// first group of the picker, and to "0" when the picker has none.
std::string kindPickerGroup(const AutomationContext &ctx, const SwitchAction &current)
{
    if (const std::optional<std::string> group = pellanor::actionGroup(current)) {
        return *group;
    }
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    return groups.empty() ? std::string("0") : groups.front().id;
}

// Changes the group and nothing else: the scene IDs of a recall or a cycle stay as they were, so a
// caller that wants scenes of the new group must choose them itself.
SwitchAction withGroup(const SwitchAction &action, const std::string &group)
{
    SwitchAction moved = action;
    std::visit(
        [&group](auto &value) {
            // Checked at compile time for each alternative, so actions without a `group` member
            // come back unchanged and a new alternative that has one is handled without an edit
            // here.
            if constexpr (requires { value.group; }) {
                value.group = group;
            }
        },
        moved);
    return moved;
}

// Rounds toward zero on a scale where 254 is 100%. For example 200 gives 0 + 20000 / 254 = 78, and
// 300 gives 100 + 4600 / 254 = 118, so values beyond the scale pass 100 rather than being cut off.
std::int64_t truncatedPercent(std::int64_t value)
{
    // Split so that no classic value, however large, overflows on its way to a percentage.
    return value / 254 * 100 + value % 254 * 100 / 254;
}

// Turns a slider position into a step size and takes the direction from the current step. A
// position of 80.6 with a current step of -56 gives -80; a current step of 0 counts as upward.
std::int64_t dimStepAt(double position, std::int64_t currentStep)
{
    // `std::clamp` lets NaN through, and converting NaN to an integer is undefined, so positions
    // that are not finite become 1 first. That includes infinity, which does not end up at 254.
    const double bounded = std::isfinite(position) ? std::clamp(position, 1.0, 254.0) : 1.0;
    const std::int64_t size = std::max<std::int64_t>(1, std::int64_t(bounded));
    return currentStep < 0 ? -size : size;
}

// Offers the first of the group's own scenes that the cycle lacks. Once all of them are used it
// falls back to the first scene from outside the group, and an empty string means there is nothing
// to offer.
std::string nextCycleScene(const AutomationContext &ctx, const pellanor::SceneCycle &cycle)
{
    const V1ScenesForGroup scenes = ctx.scenes(cycle.group);
    for (const pellanor::V1Scene &scene : scenes.in) {
        if (std::find(cycle.scenes.begin(), cycle.scenes.end(), scene.id) == cycle.scenes.end()) {
            return scene.id;
        }
    }
    return scenes.other.empty() ? std::string() : scenes.other.front().id;
}

// Collects the button codes that rules from elsewhere already react to, for `cellContent` to mark
// the matching cells.
std::set<std::int64_t> foreignCodes(const pellanor::V1Snapshot &snapshot, std::string_view sensorID)
{
    std::set<std::int64_t> codes;
    for (const pellanor::V1Rule &rule : snapshot.rulesTriggeredBySensor(sensorID)) {
        // Rules with the app's own naming are not foreign, and a rule with status
        // "resourcedeleted" is left out because something it refers to no longer exists.
        if (pellanor::V1Limits::isAppName(rule.name) || rule.status == "resourcedeleted") {
            continue;
        }
        const auto reaction = pellanor::V1SwitchAnalysis::buttonCodes(rule, sensorID);
        // Only reactions tied to definite codes count. A rule that reacts to the sensor in some
        // other way marks no cell here.
        if (reaction && reaction->kind == pellanor::V1ButtonReaction::Kind::codes) {
            codes.insert(reaction->codes.begin(), reaction->codes.end());
        }
    }
    return codes;
}

QString actionSummary(const AutomationContext &ctx, const SwitchAction &action)
{
    if (const auto *toggle = std::get_if<pellanor::SwitchToggle>(&action)) {
        return u"Toggle "_s + toQString(ctx.groupName(toggle->group));
    }
    if (const auto *on = std::get_if<pellanor::SwitchOn>(&action)) {
        return u"On: "_s + toQString(ctx.groupName(on->group));
    }
    if (const auto *off = std::get_if<pellanor::SwitchOff>(&action)) {
        return u"Off: "_s + toQString(ctx.groupName(off->group));
    }
    if (const auto *recall = std::get_if<pellanor::SwitchRecall>(&action)) {
        // The scene is looked up by ID at each call, so a renamed scene shows its new name. The
        // "Deleted scene" text covers an ID the snapshot lacks and also a context without a store.
        const pellanor::V1Scene *scene = ctx.store ? ctx.store->snapshot().scene(recall->scene) : nullptr;
        return scene ? toQString(scene->name) : u"Deleted scene"_s;
    }
    if (const auto *cycle = std::get_if<pellanor::SceneCycle>(&action)) {
        return u"Cycle "_s + QString::number(cycle->stepCount()) + u" scenes"_s;
    }
    if (const auto *dim = std::get_if<pellanor::SwitchDim>(&action)) {
        return dim->step < 0 ? u"Dim"_s : u"Brighten"_s;
    }
    if (const auto *brightness = std::get_if<pellanor::SwitchBrightness>(&action)) {
        return QString::number(truncatedPercent(brightness->bri)) + u'%';
    }
    if (const auto *custom = std::get_if<pellanor::SwitchCustom>(&action)) {
        return u"Custom ("_s + QString::number(custom->actions.size()) + u')';
    }
    // Reached by the one alternative not tested above, all lights off. A new kind of action needs
    // its own branch before this line, or it would be summarised as "All off".
    return u"All off"_s;
}

// A switch that reports no control IDs is treated as having a single button, number 1. Templates
// and copying use the same rule, so they bind just the buttons the matrix shows.
std::vector<int> matrixButtons(const std::vector<int> &controlIDs)
{
    return controlIDs.empty() ? std::vector<int> { 1 } : controlIDs;
}

// Describes one cell of the button matrix. The foreign mark is set whether or not the cell has a
// binding of its own, so a cell can show a summary and the mark together.
SwitchCellContent cellContent(const AutomationContext &ctx, const SwitchConfiguration &config, std::int64_t button,
    ButtonEventKind event, const std::set<std::int64_t> &foreign)
{
    SwitchCellContent cell;
    const std::optional<std::int64_t> code = pellanor::V1ButtonCode::code(button, event);
    // An event without a button code on this button cannot be triggered by a foreign rule, so it
    // stays unmarked.
    cell.foreign = code && foreign.contains(*code);
    const std::optional<SwitchBinding> binding = config.binding(button, event);
    // A binding that exists but is empty is treated like a missing one, and goes on to the
    // automatic stop below.
    if (binding && !binding->isEmpty()) {
        cell.summary = bindingSummary(ctx, *binding);
        const std::size_t count = binding->timeSlots.size();
        // The count is set for two or more slots, or for a single slot with an interval. A lone
        // any-time slot is the ordinary case and leaves `timedSlots` at its default.
        if (count > 1 || (count == 1 && binding->timeSlots.front().interval)) {
            cell.timedSlots = int(count);
        }
        return cell;
    }
    // Dimming on press or hold needs a stop when the button is let go, so an unbound long release
    // is shown as taken by it. A long release with actions of its own has already returned above.
    if (event == ButtonEventKind::longRelease) {
        cell.autoStop = bindingDims(config.binding(button, ButtonEventKind::initialPress))
            || bindingDims(config.binding(button, ButtonEventKind::repeat));
    }
    return cell;
}

std::vector<std::pair<QString, ButtonEventKind>> focusSegments(const SwitchConfiguration &config, std::int64_t button)
{
    std::vector<std::pair<QString, ButtonEventKind>> segments;
    for (const ButtonEventKind event : focusOrder) {
        QString text = toQString(pellanor::label(event));
        // The dot marks each gesture that has a binding entry, even an empty one, which is a
        // looser test than the one in `cellContent`.
        if (config.binding(button, event)) {
            text += u" •"_s;
        }
        segments.emplace_back(text, event);
    }
    return segments;
}

// Rules reacting to this button that the app did not write, told apart by name alone. Unlike
// `foreignCodes` this does not look at the rule's status.
std::vector<pellanor::V1Rule> conflictRules(
    const pellanor::V1Snapshot &snapshot, std::string_view sensorID, std::int64_t button)
{
    std::vector<pellanor::V1Rule> rules = snapshot.rulesReactingTo(sensorID, button);
    std::erase_if(rules, [](const pellanor::V1Rule &rule) { return pellanor::V1Limits::isAppName(rule.name); });
    return rules;
}

// Names the gesture when the rule reacts to exactly one code. Several codes, or a reaction not
// tied to codes, give "Any", and a single code whose event is unknown gives an empty string.
QString conflictGesture(const pellanor::V1Rule &rule, std::string_view sensorID)
{
    const auto reaction = pellanor::V1SwitchAnalysis::buttonCodes(rule, sensorID);
    if (reaction && reaction->kind == pellanor::V1ButtonReaction::Kind::codes && reaction->codes.size() == 1) {
        const pellanor::V1ButtonCode code = pellanor::V1ButtonCode::fromRaw(*reaction->codes.begin());
        return code.event ? toQString(pellanor::label(*code.event)) : QString();
    }
    return u"Any"_s;
}

QString gestureTitle(ButtonEventKind event)
{
    return toQString(pellanor::label(event));
}

QString gestureExplanation(ButtonEventKind event)
{
    switch (event) {
    case ButtonEventKind::shortRelease:
        return u"A normal press. Runs when you let go, so it doesn't also run when you hold the button."_s;
    case ButtonEventKind::initialPress:
        return u"Runs the instant the button goes down, a little quicker than Press, but also at the start of every hold."_s;
    case ButtonEventKind::repeat:
        return u"Runs repeatedly while the button is held, for dimming. Dimming stops automatically when you let go."_s;
    case ButtonEventKind::longRelease:
        return u"Runs when you let go after holding the button."_s;
    // These two have no explanation and give an empty string, so the caller must allow for a
    // missing text.
    case ButtonEventKind::longPress:
    case ButtonEventKind::doubleShortRelease:
        break;
    }
    return {};
}

// Adds to the first slot, whether that one is timed or not, and makes an any-time slot if the
// binding has none. To reach a later slot use `bindingWithActionInSlot`.
SwitchBinding bindingWithAction(SwitchBinding binding, SwitchAction action, const pellanor::UuidSource &uuids)
{
    if (binding.timeSlots.empty()) {
        binding.timeSlots.push_back(anyTimeSlot(uuids));
    }
    binding.timeSlots.front().actions.push_back(std::move(action));
    return binding;
}

// An index past the end returns the binding unchanged and drops the action, so a stale index from
// the view does no harm to the other slots.
SwitchBinding bindingWithActionInSlot(SwitchBinding binding, std::size_t slot, SwitchAction action)
{
    if (slot < binding.timeSlots.size()) {
        binding.timeSlots[slot].actions.push_back(std::move(action));
    }
    return binding;
}

// The first call splits the any-time slot into day and night, and later calls append a slot. A
// binding without slots is first given an any-time one, so it ends up with two timed slots that
// have no actions.
SwitchBinding bindingWithTimeSlot(SwitchBinding binding, const pellanor::UuidSource &uuids)
{
    if (binding.timeSlots.empty()) {
        binding.timeSlots.push_back(anyTimeSlot(uuids));
    }
    if (binding.timeSlots.size() == 1 && !binding.timeSlots.front().interval) {
        const std::vector<SwitchAction> actions = binding.timeSlots.front().actions;
        // Both halves get the same actions, and together they cover the whole day, so the switch
        // behaves as before until one of them is edited. Both have new IDs; the old slot's ID is
        // gone.
        binding.timeSlots = { timedSlot(uuids, "T07:00:00/T20:00:00", actions),
            timedSlot(uuids, "T20:00:00/T07:00:00", actions) };
    } else {
        // An appended slot starts without actions and may overlap the existing ones; nothing here
        // adjusts their times.
        binding.timeSlots.push_back(timedSlot(uuids, "T22:00:00/T06:00:00", {}));
    }
    return binding;
}

SwitchBinding bindingWithoutSlot(SwitchBinding binding, std::size_t slot)
{
    if (slot < binding.timeSlots.size()) {
        binding.timeSlots.erase(binding.timeSlots.begin() + std::ptrdiff_t(slot));
    }
    // A lone remaining slot loses its interval. If the day slot of a 07:00 to 20:00 and 20:00 to
    // 07:00 pair is removed, the night actions then apply all day instead of leaving the daytime
    // dead.
    if (binding.timeSlots.size() == 1) {
        binding.timeSlots.front().interval.reset();
    }
    return binding;
}

// Moves one or both ends of a timed slot; an end passed as nullopt keeps its value. An any-time
// slot or an index past the end is left alone, so this cannot turn an any-time slot into a timed
// one.
SwitchBinding bindingWithTime(SwitchBinding binding, std::size_t slot, std::optional<pellanor::V1TimeOfDay> from,
    std::optional<pellanor::V1TimeOfDay> to)
{
    if (slot >= binding.timeSlots.size() || !binding.timeSlots[slot].interval) {
        return binding;
    }
    pellanor::V1TimeInterval &interval = *binding.timeSlots[slot].interval;
    if (from) {
        interval.from = *from;
    }
    if (to) {
        interval.to = *to;
    }
    return binding;
}

// Guesses which group a switch should control, from the strongest hint to the weakest: the room
// that contains the device, then the group its present rules address most, then the first group of
// the picker, and "0" when there is none.
std::string defaultGroup(const AutomationContext &ctx, const AutoSwitchInfo &info, std::string_view sensorID)
{
    if (ctx.bridge) {
        for (const auto &room : *ctx.bridge->rooms()) {
            const bool holds = std::any_of(room.children.begin(), room.children.end(),
                [&info](const pellanor::ResourceRef &child) { return child.rid == info.device.id; });
            if (!holds) {
                continue;
            }
            if (room.idV1) {
                if (const std::optional<std::string> id = pellanor::V1Address(*room.idV1).id) {
                    return *id;
                }
            }
            // The search ends at the first room holding the device. If that room has no usable
            // classic ID, the rules below decide, not another room.
            break;
        }
    }
    if (ctx.store) {
        // Counts actions rather than rules, so a rule with two actions on one group counts twice.
        std::map<std::string, int> counts;
        for (const pellanor::V1Rule &rule : ctx.store->snapshot().rulesTriggeredBySensor(sensorID)) {
            for (const pellanor::V1Action &action : rule.actions) {
                const pellanor::V1Address address(action.address.view());
                if (address.kind == pellanor::V1ResourceKind::groups && !address.isBroken() && address.id) {
                    ++counts[*address.id];
                }
            }
        }
        // On a tie the first key of the map wins, and keys are sorted as text: with "10" and "2"
        // both counted three times, "10" is chosen.
        const auto most = std::max_element(
            counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        if (most != counts.end()) {
            return most->first;
        }
    }
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    return groups.empty() ? std::string("0") : groups.front().id;
}

// Samples the day at 96 quarter-hour starts and reports each run of uncovered quarters as one gap.
// A hole that falls between two samples is not reported, so times are only as exact as a quarter
// of an hour.
QStringList coverageGaps(const std::vector<pellanor::V1TimeInterval> &intervals)
{
    constexpr int quarters = 96;
    bool covered[quarters] = {};
    for (int quarter = 0; quarter < quarters; ++quarter) {
        const pellanor::V1TimeOfDay start = pellanor::V1TimeOfDay::fromSeconds(quarter * 900);
        covered[quarter] = std::any_of(intervals.begin(), intervals.end(),
            [&start](const pellanor::V1TimeInterval &interval) { return interval.contains(start); });
    }
    QStringList gaps;
    int quarter = 0;
    while (quarter < quarters) {
        if (covered[quarter]) {
            ++quarter;
            continue;
        }
        int next = quarter + 1;
        while (next < quarters && !covered[next]) {
            ++next;
        }
        // The modulo turns the end of the day, 96, into 00:00. If quarters 28 to 79 are covered,
        // the runs 0 to 27 and 80 to 95 become midnight to 07:00 and 20:00 to midnight; they are
        // not joined across midnight.
        gaps << toQString(pellanor::V1TimeOfDay::fromSeconds(quarter * 900).description()) + u"–"_s
                + toQString(pellanor::V1TimeOfDay::fromSeconds((next % quarters) * 900).description());
        quarter = next;
    }
    return gaps;
}

SlotWarnings slotWarnings(const SwitchBinding &binding)
{
    SlotWarnings warnings;
    std::vector<pellanor::V1TimeInterval> intervals;
    bool anyTime = false;
    for (const SwitchTimeSlot &slot : binding.timeSlots) {
        if (slot.interval) {
            intervals.push_back(*slot.interval);
        } else {
            anyTime = true;
        }
        for (const SwitchAction &action : slot.actions) {
            warnings.cycleSensor = warnings.cycleSensor || std::holds_alternative<pellanor::SceneCycle>(action);
        }
    }
    // Gaps are worked out only when every slot is timed, since an any-time slot leaves no time
    // uncovered. A binding without slots gets no gap warning either.
    if (!intervals.empty() && !anyTime) {
        const QStringList gaps = coverageGaps(intervals);
        if (!gaps.isEmpty()) {
            warnings.gaps = u"Nothing happens "_s + gaps.join(u", "_s) + u'.';
        }
    }
    // Set when any-time and timed slots are mixed, because both then apply during the timed hours.
    warnings.anyTimeBesideTimed = !intervals.empty() && anyTime;
    return warnings;
}

// Builds the editor's state from the snapshot. The bridge's version goes to `original` in any
// case, so a starting configuration that differs from it counts as an unsaved edit in
// `footerState`.
SwitchConfigLoad loadSwitchConfig(const pellanor::V1Snapshot &snapshot, const std::string &sensorID,
    const std::string &deviceName, const std::optional<SwitchConfiguration> &current,
    const std::optional<SwitchConfiguration> &startingConfig, std::optional<int> focusButton, int selButton,
    ButtonEventKind selEvent)
{
    const pellanor::V1Sensor *sensor = snapshot.sensor(sensorID);
    const std::string name = sensor ? std::string(sensor->name.view()) : deviceName;
    SwitchConfigLoad load;
    load.original = pellanor::SwitchCompiler::decompile(sensorID, name, snapshot);
    // The starting configuration is used only on the first load, while there is no `current`. A
    // later load goes back to what the bridge holds, and does not keep the contents of `current`.
    load.config = current || !startingConfig ? load.original : *startingConfig;
    load.selButton = selButton;
    load.selEvent = selEvent;
    if (!focusButton) {
        return load;
    }
    load.selButton = *focusButton;
    std::vector<ButtonEventKind> bound;
    for (const ButtonEventKind event : pellanor::configurableButtonEvents) {
        if (load.config.binding(*focusButton, event)) {
            bound.push_back(event);
        }
    }
    // The selected gesture is kept if the focused button has it bound, or if the button has
    // nothing bound. Otherwise the first bound one, in the order of `configurableButtonEvents`, is
    // selected so that the editor opens on something.
    if (!bound.empty() && std::find(bound.begin(), bound.end(), selEvent) == bound.end()) {
        load.selEvent = bound.front();
    }
    return load;
}

// Derives the footer's texts and buttons from the plan. With 100 rules now, 6 to create and 4 to
// delete, the projected count is 102, but the limit is also checked against the peak of 106.
SwitchFooterState footerState(const pellanor::SwitchPlan &plan, std::size_t rulesNow,
    const SwitchConfiguration &config, const std::optional<SwitchConfiguration> &original, bool hasAppRules)
{
    SwitchFooterState state;
    state.inSync = plan.isEmpty();
    state.status = state.inSync ? u"In sync with the bridge"_s
                                : QString::number(plan.create.size()) + u" to add · "_s
            + QString::number(plan.deleteRules.size()) + u" to remove · "_s + QString::number(plan.keep.size())
            + u" unchanged"_s;
    const auto now = std::int64_t(rulesNow);
    const auto created = std::int64_t(plan.create.size());
    state.projected = now - std::int64_t(plan.deleteRules.size()) + created;
    // Applying creates every new rule before it deletes the old ones, so the table must hold both at once.
    state.overLimit = state.projected > pellanor::V1Limits::maxRules || now + created > pellanor::V1Limits::maxRules;
    // A missing original counts as edited, so the button then reads "Cancel" and reverting is
    // offered.
    const bool unedited = original && *original == config;
    state.closeTitle = unedited ? u"Done"_s : u"Cancel"_s;
    state.revertEnabled = !unedited;
    state.removeEnabled = hasAppRules;
    // Review needs something to write and room to write it, so a plan over the limit cannot be
    // taken further from here.
    state.reviewEnabled = !state.inSync && !state.overLimit;
    return state;
}

// Plans an empty configuration for the same sensor, so that whatever the app has set up for it
// becomes surplus. The sensor ID must be carried over, as it tells the planner which switch is
// meant.
pellanor::SwitchPlan removalPlan(const SwitchConfiguration &config, const pellanor::V1Snapshot &snapshot)
{
    SwitchConfiguration empty;
    empty.sensorID = config.sensorID;
    empty.switchName = config.switchName;
    return pellanor::SwitchCompiler::plan(empty, snapshot);
}

QString reportTitle(const pellanor::V1Datastore::ApplyReport &report)
{
    return report.errors.empty() ? u"Applied"_s : u"Applied with problems"_s;
}

QString reportCounts(const pellanor::V1Datastore::ApplyReport &report)
{
    return u"Created "_s + QString::number(report.createdRules.size()) + u" rules and "_s
        + QString::number(report.createdSensors.size()) + u" sensors, removed "_s
        + QString::number(report.deletedRules.size()) + u" rules and "_s
        + QString::number(report.deletedSensors.size()) + u" sensors, kept "_s
        + QString::number(report.keptRules.size()) + u'.';
}

// Errors alone are not enough: when every planned rule and sensor is listed, creation went through
// and the trouble lies elsewhere. A plan that creates nothing therefore never counts as rolled
// back.
bool reportRolledBack(const pellanor::V1Datastore::ApplyReport &report, const pellanor::SwitchPlan &plan)
{
    // A clean creation lists every planned rule and sensor; after a roll-back only those that could not be removed
    // are left, which is always fewer.
    return !report.errors.empty()
        && (report.createdRules.size() < plan.create.size()
            || report.createdSensors.size() < plan.createSensors.size());
}

QString reviewSectionTitle(int section, std::size_t count)
{
    const QString n = QString::number(count);
    // The numbers are the sections of the review list, in order; any number from 4 up gives the
    // "Keep" title. Only the two "Create" titles have a singular form.
    switch (section) {
    case 0:
        return u"Create "_s + n + u" state sensor"_s + (count == 1 ? QString() : u"s"_s);
    case 1:
        return u"Create "_s + n + u" rule"_s + (count == 1 ? QString() : u"s"_s);
    case 2:
        return u"Remove "_s + n + u" Vantrelisk rules"_s;
    case 3:
        return u"Remove "_s + n + u" Vantrelisk sensors"_s;
    default:
        return u"Keep "_s + n + u" unchanged"_s;
    }
}

// Lets the review describe rules that use sensors not made yet. The planned sensors are added to a
// copy of the snapshot under a placeholder ID built from the plan's key, so the real snapshot does
// not change.
pellanor::V1Describer reviewDescriber(const pellanor::V1Snapshot &snapshot, const pellanor::SwitchPlan &plan)
{
    pellanor::V1Snapshot copy = snapshot;
    for (const pellanor::PlannedSensor &planned : plan.createSensors) {
        // A body that cannot be read as a sensor is skipped, and the describer then has no entry
        // for it.
        if (auto sensor = pellanor::V1Sensor::fromJSON("{new:" + planned.key + "}", planned.body)) {
            copy.sensors.push_back(std::move(*sensor));
        }
    }
    return pellanor::V1Describer(std::move(copy));
}

QString rawValue(ConfigTemplate configTemplate)
{
    switch (configTemplate) {
    case ConfigTemplate::classic:
        return u"classic"_s;
    case ConfigTemplate::toggleDim:
        return u"toggleDim"_s;
    case ConfigTemplate::scenesOnly:
        return u"scenesOnly"_s;
    case ConfigTemplate::smartButton:
        break;
    }
    return u"smartButton"_s;
}

// Compares with `rawValue` for each template, so the two directions cannot drift apart. A template
// missing from `allConfigTemplates` would not be found.
std::optional<ConfigTemplate> configTemplateFromRaw(const QString &raw)
{
    for (const ConfigTemplate configTemplate : allConfigTemplates) {
        if (rawValue(configTemplate) == raw) {
            return configTemplate;
        }
    }
    return std::nullopt;
}

QString title(ConfigTemplate configTemplate)
{
    switch (configTemplate) {
    case ConfigTemplate::classic:
        return u"Classic dimmer: on cycles scenes, hold to dim, off"_s;
    case ConfigTemplate::toggleDim:
        return u"Toggle + hold to dim"_s;
    case ConfigTemplate::scenesOnly:
        return u"A scene per button"_s;
    case ConfigTemplate::smartButton:
        break;
    }
    return u"Smart button: toggle, hold to dim"_s;
}

// Replaces all bindings with those of the template and keeps the rest of `config`. The rows are
// written for buttons 1 to 4 and then filtered by the buttons the switch has, so a one-button
// switch given the classic template gets only the scene cycle.
SwitchConfiguration templatedConfig(const SwitchConfiguration &config, ConfigTemplate configTemplate,
    const std::string &group, const std::vector<std::string> &scenes, const std::vector<int> &controlIDs,
    const pellanor::UuidSource &uuids)
{
    const std::vector<int> buttons = matrixButtons(controlIDs);
    const auto first = [&scenes](std::size_t count) {
        // Capped at the number of scenes, as reading past the end would be undefined: asking for 3
        // out of 2 gives both, and an empty list gives a cycle without scenes.
        return std::vector<std::string>(scenes.begin(), scenes.begin() + std::ptrdiff_t(std::min(count, scenes.size())));
    };
    const std::optional<std::string> firstScene = scenes.empty() ? std::nullopt : std::optional(scenes.front());
    std::vector<std::tuple<int, ButtonEventKind, SwitchAction>> rows;
    switch (configTemplate) {
    case ConfigTemplate::classic:
        // Buttons 2 and 3 dim in larger steps while held than on a short press. Button 4 turns off
        // the group on a press and all lights when let go after a hold.
        rows = {
            { 1, ButtonEventKind::shortRelease,
                pellanor::SceneCycle { .group = group,
                    .scenes = first(3),
                    .includeOff = false,
                    .resetAfter = 10,
                    .restartWhenOff = true,
                    .stateSensor = std::nullopt } },
            { 2, ButtonEventKind::repeat, pellanor::SwitchDim { .group = group, .step = 56 } },
            { 2, ButtonEventKind::shortRelease, pellanor::SwitchDim { .group = group, .step = 30 } },
            { 3, ButtonEventKind::repeat, pellanor::SwitchDim { .group = group, .step = -56 } },
            { 3, ButtonEventKind::shortRelease, pellanor::SwitchDim { .group = group, .step = -30 } },
            { 4, ButtonEventKind::shortRelease, pellanor::SwitchOff { .group = group } },
            { 4, ButtonEventKind::longRelease, pellanor::SwitchAllOff {} },
        };
        break;
    case ConfigTemplate::toggleDim:
        rows = {
            { 1, ButtonEventKind::shortRelease, pellanor::SwitchToggle { .group = group, .onScene = firstScene } },
            { 2, ButtonEventKind::repeat, pellanor::SwitchDim { .group = group, .step = 56 } },
            { 3, ButtonEventKind::repeat, pellanor::SwitchDim { .group = group, .step = -56 } },
            { 4, ButtonEventKind::shortRelease,
                pellanor::SceneCycle { .group = group,
                    .scenes = first(4),
                    .includeOff = false,
                    .resetAfter = 15,
                    .restartWhenOff = false,
                    .stateSensor = std::nullopt } },
        };
        break;
    case ConfigTemplate::smartButton:
        rows = {
            { 1, ButtonEventKind::shortRelease, pellanor::SwitchToggle { .group = group, .onScene = firstScene } },
            { 1, ButtonEventKind::repeat, pellanor::SwitchDim { .group = group, .step = 56 } },
        };
        break;
    case ConfigTemplate::scenesOnly:
        // Paired by position among the switch's buttons, not by button number.
        for (std::size_t index = 0; index < buttons.size() && index < scenes.size(); ++index) {
            rows.emplace_back(buttons[index], ButtonEventKind::shortRelease,
                pellanor::SwitchRecall { .group = group, .scene = scenes[index] });
        }
        break;
    }
    SwitchConfiguration result = config;
    result.bindings.clear();
    for (auto &[button, event, action] : rows) {
        // Skipped before a slot is made, so rows for absent buttons use up no ID.
        if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) {
            continue;
        }
        SwitchTimeSlot slot = anyTimeSlot(uuids);
        slot.actions = { std::move(action) };
        result.setBinding(SwitchBinding { .button = button, .event = event, .timeSlots = { std::move(slot) } });
    }
    return result;
}

// Brings over only the bindings of another switch; the sensor ID and name stay those of `config`.
// Gestures on buttons this switch lacks are dropped, and slots keep the IDs they had in the
// reading.
SwitchConfiguration copiedConfig(
    const SwitchConfiguration &config, const pellanor::SwitchReading &reading, const std::vector<int> &controlIDs)
{
    const std::vector<int> buttons = matrixButtons(controlIDs);
    SwitchConfiguration result = config;
    result.bindings.clear();
    for (const pellanor::SwitchReading::Gesture &gesture : reading.gestures) {
        // A copy, because the cycles below are changed and the reading must stay as it was.
        SwitchBinding binding = gesture.binding;
        if (std::find(buttons.begin(), buttons.end(), binding.button) == buttons.end()) {
            continue;
        }
        for (SwitchTimeSlot &slot : binding.timeSlots) {
            for (SwitchAction &action : slot.actions) {
                if (auto *cycle = std::get_if<pellanor::SceneCycle>(&action)) {
                    cycle->stateSensor.reset(); // the source's counter stays the source's
                }
            }
        }
        result.setBinding(std::move(binding));
    }
    return result;
}

}
