/*
 * Drives a BridgeConnection against a simulated bridge and checks what its mirror of the bridge's
 * resources holds after events, local changes and failures. Most cases build a HueEvent by hand
 * and pass it to apply(), so that timing rests on the manual clock alone; one opens the real event
 * stream. A local change made with update() both sends a write and lays an overlay on the mirror
 * for a limited time, and many checks turn on how bridge reports and that overlay combine. The
 * rest cover the subscriptions that hand events on to readers, and the list of recent errors. The
 * bridge, clock and connection are made anew for each test.
 */
#include <algorithm>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "support/Json.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vrktest::SimulatedBridge;

namespace
{

// Id of a light the simulated bridge has in its home. Tests that reach the bridge need a real one;
// for tests that only apply events by hand, the mirror starts without it.
const std::string eventsLivingCeiling = "4d665e8f-1dfa-460b-a05c-b9983a432e71";

// The time is cut to whole milliseconds and read afresh at each call, so two events built from the
// same data may still differ. A test that compares whole events has to build one and keep it.
HueEvent eventsMakeEvent(HueEvent::Kind kind, JSONArray data)
{
    return HueEvent { .id = "e",
        .kind = kind,
        .creationTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
        .data = std::move(data) };
}

// The same shape serves as a local patch for update() and, through lightItem(), as the body of an
// event element.
JSONValue eventsBrightness(double value)
{
    return JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", value } }) } });
}

// Takes the members by value and sets id and type on its own copy, so a patch can be reused
// afterwards as the expected overlay or merge input.
JSONValue lightItem(const std::string &id, JSONValue members = JSONValue::object({}))
{
    members.set("id", id);
    members.set("type", "light");
    return members;
}

// Gives nullopt alike for a light that is not held, one without a brightness and one whose
// brightness is not a number. A check against a number therefore also proves that the light is
// there.
std::optional<double> storedBrightness(BridgeConnection &connection, const std::string &id)
{
    const JSONValue *stored = connection.bucket(ResourceType::light).find(id);
    const JSONValue *value = stored ? stored->findPath("dimming.brightness") : nullptr;
    return value ? value->doubleValue() : std::nullopt;
}

}

class TestEventApplication final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, while the connection of that
    // test still exists; init() takes it down at the next start.
    void cleanup() { testsupport::drainPostedEvents(); }
    void init();
    void eventsOfEveryKindFromTheBridge();
    void overlayStaysOnTopForItsLifetime();
    void addAndDeleteLeaveOverlaysAlone();
    void overlaysAccumulateWhileLive();
    void holdEndsOnWhatTheBridgeLastReported_data();
    void holdEndsOnWhatTheBridgeLastReported();
    void holdEndPutsBackNothingStale();
    void localValueAndPatchGoTheirOwnWays();
    void unusableElementsAndErrorEvents();
    void subscribersReceiveLaterEventsInOrder();
    void subscriberThatFallsBehindLosesItsBacklog_data();
    void subscriberThatFallsBehindLosesItsBacklog();
    void subscribersShareOneCopyOfEachEvent();
    void readersComeAndGoWhileAnEventIsHandedOut_data();
    void readersComeAndGoWhileAnEventIsHandedOut();
    void recentErrorsKeepTheNewestFifty();
    void failedPacedWriteIsReported();

private:
    // The order matters: members are destroyed last to first, so the connection goes before the
    // clock and the bridge it was made with.
    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
};

void TestEventApplication::init()
{
    // The old connection must go first. The assignments below destroy the previous bridge and
    // clock, which it was built on.
    m_connection.reset();
    m_bridge = std::make_unique<SimulatedBridge>();
    // On failure this returns from init() with no connection made; Qt Test then skips the test
    // function, so the tests may dereference m_connection without a check.
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_clock = std::make_unique<ManualClock>();
    m_connection = m_bridge->connect(*m_clock);
}

