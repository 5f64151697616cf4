/*
 * Builds the schedule table's rows from the store's snapshot, then narrows and orders them for
 * display. scheduleRows parses each time pattern once and works out texts, symbol and next run for
 * the given moment, so filteredSchedules can search and sort on finished strings without the
 * context. Rows hold copies of their schedules and stay usable after the snapshot changes.
 */
#include "features/automation/schedules/ScheduleRows.h"

#include <algorithm>

#include "features/automation/AutomationContext.h"
#include "features/automation/schedules/ScheduleText.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1TimePattern;

namespace vantrelisk
{

QString ScheduleTableRow::nextText(const QDateTime &now) const
{
    // Any status other than "enabled" reads as "Off" here, but only when there is no next run to
    // show.
    if (!next) {
        return schedule.status == "enabled" ? u"—"_s : u"Off"_s;
    }
    // DateFormat::relative may give nothing, and then the date and time in the default locale's
    // pattern stand in. value_or takes a finished value, so that fallback text is built on every
    // call.
    return DateFormat::relative(
        *next, now, DateFormat::JustNow::withinFiveSeconds, DateFormat::RelativeStyle::abbreviatedNamed)
        .value_or(QLocale().toString(next->toLocalTime(), DateFormat::shortPattern(DateFormat::ShortPattern::dateAndTime)));
}

QString scheduleSymbol(const std::optional<V1TimePattern> &pattern)
{
    if (!pattern) {
        return u"questionmark.circle"_s;
    }
    return std::holds_alternative<V1TimePattern::Absolute>(pattern->value) ? u"calendar"_s
        : std::holds_alternative<V1TimePattern::Recurring>(pattern->value) ? u"repeat"_s
                                                                           : u"timer"_s;
}

std::vector<ScheduleTableRow> scheduleRows(const AutomationContext &ctx, const QDateTime &now, const QTimeZone &zone)
{
    const std::vector<pellanor::V1Schedule> &schedules = ctx.store->snapshot().schedules;
    std::vector<ScheduleTableRow> rows;
    rows.reserve(schedules.size());
    for (const pellanor::V1Schedule &schedule : schedules) {
        // A pattern that cannot be read stays empty and still gets a row, with the question mark
        // as its symbol.
        const std::optional<V1TimePattern> pattern = V1TimePattern::parse(schedule.localtime.view());
        rows.push_back({ schedule, ScheduleText::when(pattern, now, zone), ScheduleText::does(ctx, schedule.command),
            AutoScheduleMath::nextRun(schedule, now, zone), scheduleSymbol(pattern) });
    }
    return rows;
}

std::vector<ScheduleTableRow> filteredSchedules(
    std::vector<ScheduleTableRow> rows, const QString &search, const std::vector<ScheduleSort> &order)
{
    // Only spaces and tabs are trimmed. For two spaces, "lamp" and a tab, from stops at 2 and to
    // at 6, so mid(2, 4) gives "lamp". A search of blanks alone ends with from equal to to, and
    // the empty needle filters nothing.
    qsizetype from = 0;
    qsizetype to = search.size();
    while (from < to && (search[from] == u' ' || search[from] == u'\t')) {
        ++from;
    }
    while (to > from && (search[to - 1] == u' ' || search[to - 1] == u'\t')) {
        --to;
    }
    const QString needle = search.mid(from, to - from);
    if (!needle.isEmpty()) {
        std::erase_if(rows, [&](const ScheduleTableRow &row) {
            return !(toQString(row.schedule.name.str()).contains(needle, Qt::CaseInsensitive)
                || toQString(row.schedule.description.str()).contains(needle, Qt::CaseInsensitive)
                || row.when.contains(needle, Qt::CaseInsensitive) || row.does.contains(needle, Qt::CaseInsensitive));
        });
    }
    if (order.empty()) {
        return rows;
    }
    const QCollator collator = pellanor::nameCollator();
    // Gives a negative, zero or positive result for one key, always in ascending sense; the
    // direction is applied by the caller. The collator is made once per sort and shared by all the
    // comparisons.
    const auto compare = [&](const ScheduleTableRow &a, const ScheduleTableRow &b, ScheduleSortKey key) -> int {
        switch (key) {
        case ScheduleSortKey::status:
            return a.statusOrder() - b.statusOrder();
        case ScheduleSortKey::name:
            return collator.compare(toQString(a.schedule.name.str()), toQString(b.schedule.name.str()));
        case ScheduleSortKey::when:
            return collator.compare(a.when, b.when);
        case ScheduleSortKey::does:
            return collator.compare(a.does, b.does);
        case ScheduleSortKey::next:
            break;
        }
        // Two rows without a next run both hold the largest double, so they compare equal and the
        // following key decides. Descending order puts such rows first.
        const double x = a.nextSort();
        const double y = b.nextSort();
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    // The first key that tells two rows apart decides. Equal rows must return false in both
    // directions, as the sort needs a strict ordering; stable_sort then leaves them in the order
    // they came in.
    std::stable_sort(rows.begin(), rows.end(), [&](const ScheduleTableRow &a, const ScheduleTableRow &b) {
        for (const ScheduleSort &sort : order) {
            const int result = compare(a, b, sort.key);
            if (result != 0) {
                return sort.ascending ? result < 0 : result > 0;
            }
        }
        return false;
    });
    return rows;
}

}
