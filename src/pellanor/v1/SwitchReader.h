#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

struct V1Snapshot;

// Who made a rule: the application itself, or another one (by its owner key, when the bridge gives it).
struct SwitchRuleSource
{
    bool vantrelisk = false;
    std::optional<std::string> owner; // only for other applications; never show or log it

    static SwitchRuleSource ours() { return { true, std::nullopt }; }
    static SwitchRuleSource other(std::optional<std::string> owner) { return { false, std::move(owner) }; }
    auto operator<=>(const SwitchRuleSource &) const = default;
    auto hashedFields() const { return std::tie(vantrelisk, owner); }
};

// What every rule reacting to one switch does, whoever wrote it, as gestures with notes on what they don't show.
struct SwitchReading
{
    using Source = SwitchRuleSource;

    struct Gesture
    {
        SwitchBinding binding;
        std::vector<V1Rule> rules; // the rules reacting to this button and gesture, in snapshot order
        std::vector<V1Rule> supportRules; // cycle resets, then (for press and hold) the button's stop rules
        std::set<Source> sources;
        bool exact = true; // the slots show all the rules do
        std::vector<std::string> notes;

        std::string id() const { return binding.id(); }
        ButtonEventKind event() const { return binding.event; }
        bool isVantrelisk() const;
        bool hasOtherApps() const;
        bool isDisabled() const;
        bool operator==(const Gesture &) const = default;
    };

    std::string sensorID;
    std::vector<Gesture> gestures; // by button, then gesture
    std::vector<V1Rule> unreadable; // react to the switch but name no gesture

    std::vector<Gesture> gesturesOf(std::int64_t button) const;
    bool operator==(const SwitchReading &) const = default;
};

namespace SwitchReader
{
SwitchReading read(std::string_view sensorID, const V1Snapshot &snapshot, const UuidSource &uuids = randomUuid);
SwitchAction classify(const V1Action &action);
// The cycle step a rule stands for; the largest integer when none.
std::int64_t stepIndex(const V1Rule &rule, std::string_view counter);
// A condition beyond the gesture, a time slot, the cycle's counter and a group's state.
bool extraConditions(const V1Rule &rule, std::string_view sensor, const std::optional<std::string> &counter);
}

// Taking buttons that other applications configured into the application's own rules.
struct SwitchTakeoverPlan
{
    SwitchConfiguration config;
    SwitchPlan plan;
    std::vector<V1Rule> deleteForeign; // other applications' rules of the taken gestures, each once
    std::vector<std::string> notes;
};

namespace SwitchTakeover
{
SwitchTakeoverPlan plan(std::string_view sensorID, std::string_view switchName, const std::set<std::int64_t> &buttons,
    const V1Snapshot &snapshot, const UuidSource &uuids = randomUuid);
}

}
