#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <QCoro/QCoroTimer>

#include "pellanor/network/BridgeTrustEvaluator.h"
#include "shell/AppSettings.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/Events.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeConnection;
using vantrelisk::AppModel;
using vantrelisk::AppSection;
using vrktest::bridgeInfo;
using vrktest::ids;
using vrktest::ModelWorld;
using Status = BridgeConnection::Status;
using Strings = std::vector<std::string>;

// The section column of restoresSelection_data() has this type, and QTest keeps column values by
// their metatype. The macro must stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(std::optional<AppSection>)

namespace
{

// Answers a moment later, as the desktop keyring does over D-Bus.
class SlowKeyring final : public pellanor::CredentialStore
{
public:
    // Keeps a reference only, so the inner store must outlive this one. Just load() is delayed;
    // save() and remove() go straight through.
    explicit SlowKeyring(pellanor::CredentialStore &inner)
        : m_inner(inner)
    {
    }
    QCoro::Task<> save(pellanor::BridgeCredentials credentials, QString bridgeID) override
    {
        // Hands back the inner store's own task, so saving gets no delay of its own.
        return m_inner.save(std::move(credentials), std::move(bridgeID));
    }
    QCoro::Task<std::optional<pellanor::BridgeCredentials>> load(QString bridgeID) override
    {
        // Even a sleep of zero suspends until the event loop runs. A caller that starts loading
        // therefore gets control back before any key has arrived.
        co_await QCoro::sleepFor(0ms);
        co_return co_await m_inner.load(std::move(bridgeID));
    }
    QCoro::Task<> remove(QString bridgeID) override { return m_inner.remove(std::move(bridgeID)); }

private:
    // Not owned. In the test it is the world's own store, so keys put there by remember() are
    // still found.
    pellanor::CredentialStore &m_inner;
};

// What `action` writes to the standard output.
QByteArray standardOutputOf(const std::function<void()> &action)
{
    // The redirection is done on the file descriptor, so it catches all that the process writes
    // there, whichever stream it goes through. The file is removed when this object goes out of
    // scope.
    QTemporaryFile file;
    // With no file to redirect to, the action is not run and the result is empty.
    if (!file.open()) {
        return {};
    }
    // Text buffered earlier would otherwise be flushed into the file and be taken for output of
    // the action.
    std::fflush(stdout);
    // A second descriptor for the real output, needed to put it back afterwards; it is closed once
    // that is done.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
    action();
    // Must come before the real output is put back, or what the action left in the buffer would go
    // there instead of into the file.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its position with the file, so after the action that
    // position is at the end of what was written. Without going back, nothing would be read.
    file.seek(0);
    return file.readAll();
}

}

// QTest runs the private slots in the order they are declared, and a slot ending in _data supplies
// the rows for the slot of the same name. Each test builds its own world, so none depends on
// another.
class TestAppModel final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, so that events left over from one are not
    // delivered during the next.
    void cleanup() { vrktest::drainEvents(); }
    void emptyRegistry();
    void startUpFollowsTheRegistry();
    void restoresSelection_data();
    void restoresSelection();
    void sectionChosenDuringStartUpIsKept();
    void sectionIsStoredWhenItChanges();
    void pairingReplacesAndSelects();
    void refusedKeyLastsOneRun();
    void startUpSaysWhatCouldNotBeRead_data();
    void startUpSaysWhatCouldNotBeRead();
    void forgetting();
    void hostWatcherMovesOnlyUnconnectedBridges();
    void replaceLightAlwaysMakesANewRequest();
    void trustPinsExactlyTheGivenCertificate();
};

// Having no bridges is a finished start-up, not a pending one: the model counts as loaded, with no
// current connection and the overview as its section.
void TestAppModel::emptyRegistry()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    QVERIFY(model.isLoaded());
    QVERIFY(model.connections().empty());
    QCOMPARE(model.current(), nullptr);
    QCOMPARE(model.selectedBridgeID(), std::nullopt);
    QCOMPARE(model.selectedSection(), std::optional(AppSection::overview));
    QCOMPARE(world.browser->starts, 1); // discovery runs even without a bridge
}

