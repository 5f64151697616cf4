#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/v1/V1Time.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

struct V1Snapshot;

struct MotionScene
{
    std::string scene;
    bool operator==(const MotionScene &) const = default;
    auto hashedFields() const { return std::tie(scene); }
};

struct MotionBrightness
{
    std::int64_t percent = 100;
    bool operator==(const MotionBrightness &) const = default;
    auto hashedFields() const { return std::tie(percent); }
};

struct MotionNothing
{
    bool operator==(const MotionNothing &) const = default;
    auto hashedFields() const { return std::tie(); }
};

// What one motion sensor should do: lights on by time slot, optionally only in the dark and only when all are
// off, and off again (dimmed a minute before) once motion has stopped.
struct MotionSetup
{
    using Action = std::variant<MotionScene, MotionBrightness, MotionNothing>;

    struct Slot
    {
        QUuid id = randomUuid(); // for lists only: never written or compared
        V1TimeOfDay from;
        V1TimeOfDay to; // earlier than `from`: the slot crosses midnight
        Action action = MotionNothing {};

        bool isAllDay() const { return from == to; }
        bool operator==(const Slot &other) const
        {
            return from == other.from && to == other.to && action == other.action;
        }
        auto hashedFields() const { return std::tie(from, to, action); }
    };

    static constexpr std::int64_t dimLevel = 20; // percent, before the lights go off

    std::string sensorID;
    std::string sensorName;
    std::optional<std::string> lightLevelSensorID;
    std::string groupID;
    std::vector<Slot> timeSlots; // their order numbers the rules
    bool onlyWhenDark = false;
    bool leaveManualLights = false;
    std::optional<std::int64_t> offAfterMinutes; // absent: the lights stay on
    bool dimFirst = false;
    std::optional<std::string> stateSensorID; // absent: a new one is made

    static MotionSetup suggested(std::string sensorID, std::string sensorName,
        std::optional<std::string> lightLevelSensorID, std::string groupID, std::optional<std::string> dayScene);

    bool operator==(const MotionSetup &) const = default;
    auto hashedFields() const
    {
        return std::tie(sensorID, sensorName, lightLevelSensorID, groupID, timeSlots, onlyWhenDark, leaveManualLights, offAfterMinutes, dimFirst, stateSensorID);
    }
};

namespace MotionCompiler
{
std::string ruleName(std::string_view sensorName, std::string_view tag);
std::string tag(const V1Rule &rule); // the last word of its name
// The bridge brightness of a percentage, and back; both clamped to their ranges.
std::int64_t rawBrightness(std::int64_t percent);
std::int64_t percentOfRaw(std::int64_t raw);

CompiledObjects compile(const MotionSetup &setup, const UuidSource &uuids = randomUuid);
ExistingObjects existing(std::string_view sensorID, const V1Snapshot &snapshot);
SwitchPlan plan(const MotionSetup &setup, const V1Snapshot &snapshot, const UuidSource &uuids = randomUuid);
SwitchPlan removal(std::string_view sensorID, const V1Snapshot &snapshot);
// None when the application has no rules on the sensor.
std::optional<MotionSetup> decompile(std::string_view sensorID, std::string_view sensorName,
    const std::optional<std::string> &lightLevelSensorID, const V1Snapshot &snapshot,
    const UuidSource &uuids = randomUuid);
}

}