void TestEventApplication::eventsOfEveryKindFromTheBridge()
{
    BridgeConnection &connection = *m_connection;
    auto &sim = m_bridge->sim.simulator();
    connection.connectToBridge();
    // The changes below are made on the bridge itself, so the stream has to be open first: a
    // change made earlier would not reach the connection as an event.
    QTRY_COMPARE(sim.eventStreamCount(), 1);
    // Taken as a baseline so that the add and delete checks do not depend on how many lights the
    // home has.
    const std::size_t lights = connection.bucket(ResourceType::light).count();

    QVERIFY(sim.changeResource(
        u"light"_s, toQString(eventsLivingCeiling), { { u"dimming"_s, QJsonObject { { u"brightness"_s, 12.5 } } } }));
    QTRY_COMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(12.5));
    QVERIFY(connection.light(eventsLivingCeiling)->metadata); // merged, not replaced
    // The bridge's item names the service ("service_id") beside the change; the mirror matches the bridge.
    const QByteArray held = QJsonDocument(*sim.resource(u"light"_s, toQString(eventsLivingCeiling))).toJson();
    QCOMPARE(*connection.bucket(ResourceType::light).find(eventsLivingCeiling),
        *JSONValue::parse(std::string_view(held.constData(), std::size_t(held.size()))));
    // Zero is a value that was sent, distinct from nullopt, which would mean the field was lost in
    // the merge or the decoding.
    QCOMPARE(connection.light(eventsLivingCeiling)->serviceId, std::optional<std::int64_t>(0));

    const QString added = sim.addResource({ { u"type"_s, u"light"_s }, { u"id"_s, u"new-light"_s },
        { u"owner"_s, QJsonObject { { u"rid"_s, u"d"_s }, { u"rtype"_s, u"device"_s } } } });
    QTRY_COMPARE(connection.bucket(ResourceType::light).count(), lights + 1);
    QVERIFY(connection.light("new-light"));

    QVERIFY(sim.deleteResource(u"light"_s, added));
    QTRY_COMPARE(connection.bucket(ResourceType::light).count(), lights);

    // The log has one row for each data element, so exactly three rows also show that the first
    // read of the bridge's resources leaves none.
    std::vector<HueEvent::Kind> kinds;
    for (const EventLog::Entry &entry : connection.eventLog().entries()) {
        kinds.push_back(entry.kind);
    }
    QCOMPARE(kinds, (std::vector { HueEvent::Kind::update, HueEvent::Kind::add, HueEvent::Kind::delete_ }));
}

void TestEventApplication::overlayStaysOnTopForItsLifetime()
{
    BridgeConnection &connection = *m_connection;
    // No connectToBridge() is needed: the mirror shows the local value at once, before any answer
    // from the bridge.
    connection.update(ResourceType::light, eventsLivingCeiling, eventsBrightness(80));
    QCOMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(80.0));

    m_clock->advance(300ms);
    // At 300 ms the overlay is live, so the 60 is merged beneath it and the 80 still shows.
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem(eventsLivingCeiling, eventsBrightness(60)) }));
    QCOMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(80.0));

    m_clock->advance(1200ms); // exactly at its end: lapsed
    // 300 ms and 1200 ms make 1500 ms, the whole lifetime. The end itself no longer counts as
    // live, so the reported 60 now shows and the overlay is gone.
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem(eventsLivingCeiling, eventsBrightness(60)) }));
    QCOMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(60.0));
    QVERIFY(connection.overlays().empty());

    // An update to an id the bucket does not hold creates it from the element alone.
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem("fresh", eventsBrightness(5)) }));
    QCOMPARE(*connection.bucket(ResourceType::light).find("fresh"), lightItem("fresh", eventsBrightness(5)));
}

