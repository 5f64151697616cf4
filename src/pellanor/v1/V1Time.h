#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include "pellanor/core/Hashing.h"

namespace pellanor
{

// A time of day on the bridge's clock; the readers only make valid values (hour 0…23, minute and second 0…59).
struct V1TimeOfDay
{
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;

    // Each field clamped into its range.
    static V1TimeOfDay clamped(std::int64_t hour, std::int64_t minute, std::int64_t second);
    // Seconds since midnight, wrapped into one day first.
    static V1TimeOfDay fromSeconds(std::int64_t seconds);
    // "07:05", "T07:05:09", "7:5"; nullopt for anything else.
    static std::optional<V1TimeOfDay> parse(std::string_view text);

    std::int64_t totalSeconds() const { return hour * 3600 + minute * 60 + second; }
    std::string v1() const; // "HH:mm:ss"
    std::string description() const; // "HH:mm", or "HH:mm:ss" when the second is not 0

    bool operator==(const V1TimeOfDay &) const = default;
    auto hashedFields() const { return std::tie(hour, minute, second); }
    bool operator<(const V1TimeOfDay &other) const { return totalSeconds() < other.totalSeconds(); }
};

struct V1Duration
{
    std::int64_t seconds = 0;

    static V1Duration fromSeconds(std::int64_t seconds); // negative values become 0
    // "PT01:00:00", "T01:00:00", "P01:00:00" or "01:00:00"; minutes and seconds may exceed 59.
    static std::optional<V1Duration> parse(std::string_view text);

    std::string v1() const; // "PThh:mm:ss", hours not limited to two digits
    std::string hms() const;
    std::string description() const; // "1 h 1 min 1 s"

    bool operator==(const V1Duration &) const = default;
};

// A set of days in the bridge's bit order, Monday in the highest of seven bits.
struct V1Weekdays
{
    int rawValue = 0;

    static constexpr int monday = 64;
    static constexpr int tuesday = 32;
    static constexpr int wednesday = 16;
    static constexpr int thursday = 8;
    static constexpr int friday = 4;
    static constexpr int saturday = 2;
    static constexpr int sunday = 1;
    static constexpr int weekdays = 124;
    static constexpr int weekend = 3;
    static constexpr int all = 127;

    constexpr V1Weekdays() = default;
    constexpr explicit V1Weekdays(std::int64_t raw)
        : rawValue(int(raw & 127))
    {
    }
    static V1Weekdays of(std::initializer_list<int> days);
    // (day bit, short name), Monday first.
    static const std::vector<std::pair<int, std::string>> &ordered();

    bool contains(int day) const { return (rawValue & day) == day; }
    bool isEmpty() const { return rawValue == 0; }
    V1Weekdays united(V1Weekdays other) const { return V1Weekdays(rawValue | other.rawValue); }
    V1Weekdays intersected(V1Weekdays other) const { return V1Weekdays(rawValue & other.rawValue); }
    V1Weekdays subtracting(V1Weekdays other) const { return V1Weekdays(rawValue & ~other.rawValue); }
    V1Weekdays symmetricDifference(V1Weekdays other) const { return V1Weekdays(rawValue ^ other.rawValue); }
    bool isSubset(V1Weekdays other) const { return (rawValue & ~other.rawValue) == 0; }
    bool isDisjoint(V1Weekdays other) const { return (rawValue & other.rawValue) == 0; }
    void insert(int day) { rawValue = (rawValue | day) & 127; }
    void remove(int day) { rawValue &= ~day; }

    std::string description() const; // "never", "weekends", "weekdays", "every day" or "Mon, Wed, Fri"
    bool operator==(const V1Weekdays &) const = default;
    auto hashedFields() const { return std::tie(rawValue); }
};

// A daily time range, optionally limited to some days; it may wrap past midnight.
struct V1TimeInterval
{
    std::optional<V1Weekdays> weekdays; // absent: every day
    V1TimeOfDay from;
    V1TimeOfDay to;

    // "T22:00:00/T06:00:00" or "W124/T08:00:00/T17:00:00".
    static std::optional<V1TimeInterval> parse(std::string_view text);

    std::string v1() const;
    std::string description() const;
    bool crossesMidnight() const { return to.totalSeconds() < from.totalSeconds(); }
    bool contains(const V1TimeOfDay &time) const; // from inclusive, to exclusive; weekdays not looked at

    bool operator==(const V1TimeInterval &) const = default;
    auto hashedFields() const { return std::tie(weekdays, from, to); }
};

// A schedule's local time: a one-off moment, a weekly time or a timer, each with an optional random offset.
struct V1TimePattern
{
    struct Absolute
    {
        std::string date; // at most 19 characters, as the bridge wrote it
        std::optional<V1Duration> random;
        bool operator==(const Absolute &) const = default;
    };
    struct Recurring
    {
        V1Weekdays weekdays;
        V1TimeOfDay time;
        std::optional<V1Duration> random;
        bool operator==(const Recurring &) const = default;
    };
    struct Timer
    {
        V1Duration duration;
        std::optional<std::int64_t> repeats; // absent: once; 0: without end; n: n times
        std::optional<V1Duration> random;
        bool operator==(const Timer &) const = default;
    };
    std::variant<Absolute, Recurring, Timer> value;

    static std::optional<V1TimePattern> parse(std::string_view text);

    std::string v1() const;
    // In words; a one-off date is shown in the system locale's short date and time, read in `zone`.
    std::string description(const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
    std::string kindLabel() const;

    bool operator==(const V1TimePattern &) const = default;
};

// Bridge time stamps: the first 19 characters read strictly as "yyyy-MM-ddTHH:mm:ss".
namespace V1Time
{
std::optional<QDateTime> parseUTC(std::string_view text); // "none" and "" give nothing
std::optional<QDateTime> parseLocal(std::string_view text); // the same reading as parseUTC
std::optional<QDateTime> parseBridgeLocal(std::string_view text, const QTimeZone &zone);
std::string formatBridgeLocal(const QDateTime &time, const QTimeZone &zone);
}

// Shared by the classic readers: an optional sign then decimal digits only, within 64 bits.
std::optional<std::int64_t> v1ParseInteger(std::string_view text);
// The same for a decimal number: an optional sign, then what from_chars reads, the whole text.
std::optional<double> v1ParseNumber(std::string_view text);
// "%02d" of a non-negative number, wider when it needs more digits.
std::string v1TwoDigits(std::int64_t value);

}
