#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"

// What a light can announce and play. Every field is optional, so {} decodes to a block with nothing in it.
namespace pellanor
{

struct AlertState
{
    std::optional<std::vector<std::string>> actionValues;

    static constexpr auto fields = pellanor::fields(field("actionValues", &AlertState::actionValues));
    bool operator==(const AlertState &) const = default;
};

struct Signaling
{
    std::optional<std::vector<std::string>> signalValues;
    std::optional<JSONValue> status; // untyped, as the bridge sent it

    static constexpr auto fields
        = pellanor::fields(field("signalValues", &Signaling::signalValues), field("status", &Signaling::status));
    bool operator==(const Signaling &) const = default;
};

// The older effect block.
struct Effects
{
    std::optional<std::string> status; // "no_effect" when none plays
    std::optional<std::vector<std::string>> statusValues;
    std::optional<std::vector<std::string>> effectValues;

    static constexpr auto fields = pellanor::fields(field("status", &Effects::status),
        field("statusValues", &Effects::statusValues), field("effectValues", &Effects::effectValues));
    bool operator==(const Effects &) const = default;
};

// The newer effect block; where it speaks it wins over `Effects`.
struct EffectsV2
{
    struct Action
    {
        std::optional<std::vector<std::string>> effectValues;

        static constexpr auto fields = pellanor::fields(field("effectValues", &Action::effectValues));
        bool operator==(const Action &) const = default;
    };

    struct Status
    {
        std::optional<std::string> effect; // "no_effect" when none plays
        std::optional<std::vector<std::string>> effectValues;
        std::optional<JSONValue> parameters; // untyped

        static constexpr auto fields = pellanor::fields(field("effect", &Status::effect),
            field("effectValues", &Status::effectValues), field("parameters", &Status::parameters));
        bool operator==(const Status &) const = default;
    };

    std::optional<Action> action;
    std::optional<Status> status;

    static constexpr auto fields
        = pellanor::fields(field("action", &EffectsV2::action), field("status", &EffectsV2::status));
    bool operator==(const EffectsV2 &) const = default;
};

// Same shape as `Effects`, but a block of its own ("sunrise", "sunset").
struct TimedEffects
{
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> statusValues;
    std::optional<std::vector<std::string>> effectValues;

    static constexpr auto fields = pellanor::fields(field("status", &TimedEffects::status),
        field("statusValues", &TimedEffects::statusValues), field("effectValues", &TimedEffects::effectValues));
    bool operator==(const TimedEffects &) const = default;
};

}
