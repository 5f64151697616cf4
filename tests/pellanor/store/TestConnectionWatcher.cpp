#include <algorithm>
#include <functional>
#include <initializer_list>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "pellanor/store/ConnectionWatcher.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vrktest::SimulatedBridge;

namespace
{

const QString watcherLivingCeiling = u"4d665e8f-1dfa-460b-a05c-b9983a432e71"_s;
const QString watcherLivingRoom = u"e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850"_s;

QJsonObject watcherBrightness(double value)
{
    return { { u"dimming"_s, QJsonObject { { u"brightness"_s, value } } } };
}

std::optional<double> storedBrightness(BridgeConnection &connection, const QString &id)
{
    const JSONValue *stored = connection.bucket(ResourceType::light).find(toStdString(id));
    const JSONValue *value = stored ? stored->findPath("dimming.brightness") : nullptr;
    return value ? value->doubleValue() : std::nullopt;
}

// Lets the event loop run until everything queued so far has been handled and none of `watchers` waits for its
// frame any more, so a watcher that was going to speak has spoken (and what its receivers posted has run): one
// that waits for nothing stays quiet until something changes.
bool settle(std::initializer_list<const ConnectionWatcher *> watchers = {})
{
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&reached] { return reached; })) {
        return false;
    }
    const bool spoken = QTest::qWaitFor([&watchers] {
        return std::ranges::none_of(watchers, [](const ConnectionWatcher *watcher) { return watcher->isPending(); });
    });
    testsupport::drainPostedEvents();
    return spoken;
}

// An update of one member of a light.
HueEvent lightEvent(const QString &light, const std::string &member, JSONValue value)
{
    return HueEvent { .id = "e",
        .kind = HueEvent::Kind::update,
        .creationTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
        .data = JSONArray {
            JSONValue::object({ { "id", toStdString(light) }, { "type", "light" }, { member, std::move(value) } }) } };
}

HueEvent brightnessEvent(const QString &light, double value)
{
    return lightEvent(light, "dimming", JSONValue::object({ { "brightness", value } }));
}

HueEvent lightOn(const QString &light, bool on)
{
    return lightEvent(light, "on", JSONValue::object({ { "on", on } }));
}
}

class TestConnectionWatcher final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void init();
    void burstOfStreamedEventsComesOncePerTurn();
    void eventsAppliedInOneTurnComeOnce();
    void streamComesAtMostOnceAFrame();
    void slowRepaintsSpaceTheStream();
    void watchersOfOneConnectionShareTheirFrames();
    void ownChangeWaitsForNoRest();
    void watcherDeletedByAnotherReceiverIsNotTold();
    void unrelatedTypesAndStateStayQuiet();
    void eventFilterPassesOverOthersButNotWrites();
    void statusChangeComesOnce();
    void quietOnceTheConnectionHasGone();

private:
    // Brightness changes to one light, one each turn of the event loop, until `told` says the stream has been told
    // `times` times: how many changes were applied, and how long it took.
    std::pair<int, qint64> streamUntil(const std::function<int()> &told, int times);

    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
};

std::pair<int, qint64> TestConnectionWatcher::streamUntil(const std::function<int()> &told, int times)
{
    QElapsedTimer streamed;
    streamed.start();
    const QDeadlineTimer failing(std::chrono::seconds(10)); // only a stream that is never told ends here
    int applied = 0;
    while (told() < times && !failing.hasExpired()) {
        m_connection->apply(brightnessEvent(watcherLivingCeiling, 2 + applied++ % 90));
        QCoreApplication::processEvents();
    }
    return { applied, streamed.elapsed() };
}

void TestConnectionWatcher::init()
{
    m_connection.reset();
    m_bridge = std::make_unique<SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_clock = std::make_unique<ManualClock>();
    m_connection = m_bridge->connect(*m_clock);
    m_connection->connectToBridge();
    QTRY_VERIFY(m_connection->status().isConnected());
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
    QVERIFY(settle());
}

