/*
 * Runs a complete streaming session against a simulated bridge: activating an area, the DTLS
 * handshake, streaming, recovery and release. Each test builds a StreamingBridge, starts its
 * session and then watches three sides: the session's phase, the requests the simulator received
 * and the datagrams it decoded. Timeouts, pauses and polls follow the fixture's own clock, which
 * the tests advance by hand. Network traffic still needs the real event loop, hence the QTRY
 * macros wherever a result has to arrive first.
 */
#include <QSignalSpy>
#include <QTest>

#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/entertainment/EntertainmentTestSupport.h"
#include "pellanor/entertainment/HueDTLSConnection.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using enttest::StreamingBridge;
using enttest::tvArea;
using Phase = EntertainmentSession::Phase;

// Lets a failed QCOMPARE print the phase's label and text. Qt Test frees the returned string with
// delete[], so it must come from qstrdup. The specialisation has to stand before the first
// comparison of phases.
template <> char *QTest::toString(const EntertainmentSession::Phase &phase)
{
    return qstrdup((phase.label() + u" / "_s + phase.text()).toUtf8().constData());
}

namespace
{

std::shared_ptr<SolidColorRenderer> red()
{
    return std::make_shared<SolidColorRenderer>(RGB { 1, 0, 0 });
}

// Records every phase the session passes through.
struct PhaseLog
{
    // The phase at the time of construction is not entered, so a log begins with the first change.
    QList<Phase> phases;
    Phase last;
    QMetaObject::Connection connection;

    explicit PhaseLog(EntertainmentSession &session)
        : last(session.phase())
    {
        // The signal is also handled when the phase is the same as before, so repeats are filtered
        // out by comparing with the last one seen.
        connection = QObject::connect(&session, &EntertainmentSession::changed, &session, [this, &session] {
            if (!(last == session.phase())) {
                last = session.phase();
                phases.append(last);
            }
        });
    }
    // The lambda holds a pointer to this log, so the connection must end with the log and not with
    // the longer-lived session.
    ~PhaseLog() { QObject::disconnect(connection); }
};

// The first channel of the newest datagram the simulator decoded.
std::optional<vantrelisk::sim::StreamFrame::Channel> newestFirstChannel(StreamingBridge &fixture)
{
    const auto frames = fixture.endpoint().frames();
    // Before the first datagram there is nothing to report; callers inside QTRY_COMPARE simply try
    // again.
    if (frames.isEmpty() || frames.last().channels.isEmpty()) {
        return std::nullopt;
    }
    return frames.last().channels.first();
}

// Reduces phases to their kinds, so that an expected sequence need not repeat texts or attempt
// numbers.
QList<Phase::Kind> kinds(const QList<Phase> &phases)
{
    QList<Phase::Kind> result;
    for (const Phase &phase : phases) {
        result.append(phase.kind());
    }
    return result;
}

}

class TestEntertainmentSession final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void streamsTheAreaAndReleasesItAtStop();
    void ambientEffectMovesTheLights();
    void refusesToStartWithoutAKeyOrChannels_data();
    void refusesToStartWithoutAKeyOrChannels();
    void failedStartReleasesTheAreaAndShowsTheError();
    void startOnAnAreaHeldByAnotherAppNamesIt();
    void startingAnotherAreaStopsTheFirst();
    void sameAreaOnlySwapsTheRenderer();
    void watchdogReopensAStreamTheBridgeEnded();
    void dtlsAlertWhileStreamingReconnectsAtOnce();
    void takeoverEndsWithoutRelease();
    void unreachableBridgeGivesUpAfterSixAttempts();
    void silentBridgeTimesOutTheHandshake();
    void stopWhileActivatingKeepsNothingOfTheRun();
    void stopSynchronouslyReleasesFromAWorker();
    void stopSynchronouslyReturnsWhenTheBridgeNeverAnswers();
    void brightnessCapReachesTheStream();
};