void TestEventApplication::addAndDeleteLeaveOverlaysAlone()
{
    BridgeConnection &connection = *m_connection;
    // The bucket does not hold "l" yet; the overlay is kept for the id all the same, and the steps
    // below show which kinds of event consult it.
    connection.update(ResourceType::light, "l", eventsBrightness(80));

    // An add stores its element as it came: 10 shows although an overlay of 80 is live. Only the
    // stored item changes, not the overlay.
    connection.apply(eventsMakeEvent(HueEvent::Kind::add, { lightItem("l", eventsBrightness(10)) }));
    QCOMPARE(*connection.bucket(ResourceType::light).find("l"), lightItem("l", eventsBrightness(10)));

    connection.apply(eventsMakeEvent(HueEvent::Kind::delete_, { lightItem("l") }));
    QVERIFY(!connection.bucket(ResourceType::light).find("l"));
    QCOMPARE(connection.overlays().size(), std::size_t(1));

    // One second is short of the 1500 ms lifetime, so the overlay outlives the deletion. The
    // update then creates the light from its element alone and lays the 80 on top, giving "on"
    // from the bridge and the brightness from the user.
    m_clock->advance(1s);
    JSONValue on = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } });
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem("l", on) }));
    JSONValue expected = lightItem("l", on);
    expected.merge(eventsBrightness(80));
    QCOMPARE(*connection.bucket(ResourceType::light).find("l"), expected);
}

void TestEventApplication::overlaysAccumulateWhileLive()
{
    BridgeConnection &connection = *m_connection;
    const JSONValue colour = JSONValue::object(
        { { "color", JSONValue::object({ { "xy", JSONValue::object({ { "x", 0.3 }, { "y", 0.3 } }) } }) } });
    const BridgeConnection::Key key { .type = ResourceType::light, .id = "a" };

    // Traced on the clock: 40 is set at 0 s and the colour at 1 s, while the first overlay is
    // live, so the two patches merge and the end moves to 2.5 s for both. At 3 s that overlay has
    // lapsed, and the 50 starts a new one without the colour.
    connection.update(ResourceType::light, "a", eventsBrightness(40));
    m_clock->advance(1s);
    connection.update(ResourceType::light, "a", colour);
    JSONValue both = eventsBrightness(40);
    both.merge(colour);
    QCOMPARE(connection.overlays().at(key).patch, both);
    // The end is counted from the latest change, not the first, so the brightness set a second
    // earlier is held longer too.
    QVERIFY(connection.overlays().at(key).until == m_clock->now() + 1500ms);

    m_clock->advance(2s);
    connection.update(ResourceType::light, "a", eventsBrightness(50));
    QCOMPARE(connection.overlays().at(key).patch, eventsBrightness(50));
}

void TestEventApplication::holdEndsOnWhatTheBridgeLastReported_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("reports"); // what the bridge says of the light during the hold, in order

    const QString brightness80 = uR"({"dimming": {"brightness": 80}})"_s;
    // The light starts at 40 and the user sets 80. The report of 50 stays hidden during the hold
    // and shows when it ends.
    QTest::newRow("the same field") << brightness80 << QStringList { uR"({"dimming": {"brightness": 50}})"_s };
    // A report that agrees with the user does not end the hold early: the later 30 is still hidden
    // under the 80, and shows only at the end.
    QTest::newRow("confirmed, then changed on the bridge")
        << brightness80 << QStringList { brightness80, uR"({"dimming": {"brightness": 30}})"_s };
    // Here the change and the reports span two nested objects, so both fields must return to the
    // bridge's values together: light off and no effect.
    QTest::newRow("a timed effect the bridge ends")
        << uR"({"on": {"on": true}, "effects_v2": {"status": {"effect": "sunrise"}}})"_s
        << QStringList { uR"({"on": {"on": true}, "effects_v2": {"status": {"effect": "sunrise"}}})"_s,
               uR"({"on": {"on": false}, "effects_v2": {"status": {"effect": "no_effect"}}})"_s };
    // The bridge speaks only of "on", so at the end the light is off but keeps the user's 80,
    // although the bridge was last known to have 40.
    QTest::newRow("another field") << brightness80 << QStringList { uR"({"on": {"on": false}})"_s };
    // The write may still wait for its turn: the user's value is not taken back for a silence.
    QTest::newRow("nothing reported") << brightness80 << QStringList {};
}

