/*
 * Builds a small event log and an offline bridge, passes them to the functions that turn log
 * entries into table rows, and compares the resulting order, texts, counts and exported bytes with
 * literal values. The fixture is rebuilt before each test function and data row, so a test may
 * change it freely. Log entries go in by arrival; the rows that come back point to their entry and
 * carry its position in the source. Names come from the bridge where it knows the resource, and
 * otherwise from the entry itself. Tests that share a row cache must sweep it after a drawing,
 * because the sweep decides what the next drawing finds again.
 */
#include <QLocale>
#include <QTest>

#include "features/system/events/SysEventRows.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using Entry = pellanor::EventLog::Entry;
using Kind = pellanor::HueEvent::Kind;
using pellanor::ResourceType;

namespace
{

constexpr std::int64_t baseMs = 1'772'348'709'250; // 2026-03-01T07:05:09.250Z

// Each call draws a new random id, so two entries with the same content still count as different
// events. The date defaults to one shared instant, which leaves position in the log as the thing
// that separates entries in a time sort.
Entry entry(Kind kind, const char *type, const std::string &rid, const char *data, std::int64_t ms = baseMs)
{
    Entry made;
    made.id = QUuid::createUuid();
    made.date = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
    made.kind = kind;
    made.type = ResourceType::fromRawValue(type);
    made.rid = rid;
    made.data = vrktest::json(data);
    return made;
}

// Reduces rows to their resource ids in row order, so one comparison checks both which rows were
// kept and how they were sorted. The error entry shows up as an empty string.
QStringList rids(const std::vector<SysEventRow> &rows)
{
    QStringList list;
    for (const SysEventRow &row : rows) {
        list << QString::fromStdString(row.entry->rid);
    }
    return list;
}

}

class TestSysEventRows final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void filtersAndSearch_data();
    void filtersAndSearch();
    void sortIsStableAndByArrival();
    void sortClicks();
    void cacheKeepsWhatTheLastDrawingAskedFor();
    void textsOnlyWhereRead_data();
    void textsOnlyWhereRead();
    void newWhilePaused();
    void eventsPerMinute();
    void typeMenu();
    void exportBytes();
    void typeSymbols_data();
    void typeSymbols();

private:
    std::unique_ptr<pellanor::BridgeConnection> m_bridge;
    SysEventEntries m_log;
};

void TestSysEventRows::initTestCase()
{
    // Texts that depend on the default locale would otherwise change with the machine running the
    // tests and break the literal comparisons.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestSysEventRows::init()
{
    // Only the desk lamp and the hall sensor are loaded. The button and the deleted light are
    // therefore unknown to the bridge, which covers rows whose name can't be looked up there.
    m_bridge = std::make_unique<pellanor::BridgeConnection>(vrktest::bridgeInfo("b1", "Bridge"), vrktest::keyFor("b1"));
    m_bridge->loadOffline(vrktest::json(R"([
        {"id":"light-desk","type":"light","metadata":{"name":"Desk lamp"}},
        {"id":"motion-hall","type":"motion","metadata":{"name":"Hall sensor"}}
    ])")
                              .arrayValue()
                              .value());
    // Positions 0 to 4 in arrival order, all with the same date. Newest first must give the exact
    // reverse of this list although the dates are equal.
    m_log = {
        entry(Kind::update, "light", "light-desk", R"({"type":"light","on":{"on":true},"id_v1":"/lights/7"})"),
        entry(Kind::update, "motion", "motion-hall", R"({"type":"motion","motion":{"motion":true}})"),
        entry(Kind::add, "button", "btn-1", R"({"type":"button"})"),
        entry(Kind::delete_, "light", "light-old", R"({"type":"light"})"),
        entry(Kind::error, "unknown", "", R"({"error":"update failed"})"),
    };
}

