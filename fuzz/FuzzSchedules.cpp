// Reads arbitrary bytes as a classic datastore document and runs what the Schedules screen derives from each
// schedule: the table's rows and search, the inspector's texts, and the editor's start, effective schedule and the
// body it would send. Beyond running without a crash, leak or undefined behaviour, a next run must lie after now,
// the editor must write back a time pattern it reads, and the shown JSON must never carry a key in an address.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "features/automation/AutomationContext.h"
#include "features/automation/schedules/ScheduleEditing.h"
#include "features/automation/schedules/ScheduleInspectorText.h"
#include "features/automation/schedules/ScheduleRows.h"
#include "features/automation/schedules/ScheduleText.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::V1Schedule;

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define CHECK(condition) checkAt((condition), __LINE__)

void checkSchedule(const V1Schedule &schedule, const QDateTime &now, const QTimeZone &zone)
{
    if (const auto next = AutoScheduleMath::nextRun(schedule, now, zone)) {
        CHECK(next->isValid() && *next > now);
    }
    (void)ScheduleInspectorText::nextLine(schedule, now, zone);
    CHECK(!ScheduleInspectorText::detailRows(schedule).empty());
    const QString json = ScheduleInspectorText::rawJSON(schedule);
    const std::string_view address = schedule.command.address.view();
    if (address.starts_with("/api/")) {
        const std::size_t end = address.find('/', 5);
        const std::string key(address.substr(5, end == std::string_view::npos ? std::string_view::npos : end - 5));
        if (key.size() >= 8 && key != "<key>" && end != std::string_view::npos) {
            CHECK(!json.contains(u"/api/" + pellanor::toQString(key) + u'/'));
        }
    }

    const ScheduleEditing::Fields fields = ScheduleEditing::start(schedule, now, zone);
    const V1Schedule effective = ScheduleEditing::effective(schedule, fields, zone);
    const std::optional<pellanor::V1TimePattern> written = pellanor::V1TimePattern::parse(effective.localtime.view());
    CHECK(written.has_value());
    // Read back, the written pattern starts the same fields: nothing drifts between opening and saving.
    CHECK(ScheduleEditing::start(effective, now, zone).kind == fields.kind);
    (void)ScheduleText::when(written, now, zone);
    (void)ScheduleEditing::forCreation(effective, fields.kind).body().compactString();
    if (fields.repeats) {
        const std::int64_t stepped = ScheduleEditing::steppedRepeats(*fields.repeats, 1);
        CHECK(stepped >= 2 && stepped <= 99);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "FuzzSchedules";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv); // the collator and locale want an application
    static const QTimeZone zone("Europe/Berlin");

    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QString text = QString::fromUtf8(bytes);
    const QDateTime now(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC); // half an hour before the clocks go forward

    pellanor::V1Datastore store { pellanor::V1Datastore::ClientProvider {} };
    std::optional<JSONValue> document = JSONValue::parse(bytes);
    if (document && document->asObject()) {
        store.loadOffline(*document);
    }
    const AutomationContext ctx { nullptr, &store, {} };
    const std::vector<ScheduleTableRow> rows = scheduleRows(ctx, now, zone);
    CHECK(rows.size() == store.schedules().size());
    for (const ScheduleTableRow &row : rows) {
        CHECK(!row.next || *row.next > now);
        (void)row.nextText(now);
    }
    const QString search = text.left(int(text.indexOf(u'\n') < 0 ? 16 : text.indexOf(u'\n'))).left(16);
    for (const ScheduleSortKey key : { ScheduleSortKey::status, ScheduleSortKey::name, ScheduleSortKey::when,
             ScheduleSortKey::does, ScheduleSortKey::next }) {
        CHECK(filteredSchedules(rows, search, { { key, true } }).size() <= rows.size());
    }
    for (const V1Schedule &schedule : store.schedules()) {
        checkSchedule(schedule, now, zone);
    }
    return 0;
}
