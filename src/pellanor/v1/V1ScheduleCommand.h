#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pellanor/v1/V1Models.h"

namespace pellanor
{

// A schedule's command in plain terms: one of a few things done to one group, with an optional fade.
struct V1ScheduleCommand
{
    struct Scene
    {
        std::string id;
        bool operator==(const Scene &) const = default;
    };
    struct Brightness
    {
        std::int64_t percent = 100; // 1…100 when read
        std::optional<std::int64_t> mirek;
        bool operator==(const Brightness &) const = default;
    };
    struct On
    {
        bool operator==(const On &) const = default;
    };
    struct Off
    {
        bool operator==(const Off &) const = default;
    };
    struct Blink
    {
        bool operator==(const Blink &) const = default;
    };
    using What = std::variant<Scene, Brightness, On, Off, Blink>;

    std::string groupID;
    What what;
    std::optional<std::int64_t> fadeSeconds;

    // nullopt when the action has none of these exact shapes.
    static std::optional<V1ScheduleCommand> fromAction(const V1Action &action);
    // The action, with the application key in its address as the bridge wants it.
    V1Action action(std::string_view appKey) const;

    bool operator==(const V1ScheduleCommand &) const = default;
};

}