// The full normal course, from start to release, seen from both the session and the bridge.
void TestEntertainmentSession::streamsTheAreaAndReleasesItAtStop()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    EntertainmentSession &session = *fixture.session;
    PhaseLog log(session);
    // With the default cap, red would arrive at half strength, as brightnessCapReachesTheStream()
    // shows; full values make the frame check below simple.
    session.setBrightnessCap(1.0);

    // finish() waits for the coroutine, and start() ends only when the stream is up or has failed,
    // so the phase can be compared at once.
    vrktest::finish(session.start(fixture.area(), red()));
    QCOMPARE(session.phase(), Phase::streaming());
    QCOMPARE(kinds(log.phases),
        (QList<Phase::Kind> { Phase::Kind::activating, Phase::Kind::handshaking, Phase::Kind::streaming }));
    QVERIFY(session.handshakeMs().has_value());
    QVERIFY(session.startedAt().has_value());
    QCOMPARE(session.channels().size(), std::size_t(5));

    // The simulator decodes full-red datagrams on all five channels and moves the lights.
    QTRY_VERIFY(fixture.endpoint().frames().size() >= 10);
    const vantrelisk::sim::StreamFrame frame = fixture.endpoint().frames().last();
    QCOMPARE(frame.areaId, QString::fromStdString(tvArea));
    QCOMPARE(frame.channels.size(), 5);
    // A full component of 1.0 is sent as 65535, the largest 16-bit value.
    QCOMPARE(frame.channels.first(), (vantrelisk::sim::StreamFrame::Channel { .id = 0, .a = 65535, .b = 0, .c = 0 }));
    QCOMPARE(fixture.endpoint().badMessages(), 0);
    QVERIFY(fixture.endpoint().appliedFrames() > 0);
    QTRY_COMPARE(session.liveColors().size(), std::size_t(5));
    QCOMPARE(session.liveColors().at(4), (RGB { 1, 0, 0 }));
    QTRY_VERIFY(session.stats().framesSent > 0);
    QCOMPARE(fixture.cachedStatus(), std::optional<std::string>("active"));

    vrktest::finish(session.stop());
    QCOMPARE(session.phase(), Phase::idle());
    // Exactly one release is sent, and afterwards the simulator has no active area.
    QCOMPARE(fixture.areaActions("stop"), 1);
    QVERIFY(session.liveColors().empty());
    QVERIFY(!session.startedAt().has_value());
    QCOMPARE(fixture.endpoint().activeArea(), std::nullopt);
}

void TestEntertainmentSession::ambientEffectMovesTheLights()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    const QString frontLight = u"4bc57aaf-4bf0-4ce0-8ab9-31ab4201c339"_s; // behind channels 0 to 2
    const QJsonObject before = *fixture.bridge.sim->resource(u"light"_s, frontLight);

    vrktest::finish(fixture.session->start(
        fixture.area(), std::make_shared<AmbientRenderer>(AmbientEffect::rainbowSweep, AmbientParameters {})));
    // The stream rate with this effect is 50 frames a second, twice what the lights follow.
    QCOMPARE(fixture.session->streamRate(), 50.0);
    QTRY_VERIFY(fixture.endpoint().frames().size() >= 50);
    QTRY_VERIFY(fixture.bridge.sim->resource(u"light"_s, frontLight)->value(u"color"_s) != before.value(u"color"_s));
    // The bridge's lights follow at most 25 times a second, whatever the stream rate.
    const auto frames = fixture.endpoint().frames();
    const qint64 span = frames.last().arrivalMs - frames.first().arrivalMs;
    // At 25 a second, one frame is applied per 40 ms, plus the first. Fifty frames spread over 980
    // ms allow 980 / 40 + 1 = 25.
    QVERIFY(fixture.endpoint().appliedFrames() <= span / 40 + 1);
    QCOMPARE(fixture.endpoint().badMessages(), 0);

    vrktest::finish(fixture.session->stop());
    QCOMPARE(fixture.endpoint().activeArea(), std::nullopt);
    // The session is finished at this point, but the bridge's report of the new status may still
    // be on its way.
    QTRY_COMPARE(fixture.cachedStatus(), std::optional<std::string>("inactive"));
}

void TestEntertainmentSession::refusesToStartWithoutAKeyOrChannels_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("clientKey");
    QTest::addColumn<bool>("withChannels");
    QTest::addColumn<QString>("text");
    // The expected texts are taken from the failure types themselves, so rewording a message does
    // not break the test.
    const QString missing
        = EntertainmentSession::Failure(EntertainmentSession::Failure::MissingClientKey {}).description();
    QTest::newRow("no key") << false << QString() << true << missing;
    // A key that cannot be decoded from hex, through an odd number of digits or foreign letters,
    // is reported like a missing one.
    QTest::newRow("odd length") << true << u"abc"_s << true << missing;
    QTest::newRow("not hex") << true << u"zz00"_s << true << missing;
    QTest::newRow("no channels")
        << true << QString() << false
        << EntertainmentSession::Failure(EntertainmentSession::Failure::NoChannels {}).description();
}

