/*
 * Calls a connection's sync operations one at a time, mostly without the run loop, and checks what
 * they leave in the buckets, the bridge info, the recent errors and the registry. Expected
 * contents come from the same kind of fixture data that the simulator serves. finish() runs a task
 * to its end and passes on the error it throws, so a plain finish() also asserts that the
 * operation did not fail. Tests that involve the registry save an entry first, since a refresh
 * updates a known bridge and does not add one.
 */
#include <set>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/Json.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vrktest::finish;
using vrktest::SimulatedBridge;

namespace
{

// Gives the "data" array of the fixture as a copy, so it outlives the parsed document. A file that
// cannot be opened or parsed, or that has no such array, gives an empty array.
JSONArray fixtureResources()
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    const std::optional<JSONValue> json
        = JSONValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    const JSONValue *data = json ? json->find("data") : nullptr;
    return data && data->asArray() ? *data->asArray() : JSONArray();
}

// Two lights and one room give { light: 2, room: 1 }. Each item must have a string "type", since
// the lookup is used without a check.
std::map<std::string, std::size_t> countByType(const JSONArray &resources)
{
    std::map<std::string, std::size_t> counts;
    for (const JSONValue &item : resources) {
        ++counts[*item.find("type")->asString()];
    }
    return counts;
}

// A state file holding the fixture without the given types.
QString stateWithout(const QTemporaryDir &dir, const std::set<std::string> &types)
{
    JSONArray kept;
    for (const JSONValue &item : fixtureResources()) {
        if (!types.contains(*item.find("type")->asString())) {
            kept.push_back(item);
        }
    }
    // The file lives in the caller's directory, which has to outlast its use. The name is fixed,
    // so a second call with the same directory replaces the first state.
    const QString path = dir.filePath(u"state.json"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Written with the same "errors" and "data" members as an answer from the bridge, with the
        // kept resources under "data".
        file.write(QByteArray::fromStdString(
            JSONValue::object({ { "errors", JSONValue::array({}) }, { "data", JSONValue(std::move(kept)) } })
                .compactString()));
    }
    return path;
}

}

class TestConnectionSync final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void fullSyncFillsEveryBucket();
    void typesMissingFromTheListAreReadOnTheirOwn();
    void failedSeparateReadKeepsWhatTheBucketHeld();
    void failedSyncChangesNothing_data();
    void failedSyncChangesNothing();
    void classicConfigurationUpdatesInfoAndRegistryEntry();
    void lateAnswerNeverBringsBackAForgottenBridge();
    void learntPinIsKeptAndPersisted();
    void offlineSnapshotShowsAndNeverConnects();
};

void TestConnectionSync::fullSyncFillsEveryBucket()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    finish(connection->fullSync());

    const std::map<std::string, std::size_t> expected = countByType(fixtureResources());
    std::map<std::string, std::size_t> synced;
    // Built from the types the connection says it knows, so comparing the whole maps catches a
    // missing type, an extra one and a wrong count.
    for (const ResourceType &type : connection->knownTypes()) {
        synced[std::string(type.rawValue())] = connection->bucket(type).count();
    }
    QCOMPARE(synced, expected);
    // A type without a value of its own reads as other. The maps above use the raw name as key, so
    // such types still stay apart there.
    QCOMPARE(connection->bucket(ResourceType::fromRawValue("public_image")).type().value(), ResourceType::other);
    QVERIFY(connection->lastFullSync().has_value());
    QCOMPARE(connection->status(), BridgeConnection::Status::disconnected()); // the run loop sets the status
    QCOMPARE(bridge.count(u"GET"_s, u"/clip/v2/resource/"_s), 0); // nothing read separately

    // The same answer again changes nothing.
    ResourceBucket &lights = connection->bucket(ResourceType::light);
    // The revision counts changes of content, so a second identical answer must neither raise it
    // nor emit rawChanged.
    const std::int64_t revision = lights.revision();
    QSignalSpy rawChanged(&lights, &ResourceBucket::rawChanged);
    finish(connection->fullSync());
    QCOMPARE(lights.revision(), revision);
    QCOMPARE(rawChanged.count(), 0);
}

void TestConnectionSync::typesMissingFromTheListAreReadOnTheirOwn()
{
    QTemporaryDir dir;
    vantrelisk::sim::BridgeSimulator::Options options;
    // With these two types left out of the state, the full list holds none of them, and the sync
    // has to ask for each by itself, exactly once.
    options.stateFile = stateWithout(dir, { "smart_scene", "behavior_instance" });
    SimulatedBridge bridge(options);
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    finish(connection->fullSync());

    QCOMPARE(bridge.count(u"GET"_s, u"/clip/v2/resource/smart_scene"_s), 1);
    QCOMPARE(bridge.count(u"GET"_s, u"/clip/v2/resource/behavior_instance"_s), 1);
    // The separate read finds nothing, and an empty answer must not make smart_scene a known type.
    const std::vector<ResourceType> known = connection->knownTypes();
    QVERIFY(std::find(known.begin(), known.end(), ResourceType(ResourceType::smartScene)) == known.end());
    QCOMPARE(connection->bucket(ResourceType::smartScene).count(), std::size_t(0));
}

