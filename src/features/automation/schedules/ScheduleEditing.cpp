/*
 * Translates between a schedule's stored time text and the fields the editor shows. start() parses
 * the draft into fields, pattern() builds a time pattern from them, and effective() puts that
 * pattern into a copy of the draft. The remaining functions hold the rules for repeats, deletion
 * after running and the plain command editor. None keeps state; the time and zone are handed in.
 */
#include "features/automation/schedules/ScheduleEditing.h"

#include <algorithm>

#include <QObject>

#include "features/automation/schedules/ScheduleText.h"
#include "pellanor/v1/V1ScheduleCommand.h"

using namespace Qt::StringLiterals;
using pellanor::V1Schedule;
using pellanor::V1TimePattern;

namespace vantrelisk
{

namespace ScheduleEditing
{

QString title(Kind kind)
{
    switch (kind) {
    case Kind::once:
        return u"One-off"_s;
    case Kind::weekly:
        return u"Weekly"_s;
    case Kind::timer:
        return u"Timer"_s;
    }
    return {};
}

// Relies on titles being distinct; a text that matches none gives no kind, which the editor's
// picker ignores.
std::optional<Kind> kindNamed(const QString &text)
{
    for (const Kind kind : allKinds) {
        if (title(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

Fields start(const V1Schedule &draft, const QDateTime &now, const QTimeZone &zone)
{
    Fields fields;
    // Set whatever the draft's kind is, so a weekly schedule or timer switched to one-off has a
    // date to start from.
    fields.date = now.addSecs(3600);
    const std::optional<V1TimePattern> parsed = V1TimePattern::parse(draft.localtime.view());
    if (!parsed) {
        return fields;
    }
    std::optional<pellanor::V1Duration> random;
    if (const auto *once = std::get_if<V1TimePattern::Absolute>(&parsed->value)) {
        fields.kind = Kind::once;
        // Read as the table reads it: a time the clocks skip is the first time after the gap.
        if (auto date = AutoScheduleMath::oneOff(once->date, zone)) {
            fields.date = *date;
        }
        random = once->random;
    } else if (const auto *weekly = std::get_if<V1TimePattern::Recurring>(&parsed->value)) {
        fields.kind = Kind::weekly;
        fields.weekdays = weekly->weekdays;
        fields.time = weekly->time;
        random = weekly->random;
    } else if (const auto *timer = std::get_if<V1TimePattern::Timer>(&parsed->value)) {
        fields.kind = Kind::timer;
        fields.duration = timer->duration;
        fields.repeats = timer->repeats;
        random = timer->random;
    }
    // A stored window of 0 seconds leaves the switch off, yet replaces the default window.
    if (random) {
        fields.random = *random;
        fields.randomize = random->seconds > 0;
    }
    return fields;
}

V1TimePattern pattern(const Fields &fields, const QTimeZone &zone)
{
    // Switched off, the window is left out of the pattern but stays in the fields for switching on
    // again.
    const std::optional<pellanor::V1Duration> random = fields.randomize ? std::optional(fields.random) : std::nullopt;
    switch (fields.kind) {
    case Kind::once:
        return { V1TimePattern::Absolute { pellanor::V1Time::formatBridgeLocal(fields.date, zone), random } };
    case Kind::weekly:
        return { V1TimePattern::Recurring { fields.weekdays, fields.time, random } };
    case Kind::timer:
        break;
    }
    return { V1TimePattern::Timer { fields.duration, fields.repeats, random } };
}

V1Schedule effective(V1Schedule draft, const Fields &fields, const QTimeZone &zone)
{
    const V1TimePattern wanted = pattern(fields, zone);
    // A one-off left at its moment keeps the text it was stored with: one inside the hour the clocks skip reads
    // as the time after the gap, and writing that back would move it.
    if (const auto stored = V1TimePattern::parse(draft.localtime.view()); stored && fields.kind == Kind::once) {
        const auto *was = std::get_if<V1TimePattern::Absolute>(&stored->value);
        const auto *now = std::get_if<V1TimePattern::Absolute>(&wanted.value);
        // With a gap from 02:00 to 03:00, a stored 02:30 was read as the moment after it; if the
        // date still equals that reading and the window is unchanged, the text 02:30 stays. A new
        // window or moment rewrites it.
        if (was && now && was->random == now->random && AutoScheduleMath::oneOff(was->date, zone) == fields.date) {
            return draft;
        }
    }
    draft.localtime = wanted.v1();
    return draft;
}

// Judges the schedule's own pattern, so pass it the result of effective(), not the bare draft.
V1Schedule forCreation(V1Schedule schedule, Kind kind)
{
    if (kind == Kind::weekly || !AutoScheduleMath::endsAfterRunning(schedule.pattern())) {
        schedule.autodelete.reset();
    }
    return schedule;
}

int repeatSegment(const std::optional<std::int64_t> &repeats)
{
    if (!repeats) {
        return 0;
    }
    return *repeats == 0 ? 1 : 2;
}

// A count above 2 is kept, so 5 stays 5; none, forever or 1 starts at 2.
std::optional<std::int64_t> repeatsForSegment(int segment, const std::optional<std::int64_t> &current)
{
    switch (segment) {
    case 0:
        return std::nullopt;
    case 1:
        return 0;
    default:
        return current && *current > 2 ? *current : 2;
    }
}

std::int64_t steppedRepeats(std::int64_t current, int by)
{
    // Clamped before the step, so a huge stored count cannot overflow.
    const std::int64_t from = std::clamp<std::int64_t>(current, 1, 100);
    // The first clamp reaches one past each end: a stored 500 becomes 100, and one step down lands
    // on 99.
    return std::clamp<std::int64_t>(from + by, 2, 99);
}

QString repeatsLabel(std::int64_t repeats)
{
    return QObject::tr("%1 times").arg(repeats);
}

// Uses the same parse as ScheduleDo::read(), so a true result means read() does not fall back to
// "turn on".
bool isPlainCommand(const pellanor::V1Action &action)
{
    return pellanor::V1ScheduleCommand::fromAction(action).has_value();
}

// The first text explains why the box cannot be unticked.
QString advancedHelp(bool advanced, const pellanor::V1Action &action)
{
    if (advanced && !isPlainCommand(action)) {
        return u"This command does more than the simple choices can show"_s;
    }
    return u"Build the bridge API call by hand"_s;
}

}

}