void TestEntertainmentSession::refusesToStartWithoutAKeyOrChannels()
{
    QFETCH(bool, withKey);
    QFETCH(QString, clientKey);
    QFETCH(bool, withChannels);
    QFETCH(QString, text);
    StreamingBridge fixture;
    // An empty key column passes no key of its own and leaves the choice to the fixture; withKey
    // decides whether there is a key at all.
    QVERIFY(fixture.start(clientKey.isEmpty() ? std::nullopt : std::optional(clientKey.toStdString()), withKey));
    EntertainmentConfiguration area = fixture.area();
    if (!withChannels) {
        // Changes just the local copy that is handed to start(), not the simulator's area.
        area.channels.reset();
    }
    // Forgets the requests made while setting up, so that the counts below belong to start()
    // alone.
    fixture.bridge.sim->clearRequests();

    vrktest::finish(fixture.session->start(area, red()));
    QCOMPARE(fixture.session->phase(), Phase::failed(text));
    QCOMPARE(fixture.session->lastError(), std::optional(text));
    // Both conditions are checked before any traffic: the area is not activated and the
    // application id is not fetched.
    QCOMPARE(fixture.bridge.count(u"PUT"_s, u"/clip/v2"_s), 0);
    QCOMPARE(fixture.bridge.count(u"GET"_s, u"/auth/v1"_s), 0);
}

void TestEntertainmentSession::failedStartReleasesTheAreaAndShowsTheError()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    // Refuses a single start, so that the second run below can succeed.
    fixture.endpoint().refuseStarts(1);

    vrktest::finish(fixture.session->start(fixture.area(), red()));
    QCOMPARE(fixture.session->phase().kind(), Phase::Kind::failed);
    // Just the beginning is compared, since the rest of the text comes from the refusal itself.
    QVERIFY2(fixture.session->phase().text().startsWith(u"HTTP 503"_s), qPrintable(fixture.session->phase().text()));
    QCOMPARE(fixture.session->lastError(), std::optional(fixture.session->phase().text()));
    // The area is released even though its activation was refused.
    QCOMPARE(fixture.areaActions("stop"), 1);

    // The application id is fetched once per session, also across runs.
    vrktest::finish(fixture.session->start(fixture.area(), red()));
    QCOMPARE(fixture.session->phase(), Phase::streaming());
    // A successful start clears the error of the earlier run.
    QCOMPARE(fixture.session->lastError(), std::nullopt);
    QCOMPARE(fixture.bridge.count(u"GET"_s, u"/auth/v1"_s), 1);
    vrktest::finish(fixture.session->stop());
}

void TestEntertainmentSession::startOnAnAreaHeldByAnotherAppNamesIt()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    // Makes the simulator report the area as in use by a foreign application id.
    fixture.bridge.sim->changeResource(u"entertainment_configuration"_s, QString::fromStdString(tvArea),
        QJsonObject { { u"status"_s, u"active"_s },
            { u"active_streamer"_s,
                QJsonObject { { u"rid"_s, u"0123456789abcdef"_s }, { u"rtype"_s, u"auth_v1"_s } } } });
    // The change has to reach the cached resources first, or start() could be given an area that
    // still looks free.
    QTRY_COMPARE(fixture.cachedStatus(), std::optional<std::string>("active"));

    vrktest::finish(fixture.session->start(fixture.area(), red()));
    // The message shows the first eight characters of the id: 0123456789abcdef becomes 01234567.
    QCOMPARE(fixture.session->phase(),
        Phase::failed(u"Another app (application 01234567) is already streaming to this area."_s));
}