void TestAppModel::startUpFollowsTheRegistry()
{
    ModelWorld world;
    world.remember(bridgeInfo("AAA", "First"));
    // The false keeps the key out of the credential store. Three remembered bridges therefore give
    // two connections, AAA and CCC.
    world.remember(bridgeInfo("BBB", "Without key"), false);
    world.remember(bridgeInfo("CCC", "Third"));
    world.settings.setValue(u"selectedBridgeID"_s, u"CCC"_s);
    // The model is made without being loaded, so the spy and the hook below are in place before
    // anything happens.
    AppModel &model = world.makeModel();
    QSignalSpy loaded(&model, &AppModel::loaded);
    // Making the model schedules nothing; the host watcher's wake-up appears only through load().
    QVERIFY(!world.clock.hasWakeUps());
    // The order, seen from each recorder's start: the selection is restored and every connection is connecting
    // before the first recorder; discovery starts only after the last.
    Strings seen;
    // Called from within load(), once per recorder. The browser pointer is still null at that
    // point, which is how the hook tells that discovery has not begun.
    world.sensorHistory.onEnsure = [&](BridgeConnection &connection) {
        const auto connections = model.connections();
        const bool allConnecting = std::ranges::all_of(connections, &BridgeConnection::hasRunTask);
        seen.push_back(connection.id() + ": selected " + model.selectedBridgeID().value_or("none")
            + (allConnecting ? ", all connecting" : ", not all connecting")
            + (world.browser ? ", browsing" : ", not browsing"));
    };

    model.load();
    // This world's keys are answered at once, so load() has finished by the time it returns and no
    // waiting is needed. sectionChosenDuringStartUpIsKept() covers the slow case.
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(seen,
        (Strings {
            "AAA: selected CCC, all connecting, not browsing", "CCC: selected CCC, all connecting, not browsing" }));
    QCOMPARE(ids(model.connections()), (Strings { "AAA", "CCC" }));
    QCOMPARE(world.registry.load().size(), 3u); // the bridge without a key stays known
    for (BridgeConnection *connection : model.connections()) {
        QVERIFY(connection->hasRunTask()); // connect() was called
        QVERIFY(connection->persistsToRegistry());
    }
    QCOMPARE(world.sensorHistory.ensured, (Strings { "AAA", "CCC" }));
    QCOMPARE(world.browser->starts, 1);
    // If no wake-up were pending, the default instant takes its place, so the comparison fails
    // with a message instead of reading an empty optional.
    QCOMPARE(world.clock.nextWakeUp().value_or(pellanor::Clock::Instant {}) - world.clock.now(),
        pellanor::Clock::Duration(AppModel::hostWatchInterval));

    model.load(); // once only
    QCOMPARE(model.connections().size(), 2u);
    QCOMPARE(world.browser->starts, 1);
}

void TestAppModel::restoresSelection_data()
{
    // A null string in the first two columns means that the setting is not written at all.
    QTest::addColumn<QString>("storedBridge");
    QTest::addColumn<QString>("storedSection");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<std::optional<AppSection>>("section");
    QTest::newRow("nothing stored") << QString() << QString() << u"AAA"_s << std::optional(AppSection::overview);
    QTest::newRow("stored bridge and section")
        << u"CCC"_s << u"rules"_s << u"CCC"_s << std::optional(AppSection::rules);
    // Both values fall back here: BBB is known but has no key and so no connection, which leaves
    // the first connection, AAA, and "Rules" does not match the raw value "rules", which leaves
    // the overview.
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
    // Writes the setting only when the row has one, to keep an absent setting distinct from a
    // stored one.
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

    // Having no selection and selecting an unknown id both make current() fall back to the first
    // connection. In the row that stored CCC it thus moves from CCC to AAA.
    model.setSelectedBridgeID(std::nullopt);
    QCOMPARE(model.current()->id(), "AAA");
    model.setSelectedBridgeID("nope");
    QCOMPARE(model.current()->id(), "AAA");
}

