#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchPlan.h"

namespace pellanor
{

struct V1Snapshot;

// What a compiler makes: rules to write and the status sensors they need first.
struct CompiledObjects
{
    std::vector<V1Rule> rules;
    std::vector<PlannedSensor> sensors;
};

// The application's own rules and sensors on the bridge for one switch or motion sensor, in snapshot order.
struct ExistingObjects
{
    std::vector<V1Rule> rules;
    std::vector<V1Sensor> sensors;
};

// A switch configuration as the bridge's own rules and status sensors, set against the bridge and read back.
namespace SwitchCompiler
{
inline constexpr std::int64_t dimStep = 56;
inline constexpr std::int64_t dimTransition = 9;

std::string ruleName(
    std::string_view switchName, std::int64_t button, ButtonEventKind event, std::int64_t slot, std::string_view tag);
std::string sensorName(std::string_view switchName, std::int64_t button, ButtonEventKind event, std::int64_t slot);

CompiledObjects compile(const SwitchConfiguration &config, const UuidSource &uuids = randomUuid);
ExistingObjects existing(std::string_view sensorID, const V1Snapshot &snapshot);
SwitchPlan plan(const SwitchConfiguration &config, const V1Snapshot &snapshot, const UuidSource &uuids = randomUuid);
SwitchConfiguration decompile(std::string_view sensorID, std::string_view switchName, const V1Snapshot &snapshot,
    const UuidSource &uuids = randomUuid);

// A compiled rule the bridge already holds: same name, conditions as a set, actions in order, not left behind by
// a deleted resource. Shared with the motion plan.
bool sameRule(const V1Rule &compiled, const V1Rule &onBridge);
// Keep what matches, create the rest, delete what is left and the sensors no compiled rule names.
SwitchPlan planAgainst(CompiledObjects compiled, const ExistingObjects &existing);
// "VRK-" + … + the first 8 characters of a new upper-case UUID.
std::string uniqueIDSuffix(const UuidSource &uuids);
// " b1 short t2 scene": what follows the switch name in a rule's name.
std::string ruleSuffix(std::int64_t button, ButtonEventKind event, std::int64_t slot, std::string_view tag);
// The start of `name` that fits before `suffix` in a 32-character name, at least one character.
std::string nameStart(std::string_view name, std::string_view suffix, bool trim);
}

}
