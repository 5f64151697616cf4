// The Entertainment screen's main-thread work, on the home fixture with an area of 20 channels, widgets on the
// offscreen platform. Targets, printed after the run from medians with each figure's ratio to its reference:
// - one preview round of the controller with the visualiser's 3D redraw (drawn on the layout's own thread, and
//   waited for) and the legend: under 3 ms, which is under 6 % of the 50 ms round;
// - a slider movement's save and apply (the whole preferences written and pushed into the renderers): under 1 ms;
// - the area editor's plan with 60 lights while dragging: a move and its repaint under 8 ms, inside one 60 Hz frame;
// - the screen's first paint, for reference;
// - the share of a core the shown screen's widgets take on the main thread against the bridge simulator, measured
//   against as many seconds without it, in turns: while streaming at 50 Hz under 3 %, while not streaming (the
//   preview running) under 2 %.
#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

#include "bridge-sim/EntertainmentEndpoint.h"
#include "bridge-sim/SimulatorFixture.h"
#include "features/entertainment/ChannelLayoutView.h"
#include "features/entertainment/areas/EntertainmentAreaEditor.h"
#include "features/entertainment/play/EntertainmentController.h"
#include "features/entertainment/play/EntertainmentPieces.h"
#include "features/entertainment/play/EntertainmentScreen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

using namespace vantrelisk;
using pellanor::JSONValue;

