/*
 * Drives a BridgeConnection through its run loop against a simulated bridge: the first sync, the
 * event stream, retries, the failures that end the loop, disconnects and host changes. Requests
 * travel over real sockets and need the Qt event loop, so their effects are awaited with QTRY
 * macros, while retry waits pass only when a test advances its ManualClock. A test therefore waits
 * until a wake-up is scheduled before it moves the clock. Faults are set on the simulator just
 * before the request they are meant to hit, and results are read from the connection's status,
 * problem, recent errors and buckets.
 */
#include <QSignalSpy>
#include <QTest>

#include "support/Json.h"
#include "pellanor/network/HueError.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vrktest::SimulatedBridge;
using Failure = vantrelisk::sim::BridgeSimulator::Failure;
using Status = BridgeConnection::Status;

// Lets a failed QCOMPARE print the status label. The specialization has to come before the first
// comparison of two Status values, and the text is copied with qstrdup because QTest frees the
// returned buffer with delete[].
template <> char *QTest::toString(const BridgeConnection::Status &status)
{
    return qstrdup(status.label().toUtf8().constData());
}

namespace
{

// Must be the id of a light in the simulator's home: the tests change it there and then use the
// result of light(livingCeiling) without a check.
const std::string livingCeiling = "4d665e8f-1dfa-460b-a05c-b9983a432e71";

// Gives the time left until the next scheduled wake-up. With none scheduled it gives the largest
// duration, so a comparison with an expected wait fails instead of reading an empty optional.
Clock::Duration untilWakeUp(const ManualClock &clock)
{
    return clock.nextWakeUp() ? *clock.nextWakeUp() - clock.now() : Clock::Duration::max();
}

}

class TestConnectionRunLoop final : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after every test function and data row, so events one test left posted do
    // not run into the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void syncsThenAppliesTheStream();
    void retriesWithGrowingWaits();
    void streamEndingAfterASyncWaitsTwoSeconds();
    void badAnswerOnResyncKeepsTheMirror_data();
    void badAnswerOnResyncKeepsTheMirror();
    void undrainedStreamIsDroppedAndReadAgain();
    void changedCertificateStopsUntilTrustedAgain();
    void rejectedKeyStops();
    void disconnectEndsAWait();
    void disconnectFromAnEventsReceiver();
    void hostChangesRebuildTheClient();
    void aBridgeThatStopsAnsweringIsTold_data();
    void aBridgeThatStopsAnsweringIsTold();
};

