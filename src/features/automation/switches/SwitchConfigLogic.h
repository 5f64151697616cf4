#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"

namespace pellanor
{
struct SwitchReading;
struct V1Snapshot;
}

namespace vantrelisk
{

struct AutomationContext;
struct AutoSwitchInfo;

// What the switch configurator works out without drawing: the kinds of action, the matrix cells, the slot edits
// and warnings, the footer, the templates and the review. Everything here is a pure function of its arguments.

enum class AutoSwitchActionKind
{
    toggle,
    recall,
    cycle,
    dimUp,
    dimDown,
    on,
    off,
    brightness,
    allOff,
    custom
};
inline constexpr AutoSwitchActionKind allSwitchActionKinds[] = { AutoSwitchActionKind::toggle,
    AutoSwitchActionKind::recall, AutoSwitchActionKind::cycle, AutoSwitchActionKind::dimUp,
    AutoSwitchActionKind::dimDown, AutoSwitchActionKind::on, AutoSwitchActionKind::off,
    AutoSwitchActionKind::brightness, AutoSwitchActionKind::allOff, AutoSwitchActionKind::custom };

QString title(AutoSwitchActionKind kind);
QString rawValue(AutoSwitchActionKind kind);
std::optional<AutoSwitchActionKind> switchActionKindFromRaw(const QString &raw);
// Dimming by a step of 0 counts as brightening.
AutoSwitchActionKind switchActionKind(const pellanor::SwitchAction &action);

// A fresh action of the kind on the previous action's group (unless that is all lights or none), else on
// `defaultGroup`; nothing else of the previous action is kept.
pellanor::SwitchAction makeSwitchAction(AutoSwitchActionKind kind, const AutomationContext &ctx,
    const std::string &defaultGroup, const std::optional<pellanor::SwitchAction> &previous = std::nullopt);
// The default group when the kind picker replaces `current`: its group, else the first picker group, else "0".
std::string kindPickerGroup(const AutomationContext &ctx, const pellanor::SwitchAction &current);
// The action moved to group `group`; custom and all-off actions stay as they are.
pellanor::SwitchAction withGroup(const pellanor::SwitchAction &action, const std::string &group);

// A classic brightness or step as a whole percentage, truncated towards zero (127 is 50, 1 is 0).
std::int64_t truncatedPercent(std::int64_t value);
// A dimming slider moved to `position`: at least 1, the current step's sign kept (0 counts as positive).
std::int64_t dimStepAt(double position, std::int64_t currentStep);
// The new scene of a cycle's "Add scene": the group's first unused one, else the first scene of another group.
std::string nextCycleScene(const AutomationContext &ctx, const pellanor::SceneCycle &cycle);
inline constexpr int maxCycleSteps = 8;
inline constexpr int maxRawActions = 8;
inline constexpr std::int64_t resetAfterDefault = 10;

// The matrix.

// The button codes of the switch that other applications' rules react to.
std::set<std::int64_t> foreignCodes(const pellanor::V1Snapshot &snapshot, std::string_view sensorID);
// A cell's short wording of one action.
QString actionSummary(const AutomationContext &ctx, const pellanor::SwitchAction &action);
// The rows of the matrix: the control ids, or button 1 for a switch that reports none.
std::vector<int> matrixButtons(const std::vector<int> &controlIDs);

struct SwitchCellContent
{
    QString summary; // the actions joined with " · "; empty when the binding holds none
    int timedSlots = 0; // the slot count shown under the summary, 0 for none
    bool autoStop = false; // long release after a dimming press or hold
    bool foreign = false;
    bool operator==(const SwitchCellContent &) const = default;
};
SwitchCellContent cellContent(const AutomationContext &ctx, const pellanor::SwitchConfiguration &config,
    std::int64_t button, pellanor::ButtonEventKind event, const std::set<std::int64_t> &foreign);

// The focus header's gestures in its own order, each label followed by " •" when the configuration has a binding.
std::vector<std::pair<QString, pellanor::ButtonEventKind>> focusSegments(
    const pellanor::SwitchConfiguration &config, std::int64_t button);
inline constexpr pellanor::ButtonEventKind focusOrder[] = { pellanor::ButtonEventKind::shortRelease,
    pellanor::ButtonEventKind::repeat, pellanor::ButtonEventKind::longRelease, pellanor::ButtonEventKind::initialPress };

// Other applications' rules on one button, deleted ones included, in snapshot order.
std::vector<pellanor::V1Rule> conflictRules(
    const pellanor::V1Snapshot &snapshot, std::string_view sensorID, std::int64_t button);
// The gesture a rule reacts to: its label for exactly one code, "" for a code without gesture, else "Any".
QString conflictGesture(const pellanor::V1Rule &rule, std::string_view sensorID);

// The binding editor.

QString gestureTitle(pellanor::ButtonEventKind event);
QString gestureExplanation(pellanor::ButtonEventKind event);

// Each edit returns the whole binding anew; `uuids` gives the ids of new slots.
pellanor::SwitchBinding bindingWithAction(pellanor::SwitchBinding binding, pellanor::SwitchAction action,
    const pellanor::UuidSource &uuids = pellanor::randomUuid);
pellanor::SwitchBinding bindingWithActionInSlot(
    pellanor::SwitchBinding binding, std::size_t slot, pellanor::SwitchAction action);
pellanor::SwitchBinding bindingWithTimeSlot(
    pellanor::SwitchBinding binding, const pellanor::UuidSource &uuids = pellanor::randomUuid);
pellanor::SwitchBinding bindingWithoutSlot(pellanor::SwitchBinding binding, std::size_t slot);
pellanor::SwitchBinding bindingWithTime(pellanor::SwitchBinding binding, std::size_t slot,
    std::optional<pellanor::V1TimeOfDay> from, std::optional<pellanor::V1TimeOfDay> to);

// The group a new action starts on: the switch's room, else the group its rules act on most, else the first
// picker group, else "0".
std::string defaultGroup(const AutomationContext &ctx, const AutoSwitchInfo &info, std::string_view sensorID);

// The stretches of the day that no interval covers, by quarter hour: "00:00–07:00".
QStringList coverageGaps(const std::vector<pellanor::V1TimeInterval> &intervals);

struct SlotWarnings
{
    std::optional<QString> gaps; // "Nothing happens 00:00–07:00, 20:00–00:00."
    bool anyTimeBesideTimed = false;
    bool cycleSensor = false;
    bool operator==(const SlotWarnings &) const = default;
};
SlotWarnings slotWarnings(const pellanor::SwitchBinding &binding);

// Loading.

struct SwitchConfigLoad
{
    pellanor::SwitchConfiguration config;
    pellanor::SwitchConfiguration original;
    int selButton = 1;
    pellanor::ButtonEventKind selEvent = pellanor::ButtonEventKind::shortRelease;
};
// The configuration read back from the snapshot; a starting configuration only replaces it on the first load.
SwitchConfigLoad loadSwitchConfig(const pellanor::V1Snapshot &snapshot, const std::string &sensorID,
    const std::string &deviceName, const std::optional<pellanor::SwitchConfiguration> &current,
    const std::optional<pellanor::SwitchConfiguration> &startingConfig, std::optional<int> focusButton,
    int selButton, pellanor::ButtonEventKind selEvent);

// The footer.

struct SwitchFooterState
{
    bool inSync = false;
    QString status; // "2 to add · 1 to remove · 3 unchanged" or "In sync with the bridge"
    std::int64_t projected = 0; // rules on the bridge once applied
    bool overLimit = false;
    QString closeTitle; // "Done" or "Cancel"
    bool revertEnabled = false;
    bool removeEnabled = false;
    bool reviewEnabled = false;
    bool operator==(const SwitchFooterState &) const = default;
};
inline const QString overLimitText = QStringLiteral("Would exceed ") + QString::number(pellanor::V1Limits::maxRules)
    + QStringLiteral(" rules");
// Over the limit when the rules once applied, or while the new ones are created before the old go, pass it.
SwitchFooterState footerState(const pellanor::SwitchPlan &plan, std::size_t rulesNow,
    const pellanor::SwitchConfiguration &config, const std::optional<pellanor::SwitchConfiguration> &original,
    bool hasAppRules);
// The plan that removes every one of the application's rules and status sensors on the switch.
pellanor::SwitchPlan removalPlan(const pellanor::SwitchConfiguration &config, const pellanor::V1Snapshot &snapshot);

// The report card.
QString reportTitle(const pellanor::V1Datastore::ApplyReport &report);
QString reportCounts(const pellanor::V1Datastore::ApplyReport &report);
inline const QString rolledBackText
    = QStringLiteral("Nothing was removed and new rules were rolled back, so your previous setup is intact.");
// The roll-back sentence belongs only to a report of failed creations, which the datastore rolled back; failed
// deletions after a clean creation leave the new rules in place.
bool reportRolledBack(const pellanor::V1Datastore::ApplyReport &report, const pellanor::SwitchPlan &plan);

// The review.
QString reviewSectionTitle(int section, std::size_t count); // sections 0…4 in the review's order
// A describer over the snapshot with each planned sensor added under its "{new:…}" placeholder.
pellanor::V1Describer reviewDescriber(const pellanor::V1Snapshot &snapshot, const pellanor::SwitchPlan &plan);

// Templates and copying.

enum class ConfigTemplate
{
    classic,
    toggleDim,
    scenesOnly,
    smartButton
};
inline constexpr ConfigTemplate allConfigTemplates[] = { ConfigTemplate::classic, ConfigTemplate::toggleDim,
    ConfigTemplate::scenesOnly, ConfigTemplate::smartButton };
QString rawValue(ConfigTemplate configTemplate);
std::optional<ConfigTemplate> configTemplateFromRaw(const QString &raw);
QString title(ConfigTemplate configTemplate);

// The configuration with its bindings replaced by the template's on group `group` with the group's scenes.
pellanor::SwitchConfiguration templatedConfig(const pellanor::SwitchConfiguration &config,
    ConfigTemplate configTemplate, const std::string &group, const std::vector<std::string> &scenes,
    const std::vector<int> &controlIDs, const pellanor::UuidSource &uuids = pellanor::randomUuid);
// The configuration with its bindings replaced by what another switch's rules do, on the buttons this one has;
// a copied scene cycle makes its own state sensor.
pellanor::SwitchConfiguration copiedConfig(const pellanor::SwitchConfiguration &config,
    const pellanor::SwitchReading &reading, const std::vector<int> &controlIDs);

}
