/*
 * Turns one schedule into the plain strings an inspector shows: a line about its next run, a list
 * of labelled rows and the full JSON. The three functions share no state, and the caller passes in
 * the moment and time zone.
 */
#include "features/automation/schedules/ScheduleInspectorText.h"

#include "features/automation/RuleTexts.h"
#include "features/automation/schedules/ScheduleText.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Describer.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Schedule;

namespace vantrelisk
{

namespace ScheduleInspectorText
{

std::optional<QString> nextLine(
    const V1Schedule &schedule, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    if (const std::optional<QDateTime> next = AutoScheduleMath::nextRun(schedule, now, zone)) {
        return u"Next: "_s + DateFormat::abbreviatedDateTime(*next, zone, locale) + u" ("_s
            + SysFormat::relative(*next, now, SysFormat::Relative::wide) + u')';
    }
    // The status is read only after nextRun has found nothing, and anything other than "enabled"
    // counts as off. An enabled schedule without a next run falls through to no line.
    if (schedule.status != "enabled") {
        return u"Turned off, so it won't run."_s;
    }
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> detailRows(const V1Schedule &schedule)
{
    std::vector<std::pair<QString, QString>> rows;
    rows.emplace_back(u"Schedule"_s, toQString(schedule.id));
    if (schedule.created) {
        rows.emplace_back(u"Created"_s, toQString(schedule.created->view()));
    }
    if (schedule.starttime) {
        rows.emplace_back(u"Started"_s, toQString(schedule.starttime->view()));
    }
    rows.emplace_back(u"Timing"_s, toQString(schedule.localtime.view()));
    // Method, address and compact body are joined by single spaces into one line, with the address
    // going through stripAPIPrefix first.
    rows.emplace_back(u"Command"_s,
        toQString(schedule.command.method) + u' '
            + toQString(pellanor::V1Describer::stripAPIPrefix(schedule.command.address.view())) + u' '
            + toQString(schedule.command.body.compactString()));
    return rows;
}

QString rawJSON(const V1Schedule &schedule)
{
    return toQString(ruleJSONKeysMasked(schedule.raw, true).prettyString());
}

}

}
