#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>
#include <QTime>
#include <QString>

#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/SmartScene.h"

namespace pellanor
{
class BridgeConnection;
struct Geolocation;
}

namespace vantrelisk
{

// Reading a smart scene's weekly timetable. Times are minutes after midnight; the week starts on Monday whatever
// the locale. Nothing is cached: every call works from its arguments, the store and the clock.
namespace SmartSceneWeek
{

inline constexpr int fallbackSunset = 18 * 60;
inline constexpr int dayEnd = 24 * 60;

// The bridge's weekday names, Monday first.
const std::array<std::string, 7> &days();
// The name of the date's weekday.
std::string dayName(const QDate &date);
std::string today();
// "Every day", "Weekdays", "Weekends", else the short names in week order ("Mon, Fri").
QString recurrenceLabel(const std::vector<std::string> &recurrence);
// Hours and minutes in the locale's short format, without seconds where the format has them.
QString shortTime(const QTime &time);
// The time in the locale's short format; a time no clock has shows the current time.
QString clock(long long minutes);
// Today's sunset from the first geolocation ("18:32:00" is 1112), 18:00 without a readable one.
int sunsetMinutes(const std::vector<pellanor::Geolocation> &geolocations);
int sunsetMinutes(pellanor::BridgeConnection &bridge);
// The slot's start: the sunset, else its hour and minute, else 0 (also for a time past any day's minutes).
int startMinute(const pellanor::SmartScene::Timeslot &slot, int sunset);

// Which scene runs from `start` to `end` (exclusive) on a day.
struct Segment
{
    int id = 0; // position among the day's slots sorted by start; -1 carries the day before over
    int start = 0;
    int end = dayEnd;
    pellanor::ResourceRef target;
    int slotIndex = 0; // the stored position, what the bridge reports as the active slot; -1 when carried over

    bool operator==(const Segment &) const = default;
};

// The day's segments from 0 to 1440, begun by the previous day's last scene when the first slot starts later;
// none for a day without slots.
std::vector<Segment> segments(
    std::string_view day, const std::vector<pellanor::SmartScene::DayTimeslots> &week, int sunset);

}

}
