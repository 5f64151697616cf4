/*
 * Tests the application delegate's launch order, its reaction to bridge changes, its URL handling
 * and its reopening of the main window. Fake services write a line into one shared Recorder when
 * they are called, so a test can compare the whole sequence across services. DelegateWorld wires
 * these fakes into a LaunchServices next to a model world; each test then loads a model, builds a
 * delegate on top and drives it. Refreshes after bridge changes are deferred to the event loop, so
 * those checks wait with the QTRY macros.
 */
#include <QTest>

#include "app/LaunchServices.h"
#include "support/AppWorld.h"
#include "support/Events.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"

using namespace Qt::StringLiterals;
using vrktest::ModelWorld;
using vantrelisk::AppModel;
using vantrelisk::VantreliskAppDelegate;

namespace
{

// Every service writes what it was asked into one log, so the order of the launch steps shows.
struct Recorder
{
    QStringList log;
    // Kept apart from the log, so routed URLs do not disturb comparisons of the launch sequence.
    QList<QUrl> urls;
};

// Like the other recording fakes that take a Recorder, it holds a reference, so the Recorder has
// to outlive the service.
struct RecordingIntegration final : vantrelisk::IntegrationService
{
    explicit RecordingIntegration(Recorder &r)
        : recorder(r)
    {
    }
    void applyActivationPolicy() override { recorder.log << u"activation policy"_s; }
    void applyWriteLimits(const std::vector<pellanor::BridgeConnection *> &connections) override
    {
        // The ids are joined in the order received, so the expected strings also pin down the
        // order of the connections: "AAA,BBB" would not match "BBB,AAA".
        QStringList ids;
        for (const auto *connection : connections) {
            ids << pellanor::toQString(connection->id());
        }
        recorder.log << u"write limits: "_s + ids.join(u","_s);
    }
    Recorder &recorder;
};

struct RecordingHotkeys final : vantrelisk::HotkeyService
{
    explicit RecordingHotkeys(Recorder &r)
        : recorder(r)
    {
    }
    void installHandlerIfNeeded() override { recorder.log << u"hot-key handler"_s; }
    void reload() override { recorder.log << u"hot keys"_s; }
    Recorder &recorder;
};

struct RecordingTriggers final : vantrelisk::TriggerService
{
    explicit RecordingTriggers(Recorder &r)
        : recorder(r)
    {
    }
    void start() override { recorder.log << u"triggers"_s; }
    Recorder &recorder;
};

struct RecordingShortcuts final : vantrelisk::ShortcutsService
{
    explicit RecordingShortcuts(Recorder &r)
        : recorder(r)
    {
    }
    void updateAppShortcutParameters() override { recorder.log << u"shortcut parameters"_s; }
    Recorder &recorder;
};

struct RecordingRouter final : vantrelisk::URLRouting
{
    explicit RecordingRouter(Recorder &r)
        : recorder(r)
    {
    }
    void handle(const QUrl &url, vantrelisk::URLDone done) override
    {
        recorder.urls << url;
        // The callback may be empty, and calling an empty std::function would throw.
        if (done) {
            done({});
        }
    }
    Recorder &recorder;
};

struct RecordingUpdater final : vantrelisk::UpdaterService
{
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override { }
};

struct DelegateWorld
{
    // Declared first and therefore destroyed last, after the services that refer to it.
    Recorder recorder;
    vantrelisk::LaunchServices services;
    ModelWorld world;

    DelegateWorld()
    {
        services.integration = std::make_unique<RecordingIntegration>(recorder);
        services.hotkeys = std::make_unique<RecordingHotkeys>(recorder);
        services.triggers = std::make_unique<RecordingTriggers>(recorder);
        services.shortcuts = std::make_unique<RecordingShortcuts>(recorder);
        services.urlRouter = std::make_unique<RecordingRouter>(recorder);
        // Logs when the factory runs, which shows at what point of the launch the updater is
        // created. The lambda captures `this`, so a DelegateWorld must stay where it was built.
        services.makeUpdater = [this] {
            recorder.log << u"updater"_s;
            return std::make_unique<RecordingUpdater>();
        };
    }
};

}

// Qt Test runs each private slot as a test, except cleanup, which it calls after each one. Because
// the class is declared in a .cpp file, its moc output has to be included at the end.
class TestAppDelegate final : public QObject
{
    Q_OBJECT

private slots:
    // Handles events still queued by one test, so that its deferred work does not run during the
    // next.
    void cleanup() { vrktest::drainEvents(); }
    void launchStepsInOrder();
    void bridgesChangingRefreshesLimitsAndParameters();
    void urls();
    void reopenShowsTheMainWindow();
};

