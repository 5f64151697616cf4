/*
 * Holds the wording and editing rules behind a guided form for rules, without any widgets. A
 * recipe has one trigger, a list of checks and a list of steps; the functions make default parts
 * from the snapshot and the context, turn them into titles and menu entries, and edit a recipe in
 * place, refusing an index out of range. Menu texts are turned back into kinds by comparing them
 * with the same titles that produced them. RuleTemplate::all puts whole starting recipes together
 * from the sensors, groups and scenes at hand.
 */
#include "features/automation/RuleGuidedModel.h"

#include <algorithm>
#include <cstdlib>

#include "features/automation/AutomationContext.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Snapshot.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1RuleRecipe;
using pellanor::V1Sensor;
using pellanor::V1Snapshot;

namespace vantrelisk
{
namespace guided
{

namespace
{

// With no group to pick, the id "0" stands in, the same fallback RuleTemplate::all uses, so a new
// step still names a group.
std::string firstGroup(const AutomationContext &ctx)
{
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    return groups.empty() ? std::string("0") : groups.front().id;
}

// Empty when the group has no scenes. RuleTemplate::all tests for that, and sceneEntries() shows
// an empty scene as a prompt to choose one.
std::string firstSceneOf(const AutomationContext &ctx, const std::string &group)
{
    const V1ScenesForGroup scenes = ctx.scenes(group);
    return scenes.in.empty() ? std::string() : scenes.in.front().id;
}

// Code-point order by name; equal names keep the snapshot's order.
std::vector<V1Sensor> byPlainName(std::vector<V1Sensor> sensors)
{
    // Comparing raw text puts capitals before small letters: "Hall" comes before "attic", because
    // H is 72 and a is 97.
    std::stable_sort(sensors.begin(), sensors.end(),
        [](const V1Sensor &a, const V1Sensor &b) { return a.name.view() < b.name.view(); });
    return sensors;
}

std::vector<V1Sensor> ofTypes(const V1Snapshot &snapshot, std::string_view a, std::string_view b)
{
    std::vector<V1Sensor> kept;
    for (const V1Sensor &sensor : snapshot.sensors) {
        if (sensor.type.view() == a || sensor.type.view() == b) {
            kept.push_back(sensor);
        }
    }
    return kept;
}

// The pointer leads into the snapshot's own sensor list, so it must not outlive that list; null
// when no sensor has the type.
const V1Sensor *firstOfType(const V1Snapshot &snapshot, std::string_view type)
{
    const auto found = std::find_if(snapshot.sensors.begin(), snapshot.sensors.end(),
        [&](const V1Sensor &sensor) { return sensor.type.view() == type; });
    return found == snapshot.sensors.end() ? nullptr : &*found;
}

// Both buttons() and suggestedName() get their model here, so the button menu and the suggested
// rule name use the same labels. A sensor without a model id is looked up as nullopt.
pellanor::SwitchModel modelOf(const V1Sensor &sensor)
{
    return pellanor::SwitchModel::forModel(
        sensor.modelID ? std::optional<std::string>(sensor.modelID->str()) : std::nullopt, 4);
}

}

// triggerKind() finds a kind by this text, so the titles have to differ from one another.
QString title(TriggerKind kind)
{
    switch (kind) {
    case TriggerKind::button:
        return u"A button is pressed"_s;
    case TriggerKind::motion:
        return u"Motion is detected"_s;
    case TriggerKind::noMotion:
        return u"There's no motion"_s;
    case TriggerKind::room:
        return u"A room turns on or off"_s;
    case TriggerKind::daylight:
        return u"Sunset or sunrise"_s;
    }
    return {};
}

QString symbol(TriggerKind kind)
{
    switch (kind) {
    case TriggerKind::button:
        return u"lightswitch.on"_s;
    case TriggerKind::motion:
        return u"figure.walk.motion"_s;
    case TriggerKind::noMotion:
        return u"figure.stand"_s;
    case TriggerKind::room:
        return u"square.split.bottomrightquarter"_s;
    case TriggerKind::daylight:
        return u"sunset"_s;
    }
    return {};
}

std::optional<TriggerKind> triggerKind(const QString &text)
{
    // Matches the whole title exactly; any other text gives nullopt rather than a default kind.
    for (const TriggerKind kind : allTriggerKinds) {
        if (title(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

TriggerKind kindOf(const V1RuleRecipe::Trigger &trigger)
{
    // The cast is unchecked: moving or inserting a case in either the variant or TriggerKind
    // without the same change in the other would silently give wrong kinds.
    return TriggerKind(trigger.index()); // the variant's cases run in the menu's order
}

V1RuleRecipe::Trigger startingTrigger(TriggerKind kind, const AutomationContext &ctx)
{
    const V1Snapshot &snapshot = ctx.store->snapshot();
    // Takes the front of a list already sorted by name, so the default is the first sensor in the
    // order its menu uses. With no sensor the id stays empty, and sensorEntries() has a text for
    // that.
    auto firstID
        = [](const std::vector<V1Sensor> &sensors) { return sensors.empty() ? std::string() : sensors.front().id; };
    switch (kind) {
    case TriggerKind::button:
        return V1RuleRecipe::ButtonTrigger {
            .sensorID = firstID(switches(snapshot)), .button = 1, .event = pellanor::ButtonEventKind::shortRelease
        };
    case TriggerKind::motion:
        return V1RuleRecipe::MotionTrigger { .sensorID = firstID(motionSensors(snapshot)) };
    case TriggerKind::noMotion:
        return V1RuleRecipe::NoMotionTrigger { .sensorID = firstID(motionSensors(snapshot)), .minutes = 5 };
    case TriggerKind::room:
        return V1RuleRecipe::RoomTrigger { .groupID = firstGroup(ctx), .turnsOn = false };
    case TriggerKind::daylight:
        // Leaves the switch for the return below, which also gives a value to a kind outside the
        // enum.
        break;
    }
    return V1RuleRecipe::DaylightTrigger { .sunset = true };
}

QString title(StepKind kind)
{
    switch (kind) {
    case StepKind::scene:
        return u"Show a scene"_s;
    case StepKind::on:
        return u"Turn on"_s;
    case StepKind::off:
        return u"Turn off"_s;
    case StepKind::brightness:
        return u"Set brightness"_s;
    case StepKind::adjust:
        return u"Change brightness"_s;
    }
    return {};
}

std::optional<StepKind> stepKind(const QString &text)
{
    for (const StepKind kind : allStepKinds) {
        if (title(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

// Goes by type and not by variant index, because on and off share PowerStep and differ only in its
// flag. A step type without a branch of its own would be reported as adjust, with no compile
// error.
StepKind kindOf(const V1RuleRecipe::Step &step)
{
    return std::visit(
        [](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, V1RuleRecipe::SceneStep>) {
                return StepKind::scene;
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::PowerStep>) {
                return value.on ? StepKind::on : StepKind::off;
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::BrightnessStep>) {
                return StepKind::brightness;
            } else {
                return StepKind::adjust;
            }
        },
        step);
}

std::string groupOf(const V1RuleRecipe::Step &step)
{
    // Compiles only while every step type has a groupID member; a step without a group would need
    // its own case here and in withGroup().
    return std::visit([](const auto &value) { return value.groupID; }, step);
}

// For steps in groups 3 and then 5 this gives 5; a recipe without steps falls back to the first
// pickable group.
std::string lastGroup(const V1RuleRecipe &recipe, const AutomationContext &ctx)
{
    return recipe.steps.empty() ? firstGroup(ctx) : groupOf(recipe.steps.back());
}

// The caller picks the group; only a scene step needs the context, to look up that group's first
// scene, which may be empty.
V1RuleRecipe::Step defaultStep(StepKind kind, const std::string &group, const AutomationContext &ctx)
{
    switch (kind) {
    case StepKind::scene:
        return V1RuleRecipe::SceneStep { .groupID = group, .scene = firstSceneOf(ctx, group) };
    case StepKind::on:
        return V1RuleRecipe::PowerStep { .groupID = group, .on = true };
    case StepKind::off:
        return V1RuleRecipe::PowerStep { .groupID = group, .on = false };
    case StepKind::brightness:
        return V1RuleRecipe::BrightnessStep { .groupID = group, .percent = 60 };
    case StepKind::adjust:
        break;
    }
    return V1RuleRecipe::AdjustStep { .groupID = group, .percent = 20 };
}

V1RuleRecipe::Step withGroup(V1RuleRecipe::Step step, const std::string &group, const AutomationContext &ctx)
{
    // A scene is chosen from its group's list, so the old one can't be carried over and the new
    // group's first scene takes its place. This happens even if the group is the same as before.
    // Other steps keep their values: 60 percent stays 60 percent in the new room.
    if (std::holds_alternative<V1RuleRecipe::SceneStep>(step)) {
        return V1RuleRecipe::SceneStep { .groupID = group, .scene = firstSceneOf(ctx, group) };
    }
    std::visit([&](auto &value) { value.groupID = group; }, step);
    return step;
}

std::vector<CheckChoice> checkChoices(const AutomationContext &ctx)
{
    std::vector<CheckChoice> choices;
    const std::vector<V1Sensor> light = lightSensors(ctx.store->snapshot());
    // A dark check has to name a sensor, so it is offered only if there is one, and then it comes
    // first, using the first light sensor by name. The other five choices are always present.
    if (!light.empty()) {
        choices.push_back(
            { u"It's dark"_s, u"moon"_s, V1RuleRecipe::DarkCheck { .sensorID = light.front().id, .isDark = true } });
    }
    const std::string group = firstGroup(ctx);
    // The default runs from 18 to 7, so its start is later than its end; code that handles a time
    // check can't assume they are in ascending order.
    choices.push_back({ u"It's between certain times"_s, u"clock"_s,
        V1RuleRecipe::TimeCheck { .from = { 18, 0, 0 }, .to = { 7, 0, 0 } } });
    choices.push_back({ u"A room is off"_s, u"lightbulb.slash"_s, V1RuleRecipe::RoomCheck { group, false } });
    choices.push_back({ u"A room is on"_s, u"lightbulb"_s, V1RuleRecipe::RoomCheck { group, true } });
    choices.push_back({ u"It's night"_s, u"moon.stars"_s, V1RuleRecipe::DaylightCheck { .isDay = false } });
    choices.push_back({ u"It's daytime"_s, u"sun.max"_s, V1RuleRecipe::DaylightCheck { .isDay = true } });
    return choices;
}

std::vector<V1Sensor> switches(const V1Snapshot &snapshot)
{
    std::vector<V1Sensor> kept;
    std::copy_if(snapshot.sensors.begin(), snapshot.sensors.end(), std::back_inserter(kept),
        [](const V1Sensor &sensor) { return sensor.isSwitch(); });
    // Switches go through the library's name sort, unlike motion and light sensors, which use
    // byPlainName().
    return pellanor::sortByName(
        std::move(kept), [](const V1Sensor &sensor) -> const std::string & { return sensor.name; });
}

std::vector<V1Sensor> motionSensors(const V1Snapshot &snapshot)
{
    return byPlainName(ofTypes(snapshot, "ZLLPresence", "CLIPPresence"));
}

std::vector<V1Sensor> lightSensors(const V1Snapshot &snapshot)
{
    return byPlainName(ofTypes(snapshot, "ZLLLightLevel", "CLIPLightLevel"));
}

// The result is never empty: an empty or unknown id and a model without labels each give the
// single entry "Button 1". withSwitch() relies on this for its lower bound.
std::vector<std::pair<std::int64_t, QString>> buttons(const V1Snapshot &snapshot, const std::string &id)
{
    const V1Sensor *sensor = id.empty() ? nullptr : snapshot.sensor(id);
    if (!sensor) {
        return { { 1, u"Button 1"_s } };
    }
    const pellanor::SwitchModel model = modelOf(*sensor);
    std::vector<std::pair<std::int64_t, QString>> entries;
    for (const auto &[number, text] : model.buttonLabels) {
        entries.emplace_back(number, toQString(model.label(number)) + u" button"_s);
    }
    if (entries.empty()) {
        entries.emplace_back(1, u"Button 1"_s);
    }
    return entries;
}

// Four events have wording of their own; the others use the library's label in lower case.
QString eventLabel(pellanor::ButtonEventKind event)
{
    switch (event) {
    case pellanor::ButtonEventKind::shortRelease:
        return u"short press"_s;
    case pellanor::ButtonEventKind::initialPress:
        return u"as soon as it's pressed"_s;
    case pellanor::ButtonEventKind::repeat:
        return u"while held"_s;
    case pellanor::ButtonEventKind::longRelease:
        return u"long press (on release)"_s;
    default:
        break;
    }
    return toQString(pellanor::label(event)).toLower();
}

V1RuleRecipe::ButtonTrigger withSwitch(
    V1RuleRecipe::ButtonTrigger trigger, const std::string &sensorID, const V1Snapshot &snapshot)
{
    const auto count = std::int64_t(buttons(snapshot, sensorID).size());
    trigger.sensorID = sensorID;
    // The old button number is kept if it fits, else pulled into 1 to count: button 4 on a switch
    // with 2 entries becomes 2, and 0 becomes 1. The event is left as it was.
    trigger.button = std::max<std::int64_t>(1, std::min(trigger.button, count));
    return trigger;
}

std::vector<std::pair<QString, QString>> sensorEntries(
    const std::vector<V1Sensor> &sensors, const std::string &selection)
{
    std::vector<std::pair<QString, QString>> entries;
    const bool offered
        = std::any_of(sensors.begin(), sensors.end(), [&](const V1Sensor &sensor) { return sensor.id == selection; });
    // The current selection is given an entry even when no sensor matches, so a menu can show it
    // without changing the recipe. Selection "12" absent from the list gives "Sensor 12 (missing)"
    // in first place, still paired with the id "12".
    if (!offered) {
        entries.emplace_back(
            selection.empty() ? u"None on this bridge"_s : u"Sensor "_s + toQString(selection) + u" (missing)"_s,
            toQString(selection));
    }
    for (const V1Sensor &sensor : sensors) {
        entries.emplace_back(toQString(sensor.name.str()), toQString(sensor.id));
    }
    return entries;
}

std::vector<std::pair<QString, QString>> sceneEntries(
    const AutomationContext &ctx, const std::string &group, const std::string &scene)
{
    const V1ScenesForGroup scenes = ctx.scenes(group);
    std::vector<std::pair<QString, QString>> entries;
    const bool own = std::any_of(
        scenes.in.begin(), scenes.in.end(), [&](const pellanor::V1Scene &item) { return item.id == scene; });
    // A scene outside the group's own list still gets the first entry, paired with its id. Its
    // text depends on the case: a prompt for an empty id, the scene's name if the snapshot knows
    // it, and "Deleted scene" otherwise.
    if (!own) {
        QString text = u"Deleted scene"_s;
        if (scene.empty()) {
            text = u"Choose a scene"_s;
        } else if (const pellanor::V1Scene *found = ctx.store->snapshot().scene(scene)) {
            text = toQString(found->name);
        }
        entries.emplace_back(text, toQString(scene));
    }
    for (const pellanor::V1Scene &item : scenes.in) {
        entries.emplace_back(toQString(item.name), toQString(item.id));
    }
    return entries;
}

pellanor::V1TimeOfDay timeOfMinute(std::int64_t minuteOfDay)
{
    // 1110 gives 18:30, as 1110 / 60 is 18 with 30 left over. Input outside the day is bent into
    // range and not refused: 1440 has hour 24 cut to 23 and gives 23:00, and -5 gives 0:00 because
    // its negative remainder is replaced by 0.
    const std::int64_t hour = std::clamp<std::int64_t>(minuteOfDay / 60, 0, 23);
    const std::int64_t minute = minuteOfDay % 60;
    return { hour, minute < 0 ? 0 : minute, 0 };
}

std::int64_t noMotionMinutes(std::int64_t minutes)
{
    // Keeps the wait between one minute and two hours: 0 becomes 1 and 500 becomes 120.
    return std::clamp<std::int64_t>(minutes, 1, 120);
}

// Only the trigger shapes the name; checks and steps play no part. A sensor called "Hall" with a 5
// minute wait gives "Hall off 5m", and if that sensor is missing the name becomes "Motion off 5m".
std::string suggestedName(const V1RuleRecipe &recipe, const AutomationContext &ctx)
{
    const V1Snapshot &snapshot = ctx.store->snapshot();
    auto sensorName = [&](const std::string &id, const char *fallback) {
        const V1Sensor *sensor = snapshot.sensor(id);
        return sensor ? sensor->name.str() : std::string(fallback);
    };
    const std::string name = std::visit(
        [&](const auto &trigger) -> std::string {
            using T = std::decay_t<decltype(trigger)>;
            if constexpr (std::is_same_v<T, V1RuleRecipe::ButtonTrigger>) {
                const V1Sensor *sensor = snapshot.sensor(trigger.sensorID);
                if (!sensor) {
                    return "Switch " + std::to_string(trigger.button);
                }
                // The recipe holds a 64-bit number but the label is asked for with an int.
                // Clamping first stops a large value from wrapping: 4294967297 would otherwise
                // turn into button 1.
                const auto button = int(std::clamp<std::int64_t>(trigger.button, INT32_MIN, INT32_MAX));
                return sensor->name.str() + " " + modelOf(*sensor).label(button);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::MotionTrigger>) {
                return sensorName(trigger.sensorID, "Motion") + " on";
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::NoMotionTrigger>) {
                return sensorName(trigger.sensorID, "Motion") + " off " + std::to_string(trigger.minutes) + "m";
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::RoomTrigger>) {
                return ctx.groupName(trigger.groupID) + (trigger.turnsOn ? " turns on" : " turns off");
            } else {
                return trigger.sunset ? "At sunset" : "At sunrise";
            }
        },
        recipe.trigger);
    // Sensor and group names can be of any length, so the cut is made once, after the whole name
    // is put together.
    return pellanor::v1FirstCharacters(name, pellanor::V1Limits::maxNameLength);
}

bool replaceCheck(V1RuleRecipe &recipe, std::size_t index, V1RuleRecipe::Check check)
{
    // Shared pattern of the edits below: false means the recipe was left untouched, true that it
    // changed, so a caller can tell whether there is anything to refresh.
    if (index >= recipe.checks.size()) {
        return false;
    }
    recipe.checks[index] = std::move(check);
    return true;
}

bool removeCheck(V1RuleRecipe &recipe, std::size_t index)
{
    if (index >= recipe.checks.size()) {
        return false;
    }
    recipe.checks.erase(recipe.checks.begin() + std::ptrdiff_t(index));
    return true;
}

bool replaceStep(V1RuleRecipe &recipe, std::size_t index, V1RuleRecipe::Step step)
{
    if (index >= recipe.steps.size()) {
        return false;
    }
    recipe.steps[index] = std::move(step);
    return true;
}

bool removeStep(V1RuleRecipe &recipe, std::size_t index)
{
    // The last step stays: a rule needs something to do.
    if (index >= recipe.steps.size() || recipe.steps.size() == 1) {
        return false;
    }
    recipe.steps.erase(recipe.steps.begin() + std::ptrdiff_t(index));
    return true;
}

bool appendStep(V1RuleRecipe &recipe, V1RuleRecipe::Step step)
{
    // Holds the list at maxSteps; at the limit the step is dropped and the recipe stays as it was.
    if (recipe.steps.size() >= maxSteps) {
        return false;
    }
    recipe.steps.push_back(std::move(step));
    return true;
}

std::optional<QString> ownershipWarning(const std::optional<pellanor::V1Rule> &original, const V1Snapshot &snapshot)
{
    // The rule's name decides whether it counts as the app's own; the owner is used only for the
    // wording. A new rule has no original and so gets no warning.
    if (!original || pellanor::V1Limits::isAppName(original->name)) {
        return std::nullopt;
    }
    std::optional<std::string> key;
    if (original->owner) {
        key = original->owner->str();
    }
    // A missing owner, or one the snapshot has no name for, is shown as "another app".
    return u"Created by "_s + toQString(snapshot.ownerName(key).value_or("another app"))
        + u". Changing it here may confuse that app."_s;
}

QString tryResultText(std::size_t steps, std::size_t failures)
{
    // Failures take over the message: 3 steps with 1 failure give "1 step failed", without the
    // total. With no failures, 1 gives "Ran 1 step" and 0 gives "Ran 0 steps".
    if (failures == 0) {
        return u"Ran %1 step%2"_s.arg(steps).arg(steps == 1 ? u""_s : u"s"_s);
    }
    return u"%1 step%2 failed"_s.arg(failures).arg(failures == 1 ? u""_s : u"s"_s);
}

}

// The list is never empty: the sunset and follow templates need no sensor. The button template is
// added only if there is a switch, and the two motion templates only if there is a presence
// sensor.
std::vector<RuleTemplate> RuleTemplate::all(const AutomationContext &ctx)
{
    const V1Snapshot &snapshot = ctx.store->snapshot();
    // Takes the first switch in snapshot order, while startingTrigger() takes the first by name,
    // so the two can settle on different switches.
    const auto theSwitch = std::find_if(
        snapshot.sensors.begin(), snapshot.sensors.end(), [](const V1Sensor &sensor) { return sensor.isSwitch(); });
    // Only the ZLL types count here; motionSensors() and lightSensors() also accept the CLIP ones.
    const V1Sensor *presence = guided::firstOfType(snapshot, "ZLLPresence");
    const V1Sensor *light = guided::firstOfType(snapshot, "ZLLLightLevel");
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    const std::string group = groups.empty() ? std::string("0") : groups.front().id;
    const std::string scene = guided::firstSceneOf(ctx, group);
    // With groups 1 and 2 the follow template watches 1 and turns off 2; with fewer than two
    // groups both ids are the same.
    const std::string second = groups.size() >= 2 ? groups[1].id : group;

    std::vector<RuleTemplate> list;
    if (theSwitch != snapshot.sensors.end()) {
        V1RuleRecipe::Step step = V1RuleRecipe::PowerStep { group, true };
        // Turning the group on is the fallback, so the template never carries an empty scene id.
        if (!scene.empty()) {
            step = V1RuleRecipe::SceneStep { group, scene };
        }
        list.push_back({ u"button"_s, u"Button shows a scene"_s, u"Press a switch button to bring up a scene"_s,
            u"lightswitch.on"_s,
            { {}, V1RuleRecipe::ButtonTrigger { theSwitch->id, 1, pellanor::ButtonEventKind::shortRelease }, {},
                { step } } });
    }
    if (presence) {
        std::vector<V1RuleRecipe::Check> checks;
        // Without a light sensor the motion recipe simply has no checks.
        if (light) {
            checks.emplace_back(V1RuleRecipe::DarkCheck { light->id, true });
        }
        list.push_back({ u"motion"_s, u"Motion turns lights on"_s, u"When someone walks in, only if it's dark"_s,
            u"figure.walk.motion"_s,
            { {}, V1RuleRecipe::MotionTrigger { presence->id }, std::move(checks),
                { V1RuleRecipe::PowerStep { group, true } } } });
        list.push_back({ u"nomotion"_s, u"No motion turns lights off"_s, u"After 5 minutes with nobody around"_s,
            u"figure.stand"_s,
            { {}, V1RuleRecipe::NoMotionTrigger { presence->id, 5 }, {},
                { V1RuleRecipe::PowerStep { group, false } } } });
    }
    list.push_back({ u"sunset"_s, u"Lights on at sunset"_s, u"Uses the bridge's location for sunset time"_s,
        u"sunset"_s, { {}, V1RuleRecipe::DaylightTrigger { true }, {}, { V1RuleRecipe::PowerStep { group, true } } } });
    list.push_back({ u"follow"_s, u"One room follows another"_s, u"When a room turns off, turn another off too"_s,
        u"arrow.triangle.branch"_s,
        { {}, V1RuleRecipe::RoomTrigger { group, false }, {}, { V1RuleRecipe::PowerStep { second, false } } } });
    return list;
}

}
