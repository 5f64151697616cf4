/*
 * Works out when a classic schedule next runs and puts schedules into English. A time text is
 * parsed into a one-off, a weekly or a timer pattern, and nextRun and when branch on that variant,
 * with the timer as the case left over. Wall-clock times of one-offs go through instant, so a
 * computed run and a shown date settle skipped or repeated hours alike. No state is kept here: the
 * moment and the zone come in as arguments.
 */
#include "features/automation/schedules/ScheduleText.h"

#include <algorithm>
#include <limits>

#include "features/automation/AutomationContext.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1ScheduleCommand.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Schedule;
using pellanor::V1TimePattern;
using pellanor::V1Weekdays;

namespace vantrelisk
{

namespace
{

// Monday's bit is the highest: Monday 64 … Sunday 1, by `QDate::dayOfWeek()` (Monday 1 … Sunday 7).
int dayBit(const QDate &day)
{
    return 64 >> (day.dayOfWeek() - 1);
}

// A bridge-local stamp on the wall clock of `zone`; Qt alone would refuse a time the clocks skip.
// Longer than any schedule could mean; keeps date arithmetic inside what QDateTime holds.
constexpr std::int64_t farSeconds = std::int64_t(1) << 40;

}

std::optional<QDateTime> AutoScheduleMath::oneOff(std::string_view text, const QTimeZone &zone)
{
    // parseUTC only splits the text here; `instant` then puts the same digits on the clock of
    // `zone`.
    const auto fields = pellanor::V1Time::parseUTC(text);
    if (!fields) {
        return std::nullopt;
    }
    const QDateTime at = instant(fields->date(), fields->time(), zone);
    return at.isValid() ? std::optional(at) : std::nullopt;
}

QDateTime AutoScheduleMath::instant(const QDate &day, const QTime &time, const QTimeZone &zone)
{
    if (!day.isValid() || !time.isValid() || !zone.isValid()) {
        return {};
    }
    // The wall time read as if it were UTC; an instant t shows it when t + offset(t) equals this.
    const qint64 wall = QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
    // A day either side finds the offsets before and after a nearby change of clocks; with no
    // change between, they are equal.
    const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall - 86'400, Qt::UTC));
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + 86'400, Qt::UTC));
    std::optional<qint64> first;
    // An offset counts only if it is in force at the instant it leads to. When Berlin's clocks go
    // back, 02:30 fits both +2 h (00:30 UTC) and +1 h (01:30 UTC), and min keeps 00:30. When they
    // go forward it fits neither, and the search for the jump below gives 01:00 UTC, shown there
    // as 03:00.
    for (const int offset : { before, after }) {
        const qint64 candidate = wall - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(candidate, Qt::UTC)) == offset) {
            first = first ? std::min(*first, candidate) : candidate;
        }
    }
    if (first) {
        return QDateTime::fromSecsSinceEpoch(*first, Qt::UTC);
    }
    // In a gap: the moment the clocks jump is the first wall time after it.
    const QTimeZone::OffsetData jump
        = zone.nextTransition(QDateTime::fromSecsSinceEpoch(wall - std::max(before, after) - 1, Qt::UTC));
    return jump.atUtc.isValid() ? jump.atUtc.toUTC() : QDateTime();
}

