#pragma once

#include <limits>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "pellanor/v1/V1Models.h"

namespace vantrelisk
{

struct AutomationContext;

// One schedule as the table shows it, worked out at one moment.
struct ScheduleTableRow
{
    pellanor::V1Schedule schedule;
    QString when;
    QString does;
    std::optional<QDateTime> next;
    QString symbol;

    const std::string &id() const { return schedule.id; }
    // Without a next run, after every schedule that has one.
    double nextSort() const { return next ? double(next->toSecsSinceEpoch()) : std::numeric_limits<double>::max(); }
    int statusOrder() const { return schedule.status == "enabled" ? 0 : 1; }
    // The next run relative to `now`, "—" for an enabled schedule that will not run, "Off" for the others.
    QString nextText(const QDateTime &now) const;
};

enum class ScheduleSortKey
{
    status,
    name,
    when,
    does,
    next
};
struct ScheduleSort
{
    ScheduleSortKey key = ScheduleSortKey::next;
    bool ascending = true;
};

// The symbol of a schedule's kind of timing: "calendar", "repeat", "timer", or "questionmark.circle" unread.
QString scheduleSymbol(const std::optional<pellanor::V1TimePattern> &pattern);

// One row per schedule of the snapshot, in its order.
std::vector<ScheduleTableRow> scheduleRows(const AutomationContext &ctx, const QDateTime &now, const QTimeZone &zone);
// The rows matching the search (name, description, when, does) in the given order; ties keep the snapshot's order.
std::vector<ScheduleTableRow> filteredSchedules(
    std::vector<ScheduleTableRow> rows, const QString &search, const std::vector<ScheduleSort> &order);

}
