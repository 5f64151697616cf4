/*
 * Checks how the app's model builds bridge connections from stored data and how its actions write
 * back to that data. A ModelWorld holds the registry, credentials, settings, sensor history,
 * browser and clock that the model works on. Tests put bridges and settings into the world first,
 * because the start-up reads them, and then compare the model's state with what is left in the
 * stores. Timed steps are driven by advancing the world's clock, while network results and
 * deferred work are awaited with the QTRY macros. Two tests connect to a simulated bridge instead
 * of a dead address.
 */
#include <QSignalSpy>
#include <QTest>

#include "AppTestSupport.h"
#include "app/AppSettings.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/store/StoreTestSupport.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::bridgeInfo;
using apptest::ids;
using apptest::ModelWorld;
using pellanor::BridgeConnection;
using vantrelisk::AppModel;
using vantrelisk::AppSection;
using Status = BridgeConnection::Status;
using Strings = std::vector<std::string>;

// Needed for the "section" column below: Qt Test stores and fetches column values by their meta
// type.
Q_DECLARE_METATYPE(std::optional<AppSection>)

class TestAppModel final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so events queued by one do
    // not run into the next.
    void cleanup() { apptest::drainEvents(); }
    void emptyRegistry();
    void startUpFollowsTheRegistry();
    void restoresSelection_data();
    void restoresSelection();
    void sectionIsStoredWhenItChanges();
    void pairingReplacesAndSelects();
    void refusedKeyLastsOneRun();
    void forgetting();
    void hostWatcherMovesOnlyUnconnectedBridges();
    void replaceLightAlwaysMakesANewRequest();
    void trustPinsExactlyTheGivenCertificate();
};

void TestAppModel::emptyRegistry()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    QVERIFY(model.isLoaded());
    QVERIFY(model.connections().empty());
    QCOMPARE(model.current(), nullptr);
    QCOMPARE(model.selectedBridgeID(), std::nullopt);
    // The section has a default even when there is no bridge to show, unlike current() and the
    // selected ID.
    QCOMPARE(model.selectedSection(), std::optional(AppSection::overview));
    QCOMPARE(world.browser->starts, 1); // discovery runs even without a bridge
}

void TestAppModel::startUpFollowsTheRegistry()
{
    ModelWorld world;
    world.remember(bridgeInfo("AAA", "First"));
    // The false leaves this bridge without a saved key. It sits between two usable ones to show
    // that it is skipped without ending the loop over the registry.
    world.remember(bridgeInfo("BBB", "Without key"), false);
    world.remember(bridgeInfo("CCC", "Third"));
    AppModel &model = world.makeModel();
    QSignalSpy loaded(&model, &AppModel::loaded);
    // Constructing the model schedules nothing; the timer and the connections come with load().
    QVERIFY(!world.clock.hasWakeUps());

    model.load();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(ids(model.connections()), (Strings { "AAA", "CCC" }));
    QCOMPARE(world.registry.load().size(), 3u); // the bridge without a key stays known
    for (BridgeConnection *connection : model.connections()) {
        QVERIFY(connection->hasRunTask()); // connect() was called
        QVERIFY(connection->persistsToRegistry());
    }
    QCOMPARE(world.sensorHistory.ensured, (Strings { "AAA", "CCC" }));
    QCOMPARE(world.browser->starts, 1);
    // The first host check lies exactly one interval ahead. value_or() keeps the line from reading
    // an empty optional if no wake-up was scheduled.
    QCOMPARE(world.clock.nextWakeUp().value_or(pellanor::Clock::Instant {}) - world.clock.now(),
        pellanor::Clock::Duration(AppModel::hostWatchInterval));

    model.load(); // once only
    QCOMPARE(model.connections().size(), 2u);
    QCOMPARE(world.browser->starts, 1);
}

void TestAppModel::restoresSelection_data()
{
    QTest::addColumn<QString>("storedBridge");
    QTest::addColumn<QString>("storedSection");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<std::optional<AppSection>>("section");
    QTest::newRow("nothing stored") << QString() << QString() << u"AAA"_s << std::optional(AppSection::overview);
    QTest::newRow("stored bridge and section")
        << u"CCC"_s << u"rules"_s << u"CCC"_s << std::optional(AppSection::rules);
    // Both stored values are unusable here. BBB is known but has no key, so the first connection
    // is chosen, and "Rules" does not match the lower-case "rules" of the row above, so the
    // section falls back to the overview.
    QTest::newRow("bridge without a connection")
        << u"BBB"_s << u"Rules"_s << u"AAA"_s << std::optional(AppSection::overview);
    QTest::newRow("unknown bridge, empty section")
        << u"ZZZ"_s << u""_s << u"AAA"_s << std::optional(AppSection::overview);
}