void TestConnectionWatcher::burstOfStreamedEventsComesOncePerTurn()
{
    ConnectionWatcher watcher(*m_connection, { ResourceType::light, ResourceType::room });
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);
    QSignalSpy lightChanges(&m_connection->bucket(ResourceType::light), &ResourceBucket::rawChanged);
    // Each turn that applies events must be followed by exactly one `changed()` before the next turn's events.
    int changesSinceSignal = 0;
    int signalsAfterNothing = 0;
    // The room's rename is a change too: on a loaded machine it comes in a turn of its own.
    for (const ResourceType type : { ResourceType::light, ResourceType::room }) {
        connect(&m_connection->bucket(type), &ResourceBucket::rawChanged, this,
            [&changesSinceSignal] { ++changesSinceSignal; });
    }
    connect(&watcher, &ConnectionWatcher::changed, this, [&] {
        signalsAfterNothing += changesSinceSignal == 0 ? 1 : 0;
        changesSinceSignal = 0;
    });

    constexpr int burst = 60;
    for (int step = 1; step <= burst; ++step) {
        QVERIFY(m_bridge->sim->changeResource(u"light"_s, watcherLivingCeiling, watcherBrightness(step)));
    }
    QVERIFY(m_bridge->sim->changeResource(
        u"room"_s, watcherLivingRoom, { { u"metadata"_s, QJsonObject { { u"name"_s, u"Lounge"_s } } } }));
    QTRY_COMPARE(storedBrightness(*m_connection, watcherLivingCeiling), std::optional(double(burst)));
    QTRY_COMPARE(m_connection->room(toStdString(watcherLivingRoom))->name(), "Lounge");
    QVERIFY(settle({ &watcher }));

    QCOMPARE(lightChanges.count(), burst);
    QVERIFY2(changed.count() >= 1 && changed.count() < burst / 2, qPrintable(QString::number(changed.count())));
    QCOMPARE(signalsAfterNothing, 0);
    QCOMPARE(changesSinceSignal, 0);
}

void TestConnectionWatcher::eventsAppliedInOneTurnComeOnce()
{
    ConnectionWatcher watcher(*m_connection, { ResourceType::light });
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    for (int step = 0; step < 20; ++step) {
        JSONValue item = JSONValue::object({ { "id", toStdString(watcherLivingCeiling) }, { "type", "light" },
            { "dimming", JSONValue::object({ { "brightness", double(step) } }) } });
        m_connection->apply(HueEvent {
            .id = "e", .kind = HueEvent::Kind::update, .creationTime = now, .data = JSONArray { std::move(item) } });
    }
    QCOMPARE(changed.count(), 0); // never from inside the change: the view would read half a burst

    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(settle({ &watcher }));
    QCOMPARE(changed.count(), 1);

    m_connection->update(ResourceType::light, toStdString(watcherLivingCeiling),
        JSONValue::object({ { "on", JSONValue::object({ { "on", false } }) } }));
    // A later turn's change is told again; the bridge's own report of it may follow in a turn of its own.
    QTRY_VERIFY(changed.count() >= 2);
}

// Changes each in its own turn, as fast as the loop goes: told at most once a frame, so many changes share each
// telling, and the last of them is told too; a change after a quiet spell is told on the next turn.
void TestConnectionWatcher::streamComesAtMostOnceAFrame()
{
    ConnectionWatcher watcher(*m_connection, { ResourceType::light });
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);
    m_connection->apply(brightnessEvent(watcherLivingCeiling, 1));
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(settle({ &watcher }));

    // What each delivery shows, followed from the start: the last one may come after the stream has stopped.
    double shown = -1;
    connect(&watcher, &ConnectionWatcher::changed, this,
        [&] { shown = storedBrightness(*m_connection, watcherLivingCeiling).value_or(-1); });
    constexpr int frames = 10;
    const auto [applied, elapsed] = streamUntil([&changed] { return int(changed.count()) - 1; }, frames);
    const std::optional<double> last = storedBrightness(*m_connection, watcherLivingCeiling);
    QVERIFY(settle({ &watcher }));
    QCOMPARE(shown, last.value_or(-2)); // the last change is not held back
    // A turn of this loop takes far less than a frame, however loaded the machine: told each turn, the changes
    // would come about as often as they are applied.
    const qsizetype told = changed.count() - 1;
    QVERIFY2(told >= frames && applied > 10 * told,
        qPrintable(u"%1 changes told for %2 applied in %3 ms"_s.arg(told).arg(applied).arg(elapsed)));

    const qsizetype before = changed.count();
    m_connection->apply(brightnessEvent(watcherLivingCeiling, 95));
    QTRY_COMPARE(changed.count(), before + 1);
    QVERIFY(settle({ &watcher }));
    QCOMPARE(changed.count(), before + 1);
}

namespace
{

// Stands in for a widget whose paint takes long: update() only posts the paint, at low priority, to a later turn.
class SlowPainter final : public QObject
{
public:
    void update() { QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority); }
    int painted = 0;
    int cost = 10; // ms

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest) {
            return QObject::event(event);
        }
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < cost) { }
        ++painted;
        return true;
    }
};

}