// While the user's change is held, the bridge's reports of the light are merged under it; once the hold ends,
// with no further event, the light shows what the bridge reported last, and the user's values only where the bridge
// has said nothing since.
void TestEventApplication::holdEndsOnWhatTheBridgeLastReported()
{
    QFETCH(QString, change);
    QFETCH(QStringList, reports);
    BridgeConnection &connection = *m_connection;
    // Returns a copy, so a value taken from it is not altered by later events. The light must be
    // held, since the result of find() is dereferenced unchecked.
    const auto stored = [&] { return *connection.bucket(ResourceType::light).find(eventsLivingCeiling); };
    const char *before = R"({"on": {"on": true}, "dimming": {"brightness": 40},
        "effects_v2": {"status": {"effect": "no_effect"}}})";
    // Models the bridge's own view: the starting state with each report merged in, and never the
    // user's change.
    JSONValue bridge = lightItem(eventsLivingCeiling, vrktest::json(before));
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { bridge }));

    const JSONValue local = vrktest::json(change.toStdString());
    connection.update(ResourceType::light, eventsLivingCeiling, local);
    // Models what must show after the hold: it starts with the user's change on top and takes each
    // report over it. It differs from the bridge's view just where no report touched a changed
    // field; with nothing reported, it has 80 where the bridge's view has 40.
    JSONValue shownAfter = stored();
    for (const QString &report : reports) {
        // With at most two reports in a row of data the clock reaches 600 ms, well within the
        // hold, so every check in this loop sees a live overlay.
        m_clock->advance(300ms);
        const JSONValue element = lightItem(eventsLivingCeiling, vrktest::json(report.toStdString()));
        connection.apply(eventsMakeEvent(HueEvent::Kind::update, { element }));
        bridge.merge(element);
        shownAfter.merge(element);
        // The merge order is the point: the reports first, then the user's values, so that a field
        // the user did not touch already follows the bridge.
        JSONValue held = bridge;
        held.merge(local);
        QVERIFY(stored() == held); // the user's value on top
    }

    // No event is applied after this and the event loop is not run, so moving the clock must
    // itself end the hold and rewrite the stored light.
    m_clock->advanceTo(connection.overlays().at({ .type = ResourceType::light, .id = eventsLivingCeiling }).until);
    QVERIFY(connection.overlays().empty());
    QVERIFY2(stored() == shownAfter, (stored().compactString() + " shown, not " + shownAfter.compactString()).c_str());
}

