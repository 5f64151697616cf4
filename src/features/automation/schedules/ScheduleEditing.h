#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Time.h"

namespace vantrelisk
{

// The schedule editor's timing fields and what they make, apart from its widgets.
namespace ScheduleEditing
{
enum class Kind
{
    once,
    weekly,
    timer
};
inline constexpr Kind allKinds[] = { Kind::once, Kind::weekly, Kind::timer };
QString title(Kind kind); // "One-off", "Weekly", "Timer": also the kind's text value
std::optional<Kind> kindNamed(const QString &text);

struct Fields
{
    Kind kind = Kind::weekly;
    QDateTime date;
    pellanor::V1Weekdays weekdays { pellanor::V1Weekdays::all };
    pellanor::V1TimeOfDay time { 7, 0, 0 };
    pellanor::V1Duration duration { 600 };
    std::optional<std::int64_t> repeats; // none: once; 0: forever; n: n times
    bool randomize = false;
    pellanor::V1Duration random { 900 };
    bool operator==(const Fields &) const = default;
};

// The fields a draft opens with; whatever its time pattern does not name keeps the defaults (a one-off an hour
// from now, every day at 07:00, ten minutes, a window of 15 minutes switched off).
Fields start(const pellanor::V1Schedule &draft, const QDateTime &now, const QTimeZone &zone);
pellanor::V1TimePattern pattern(const Fields &fields, const QTimeZone &zone);
// The draft with the fields' time pattern as its local time.
pellanor::V1Schedule effective(pellanor::V1Schedule draft, const Fields &fields, const QTimeZone &zone);
// What a new schedule sends: one that never ends (weekly, a timer repeating without end) carries no "autodelete".
pellanor::V1Schedule forCreation(pellanor::V1Schedule schedule, Kind kind);

// The "Repeat" picker: 0 "Once", 1 "Forever", 2 "Several times".
int repeatSegment(const std::optional<std::int64_t> &repeats);
std::optional<std::int64_t> repeatsForSegment(int segment, const std::optional<std::int64_t> &current);
// One step of the repeat stepper from any stored count, held within 2 to 99.
std::int64_t steppedRepeats(std::int64_t current, int by);
QString repeatsLabel(std::int64_t repeats); // "4 times"

// The plain command editor can show the action.
bool isPlainCommand(const pellanor::V1Action &action);
QString advancedHelp(bool advanced, const pellanor::V1Action &action);
}

}