// Receivers that return at once but whose repaints take 10 ms: the stream is told at most a twentieth of the time, so
// deliveries come at least 200 ms apart, not once a frame.
void TestConnectionWatcher::slowRepaintsSpaceTheStream()
{
    ConnectionWatcher watcher(*m_connection, { ResourceType::light });
    SlowPainter painter;
    connect(&watcher, &ConnectionWatcher::changed, &painter, &SlowPainter::update);
    m_connection->apply(brightnessEvent(watcherLivingCeiling, 1));
    QTRY_COMPARE(painter.painted, 1);
    QVERIFY(settle({ &watcher }));

    const auto [applied, elapsed] = streamUntil([&painter] { return painter.painted - 1; }, 5);
    QVERIFY(settle({ &watcher }));
    const int told = painter.painted - 1;
    // Each repaint is followed by a rest of at least `restPerCost` times its cost: load makes the rests only longer.
    const qint64 spacing = 10 * (ConnectionWatcher::restPerCost + 1);
    QVERIFY2(told >= 5 && told <= elapsed / spacing + 2,
        qPrintable(u"%1 repaints for %2 changes in %3 ms"_s.arg(told).arg(applied).arg(elapsed)));
}

// Two screens of one connection, each with a slow repaint: they are told in the same turn, so their repaints share
// one pass, and the pair of them is spaced as one.
void TestConnectionWatcher::watchersOfOneConnectionShareTheirFrames()
{
    ConnectionWatcher lights(*m_connection, { ResourceType::light });
    ConnectionWatcher rooms(*m_connection, { ResourceType::light, ResourceType::room });
    SlowPainter first;
    SlowPainter second;
    connect(&lights, &ConnectionWatcher::changed, &first, &SlowPainter::update);
    connect(&rooms, &ConnectionWatcher::changed, &second, &SlowPainter::update);
    // A marker posted when the first is told has not been handled yet when the second is told.
    int apart = 0;
    int together = 0;
    bool markerHandled = true;
    connect(&lights, &ConnectionWatcher::changed, this, [&] {
        markerHandled = false;
        QMetaObject::invokeMethod(
            this, [&] { markerHandled = true; }, Qt::QueuedConnection);
    });
    connect(&rooms, &ConnectionWatcher::changed, this, [&] { ++(markerHandled ? apart : together); });

    const auto [applied, elapsed] = streamUntil([&together] { return together; }, 5);
    QVERIFY(settle({ &lights, &rooms }));
    QCOMPARE(apart, 0);
    QVERIFY(together >= 5);
    QCOMPARE(first.painted, second.painted);
    const qint64 spacing = 20 * (ConnectionWatcher::restPerCost + 1);
    QVERIFY2(together <= elapsed / spacing + 2, qPrintable(u"%1 frames in %2 ms"_s.arg(together).arg(elapsed)));
}

// Lets the loop handle what is queued so far: far less than any rest.
bool nextTurns()
{
    int reached = 0;
    for (int turn = 0; turn < 3; ++turn) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { ++reached; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return reached > turn; })) {
            return false;
        }
    }
    return true;
}

// After a costly frame the stream rests, but what the user changed comes on the next turns: an optimistic value,
// and the bridge's first report after the user's write. Later reports of the same light wait for the rest again.
void TestConnectionWatcher::ownChangeWaitsForNoRest()
{
    m_connection->disconnectFromBridge(); // only the events applied here arrive
    ConnectionWatcher watcher(*m_connection, { ResourceType::light });
    SlowPainter painter;
    painter.cost = 60; // a rest of over half a second
    connect(&watcher, &ConnectionWatcher::changed, &painter, &SlowPainter::update);
    m_connection->apply(brightnessEvent(watcherLivingCeiling, 1));
    QTRY_COMPARE(painter.painted, 1);
    QVERIFY(nextTurns());
    QVERIFY(watcher.isResting());

    m_connection->apply(brightnessEvent(watcherLivingCeiling, 2)); // the stream's: waits
    QVERIFY(nextTurns());
    QCOMPARE(painter.painted, 1);
    m_connection->update(ResourceType::light, toStdString(watcherLivingCeiling),
        JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 40 } }) } }));
    QVERIFY(nextTurns());
    QCOMPARE(painter.painted, 2);
    QVERIFY(watcher.isResting());

    HueEvent report = lightOn(watcherLivingCeiling, false); // the bridge's report, with news of its own: told too
    report.data.front().set("dimming", JSONValue::object({ { "brightness", 40 } }));
    m_connection->apply(report);
    QVERIFY(nextTurns());
    QCOMPARE(painter.painted, 3);
    m_connection->apply(lightOn(watcherLivingCeiling, true)); // a later report: the stream's again
    QVERIFY(nextTurns());
    QCOMPARE(painter.painted, 3);
    QTRY_COMPARE(painter.painted, 4); // after the rest
}