void TestAppModel::sectionChosenDuringStartUpIsKept()
{
    ModelWorld world;
    world.remember(bridgeInfo("AAA", "First"));
    world.settings.setValue(u"VRKSection"_s, u"rules"_s);
    SlowKeyring keyring(world.credentials);
    // Set before the model is made, so that its start-up goes through the slow store.
    world.keyring = &keyring;
    AppModel &model = world.makeModel();
    model.load();
    QVERIFY(!model.isLoaded()); // the keyring has not answered yet
    // The stored section is restored before the wait for the keys. Restoring it after the wait
    // would overwrite whatever was chosen in between, which the rest of this test rules out.
    QCOMPARE(model.selectedSection(), std::optional(AppSection::rules));

    model.setSelectedSection(AppSection::rooms); // a launch URL or the sidebar, meanwhile
    QTRY_VERIFY(model.isLoaded());
    QCOMPARE(ids(model.connections()), (Strings { "AAA" }));
    QCOMPARE(model.selectedSection(), std::optional(AppSection::rooms));
    QCOMPARE(world.settings.value(u"VRKSection"_s).toString(), u"rooms"_s);
}

void TestAppModel::sectionIsStoredWhenItChanges()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    QSignalSpy changed(&model, &AppModel::selectedSectionChanged);
    model.setSelectedSection(AppSection::rooms);
    // Setting the same section again is not a change, so two calls give one signal.
    model.setSelectedSection(AppSection::rooms);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(world.settings.value(u"VRKSection"_s).toString(), u"rooms"_s);

    // Clearing the selection does count as a change and brings the signals to two. The shown
    // section falls back to the overview, while the setting keeps the last real choice for the
    // next start.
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
    model.setAddingBridge(true);
    BridgeConnection *old = model.connection("AAA");
    // Turns null when the connection is deleted. The plain pointer beside it is used by the hooks
    // and checks below, which is possible because the deletion waits for the event loop.
    QPointer<BridgeConnection> watched(old);
    QSignalSpy listChanged(&model, &AppModel::connectionsChanged);
    Strings recorders;
    // Looks at the old connection at the moment its recorder stops, which proves that the
    // disconnect came first.
    world.sensorHistory.onStop = [&](const std::string &id) {
        recorders.push_back("stop " + id + (old->status() == Status::disconnected() ? " after disconnect" : ""));
    };
    // Old and new connection share the id AAA, so only the address tells which one the recorder
    // was started on.
    world.sensorHistory.onEnsure = [&](BridgeConnection &connection) {
        recorders.push_back("start " + connection.id() + (&connection == old ? " on the old connection" : ""));
    };

    // Same id but another name and address, so comparing the whole record shows that the new one
    // was taken over.
    pellanor::BridgeInfo renamed = bridgeInfo("AAA", "First, renamed", "127.0.0.1:10");
    model.addPairedBridge(renamed, pellanor::BridgeCredentials { .appKey = "fresh", .clientKey = "client" });

    // Taking the old connection out and putting the new one in is announced once, not as two
    // changes.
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
    // The old connection's recorder would follow a connection that is gone.
    QCOMPARE(recorders, (Strings { "stop AAA after disconnect", "start AAA" }));
    QCOMPARE(world.registry.load().front(), renamed); // replaced in place in the registry
    // The store holds the encoded form under the bridge's id, so the new credentials are encoded
    // for the comparison.
    QCOMPARE(world.credentials.items().at(u"AAA"_s), pellanor::CredentialStore::encode(added->credentials()));
    QTRY_VERIFY(!watched); // the old connection is deleted once the event loop is back
}