void TestSysEventRows::filtersAndSearch_data()
{
    QTest::addColumn<QStringList>("hiddenKinds");
    QTest::addColumn<QStringList>("hiddenTypes");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected"); // newest first
    const QStringList all { u"light-desk"_s, u"motion-hall"_s, u"btn-1"_s, u"light-old"_s, u""_s };
    QTest::newRow("nothing hidden") << QStringList() << QStringList() << QString()
                                    << QStringList { u""_s, u"light-old"_s, u"btn-1"_s, u"motion-hall"_s,
                                           u"light-desk"_s };
    // Hiding updates removes the first two entries, and hiding lights also removes the deletion of
    // light-old. Either hidden set is enough to drop a row, so the error and the button remain.
    QTest::newRow("kind and type") << QStringList { u"update"_s } << QStringList { u"light"_s } << QString()
                                   << QStringList { u""_s, u"btn-1"_s };
    // A search made of blanks is treated as no search at all rather than as text that must be
    // found.
    QTest::newRow("spaces only") << QStringList() << QStringList() << u" \t "_s
                                 << QStringList { u""_s, u"light-old"_s, u"btn-1"_s, u"motion-hall"_s,
                                        u"light-desk"_s };
    // The search is trimmed and ignores case: "  LIGHT-" becomes a match for light-old and
    // light-desk.
    QTest::newRow("rid part, other case")
        << QStringList() << QStringList() << u"  LIGHT-"_s << QStringList { u"light-old"_s, u"light-desk"_s };
    QTest::newRow("id_v1") << QStringList() << QStringList() << u"/lights/7"_s << QStringList { u"light-desk"_s };
    QTest::newRow("name") << QStringList() << QStringList() << u"hall sen"_s << QStringList { u"motion-hall"_s };
    // "detected" is not in the entry's data; it stands in the summary made from motion being true,
    // so the search has to read that derived text.
    QTest::newRow("summary") << QStringList() << QStringList() << u"detected"_s << QStringList { u"motion-hall"_s };
    // The kind is not searched: no other text of the deletion says "delete".
    QTest::newRow("kind not searched") << QStringList() << QStringList() << u"delete"_s << QStringList();
    QTest::newRow("error text") << QStringList() << QStringList() << u"failed"_s << QStringList { u""_s };
}

void TestSysEventRows::filtersAndSearch()
{
    QFETCH(QStringList, hiddenKinds);
    QFETCH(QStringList, hiddenTypes);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    SysEventFilter filter { { hiddenKinds.begin(), hiddenKinds.end() }, { hiddenTypes.begin(), hiddenTypes.end() },
        search };
    // The second argument turns the filter on. The key is time descending, so the expected lists
    // run from position 4 down to 0.
    const auto rows = sysEventRows(m_log, true, filter, { { SysEventColumn::time, false } }, *m_bridge);
    QCOMPARE(rids(rows), expected);
    // Unfiltered rows ignore all of it, and keep their positions in the source.
    const auto all = sysEventRows(m_log, false, filter, { { SysEventColumn::time, true } }, *m_bridge);
    QCOMPARE(all.size(), m_log.size());
    // With equal dates and an ascending time key, row i has to be entry i. A gap or a swap in the
    // positions would show here.
    for (std::size_t i = 0; i < all.size(); ++i) {
        QCOMPARE(all[i].seq, int(i));
    }
}

void TestSysEventRows::sortIsStableAndByArrival()
{
    // Equal names keep arrival order whichever direction the name key runs; "Device 10" after "Device 9".
    SysEventEntries log {
        entry(Kind::update, "light", "light-desk", R"({"type":"light","on":{"on":true}})"),
        entry(Kind::update, "light", "light-desk", R"({"type":"light","on":{"on":false}})"),
        entry(Kind::update, "grouped_light", "g", R"({"type":"grouped_light"})"),
    };
    // Both lights are named "Desk lamp", which sorts before "Grouped Light", the name derived from
    // a type the bridge holds no resource for.
    const auto ascending = sysEventRows(log, false, {}, { { SysEventColumn::name, true } }, *m_bridge);
    QCOMPARE(ascending[0].seq, 0);
    QCOMPARE(ascending[1].seq, 1);
    QCOMPARE(ascending[2].name, u"Grouped Light"_s);
    const auto descending = sysEventRows(log, false, {}, { { SysEventColumn::name, false } }, *m_bridge);
    QCOMPARE(descending[0].name, u"Grouped Light"_s);
    // Turning the ascending list around would put position 1 before 0. The direction applies to
    // the key comparison, and equal keys still fall back to arrival.
    QCOMPARE(descending[1].seq, 0);
    QCOMPARE(descending[2].seq, 1);
    // A tie on the first key goes to the second.
    const auto tie = sysEventRows(
        log, false, {}, { { SysEventColumn::name, true }, { SysEventColumn::summary, true } }, *m_bridge);
    // Both names are equal, so the summary decides: "off" sorts before "on", which puts position 1
    // ahead of position 0.
    QCOMPARE(tie[0].summary, u"off"_s);
    QCOMPARE(tie[1].summary, u"on"_s);
    // Identity is the entry's, whatever its position.
    SysEventRow moved = ascending[0];
    // Position is part of row equality, so a moved row compares as changed, while the entry id
    // still tells that it is the same event.
    moved.seq = 7;
    QVERIFY(!(moved == ascending[0]));
    QCOMPARE(moved.entry->id, ascending[0].entry->id);
}

