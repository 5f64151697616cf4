// Reads arbitrary bytes as JSON, takes the tree as the bridge's classic state, and runs every switch and motion
// reader on every sensor it names; what they read is compiled and planned again. No crash, leak or undefined
// behaviour, every name within 32 characters and every rule within the bridge's per-rule limits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Snapshot.h"

namespace
{

using namespace pellanor;

// Aborting is what makes the fuzzer keep the input as a crash. The line comes in as an argument
// because the macro below expands `__LINE__` at the place of the check, so the message names the
// failed check and not this function.
void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

// Gives the same id on every call, so one input takes the same path on each run and a failure can
// be replayed. Rules made in one pass may therefore share an id, and no check here may depend on
// ids being distinct.
QUuid fixedUuid()
{
    return QUuid(0x01234567, 0x89ab, 0xcdef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);
}

// Holds for rules the application writes, not for rules read from the input. Names are measured
// with v1CharacterCount, not by their size in bytes.
void checkRules(const std::vector<V1Rule> &rules)
{
    for (const V1Rule &rule : rules) {
        check(v1CharacterCount(rule.name) <= std::size_t(V1Limits::maxNameLength));
        check(rule.conditions.size() <= std::size_t(V1Limits::maxConditions));
        check(rule.actions.size() <= std::size_t(V1Limits::maxActions));
        check(V1Limits::isAppName(rule.name));
    }
}

// Whatever a plan creates must meet the limits, and whatever it deletes must carry an application
// name, so a plan that would remove somebody else's rule stops the run.
void checkPlan(const SwitchPlan &plan)
{
    checkRules(plan.create);
    for (const PlannedSensor &sensor : plan.createSensors) {
        const JSONValue *name = sensor.body.find("name");
        // The order matters: a missing name and a name that is no string are ruled out before the
        // text is dereferenced.
        check(name && name->asString() && v1CharacterCount(*name->asString()) <= std::size_t(V1Limits::maxNameLength));
    }
    for (const V1Rule &rule : plan.deleteRules) {
        check(V1Limits::isAppName(rule.name));
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto tree = JSONValue::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!tree) {
        return 0;
    }
    const V1Snapshot snapshot = V1Snapshot::fromFull(*tree);
    // A set, so a sensor that is both listed and named by several rules is read once.
    std::set<std::string> sensors;
    for (const V1Sensor &sensor : snapshot.sensors) {
        sensors.insert(sensor.id);
    }
    // Rules may name sensors that the snapshot does not list. Adding their ids makes the readers
    // face a sensor with rules but no entry of its own.
    for (const V1Rule &rule : snapshot.rules) {
        for (const V1Condition &condition : rule.conditions) {
            const V1Address address = condition.parsedAddress();
            if (address.kind == V1ResourceKind::sensors && address.id) {
                sensors.insert(*address.id);
            }
        }
    }
    for (const std::string &id : sensors) {
        const SwitchReading reading = SwitchReader::read(id, snapshot, fixedUuid);
        for (const SwitchReading::Gesture &gesture : reading.gestures) {
            check(gesture.binding.button >= 1);
            (void)gesture.isDisabled();
        }
        // The round trip: what was read from arbitrary rules is compiled on its own, then planned
        // against the same snapshot it came from.
        const SwitchConfiguration config = SwitchCompiler::decompile(id, "Switch " + id, snapshot, fixedUuid);
        check(config.sensorID == id);
        checkRules(SwitchCompiler::compile(config, fixedUuid).rules);
        checkPlan(SwitchCompiler::plan(config, snapshot, fixedUuid));
        // A take-over splits its deletions by name: application rules go in the plan, which
        // checkPlan tests, and the others in deleteForeign. No name can pass both checks.
        const SwitchTakeoverPlan takeover
            = SwitchTakeover::plan(id, "Switch " + id, { 1, 2, 3, 4 }, snapshot, fixedUuid);
        checkPlan(takeover.plan);
        for (const V1Rule &rule : takeover.deleteForeign) {
            check(!V1Limits::isAppName(rule.name));
        }

        if (const auto setup = MotionCompiler::decompile(id, "Motion " + id, std::nullopt, snapshot, fixedUuid)) {
            checkRules(MotionCompiler::compile(*setup, fixedUuid).rules);
            checkPlan(MotionCompiler::plan(*setup, snapshot, fixedUuid));
        }
        // Runs for each id, also where no motion setup could be read above.
        checkPlan(MotionCompiler::removal(id, snapshot));
    }
    return 0;
}