// A key that cannot be saved does not undo the pairing: the bridge works for this run and stays in
// the registry. The next start then finds it without a key and offers to pair it again.
void TestAppModel::refusedKeyLastsOneRun()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    world.credentials.setFailsSaving(true);
    // The failed save must reach the user as a notice and leave nothing on the standard output.
    const QByteArray printed
        = standardOutputOf([&] { model.addPairedBridge(bridgeInfo("AAA", "First"), vrktest::keyFor("AAA")); });
    QCOMPARE(printed, QByteArray());
    QCOMPARE(model.notices().size(), 1u);
    QCOMPARE(model.notices().front().text,
        u"\u201CFirst\u201D is paired for now, but its key could not be kept, so it will have to be paired again the "_s
        u"next time Vantrelisk starts. The key of this bridge could not be saved in the keyring."_s);
    QVERIFY(!model.notices().front().pairAgain);
    QCOMPARE(ids(model.connections()), (Strings { "AAA" }));
    QCOMPARE(model.current()->id(), "AAA");
    QCOMPARE(world.registry.load().size(), 1u);

    world.model.reset(); // the next start
    // The earlier reference is dead after the reset, so everything from here on uses the new
    // model. The world keeps its registry and credentials, which is what makes this a second
    // start.
    AppModel &next = world.loadModel();
    QVERIFY(next.connections().empty());
    QCOMPARE(world.registry.load().size(), 1u);
    QCOMPARE(next.notices().size(), 1u);
    QCOMPARE(next.notices().front().pairAgain, std::optional(bridgeInfo("AAA", "First")));
    QSignalSpy changed(&next, &AppModel::noticesChanged);
    next.dismissNotice(next.notices().front().id);
    QVERIFY(next.notices().empty());
    QCOMPARE(changed.count(), 1);
}

void TestAppModel::startUpSaysWhatCouldNotBeRead_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pairAgain");
    QTest::newRow("no key kept")
        << u"no key"_s
        << u"\u201CFirst\u201D is remembered, but the keyring holds no key for it, so it is not "_s
           u"connected. Pair it again to use it."_s
        << true;
    QTest::newRow("no keyring") << u"no keyring"_s
                                << u"\u201CFirst\u201D is remembered, but its key could not be read, so it is not "_s
                                   u"connected. The keyring, the Secret Service, is not running."_s
                                << true;
    // The test compares only the beginning of the text, so this row gives just its first words.
    // Pairing again cannot be offered, as no bridge could be read from the list.
    QTest::newRow("damaged list") << u"damaged list"_s << u"The list of bridges could not be read"_s << false;
}

