/*
 * Runs actions through a real runner and connection against simulated bridges, then compares the
 * requests that arrived there with the expected ones. Before each test, and each row of a table, a
 * bridge is started, connected and synced, and a runner is made on top; afterwards they are taken
 * down in reverse. Pauses run on a manual clock, so a retry or a poll goes ahead when a test moves
 * the time, while network answers still need the event loop. The later tests destroy the runner,
 * its context or a connection in the middle of a run to check how the waiting run ends.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "features/integration/IntegrationSupport.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacActionRunner.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueError.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::ManualClock;
using vrktest::SimulatedBridge;
namespace home = vrktest::homeIDs;

namespace
{

MacActionTarget room(const std::string &id)
{
    return MacActionTarget { .type = "room", .id = id };
}

}

// The runner against simulated bridges: what each delivery sends, retries, and several bridges at once.
class TestMacActionRunner final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void directWritesTheTarget_data();
    void directWritesTheTarget();
    void interactiveShowsAtOnceAndSendsPaced();
    void persistentSendsAgain_data();
    void persistentSendsAgain();
    void failuresBeforeAnyRequest_data();
    void failuresBeforeAnyRequest();
    void allOffGoesPastAFailingBridge();
    void unknownBridgeRunsOnTheCurrentOne();
    void waitsEndWhenWhatTheyWaitOnGoes();
    void aRunOutlivingItsRunnerSendsNothing();

private:
    // The writes the simulator received, as "METHOD path body".
    QStringList writes(SimulatedBridge &bridge) const;
    std::shared_ptr<vrktest::Outcome<void>> runPaced(MacAction action, MacActionDelivery delivery);

    // Not rebuilt by init, so time runs on from one test to the next. Tests therefore compare
    // differences from a starting instant, not absolute times.
    ManualClock m_clock;
    // The runner reads this through a callback, so a test can change it after init and before the
    // run.
    std::int64_t m_defaultTransition = 0;
    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    // Holds plain pointers to connections owned elsewhere. A test that lists a local connection
    // must take it out again before that connection is destroyed.
    vrktest::FixedConnections m_bridges;
    // The object that the runner's work is tied to. Tests that end a run early destroy it right
    // after the runner.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<MacActionRunner> m_runner;
};

// Qt Test calls this before each test and each table row, so refusals or delays set on the
// simulator do not carry over.
void TestMacActionRunner::init()
{
    m_defaultTransition = 0;
    m_bridge = std::make_unique<SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    // Syncing here means that an ordinary run finds its rooms and lights at once and has no sync
    // to wait for. The requests made by the sync are then cleared from the record.
    vrktest::finish(m_connection->fullSync());
    m_bridge->sim->clearRequests();
    m_bridges.list = { m_connection.get() };
    m_context = std::make_unique<QObject>();
    m_runner = std::make_unique<MacActionRunner>(
        m_bridges, m_clock, [this] { return m_defaultTransition; }, m_context.get());
}

// Goes from user to used: the runner before its context, and the list emptied before the
// connection it points to is freed. Draining the posted events last keeps them from being
// delivered during the next test.
void TestMacActionRunner::cleanup()
{
    m_runner.reset();
    m_context.reset();
    m_bridges.list.clear();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Reads are left out, so a sync in the background does not disturb the comparison. Parsing each
// body and printing it compactly sorts the keys, so the order in which they were sent does not
// matter.
QStringList TestMacActionRunner::writes(SimulatedBridge &bridge) const
{
    QStringList seen;
    for (const auto &request : bridge.sim->requests()) {
        if (request.method != u"GET") {
            seen << request.method + u' ' + request.path + u' '
                    + QString::fromUtf8(QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact));
        }
    }
    return seen;
}

// Starts a run and plays the part of passing time: wait until the run has ended or something
// sleeps on the clock, jump to the earliest wake-up, and repeat. Jumping exactly there keeps the
// elapsed time equal to the sum of the pauses, which the retry test measures.
std::shared_ptr<vrktest::Outcome<void>> TestMacActionRunner::runPaced(MacAction action, MacActionDelivery delivery)
{
    auto outcome = vrktest::launch(m_runner->run(action, delivery));
    // Moves the clock over each pause once the runner waits on it.
    while (!outcome->done) {
        // The limit is ten seconds of real time. When it passes, the loop gives up and the outcome
        // comes back with done still false, which callers check.
        if (!QTest::qWaitFor([&] { return outcome->done || m_clock.hasWakeUps(); }, 10'000)) {
            break;
        }
        // The run may have ended during the wait while other wake-ups remain; moving the clock for
        // those would spoil the measured time.
        if (!outcome->done) {
            m_clock.advanceTo(*m_clock.nextWakeUp());
        }
    }
    return outcome;
}

void TestMacActionRunner::directWritesTheTarget_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("defaultTransition");
    QTest::addColumn<QString>("write");

    const QString kitchen = QString::fromStdString(home::kitchen);
    // A room is written through its grouped light, so the expected path has that id and not the id
    // of the room in the action.
    const QString grouped
        = u"PUT /clip/v2/resource/grouped_light/"_s + QString::fromStdString(home::kitchenGrouped) + u" "_s;
    QTest::newRow("toggle a lit room") << (uR"({"kind":"toggle","target":{"type":"room","id":"%1"}})"_s).arg(kitchen)
                                       << 0 << grouped + uR"({"on":{"on":false}})"_s;
    // The action's transitionMs arrives as the duration inside "dynamics".
    QTest::newRow("turn on with a fade")
        << (uR"({"kind":"turnOn","transitionMs":400,"target":{"type":"room","id":"%1"}})"_s).arg(kitchen) << 0
        << grouped + uR"({"dynamics":{"duration":400},"on":{"on":true}})"_s;
    QTest::newRow("default fade") << (uR"({"kind":"turnOff","target":{"type":"room","id":"%1"}})"_s).arg(kitchen) << 250
                                  << grouped + uR"({"dynamics":{"duration":250},"on":{"on":false}})"_s;
    // An explicit 0 wins over the default of 400, and no "dynamics" is sent at all. An absent
    // transition would have taken the 400, as the row above does with 250.
    QTest::newRow("zero overrides the default")
        << (uR"({"kind":"turnOff","transitionMs":0,"target":{"type":"room","id":"%1"}})"_s).arg(kitchen) << 400
        << grouped + uR"({"on":{"on":false}})"_s;
    // A scene takes its duration inside "recall" and not in a separate "dynamics" object.
    QTest::newRow("scene recall fades inside recall")
        << (uR"({"kind":"recallScene","transitionMs":400,"sceneID":"%1"})"_s)
               .arg(QString::fromStdString(home::concentrate))
        << 0
        << u"PUT /clip/v2/resource/scene/"_s + QString::fromStdString(home::concentrate)
            + uR"( {"recall":{"action":"active","duration":400}})"_s;
    // All-off is a single write to the group for the whole home, not one for each room.
    QTest::newRow("all off") << uR"({"kind":"allOff"})"_s << 0
                             << u"PUT /clip/v2/resource/grouped_light/"_s + QString::fromStdString(home::homeGrouped)
            + uR"( {"on":{"on":false}})"_s;
    QTest::newRow("a light") << (uR"({"kind":"setBrightness","value":30,"target":{"type":"light","id":"%1"}})"_s)
                                    .arg(QString::fromStdString(home::livingCeiling))
                             << 0
                             << u"PUT /clip/v2/resource/light/"_s + QString::fromStdString(home::livingCeiling)
            + uR"( {"dimming":{"brightness":30},"on":{"on":true}})"_s;
}

void TestMacActionRunner::directWritesTheTarget()
{
    QFETCH(QString, action);
    QFETCH(int, defaultTransition);
    QFETCH(QString, write);
    m_defaultTransition = defaultTransition;
    const std::optional<MacAction> read = MacAction::decode(vrktest::json(action.toStdString()));
    QVERIFY(read);
    vrktest::finish(m_runner->run(*read, MacActionDelivery::direct));
    // Compares the whole list, so an extra write fails the test just as a wrong one does.
    QCOMPARE(writes(*m_bridge), QStringList { write });
}

// Interactive delivery finishes before the request is sent: the connection's own state changes
// first, and the write follows from a scheduler.
void TestMacActionRunner::interactiveShowsAtOnceAndSendsPaced()
{
    const MacAction off { .kind = MacAction::Kind::turnOff, .target = room(home::kitchen), .transitionMs = 400 };
    vrktest::finish(m_runner->run(off, MacActionDelivery::interactive));
    QVERIFY(!m_connection->groupedLight(home::kitchenGrouped)->isOn()); // before any answer
    // The scheduler paces on the test's clock.
    QTRY_VERIFY([&] {
        // Moves the time a little on each try of QTRY_VERIFY, which also runs the event loop in
        // between. Waiting in real time alone would not release a write that is paced on the
        // manual clock.
        m_clock.advance(100ms);
        return writes(*m_bridge).size() == 1;
    }());
    QCOMPARE(writes(*m_bridge).front(),
        u"PUT /clip/v2/resource/grouped_light/"_s + QString::fromStdString(home::kitchenGrouped)
            + uR"( {"dynamics":{"duration":400},"on":{"on":false}})"_s);
}

// The expected number of PUTs is the refusals plus one, up to a limit of eight sends: two refusals
// give 3.
void TestMacActionRunner::persistentSendsAgain_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("puts");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("503 twice") << 503 << 2 << 3 << true;
    QTest::newRow("429 twice") << 429 << 2 << 3 << true;
    // Seven refusals are the most that can be survived, since the eighth send is the last one
    // allowed.
    QTest::newRow("503 seven times") << 503 << 7 << 8 << true;
    // Twenty refusals outlast the eight sends, so the run ends with an error.
    QTest::newRow("503 for ever") << 503 << 20 << 8 << false;
}

void TestMacActionRunner::persistentSendsAgain()
{
    QFETCH(int, status);
    QFETCH(int, refusals);
    QFETCH(int, puts);
    QFETCH(bool, succeeds);
    m_bridge->sim->refuseNextWrites(status, refusals);
    const MacAction on { .kind = MacAction::Kind::turnOn, .target = room(home::hallway) };
    const pellanor::Clock::Instant start = m_clock.now();
    auto outcome = runPaced(on, MacActionDelivery::persistent);
    QVERIFY(outcome->done);
    QCOMPARE(writes(*m_bridge).size(), puts);
    QCOMPARE(outcome->error == nullptr, succeeds);
    // Pauses lie between sends, with none after the last: 3 PUTs take 2 pauses and 8 take 7,
    // whether the last one succeeds or not.
    QCOMPARE(m_clock.now() - start, pellanor::Clock::Duration(MacActionRunner::persistentPause * (puts - 1)));

    // A direct run does not send again.
    m_bridge->sim->clearRequests();
    m_bridge->sim->refuseNextWrites(status, 1);
    auto once = runPaced(on, MacActionDelivery::direct);
    QVERIFY(once->error);
    QCOMPARE(writes(*m_bridge).size(), 1);
}

// The rows also fix the order of the checks, because some actions have more than one thing wrong
// with them.
void TestMacActionRunner::failuresBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("scene of another bridge")
        << uR"({"kind":"recallScene","sceneID":"not-here"})"_s << u"Couldn't find that scene."_s;
    QTest::newRow("no target") << uR"({"kind":"turnOn"})"_s << u"Couldn't find a target."_s;
    QTest::newRow("deleted room") << uR"({"kind":"turnOn","target":{"type":"room","id":"gone"}})"_s
                                  << u"Couldn't find that light or room."_s;
    // The id does exist on the bridge, but as a grouped light. That type is not accepted as a
    // target, although rooms are written through such a resource.
    QTest::newRow("target of no such type") << (uR"({"kind":"turnOn","target":{"type":"grouped_light","id":"%1"}})"_s)
                                                   .arg(QString::fromStdString(home::kitchenGrouped))
                                            << u"Couldn't find that light or room."_s;
    // Target and colour are both bad, and the target is reported: it is looked up before the
    // colour is read.
    QTest::newRow("bad colour on a missing target")
        << uR"({"kind":"setColor","color":"blau","target":{"type":"light","id":"gone"}})"_s
        << u"Couldn't find that light or room."_s;
    QTest::newRow("bad colour") << (uR"({"kind":"setColor","color":"blau","target":{"type":"room","id":"%1"}})"_s)
                                       .arg(QString::fromStdString(home::kitchen))
                                << u"Unknown colour \u201Cblau\u201D."_s;
}

void TestMacActionRunner::failuresBeforeAnyRequest()
{
    QFETCH(QString, action);
    QFETCH(QString, sentence);
    const std::optional<MacAction> read = MacAction::decode(vrktest::json(action.toStdString()));
    QVERIFY(read);
    auto outcome = runPaced(*read, MacActionDelivery::direct);
    QVERIFY(outcome->error);
    QCOMPARE(describe(outcome->error), sentence);
    QVERIFY(writes(*m_bridge).isEmpty());

    // With no bridge in the list the same actions all give the same sentence, so the bridge is
    // looked for before the scene, target or colour.
    m_bridges.list.clear();
    auto none = runPaced(*read, MacActionDelivery::direct);
    QCOMPARE(describe(none->error), QStringLiteral("No Hue bridge is connected."));
}

void TestMacActionRunner::allOffGoesPastAFailingBridge()
{
    // The first bridge stops answering after its sync.
    SimulatedBridge gone;
    QVERIFY(gone.start());
    auto goneConnection = gone.connect(m_clock);
    vrktest::finish(goneConnection->fullSync());
    // Stopping after the sync leaves the connection with its rooms and lights, so the failure
    // comes from the sending and not from missing data.
    gone.sim.stop();
    // The dead bridge comes first; behind the working one it would not show that the run goes on
    // after a failure.
    m_bridges.list = { goneConnection.get(), m_connection.get() };

    auto outcome = runPaced(MacAction { .kind = MacAction::Kind::allOff }, MacActionDelivery::direct);
    QVERIFY(outcome->done);
    QVERIFY(outcome->error); // the first failure is still reported
    QCOMPARE(writes(*m_bridge),
        QStringList { u"PUT /clip/v2/resource/grouped_light/"_s + QString::fromStdString(home::homeGrouped)
            + uR"( {"on":{"on":false}})"_s });
    // Besides the request, the simulator's own resource must have changed, so the write was
    // accepted and not merely received.
    QCOMPARE(m_bridge->sim->resource(u"grouped_light"_s, QString::fromStdString(home::homeGrouped))
                 ->value(u"on")
                 .toObject()
                 .value(u"on")
                 .toBool(),
        false);

    // With a bridge named, only that one is tried.
    m_bridge->sim->clearRequests();
    // The same kind of action with a bridgeID stays with that bridge: the failure is reported and
    // the working bridge receives nothing.
    auto named = runPaced(
        MacAction { .kind = MacAction::Kind::allOff, .bridgeID = goneConnection->id() }, MacActionDelivery::direct);
    QVERIFY(named->error);
    QVERIFY(writes(*m_bridge).isEmpty());
    // The other connection is local and goes away when the function returns, before cleanup
    // empties the list, so its pointer must be taken out here.
    m_bridges.list = { m_connection.get() };
}

// An id that matches no listed bridge does not fail the action; it is carried out on the bridge
// that is there.
void TestMacActionRunner::unknownBridgeRunsOnTheCurrentOne()
{
    const MacAction off { .kind = MacAction::Kind::turnOff, .bridgeID = "nowhere", .target = room(home::kitchen) };
    vrktest::finish(m_runner->run(off, MacActionDelivery::direct));
    QCOMPARE(writes(*m_bridge).size(), 1);
}

void TestMacActionRunner::waitsEndWhenWhatTheyWaitOnGoes()
{
    // A persistent send pausing between refusals ends, at once and with the refusal, when the runner's context goes.
    m_clock.advance(1h); // past the wake-ups that earlier tests left behind
    // More refusals than sends allowed, so the run cannot succeed by itself while the test takes
    // it apart.
    m_bridge->sim->refuseNextWrites(503, 20);
    const MacAction on { .kind = MacAction::Kind::turnOn, .target = room(home::hallway) };
    const auto persistent = vrktest::launch(m_runner->run(on, MacActionDelivery::persistent));
    // A wake-up exactly one pause ahead shows that the first send has been refused and the run is
    // sleeping before the second.
    QTRY_COMPARE(m_clock.nextWakeUp(), std::optional(m_clock.now() + MacActionRunner::persistentPause));
    QCOMPARE(writes(*m_bridge).size(), 1);
    m_runner.reset();
    m_context.reset();
    // Checked without moving the clock or running the event loop, so the run must end during the
    // destruction itself.
    QVERIFY(persistent->done);
    // The caller gets the 503 that caused the retry, not a general error about being cancelled.
    const auto refusal = persistent->errorAs<pellanor::HueError>();
    QVERIFY(refusal && refusal->as<pellanor::HueError::Http>());
    QCOMPARE(refusal->as<pellanor::HueError::Http>()->status, 503);
    // Time passes and events are delivered once more, to show that no send was left waiting behind
    // the ended run.
    m_clock.advance(1min);
    testsupport::drainPostedEvents();
    QCOMPARE(writes(*m_bridge).size(), 1);

    // A wait for a bridge's first sync ends at once when the bridge goes.
    auto unsynced = m_bridge->connect(m_clock);
    const auto syncing = vrktest::launch(IntegrationSupport::waitForSync(*unsynced, m_clock, 30s));
    QVERIFY(!syncing->done);
    // The connection goes while the clock stands still, so the wait ends through its destruction
    // and not through the 30 s limit. It then yields false and does not throw.
    unsynced.reset();
    QVERIFY(syncing->done);
    QCOMPARE(syncing->value, std::optional<bool>(false));
}

void TestMacActionRunner::aRunOutlivingItsRunnerSendsNothing()
{
    // A connection that has not synced holds the run in its wait, which gives the test a moment to
    // remove the runner.
    auto unsynced = m_bridge->connect(m_clock);
    m_bridges.list = { unsynced.get() };
    const MacAction off { .kind = MacAction::Kind::turnOff, .target = room(home::kitchen) };
    const auto outcome = vrktest::launch(m_runner->run(off, MacActionDelivery::direct));
    QVERIFY(!outcome->done);
    m_runner.reset();
    m_context.reset();
    // The bridge syncs after all; the run wakes to find its runner gone.
    QTRY_VERIFY(unsynced->lastFullSync());
    // The waiting run looks for the sync at this interval, so one step wakes it. The connection is
    // synced by now, which leaves the missing runner as the reason to stop.
    m_clock.advance(IntegrationSupport::syncPoll);
    QVERIFY(outcome->done);
    // Ending quietly would look like success to the caller, so the run reports that there is no
    // bridge, even though the bridge is still connected.
    QCOMPARE(outcome->errorAs<MacActionError>(), std::optional(MacActionError::noBridge()));
    QVERIFY(writes(*m_bridge).isEmpty());

    // The one bridge of a run goes away while the run waits for it: the run fails rather than reports success.
    {
        QObject context;
        // Declared after the context, so it is destroyed before it when the block ends, the same
        // order as in cleanup.
        MacActionRunner runner(m_bridges, m_clock, [] { return std::int64_t(0); }, &context);
        auto leaving = m_bridge->connect(m_clock);
        m_bridges.list = { leaving.get() };
        const auto gone = vrktest::launch(runner.run(off, MacActionDelivery::direct));
        QVERIFY(!gone->done);
        // The list is emptied before the connection is freed, so the run does not find a dangling
        // pointer when it wakes.
        m_bridges.list.clear();
        leaving.reset();
        m_clock.advance(IntegrationSupport::syncPoll);
        QTRY_VERIFY(gone->done);
        QCOMPARE(gone->errorAs<MacActionError>(), std::optional(MacActionError::noBridge()));
        QVERIFY(writes(*m_bridge).isEmpty());
    }

    // An all-off going from bridge to bridge stops before the next one.
    SimulatedBridge second;
    QVERIFY(second.start());
    auto secondConnection = second.connect(m_clock);
    vrktest::finish(secondConnection->fullSync());
    second.sim->clearRequests();
    // The order matters: the run starts with the first bridge, whose slow answer leaves time to
    // remove the runner before the second has its turn.
    m_bridges.list = { m_connection.get(), secondConnection.get() };
    // The earlier part of the test destroyed both, so a new context and runner are needed.
    m_context = std::make_unique<QObject>();
    m_runner = std::make_unique<MacActionRunner>(
        m_bridges, m_clock, [] { return 0; }, m_context.get());
    m_bridge->sim->setResponseDelay(200); // the first bridge's answer comes after the runner has gone
    const MacAction allOffEverywhere { .kind = MacAction::Kind::allOff };
    const auto allOff = vrktest::launch(m_runner->run(allOffEverywhere, MacActionDelivery::direct));
    // Waits until the first bridge has the request but has not answered yet; removing the runner
    // sooner could stop the run before any write.
    QTRY_COMPARE(writes(*m_bridge).size(), 1);
    m_runner.reset();
    m_context.reset();
    QTRY_VERIFY(allOff->done);
    // The first bridge did take its write, but the run did not reach the second, so it must not
    // count as a success.
    QCOMPARE(allOff->errorAs<MacActionError>(), std::optional(MacActionError::noBridge()));
    QVERIFY(writes(second).isEmpty());
    // The second connection is local to this function, so the list goes back to the one that
    // cleanup takes down.
    m_bridges.list = { m_connection.get() };
}

VRK_TEST_MAIN(TestMacActionRunner)
#include "TestMacActionRunner.moc"
