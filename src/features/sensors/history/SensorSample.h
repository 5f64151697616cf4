#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/core/Hashing.h"

namespace pellanor
{
class JSONValue;
}

namespace vantrelisk
{

// One recorded sensor reading: when (seconds since 1970, UTC), which bridge resource, what, and the value
// (Celsius, lux, 1/0 for motion, open contact and tamper, percent for a battery).
struct SysHistorySample
{
    enum class Kind : unsigned char
    {
        temperature,
        lux,
        motion,
        contact,
        battery,
        tamper,
    };

    double t = 0;
    std::string r;
    Kind k = Kind::temperature;
    double v = 0;

    bool operator==(const SysHistorySample &) const = default;

    // "temp", "lux", "motion", "contact", "battery", "tamper".
    static std::string_view storedString(Kind kind);
    static std::optional<Kind> kindFromStored(std::string_view text);
    static std::span<const Kind> allKinds();
};

// What a series keeps of each sample: the resource and kind are the series' own.
struct SysHistoryPoint
{
    double t = 0;
    double v = 0;
    bool operator==(const SysHistoryPoint &) const = default;
    auto hashedFields() const { return std::tie(t, v); }
};

namespace SensorHistoryLine
{

// Longer lines are not samples: a history file is never read into one huge allocation per line.
inline constexpr std::size_t maxLineBytes = 4096;

// {"k":…,"r":…,"t":…,"v":…} with a line feed; nothing for a sample with a non-finite time or value.
bool append(std::string &out, const SysHistorySample &sample);
// The fields of a line; `r` points into the line.
struct SensorLineFields
{
    std::string_view r;
    SysHistorySample::Kind k;
    double t;
    double v;
};
// The exact form `append` writes, read without a JSON parser; nullopt for any other text, which then goes to the
// full reader (so this never accepts what that one refuses).
std::optional<SensorLineFields> decodeStandard(std::string_view line);

// One line without its line feed (a carriage return before it is accepted): a JSON object with a known "k",
// string "r" and numeric "t" and "v"; other members and whitespace are ignored.
std::optional<SysHistorySample> decode(std::string_view line);

}

// The series a sample belongs to: "<resource id>|<stored kind>".
std::string sensorSeriesKey(std::string_view resourceID, SysHistorySample::Kind kind);

// At most one sample from a bridge resource object, as the store holds it or as an event carries a part of it;
// `fallback` (seconds since 1970) dates readings that come without their own report time.
std::optional<SysHistorySample> extractSensorSample(const pellanor::JSONValue &object, double fallback);

// The resource types whose current state a re-seed reads, in order.
std::span<const std::string_view> recordedSensorTypes();

// A bridge time stamp in seconds since 1970: RFC 3339 with or without fractions, else "yyyy-MM-ddTHH:mm:ss" in UTC.
std::optional<double> parseSensorTime(std::string_view text);

}