// What the bridge reported during a hold is not put back over what came after it: a full read, or a deletion.
void TestEventApplication::holdEndPutsBackNothingStale()
{
    BridgeConnection &connection = *m_connection;
    const JSONValue dimmed = lightItem(eventsLivingCeiling, eventsBrightness(50));
    const auto deleted = eventsMakeEvent(HueEvent::Kind::delete_, { lightItem(eventsLivingCeiling) });

    // The bridge takes the user's 80; a report of 50 comes, then a full read, which finds 80.
    connection.update(ResourceType::light, eventsLivingCeiling, eventsBrightness(80));
    // The full read below has to come after the write has reached the bridge, or it would fetch
    // the old brightness instead of 80.
    QTRY_COMPARE(m_bridge->count(u"PUT"_s, u"/clip/v2/resource/"_s), 1);
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { dimmed }));
    vrktest::finish(connection.fullSync());
    QVERIFY(connection.lastFullSync());
    // This alone proves little, because the overlay is live and would show 80 anyway. The same
    // check after the overlay has ended is the one that fails if the remembered 50 is put back
    // over the full read.
    QCOMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(80.0));
    // The clock has not moved since update(), so one whole lifetime lands exactly on the end of
    // the hold.
    m_clock->advance(BridgeConnection::overlayLifetime);
    QVERIFY(connection.overlays().empty());
    QCOMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(80.0));

    // A light deleted during the hold stays deleted.
    connection.update(ResourceType::light, eventsLivingCeiling, eventsBrightness(80));
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { dimmed }));
    // The overlay is still live at this point and lapses later. Its end must not bring the light
    // back, either from the report of 50 or from the user's 80.
    connection.apply(deleted);
    m_clock->advance(BridgeConnection::overlayLifetime);
    QVERIFY(connection.overlays().empty());
    QVERIFY(!connection.bucket(ResourceType::light).find(eventsLivingCeiling));

    // Made again during the hold: what was reported of the deleted one is not put back over it.
    connection.update(ResourceType::light, eventsLivingCeiling, eventsBrightness(80));
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { dimmed }));
    connection.apply(deleted);
    const JSONValue off = JSONValue::object({ { "on", JSONValue::object({ { "on", false } }) } });
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem(eventsLivingCeiling, off) }));
    m_clock->advance(BridgeConnection::overlayLifetime);
    // The new light says nothing of brightness, so the user's 80 stays after the hold. Had the 50
    // reported before the deletion been kept, it would show here instead.
    JSONValue expected = lightItem(eventsLivingCeiling, off);
    expected.merge(eventsBrightness(80));
    QCOMPARE(*connection.bucket(ResourceType::light).find(eventsLivingCeiling), expected);
}

void TestEventApplication::localValueAndPatchGoTheirOwnWays()
{
    BridgeConnection &connection = *m_connection;
    // The third argument is what is sent and the fourth what is shown. A null value to show means
    // the write leaves no trace in the mirror and no overlay, which suits an action such as a
    // recall that is not part of the resource's state.
    connection.update(ResourceType::scene, "s1",
        JSONValue::object({ { "recall", JSONValue::object({ { "action", "active" } }) } }), JSONValue());
    QVERIFY(!connection.bucket(ResourceType::scene).find("s1"));
    QVERIFY(connection.overlays().empty());

    // Two different numbers tell the paths apart: 31 must show in the mirror and 30 must be in the
    // body of the last request.
    connection.update(ResourceType::light, eventsLivingCeiling, eventsBrightness(30), eventsBrightness(31));
    QCOMPARE(storedBrightness(connection, eventsLivingCeiling), std::optional(31.0));
    QTRY_COMPARE(m_bridge->count(u"PUT"_s, u"/clip/v2/resource/"_s), 1);
    m_clock->advance(100ms); // the writes are paced
    QTRY_COMPARE(m_bridge->count(u"PUT"_s, u"/clip/v2/resource/"_s), 2);
    const auto requests = m_bridge->sim->requests();
    QCOMPARE(JSONValue::parse(requests.constLast().body.toStdString()), std::optional(eventsBrightness(30)));
}