void TestConnectionRunLoop::syncsThenAppliesTheStream()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    QSignalSpy statusChanged(connection.get(), &BridgeConnection::statusChanged);

    connection->connectToBridge();
    // The second call, made while the loop is already running, must change nothing; the single
    // sync and the two status changes counted below would show a second loop.
    connection->connectToBridge();
    QCOMPARE(connection->status(), Status::connecting());
    QTRY_COMPARE(connection->status(), Status::connected());
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    QTRY_VERIFY(connection->v1Config().has_value());
    QCOMPARE(bridge.syncs(), 1);
    // One change to connecting and one to connected.
    QCOMPARE(statusChanged.count(), 2);
    QCOMPARE(connection->status().label(), u"Connected"_s);

    // Safe to send only now that the stream is known to be open, since the change has to arrive as
    // an event: no further sync is due that could fetch it.
    QVERIFY(bridge.sim->changeResource(
        u"light"_s, toQString(livingCeiling), { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    QTRY_COMPARE(connection->light(livingCeiling)->isOn(), false);
    QCOMPARE(connection->eventLog().entries().back().rid, livingCeiling);
}

void TestConnectionRunLoop::retriesWithGrowingWaits()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    // Six failures match the six waits below, so the seventh sync is the first to succeed.
    bridge.sim->failNextRequests(Failure::unavailable, 6);
    connection->connectToBridge();

    // The wait doubles from 2s, and the fifth, which would be 32s, is held at 30s; the second 30s
    // shows that it stays there.
    const std::vector<std::chrono::seconds> waits { 2s, 4s, 8s, 16s, 30s, 30s };
    for (std::size_t n = 0; n < waits.size(); ++n) {
        QTRY_COMPARE(bridge.syncs(), int(n + 1));
        // The bridge can have counted the request before the connection has seen its failure. A
        // scheduled wake-up shows that the failure was handled, so problem and status can be read
        // after it.
        QTRY_VERIFY(clock.hasWakeUps());
        QCOMPARE(connection->problem(), std::optional(BridgeConnection::Problem::unreachable));
        QCOMPARE(connection->status().kind(), Status::Kind::reconnecting);
        QVERIFY(connection->status().label().startsWith(u"Reconnecting\u2026 ("_s));
        QCOMPARE(untilWakeUp(clock), Clock::Duration(waits[n]));
        // The two steps add up to exactly waits[n]: for the first wait, 1999ms and then the last
        // 1ms.
        clock.advance(waits[n] - 1ms);
        QCOMPARE(bridge.syncs(), int(n + 1)); // not a moment early
        clock.advance(1ms);
        QCOMPARE(connection->status().kind(), Status::Kind::reconnecting); // until a sync succeeds
    }
    QTRY_COMPARE(connection->status(), Status::connected());
    QVERIFY(!connection->problem());
    QCOMPARE(bridge.syncs(), 7);
}

void TestConnectionRunLoop::streamEndingAfterASyncWaitsTwoSeconds()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    connection->connectToBridge();
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);

    bridge.sim->closeEventStreams(); // a clean end is a failure too
    QTRY_COMPARE(connection->status(), Status::reconnecting(HueError(HueError::InvalidResponse {}).description()));
    QTRY_VERIFY(clock.hasWakeUps());
    QCOMPARE(untilWakeUp(clock), Clock::Duration(2s));
    clock.advance(2s);
    QTRY_COMPARE(connection->status(), Status::connected());
    // The simulator counts the streams open now, not those ever opened, so the new stream brings
    // the count back to 1. It has to be open before it can be dropped below.
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);

    // A second failure, this time after a good sync. Were the first one still counted, the wait
    // would be 4s, as in retriesWithGrowingWaits.
    bridge.sim->dropEventStreams();
    QTRY_COMPARE(connection->status().kind(), Status::Kind::reconnecting);
    QTRY_VERIFY(clock.hasWakeUps());
    QCOMPARE(untilWakeUp(clock), Clock::Duration(2s)); // the count started again after the good sync
}

void TestConnectionRunLoop::badAnswerOnResyncKeepsTheMirror_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("description");
    // Each description is expected twice, in the reconnecting status and as the message of the
    // recent error.
    QTest::newRow("a page that is not JSON") << Failure::notJson << u"The bridge returned an unexpected response."_s;
    QTest::newRow("unavailable") << Failure::unavailable << u"HTTP 503"_s;
}

// A resync refused or answered by a page that is not JSON must neither empty the home nor read as connected.
void TestConnectionRunLoop::badAnswerOnResyncKeepsTheMirror()
{
    QFETCH(Failure, failure);
    QFETCH(QString, description);
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    connection->connectToBridge();
    QTRY_COMPARE(connection->status(), Status::connected());
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    // The count must be above zero, or the later comparisons would also hold for a home that was
    // empty all along.
    const std::size_t lights = connection->bucket(ResourceType::light).count();
    QVERIFY(lights > 0);

    bridge.sim->dropEventStreams();
    QTRY_COMPARE(connection->problem(), std::optional(BridgeConnection::Problem::unreachable));
    // Set after the drop and before the clock moves, so that the single failure falls on the
    // resync and the sync after it succeeds.
    bridge.sim->failNextRequests(failure, 1);
    clock.advance(untilWakeUp(clock));
    QTRY_COMPARE(connection->status(), Status::reconnecting(description));
    QCOMPARE(connection->problem(), std::optional(BridgeConnection::Problem::unreachable));
    QCOMPARE(connection->bucket(ResourceType::light).count(), lights);
    // The recent errors say why nothing changed.
    QCOMPARE(connection->recentErrors().size(), 1U);
    // The dropped stream added no entry of its own; the only one comes from the failed resync.
    QCOMPARE(connection->recentErrors().back().context, u"Sync"_s);
    QCOMPARE(connection->recentErrors().back().message, description);

    clock.advance(untilWakeUp(clock));
    QTRY_COMPARE(connection->status(), Status::connected());
    QCOMPARE(connection->bucket(ResourceType::light).count(), lights);
}