void TestEntertainmentSession::startingAnotherAreaStopsTheFirst()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    vrktest::finish(fixture.session->start(fixture.area(), red()));
    QCOMPARE(fixture.session->phase(), Phase::streaming());

    // A second area of the same lights, as a copy of the first under another id.
    QJsonObject copy = *fixture.bridge.sim->resource(u"entertainment_configuration"_s, QString::fromStdString(tvArea));
    const QString otherID = u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"_s;
    // The first area is streaming when it is copied, so the copy must lose its active status and
    // its streamer or it would look occupied.
    copy.insert(u"id"_s, otherID);
    copy.insert(u"status"_s, u"inactive"_s);
    copy.remove(u"active_streamer"_s);
    fixture.bridge.sim->addResource(copy);
    // The new area arrives as an update; until then the lookup returns one with an empty id.
    QTRY_VERIFY(!fixture.area(otherID.toStdString()).id.empty());

    // Created after the first run has started, so the log holds just the change from one area to
    // the other.
    PhaseLog log(*fixture.session);
    vrktest::finish(fixture.session->start(fixture.area(otherID.toStdString()), red()));
    // The first area is stopped completely, down to idle, before the second is activated.
    QCOMPARE(kinds(log.phases),
        (QList<Phase::Kind> { Phase::Kind::stopping, Phase::Kind::idle, Phase::Kind::activating,
            Phase::Kind::handshaking, Phase::Kind::streaming }));
    QCOMPARE(fixture.areaActions("stop"), 1);
    QCOMPARE(fixture.session->configurationID(), std::optional(otherID.toStdString()));
    // Frames of the first area may still be the newest ones, so this waits for one that carries
    // the other id.
    QTRY_VERIFY(!fixture.endpoint().frames().isEmpty() && fixture.endpoint().frames().last().areaId == otherID);
    vrktest::finish(fixture.session->stop());
}

void TestEntertainmentSession::sameAreaOnlySwapsTheRenderer()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    fixture.session->setBrightnessCap(1.0);
    vrktest::finish(fixture.session->start(fixture.area(), red()));
    fixture.bridge.sim->clearRequests();

    // The area is the same one that is already streaming, so just the renderer changes; the zero
    // requests below show that nothing is activated again.
    vrktest::finish(fixture.session->start(fixture.area(), std::make_shared<SolidColorRenderer>(RGB { 0, 0, 1 })));
    QCOMPARE(fixture.session->phase(), Phase::streaming());
    QCOMPARE(fixture.bridge.sim->requests().size(), 0);
    // Blue arriving in the third component proves that the new renderer feeds the running stream.
    QTRY_COMPARE(newestFirstChannel(fixture),
        std::optional(vantrelisk::sim::StreamFrame::Channel { .id = 0, .a = 0, .b = 0, .c = 65535 }));
    vrktest::finish(fixture.session->stop());
}

void TestEntertainmentSession::watchdogReopensAStreamTheBridgeEnded()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    EntertainmentSession &session = *fixture.session;
    vrktest::finish(session.start(fixture.area(), red()));

    // Ends the stream without a DTLS alert, so the session can notice it only through the area's
    // status.
    fixture.endpoint().endStream();
    // The polls below must already see the inactive status; otherwise they would not count towards
    // the limit.
    QTRY_COMPARE(fixture.cachedStatus(), std::optional<std::string>("inactive"));
    // Three polls, one second apart, are tolerated. The fourth one reopens the stream, so a brief
    // wrong status does not interrupt it.
    for (int poll = 0; poll < 3; ++poll) {
        fixture.clock.advance(1s);
        QCOMPARE(session.phase(), Phase::streaming());
    }
    fixture.clock.advance(1s);
    QCOMPARE(session.phase(), Phase::reconnecting(1, EntertainmentSession::bridgeEndedMessage));
    QCOMPARE(session.phase().label(), u"Reconnecting (attempt 1)…"_s);
    QCOMPARE(session.reconnects(), 1);

    // The clock is not moved again, so the first attempt must begin without a pause.
    QTRY_COMPARE(session.phase(), Phase::streaming());
    // One handshake from the start and one from the reopening.
    QCOMPARE(fixture.endpoint().handshakes(), 2);
    // The list still holds the frames from before the interruption, so growth beyond this count is
    // what shows a live stream.
    const auto frames = fixture.endpoint().frames().size();
    QTRY_VERIFY(fixture.endpoint().frames().size() > frames + 5);
    vrktest::finish(session.stop());
}