// Each reason a remembered bridge comes back without a connection reaches the user, in the words of the part
// that found it.
void TestAppModel::startUpSaysWhatCouldNotBeRead()
{
    QFETCH(QString, problem);
    QFETCH(QString, text);
    QFETCH(bool, pairAgain);
    ModelWorld world;
    // Only the first row leaves the key out. In the other two a key exists, so the notice must
    // come from the failing keyring or the damaged list.
    world.remember(bridgeInfo("AAA", "First"), problem != u"no key"_s);
    if (problem == u"no keyring"_s) {
        world.credentials.setUnavailable(u"The keyring, the Secret Service, is not running."_s);
    } else if (problem == u"damaged list"_s) {
        // Replaces the list with JSON that breaks off after its opening brackets. It is written
        // after remember(), which would otherwise have filled the file again.
        QFile file(world.registry.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[{");
    }
    AppModel &model = world.loadModel();
    QVERIFY(model.connections().empty());
    QCOMPARE(model.notices().size(), 1u);
    QVERIFY2(model.notices().front().text.startsWith(text), qPrintable(model.notices().front().text));
    QCOMPARE(model.notices().front().pairAgain.has_value(), pairAgain);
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
    // Taken before forgetting, because the model no longer finds the connection by id afterwards.
    // It is read again below before the event loop has had a turn.
    BridgeConnection *second = model.connection("BBB");
    Strings stops;
    // Asks the model for the connection at the moment of stopping. Had it already left the list,
    // the lookup would give null and the entry would be the bare id.
    world.sensorHistory.onStop = [&](const std::string &id) {
        const BridgeConnection *listed = model.connection(id);
        stops.push_back(id + (listed && listed->status() == Status::disconnected() ? ": disconnected, listed" : ""));
    };

    model.forget("CCC"); // not the selected one
    QCOMPARE(model.selectedBridgeID(), std::optional<std::string>("BBB"));
    // Forgetting the selected bridge moves the selection to what is left, here AAA. Forgetting CCC
    // before it left the selection alone.
    model.forget("BBB");
    QCOMPARE(second->status(), Status::disconnected());
    QCOMPARE(ids(model.connections()), (Strings { "AAA" }));
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(model.selectedBridgeID(), std::optional<std::string>("AAA"));
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString(), u"BBB"_s); // the new selection is not stored
    // Each recorder stops after its connection is disconnected and before the connection leaves the list.
    QCOMPARE(stops, (Strings { "CCC: disconnected, listed", "BBB: disconnected, listed" }));
    QCOMPARE(world.registry.load().size(), 1u);
    QVERIFY(!world.credentials.items().contains(u"BBB"_s));
    QCOMPARE(world.credentials.removeCount(), 2); // by the registry alone, once per bridge

    model.forget("AAA");
    QVERIFY(model.connections().empty());
    QCOMPARE(model.selectedBridgeID(), std::nullopt);
    // An unknown id leaves the list and its signal count untouched, yet still asks for its
    // recorder to be stopped, as the last check shows.
    model.forget("unknown"); // nothing to remove
    QCOMPARE(listChanged.count(), 3);
    // Forgetting only stops the recorder: the history stays for when the bridge is added again.
    QCOMPARE(world.sensorHistory.stopped, (Strings { "CCC", "BBB", "AAA", "unknown" }));
}

void TestAppModel::hostWatcherMovesOnlyUnconnectedBridges()
{
    // Declared before the world, so it is destroyed after it and outlives the connections made to
    // it.
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    // Stored directly rather than through remember(), as this bridge has its own record and key.
    // Being first also puts AAA at index 1 of the registry, where it is read below.
    world.registry.upsert(live.info());
    world.credentials.save(live.bridgeCredentials(), pellanor::toQString(live.info().id));
    world.remember(bridgeInfo("AAA", "Moved"));
    world.remember(bridgeInfo("BBB", "Unannounced"));
    AppModel &model = world.loadModel();
    BridgeConnection *connected = model.connection(live.info().id);
    QTRY_COMPARE(connected->status(), Status::connected());
    BridgeConnection *moved = model.connection("AAA");
    // Nothing answers at the address of AAA, so it ends up reconnecting, the state in which the
    // watcher may move it.
    QTRY_COMPARE(moved->status().kind(), Status::Kind::reconnecting);

    world.browser->announce(u"AAA"_s, u"127.0.0.1:11"_s);
    world.browser->announce(u"BBB"_s, std::nullopt); // not resolved: skipped
    world.browser->announce(pellanor::toQString(live.info().id), u"127.0.0.1:12"_s);
    world.browser->announce(u"ZZZ"_s, u"127.0.0.1:13"_s); // not ours: ignored
    // All four announcements count here, the unresolved and the unknown one too. They have to have
    // arrived before the clock moves, or the tick would find nothing to compare.
    QTRY_COMPARE(world.model->discovery().bridges().size(), 4u);
    // Attached only after the bridge has connected, so it counts nothing but rebuilds caused by
    // the watcher.
    QSignalSpy connectedRebuilt(connected, &BridgeConnection::clientChanged);

    world.clock.advance(AppModel::hostWatchInterval - 1ms);
    QCOMPARE(moved->info().host, vrktest::deadHost); // not a moment early
    world.clock.advance(1ms);
    QCOMPARE(moved->info().host, "127.0.0.1:11");
    QCOMPARE(world.registry.load()[1].host, "127.0.0.1:11");
    QCOMPARE(model.connection("BBB")->info().host, vrktest::deadHost);
    QCOMPARE(connectedRebuilt.count(), 0);
    QCOMPARE(connected->info().host, live.info().host);

    // The watcher goes on ticking; the same address again changes nothing.
    QSignalSpy movedRebuilt(moved, &BridgeConnection::clientChanged);
    world.clock.advance(AppModel::hostWatchInterval);
    QCOMPARE(movedRebuilt.count(), 0);
    QVERIFY(world.clock.hasWakeUps());
    QCOMPARE(ids(model.connections()), (Strings { live.info().id, "AAA", "BBB" }));

    // The watcher holds the model weakly: once it is gone, a tick does nothing.
    world.model.reset();
    world.clock.advance(AppModel::hostWatchInterval);
}

void TestAppModel::replaceLightAlwaysMakesANewRequest()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    QSignalSpy changed(&model, &AppModel::replaceRequestChanged);
    model.replaceLight("old", std::nullopt);
    // A copy, because the next call replaces the request held by the model.
    const vantrelisk::ReplaceLightRequest first = *model.replaceRequest();
    model.replaceLight("old", std::nullopt);
    // The arguments are identical, yet each call signals and gets a new id. Asking twice for the
    // same light is therefore seen as two requests.
    QCOMPARE(changed.count(), 2);
    QVERIFY(model.replaceRequest()->id != first.id);
    QCOMPARE(model.replaceRequest()->oldDeviceID, std::optional<std::string>("old"));
    QCOMPARE(model.replaceRequest()->newDeviceID, std::nullopt);
}

void TestAppModel::trustPinsExactlyTheGivenCertificate()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    world.registry.upsert(live.info());
    world.credentials.save(live.bridgeCredentials(), pellanor::toQString(live.info().id));
    AppModel &model = world.loadModel();
    const std::string id = live.info().id;
    // The event stream must be open first, since its loss is what makes the connection notice the
    // new certificate.
    QTRY_COMPARE(live.sim->eventStreamCount(), 1);

    const std::string presented = pellanor::toStdString(live.sim->presentNewCertificate());
    QTRY_COMPARE(model.connection(id)->status().kind(), Status::Kind::reconnecting); // the stream dropped
    // The retry waits on the test's clock, so it happens only when that is moved on. It then meets
    // the changed certificate.
    world.clock.advance(2s);
    QTRY_COMPARE(model.connection(id)->problem(), std::optional(BridgeConnection::Problem::certificateChanged));

    // Another certificate answers by the time the user trusts the one they were shown.
    live.sim->presentNewCertificate();
    // Pins the fingerprint that was shown, not the one now in use. The connection therefore fails
    // again, and the pin stays as it was given instead of following the bridge.
    model.trustCertificate(id, presented);
    BridgeConnection *trusting = model.connection(id);
    QCOMPARE(trusting->info().certificateSHA256, std::optional(presented));
    QCOMPARE(world.registry.load().front().certificateSHA256, std::optional(presented));
    QTRY_COMPARE(trusting->status(), Status::failed(BridgeConnection::certificateChangedMessage));
    QCOMPARE(trusting->info().certificateSHA256, std::optional(presented));

    // Trusting what the bridge presents now connects.
    const std::string now = pellanor::toStdString(live.sim.certificateSha256());
    model.trustCertificate(id, now);
    QTRY_COMPARE(model.connection(id)->status(), Status::connected());
    QCOMPARE(world.registry.load().front().certificateSHA256, std::optional(now));
    // Each of the two trustCertificate() calls stopped the recorder once.
    QCOMPARE(world.sensorHistory.stopped, (Strings { id, id }));
}

VRK_TEST_GUILESS_MAIN(TestAppModel)
#include "TestAppModel.moc"