void TestAppDelegate::launchStepsInOrder()
{
    DelegateWorld d;
    d.world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    AppModel &model = d.world.loadModel();
    // Declared after the world it uses, so the delegate is destroyed before the model and the
    // services.
    VantreliskAppDelegate delegate(model, d.services, nullptr);
    delegate.willFinishLaunching();
    delegate.didFinishLaunching();
    // Compares the complete list, so an extra, missing or reordered step fails. One remembered
    // bridge gives the single id in the write limits.
    QCOMPARE(d.recorder.log,
        (QStringList { u"activation policy"_s, u"updater"_s, u"hot-key handler"_s, u"hot keys"_s, u"triggers"_s,
            u"write limits: AAA"_s, u"shortcut parameters"_s }));
    QVERIFY(d.services.hasUpdater());
}

void TestAppDelegate::bridgesChangingRefreshesLimitsAndParameters()
{
    DelegateWorld d;
    d.world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    AppModel &model = d.world.loadModel();
    VantreliskAppDelegate delegate(model, d.services, nullptr);
    delegate.didFinishLaunching();
    // Drops the launch entries, so that what follows comes from the pairing alone.
    d.recorder.log.clear();

    model.addPairedBridge(vrktest::bridgeInfo("BBB", "Basement"), vrktest::keyFor("BBB"));
    QVERIFY(d.recorder.log.isEmpty()); // nothing on the spot
    QTRY_VERIFY(!d.recorder.log.isEmpty());
    // The write limits are expected on both sides of the shortcut parameters. The wait above ends
    // at the first entry it sees and this comparison does not wait, so all three must arrive in
    // the same turn of the event loop.
    QCOMPARE(d.recorder.log,
        (QStringList { u"write limits: AAA,BBB"_s, u"shortcut parameters"_s, u"write limits: AAA,BBB"_s }));

    // Every completed full sync, not only the first.
    for (int sync = 0; sync < 2; ++sync) {
        // Cleared on each round, so a count of 1 means that this sync caused a refresh of its own.
        d.recorder.log.clear();
        model.connection("BBB")->loadOffline(vrktest::homeResources());
        QTRY_COMPARE(d.recorder.log.count(u"shortcut parameters"_s), 1);
    }

    // Forgetting a bridge refreshes once.
    d.recorder.log.clear();
    model.forget("AAA");
    // The removed bridge must already be gone from both write-limit entries.
    QTRY_COMPARE(
        d.recorder.log, (QStringList { u"write limits: BBB"_s, u"shortcut parameters"_s, u"write limits: BBB"_s }));

    // A burst of changes before the loop comes back is one refresh.
    d.recorder.log.clear();
    model.connection("BBB")->loadOffline(vrktest::homeResources());
    model.connection("BBB")->loadOffline(vrktest::homeResources());
    QTRY_COMPARE(d.recorder.log.count(u"shortcut parameters"_s), 1);
    // The wait above succeeds as soon as the count is 1. Draining the loop and counting again
    // catches a second refresh that arrives late.
    vrktest::drainEvents();
    QCOMPARE(d.recorder.log.count(u"shortcut parameters"_s), 1);
}

void TestAppDelegate::urls()
{
    DelegateWorld d;
    AppModel &model = d.world.loadModel();
    VantreliskAppDelegate delegate(model, d.services, nullptr);
    delegate.handleURL(u"vantrelisk://section/rooms"_s); // before launching: nobody listens yet
    delegate.willFinishLaunching();
    delegate.handleURL(QString());
    delegate.handleURL(u"not a url at all"_s);
    delegate.handleURL(u"vantrelisk://section/rooms"_s);
    // Of the four calls just the last one gets through. The early URL is dropped rather than kept
    // for later, since otherwise the list would hold two entries.
    QCOMPARE(d.recorder.urls, QList<QUrl> { QUrl(u"vantrelisk://section/rooms"_s) });
}

void TestAppDelegate::reopenShowsTheMainWindow()
{
    DelegateWorld d;
    AppModel &model = d.world.loadModel();
    // Set to a particular section so the final check can tell that reopening leaves the selection
    // alone.
    model.setSelectedSection(vantrelisk::AppSection::rules);
    vantrelisk::AppContext context(model, d.world.clock);
    vantrelisk::MainWindow window(context, d.services);
    vantrelisk::WindowOpener opener(window, model);
    VantreliskAppDelegate delegate(model, d.services, &opener);
    // The argument says whether a window is already visible. The delegate answers true in both
    // cases, but shows the main window only for false.
    QVERIFY(delegate.shouldHandleReopen(true));
    QVERIFY(!window.isVisible()); // a visible window: nothing changes
    QVERIFY(delegate.shouldHandleReopen(false));
    QVERIFY(window.isVisible());
    QCOMPARE(model.selectedSection(), std::optional(vantrelisk::AppSection::rules));
}

VRK_TEST_MAIN(TestAppDelegate)
#include "TestAppDelegate.moc"
