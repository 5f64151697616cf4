#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"

namespace pellanor
{
struct V1Snapshot;
}

namespace vantrelisk
{

struct AutomationContext;

// What the guided rule editor offers and writes, apart from its widgets: the kinds in its menus, the starting
// values of each kind, the proposed name and the position-addressed edits of checks and steps.
namespace guided
{

enum class TriggerKind
{
    button,
    motion,
    noMotion,
    room,
    daylight
};
inline constexpr TriggerKind allTriggerKinds[]
    = { TriggerKind::button, TriggerKind::motion, TriggerKind::noMotion, TriggerKind::room, TriggerKind::daylight };
QString title(TriggerKind kind);
QString symbol(TriggerKind kind);
std::optional<TriggerKind> triggerKind(const QString &title);
TriggerKind kindOf(const pellanor::V1RuleRecipe::Trigger &trigger);
// A kind's trigger on this bridge's first switch, presence sensor or room; nothing of the last trigger is kept.
pellanor::V1RuleRecipe::Trigger startingTrigger(TriggerKind kind, const AutomationContext &ctx);

enum class StepKind
{
    scene,
    on,
    off,
    brightness,
    adjust
};
inline constexpr StepKind allStepKinds[]
    = { StepKind::scene, StepKind::on, StepKind::off, StepKind::brightness, StepKind::adjust };
QString title(StepKind kind);
std::optional<StepKind> stepKind(const QString &title);
StepKind kindOf(const pellanor::V1RuleRecipe::Step &step);
std::string groupOf(const pellanor::V1RuleRecipe::Step &step);
// The group a new step acts on: the last step's, else the first offered group, else all lights.
std::string lastGroup(const pellanor::V1RuleRecipe &recipe, const AutomationContext &ctx);
pellanor::V1RuleRecipe::Step defaultStep(StepKind kind, const std::string &group, const AutomationContext &ctx);
// The step moved to another group; a scene step takes that group's first scene.
pellanor::V1RuleRecipe::Step withGroup(
    pellanor::V1RuleRecipe::Step step, const std::string &group, const AutomationContext &ctx);
inline constexpr std::size_t maxSteps = 8;

// The checks the "Only if" menu adds, in its order; "It's dark" only on a bridge with a light-level sensor.
struct CheckChoice
{
    QString title;
    QString symbol;
    pellanor::V1RuleRecipe::Check check;
};
std::vector<CheckChoice> checkChoices(const AutomationContext &ctx);

// The sensors the cards offer: switches by the name order of a file browser, presence and light-level sensors
// by code points; ties keep the snapshot's order.
std::vector<pellanor::V1Sensor> switches(const pellanor::V1Snapshot &snapshot);
std::vector<pellanor::V1Sensor> motionSensors(const pellanor::V1Snapshot &snapshot);
std::vector<pellanor::V1Sensor> lightSensors(const pellanor::V1Snapshot &snapshot);
// (number, text) per button of the switch; "Button 1" alone for a switch the bridge lacks.
std::vector<std::pair<std::int64_t, QString>> buttons(const pellanor::V1Snapshot &snapshot, const std::string &id);
QString eventLabel(pellanor::ButtonEventKind event);
// Another switch keeps the press and a button number the new switch has.
pellanor::V1RuleRecipe::ButtonTrigger withSwitch(
    pellanor::V1RuleRecipe::ButtonTrigger trigger, const std::string &sensorID, const pellanor::V1Snapshot &snapshot);
// The entries of a sensor picker: a stand-in for a selection that is not offered, then the sensors.
std::vector<std::pair<QString, QString>> sensorEntries(
    const std::vector<pellanor::V1Sensor> &sensors, const std::string &selection);
// The scene menu of a step: a stand-in for a scene outside the group, then the group's own scenes.
std::vector<std::pair<QString, QString>> sceneEntries(
    const AutomationContext &ctx, const std::string &group, const std::string &scene);

// The minute of a day from a time menu, kept inside the day.
pellanor::V1TimeOfDay timeOfMinute(std::int64_t minuteOfDay);
std::int64_t noMotionMinutes(std::int64_t minutes); // kept within 1…120

// The name proposed for the recipe's trigger, cut to the bridge's limit.
std::string suggestedName(const pellanor::V1RuleRecipe &recipe, const AutomationContext &ctx);

// Edits by position: a position no longer in the list changes nothing and reports false.
bool replaceCheck(pellanor::V1RuleRecipe &recipe, std::size_t index, pellanor::V1RuleRecipe::Check check);
bool removeCheck(pellanor::V1RuleRecipe &recipe, std::size_t index);
bool replaceStep(pellanor::V1RuleRecipe &recipe, std::size_t index, pellanor::V1RuleRecipe::Step step);
bool removeStep(pellanor::V1RuleRecipe &recipe, std::size_t index);
bool appendStep(pellanor::V1RuleRecipe &recipe, pellanor::V1RuleRecipe::Step step); // false past eight

// Said when a stored rule carries none of this program's prefixes, naming the app that owns it.
std::optional<QString> ownershipWarning(
    const std::optional<pellanor::V1Rule> &original, const pellanor::V1Snapshot &snapshot);

// "Ran 3 steps", "1 step failed".
QString tryResultText(std::size_t steps, std::size_t failures);

}

// A ready-made start for a guided rule on this bridge, filled in with its own sensors, groups and scenes.
struct RuleTemplate
{
    QString id;
    QString title;
    QString subtitle;
    QString symbol;
    pellanor::V1RuleRecipe recipe; // its name empty: the editor proposes one

    // Button, motion and no-motion only on a bridge with such sensors; always sunset and follow, last.
    static std::vector<RuleTemplate> all(const AutomationContext &ctx);
};

}
