#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{

// One event of the bridge's event stream.
struct HueEvent
{
    enum class Kind
    {
        update,
        add,
        delete_,
        error
    };

    std::string id;
    Kind kind = Kind::update;
    std::chrono::sys_time<std::chrono::milliseconds> creationTime; // every year of four digits fits
    JSONArray data; // partial resources, each normally with "id" and "type"; left as the bridge sent them

    // Only the four exact, case-sensitive names.
    static std::optional<Kind> kindFromRaw(std::string_view raw);
    static std::string_view rawValue(Kind kind);

    bool operator==(const HueEvent &) const = default;
};

// An event as the stream hands it on: one immutable copy, shared by the connection and every subscriber.
using SharedEvent = std::shared_ptr<const HueEvent>;

// An ISO 8601 internet date-time with a time-zone designator and no fractional seconds
// ("2024-03-01T12:00:05Z", "2024-03-01T13:00:05+01:00"); nullopt for anything else.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> parseInternetDateTime(std::string_view text);

}