namespace
{

// Both the id of the area pushed into the fixture and the areaID written to the preferences. The
// two must stay equal, or the controller would be pointed at an area the loaded data does not
// hold.
const std::string benchArea = "bench-area-20";

// Captures that do nothing: the bench measures the main thread's own work.
class QuietCaptures final : public EntertainmentCaptureLayer
{
public:
    // Takes the channel geometry and settings and drops them, so a capture configured by the
    // controller costs no work here.
    void updateScreen(std::vector<pellanor::EntertainmentChannelGeometry>, bool, const pellanor::ScreenSyncSettings &)
        override
    {
    }
    void startScreen(std::optional<std::uint32_t>, int) override { }
    void stopScreen() override { }
    // Stays false even after startScreen, since nothing is ever captured; the permission below is
    // granted all the same, so a caller sees a permitted capture that is not running.
    bool isScreenRunning() const override { return false; }
    CapturePermission screenPermission() const override { return CapturePermission::granted; }
    void startAudio(AudioInputSource) override { }
    void stopAudio() override { }
};

// An area of 20 channels over the fixture's four renderers, spread around the room.
JSONValue twentyChannelArea()
{
    // Ids of entertainment services in the home fixture. They are literals, so a fixture with
    // other ids needs them changed here too.
    const char *services[] = { "925cc618-3052-4a2d-97c2-356f5e140106", "2620d6a0-e433-4e82-800f-799edf9df6e6",
        "45669f0d-fd59-4cf7-a0ce-f3f954c5ee43", "86240402-38a6-401f-bbfe-5d9e8bac194f" };
    pellanor::JSONArray channels;
    for (int i = 0; i < 20; ++i) {
        // Sine and cosine keep each coordinate within -1 to 1, and the different factors keep the
        // channels off one line. Channel 0 lands at (0, 1, 0), channel 1 at about (0.64, 0.27,
        // 0.20). The values are the same in every run.
        const JSONValue position
            = JSONValue::object({ { "x", std::sin(i * 0.7) }, { "y", std::cos(i * 1.3) }, { "z", std::sin(i * 0.2) } });
        // Each channel has one member, and i % 4 deals the services out in turn: channels 0, 4, 8,
        // 12 and 16 share the first, so each service carries five channels.
        channels.push_back(JSONValue::object({ { "channel_id", i }, { "position", position },
            { "members",
                JSONValue::array({ JSONValue::object({ { "service",
                                                           JSONValue::object({ { "rid", services[i % 4] },
                                                               { "rtype", "entertainment" } }) },
                    { "index", 0 } }) }) } }));
    }
    return JSONValue::object({ { "id", benchArea }, { "type", "entertainment_configuration" },
        { "metadata", JSONValue::object({ { "name", "Bench area" } }) }, { "configuration_type", "3dspace" },
        { "status", "inactive" }, { "channels", JSONValue(std::move(channels)) } });
}

// Shared by the benchmarks that need no live bridge. Members are destroyed in reverse order, so
// the controller goes before the model, and the model before the clocks, registry, credentials and
// settings it was given pointers to. Keep that order when adding a member.
struct World
{
    // Declared first because the settings and the registry below are built from its path, and so
    // that the folder is removed only after both are gone.
    QTemporaryDir folder;
    QSettings settings { folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
    pellanor::MemoryCredentialStore credentials;
    pellanor::BridgeRegistry registry { folder.path(), credentials };
    pellanor::ManualClock clock; // the connection's, which never connects here
    // Moves only when a benchmark advances it, so preview rounds run when asked for and not by
    // elapsed time.
    pellanor::ManualClock previewClock;
    bench::NoSensorHistory sensorHistory;
    std::unique_ptr<AppModel> model;
    pellanor::BridgeConnection *bridge = nullptr;
    std::unique_ptr<EntertainmentController> controller;
    std::string error;

    // Leaves a message in `error` and returns early when the fixture or the connection is not
    // there. The controller is then still null, so every user of this world has to check `error`
    // before touching it.
    World()
    {
        model = std::make_unique<AppModel>(AppModel::Dependencies { .settings = &settings,
            .registry = &registry,
            .credentials = &credentials,
            .sensorHistory = &sensorHistory,
            .clock = &clock,
            .discovery = std::make_unique<pellanor::BridgeDiscovery>([] { return nullptr; }) });
        model->addPairedBridge(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = "00112233445566778899aabbccddeeff" });
        bridge = model->current();
        QFile file(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
        // An unreadable file and text that does not parse both end as an empty optional, which the
        // check below reports together with a missing "data" array.
        std::optional<JSONValue> tree
            = file.open(QIODevice::ReadOnly) ? JSONValue::parse(file.readAll().toStdString()) : std::nullopt;
        // Points into `tree`, so it is valid only while the tree lives and its array has not been
        // moved out.
        JSONValue *data = tree && tree->asObject() ? tree->asObject()->find("data") : nullptr;
        if (!bridge || !data || !data->asArray()) {
            error = "no home fixture or no connection";
            return;
        }
        // Added before the load, so the bench area arrives together with the fixture's own
        // resources. The next line moves the array away, and `data` must not be read after it.
        data->asArray()->push_back(twentyChannelArea());
        bridge->loadOffline(std::move(*data->asArray()));
        model->setSelectedSection(AppSection::entertainment);
        controller = std::make_unique<EntertainmentController>(EntertainmentController::Dependencies {
            .bridge = *bridge, .model = model.get(), .settings = settings, .clock = previewClock,
            .captures = std::make_unique<QuietCaptures>() });
        // Selects the bench area through the same call a slider movement uses.
        controller->editPrefs([](EntertainmentPreferences &prefs) { prefs.areaID = benchArea; });
    }
};

World &world()
{
    // Built on the first call and kept until the program ends, so state carries over between
    // benchmarks: the brightness cap left by the slider benchmark is still set for those that run
    // later.
    static World made;
    return made;
}

void BM_PreviewRoundWithRedraw(benchmark::State &state)
{
    World &w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    EntertainmentScreen screen(*w.controller, {});
    screen.resize(1280, 900);
    screen.show();
    // Lets the show and layout events run first, because the canvases below take their sizes from
    // the laid out widgets.
    QCoreApplication::processEvents();
    ChannelLayoutView *layout = screen.visualiser()->layoutView();
    auto *legend = screen.findChild<ChannelLegend *>();
    QImage canvas(layout->size(), QImage::Format_ARGB32_Premultiplied);
    QImage legendCanvas(legend->size(), QImage::Format_ARGB32_Premultiplied);
    // 1: the round, 2: the layout's paint (alone it shows the frame already drawn), 4: the legend's drawing
    const int parts = int(state.range(0));
    for (auto _ : state) {
        if (parts & 1) {
            // One interval on the hand-driven clock makes one round due. Without this bit the
            // clock stands still, and the paints below are measured on unchanged content.
            w.previewClock.advance(EntertainmentController::previewInterval); // render, cap, publish, follow
        }
        if (parts & 2) {
            layout->render(&canvas);
        }
        if (parts & 4) {
            legend->render(&legendCanvas);
        }
    }
    state.counters["channels"] = double(w.controller->channels().size());
}
// 7 is 1 + 2 + 4, the whole round with both drawings, and the figure main looks up as "/7". The
// single bits show how that time divides.
BENCHMARK(BM_PreviewRoundWithRedraw)->Arg(7)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SliderSaveAndApply(benchmark::State &state)
{
    World &w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    double cap = 0.3;
    for (auto _ : state) {
        // Climbs from 0.3 in steps of 0.001 and falls back to 0.3 once past 0.9, about 600 steps a
        // cycle. Each call thus brings a value that differs from the last, as a moving slider
        // does.
        cap = cap > 0.9 ? 0.3 : cap + 0.001;
        w.controller->editPrefs([cap](EntertainmentPreferences &prefs) { prefs.brightnessCap = cap; });
    }
}
BENCHMARK(BM_SliderSaveAndApply)->Unit(benchmark::kMicrosecond);

void BM_PlanDragWithSixtyLights(benchmark::State &state)
{
    World &w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    QDialog sheet;
    auto *editor = new EntertainmentAreaEditor(sheet, *w.bridge, std::nullopt, {});
    // Fills the draft with 60 made-up service ids before the sheet is shown, so the first layout
    // and paint already have every light.
    editor->editDraft([](pellanor::EntertainmentAreaDraft &draft) {
        draft.name = "Sixty";
        draft.kind = pellanor::EntertainmentAreaDraft::Kind::space;
        for (int i = 0; i < 60; ++i) {
            draft.toggle("service-" + std::to_string(i));
        }
    });
    sheet.resize(EntertainmentAreaEditor::sheetSize);
    // Makes the sheet the editor's parent, which then deletes it; hence the plain `new` above with
    // no delete.
    editor->setParent(&sheet);
    editor->resize(EntertainmentAreaEditor::sheetSize);
    sheet.show();
    QCoreApplication::processEvents();
    auto *canvas = editor->findChild<AreaPlanCanvas *>();
    const QRectF plan = areaplan::planRect(QSizeF(canvas->size()));
    // The press has to land on a light to begin a drag, so its point is worked out from placement
    // 30's position with the plan's own mapping. This needs the canvas at its final size, hence
    // the events processed above.
    const QPointF start = areaplan::canvasPoint(plan, editor->draft().placements[30].position());
    QMouseEvent press(QEvent::MouseButtonPress, start, canvas->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &press);
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Sweeps the middle of the plan from left to right: step 0 is at 0.2 of the width, step 50
        // at 0.5, step 99 at 0.794, and step 100 jumps back to 0.2. The height stays at the
        // centre.
        const QPointF at(plan.left() + plan.width() * (0.2 + 0.6 * ((step++ % 100) / 100.0)), plan.center().y());
        // A move event has no button of its own, so the first argument is NoButton; the held left
        // button goes in the second, which marks the move as part of a drag.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &move);
        // Draws at once into the image, so the paint falls inside the measured iteration instead
        // of waiting for the event loop.
        canvas->render(&image);
    }
    // Ends the drag begun before the loop, so the editor is not torn down in the middle of one.
    QMouseEvent release(QEvent::MouseButtonRelease, start, canvas->mapToGlobal(start), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(canvas, &release);
    state.counters["lights"] = double(editor->draft().placements.size());
}
BENCHMARK(BM_PlanDragWithSixtyLights)->Unit(benchmark::kMillisecond);

// The main thread's share of a core over `ms` of its event loop, idle between events as in the application.
double mainThreadShare(int ms)
{
    QEventLoop loop;
    // Counts processor time of this thread, not elapsed time, so waiting in the loop adds next to
    // nothing: 0.03 s of work during 1000 ms gives 0.03.
    const double before = bench::threadSeconds();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (bench::threadSeconds() - before) / (ms / 1000.0);
}

// The simulator's home on loopback, paired into a model that shows the Entertainment section, and the bridge's
// controller on the system clock, as the application runs them.
struct LiveWorld : bench::TemporaryProfile
{
    // Declared before the model and the controller, so the simulator is still there while they are
    // destroyed. The profile's settings, in the base, outlive all of them.
    sim::SimulatorFixture sim;
    std::unique_ptr<AppModel> model;
    pellanor::BridgeConnection *bridge = nullptr;
    std::unique_ptr<EntertainmentController> controller;
    std::string error;