std::optional<QDateTime> AutoScheduleMath::nextRun(
    const V1Schedule &schedule, const QDateTime &now, const QTimeZone &zone)
{
    if (schedule.status != "enabled") {
        return std::nullopt;
    }
    const std::optional<V1TimePattern> pattern = V1TimePattern::parse(schedule.localtime.view());
    if (!pattern) {
        return std::nullopt;
    }
    if (const auto *absolute = std::get_if<V1TimePattern::Absolute>(&pattern->value)) {
        const auto local = AutoScheduleMath::oneOff(absolute->date, zone);
        if (!local) {
            return std::nullopt;
        }
        const QDateTime at = *local;
        return at.isValid() && at > now ? std::optional(at) : std::nullopt;
    }
    if (const auto *recurring = std::get_if<V1TimePattern::Recurring>(&pattern->value)) {
        // The day is taken in `zone`: 23:30 UTC is already the next day in Berlin, and a wrong
        // start would test the wrong weekday's bit.
        const QDate today = now.toTimeZone(zone).date();
        const QTime time(int(recurring->time.hour % 24), int(recurring->time.minute), int(recurring->time.second));
        // Eight days, not seven: with just Monday set at 07:00 and `now` Monday 08:00, today's
        // time has passed at i = 0, and the next run is the same weekday at i = 7.
        for (int i = 0; i <= 7; ++i) {
            const QDate day = today.addDays(i);
            if (!recurring->weekdays.contains(dayBit(day))) {
                continue;
            }
            const QDateTime at = instant(day, time, zone);
            if (at.isValid() && at > now) {
                return at;
            }
        }
        return std::nullopt;
    }
    const auto &timer = std::get<V1TimePattern::Timer>(pattern->value);
    if (!schedule.starttime) {
        return std::nullopt;
    }
    const auto start = pellanor::V1Time::parseUTC(schedule.starttime->view());
    // The bound is checked before any arithmetic with the duration, so an absurd value ends here
    // rather than in addSecs.
    if (!start || timer.duration.seconds > farSeconds) {
        return std::nullopt;
    }
    const std::int64_t delay = timer.duration.seconds;
    QDateTime end = start->addSecs(delay);
    // Only a timer with a repeat part is moved on; a plain one whose end has passed keeps it and
    // gives none. `delay > 0` keeps the division below from dividing by zero.
    if (timer.repeats && delay > 0 && end.isValid() && end <= now) {
        // Each run starts the next round; a start read before the last runs is moved on by whole rounds.
        const std::int64_t passed = start->secsTo(now) / delay;
        // With a delay of 900 s, 4 repeats and a start at 12:00, `now` 12:20 gives passed = 1,
        // rounds = 2 and a run at 12:30. At 13:05 passed is 4, the cap holds rounds at 4, and the
        // end at 13:00 fails the last check. A count of 0 has no cap.
        const std::int64_t rounds = *timer.repeats == 0 ? passed + 1 : std::min(passed + 1, *timer.repeats);
        end = start->addSecs(rounds * delay);
    }
    return end.isValid() && end > now ? std::optional(end) : std::nullopt;
}

// With weekly patterns ruled out, a null `timer` means a one-off, which ends. A timer ends if it
// has no repeat part or a count above 0. An unreadable pattern counts as not ending.
bool AutoScheduleMath::endsAfterRunning(const std::optional<V1TimePattern> &pattern)
{
    if (!pattern || std::holds_alternative<V1TimePattern::Recurring>(pattern->value)) {
        return false;
    }
    const auto *timer = std::get_if<V1TimePattern::Timer>(&pattern->value);
    return !timer || !timer->repeats || *timer->repeats > 0;
}

// The largest unit that fits without a remainder wins: 7200 gives "2 hr", but 5400 isn't whole
// hours and gives "90 min". Zero leaves no remainder either and reads "0 min", not "0 s".
QString ScheduleText::minutes(std::int64_t seconds)
{
    if (seconds >= 3600 && seconds % 3600 == 0) {
        return QString::number(seconds / 3600) + u" hr"_s;
    }
    if (seconds % 60 == 0) {
        return QString::number(seconds / 60) + u" min"_s;
    }
    if (seconds > 59) {
        return QString::number(seconds / 60) + u" min "_s + QString::number(seconds % 60) + u" s"_s;
    }
    return QString::number(seconds) + u" s"_s;
}

