/*
 * Runs planned replacements against a simulated bridge and checks that undo puts back what was
 * there. A test captures a snapshot, plans from it, applies the changes through a HueClientWriter
 * while a ReplacementJournal records them on disk, and then undoes from the record. Results are
 * compared by capturing again and asking holdsBody whether a resource contains what a body names.
 * Two tests run the apply in a helper process that dies partway, so undo has only the journal on
 * disk to work from. The simulator answers on the test's own thread, so waits have to keep the
 * event loop going.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/LightReplacementPlanner.h"
#include "pellanor/replace/ReplaceTestSupport.h"
#include "pellanor/replace/ReplacementJournal.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;

namespace
{

// Two light devices of the home fixture in different rooms, the old one in the most places.
std::pair<std::string, std::string> pickLights(const BridgeSnapshot &snapshot)
{
    // The first pass collects candidates: devices in a room with at least one light output and a
    // classic number. planned() relies on that number being there.
    std::vector<std::pair<std::string, std::string>> lightsByRoom; // device, room
    for (const JSONValue &room : snapshot.all("room")) {
        for (const ResourceRef &child : refList(room.find("children") ? *room.find("children") : JSONValue())) {
            auto light = ReplacementLight::read(child.rid, snapshot);
            if (light && !light->lightServices().empty() && light->v1ID) {
                lightsByRoom.emplace_back(child.rid, *room.find("id")->asString());
            }
        }
    }
    // Both names stay empty when no two candidates are in different rooms; planned() turns that
    // into an exception.
    std::pair<std::string, std::string> best;
    std::size_t mostPlaces = 0;
    for (const auto &[old, oldRoom] : lightsByRoom) {
        for (const auto &[replacement, newRoom] : lightsByRoom) {
            if (oldRoom == newRoom) {
                continue;
            }
            // The number of planned changes measures how many places the old light is in.
            const auto plan = LightReplacementPlanner::plan(snapshot, snapshot, old, replacement);
            // Strictly greater, so the first candidate wins a tie and the same fixture gives the
            // same pair each time. The last test depends on that.
            if (plan.changes.size() > mostPlaces) {
                mostPlaces = plan.changes.size();
                best = { old, replacement };
            }
            // One partner from another room is enough, so each old light is planned at most once.
            break;
        }
    }
    return best;
}

// Fills in who was replaced by whom and leaves applied empty. applyJournaled fills that list
// during a run; the tests with a helper set it themselves to hand over the plan. The fixed bridge
// id is also the key under which the tests load the record again.
ReplacementRecord newRecord(const ReplacementPlan &plan)
{
    ReplacementRecord record;
    record.id = QUuid::createUuid();
    record.date = QDateTime::currentDateTimeUtc();
    record.bridgeID = QStringLiteral("001788fffe5a1b2c");
    record.oldName = QString::fromStdString(plan.old.name);
    record.newName = QString::fromStdString(plan.replacement.name);
    record.oldDeviceID = QString::fromStdString(plan.old.deviceID);
    record.newDeviceID = QString::fromStdString(plan.replacement.deviceID);
    return record;
}

// Gives null for a classic target, which callers use to skip it. The pointer leads into the
// snapshot, so the snapshot has to outlive it.
const JSONValue *target(const BridgeSnapshot &snapshot, const ReplacementChange &change)
{
    const auto *v2 = std::get_if<ReplacementChange::V2Target>(&change.target);
    return v2 ? snapshot.resource(v2->type, v2->id) : nullptr;
}

}

// The Qt test runner calls init before and cleanup after each test, so no test sees the bridge or
// journal of another.
class TestReplaceOnSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void applyThenUndoLeavesTheBridgeAsItWas();
    void aFailureAtTheThirdWriteStopsAndIsJournaled();
    void aLaterEditSurvivesUndo();
    void aKilledApplyIsUndoneFromItsJournal();
    void aRunKilledAtEachStepGetsItsScenesBack();

private:
    BridgeSnapshot capture();
    void restartBridge();
    QStringList helperArguments(const QString &folder, const QString &planPath) const;
    ReplacementPlan planned();

    // The connection is made from the bridge and has to go first. Members are destroyed in reverse
    // order of declaration, so this order keeps that rule even without cleanup.
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestReplaceOnSimulator::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    // The connection needs a running bridge, so a failed start ends init here with the simulator's
    // own error text.
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(Clock::system());
    m_folder = std::make_unique<QTemporaryDir>();
}

void TestReplaceOnSimulator::cleanup()
{
    // The connection goes before the bridge it talks to. Posted events are drained last, so that
    // what the teardown queued does not run into the next test.
    m_connection.reset();
    m_bridge.reset();
    m_folder.reset();
    testsupport::drainPostedEvents();
}

// Gives the last test a bridge in its starting state for each pass. init also replaces m_folder,
// so paths taken before the call no longer lead to an existing folder.
void TestReplaceOnSimulator::restartBridge()
{
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
    init();
}

// The order is the helper's command line. A missing certificate hash is passed as an empty
// argument, so the folder and the plan path keep their positions.
QStringList TestReplaceOnSimulator::helperArguments(const QString &folder, const QString &planPath) const
{
    const pellanor::BridgeInfo info = m_bridge->info();
    return { QString::fromStdString(info.host), QString::fromStdString(info.id), m_bridge->credentials.username,
        QString::fromStdString(info.certificateSHA256.value_or(std::string())), folder, planPath };
}

// Reads the bridge as it is at this moment. A snapshot does not follow later writes, so the tests
// take a new one for each state they compare.
BridgeSnapshot TestReplaceOnSimulator::capture()
{
    return replacetest::finished(BridgeSnapshot::capture(m_connection->client())).snapshot;
}

ReplacementPlan TestReplaceOnSimulator::planned()
{
    BridgeSnapshot snapshot = capture();
    const auto [old, replacement] = pickLights(snapshot);
    if (old.empty()) {
        throw std::runtime_error("the home fixture has no two lights in different rooms");
    }
    // pickLights accepted the device only after it was read and had a classic number, so both
    // dereferences below hold.
    const auto light = ReplacementLight::read(old, snapshot);
    // The light's states in classic scenes are loaded separately from the capture and have to be
    // in the snapshot before plan reads it.
    replacetest::finished(snapshot.loadLightSceneStates(*light->v1ID, m_connection->client()));
    return LightReplacementPlanner::plan(snapshot, snapshot, old, replacement);
}

void TestReplaceOnSimulator::applyThenUndoLeavesTheBridgeAsItWas()
{
    const BridgeSnapshot before = capture();
    const ReplacementPlan plan = planned();
    // Without room and scene changes the test could pass while leaving out the parts that affect
    // each other.
    QVERIFY(plan.changes.size() >= 5);
    QVERIFY(!plan.changesIn(ReplacementChange::Category::room).empty());
    QVERIFY(!plan.changesIn(ReplacementChange::Category::scene).empty());

    HueClientWriter writer(m_connection->client());
    const ReplacementJournal journal(m_folder->path());
    // The empty last argument is the progress callback, which this test does not need.
    const auto applied = replacetest::finished(applyJournaled(plan.changes, newRecord(plan), writer, journal, {}));
    QVERIFY(!applied.saveError);
    for (const auto &outcome : applied.outcomes) {
        QVERIFY2(outcome.succeeded(), qPrintable(QString::fromStdString(outcome.change.id) + u": " + outcome.error.value_or(QString())));
    }
    // The returned record and the one loaded from disk both have to list every change, since a
    // later undo may start from either.
    QCOMPARE(applied.record.applied.size(), plan.changes.size());
    QCOMPARE(journal.load(applied.record.bridgeID).front().applied.size(), plan.changes.size());

    // Every resource write landed: the bridge holds what each body wrote.
    const BridgeSnapshot during = capture();
    for (const ReplacementChange &change : plan.changes) {
        if (const JSONValue *now = target(during, change)) {
            // A body names a part of a resource, so this asks whether the part is there and does
            // not compare the whole.
            QVERIFY2(holdsBody(*now, change.body), change.id.c_str());
        }
    }

    const auto undone = replacetest::finished(undoJournaled(applied.record, writer, journal));
    QVERIFY(!undone.saveError);
    const BridgeSnapshot after = capture();
    for (const auto &outcome : undone.outcomes) {
        const ReplacementChange &change = outcome.change;
        if (!outcome.isBack()) {
            // Only what the result names stays: a change that has no way back.
            QCOMPARE(int(outcome.status), int(ReplacementExecutor::UndoOutcome::Status::noUndo));
            continue;
        }
        // What the undo body names is back as it was before the replacement; a participant's live status, which
        // the bridge works out itself, is not compared.
        if (target(before, change)) {
            // A resource that existed before the run has to exist after undo as well.
            const JSONValue *now = target(after, change);
            QVERIFY(now);
            QVERIFY2(holdsBody(*now, *change.undo), change.id.c_str());
        }
    }
    QCOMPARE(undone.record.undone, ReplacementExecutor::everythingBack(undone.outcomes));
    // What has no way back (a classic light state) is listed, and does not keep the record from counting as undone.
    QVERIFY(undone.record.undone);
    // The saved record says the same, in the file it came from.
    const auto reloaded = journal.load(applied.record.bridgeID);
    // Undo updates the saved record and does not add a second one, so the journal still has one
    // entry.
    QCOMPARE(int(reloaded.size()), 1);
    QCOMPARE(reloaded.front().undone, undone.record.undone);
}

void TestReplaceOnSimulator::aFailureAtTheThirdWriteStopsAndIsJournaled()
{
    const ReplacementPlan plan = planned();
    QVERIFY(plan.changes.size() >= 3);
    std::vector<ReplacementChange> changes = plan.changes;
    // The third write is refused, whichever interface it goes to.
    const auto &third = changes[2];
    const bool classic = std::holds_alternative<ReplacementChange::V1Target>(third.target);
    // The count tells the simulator which matching request to refuse. It is the third change's
    // place among the first three that use the same interface: for resource, classic, resource it
    // is 2, because the classic write does not match the resource path.
    m_bridge->sim->failRequest("PUT", classic ? QStringLiteral("/api/") : QStringLiteral("/clip/v2/resource/"),
        int(std::count_if(changes.begin(), changes.begin() + 3,
            [&](const ReplacementChange &change) {
                return std::holds_alternative<ReplacementChange::V1Target>(change.target) == classic;
            })),
        500);

    HueClientWriter writer(m_connection->client());
    const ReplacementJournal journal(m_folder->path());
    int progressCalls = 0;
    const auto run = replacetest::finished(applyJournaled(
        changes, newRecord(plan), writer, journal, [&](const ReplacementExecutor::Outcome &) { ++progressCalls; }));
    // The refused write has an outcome and reaches the callback like the two before it, and
    // nothing after it is tried.
    QCOMPARE(int(run.outcomes.size()), 3);
    QCOMPARE(progressCalls, 3);
    QVERIFY(!run.outcomes[2].succeeded());
    const auto stored = journal.load(run.record.bridgeID);
    QCOMPARE(int(stored.size()), 1);
    // The refused write is not listed as applied, so undo has two changes to take back. Its title
    // opens the stored failure text.
    QCOMPARE(int(stored.front().applied.size()), 2);
    QVERIFY(stored.front().failed);
    QVERIFY(stored.front().failed->startsWith(QString::fromStdString(third.title)));

    // Uses the record from disk, not the one in memory, which shows that the file alone is enough.
    const auto undone = replacetest::finished(undoJournaled(stored.front(), writer, journal));
    QCOMPARE(int(undone.outcomes.size()), 2);
    QVERIFY(undone.record.undone);
}

void TestReplaceOnSimulator::aLaterEditSurvivesUndo()
{
    const ReplacementPlan plan = planned();
    HueClientWriter writer(m_connection->client());
    const ReplacementJournal journal(m_folder->path());
    const auto applied = replacetest::finished(applyJournaled(plan.changes, newRecord(plan), writer, journal, {}));
    QCOMPARE(applied.outcomes.size(), plan.changes.size());

    // Someone renames the new light after the replacement; undo leaves their name and says so.
    const auto deviceChanges = plan.changesIn(ReplacementChange::Category::newLight);
    QVERIFY(!deviceChanges.empty());
    // The first newLight change is the one for the device, which carries the name.
    const auto &rename = deviceChanges.front();
    const auto &device = std::get<ReplacementChange::V2Target>(rename.target);
    // Goes through the client and past the journal, so the record still holds the planned name
    // while the bridge has another. Undo recognises the later edit by that difference.
    replacetest::finished(m_connection->client().v2("PUT",
        QString::fromStdString("/resource/" + device.type + "/" + device.id),
        replacetest::parsed(R"({"metadata":{"name":"Renamed later"}})")));

    const auto undone = replacetest::finished(undoJournaled(applied.record, writer, journal));
    // A single change that was left alone keeps the whole record from counting as undone.
    QVERIFY(!undone.record.undone);
    const auto kept = std::find_if(undone.outcomes.begin(), undone.outcomes.end(),
        [&](const auto &outcome) { return outcome.change.id == rename.id; });
    QVERIFY(kept != undone.outcomes.end());
    QCOMPARE(int(kept->status), int(ReplacementExecutor::UndoOutcome::Status::changedSince));
    QCOMPARE(*capture().resource(device.type, device.id)->at("metadata.name"), JSONValue("Renamed later"));
}

void TestReplaceOnSimulator::aKilledApplyIsUndoneFromItsJournal()
{
    const BridgeSnapshot before = capture();
    const ReplacementPlan plan = planned();
    QVERIFY(plan.changes.size() >= 6);
    // The helper takes its changes as a record's; its journal is a folder of its own.
    ReplacementRecord handed = newRecord(plan);
    handed.applied = plan.changes;
    const QString planPath = m_folder->filePath(QStringLiteral("plan.txt"));
    QFile planFile(planPath);
    QVERIFY(planFile.open(QIODevice::WriteOnly) && planFile.write(handed.toJSON()) > 0);
    // Closing writes out what is still buffered; the helper opens the file from another process.
    planFile.close();
    const QString folder = m_folder->filePath(QStringLiteral("journal"));

    // Slow answers leave time to kill it between writes, or during one.
    m_bridge->sim->setResponseDelay(120);
    QProcess helper;
    helper.start(QStringLiteral(VRK_REPLACE_APPLY_HELPER), helperArguments(folder, planPath));
    QByteArray printed;
    // qWaitFor runs the event loop between checks, which the simulator needs to answer the helper.
    // Output may arrive in pieces, so it is collected and searched as a whole.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     printed += helper.readAllStandardOutput();
                     return printed.contains("written 3");
                 },
                 30'000),
        printed.constData());
    helper.kill();
    QVERIFY(helper.waitForFinished(5000));
    // A normal exit would mean that the helper had ended by itself before the kill.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    // A write that was on its way when the process died still reaches the bridge.
    QTest::qWait(400);
    m_bridge->sim->setResponseDelay(0);

    // The journal lists every write made and at most the two after it (one under way, one listed ahead).
    const ReplacementJournal journal(folder);
    const auto stored = journal.load(handed.bridgeID);
    QCOMPARE(int(stored.size()), 1);
    const std::size_t listed = stored.front().applied.size();
    QVERIFY2(listed >= 3 && listed <= 5, qPrintable(QString::number(listed)));
    // What is listed has to be the beginning of the plan, in the plan's order.
    for (std::size_t i = 0; i < listed; ++i) {
        QCOMPARE(stored.front().applied[i].id, plan.changes[i].id);
    }

    // A fresh process undoes it from the journal alone: every target it lists is as it was before.
    HueClientWriter writer(m_connection->client());
    const auto undone = replacetest::finished(undoJournaled(stored.front(), writer, journal));
    QVERIFY(!undone.saveError);
    for (const ReplacementChange &change : stored.front().applied) {
        // Each listed change needs an outcome, even one that was listed ahead and not yet written.
        QVERIFY(std::any_of(undone.outcomes.begin(), undone.outcomes.end(),
            [&](const auto &outcome) { return outcome.change.id == change.id; }));
    }
    const BridgeSnapshot after = capture();
    for (const ReplacementChange &change : stored.front().applied) {
        const JSONValue *was = target(before, change);
        // Compared where the change has an undo and its resource existed before; classic targets
        // drop out through the null from target.
        if (change.undo && was) {
            const JSONValue *now = target(after, change);
            QVERIFY(now);
            QVERIFY2(holdsBody(*now, *change.undo), change.id.c_str());
        }
    }
    for (const auto &outcome : undone.outcomes) {
        // Nobody else wrote to this bridge, so changedSince would be wrong here. A change that was
        // listed but did not reach the bridge has to count as back.
        QVERIFY2(outcome.isBack() || outcome.status == ReplacementExecutor::UndoOutcome::Status::noUndo,
            outcome.change.id.c_str());
    }
}

// The old light leaves its room with the room change and the bridge drops it from that room's scenes; the scene
// changes come later. Killed after each write in turn, the run is undone from its journal by a fresh process, and
// every scene that held the old light holds its settings again.
void TestReplaceOnSimulator::aRunKilledAtEachStepGetsItsScenesBack()
{
    const ReplacementPlan plan = planned();
    const auto rooms = plan.changesIn(ReplacementChange::Category::room);
    // A room change with side effects has to be in the plan, or no scene would lose the old light
    // early and the loop would prove nothing.
    QVERIFY(std::any_of(rooms.begin(), rooms.end(), [](const auto &room) { return !room.sideEffects.empty(); }));
    // k is the number of writes made before the helper dies. It ends one short of the plan's size,
    // so at least one change is left undone in each pass.
    for (std::size_t k = 1; k < plan.changes.size(); ++k) {
        restartBridge();
        const BridgeSnapshot before = capture();
        const ReplacementPlan fresh = planned();
        // The restarted simulator gives the same state and pickLights settles ties the same way,
        // so k means the same step in each pass.
        QVERIFY(fresh.changes == plan.changes);
        ReplacementRecord handed = newRecord(fresh);
        handed.applied = fresh.changes;
        // Taken after restartBridge, because init has made a new folder.
        const QString planPath = m_folder->filePath(QStringLiteral("plan.txt"));
        QFile planFile(planPath);
        QVERIFY(planFile.open(QIODevice::WriteOnly) && planFile.write(handed.toJSON()) > 0);
        planFile.close();
        const QString folder = m_folder->filePath(QStringLiteral("journal"));

        QProcess helper;
        // The extra argument tells the helper after how many writes to end itself; the checks
        // below expect a crash exit and k printed writes.
        helper.start(QStringLiteral(VRK_REPLACE_APPLY_HELPER),
            helperArguments(folder, planPath) << QString::number(k));
        // The simulator answers on this thread: the wait keeps its events going.
        QVERIFY(QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 30'000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QCOMPARE(helper.readAllStandardOutput().count("written"), qsizetype(k));

        const ReplacementJournal journal(folder);
        const auto stored = journal.load(handed.bridgeID);
        QCOMPARE(int(stored.size()), 1);
        HueClientWriter writer(m_connection->client());
        // When the run ended between the room change and a scene's own change, the side effects
        // stored with the room change are what undo has to restore that scene.
        const auto undone = replacetest::finished(undoJournaled(stored.front(), writer, journal));
        QVERIFY(!undone.saveError);
        for (const auto &outcome : undone.outcomes) {
            QVERIFY2(outcome.isBack() || outcome.status == ReplacementExecutor::UndoOutcome::Status::noUndo,
                qPrintable(QStringLiteral("killed after %1: ").arg(k) + QString::fromStdString(outcome.change.id)));
        }
        const BridgeSnapshot after = capture();
        // Scene actions name light outputs, not devices, so the search needs every id that belongs
        // to the old light.
        const auto oldIDs = fresh.old.allIDs();
        for (const JSONValue &scene : before.all("scene")) {
            const JSONValue *actions = scene.find("actions");
            // A scene without an actions list counts as not holding the old light and is skipped.
            const bool heldOld = actions && actions->asArray()
                && std::any_of(actions->asArray()->begin(), actions->asArray()->end(), [&](const JSONValue &action) {
                       const auto rid = action.at("target.rid");
                       return rid && rid->asString() && oldIDs.contains(*rid->asString());
                   });
            if (!heldOld) {
                continue;
            }
            const std::string &id = *scene.find("id")->asString();
            const JSONValue *now = after.resource("scene", id);
            QVERIFY(now && now->find("actions"));
            // Compares the scene's complete actions list, so the settings of the other lights in
            // it are covered too.
            QVERIFY2(holdsBody(*now->find("actions"), *actions),
                qPrintable(QStringLiteral("killed after %1: scene %2 is %3").arg(k).arg(QString::fromStdString(id),
                    QString::fromStdString(now->find("actions")->compactString()))));
        }
        // Leaves no journal behind from this pass; the next one works in a folder of its own.
        QDir(folder).removeRecursively();
    }
}

VRK_TEST_GUILESS_MAIN(TestReplaceOnSimulator)
#include "TestReplaceOnSimulator.moc"