void TestConnectionSync::failedSeparateReadKeepsWhatTheBucketHeld()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    finish(connection->fullSync());
    QCOMPARE(connection->bucket(ResourceType::smartScene).count(), std::size_t(1));
    QCOMPARE(connection->bucket(ResourceType::contact).count(), std::size_t(1));

    // The bridge stops listing its smart scene and then fails to answer for it; the contact sensor is gone.
    const QJsonArray all = bridge.sim->resources();
    // Walks a copy of the resource list, so deleting from the simulator does not disturb the loop.
    for (const QJsonValue &item : all) {
        const QString type = item[u"type"_s].toString();
        if (type == u"smart_scene"_s || type == u"contact"_s) {
            QVERIFY(bridge.sim->deleteResource(type, item[u"id"_s].toString()));
        }
    }
    // Sets the failure only when the separate smart_scene request arrives. Set before the sync, it
    // would hit the read of the full list and fail the whole sync instead. The lambda refers to
    // the local bridge, which is also the sender, so the connection ends along with it.
    connect(&bridge.sim.simulator(), &vantrelisk::sim::BridgeSimulator::requestRecorded, this, [&] {
        if (bridge.sim->requests().constLast().path.endsWith(u"/smart_scene"_s)) {
            bridge.sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 1);
        }
    });
    const std::int64_t contactRevision = connection->bucket(ResourceType::contact).revision();
    finish(connection->fullSync());

    QCOMPARE(bridge.count(u"GET"_s, u"/clip/v2/resource/smart_scene"_s), 1);
    // A failed read does not say whether the scene still exists, so the bucket keeps it, and the
    // sync as a whole still succeeds.
    QCOMPARE(connection->bucket(ResourceType::smartScene).count(), std::size_t(1));
    QCOMPARE(connection->bucket(ResourceType::contact).count(), std::size_t(0));
    // Exactly one step up: emptying the bucket counts as a single change.
    QCOMPARE(connection->bucket(ResourceType::contact).revision(), contactRevision + 1);
}

void TestConnectionSync::failedSyncChangesNothing_data()
{
    using Failure = vantrelisk::sim::BridgeSimulator::Failure;
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("description");
    // One row fails by its HTTP status, the other by a body that cannot be read; both must leave
    // the connection as it was.
    QTest::newRow("unavailable") << Failure::unavailable << u"HTTP 503"_s;
    QTest::newRow("a page that is not JSON") << Failure::notJson << u"The bridge returned an unexpected response."_s;
}

void TestConnectionSync::failedSyncChangesNothing()
{
    QFETCH(vantrelisk::sim::BridgeSimulator::Failure, failure);
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    finish(connection->fullSync());
    const auto lastSync = connection->lastFullSync();
    const std::int64_t revision = connection->bucket(ResourceType::light).revision();
    const std::size_t lights = connection->bucket(ResourceType::light).count();

    // One failure is enough, as it falls on the first request of the sync.
    bridge.sim->failNextRequests(failure, 1);
    // Stays empty if nothing is thrown, so the check below fails when the sync wrongly succeeds.
    std::optional<HueError> error;
    try {
        finish(connection->fullSync());
    } catch (const HueError &thrown) {
        error = thrown;
    }
    QVERIFY(error);
    QTEST(error->description(), "description");
    // The revision shows a bucket that was cleared and filled again, which an equal count would
    // miss.
    QCOMPARE(connection->bucket(ResourceType::light).revision(), revision);
    QCOMPARE(connection->bucket(ResourceType::light).count(), lights);
    QCOMPARE(connection->lastFullSync(), lastSync);
    // The recent errors say why nothing changed.
    QCOMPARE(connection->recentErrors().size(), 1U);
    QCOMPARE(connection->recentErrors().back().context, u"Sync"_s);
    QCOMPARE(connection->recentErrors().back().message, error->description());
}

