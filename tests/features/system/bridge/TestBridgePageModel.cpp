/*
 * Exercises the bridge page's model, its latency monitor and its backup comparison against a
 * simulated bridge whose replies, faults and request log the tests control. Operations start at
 * once but finish in the event loop, so a test starts one, moves a hand-driven clock past its
 * delay and polls until the page stops working. Results are then read from the page's message,
 * from the connection's cached configuration and from the requests the bridge counted. The
 * simulator reads the same clock, which keeps the page's delays and the bridge's update durations
 * in step.
 */
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "features/system/SysBackup.h"
#include "features/system/SystemRequests.h"
#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/BridgeSettingsTexts.h"
#include "features/system/bridge/SysBackupDiffModel.h"
#include "features/system/bridge/SysLatencyMonitor.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/FailingDisk.h"
#include "support/Json.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vantrelisk;
using pellanor::JSONValue;
using Message = BridgePageModel::Message;
using Source = SysBackupDiffModel::Source;

namespace
{

// Must be a key that the simulated bridge lists. The removal test deletes it, and the export
// test's check that it is absent from the file would prove nothing if the bridge did not have it.
const std::string otherKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

using SaveChooser = std::function<void(const QString &proposedName, std::function<void(std::optional<QString>)> chosen)>;

// Starts an export and answers its question for the file with `chooser`, as the Bridge page does.
void exportWith(BridgePageModel &page, SaveChooser chooser)
{
    QPointer<BackupExportJob> job = page.exportBackup();
    QVERIFY(job);
    // Connecting after exportBackup() has returned relies on the job asking for its file later,
    // from the event loop. The job is also the context object, so the connection goes when the job
    // does.
    QObject::connect(job, &PageJob::changed, job, [job, chooser] {
        if (job->awaitsFile()) {
            // The tests' choosers answer before they return, so choose() runs inside the job's own
            // changed signal.
            chooser(job->proposedName(), [job](std::optional<QString> path) { job->choose(path); });
        }
    });
}

// Counts from the last clearRequests(). init() clears the log after its own refresh, so a test
// starts at 0 and a result of 1 means one reload made by the page.
int configReads(vrktest::SimulatedBridge &bridge)
{
    return bridge.count(u"GET"_s, u"/api/***/config"_s);
}

}

// Qt Test runs init() and cleanup() around each test and each data row, so bridge, connection and
// page are new every time. The clock and the directory are plain members and carry over from one
// test to the next.
class TestBridgePageModel final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void renameReportsAtOnceAndReloadsAfterItsDelay();
    void refusedChangeShowsTheBridgeSentenceWithoutReload();
    void workingStaysUntilTheLastOperationEnds();
    void installMovesAReadyUpdateOn();
    void keyRemovalFollowsTheApiVersion_data();
    void keyRemovalFollowsTheApiVersion();
    void identityRowsFollowTheBridge();
    void exportWritesARedactedOwnerOnlyFile();
    void exportOutcomes_data();
    void exportOutcomes();
    void exportToAFailingDiskAlertsWithoutMessage();
    void latencySamplesOneRequestAtATime();
    void comparesABackupWithTheLiveBridge();
    void failedSecondLoadChangesNeitherSide();

private:
    void advance(std::chrono::milliseconds by);

    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    // Read by the simulator through a lambda that captures this object, and handed to the
    // connection and the page, so it has to outlive them. Tests depend on time that has passed,
    // not on its absolute value.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    // Not deleted here. It belongs with the current connection and must not be used once cleanup()
    // has dropped that connection.
    BridgePageModel *m_page = nullptr;
    // Shared by the whole run, so a file written by one test or data row is still there for the
    // next. Tests that check for a missing file need a name that nothing before them has written.
    QTemporaryDir m_dir;
};

