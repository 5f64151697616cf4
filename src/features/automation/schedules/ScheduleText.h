#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Time.h"

namespace vantrelisk
{

struct AutomationContext;

// When a classic schedule next runs, worked out from its record alone.
namespace AutoScheduleMath
{
// A wall-clock time on a day of `zone` as an instant: a time the clocks skip gives the first time after the gap,
// a time they pass twice the first of the two.
QDateTime instant(const QDate &day, const QTime &time, const QTimeZone &zone);
// A one-off's stored date text ("2026-03-29T02:30:00", on the bridge's clock) as that instant; none unreadable.
std::optional<QDateTime> oneOff(std::string_view text, const QTimeZone &zone);
// Strictly after `now`, or none: disabled, unreadable, passed, or a timer not started. A repeating timer runs every
// delay after its start, without end or as many times as it counts ("R03/…"); random offsets play no part.
std::optional<QDateTime> nextRun(const pellanor::V1Schedule &schedule, const QDateTime &now, const QTimeZone &zone);
// Whether the schedule comes to an end once it has run (a one-off, a timer's last run), so "autodelete" applies:
// a weekly schedule and a timer that repeats without end never do.
bool endsAfterRunning(const std::optional<pellanor::V1TimePattern> &pattern);
}

// The fixed English wording of schedules; a one-off's date follows the locale.
namespace ScheduleText
{
QString minutes(std::int64_t seconds); // "1 min 30 s", "2 hr"
QString days(pellanor::V1Weekdays days); // "Weekdays", "Mon, Wed, Fri"
QString when(const std::optional<pellanor::V1TimePattern> &pattern, const QDateTime &now, const QTimeZone &zone,
    const QLocale &locale = {});
QString does(const AutomationContext &ctx, const pellanor::V1Action &action);
QString kelvin(std::int64_t mirek); // "2700 K"
}

// A ready-made new schedule for this bridge: its first group and scene, this program's key in the address.
struct AutoScheduleTemplate
{
    QString id;
    QString title;
    QString subtitle;
    QString symbol;
    pellanor::V1Schedule schedule;

    // Always the same five, in the same order; the one-off is for tomorrow at seven.
    static std::vector<AutoScheduleTemplate> all(
        const AutomationContext &ctx, const QDateTime &now, const QTimeZone &zone);
};

}