void TestSysEventRows::sortClicks()
{
    const SysEventSortOrder start { { SysEventColumn::time, false } };
    // A click on a column that isn't leading puts it in front, ascending, and keeps the former
    // keys behind it as tie breakers.
    const auto byName = sysEventSortClicked(start, SysEventColumn::name);
    QCOMPARE(byName, (SysEventSortOrder { { SysEventColumn::name, true }, { SysEventColumn::time, false } }));
    QCOMPARE(
        sysEventSortClicked(byName, SysEventColumn::name).front(), (SysEventSortKey { SysEventColumn::name, false }));
    // Clicking the leading column flips its direction and doesn't add a second key for it.
    QCOMPARE(sysEventSortClicked(start, SysEventColumn::time), (SysEventSortOrder { { SysEventColumn::time, true } }));
}

// An entry asked for again is the one kept, not a new copy; one the last drawing did not ask for is let go.
void TestSysEventRows::cacheKeepsWhatTheLastDrawingAskedFor()
{
    SysEventRowCache cache;
    const SysEventSortOrder newest { { SysEventColumn::time, false } };
    const auto first = sysEventRows(m_log, false, {}, newest, *m_bridge, &cache);
    // The sweep closes one drawing. All five entries were asked for since the cache was made, so
    // all five stay.
    cache.sweep();
    // Leaves out light-desk and motion-hall, the two oldest. Newest first, the remaining three
    // line up with the first three rows of the first drawing.
    SysEventEntries shorter(m_log.begin() + 2, m_log.end());
    const auto second = sysEventRows(shorter, false, {}, newest, *m_bridge, &cache);
    cache.sweep();
    QCOMPARE(second.size(), std::size_t(3));
    for (std::size_t i = 0; i < second.size(); ++i) {
        // Pointers are compared and not whole rows, because positions have shifted: the error
        // entry was at 4 and is now at 2.
        QCOMPARE(second[i].entry.get(), first[i].entry.get());
        QCOMPARE(second[i].summary, first[i].summary);
    }
    // The two entries the second drawing left out come back as new copies.
    const auto third = sysEventRows(m_log, false, {}, newest, *m_bridge, &cache);
    QCOMPARE(third.size(), std::size_t(5));
    QCOMPARE(third[0].entry.get(), first[0].entry.get());
    // The first result still owns the old copies, so their addresses can't have been reused and a
    // different pointer really means a new copy.
    QVERIFY(third[3].entry.get() != first[3].entry.get());
    QVERIFY(third[4].entry.get() != first[4].entry.get());
    QCOMPARE(*third[4].entry, *first[4].entry);
}

void TestSysEventRows::textsOnlyWhereRead_data()
{
    QTest::addColumn<QList<int>>("order"); // columns, each ascending
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("described");
    const int time = int(SysEventColumn::time);
    const int kind = int(SysEventColumn::kind);
    const int type = int(SysEventColumn::type);
    const int name = int(SysEventColumn::name);
    const int summary = int(SysEventColumn::summary);
    QTest::newRow("by time") << QList<int> { time } << QString() << false;
    QTest::newRow("by kind, then time") << QList<int> { kind, time } << QString() << false;
    // Time falls back on arrival, so no two rows tie on it and the name key behind it is not
    // reached. The texts can stay unmade.
    QTest::newRow("name after time") << QList<int> { time, name } << QString() << false;
    QTest::newRow("by name") << QList<int> { name } << QString() << true;
    // Two entries share the type "light", so the sort may have to go on to the summary, and the
    // texts are made for the whole list.
    QTest::newRow("summary after type") << QList<int> { type, summary, time } << QString() << true;
    QTest::newRow("search") << QList<int> { time } << u"desk"_s << true;
    QTest::newRow("spaces only") << QList<int> { time } << u" \t"_s << false;
}