void TestEventApplication::unusableElementsAndErrorEvents()
{
    BridgeConnection &connection = *m_connection;
    auto subscription = connection.events();
    // Only the last of the six elements has both a string id and a string type. The others are a
    // text, a number, one without a type, one without an id and one with a numeric id; they must
    // be passed over without stopping the rest.
    const HueEvent odd = eventsMakeEvent(HueEvent::Kind::update,
        { JSONValue("text"), JSONValue(3), JSONValue::object({ { "id", "x" } }),
            JSONValue::object({ { "type", "light" } }), JSONValue::object({ { "id", 4 }, { "type", "light" } }),
            JSONValue::object({ { "id", "t1" }, { "type", "tv_remote" }, { "level", 2 } }) });
    connection.apply(odd);
    QCOMPARE(connection.bucket(ResourceType::light).count(), std::size_t(0));
    // A type the program does not know gets a bucket of its own and is then listed among the known
    // types.
    const ResourceType remote = ResourceType::fromRawValue("tv_remote");
    QCOMPARE(connection.bucket(remote).count(), std::size_t(1));
    const std::vector<ResourceType> known = connection.knownTypes();
    QVERIFY(std::find(known.begin(), known.end(), remote) != known.end());

    const ResourceType sensor = ResourceType::fromRawValue("new_sensor");
    // The element is well formed, so it is the error kind alone that keeps it out of the mirror
    // and its type out of the known ones.
    connection.apply(
        eventsMakeEvent(HueEvent::Kind::error, { JSONValue::object({ { "id", "n" }, { "type", "new_sensor" } }) }));
    QCOMPARE(connection.bucket(sensor).count(), std::size_t(0));
    const std::vector<ResourceType> after = connection.knownTypes();
    QVERIFY(std::find(after.begin(), after.end(), sensor) == after.end());

    // Six elements of the odd event and one of the error event make seven rows: the log also takes
    // what the mirror cannot use. The subscription counts whole events, so it has two.
    QCOMPARE(connection.eventLog().entries().size(), std::size_t(7));
    QCOMPARE(subscription->pendingCount(), std::size_t(2));
}

void TestEventApplication::subscribersReceiveLaterEventsInOrder()
{
    BridgeConnection &connection = *m_connection;
    // Applied before anyone subscribes. The exact counts below, five and not six, show that a
    // subscription does not replay what came earlier.
    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem("before") }));
    auto first = connection.events();
    auto second = connection.events();
    auto dropped = connection.events();
    // Destroying the subscription ends it; the connection must go on feeding the other two.
    dropped.reset();

    for (int i = 0; i < 5; ++i) {
        connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem(std::to_string(i)) }));
    }
    QCOMPARE(second->takeAvailable().size(), std::size_t(5));

    // A slow reader takes every event later, in order.
    std::vector<std::string> read;
    for (int i = 0; i < 5; ++i) {
        pellanor::SharedEvent event = vrktest::finish(first->next());
        QVERIFY(event);
        read.push_back(*event->data.front().find("id")->asString());
    }
    QCOMPARE(read, (std::vector<std::string> { "0", "1", "2", "3", "4" }));

    // A waiting reader is woken by the next event, and ends when the connection goes.
    auto waiting = first->next();
    connection.apply(eventsMakeEvent(HueEvent::Kind::add, { lightItem("late") }));
    QCOMPARE(vrktest::finish(std::move(waiting))->kind, HueEvent::Kind::add);
    auto ending = first->next();
    // The subscriptions outlive the connection here. A pending next() then yields a null event,
    // which readers use as the end of the stream. The local reference to the connection must not
    // be used past this point.
    m_connection.reset();
    QVERIFY(!vrktest::finish(std::move(ending)));
}

// Every subscriber is handed the event the connection applied, not a copy of its own: what waits for readers that
// have stopped is held once however many they are.
void TestEventApplication::subscribersShareOneCopyOfEachEvent()
{
    BridgeConnection &connection = *m_connection;
    auto first = connection.events();
    auto second = connection.events();
    // The addresses are compared further down, because equal contents would not tell a shared
    // event from a copy.
    const auto shared = std::make_shared<const HueEvent>(eventsMakeEvent(HueEvent::Kind::update, { lightItem("a") }));
    connection.apply(shared);
    const std::vector<pellanor::SharedEvent> one = first->takeAvailable();
    const std::vector<pellanor::SharedEvent> other = second->takeAvailable();
    QCOMPARE(one.size(), std::size_t(1));
    QCOMPARE(other.size(), std::size_t(1));
    QCOMPARE(one.front().get(), shared.get());
    QCOMPARE(other.front().get(), shared.get());
}

void TestEventApplication::subscriberThatFallsBehindLosesItsBacklog_data()
{
    QTest::addColumn<bool>("byBytes");
    QTest::newRow("too many events") << false;
    QTest::newRow("too many bytes") << true;
}