// Events waiting past the stream's limit drop the stream; the recent errors say why, and everything is read again
// at once, with no wait and no reconnecting status.
void TestConnectionRunLoop::undrainedStreamIsDroppedAndReadAgain()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    // The limit on events is left far out of reach, so it is the limit on bytes that ends the
    // stream.
    connection->setEventBacklogLimit({ .events = 10'000, .bytes = 1 }); // any event is past it
    connection->connectToBridge();
    QTRY_COMPARE(connection->status(), Status::connected());
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    // Created only once the connection is up, so the count of zero below covers just the drop and
    // the resync.
    QSignalSpy statusChanged(connection.get(), &BridgeConnection::statusChanged);

    QVERIFY(bridge.sim->changeResource(u"light"_s, toQString(livingCeiling),
        QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 12.5 } } } }));
    // The first sync and the one that follows the drop. The clock is never advanced here, so the
    // second cannot have come from a retry wait.
    QTRY_COMPARE(bridge.syncs(), 2);
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    QCOMPARE(connection->recentErrors().size(), 1U);
    QCOMPARE(connection->recentErrors().back().context, u"Event stream"_s);
    QVERIFY2(connection->recentErrors().back().message.startsWith(u"Events came faster than they were read"_s),
        qPrintable(connection->recentErrors().back().message));
    QTRY_COMPARE(connection->light(livingCeiling)->brightness(), 12.5); // read again, once the resync's answer is in
    QCOMPARE(connection->status(), Status::connected());
    QCOMPARE(statusChanged.count(), 0);
    QVERIFY(!clock.hasWakeUps());
}

void TestConnectionRunLoop::changedCertificateStopsUntilTrustedAgain()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    connection->connectToBridge();
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);

    const QString replacement = bridge.sim->presentNewCertificate(); // the stream drops; the next sync meets it
    QTRY_VERIFY(clock.hasWakeUps());
    // The dropped stream counts as a first failure, so its wait is 2s; the sync that follows is
    // the one that meets the new certificate.
    clock.advance(2s);
    QTRY_COMPARE(connection->status(), Status::failed(BridgeConnection::certificateChangedMessage));
    QCOMPARE(connection->problem(), std::optional(BridgeConnection::Problem::certificateChanged));
    QVERIFY(!clock.hasWakeUps()); // no retry
    QVERIFY(connection->hasRunTask());
    // Taken while the loop is stopped, so that a higher count later proves a new sync and not just
    // a changed status.
    const int syncs = bridge.syncs();
    connection->connectToBridge(); // the ended loop still counts as present
    QCOMPARE(connection->status(), Status::failed(BridgeConnection::certificateChangedMessage));

    // Starts the loop again by itself: no disconnect or connect is needed, unlike after a rejected
    // key.
    connection->retrustCertificate();
    QTRY_COMPARE(connection->status(), Status::connected());
    QVERIFY(bridge.syncs() > syncs);
    QVERIFY(!connection->problem());
    // The pin now has to be that of the replacement certificate, or the next connection would fail
    // as changed again.
    QTRY_COMPARE(connection->info().certificateSHA256, std::optional(toStdString(replacement)));
}