void TestConnectionSync::classicConfigurationUpdatesInfoAndRegistryEntry()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.name = u"Attic bridge"_s;
    options.swVersion = u"1970000000"_s;
    options.apiVersion = u"1.70.0"_s;
    SimulatedBridge bridge(options);
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    QTemporaryDir dir;
    MemoryCredentialStore keys;
    BridgeRegistry registry(dir.path(), keys);
    // The entry has to be there before the refresh, which updates it in place.
    registry.save({ bridge.info() });
    ManualClock clock;
    auto connection = bridge.connect(clock, &registry);
    QSignalSpy infoChanged(connection.get(), &BridgeConnection::infoChanged);

    finish(connection->refreshV1Config());
    QVERIFY(connection->v1Config().has_value());
    QCOMPARE(connection->info().name, std::string("Attic bridge"));
    QCOMPARE(connection->info().swVersion, std::optional<std::string>("1970000000"));
    QCOMPARE(connection->info().apiVersion, std::optional<std::string>("1.70.0"));
    QVERIFY(infoChanged.count() >= 1);
    // Compares the whole entry, so what was saved has to match the connection's info in every
    // compared field and not only in the three checked above.
    QCOMPARE(registry.load(), std::vector<BridgeInfo> { connection->info() });

    // A failed read changes nothing.
    bridge.sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 1);
    const JSONValue config = *connection->v1Config();
    // Unlike fullSync, a failed refresh does not throw, so finish() needs no try block here.
    finish(connection->refreshV1Config());
    QCOMPARE(*connection->v1Config(), config);
}

void TestConnectionSync::lateAnswerNeverBringsBackAForgottenBridge()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    QTemporaryDir dir;
    MemoryCredentialStore keys;
    BridgeRegistry registry(dir.path(), keys);
    // A second entry shows that the late answer leaves the rest of the registry as it was.
    const BridgeInfo other = BridgeInfo::make("0017880000000001", "Other", "10.0.0.2");
    registry.save({ bridge.info(), other });
    ManualClock clock;
    auto connection = bridge.connect(clock, &registry);

    // Holds the answer back long enough for the disconnect and the removal to come first.
    bridge.sim->setResponseDelay(100);
    auto refresh = connection->refreshV1Config(); // in flight while the bridge is forgotten
    connection->disconnectFromBridge();
    registry.remove(connection->id());
    finish(std::move(refresh));
    // The connection still takes in the late answer; only the registry must not get the removed
    // entry back.
    QVERIFY(connection->v1Config().has_value());
    QCOMPARE(registry.load(), std::vector<BridgeInfo> { other });
}

void TestConnectionSync::learntPinIsKeptAndPersisted()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    QTemporaryDir dir;
    MemoryCredentialStore keys;
    BridgeRegistry registry(dir.path(), keys);
    // The entry and the connection are both made with false, unlike in the other tests, so that
    // the pin has to be learnt from the sync.
    registry.save({ bridge.info(false) });
    ManualClock clock;
    auto connection = bridge.connect(clock, &registry, false);
    finish(connection->fullSync());

    const std::string pin = toStdString(bridge.sim.certificateSha256());
    QTRY_COMPARE(connection->info().certificateSHA256, std::optional(pin));
    // Read without waiting: once the info shows the pin, the registry must have it too.
    QCOMPARE(registry.load().front().certificateSHA256, std::optional(pin));
}

void TestConnectionSync::offlineSnapshotShowsAndNeverConnects()
{
    SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    // The snapshot below holds no device, so this entry shows that loading leaves the buckets of
    // absent types alone.
    connection->bucket(ResourceType::device).upsert("kept", JSONValue::object({ { "id", "kept" } }));

    // Only one light comes out of these four items: the second replaces the first because it has
    // the same id, the third is skipped for an id that is not a string, and the last for not being
    // an object.
    const JSONArray snapshot {
        JSONValue::object({ { "id", "l1" }, { "type", "light" } }),
        JSONValue::object({ { "id", "l1" }, { "type", "light" }, { "later", true } }),
        JSONValue::object({ { "id", 7 }, { "type", "light" } }),
        JSONValue("not an object"),
    };
    connection->loadOffline(snapshot);
    QVERIFY(connection->isOffline());
    QCOMPARE(connection->status(), BridgeConnection::Status::connected());
    QVERIFY(!connection->problem());
    QVERIFY(connection->lastFullSync());
    QCOMPARE(connection->bucket(ResourceType::light).count(), std::size_t(1));
    QCOMPARE(*connection->bucket(ResourceType::light).find("l1"),
        JSONValue::object({ { "id", "l1" }, { "type", "light" }, { "later", true } }));
    QCOMPARE(connection->bucket(ResourceType::device).count(), std::size_t(1));

    // Once offline, connecting must start no run task, and the simulator must have seen no request
    // at all.
    connection->connectToBridge();
    QVERIFY(!connection->hasRunTask());
    QCOMPARE(bridge.sim->requests().size(), 0);
}

// As the test class is declared in this source file, its moc output is included here too.
VRK_TEST_GUILESS_MAIN(TestConnectionSync)
#include "TestConnectionSync.moc"