// A subscriber that never takes its events holds at most its limit of three; what waits is dropped, the recent
// errors say so, and it is fed again from the next event. Another subscriber loses nothing.
void TestEventApplication::subscriberThatFallsBehindLosesItsBacklog()
{
    QFETCH(bool, byBytes);
    BridgeConnection &connection = *m_connection;
    auto event = [](int i) {
        return eventsMakeEvent(HueEvent::Kind::update, { lightItem(std::to_string(i), eventsBrightness(i)) });
    };
    // The ids used while the limit is tested are one digit long, so each event weighs the same and
    // three times this size has room for exactly three. The 10'000 events beside it keep the count
    // from being the limit that is hit.
    const std::size_t one = heldBytes(event(0));
    auto stalled = connection.events(
        byBytes ? EventBacklog::Limit { .events = 10'000, .bytes = 3 * one } : EventBacklog::Limit { .events = 3 });
    auto reader = connection.events();
    for (int i = 0; i < 3; ++i) {
        connection.apply(event(i));
    }
    // Three is at the limit, not over it, so nothing is dropped or reported yet.
    QCOMPARE(stalled->pendingCount(), std::size_t(3));
    QVERIFY(connection.recentErrors().empty());

    // The fourth event goes over the limit. It is dropped along with the three that waited, hence
    // a count of zero and a message that speaks of 4 events.
    connection.apply(event(3));
    QCOMPARE(stalled->pendingCount(), std::size_t(0));
    QCOMPARE(connection.recentErrors().size(), std::size_t(1));
    QCOMPARE(connection.recentErrors().back().context, u"Events"_s);
    QVERIFY2(connection.recentErrors().back().message.startsWith(
                 u"A reader of the bridge's events fell behind: 4 events ("_s),
        qPrintable(connection.recentErrors().back().message));

    const HueEvent fifth = event(4); // once: an event carries the millisecond it was made
    connection.apply(fifth);
    const std::vector<pellanor::SharedEvent> next = stalled->takeAvailable();
    QCOMPARE(next.size(), std::size_t(1));
    QCOMPARE(*next.front(), fifth);
    QCOMPARE(reader->pendingCount(), std::size_t(5));
}

void TestEventApplication::readersComeAndGoWhileAnEventIsHandedOut_data()
{
    QTest::addColumn<QString>("slot");
    QTest::newRow("each reader ends its own subscription") << u"ends itself"_s;
    QTest::newRow("the first reader ends every other") << u"ends the others"_s;
    QTest::newRow("each reader starts one more") << u"starts one"_s;
}

// A reader's slot runs while the event is handed out and may end its own subscription, end another's, or start a
// new one (a page that closes, or opens another): every reader still there gets the event once, one that has
// gone gets nothing more, and one started meanwhile begins with the next event.
void TestEventApplication::readersComeAndGoWhileAnEventIsHandedOut()
{
    QFETCH(QString, slot);
    BridgeConnection &connection = *m_connection;
    constexpr int count = 8;
    // Sized in full before any slot is connected, so the slots can refer to its elements by index
    // while the others come and go.
    std::vector<std::unique_ptr<EventSubscription>> readers(count);
    std::vector<std::unique_ptr<EventSubscription>> started;
    std::vector<int> calls(count, 0);
    for (int i = 0; i < count; ++i) {
        readers[i] = connection.events();
        // The checks follow apply() directly, so these slots must run inside it, while the
        // connection is still going through its subscriptions. That is what makes ending or adding
        // one here a hard case.
        connect(readers[i].get(), &EventSubscription::eventsAvailable, this, [&, i] {
            ++calls[i];
            if (slot == u"ends itself"_s) {
                // Destroys the sender of the signal being handled, so nothing after this in the
                // slot may touch the reader.
                readers[i].reset();
            } else if (slot == u"ends the others"_s) {
                // Whichever reader is called first removes the other seven, so just one slot may
                // run. Which one it is does not matter to the checks.
                for (int j = 0; j < count; ++j) {
                    if (j != i) {
                        readers[j].reset();
                    }
                }
            } else if (calls[i] == 1) {
                // Held to the first call because a second event is applied later: a reader started
                // then would have nothing pending and fail the check for one event each.
                started.push_back(connection.events());
            }
        });
    }

    connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem("first") }));
    const int reached = int(std::count(calls.begin(), calls.end(), 1));
    QCOMPARE(std::count_if(calls.begin(), calls.end(), [](int n) { return n > 1; }), 0);
    if (slot == u"ends itself"_s) {
        QCOMPARE(reached, count);
        QVERIFY(std::all_of(readers.begin(), readers.end(), [](const auto &r) { return !r; }));
    } else if (slot == u"ends the others"_s) {
        QCOMPARE(reached, 1);
        QCOMPARE(std::count_if(readers.begin(), readers.end(), [](const auto &r) { return bool(r); }), 1);
    } else {
        QCOMPARE(reached, count);
        QCOMPARE(started.size(), std::size_t(count));
        for (const auto &reader : started) {
            QCOMPARE(reader->pendingCount(), std::size_t(0));
        }
        // Those started during the first event now have one pending, and the original eight have
        // both.
        connection.apply(eventsMakeEvent(HueEvent::Kind::update, { lightItem("second") }));
        for (const auto &reader : started) {
            QCOMPARE(reader->pendingCount(), std::size_t(1));
        }
        for (const auto &reader : readers) {
            QCOMPARE(reader->pendingCount(), std::size_t(2));
        }
    }
}