void TestAppModel::restoresSelection()
{
    QFETCH(QString, storedBridge);
    QFETCH(QString, storedSection);
    QFETCH(QString, selected);
    QFETCH(std::optional<AppSection>, section);
    ModelWorld world;
    world.remember(bridgeInfo("AAA", "First"));
    world.remember(bridgeInfo("BBB", "Without key"), false);
    world.remember(bridgeInfo("CCC", "Third"));
    // A null column leaves the setting unwritten, which is how the first row reaches the defaults.
    if (!storedBridge.isNull()) {
        world.settings.setValue(u"selectedBridgeID"_s, storedBridge);
    }
    if (!storedSection.isNull()) {
        world.settings.setValue(u"VRKSection"_s, storedSection);
    }
    AppModel &model = world.loadModel();
    QCOMPARE(model.selectedBridgeID(), std::optional(pellanor::toStdString(selected)));
    QCOMPARE(model.current()->id(), pellanor::toStdString(selected));
    QCOMPARE(model.selectedSection(), section);

    // With no selection, or with an ID that matches no connection, current() falls back to the
    // first connection. In the CCC row this shows that the restored bridge is not kept.
    model.setSelectedBridgeID(std::nullopt);
    QCOMPARE(model.current()->id(), "AAA");
    model.setSelectedBridgeID("nope");
    QCOMPARE(model.current()->id(), "AAA");
}

void TestAppModel::sectionIsStoredWhenItChanges()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    QSignalSpy changed(&model, &AppModel::selectedSectionChanged);
    model.setSelectedSection(AppSection::rooms);
    // The model started on the overview, so the first call is a change and this repeat is not: one
    // signal in all.
    model.setSelectedSection(AppSection::rooms);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(world.settings.value(u"VRKSection"_s).toString(), u"rooms"_s);

    // Clearing the section does count as a change and brings the signal count to 2. shownSection()
    // then fills the gap with the overview.
    model.setSelectedSection(std::nullopt);
    QCOMPARE(model.shownSection(), AppSection::overview);
    QCOMPARE(world.settings.value(u"VRKSection"_s).toString(), u"rooms"_s); // none stores nothing
    QCOMPARE(changed.count(), 2);
}

void TestAppModel::pairingReplacesAndSelects()
{
    ModelWorld world;
    world.remember(bridgeInfo("AAA", "First"));
    world.remember(bridgeInfo("BBB", "Second"));
    AppModel &model = world.loadModel();
    // Raised here so that the check further down can see addPairedBridge() lower it again.
    model.setAddingBridge(true);
    BridgeConnection *old = model.connection("AAA");
    // The QPointer turns null when the object is deleted. The raw pointer may be read only until
    // the event loop runs again, so the checks on it come before the waiting one at the end.
    QPointer<BridgeConnection> watched(old);
    QSignalSpy listChanged(&model, &AppModel::connectionsChanged);

    pellanor::BridgeInfo renamed = bridgeInfo("AAA", "First, renamed", "127.0.0.1:10");
    model.addPairedBridge(renamed, pellanor::BridgeCredentials { .appKey = "fresh", .clientKey = "client" });

    // Taking out the old connection and adding the new one is announced as a single change.
    QCOMPARE(listChanged.count(), 1);
    QCOMPARE(ids(model.connections()), (Strings { "BBB", "AAA" })); // appended at the end
    BridgeConnection *added = model.connection("AAA");
    QVERIFY(added != old);
    QCOMPARE(old->status(), Status::disconnected());
    QCOMPARE(added->info(), renamed);
    QCOMPARE(added->credentials().appKey, "fresh");
    QVERIFY(added->hasRunTask());
    QCOMPARE(model.selectedBridgeID(), std::optional<std::string>("AAA"));
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString(), u"AAA"_s);
    QVERIFY(!model.isAddingBridge());
    // AAA and BBB come from loading, the second AAA from the new pairing.
    QCOMPARE(world.sensorHistory.ensured, (Strings { "AAA", "BBB", "AAA" }));
    QCOMPARE(world.registry.load().front(), renamed); // replaced in place in the registry
    QCOMPARE(world.credentials.items().at(u"AAA"_s), pellanor::CredentialStore::encode(added->credentials()));
    QTRY_VERIFY(!watched); // the old connection is deleted once the event loop is back
}

