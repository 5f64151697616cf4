// Reads arbitrary bytes as JSON and takes the tree as the bridge's whole classic state: every record is read,
// written and read again, and described, validated, checked for health and read as a recipe, without a crash,
// leak or undefined behaviour. The same tree is also read as the answer to a POST.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "pellanor/v1/V1ScheduleCommand.h"
#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1Validation.h"

namespace
{

using namespace pellanor;

// Names the failed line before aborting, so a crash report says which property broke.
void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

void checkRule(const V1Rule &rule, const V1Describer &describer)
{
    const JSONValue body = rule.body(true);
    const auto again = V1Rule::fromJSON(rule.id, body);
    check(again && again->name == rule.name && again->conditions == rule.conditions && again->actions == rule.actions);
    check(again->body(false) == rule.body(false)); // a status the bridge does not take back is left out, then reads as enabled
    check(again->hasSameLogic(rule));

    (void)plainText(describer.summarize(rule).sentence());
    (void)V1Validator::validate(rule, &describer.snapshot, true);
    const V1RuleHealth health = V1RuleHealth::of(rule, describer.snapshot);
    if (const auto repaired = health.repaired(rule)) {
        check(!repaired->conditions.empty() && !repaired->actions.empty());
    }
    (void)V1RuleSource::of(rule);
    for (const std::string &sensor : rule.referencedSensorIDs()) {
        (void)V1SwitchAnalysis::buttonCodes(rule, sensor);
        (void)describer.snapshot.rulesReactingTo(sensor, 1);
    }
    if (const auto recipe = V1RuleRecipe::fromRule(rule)) {
        const auto reread = V1RuleRecipe::fromRule(recipe->rule());
        check(reread && reread->trigger == recipe->trigger && reread->checks == recipe->checks);
        check(reread->steps.size() == recipe->steps.size());
    }
}

void checkSchedule(const V1Schedule &schedule, const V1Describer &describer)
{
    const JSONValue body = schedule.body();
    const auto again = V1Schedule::fromJSON(schedule.id, body);
    check(again && again->body() == body);
    (void)plainText(describer.describe(schedule));
    (void)V1Validator::validate(schedule, &describer.snapshot, true);
    if (const auto command = V1ScheduleCommand::fromAction(schedule.command)) {
        const auto reread = V1ScheduleCommand::fromAction(command->action("key"));
        check(reread && reread->what == command->what && reread->groupID == command->groupID);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto tree = JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!tree) {
        return 0;
    }
    (void)V1Datastore::newID(*tree);
    const V1Snapshot snapshot = V1Snapshot::fromFull(*tree);
    check(V1Snapshot::fromFull(*tree) == snapshot);
    const V1Describer describer(snapshot);
    for (const V1Rule &rule : snapshot.rules) {
        checkRule(rule, describer);
    }
    for (const V1Schedule &schedule : snapshot.schedules) {
        checkSchedule(schedule, describer);
    }
    for (const V1Sensor &sensor : snapshot.sensors) {
        (void)sensor.kindLabel();
        (void)sensor.stateAttributes();
        (void)sensor.buttonEvent();
        (void)sensor.lastUpdated();
        (void)SwitchModel::forModel(sensor.modelID, 4);
    }
    for (const V1WhitelistEntry &entry : snapshot.whitelist) {
        (void)entry.displayName();
    }
    for (const V1Group &group : snapshot.groups) {
        (void)describer.name(V1Address(V1ResourceKind::groups, group.id, ""));
    }
    return 0;
}