QString ScheduleText::days(V1Weekdays set)
{
    switch (set.rawValue) {
    case V1Weekdays::all:
        return u"Every day"_s;
    case V1Weekdays::weekdays:
        return u"Weekdays"_s;
    case V1Weekdays::weekend:
        return u"Weekends"_s;
    default:
        break;
    }
    static const char16_t *const names[] = { u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun" };
    QStringList shown;
    // Walks the bits from Monday's 64 down, in step with `names`: 84 = 64 + 16 + 4 picks indexes
    // 0, 2 and 4. An empty set gives an empty text.
    for (int i = 0; i < 7; ++i) {
        if (set.contains(64 >> i)) {
            shown << QString::fromUtf16(names[i]);
        }
    }
    return shown.join(u", "_s);
}

namespace
{

// Brings its own comma, so callers append it without a test; a random part under one second adds
// nothing.
QString randomSuffix(const std::optional<pellanor::V1Duration> &random)
{
    if (!random || random->seconds < 1) {
        return {};
    }
    return u", give or take "_s + ScheduleText::minutes(random->seconds);
}

}

QString ScheduleText::when(
    const std::optional<V1TimePattern> &pattern, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    if (!pattern) {
        return u"Unknown timing"_s;
    }
    if (const auto *absolute = std::get_if<V1TimePattern::Absolute>(&pattern->value)) {
        const auto stamp = AutoScheduleMath::oneOff(absolute->date, zone);
        if (!stamp) {
            return toQString(absolute->date);
        }
        const QDateTime local = stamp->toTimeZone(zone);
        // Both dates are taken in `zone`, so "Today" means the day there, not on this computer.
        const QDate today = now.toTimeZone(zone).date();
        QString day;
        if (local.date() == today) {
            day = u"Today"_s;
        } else if (local.date() == today.addDays(1)) {
            day = u"Tomorrow"_s;
        } else {
            day = DateFormat::skeleton(local, u"EEEdMMM"_s, zone, locale);
        }
        // The locale's short time through the one formatter, so no language set still gives it without seconds.
        return day + u" at "_s + DateFormat::skeleton(*stamp, u"jm"_s, zone, locale) + randomSuffix(absolute->random);
    }
    if (const auto *recurring = std::get_if<V1TimePattern::Recurring>(&pattern->value)) {
        // Hours wrap at 24 as in nextRun, and both numbers are padded: 7 and 5 give "07:05". This
        // time ignores the locale and leaves out seconds.
        return days(recurring->weekdays) + u" at "_s
            + u"%1:%2"_s.arg(recurring->time.hour % 24, 2, 10, QChar(u'0'))
                  .arg(recurring->time.minute, 2, 10, QChar(u'0'))
            + randomSuffix(recurring->random);
    }
    const auto &timer = std::get<V1TimePattern::Timer>(pattern->value);
    QString text;
    if (!timer.repeats) {
        text = u"In "_s + minutes(timer.duration.seconds);
    } else if (*timer.repeats == 0) {
        text = u"Every "_s + minutes(timer.duration.seconds);
    } else {
        text = u"Every "_s + minutes(timer.duration.seconds) + u", "_s + QString::number(*timer.repeats) + u" times"_s;
    }
    return text + randomSuffix(timer.random);
}

// Integer division rounds down to a multiple of 50: 370 gives 2702, then 54 × 50 = 2700. The lower
// bound of 1 keeps zero from being a divisor.
QString ScheduleText::kelvin(std::int64_t mirek)
{
    return QString::number(1'000'000 / std::max<std::int64_t>(mirek, 1) / 50 * 50) + u" K"_s;
}

// A command that V1ScheduleCommand recognises is worded here by its kind; any other goes to the
// describer, on a copy whose address has lost its API prefix.
QString ScheduleText::does(const AutomationContext &ctx, const pellanor::V1Action &action)
{
    const auto command = pellanor::V1ScheduleCommand::fromAction(action);
    if (!command) {
        pellanor::V1Action bare = action;
        bare.address = pellanor::V1Describer::stripAPIPrefix(action.address.view());
        QString text;
        for (const pellanor::V1Phrase &phrase : ctx.describer().describe(bare)) {
            text += toQString(phrase.string);
        }
        return text;
    }
    const QString group = toQString(ctx.groupName(command->groupID));
    QString text;
    if (const auto *scene = std::get_if<pellanor::V1ScheduleCommand::Scene>(&command->what)) {
        const pellanor::V1Scene *found = ctx.store->snapshot().scene(scene->id);
        text = u"Show "_s + (found ? toQString(found->name) : u"a scene"_s) + u" in "_s + group;
    } else if (const auto *brightness = std::get_if<pellanor::V1ScheduleCommand::Brightness>(&command->what)) {
        text = group + u" at "_s + QString::number(brightness->percent) + u"%"_s;
        if (brightness->mirek) {
            text += u" · "_s + kelvin(*brightness->mirek);
        }
    } else if (std::holds_alternative<pellanor::V1ScheduleCommand::On>(command->what)) {
        text = u"Turn "_s + group + u" on"_s;
    } else if (std::holds_alternative<pellanor::V1ScheduleCommand::Off>(command->what)) {
        text = u"Turn "_s + group + u" off"_s;
    } else {
        // The kind left over after the tests above, so a new kind of command would read as a blink
        // until it gets its own branch.
        text = u"Blink "_s + group;
    }
    if (command->fadeSeconds && *command->fadeSeconds > 0) {
        text += u", fading over "_s + minutes(*command->fadeSeconds);
    }
    return text;
}

std::vector<AutoScheduleTemplate> AutoScheduleTemplate::all(
    const AutomationContext &ctx, const QDateTime &now, const QTimeZone &zone)
{
    // Without a bridge the key is empty, and without groups the address falls back to group "0",
    // so the list can still be made.
    const std::string key = ctx.bridge ? ctx.bridge->credentials().appKey : std::string();
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    const std::string group = groups.empty() ? std::string("0") : groups.front().id;
    const V1ScenesForGroup scenes = ctx.scenes(group);
    // Seven hours of elapsed time after tomorrow's start: on a day the clocks change, 06:00 or 08:00.
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    const QDateTime seven = AutoScheduleMath::instant(tomorrow, QTime(0, 0), zone).addSecs(25'200);

    const auto schedule = [&](std::string name, std::string localtime, pellanor::JSONObject body,
                              std::optional<bool> autodelete) {
        V1Schedule made;
        made.name = std::move(name);
        made.localtime = std::move(localtime);
        made.command = pellanor::V1Action::make("/api/" + key + "/groups/" + group + "/action", "PUT", std::move(body));
        made.status = "enabled";
        made.autodelete = autodelete;
        return made;
    };
    pellanor::JSONObject away;
    if (scenes.in.empty()) {
        away.insert_or_assign("on", true);
    } else {
        away.insert_or_assign("scene", scenes.in.front().id);
    }
    // Each subtitle repeats by hand what its time text and body say, so change them together. W124
    // is 64 + 32 + 16 + 8 + 4, Monday to Friday; the wake-up starts at 06:50, and 6000 tenths of a
    // second later it is 07:00. The `true` closing two of the entries is their autodelete.
    return {
        { u"wake"_s, u"Weekday wake-up"_s, u"Fade up over 10 minutes at 07:00, Monday–Friday"_s, u"alarm"_s,
            schedule("Wake up", "W124/T06:50:00",
                { { "on", true }, { "bri", 254 }, { "ct", 250 }, { "transitiontime", 6000 } }, std::nullopt) },
        { u"away"_s, u"Holiday lights"_s, u"Evening scene at a random time around 19:00 every day"_s, u"dice"_s,
            schedule("Holiday lights", "W127/T18:45:00A00:30:00", std::move(away), std::nullopt) },
        { u"off"_s, u"Lights off timer"_s, u"Turn the room off in 30 minutes (deletes itself)"_s, u"timer"_s,
            schedule("Off timer", "PT00:30:00", { { "on", false }, { "transitiontime", 50 } }, true) },
        { u"once"_s, u"One-off"_s, u"At a specific date and time"_s, u"calendar"_s,
            schedule("One-off", pellanor::V1Time::formatBridgeLocal(seven, zone), { { "on", true } }, true) },
        { u"repeat"_s, u"Repeating timer"_s, u"Blink every 15 minutes, 4 times"_s, u"repeat"_s,
            schedule("Reminder", "R04/PT00:15:00", { { "alert", "select" } }, std::nullopt) },
    };
}

}