void TestEventApplication::recentErrorsKeepTheNewestFifty()
{
    BridgeConnection &connection = *m_connection;
    // Numbers 0 to 50 make 51 reports, one more than is kept, so "failure 0" is dropped and
    // "failure 1" becomes the oldest.
    for (int i = 0; i < 51; ++i) {
        connection.report(u"failure %1"_s.arg(i), u"Save scene"_s);
    }
    QCOMPARE(connection.recentErrors().size(), std::size_t(50));
    QCOMPARE(connection.recentErrors().front().message, u"failure 1"_s);
    QCOMPARE(connection.recentErrors().back().message, u"failure 50"_s);

    QSignalSpy changed(&connection, &BridgeConnection::recentErrorsChanged);
    // An unknown id must change nothing and send no signal; the single signal counted at the end
    // belongs to the dismissal that follows.
    connection.dismissError(QUuid::createUuid());
    QCOMPARE(connection.recentErrors().size(), std::size_t(50));
    // The id is copied because the dismissal alters the list. Index 1 holds "failure 2", and once
    // that is gone "failure 3" moves into its place.
    const QUuid second = connection.recentErrors()[1].id;
    connection.dismissError(second);
    QCOMPARE(connection.recentErrors().size(), std::size_t(49));
    QCOMPARE(connection.recentErrors()[1].message, u"failure 3"_s);
    QCOMPARE(changed.count(), 1);
}

void TestEventApplication::failedPacedWriteIsReported()
{
    BridgeConnection &connection = *m_connection;
    // update() returns nothing to check here: a write fails later, so the recent errors are where
    // it shows. The context is built from the type's name and the first eight characters of the
    // id; a shorter id, as in the second case, appears whole.
    connection.update(ResourceType::groupedLight, "0a1b2c3d-0000-4000-8000-000000000000", eventsBrightness(5));
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(1)); // the bridge has no such grouped light
    QCOMPARE(connection.recentErrors().front().context, u"Grouped Light 0a1b2c3d"_s);

    m_clock->advance(1s);
    connection.update(ResourceType::light, "x y", eventsBrightness(5)); // not an id: refused before sending
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(2));
    QCOMPARE(connection.recentErrors().back().context, u"Light x y"_s);
}

VRK_TEST_GUILESS_MAIN(TestEventApplication)
#include "TestEventApplication.moc"