// A screen told first may close another screen of the same connection, taking its watcher with it.
void TestConnectionWatcher::watcherDeletedByAnotherReceiverIsNotTold()
{
    ConnectionWatcher first(*m_connection, { ResourceType::light });
    auto second = std::make_unique<ConnectionWatcher>(*m_connection, std::vector<ResourceType> { ResourceType::light });
    QSignalSpy secondChanged(second.get(), &ConnectionWatcher::changed);
    int firstTold = 0;
    connect(&first, &ConnectionWatcher::changed, this, [&] {
        ++firstTold;
        second.reset();
    });
    m_connection->apply(brightnessEvent(watcherLivingCeiling, 40));
    QTRY_COMPARE(firstTold, 1);
    QCOMPARE(secondChanged.count(), 0);

    ConnectionWatcher third(*m_connection, { ResourceType::light }); // the clock goes on for the others
    QSignalSpy thirdChanged(&third, &ConnectionWatcher::changed);
    m_connection->apply(brightnessEvent(watcherLivingCeiling, 41));
    QTRY_COMPARE(thirdChanged.count(), 1);
    QCOMPARE(firstTold, 2);
}

void TestConnectionWatcher::unrelatedTypesAndStateStayQuiet()
{
    ConnectionWatcher watcher(*m_connection, { ResourceType::scene }, ConnectionWatcher::Aspect::problem);
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);

    QVERIFY(m_bridge->sim->changeResource(u"light"_s, watcherLivingCeiling, watcherBrightness(33)));
    QTRY_COMPARE(storedBrightness(*m_connection, watcherLivingCeiling), std::optional(33.0));
    m_connection->report(u"Something failed."_s, u"Testing"_s); // recent errors, not followed
    QVERIFY(settle({ &watcher }));
    QCOMPARE(changed.count(), 0);
}

void TestConnectionWatcher::eventFilterPassesOverOthersButNotWrites()
{
    std::string other;
    for (const auto &[id, json] : m_connection->bucket(ResourceType::light).raw()) {
        if (id != toStdString(watcherLivingCeiling)) {
            other = id;
        }
    }
    QVERIFY(!other.empty());
    ConnectionWatcher watcher(*m_connection, { ResourceType::light });
    std::vector<std::string> seen;
    watcher.setEventFilter([&seen](const HueEvent &event) {
        const std::string *id = event.data.at(0).find("id")->asString();
        seen.push_back(*id);
        return *id == toStdString(watcherLivingCeiling);
    });
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);

    // Through the bridge's own event stream: a storm about another light costs no frame.
    for (int step = 1; step <= 5; ++step) {
        QVERIFY(m_bridge->sim->changeResource(u"light"_s, toQString(other), watcherBrightness(10 + step)));
    }
    QTRY_COMPARE(storedBrightness(*m_connection, toQString(other)), std::optional(15.0));
    QVERIFY(settle({ &watcher }));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!seen.empty());
    QVERIFY(std::ranges::all_of(seen, [&](const std::string &id) { return id == other; }));

    QVERIFY(m_bridge->sim->changeResource(u"light"_s, watcherLivingCeiling, watcherBrightness(44)));
    QTRY_COMPARE(changed.count(), 1);

    // A change no event brings is always followed, whatever it touches.
    m_connection->update(ResourceType::light, other, JSONValue::object({ { "on", JSONValue::object({ { "on", false } }) } }));
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(settle({ &watcher }));
    QCOMPARE(changed.count(), 2);
}

void TestConnectionWatcher::statusChangeComesOnce()
{
    ConnectionWatcher watcher(*m_connection, {},
        ConnectionWatcher::Aspect::status | ConnectionWatcher::Aspect::problem | ConnectionWatcher::Aspect::info);
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);

    m_connection->disconnectFromBridge();
    QCOMPARE(m_connection->status(), BridgeConnection::Status::disconnected());
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(settle({ &watcher }));
    QCOMPARE(changed.count(), 1);
}

void TestConnectionWatcher::quietOnceTheConnectionHasGone()
{
    ConnectionWatcher watcher(*m_connection, { ResourceType::light }, ConnectionWatcher::Aspect::status);
    QSignalSpy changed(&watcher, &ConnectionWatcher::changed);

    m_connection->disconnectFromBridge(); // queues a delivery
    m_connection.reset(); // and its watchers' clock with it
    QVERIFY(settle());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(watcher.connection(), nullptr);
}

VRK_TEST_GUILESS_MAIN(TestConnectionWatcher)
#include "TestConnectionWatcher.moc"