void TestAppModel::refusedKeyLastsOneRun()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    // From here on the key cannot be stored. The bridge still enters the registry and gets a
    // connection, which works with the key it was handed.
    world.credentials.setFailsSaving(true);
    model.addPairedBridge(bridgeInfo("AAA", "First"), apptest::keyFor("AAA"));
    QCOMPARE(ids(model.connections()), (Strings { "AAA" }));
    QCOMPARE(model.current()->id(), "AAA");
    QCOMPARE(world.registry.load().size(), 1u);

    // This destroys the first model, so the reference to it must not be used below. The new one
    // reads the same registry, finds AAA without a key and makes no connection for it, while the
    // entry itself stays.
    world.model.reset(); // the next start
    AppModel &next = world.loadModel();
    QVERIFY(next.connections().empty());
    QCOMPARE(world.registry.load().size(), 1u);
}

void TestAppModel::forgetting()
{
    ModelWorld world;
    world.remember(bridgeInfo("AAA", "First"));
    world.remember(bridgeInfo("BBB", "Second"));
    world.remember(bridgeInfo("CCC", "Third"));
    world.settings.setValue(u"selectedBridgeID"_s, u"BBB"_s);
    AppModel &model = world.loadModel();
    QSignalSpy listChanged(&model, &AppModel::connectionsChanged);
    // Read once more after forget("BBB"), which works because no turn of the event loop comes in
    // between.
    BridgeConnection *second = model.connection("BBB");

    model.forget("CCC"); // not the selected one
    QCOMPARE(model.selectedBridgeID(), std::optional<std::string>("BBB"));
    model.forget("BBB");
    QCOMPARE(second->status(), Status::disconnected());
    QCOMPARE(ids(model.connections()), (Strings { "AAA" }));
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(model.selectedBridgeID(), std::optional<std::string>("AAA"));
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString(), u"BBB"_s); // the new selection is not stored
    QCOMPARE(world.sensorHistory.stopped, (Strings { "CCC", "BBB" }));
    QCOMPARE(world.registry.load().size(), 1u);
    QVERIFY(!world.credentials.items().contains(u"BBB"_s));
    QCOMPARE(world.credentials.removeCount(), 4); // by the registry, then once more, per bridge

    model.forget("AAA");
    QVERIFY(model.connections().empty());
    QCOMPARE(model.selectedBridgeID(), std::nullopt);
    // An unknown ID sends no signal: the count of 3 stands for CCC, BBB and AAA.
    model.forget("unknown"); // nothing to remove
    QCOMPARE(listChanged.count(), 3);
}

void TestAppModel::hostWatcherMovesOnlyUnconnectedBridges()
{
    storetest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    // The live bridge is entered first, so the registry order is live, AAA, BBB, and index 1 below
    // means AAA.
    world.registry.upsert(live.info());
    // The key has to be stored before loading, since a bridge without one gets no connection.
    world.credentials.save(live.bridgeCredentials(), pellanor::toQString(live.info().id));
    world.remember(bridgeInfo("AAA", "Moved"));
    world.remember(bridgeInfo("BBB", "Unannounced"));
    AppModel &model = world.loadModel();
    BridgeConnection *connected = model.connection(live.info().id);
    QTRY_COMPARE(connected->status(), Status::connected());
    BridgeConnection *moved = model.connection("AAA");
    // AAA points to a dead host and must have failed once, so that the watcher meets it
    // unconnected.
    QTRY_COMPARE(moved->status().kind(), Status::Kind::reconnecting);

    world.browser->announce(u"AAA"_s, u"127.0.0.1:11"_s);
    world.browser->announce(u"BBB"_s, std::nullopt); // not resolved: skipped
    // A different address is announced for the connected bridge too, to prove that a working
    // connection is left alone.
    world.browser->announce(pellanor::toQString(live.info().id), u"127.0.0.1:12"_s);
    // Discovery must hold all three entries before the clock moves, or the tick would have no new
    // address to apply.
    QTRY_COMPARE(world.model->discovery().bridges().size(), 3u);
    QSignalSpy connectedRebuilt(connected, &BridgeConnection::clientChanged);

    // Stopping one millisecond short and then adding it pins the tick to the exact interval.
    world.clock.advance(AppModel::hostWatchInterval - 1ms);
    QCOMPARE(moved->info().host, apptest::deadHost); // not a moment early
    world.clock.advance(1ms);
    QCOMPARE(moved->info().host, "127.0.0.1:11");
    QCOMPARE(world.registry.load()[1].host, "127.0.0.1:11");
    QCOMPARE(model.connection("BBB")->info().host, apptest::deadHost);
    QCOMPARE(connectedRebuilt.count(), 0);
    QCOMPARE(connected->info().host, live.info().host);

    // The watcher goes on ticking; the same address again changes nothing.
    QSignalSpy movedRebuilt(moved, &BridgeConnection::clientChanged);
    world.clock.advance(AppModel::hostWatchInterval);
    QCOMPARE(movedRebuilt.count(), 0);
    QVERIFY(world.clock.hasWakeUps());
}

