/*
 * Builds table rows from a small bridge state held in memory and checks what they show and how
 * they are filtered and sorted. The home feeds scheduleRows at a fixed time in UTC, and the rows
 * it returns are then passed, unchanged, to filteredSchedules with different searches and sort
 * keys. Results are compared as lists of ids, so one comparison covers both which rows remain and
 * their order.
 */
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/schedules/ScheduleRows.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::ScheduleSort;
using vantrelisk::ScheduleSortKey;

namespace rowstest
{

// Now is Wednesday 2026-03-04 12:00 UTC.
const char *home = R"({
  "groups": {"1": {"name": "Kitchen", "type": "Room", "lights": []}},
  "schedules": {
    "1": {"name": "Tomorrow", "description": "holiday", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": true}},
          "localtime": "2026-03-05T12:00:00", "status": "enabled"},
    "2": {"name": "Off one", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": false}},
          "localtime": "2026-03-04T12:10:00", "status": "disabled"},
    "3": {"name": "Soon", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": false}},
          "localtime": "2026-03-04T12:05:00", "status": "enabled"},
    "4": {"name": "Odd", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": true}},
          "localtime": "whenever", "status": "enabled"},
    "5": {"name": "Paused", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": true}},
          "localtime": "PT00:30:00", "status": "Disabled"}
  }
})";

// Keeps the order of the rows, so a wrong sort fails as surely as a missing row.
QStringList ids(const std::vector<vantrelisk::ScheduleTableRow> &rows)
{
    QStringList list;
    for (const auto &row : rows) {
        list << QString::fromStdString(row.id());
    }
    return list;
}

}

class TestScheduleRows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void rowsSearchAndSort();
};

void TestScheduleRows::rowsSearchAndSort()
{
    editortest::OfflineHome home(rowstest::home);
    const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    const auto rows = vantrelisk::scheduleRows(home.context(), now, QTimeZone::utc());
    // The order is settled first because the checks below pick rows by position: rows[2] is
    // schedule 3.
    QCOMPARE(rowstest::ids(rows), (QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s }));
    QCOMPARE(rows[0].symbol, u"calendar"_s);
    QCOMPARE(rows[3].symbol, u"questionmark.circle"_s);
    QCOMPARE(rows[4].symbol, u"timer"_s);
    QCOMPARE(rows[2].does, u"Turn Kitchen off"_s);
    QCOMPARE(rows[1].nextText(now), u"Off"_s);
    QCOMPARE(rows[3].nextText(now), u"—"_s);
    QVERIFY(!rows[2].nextText(now).isEmpty() && rows[2].nextText(now) != u"—"_s);

    // By next run: soonest first, then those without one, in the snapshot's order.
    const std::vector<ScheduleSort> byNext { { ScheduleSortKey::next, true } };
    // A search of blanks filters nothing. Schedule 3 runs at 12:05 today and 1 at 12:00 tomorrow;
    // 2 names 12:10 today but is disabled, so it has no next run and falls behind 1.
    QCOMPARE(rowstest::ids(vantrelisk::filteredSchedules(rows, u" \t "_s, byNext)),
        (QStringList { u"3"_s, u"1"_s, u"2"_s, u"4"_s, u"5"_s }));
    // Enabled comes before disabled when ascending, and rows of equal status keep their order: 1,
    // 3, 4, then 2, 5.
    QCOMPARE(rowstest::ids(vantrelisk::filteredSchedules(rows, {}, { { ScheduleSortKey::status, true } })),
        (QStringList { u"1"_s, u"3"_s, u"4"_s, u"2"_s, u"5"_s }));
    // Descending: Tomorrow, Soon, Paused, Off one, Odd. The last two differ at their second
    // letter, where f is after d.
    QCOMPARE(rowstest::ids(vantrelisk::filteredSchedules(rows, {}, { { ScheduleSortKey::name, false } })),
        (QStringList { u"1"_s, u"3"_s, u"5"_s, u"2"_s, u"4"_s }));

    // Search: name, description (shown nowhere), when, does; case does not matter.
    const std::vector<std::pair<QString, QStringList>> searches { { u" HOLIDAY "_s, { u"1"_s } },
        { u"kitchen off"_s, { u"3"_s, u"2"_s } }, { u"unknown timing"_s, { u"4"_s } }, { u"in 30"_s, { u"5"_s } } };
    // The sort still applies to what a search leaves: "kitchen off" finds 2 and 3, and 3 leads
    // because only it has a next run.
    for (const auto &[search, expected] : searches) {
        QCOMPARE(rowstest::ids(vantrelisk::filteredSchedules(rows, search, byNext)), expected);
    }
}

VRK_TEST_MAIN(TestScheduleRows)
#include "TestScheduleRows.moc"