// Rows made for drawing carry their texts only where the search or the sort reads them; the rest are made when
// asked for, the same as those made at once, and the list's rows and order do not depend on it.
void TestSysEventRows::textsOnlyWhereRead()
{
    QFETCH(QList<int>, order);
    QFETCH(QString, search);
    QFETCH(bool, described);
    SysEventSortOrder keys;
    for (const int column : order) {
        keys.push_back({ SysEventColumn(column), true });
    }
    const SysEventFilter filter { {}, {}, search };
    SysEventRowCache cache;
    // Uses a cache and makes texts late, while the list below it uses neither. The two must agree
    // in rows and order before the late texts are filled in.
    auto lazy = sysEventRows(m_log, true, filter, keys, *m_bridge, &cache, SysEventTexts::whenRead);
    const auto eager = sysEventRows(m_log, true, filter, keys, *m_bridge);
    QCOMPARE(rids(lazy), rids(eager));
    for (std::size_t i = 0; i < lazy.size(); ++i) {
        QCOMPARE(lazy[i].described, described);
        if (!described) {
            QVERIFY(lazy[i].name.isEmpty() && lazy[i].summary.isEmpty());
        }
        // Fills in the missing name and summary. After this the late row must equal the early one
        // in full.
        sysEventDescribe(lazy[i], *m_bridge, &cache);
        QCOMPARE(lazy[i], eager[i]);
    }
}

void TestSysEventRows::newWhilePaused()
{
    auto make = [](int count) {
        SysEventEntries list;
        for (int i = 0; i < count; ++i) {
            list.push_back(entry(Kind::update, "light", "l", R"({})"));
        }
        return list;
    };
    SysEventEntries live = make(10);
    // Copying keeps the ids, which is how the newest frozen entry can be found again in the live
    // log.
    const SysEventEntries frozen = live;
    QCOMPARE(sysEventsNewWhilePaused(live, frozen), 0);
    for (const Entry &more : make(3)) {
        live.push_back(more);
    }
    // The newest frozen entry stands at index 9 of 13, so the three entries after it are new.
    QCOMPARE(sysEventsNewWhilePaused(live, frozen), 3);
    // Paused on an empty log, or after a clear: every entry is new.
    QCOMPARE(sysEventsNewWhilePaused(make(4), {}), 4);
    // The frozen newest entry has left the log: all live entries count.
    QCOMPARE(sysEventsNewWhilePaused(make(6), frozen), 6);
}

