#pragma once

#include <optional>
#include <string>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// "bridge": the bridge itself as a resource.
struct BridgeResource
{
    struct TimeZoneInfo
    {
        std::optional<std::string> timeZone; // "Europe/Amsterdam"

        static constexpr auto fields = pellanor::fields(field("timeZone", &TimeZoneInfo::timeZone));
        bool operator==(const TimeZoneInfo &) const = default;
    };

    std::string id;
    ResourceRef owner; // the bridge's device
    std::string bridgeId;
    std::optional<TimeZoneInfo> timeZone;

    static constexpr auto fields
        = pellanor::fields(field("id", &BridgeResource::id), field("owner", &BridgeResource::owner),
            field("bridgeId", &BridgeResource::bridgeId), field("timeZone", &BridgeResource::timeZone));
    bool operator==(const BridgeResource &) const = default;
};

// "geolocation": whether the bridge knows where it is, and today's sun.
struct Geolocation
{
    struct SunToday
    {
        std::optional<std::string> sunsetTime; // "21:32:00": hour and minute first
        std::optional<std::string> dayType;

        static constexpr auto fields
            = pellanor::fields(field("sunsetTime", &SunToday::sunsetTime), field("dayType", &SunToday::dayType));
        bool operator==(const SunToday &) const = default;
    };

    std::string id;
    std::optional<bool> isConfigured;
    std::optional<SunToday> sunToday;

    static constexpr auto fields = pellanor::fields(field("id", &Geolocation::id),
        field("isConfigured", &Geolocation::isConfigured), field("sunToday", &Geolocation::sunToday));
    bool operator==(const Geolocation &) const = default;
};

}
