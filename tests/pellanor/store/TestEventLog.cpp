/*
 * Checks the event log on its own, without a bridge: each data element of a recorded event becomes
 * one row, and the oldest rows go once the capacity is passed. The tests feed it hand-made events
 * and read back its rows, its change signal and the effect of pausing.
 */
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "support/Json.h"
#include "pellanor/store/EventLog.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

namespace
{

// The time is fixed, not read from the system clock, so runs are repeatable; the last argument
// shifts it to give successive events rising times.
HueEvent makeEvent(HueEvent::Kind kind, JSONArray data, int second = 0)
{
    return HueEvent { .id = "e",
        .kind = kind,
        .creationTime = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::seconds(1'700'000'000 + second)),
        .data = std::move(data) };
}

JSONValue item(const std::string &type, const std::string &id)
{
    return JSONValue::object({ { "type", type }, { "id", id } });
}

}

class TestEventLog final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void oneRowPerDataObject();
    void rowsOfUnusualObjects();
    void pausedAndEmptyEventsChangeNothing();
    void capacityTrimsOldestAfterEachEvent();
};

void TestEventLog::oneRowPerDataObject()
{
    EventLog log;
    QSignalSpy changed(&log, &EventLog::entriesChanged);
    const HueEvent received
        = makeEvent(HueEvent::Kind::delete_, { item("light", "1"), item("scene", "2"), item("room", "3") });
    log.record(received);

    // Three rows are added but one signal is sent: it goes out per event, not per row.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(log.entries().size(), std::size_t(3));
    const std::vector<std::string> rids { log.entries()[0].rid, log.entries()[1].rid, log.entries()[2].rid };
    QCOMPARE(rids, (std::vector<std::string> { "1", "2", "3" }));
    QCOMPARE(log.entries()[1].type, ResourceType(ResourceType::scene));
    QCOMPARE(log.entries()[1].data, item("scene", "2"));
    for (const EventLog::Entry &entry : log.entries()) {
        QCOMPARE(entry.kind, HueEvent::Kind::delete_);
        QCOMPARE(entry.date, received.creationTime);
    }
    QVERIFY(log.entries()[0].id != log.entries()[1].id);
    QVERIFY(log.entries()[1].id != log.entries()[2].id);

    // Row ids are random UUIDs, distinct across many rows.
    log.setCapacity(3000);
    // The capacity was raised because the log keeps 1000 rows by default. The 3 rows from before
    // and 3000 new ones are trimmed to 3000, and a set of the same size as the log proves that no
    // id repeats.
    for (int i = 0; i < 1000; ++i) {
        log.record(received);
    }
    QSet<QUuid> ids;
    for (const EventLog::Entry &entry : log.entries()) {
        QCOMPARE(entry.id.version(), QUuid::Random);
        QCOMPARE(entry.id.variant(), QUuid::DCE);
        ids.insert(entry.id);
    }
    QCOMPARE(ids.size(), qsizetype(log.entries().size()));
}

void TestEventLog::rowsOfUnusualObjects()
{
    EventLog log;
    // Odd elements still get a row, in their own order. A missing type reads "unknown", a numeric
    // id leaves the row's id empty, and a plain text is kept as the data.
    log.record(makeEvent(HueEvent::Kind::update,
        { JSONValue::object({ { "id", 5 } }), JSONValue("text"), JSONValue::object({ { "type", "tv_remote" } }) }));
    QCOMPARE(log.entries().size(), std::size_t(3));
    QCOMPARE(log.entries()[0].type.rawValue(), std::string_view("unknown"));
    QCOMPARE(log.entries()[0].rid, std::string());
    QCOMPARE(log.entries()[1].type.rawValue(), std::string_view("unknown"));
    QCOMPARE(log.entries()[1].data, JSONValue("text"));
    QCOMPARE(log.entries()[2].type.rawValue(), std::string_view("tv_remote"));
}

void TestEventLog::pausedAndEmptyEventsChangeNothing()
{
    EventLog log;
    QSignalSpy changed(&log, &EventLog::entriesChanged);
    log.record(makeEvent(HueEvent::Kind::add, {}));
    log.setPaused(true);
    // An event that comes during a pause is dropped, not saved up: after the pause the log holds
    // the one row recorded then, not two.
    log.record(makeEvent(HueEvent::Kind::add, { item("light", "1") }));
    QVERIFY(log.entries().empty());
    QCOMPARE(changed.count(), 0);

    log.setPaused(false);
    log.record(makeEvent(HueEvent::Kind::add, { item("light", "1") }));
    QCOMPARE(log.entries().size(), std::size_t(1));
}

void TestEventLog::capacityTrimsOldestAfterEachEvent()
{
    EventLog log;
    for (int i = 0; i < 1000; ++i) {
        log.record(makeEvent(HueEvent::Kind::update, { item("light", std::to_string(i)) }, i));
    }
    // The log is full with "0" to "999". Two more rows make 1002, so the two oldest go and "2" is
    // now first.
    log.record(makeEvent(HueEvent::Kind::update, { item("light", "new1"), item("light", "new2") }));
    QCOMPARE(log.entries().size(), std::size_t(1000));
    QCOMPARE(log.entries().front().rid, std::string("2"));
    QCOMPARE(log.entries().back().rid, std::string("new2"));

    log.setCapacity(10);
    QCOMPARE(log.entries().size(), std::size_t(1000)); // not before the next event
    // Even an event without elements applies the new capacity. The last ten rows stay: "992" to
    // "999", then "new1" and "new2".
    log.record(makeEvent(HueEvent::Kind::update, {}));
    QCOMPARE(log.entries().size(), std::size_t(10));
    QCOMPARE(log.entries().back().rid, std::string("new2"));

    // An event of more items than the log holds leaves its last ones, in order, and nothing older.
    log.setCapacity(3);
    // Five elements into a log of three: "a" and "b" go along with every older row, which leaves
    // "c", "d" and "e".
    log.record(makeEvent(HueEvent::Kind::update,
        { item("light", "a"), item("light", "b"), item("light", "c"), item("light", "d"), item("light", "e") }));
    QCOMPARE(log.entries().size(), std::size_t(3));
    QCOMPARE(log.entries().front().rid, std::string("c"));
    QCOMPARE(log.entries().back().rid, std::string("e"));

    // Zero is a valid capacity that keeps nothing, not a sign for no limit.
    log.setCapacity(0);
    log.record(makeEvent(HueEvent::Kind::update, { item("light", "x") }));
    QVERIFY(log.entries().empty());
}

VRK_TEST_GUILESS_MAIN(TestEventLog)
#include "TestEventLog.moc"