// Counted over what the log recorded, not over the rows it keeps: a log keeping three rows still tells six.
void TestSysEventRows::eventsPerMinute()
{
    pellanor::EventLog log;
    log.setCapacity(3);
    // One event may carry several data items, and each becomes a row of the log. The rate counts
    // these rows, so an event with two items adds two.
    const auto record = [&log](std::int64_t ms, int rows) {
        pellanor::HueEvent event;
        event.creationTime = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
        for (int i = 0; i < rows; ++i) {
            event.data.push_back(vrktest::json(R"({"id": "l1", "type": "light"})"));
        }
        log.record(event);
    };
    // 61 s old at the time of counting and so outside the minute from the start.
    record(baseMs - 61'000, 1);
    for (int i = 0; i < 5; ++i) {
        record(baseMs - 50'000 + i * 1000, 1);
    }
    record(baseMs - 30'000, 1);
    record(baseMs - 46'500, 2); // late, and older than the one before
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(baseMs, QTimeZone::utc());
    QCOMPARE(log.entries().size(), std::size_t(3));
    // Five rows between 50 and 46 s old, one at 30 s and two at 46.5 s make 8. The event recorded
    // last is older than the one before it, so the count has to go by event time and not by order
    // of recording.
    QCOMPARE(sysEventsPerMinute(log, now), 8);
    // Exactly 60 s old no longer counts; the newest at 59.999 s still does.
    QCOMPARE(sysEventsPerMinute(log, now.addMSecs(10'000)), 7);
    // The row from 46 s is now 59.999 s old and stays; the late pair from 46.5 s is past the
    // minute. With the row from 30 s that makes 2.
    QCOMPARE(sysEventsPerMinute(log, now.addMSecs(13'999)), 2);
    QCOMPARE(sysEventsPerMinute(log, now.addMSecs(29'999)), 1);
    QCOMPARE(sysEventsPerMinute(log, now.addMSecs(30'000)), 0);
    log.clear();
    QCOMPARE(sysEventsPerMinute(log, now), 0);
}

void TestSysEventRows::typeMenu()
{
    // The types passed in are listed even when the log has none of them, so contact appears with
    // 0. A type found in both places, like light, gets one line, and the list is sorted by name.
    const auto listed = sysEventTypeCounts(m_log, { u"contact"_s, u"light"_s });
    const std::vector<std::pair<QString, std::int64_t>> expected { { u"button"_s, 1 }, { u"contact"_s, 0 },
        { u"light"_s, 2 }, { u"motion"_s, 1 }, { u"unknown"_s, 1 } };
    QCOMPARE(listed, expected);
    // The returned set holds the types to hide, not the ones to show: light is missing from it
    // because it stays visible.
    QCOMPARE(sysEventOnlyLightsAndGroups(listed),
        (std::set<QString> { u"button"_s, u"contact"_s, u"motion"_s, u"unknown"_s }));
    QCOMPARE(sysEventOnlySensorsAndButtons(listed), (std::set<QString> { u"light"_s, u"unknown"_s }));
}

void TestSysEventRows::exportBytes()
{
    SysEventEntries log {
        entry(Kind::delete_, "light", "l/1", R"({"type":"light","id":"l/1"})"),
        entry(Kind::update, "light", "light-desk", R"({"type":"light","dimming":{"brightness":50.5},"z":[1,2.5]})",
            baseMs + 1),
    };
    // Rows sorted newest first and filtered to one still export oldest first.
    auto rows = sysEventRows(log, false, {}, { { SysEventColumn::time, false } }, *m_bridge);
    // Row 1 is the deletion, the older of the two. Its name gets a slash to show that the export
    // takes the row's text and escapes the slash as in the data.
    rows[1].name = u"A/B"_s;
    // One JSON object per line with sorted keys and a line feed after the last one too. The
    // brightness 50.5 becomes "51%" in the summary but stays 50.5 in the data.
    QCOMPARE(sysEventExport(rows),
        QByteArray(
            R"({"data":{"id":"l\/1","type":"light"},"date":"2026-03-01T07:05:09.250Z","kind":"delete","name":"A\/B","rid":"l\/1","summary":"removed","type":"light"})"
            "\n"
            R"({"data":{"dimming":{"brightness":50.5},"type":"light","z":[1,2.5]},"date":"2026-03-01T07:05:09.251Z","kind":"update","name":"Desk lamp","rid":"light-desk","summary":"51%","type":"light"})"
            "\n"));
    // No rows give no bytes, not even a line feed.
    QCOMPARE(sysEventExport({}), QByteArray());
    // The name stops at the minute and has no colon, so 07:05:09 becomes 0705.
    QCOMPARE(sysEventExportName(QDateTime(QDate(2026, 3, 1), QTime(7, 5, 9))), u"Hue events 2026-03-01 0705.jsonl"_s);
}

void TestSysEventRows::typeSymbols_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("bell button") << u"bell_button"_s << u"button.programmable"_s;
    QTest::newRow("zone") << u"zone"_s << u"square.split.2x2"_s;
    QTest::newRow("security area") << u"security_area_motion"_s << u"dot.radiowaves.left.and.right"_s;
    // A type without a symbol of its own shares the fallback with a type that isn't known at all.
    QTest::newRow("tamper") << u"tamper"_s << u"circle.dashed"_s;
    QTest::newRow("unknown") << u"teapot"_s << u"circle.dashed"_s;
}

void TestSysEventRows::typeSymbols()
{
    QFETCH(QString, type);
    QFETCH(QString, symbol);
    QCOMPARE(sysEventTypeSymbol(ResourceType::fromRawValue(type.toStdString())), symbol);
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below it; without that its meta-object would be missing at link time.
VRK_TEST_MAIN(TestSysEventRows)
#include "TestSysEventRows.moc"