// The order matters: the bridge must be running before the connection is made, and the
// configuration must be loaded before the page is used, because names, keys and software state are
// read from that cached copy.
void TestBridgePageModel::init()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.otherApplications = true;
    m_bridge = std::make_unique<vrktest::SimulatedBridge>(options);
    QVERIFY(m_bridge->start());
    // The simulator's update check and install run on the test's clock.
    m_bridge->sim->setClock([this] { return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                m_clock.now().time_since_epoch()).count()); });
    m_connection = m_bridge->connect(m_clock);
    QVERIFY(vrktest::awaitTask(m_connection->refreshV1Config()).done);
    QVERIFY(m_connection->v1Config());
    m_page = &BridgePageModel::of(*m_connection, m_clock);
    // Asking again for the same connection must give the same model, or working state and messages
    // would split between two objects.
    QCOMPARE(&BridgePageModel::of(*m_connection, m_clock), m_page);
    // Comes last so that the requests made by this setup do not enter the tests' counts.
    m_bridge->sim->clearRequests();
}

// The connection goes before the bridge it talks to. Events still queued after that are handled
// here rather than in the next test's event loop.
void TestBridgePageModel::cleanup()
{
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Moving the clock before the operation has begun to wait would start its delay from the later
// time, and the test would hang until its polling gave up. The check sees that something is
// waiting, not what, so with two operations running a test must first make sure by other means
// that both got their answers.
void TestBridgePageModel::advance(std::chrono::milliseconds by)
{
    QTRY_VERIFY(m_clock.hasWakeUps()); // the operation waits on the clock
    m_clock.advance(by);
}

void TestBridgePageModel::renameReportsAtOnceAndReloadsAfterItsDelay()
{
    // The third argument is the delay in seconds between the bridge's answer and the reload, here
    // 500 ms.
    m_page->v1Put(JSONValue::object({ { "name", "Attic" } }), u"Renamed to \u201CAttic\u201D"_s, 0.5, u"Change"_s);
    QCOMPARE(m_page->working(), std::optional(u"Renamed to \u201CAttic\u201D"_s));
    QTRY_COMPARE(m_page->message(), std::optional(Message { u"Renamed to \u201CAttic\u201D"_s, true }));
    // The bridge has accepted the name, but the connection's cached configuration still holds the
    // old one until the reload.
    QCOMPARE(BridgeTexts::currentName(*m_connection), u"Hue Bridge Simulator"_s);
    QVERIFY(m_page->working());

    // 400 ms falls short of the 500 ms delay, so there must be no configuration read yet.
    advance(400ms);
    QVERIFY(m_page->working());
    QCOMPARE(configReads(*m_bridge), 0);
    // The wait is already registered, so the clock is moved directly; 400 + 100 ms reaches the
    // delay exactly.
    m_clock.advance(100ms);
    QTRY_VERIFY(!m_page->working());
    QCOMPARE(BridgeTexts::currentName(*m_connection), u"Attic"_s);
    // The reload must update the connection's own record of the bridge as well as the
    // configuration.
    QCOMPARE(m_connection->info().name, std::string("Attic"));
    QCOMPARE(configReads(*m_bridge), 1);
}

void TestBridgePageModel::refusedChangeShowsTheBridgeSentenceWithoutReload()
{
    m_page->v1Put(JSONValue::object({ { "name", "Abc" } }), u"Renamed to \u201CAbc\u201D"_s, 0.5, u"Change"_s);
    // The clock is not moved here: a refused change has to end without waiting out its delay.
    QTRY_VERIFY(!m_page->working());
    QVERIFY(m_page->message() && !m_page->message()->success);
    QVERIFY2(m_page->message()->text.contains(u"invalid value, Abc, for parameter, name"_s),
        qPrintable(m_page->message()->text));
    QCOMPARE(configReads(*m_bridge), 0);
    QCOMPARE(BridgeTexts::currentName(*m_connection), u"Hue Bridge Simulator"_s);
}

void TestBridgePageModel::workingStaysUntilTheLastOperationEnds()
{
    // The simulated check takes 8,000 ms, the same as the 8.0 s delay given to the page below, so
    // the page's reload finds the check finished.
    m_bridge->sim->administration().setUpdateCheck(8'000, u"allreadytoinstall"_s);
    m_page->v1Put(SystemRequests::checkForUpdate, u"Checking for updates\u2026"_s, 8.0, u"Change"_s);
    // Both operations write to the one message, and the later answer wins. Waiting for the check's
    // answer first makes the rename's text the last one.
    QTRY_VERIFY(m_page->message());
    m_page->v1Put(JSONValue::object({ { "name", "Attic" } }), u"Renamed to \u201CAttic\u201D"_s, 0.5, u"Change"_s);
    QTRY_COMPARE(m_page->message()->text, u"Renamed to \u201CAttic\u201D"_s);

    // Ends the rename's 500 ms delay and leaves 7,500 ms of the check's 8,000 ms.
    advance(500ms);
    QTRY_COMPARE(configReads(*m_bridge), 1);
    // The rename has ended once its reload's answer is in; the check still waits, so "Install Update…" stays off.
    QTRY_VERIFY(BridgeTexts::software(*m_connection).checking);
    // The end of one operation must not clear the working state while another is still running.
    QVERIFY(m_page->working());
    const BridgeTexts::Software during = BridgeTexts::software(*m_connection);
    QVERIFY(!during.readyToInstall);

    // 500 + 7,500 ms brings the clock to the check's 8,000 ms.
    m_clock.advance(7'500ms);
    QTRY_VERIFY(!m_page->working());
    const BridgeTexts::Software after = BridgeTexts::software(*m_connection);
    QVERIFY(!after.checking);
    QVERIFY(after.readyToInstall);
    QCOMPARE(after.rows.front(), (BridgeTexts::Row { u"Status"_s, u"Updates ready to install"_s, false }));
}

void TestBridgePageModel::installMovesAReadyUpdateOn()
{
    m_bridge->sim->administration().setUpdateState(u"noupdates"_s, u"readytoinstall"_s);
    m_bridge->sim->administration().setInstallDuration(60'000);
    // The state was changed on the simulator directly, so the connection does not know of it until
    // it reads the configuration again.
    QVERIFY(vrktest::awaitTask(m_connection->refreshV1Config()).done);
    QVERIFY(BridgeTexts::software(*m_connection).readyToInstall);

    m_page->v1Put(SystemRequests::installUpdate, u"Install requested"_s, 0.5, u"Change"_s);
    advance(500ms);
    QTRY_VERIFY(!m_page->working());
    QCOMPARE(m_page->message(), std::optional(Message { u"Install requested"_s, true }));
    // The reload came 500 ms into a 60,000 ms install, so it catches the bridge while still
    // installing.
    QCOMPARE(BridgeTexts::software(*m_connection).rows[1].value, u"Installing"_s);

    // The page's operation is over and will not reload again, so the test moves the clock past the
    // install time and refreshes the configuration itself.
    m_clock.advance(60'000ms);
    QVERIFY(vrktest::awaitTask(m_connection->refreshV1Config()).done);
    const BridgeTexts::Software done = BridgeTexts::software(*m_connection);
    QCOMPARE(done.rows[0].value, u"Up to date"_s);
    QCOMPARE(done.rows[1].value, u"Up to date"_s);
    QVERIFY(!done.readyToInstall);
    QVERIFY(std::any_of(done.rows.begin(), done.rows.end(),
        [](const BridgeTexts::Row &row) { return row.label == u"Last installed"_s; }));
}

void TestBridgePageModel::keyRemovalFollowsTheApiVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("removed");
    // The two versions stand on either side of the change in behaviour: 1.30.0 still lets a key be
    // removed, 1.31.0 does not.
    QTest::newRow("1.30.0 removes") << u"1.30.0"_s << true;
    QTest::newRow("1.31.0 refuses") << u"1.31.0"_s << false;
}

void TestBridgePageModel::keyRemovalFollowsTheApiVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, removed);
    m_bridge->sim->administration().setApiVersion(version);
    QVERIFY(vrktest::awaitTask(m_connection->refreshV1Config()).done);
    QCOMPARE(BridgeTexts::canDeleteKeys(*m_connection), removed);
    const std::size_t before = BridgeTexts::keyRows(BridgeTexts::config(*m_connection)).size();
    // Fixes the number of keys in the simulator's list, so a successful removal must leave 8. A
    // change to that list has to be matched here.
    QCOMPARE(before, std::size_t(9));
    m_page->setObjectName(u"page"_s);
    m_page->v1Put(JSONValue::object({}), u"earlier"_s, 0, u"Change"_s); // a message the removal replaces
    // Even a delay of 0 waits on the clock, so a step of 0 ms is needed to wake the operation.
    advance(0ms);
    QTRY_VERIFY(!m_page->working());

    m_page->deleteKey(otherKey, u"Remove"_s);
    QCOMPARE(m_page->working(), std::optional(u"Removing key"_s));
    QVERIFY(m_page->message()); // the earlier outcome stays until the removal ends
    QTRY_VERIFY(!m_page->working());
    // The test does not refresh after the removal, so the shorter list shows that deleteKey()
    // brought the cached configuration up to date itself.
    const std::vector<BridgeTexts::KeyRow> rows = BridgeTexts::keyRows(BridgeTexts::config(*m_connection));
    const bool listed = std::any_of(rows.begin(), rows.end(), [](const auto &row) { return row.key == otherKey; });
    if (removed) {
        QCOMPARE(m_page->message(), std::optional(Message { u"App key removed"_s, true }));
        QVERIFY(!listed);
        QCOMPARE(rows.size(), before - 1);
    } else {
        QVERIFY(m_page->message() && !m_page->message()->success);
        QVERIFY2(m_page->message()->text.contains(u"unauthorized user"_s), qPrintable(m_page->message()->text));
        QVERIFY(listed);
    }
}

void TestBridgePageModel::identityRowsFollowTheBridge()
{
    // init() loads just the v1 configuration; the full sync brings in the resources that rows such
    // as the device count need.
    QVERIFY(vrktest::awaitTask(m_connection->fullSync()).done);
    QStringList rows;
    // A fixed winter moment makes the local time row predictable: 16:05:09 UTC is 17:05:09 in
    // Amsterdam at UTC+1. A summer date would give 18:05:09.
    const QDateTime now(QDate(2026, 12, 19), QTime(16, 5, 9), QTimeZone::utc());
    for (const BridgeTexts::Row &row : BridgeTexts::identityRows(*m_connection, now)) {
        rows << row.label + u": "_s + row.value;
    }
    QCOMPARE(rows.size(), 10);
    QCOMPARE(rows[0], u"Model: Hue Bridge (BSB002)"_s);
    QCOMPARE(rows[1], u"Bridge ID: "_s + vrktest::bridgeIDOf(m_bridge->sim).toUpper());
    QVERIFY2(rows[5].startsWith(u"Zigbee channel: 25"_s), qPrintable(rows[5]));
    // The bridge's local time is the screen's time in the bridge's zone (the fixture's Europe/Amsterdam).
    QCOMPARE(rows[7], u"Bridge local time: 2026-12-19 17:05:09"_s);
    QVERIFY2(rows[8] == u"Matter: v1.3.0 \u00B7 up to 16 fabrics"_s, qPrintable(rows[8]));
    QVERIFY2(rows[9].startsWith(u"Resources: "_s) && rows[9].endsWith(u" devices"_s), qPrintable(rows[9]));
}

void TestBridgePageModel::exportWritesARedactedOwnerOnlyFile()
{
    const QString path = m_dir.filePath(u"home.json"_s);
    QString proposed;
    exportWith(*m_page, [&](const QString &name, std::function<void(std::optional<QString>)> chosen) {
        proposed = name;
        QCOMPARE(m_page->working(), std::optional(u"Exporting"_s)); // captured before the panel opens
        chosen(path);
    });
    QTRY_VERIFY(!m_page->working());
    QVERIFY2(proposed.startsWith(u"Hue Bridge Simulator backup "_s) && proposed.endsWith(u".json"_s),
        qPrintable(proposed));
    QCOMPARE(m_page->lastBackup(), std::optional(path));
    QVERIFY(m_page->message() && m_page->message()->success);
    QVERIFY2(m_page->message()->text.startsWith(u"Backup saved ("_s), qPrintable(m_page->message()->text));

    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask strips the file type bits, so a regular file's 0100600 compares as 0600. The match
    // is exact: a file created with the common 0644 would fail.
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Neither the key this connection uses nor another application's key may reach the file.
    QVERIFY(!bytes.contains(m_bridge->credentials.username.toUtf8()));
    QVERIFY(!bytes.contains(QByteArray::fromStdString(otherKey)));
    // Counts the document's top-level members, so adding or dropping a section of the backup
    // changes this number.
    QCOMPARE(SysBackup::load(path).asObject()->size(), std::size_t(7));
}

void TestBridgePageModel::exportOutcomes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("asked"); // whether the file panel opens
    QTest::addColumn<QString>("message"); // its start; empty: none
    // Row order matters: the last row leaves out.json in the shared directory, while the row
    // before it checks that the file does not exist.
    QTest::newRow("cancelled") << u"cancel"_s << true << QString();
    QTest::newRow("bridge unavailable") << u"unavailable"_s << false << u"HTTP 503"_s;
    QTest::newRow("a type unreadable") << u"smart scenes failing"_s << true << u"Backup saved ("_s;
}

void TestBridgePageModel::exportOutcomes()
{
    QFETCH(QString, fault);
    QFETCH(bool, asked);
    QFETCH(QString, message);
    if (fault == u"unavailable"_s) {
        // Fails a single request, which is enough to end the export before it asks for a file.
        m_bridge->sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 1);
    } else if (fault == u"smart scenes failing"_s) {
        // The listing of this one type keeps failing, yet the export must still save the rest and
        // name the type it left out.
        m_bridge->sim->administration().leaveOutOfListing(
            u"smart_scene"_s, vantrelisk::sim::BridgeAdministration::Absent::failing);
    }
    bool opened = false;
    exportWith(*m_page, [&](const QString &, std::function<void(std::optional<QString>)> chosen) {
        opened = true;
        // An empty answer is how the page reports that the panel was cancelled.
        chosen(fault == u"cancel"_s ? std::nullopt : std::optional(m_dir.filePath(u"out.json"_s)));
    });
    QTRY_VERIFY(!m_page->working());
    QCOMPARE(opened, asked);
    if (message.isEmpty()) {
        // The page is new for this row, so an empty message shows that cancelling reported
        // nothing, neither success nor failure.
        QCOMPARE(m_page->message(), std::nullopt);
        QCOMPARE(m_page->lastBackup(), std::nullopt);
        return;
    }
    QVERIFY(m_page->message());
    QVERIFY2(m_page->message()->text.startsWith(message), qPrintable(m_page->message()->text));
    // For the rows that get this far, being asked for a file and succeeding coincide: false for
    // the 503, true for the partial backup.
    QCOMPARE(m_page->message()->success, asked);
    if (fault == u"smart scenes failing"_s) {
        QVERIFY2(m_page->message()->text.contains(u"without smart_scene: HTTP 500"_s), qPrintable(m_page->message()->text));
    } else {
        QVERIFY(!QFile::exists(m_dir.filePath(u"out.json"_s)));
    }
}

