#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include "pellanor/v1/V1Models.h"

namespace vantrelisk
{

// The inspector's texts, worked out without widgets.
namespace ScheduleInspectorText
{
// "Next: 6 Mar 2026, 07:00 (tomorrow)"; "Turned off, so it won't run." for a schedule that is not on and will not
// run; nothing for an enabled one that will not run.
std::optional<QString> nextLine(
    const pellanor::V1Schedule &schedule, const QDateTime &now, const QTimeZone &zone, const QLocale &locale = {});
// (row name, value): "Schedule", "Created" and "Started" when the bridge gave them, "Timing", "Command".
std::vector<std::pair<QString, QString>> detailRows(const pellanor::V1Schedule &schedule);
// The schedule's JSON as the bridge gave it, pretty, with every "/api/<key>/" address showing "<key>".
QString rawJSON(const pellanor::V1Schedule &schedule);
}

}