void TestConnectionRunLoop::rejectedKeyStops()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    connection->connectToBridge();
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);

    QVERIFY(bridge.sim->revokeApplicationKey(bridge.credentials.username));
    // Dropping the stream is what makes the loop sync again, and that sync uses the key just
    // revoked. The order matters: a sync made before the revocation would succeed.
    bridge.sim->dropEventStreams();
    QTRY_VERIFY(clock.hasWakeUps());
    clock.advance(2s);
    QTRY_COMPARE(connection->status(), Status::failed(BridgeConnection::keyRejectedMessage));
    QCOMPARE(connection->problem(), std::optional(BridgeConnection::Problem::keyRejected));
    QVERIFY(!clock.hasWakeUps());

    // Paired again: a disconnect and a connect start a new loop.
    bridge.sim->addApplicationKey(u"unused"_s);
    // The disconnect comes first because a loop that has ended still counts as present and would
    // make connectToBridge do nothing.
    connection->disconnectFromBridge();
    QCOMPARE(connection->status(), Status::disconnected());
    QCOMPARE(connection->problem(), std::optional(BridgeConnection::Problem::keyRejected)); // kept until a sync
    connection->connectToBridge();
    QCOMPARE(connection->status(), Status::connecting());
}

void TestConnectionRunLoop::disconnectEndsAWait()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    bridge.sim->failNextRequests(Failure::unavailable, 1);
    connection->connectToBridge();
    QTRY_VERIFY(clock.hasWakeUps());

    // Takes effect at once: status and run task are checked without returning to the event loop.
    connection->disconnectFromBridge();
    QCOMPARE(connection->status(), Status::disconnected());
    QVERIFY(!connection->hasRunTask());
    // Longer than the longest retry wait of 30s, so any wake-up left behind would be due by now.
    clock.advance(60s);
    QTest::qWait(20); // let a wrongly resumed loop send its request
    QCOMPARE(bridge.syncs(), 1);
    QCOMPARE(connection->status(), Status::disconnected());
}

void TestConnectionRunLoop::disconnectFromAnEventsReceiver()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    connection->connectToBridge();
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    BridgeConnection *raw = connection.get();
    // The receiver runs while the connection is still applying the event, so disconnectFromBridge
    // ends the stream from inside its own handling. Passing raw as the context ties the lambda to
    // the connection's lifetime.
    connect(&connection->bucket(ResourceType::light), &ResourceBucket::rawChanged, raw,
        [raw] { raw->disconnectFromBridge(); });

    QVERIFY(bridge.sim->changeResource(
        u"light"_s, toQString(livingCeiling), { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    QTRY_COMPARE(connection->status(), Status::disconnected());
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 0);
    // The change that set off the disconnect must still have been applied.
    QVERIFY(!connection->light(livingCeiling)->isOn());
}

void TestConnectionRunLoop::hostChangesRebuildTheClient()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    QSignalSpy clientChanged(connection.get(), &BridgeConnection::clientChanged);
    HueClient *before = &connection->client();

    // Setting the same host again must keep the same client object and emit nothing, so the
    // address of the client is compared.
    connection->updateHost(connection->info().host);
    QCOMPARE(&connection->client(), before);
    QCOMPARE(clientChanged.count(), 0);

    // While disconnected, a new host replaces the client at once but does not start a loop.
    connection->updateHost("127.0.0.1:1");
    QCOMPARE(clientChanged.count(), 1);
    QCOMPARE(connection->client().host(), u"127.0.0.1:1"_s);
    QCOMPARE(connection->status(), Status::disconnected());
    QVERIFY(!connection->hasRunTask());

    // On a running connection the loop restarts at the new address.
    connection->updateHost(toStdString(bridge.sim.hostAndPort()));
    connection->connectToBridge();
    QTRY_COMPARE(connection->status(), Status::connected());
    bridge.sim->failNextRequests(Failure::unavailable, 100);
    // The status is back to connecting before updateHost returns, with no call to connectToBridge;
    // the attempt at the new address then fails.
    connection->updateHost("127.0.0.1:1");
    QCOMPARE(connection->status(), Status::connecting());
    QTRY_COMPARE(connection->status().kind(), Status::Kind::reconnecting);
}