void TestBridgePageModel::exportToAFailingDiskAlertsWithoutMessage()
{
    QTemporaryDir dir;
    vrktest::FailingDisk disk(vrktest::FailingDisk::Kind::fileSizeLimit, dir.path());
    QString why;
    QVERIFY(disk.prepare(&why));
    QSignalSpy failed(m_page, &BridgePageModel::writeFailed);
    const QString path = dir.filePath(u"home.json"_s);
    exportWith(*m_page, [&](const QString &, std::function<void(std::optional<QString>)> chosen) {
        // The disk fails only while the answer is being given, so the job has to write the file
        // within choose(). A write put off until later would meet a working disk and the test
        // would fail.
        disk.fail();
        chosen(path);
        disk.release();
    });
    QTRY_VERIFY(!m_page->working());
    // A write error is reported once through the signal, and the page's message stays empty.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    QCOMPARE(m_page->message(), std::nullopt);
    QCOMPARE(m_page->lastBackup(), std::nullopt);
    QVERIFY(!QFile::exists(path));
    // The failed write may leave neither the target file nor a temporary one behind.
    QCOMPARE(disk.strayFiles(), QStringList {});
}

void TestBridgePageModel::latencySamplesOneRequestAtATime()
{
    SysLatencyMonitor &monitor = m_page->latency();
    // With room for two samples, the third probe below has to push out the first.
    monitor.setCapacity(2);
    auto probes = [this] { return m_bridge->count(u"GET"_s, u"/api/config"_s); };
    monitor.start([this]() -> pellanor::HueClient & { return m_connection->client(); });
    // Starting a running monitor must do nothing. This function aborts the test run if a second
    // loop ever asks it for a client.
    monitor.start([]() -> pellanor::HueClient & { qFatal("a second loop"); });
    QVERIFY(monitor.isRunning());
    // The first probe goes out on start, before the clock has moved.
    QTRY_COMPARE(monitor.samples().size(), std::size_t(1));
    QVERIFY(monitor.samples()[0].ms);
    QCOMPARE(probes(), 1);
    const auto request = m_bridge->sim->requests().back(); // a copy: the list is a temporary
    // The probe must go out without the application key.
    QVERIFY(!request.hasHeader(u"hue-application-key"));

    m_bridge->sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 1);
    advance(2000ms);
    QTRY_COMPARE(probes(), 2);
    // The bridge counts a request before its answer is handled, so the sample needs a wait of its
    // own. A failed probe is kept as a sample without a time.
    QTRY_VERIFY(!monitor.samples().back().ms);
    // One failed sample out of two gives 0.5.
    QCOMPARE(monitor.loss(), 0.5);
    advance(2000ms);
    QTRY_COMPARE(probes(), 3);
    QTRY_VERIFY(monitor.samples().back().ms);
    QCOMPARE(monitor.samples().size(), std::size_t(2)); // the oldest dropped

    monitor.stop();
    QVERIFY(!monitor.isRunning());
    // Five intervals of 2 s pass, so a loop that outlived stop() would show up as further probes.
    m_clock.advance(10s);
    testsupport::drainPostedEvents();
    QCOMPARE(probes(), 3);
    QCOMPARE(monitor.samples().size(), std::size_t(2)); // kept after a stop
}

