#include "features/scenes/SmartSceneWeek.h"

#include <algorithm>
#include <limits>

#include <QDateTime>
#include <QLocale>
#include <QTime>

#include "pellanor/model/BridgeResource.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::SmartScene;

namespace vantrelisk::SmartSceneWeek
{

const std::array<std::string, 7> &days()
{
    static const std::array<std::string, 7> names { "monday", "tuesday", "wednesday", "thursday", "friday",
        "saturday", "sunday" };
    return names;
}

std::string dayName(const QDate &date)
{
    // dayOfWeek() counts from Monday = 1 in the Gregorian calendar, whatever the locale's first day.
    const int weekday = date.isValid() ? date.dayOfWeek() : 1;
    return days()[std::size_t(weekday - 1)];
}

std::string today()
{
    return dayName(QDate::currentDate());
}

QString recurrenceLabel(const std::vector<std::string> &recurrence)
{
    std::array<bool, 7> present {};
    int distinct = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        present[i] = std::find(recurrence.begin(), recurrence.end(), days()[i]) != recurrence.end();
        distinct += present[i] ? 1 : 0;
    }
    // A name the week does not know is no day, but it does make the set other than a whole week or weekdays.
    const bool others = std::any_of(recurrence.begin(), recurrence.end(),
        [](const std::string &name) { return std::find(days().begin(), days().end(), name) == days().end(); });
    const bool weekdays = present[0] && present[1] && present[2] && present[3] && present[4];
    const bool weekend = present[5] && present[6];
    if (!others && distinct == 7) {
        return u"Every day"_s;
    }
    if (!others && weekdays && distinct == 5) {
        return u"Weekdays"_s;
    }
    if (!others && weekend && distinct == 2) {
        return u"Weekends"_s;
    }
    QStringList names;
    for (std::size_t i = 0; i < 7; ++i) {
        if (present[i]) {
            const QString day = QString::fromStdString(days()[i]);
            names << day.left(1).toUpper() + day.mid(1, 2);
        }
    }
    return names.join(u", "_s);
}

QString shortTime(const QTime &time)
{
    return QLocale().toString(time, DateFormat::shortPattern(DateFormat::ShortPattern::time));
}

QString clock(long long minutes)
{
    const long long hours = minutes / 60;
    const long long minute = minutes - hours * 60;
    QTime time;
    if (hours >= 0 && hours < 24 && minute >= 0) {
        time = QTime(int(hours), int(minute));
    }
    if (!time.isValid()) {
        time = QTime::currentTime();
    }
    return shortTime(time);
}

namespace
{

// A decimal integer with an optional sign; none for anything else or a value past ±10^9.
std::optional<long long> decimal(QStringView piece)
{
    qsizetype at = 0;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-')) {
        at = 1;
    }
    if (at == piece.size()) {
        return std::nullopt;
    }
    for (qsizetype i = at; i < piece.size(); ++i) {
        if (piece[i] < u'0' || piece[i] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const long long value = piece.toLongLong(&ok);
    if (!ok || value > 1'000'000'000LL || value < -1'000'000'000LL) {
        return std::nullopt;
    }
    return value;
}

}

int sunsetMinutes(const std::vector<pellanor::Geolocation> &geolocations)
{
    if (geolocations.empty() || !geolocations.front().sunToday || !geolocations.front().sunToday->sunsetTime) {
        return fallbackSunset;
    }
    const QString text = QString::fromStdString(*geolocations.front().sunToday->sunsetTime);
    std::vector<long long> numbers;
    for (const QStringView piece : QStringView(text).split(u':', Qt::SkipEmptyParts)) {
        if (const auto value = decimal(piece)) {
            numbers.push_back(*value);
        }
    }
    if (numbers.size() < 2) {
        return fallbackSunset;
    }
    // Pieces are at most 10^9, so this fits; a minute no int holds is no sunset.
    const long long minutes = numbers[0] * 60 + numbers[1];
    if (minutes > std::numeric_limits<int>::max() || minutes < std::numeric_limits<int>::min()) {
        return fallbackSunset;
    }
    return int(minutes);
}

int sunsetMinutes(pellanor::BridgeConnection &bridge)
{
    return sunsetMinutes(*bridge.bucket(pellanor::ResourceType::geolocation).all<pellanor::Geolocation>());
}

int startMinute(const SmartScene::Timeslot &slot, int sunset)
{
    if (slot.startTime.kind == "sunset") {
        return sunset;
    }
    if (!slot.startTime.time) {
        return 0;
    }
    const std::int64_t hour = slot.startTime.time->hour;
    const std::int64_t minute = slot.startTime.time->minute;
    constexpr std::int64_t limit = 1'000'000'000;
    if (hour > limit || hour < -limit || minute > limit || minute < -limit) {
        return 0; // beyond any clock; keeps the sum from overflowing
    }
    const std::int64_t minutes = hour * 60 + minute;
    if (minutes > std::numeric_limits<int>::max() || minutes < std::numeric_limits<int>::min()) {
        return 0;
    }
    return int(minutes);
}

namespace
{

struct Sorted
{
    int start = 0;
    const SmartScene::Timeslot *slot = nullptr;
    int index = 0;
};

std::vector<Sorted> sortedSlots(std::string_view day, const std::vector<SmartScene::DayTimeslots> &week, int sunset)
{
    std::vector<Sorted> sorted;
    for (const SmartScene::DayTimeslots &entry : week) {
        if (std::find(entry.recurrence.begin(), entry.recurrence.end(), day) == entry.recurrence.end()) {
            continue;
        }
        for (std::size_t i = 0; i < entry.timeslots.size(); ++i) {
            sorted.push_back({ .start = startMinute(entry.timeslots[i], sunset),
                .slot = &entry.timeslots[i],
                .index = int(i) });
        }
        break; // only the first entry naming the day counts
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) { return a.start < b.start; });
    return sorted;
}

}

std::vector<Segment> segments(std::string_view day, const std::vector<SmartScene::DayTimeslots> &week, int sunset)
{
    const std::vector<Sorted> own = sortedSlots(day, week, sunset);
    if (own.empty()) {
        return {};
    }
    const auto found = std::find(days().begin(), days().end(), day);
    const std::size_t position = found == days().end() ? 0 : std::size_t(found - days().begin());
    const std::vector<Sorted> before = sortedSlots(days()[(position + 6) % 7], week, sunset);
    const Sorted &carry = before.empty() ? own.back() : before.back();

    std::vector<Segment> result;
    result.reserve(own.size() + 1);
    if (own.front().start > 0) {
        result.push_back({ .id = -1, .start = 0, .end = own.front().start, .target = carry.slot->target, .slotIndex = -1 });
    }
    for (std::size_t i = 0; i < own.size(); ++i) {
        result.push_back({ .id = int(i),
            .start = own[i].start,
            .end = i + 1 < own.size() ? own[i + 1].start : dayEnd,
            .target = own[i].slot->target,
            .slotIndex = own[i].index });
    }
    return result;
}

}
