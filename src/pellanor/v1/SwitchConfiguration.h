#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QUuid>

#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Time.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// Where slot ids and the random part of a new sensor's unique id come from; tests and fuzzers pass a fixed one.
using UuidSource = std::function<QUuid()>;
QUuid randomUuid();

// Steps through scenes on a group, one step per press, its current step kept in a CLIP status sensor.
struct SceneCycle
{
    std::string group;
    std::vector<std::string> scenes;
    bool includeOff = false; // one more step after the last scene switches the group off
    std::optional<std::int64_t> resetAfter; // seconds; absent or below 1: never
    bool restartWhenOff = false; // a press on a group that is off starts again at the first scene
    std::optional<std::string> stateSensor; // absent: a new sensor is made

    std::int64_t stepCount() const { return std::int64_t(scenes.size()) + (includeOff ? 1 : 0); }
    bool operator==(const SceneCycle &) const = default;
    auto hashedFields() const
    {
        return std::tie(group, scenes, includeOff, resetAfter, restartWhenOff, stateSensor);
    }
};

struct SwitchToggle
{
    std::string group;
    std::optional<std::string> onScene;
    bool operator==(const SwitchToggle &) const = default;
    auto hashedFields() const { return std::tie(group, onScene); }
};

struct SwitchOn
{
    std::string group;
    bool operator==(const SwitchOn &) const = default;
    auto hashedFields() const { return std::tie(group); }
};

struct SwitchOff
{
    std::string group;
    bool operator==(const SwitchOff &) const = default;
    auto hashedFields() const { return std::tie(group); }
};

struct SwitchRecall
{
    std::string group;
    std::string scene;
    bool operator==(const SwitchRecall &) const = default;
    auto hashedFields() const { return std::tie(group, scene); }
};

struct SwitchDim
{
    std::string group;
    std::int64_t step = 0; // bridge brightness units; negative dims
    bool operator==(const SwitchDim &) const = default;
    auto hashedFields() const { return std::tie(group, step); }
};

struct SwitchBrightness
{
    std::string group;
    std::int64_t bri = 0;
    bool operator==(const SwitchBrightness &) const = default;
    auto hashedFields() const { return std::tie(group, bri); }
};

struct SwitchAllOff
{
    bool operator==(const SwitchAllOff &) const = default;
    auto hashedFields() const { return std::tie(); }
};

// Classic actions written as they stand.
struct SwitchCustom
{
    std::vector<V1Action> actions;
    bool operator==(const SwitchCustom &) const = default;
    auto hashedFields() const { return std::tie(actions); }
};

using SwitchAction = std::variant<SwitchToggle, SwitchOn, SwitchOff, SwitchRecall, SceneCycle, SwitchDim,
    SwitchBrightness, SwitchAllOff, SwitchCustom>;

std::string_view kindLabel(const SwitchAction &action);
// The group the action works on: "0" for all lights off, none for custom actions.
std::optional<std::string> actionGroup(const SwitchAction &action);

// A part of the day (and maybe of the week) and what a gesture does in it.
struct SwitchTimeSlot
{
    QUuid id = randomUuid(); // for the editor only: never compared
    std::optional<V1TimeInterval> interval; // absent: all day
    std::vector<SwitchAction> actions;

    bool operator==(const SwitchTimeSlot &other) const
    {
        return interval == other.interval && actions == other.actions;
    }
    auto hashedFields() const { return std::tie(interval, actions); }
};

struct SwitchBinding
{
    std::int64_t button = 1;
    ButtonEventKind event = ButtonEventKind::shortRelease;
    std::vector<SwitchTimeSlot> timeSlots; // a slot's position names its rules

    std::string id() const; // "1-short_release"
    bool isEmpty() const; // no slot holds an action
    bool operator==(const SwitchBinding &) const = default;
    auto hashedFields() const { return std::tie(button, event, timeSlots); }
};

// What one switch should do.
struct SwitchConfiguration
{
    std::string sensorID;
    std::string switchName;
    std::vector<SwitchBinding> bindings; // one per id, by button then gesture

    std::optional<SwitchBinding> binding(std::int64_t button, ButtonEventKind event) const;
    // Replaces or adds the binding of its id; an empty one removes it.
    void setBinding(SwitchBinding binding);

    bool operator==(const SwitchConfiguration &) const = default;
    auto hashedFields() const { return std::tie(sensorID, switchName, bindings); }
};

}
