/*
 * Converts between event kinds and their names on the wire, and reads internet date-times into
 * milliseconds since 1970. The time parser checks length, digits and separators, ranges, the day
 * within its month and the zone in that order, and gives up with nullopt at the first failure.
 * What passes becomes a day count plus seconds.
 */
#include "pellanor/network/HueEvent.h"

namespace pellanor
{

std::optional<HueEvent::Kind> HueEvent::kindFromRaw(std::string_view raw)
{
    if (raw == "update") {
        return Kind::update;
    }
    if (raw == "add") {
        return Kind::add;
    }
    if (raw == "delete") {
        return Kind::delete_;
    }
    if (raw == "error") {
        return Kind::error;
    }
    return std::nullopt;
}

std::string_view HueEvent::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::update:
        return "update";
    case Kind::add:
        return "add";
    case Kind::delete_:
        return "delete";
    case Kind::error:
        return "error";
    }
    // Reached only for a value outside the enumerators, which a cast could produce.
    return "update";
}

namespace
{

// Does no bounds check: the caller must have made sure that `at + count` lies within the text. On
// failure `value` may hold the digits read so far.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day comes last. 2024-03-01 gives era 5, yoe 24, doy
    // 0 and doe 8766, hence 730485 + 8766 - 719468 = 19783 days.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0000 becomes y = -1, era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}

std::optional<std::chrono::sys_time<std::chrono::milliseconds>> parseInternetDateTime(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) || text[7] != '-'
        || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) || text[13] != ':'
        || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    static constexpr int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Second 60 is refused, so a leap second does not parse. The month must pass here before it
    // indexes monthDays.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // 2000-02-29 passes, 1900-02-29 does not.
    if (day > monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0)) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') {
            return std::nullopt;
        }
    } else {
        int offsetHours = 0, offsetMinutes = 0;
        if ((text[19] != '+' && text[19] != '-') || !readDigits(text, 20, 2, offsetHours) || text[22] != ':'
            || !readDigits(text, 23, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[19] == '-' ? -1 : 1);
    }
    // The offset is subtracted because local time is UTC plus offset: 13:00:05+01:00 becomes
    // 12:00:05 UTC.
    const std::int64_t seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60
        + second - offsetSeconds;
    return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::seconds(seconds));
}

}