void TestBridgePageModel::comparesABackupWithTheLiveBridge()
{
    const QString path = m_dir.filePath(u"before.json"_s);
    const auto captured = vrktest::awaitTask(SysBackup::capture(*m_connection));
    QVERIFY(captured.value);
    {
        // The inner scope closes the file, which flushes it before the model reads it by path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SysBackup::encode(captured.value->document));
    }
    const QJsonArray lights = m_bridge->sim->store().ofType(u"light"_s);
    const QString lightID = lights.first().toObject().value(u"id"_s).toString();
    // Changes one setting, the name, and one piece of live state, the brightness, so that the two
    // filter modes give different field counts.
    QVERIFY(m_bridge->sim->changeResource(u"light"_s, lightID, QJsonObject { { u"metadata"_s,
        QJsonObject { { u"name"_s, u"Renamed lamp"_s } } }, { u"dimming"_s, QJsonObject { { u"brightness"_s, 3.0 } } } }));
    // Drops the requests made by the capture, so the check below covers the comparison alone.
    m_bridge->sim->clearRequests();

    SysBackupDiffModel model(*m_connection, Source::file(path), Source::live());
    model.compare();
    QVERIFY(model.isBusy());
    QTRY_VERIFY(model.isCompared());
    QCOMPARE(model.error(), std::nullopt);
    // Comparing reads the bridge and writes nothing to it.
    for (const auto &request : m_bridge->sim->requests()) {
        QCOMPARE(request.method, u"GET"_s);
    }
    const auto lightEntry = std::find_if(model.entries().begin(), model.entries().end(),
        [&](const SysDiffEntry &entry) { return entry.id() == "v2/light/" + pellanor::toStdString(lightID); });
    QVERIFY(lightEntry != model.entries().end());
    QCOMPARE(lightEntry->name, std::string("Renamed lamp"));
    // Two fields differ, but live state is ignored by default, which leaves the name.
    QCOMPARE(lightEntry->fields.size(), std::size_t(1)); // brightness is live state
    model.setIgnoreVolatile(false);
    // Changing the filter recomputes the entries at once from the loaded documents, with no new
    // comparison. The earlier iterator may no longer be valid, so the entry is looked up again.
    QCOMPARE(std::find_if(model.entries().begin(), model.entries().end(), [&](const SysDiffEntry &entry) {
        return entry.id() == "v2/light/" + pellanor::toStdString(lightID);
    })->fields.size(), std::size_t(2));

    // A type that could not be read fails the live side with the client's sentence.
    m_bridge->sim->administration().leaveOutOfListing(
        u"smart_scene"_s, vantrelisk::sim::BridgeAdministration::Absent::failing);
    const std::size_t shown = model.entries().size();
    // The export tolerates an unreadable type, but a comparison must fail on it and keep the
    // entries it showed before.
    model.compare();
    QTRY_VERIFY(!model.isBusy());
    QVERIFY(model.error());
    QVERIFY2(model.error()->contains(u"500"_s), qPrintable(*model.error()));
    QCOMPARE(model.entries().size(), shown);
}

