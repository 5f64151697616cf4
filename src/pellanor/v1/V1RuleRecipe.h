#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1Time.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// The sentence form of a classic rule: one trigger, any checks, one or more steps on groups.
struct V1RuleRecipe
{
    struct ButtonTrigger
    {
        std::string sensorID;
        std::int64_t button = 1; // from 1
        ButtonEventKind event = ButtonEventKind::shortRelease;
        bool operator==(const ButtonTrigger &) const = default;
    };
    struct MotionTrigger
    {
        std::string sensorID;
        bool operator==(const MotionTrigger &) const = default;
    };
    struct NoMotionTrigger
    {
        std::string sensorID;
        std::int64_t minutes = 1;
        bool operator==(const NoMotionTrigger &) const = default;
    };
    struct RoomTrigger
    {
        std::string groupID;
        bool turnsOn = true;
        bool operator==(const RoomTrigger &) const = default;
    };
    struct DaylightTrigger
    {
        bool sunset = true;
        bool operator==(const DaylightTrigger &) const = default;
    };
    using Trigger = std::variant<ButtonTrigger, MotionTrigger, NoMotionTrigger, RoomTrigger, DaylightTrigger>;

    struct DarkCheck
    {
        std::string sensorID;
        bool isDark = true;
        bool operator==(const DarkCheck &) const = default;
    };
    struct TimeCheck
    {
        V1TimeOfDay from;
        V1TimeOfDay to;
        bool operator==(const TimeCheck &) const = default;
    };
    struct RoomCheck
    {
        std::string groupID;
        bool isOn = true;
        bool operator==(const RoomCheck &) const = default;
    };
    struct DaylightCheck
    {
        bool isDay = true;
        bool operator==(const DaylightCheck &) const = default;
    };
    using Check = std::variant<DarkCheck, TimeCheck, RoomCheck, DaylightCheck>;

    struct SceneStep
    {
        std::string groupID;
        std::string scene;
        bool operator==(const SceneStep &) const = default;
    };
    struct PowerStep
    {
        std::string groupID;
        bool on = true;
        bool operator==(const PowerStep &) const = default;
    };
    struct BrightnessStep
    {
        std::string groupID;
        std::int64_t percent = 100;
        bool operator==(const BrightnessStep &) const = default;
    };
    struct AdjustStep
    {
        std::string groupID;
        std::int64_t percent = 10; // may be negative
        bool operator==(const AdjustStep &) const = default;
    };
    using Step = std::variant<SceneStep, PowerStep, BrightnessStep, AdjustStep>;

    // Every daylight trigger and check addresses the bridge's built-in daylight sensor.
    static constexpr std::string_view daylightSensorID = "1";

    std::string name;
    Trigger trigger;
    std::vector<Check> checks;
    std::vector<Step> steps;

    std::vector<V1Condition> conditions() const; // the trigger's two, then one per check
    std::vector<V1Action> actions() const;
    // The rule to save: `updating` keeps everything but its name, conditions and actions.
    V1Rule rule(const std::optional<V1Rule> &updating = std::nullopt) const;
    // nullopt when some condition or action has no recipe form, or the rule has no action.
    static std::optional<V1RuleRecipe> fromRule(const V1Rule &rule);

    bool operator==(const V1RuleRecipe &) const = default;
};

// What a rule listens to.
struct V1RuleSource
{
    enum class Kind
    {
        sensor,
        group,
        light,
        time,
        other
    };
    Kind kind = Kind::other;
    std::string id; // for sensor, group and light

    static V1RuleSource of(const V1Rule &rule);
    bool operator==(const V1RuleSource &) const = default;
    auto hashedFields() const { return std::tie(kind, id); }
};

// The conditions and actions of a rule that point at objects the bridge no longer has.
struct V1RuleHealth
{
    std::vector<std::size_t> brokenConditions;
    std::vector<std::size_t> brokenActions;
    bool triggerBroken = false;

    static V1RuleHealth of(const V1Rule &rule, const V1Snapshot &snapshot);
    bool isHealthy() const { return brokenConditions.empty() && brokenActions.empty(); }
    // The rule without what is broken; nullopt when its trigger is broken or nothing usable is left.
    std::optional<V1Rule> repaired(const V1Rule &rule) const;

    bool operator==(const V1RuleHealth &) const = default;
};

// A condition that fires on a change: dx, ddx, stable, not stable, or any condition on a button event.
bool v1IsTriggerLike(const V1Condition &condition);

}