void TestAppModel::replaceLightAlwaysMakesANewRequest()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    QSignalSpy changed(&model, &AppModel::replaceRequestChanged);
    model.replaceLight("old", std::nullopt);
    // A copy, because the next call replaces the request inside the model.
    const vantrelisk::ReplaceLightRequest first = *model.replaceRequest();
    model.replaceLight("old", std::nullopt);
    QCOMPARE(changed.count(), 2);
    // Equal arguments still give a new ID, so a repeated request can be told from the earlier one.
    QVERIFY(model.replaceRequest()->id != first.id);
    QCOMPARE(model.replaceRequest()->oldDeviceID, std::optional<std::string>("old"));
    QCOMPARE(model.replaceRequest()->newDeviceID, std::nullopt);
}

void TestAppModel::trustPinsExactlyTheGivenCertificate()
{
    storetest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    world.registry.upsert(live.info());
    world.credentials.save(live.bridgeCredentials(), pellanor::toQString(live.info().id));
    AppModel &model = world.loadModel();
    const std::string id = live.info().id;
    // The connection must be up with the original certificate before it is swapped; otherwise
    // there would be no open stream to drop.
    QTRY_COMPARE(live.sim->eventStreamCount(), 1);

    const std::string presented = pellanor::toStdString(live.sim->presentNewCertificate());
    QTRY_COMPARE(model.connection(id)->status().kind(), Status::Kind::reconnecting); // the stream dropped
    // Lets the retry delay pass on the manual clock. The next attempt meets the new certificate
    // and ends in the certificateChanged problem.
    world.clock.advance(2s);
    QTRY_COMPARE(model.connection(id)->problem(), std::optional(BridgeConnection::Problem::certificateChanged));

    // Another certificate answers by the time the user trusts the one they were shown.
    live.sim->presentNewCertificate();
    // Pins the fingerprint passed in, although the bridge already answers with another one. The
    // attempt that follows therefore fails again.
    model.trustCertificate(id, presented);
    BridgeConnection *trusting = model.connection(id);
    QCOMPARE(trusting->info().certificateSHA256, std::optional(presented));
    QCOMPARE(world.registry.load().front().certificateSHA256, std::optional(presented));
    QTRY_COMPARE(trusting->status(), Status::failed(BridgeConnection::certificateChangedMessage));
    // Checked again after the failure: the refused attempt must not have replaced the pinned value
    // with the one the bridge sent.
    QCOMPARE(trusting->info().certificateSHA256, std::optional(presented));

    // Trusting what the bridge presents now connects.
    const std::string now = pellanor::toStdString(live.sim.certificateSha256());
    model.trustCertificate(id, now);
    QTRY_COMPARE(model.connection(id)->status(), Status::connected());
    QCOMPARE(world.registry.load().front().certificateSHA256, std::optional(now));
    // One stop for each of the two trustCertificate() calls.
    QCOMPARE(world.sensorHistory.stopped, (Strings { id, id }));
}

// A main without a GUI application is enough here, as no widgets are created. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestAppModel)
#include "TestAppModel.moc"