void TestBridgePageModel::failedSecondLoadChangesNeitherSide()
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const char *lightName) {
        // The raw string stops just before the name's value and the rest closes the object, so "A"
        // yields metadata of {"name": "A"}. The documents differ in that one name, which is why a
        // single entry is expected.
        const JSONValue document = SysBackup::assemble(
            { vrktest::json(std::string(R"({"id": "L", "type": "light", "metadata": {"name": ")") + lightName + "\"}}") },
            vrktest::json("{}"), vrktest::json("{}"), std::nullopt, QDateTime::currentDateTimeUtc());
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(SysBackup::encode(document));
        }
        return dir.filePath(name);
    };
    const QString a = write(u"a.json"_s, "A");
    const QString b = write(u"b.json"_s, "B");
    SysBackupDiffModel model(*m_connection, Source::file(a), Source::file(b));
    model.compare();
    QTRY_VERIFY(model.isCompared());
    // A copy, so that it can be compared with the model's entries after the failed load.
    const std::vector<SysDiffEntry> first = model.entries();
    QCOMPARE(first.size(), std::size_t(1));

    // The before file changes on disk and the after file goes: the second load fails.
    write(u"a.json"_s, "C");
    QVERIFY(QFile::remove(b));
    model.compare();
    QTRY_VERIFY(!model.isBusy());
    // The error must name the file that is gone, not the one that merely changed.
    QVERIFY2(model.error() && model.error()->contains(u"b.json"_s), qPrintable(model.error().value_or(QString())));
    QVERIFY(model.isCompared());
    // Recomputing pairs the documents of the last good comparison, never C with B.
    model.setIgnoreVolatile(false);
    QCOMPARE(model.entries(), first);
    QVERIFY(model.report().contains(u"\"A\" \u2192 \"B\""_s));
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file rather than in a header.
VRK_TEST_MAIN(TestBridgePageModel)
#include "TestBridgePageModel.moc"