// The test class is declared in this source file, so its moc output has to be included here as
// well. The functions defined further down need only their declarations in the class.
VRK_TEST_GUILESS_MAIN(TestConnectionRunLoop)
#include "TestConnectionRunLoop.moc"

void TestConnectionRunLoop::aBridgeThatStopsAnsweringIsTold_data()
{
    QTest::addColumn<QStringList>("requests"); // "GET" or "PUT", made in turn while the bridge is silent
    QTest::addColumn<bool>("refusing"); // the bridge answers them with 503 rather than not at all
    QTest::addColumn<bool>("told");
    // One unanswered read stays below the limit of two, while one unanswered write is enough.
    QTest::newRow("a read unanswered") << QStringList { u"GET"_s } << false << false;
    QTest::newRow("two reads unanswered") << QStringList { u"GET"_s, u"GET"_s } << false << true;
    QTest::newRow("a write unanswered") << QStringList { u"PUT"_s } << false << true;
    // The PUT alone would be enough for the bridge to be reported if a 503 counted as silence.
    QTest::newRow("refusals are answers") << QStringList { u"GET"_s, u"PUT"_s, u"GET"_s } << true << false;
}

// A bridge that has stopped answering, its event stream still open, is said to be not responding once a write or
// two reads in a row went unanswered, and is connected again at its next answer; a bridge that refuses answers.
void TestConnectionRunLoop::aBridgeThatStopsAnsweringIsTold()
{
    QFETCH(QStringList, requests);
    QFETCH(bool, refusing);
    QFETCH(bool, told);
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    connection->connectToBridge();
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    QTRY_COMPARE(connection->status(), Status::connected());
    // One second keeps the silent rows short. It is set once the connection is up, so the first
    // sync is not held to it, and the stream keeps a limit of its own so that it outlasts the
    // requests.
    connection->client().setIdleTimeouts(1000ms, HueClient::streamTimeout);

    if (refusing) {
        // The refusing row mixes reads and writes, so both methods have to be refused.
        bridge.sim->refuseRequests("GET", u"/api/"_s, 503);
        bridge.sim->refuseRequests("PUT", u"/api/"_s, 503);
    } else {
        bridge.sim->setAnswering(false);
    }
    for (const QString &method : requests) {
        const std::optional<JSONValue> body
            = method == u"PUT"_s ? std::optional(JSONValue::object({ { "name", "Attic" } })) : std::nullopt;
        // Each request is awaited before the next is sent, so the unanswered ones follow one
        // another in a row.
        const auto outcome
            = vrktest::awaitTask(connection->client().raw(method.toLatin1(), u"/api/config"_s, body, false));
        QVERIFY(outcome.done);
        QCOMPARE(outcome.error != nullptr, !refusing); // silence fails the request; a refusal is its answer
    }
    const Status notResponding = Status::reconnecting(BridgeConnection::notRespondingMessage);
    // Compared without waiting: the status must already have changed when the last request's task
    // ends.
    QCOMPARE(connection->status(), told ? notResponding : Status::connected());
    QCOMPARE(connection->problem(), told ? std::optional(BridgeConnection::Problem::unreachable) : std::nullopt);
    QCOMPARE(bridge.sim->eventStreamCount(), 1); // the stream is left to its own limit
    if (!told) {
        return;
    }
    QCOMPARE(connection->status().label(), u"Reconnecting\u2026 (The bridge is not responding.)"_s);

    bridge.sim->setAnswering(true);
    // The clock never moves in this test, so the return to connected comes from this one answer
    // and not from a retry.
    QVERIFY(vrktest::awaitTask(connection->client().raw("GET", u"/api/config"_s, std::nullopt, false)).done);
    QCOMPARE(connection->status(), Status::connected());
    QCOMPARE(connection->problem(), std::nullopt);
}