void TestEntertainmentSession::dtlsAlertWhileStreamingReconnectsAtOnce()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    EntertainmentSession &session = *fixture.session;
    vrktest::finish(session.start(fixture.area(), red()));

    // This time the end comes with an alert. The clock stays still, so the reconnect cannot depend
    // on the status poll.
    fixture.endpoint().endStream(true);
    QTRY_COMPARE(session.reconnects(), 1);
    // The reason for the interruption can be read although the session recovers from it.
    QVERIFY(session.lastError().has_value());
    QTRY_COMPARE(session.phase(), Phase::streaming());
    QCOMPARE(fixture.endpoint().handshakes(), 2);
    vrktest::finish(session.stop());
}

void TestEntertainmentSession::takeoverEndsWithoutRelease()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    EntertainmentSession &session = *fixture.session;
    vrktest::finish(session.start(fixture.area(), red()));

    fixture.endpoint().takeOver(u"another-application"_s);
    QTRY_VERIFY(fixture.area().activeStreamer && fixture.area().activeStreamer->rid == "another-application");
    // A single poll is enough here, whereas an inactive status is tolerated for three.
    fixture.clock.advance(1s);
    QTRY_COMPARE(session.phase(), Phase::failed(EntertainmentSession::takeoverMessage));
    QCOMPARE(session.lastError(), std::optional(EntertainmentSession::takeoverMessage));
    // A stop would end the other application's stream, so the area is left alone.
    QCOMPARE(fixture.areaActions("stop"), 0);
}

void TestEntertainmentSession::unreachableBridgeGivesUpAfterSixAttempts()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    EntertainmentSession &session = *fixture.session;
    vrktest::finish(session.start(fixture.area(), red()));

    // Pauses of 1, 2, 4, 8 and 8 s between the attempts, on the session's clock. A pause begins only once an
    // attempt's refusal has come back over the network, so each count of sleeps is taken before its attempt.
    const std::vector<int> pauses { 1, 2, 4, 8, 8 };
    // The count of sleeps of this length before the trouble begins; the loop waits until it has
    // grown.
    int sleeps = fixture.clock.requests(std::chrono::seconds(pauses[0]));
    // Far more refusals than the session makes attempts, so none of them can succeed.
    fixture.endpoint().refuseStarts(100);
    // The alert triggers the first attempt at once, without a pause before it.
    fixture.endpoint().endStream(true);
    QTRY_COMPARE(session.reconnects(), 1);
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        const auto pause = std::chrono::seconds(pauses[i]);
        // Advancing the clock before the session sleeps would be lost on it, so the loop waits for
        // the request in real time, for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.clock.requests(pause) > sleeps, 20'000);
        QVERIFY(session.lastError() && session.lastError()->startsWith(u"HTTP 503"_s));
        const int before = session.reconnects();
        // One millisecond short of the pause nothing may happen yet, which pins its exact length.
        fixture.clock.advance(pause - 1ms);
        QCOMPARE(session.reconnects(), before);
        if (i + 1 < pauses.size()) {
            // Must be read before the next attempt starts. For the second pause of 8 s the count
            // already includes the first, so the loop waits for it to rise from there.
            sleeps = fixture.clock.requests(std::chrono::seconds(pauses[i + 1]));
        }
        fixture.clock.advance(1ms); // the next attempt starts within this call
        QCOMPARE(session.reconnects(), before + 1);
    }
    QTRY_COMPARE(session.phase().kind(), Phase::Kind::failed);
    QVERIFY2(session.phase().text().startsWith(u"Lost the stream: HTTP 503"_s), qPrintable(session.phase().text()));
    // The immediate attempt and one after each of the five pauses make six.
    QCOMPARE(session.reconnects(), 6);
    // Giving up releases the area once, although the attempts themselves were refused.
    QCOMPARE(fixture.areaActions("stop"), 1);
}

void TestEntertainmentSession::silentBridgeTimesOutTheHandshake()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    // The simulator stops answering handshakes, so nothing but the timeout can end the wait.
    fixture.endpoint().setSilent(true);
    auto outcome = std::make_shared<bool>(false);
    // start() is not awaited here, because the test has to act while it is still running. The
    // lambda takes its values as parameters, which are copied into the coroutine; captures would
    // be gone with the temporary lambda at the first suspension.
    [](EntertainmentSession *session, EntertainmentConfiguration area, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await session->start(std::move(area), red());
        *done = true;
    }(fixture.session.get(), fixture.area(), outcome);
    // The clock may move only once the handshake has begun, so that its timeout is already
    // running.
    QTRY_COMPARE(fixture.session->phase(), Phase::handshaking());
    fixture.clock.advance(EntertainmentSession::handshakeTimeout);
    QTRY_VERIFY(*outcome);
    const QString timeout = HueDTLSConnection::ConnectError(HueDTLSConnection::ConnectError::Timeout {}).description();
    QCOMPARE(fixture.session->phase(), Phase::failed(timeout));
    // The area was activated before the handshake, so the timeout has to release it.
    QCOMPARE(fixture.areaActions("stop"), 1);
}