    LiveWorld()
    {
        if (!sim.start()) {
            error = "the simulator did not start";
            return;
        }
        const sim::Credentials paired = sim.pair();
        pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
            pellanor::toStdString(sim->bridgeId()), "Bridge", pellanor::toStdString(sim.hostAndPort()));
        // Has to be filled in before the info is handed to addPairedBridge below.
        info.certificateSHA256 = pellanor::toStdString(sim.certificateSha256());
        model = std::make_unique<AppModel>(modelDependencies(pellanor::Clock::system()));
        model->addPairedBridge(info,
            pellanor::BridgeCredentials { .appKey = pellanor::toStdString(paired.username),
                .clientKey = pellanor::toStdString(paired.clientKey) });
        bridge = model->current();
        QEventLoop wait;
        // Waits up to about 10 s, in turns of 10 ms, for a full sync and an open event stream. The
        // connection is fetched from the model again each turn, as it may not be there at first.
        // Only a missing connection or sync counts as an error afterwards.
        for (int i = 0; i < 1000 && !(bridge && bridge->lastFullSync() && sim->eventStreamCount() > 0); ++i) {
            QTimer::singleShot(10, &wait, &QEventLoop::quit);
            wait.exec();
            bridge = model->current();
        }
        if (!bridge || !bridge->lastFullSync()) {
            error = "no connection to the simulator";
            return;
        }
        model->setSelectedSection(AppSection::entertainment);
        controller = std::make_unique<EntertainmentController>(EntertainmentController::Dependencies {
            .bridge = *bridge, .model = model.get(), .settings = settings, .clock = pellanor::Clock::system(),
            .captures = std::make_unique<QuietCaptures>() });
        // Set before any start, so the stream goes to the port the simulator listens on.
        controller->session().setStreamPort(sim->entertainment().port());
    }
};

// In percent of a core. Each stays empty when its run is filtered out or skipped, and main then
// prints no line for it.
std::optional<double> streamingShare;
std::optional<double> idleShare;
std::optional<double> idlePlanShare;

// Arg 1: streaming at 50 Hz; 0: not streaming, the preview running while the screen shows; 2: the same in the
// floor plan, where the view does not sway.
void BM_ScreenShareOfACore(benchmark::State &state)
{
    // Each argument gets its own simulator, pairing and controller, so a stream from one run
    // cannot touch the next.
    LiveWorld w;
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    const bool streaming = state.range(0) == 1;
    const bool plan = state.range(0) == 2;
    // Seconds shown and hidden alternate, so a drift in the bridge's own traffic falls on both alike.
    constexpr int rounds = 10;
    constexpr int roundMs = 1000;
    for (auto _ : state) {
        w.controller->session().setStreamRate(50);
        if (streaming) {
            w.controller->start();
            QEventLoop wait;
            // Gives the stream about 10 s to start; a run without one would be measured as
            // streaming while idle.
            for (int i = 0; i < 1000 && !w.controller->session().isStreaming(); ++i) {
                QTimer::singleShot(10, &wait, &QEventLoop::quit);
                wait.exec();
            }
            if (!w.controller->session().isStreaming()) {
                state.SkipWithError("the stream did not start");
                return;
            }
        }
        // Used here only to run the event loop for a while; the share it returns is dropped. The
        // waits of 500 and 300 ms below do the same, keeping construction, first paint and
        // teardown out of the measured seconds.
        mainThreadShare(500); // settled
        double hidden = 0;
        double shown = 0;
        std::unique_ptr<EntertainmentScreen> screen;
        for (int round = 0; round < rounds; ++round) {
            screen = std::make_unique<EntertainmentScreen>(*w.controller, EntertainmentScreen::EditorOpener {});
            screen->resize(1280, 900);
            if (plan) {
                screen->visualiser()->setProjection(LayoutProjection::top);
            }
            screen->show();
            mainThreadShare(500); // built and first painted
            // Dividing each second by the number of rounds makes the sums means over all rounds.
            shown += mainThreadShare(roundMs) / rounds;
            // Destroys the screen instead of hiding it, so none of its widgets or timers work
            // during the hidden second.
            screen.reset();
            mainThreadShare(300); // gone
            hidden += mainThreadShare(roundMs) / rounds;
        }
        screen.reset();
        if (streaming) {
            bool stopped = false;
            // The session and the flag are passed as parameters because a coroutine keeps its
            // parameters in its own frame. Captures would live in the temporary lambda, which is
            // gone once this statement ends, while the stop may still be waiting.
            [](pellanor::EntertainmentSession *s, bool *done) -> QCoro::Task<> {
                co_await s->stop();
                *done = true;
            }(&w.controller->session(), &stopped);
            QEventLoop wait;
            // The stop needs the event loop to make progress, so it is run here until the flag is
            // set, for about 10 s at most.
            for (int i = 0; i < 1000 && !stopped; ++i) {
                QTimer::singleShot(10, &wait, &QEventLoop::quit);
                wait.exec();
            }
        }
        state.counters["hidden_pct"] = hidden * 100;
        // The difference of the two is the widgets' own cost: 0.06 shown against 0.04 hidden gives
        // 2 %. The controller's work is in both and cancels out.
        state.counters["shown_pct"] = shown * 100;
        (streaming ? streamingShare : plan ? idlePlanShare : idleShare) = (shown - hidden) * 100;
    }
}
// One iteration already averages ten rounds of 2.8 s, so it takes about half a minute per
// argument.
BENCHMARK(BM_ScreenShareOfACore)->Arg(1)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScreenFirstPaint(benchmark::State &state)
{
    World &w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // Shown before the loop, so creating the window is not part of the figure; only the screen's
    // construction and first paint are.
    QWidget window;
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto screen = std::make_unique<EntertainmentScreen>(*w.controller, EntertainmentScreen::EditorOpener {});
        bench::showInWindowUntilPainted(window, *screen, *screen->visualiser()->layoutView());
        state.PauseTiming();
        screen.reset();
        // Objects released with deleteLater wait for an event loop that does not run here. Sending
        // their events now, with the timing paused, keeps them from piling up in later iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks the platform when constructed. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }

    std::printf("\nTargets (medians when repeated), 20 channels, 60 lights on the plan:\n");
    // For 1.5 ms against a 3 ms target and a 50 ms round this prints 0.50x and 3.00 %. A figure
    // equal to its target counts as not met.
    const auto line = [](const char *what, double ms, double target, const char *reference, double referenceMs) {
        std::printf("%-48s %8.3f ms = %6.2fx the %g ms target (%5.2f %% of %s) %s\n", what, ms, ms / target, target,
            100 * ms / referenceMs, reference, ms < target ? "met" : "NOT MET");
    };
    // The name includes the argument, so it must follow the registration. A benchmark left out by
    // a filter gives no value and no line.
    if (const auto seconds = reporter.seconds("BM_PreviewRoundWithRedraw/7")) {
        line("preview round with 3D redraw and legend", *seconds * 1e3, 3, "the 50 ms round", 50);
    }
    if (const auto seconds = reporter.seconds("BM_SliderSaveAndApply")) {
        line("slider movement saved and applied", *seconds * 1e3, 1, "1 ms", 1);
    }
    if (const auto seconds = reporter.seconds("BM_PlanDragWithSixtyLights")) {
        line("plan drag move with 60 lights", *seconds * 1e3, 8, "a 60 Hz frame", 1000.0 / 60);
    }
    if (const auto seconds = reporter.seconds("BM_ScreenFirstPaint")) {
        std::printf("%-48s %8.3f ms (for reference)\n", "screen built and first painted", *seconds * 1e3);
    }
    // The values are already percentages: 1.5 against a target of 3 prints 0.50x and "met".
    const auto share = [](const char *what, const std::optional<double> &percent, double target) {
        if (percent) {
            std::printf("%-48s %8.2f %% of a core, target under %g %% (%.2fx) %s\n", what, *percent, target,
                *percent / target, *percent < target ? "met" : "NOT MET");
        }
    };
    std::printf("The shown screen's widgets against the same seconds hidden (simulator's seed home, 5 channels):\n");
    share("screen while streaming at 50 Hz", streamingShare, 3);
    share("screen while not streaming (preview running)", idleShare, 2);
    share("the same in the floor plan (no sway)", idlePlanShare, 2);
    benchmark::Shutdown();
    return 0;
}