void TestEntertainmentSession::stopWhileActivatingKeepsNothingOfTheRun()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    // Slow responses keep start() waiting in the activation long enough for stop() to get in
    // between.
    fixture.bridge.sim->setResponseDelay(200);
    auto started = std::make_shared<bool>(false);
    [](EntertainmentSession *session, EntertainmentConfiguration area, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await session->start(std::move(area), red());
        *done = true;
    }(fixture.session.get(), fixture.area(), started);
    // QCoro tasks begin running at the call, so the phase has changed before control returns here.
    QCOMPARE(fixture.session->phase(), Phase::activating());

    vrktest::finish(fixture.session->stop());
    // The interrupted start() must return as well, and must not overwrite the idle phase when its
    // late answer arrives.
    QTRY_VERIFY(*started);
    QCOMPARE(fixture.session->phase(), Phase::idle());
    // No handshake may follow an activation that was stopped.
    QCOMPARE(fixture.endpoint().handshakes(), 0);
    QVERIFY(!fixture.session->startedAt().has_value());
    QVERIFY(!fixture.clock.hasWakeUps()); // no watchdog
}

void TestEntertainmentSession::stopSynchronouslyReleasesFromAWorker()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    vrktest::finish(fixture.session->start(fixture.area(), red()));

    // The simulator shares the blocked main thread here, so the release lands once the wait is over.
    fixture.session->stopSynchronously(300ms);
    // The session is idle as soon as the call returns, whether or not the bridge has answered.
    QCOMPARE(fixture.session->phase(), Phase::idle());
    // Waiting here runs the event loop again, which lets the simulator take in the request sent by
    // the worker.
    QTRY_COMPARE(fixture.areaActions("stop"), 1);
    QCOMPARE(fixture.endpoint().activeArea(), std::nullopt);

    // Nothing runs any more: a second quit and a stop in idle send nothing.
    fixture.session->stopSynchronously(1500ms);
    vrktest::finish(fixture.session->stop());
    QCOMPARE(fixture.areaActions("stop"), 1);
}

void TestEntertainmentSession::stopSynchronouslyReturnsWhenTheBridgeNeverAnswers()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    vrktest::finish(fixture.session->start(fixture.area(), red()));
    // The answer takes a minute, far longer than the limit passed below, so returning early
    // depends on that limit alone.
    fixture.bridge.sim->setResponseDelay(60'000);

    fixture.session->stopSynchronously(200ms);
    QCOMPARE(fixture.session->phase(), Phase::idle());
}

void TestEntertainmentSession::brightnessCapReachesTheStream()
{
    StreamingBridge fixture;
    QVERIFY(fixture.start());
    vrktest::finish(fixture.session->start(fixture.area(), red()));
    // Without a cap set by the test, full red arrives at half strength: 0.5 * 65535 = 32767.5,
    // rounded to 32768. As long as no frame has come, the default channel makes the comparison
    // fail and try again.
    QTRY_COMPARE(newestFirstChannel(fixture).value_or(vantrelisk::sim::StreamFrame::Channel {}).a, quint16(32768));

    // Changes the cap while the stream runs. The session keeps the value 1.7 as given, but the
    // sent component stops at 65535; 1.7 times that would not fit into 16 bits.
    fixture.session->setBrightnessCap(1.7);
    QCOMPARE(fixture.session->brightnessCap(), 1.7);
    QTRY_COMPARE(newestFirstChannel(fixture).value_or(vantrelisk::sim::StreamFrame::Channel {}).a, quint16(65535));
    vrktest::finish(fixture.session->stop());
}

// The macro supplies main() without a GUI. The .moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
VRK_TEST_GUILESS_MAIN(TestEntertainmentSession)
#include "TestEntertainmentSession.moc"
