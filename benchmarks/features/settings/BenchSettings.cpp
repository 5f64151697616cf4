// The settings window with two bridges (the home fixture, synced offline) and 20 hot keys. Widgets run on the
// offscreen platform. Targets, printed from medians after the run with each figure's ratio to its target:
// - the window's first frame, from Ctrl+comma to its first paint, under 150 ms;
// - one tick of a pacing slider (rounded, stored in the profile's settings, handed to every connection) under
//   0.5 ms, well inside a frame of a 120 Hz drag.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/settings/PerformanceSettingsTab.h"
#include "features/settings/SettingsWindow.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;

struct World : bench::TemporaryProfile
{
    pellanor::ManualClock clock;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppModelConnections> bridges;
    std::unique_ptr<IntegrationSettings> integration;
    std::string error;

    World()
    {
        model = std::make_unique<AppModel>(modelDependencies(clock));
        bridges = std::make_unique<AppModelConnections>(*model);
        integration = std::make_unique<IntegrationSettings>(settings, *bridges);
        const std::string bytes = homegen::scaledFixture({ .lights = 0, .scenes = 0, .seed = 1 }, &error);
        for (const char *id : { "001788FFFE000001", "001788FFFE000002" }) {
            model->addPairedBridge(pellanor::BridgeInfo::make(id, std::string("Bridge ") + id, "127.0.0.1:1"),
                pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt });
            pellanor::BridgeConnection *connection = model->connection(id);
            if (!connection || !connection->loadOfflineAnswer(bytes)) {
                error = error.empty() ? "the home fixture did not load" : error;
                return;
            }
        }
        std::vector<HotkeyBinding> hotkeys;
        for (std::uint32_t i = 0; i < 20; ++i) {
            hotkeys.push_back(HotkeyBinding { .combo = KeyCombo { .keyCode = 0x30 + i,
                                                  .carbonModifiers = KeyCombo::control | KeyCombo::option,
                                                  .keyLabel = std::to_string(i) },
                .action = MacAction { .kind = MacAction::Kind::toggle } });
        }
        integration->setHotkeys(std::move(hotkeys));
    }

    SettingsServices services() { return SettingsServices { .model = model.get(), .settings = integration.get() }; }
};

std::unique_ptr<World> madeWorld; // made on first use, gone before the application object

World &world()
{
    if (!madeWorld) {
        madeWorld = std::make_unique<World>();
    }
    return *madeWorld;
}

// What Ctrl+comma does the first time: the window built with its tabs, shown, and painted once.
void BM_SettingsWindowFirstFrame(benchmark::State &state)
{
    World &home = world();
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto window = std::make_unique<SettingsWindow>(home.services());
        bench::showUntilPainted(*window, *window);
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// One position a dragged slider reports, alternating between two bands so that every tick changes the limits,
// redraws the tab's texts, saves and hands the limits to both connections.
void BM_SliderTick(benchmark::State &state)
{
    World &home = world();
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    PerformanceSettingsTab tab(*home.integration);
    tab.show();
    QCoreApplication::processEvents();
    double raw = 104;
    for (auto _ : state) {
        tab.sliderMoved(1, raw);
        raw = raw == 104 ? 117 : 104;
    }
}
BENCHMARK(BM_SliderTick)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\nTargets (medians when repeated), two bridges, 20 hot keys:\n");
    bench::printTarget("settings window's first frame",
        bench::scaled(reporter.seconds("BM_SettingsWindowFirstFrame"), 1e3), "ms", 150);
    bench::printTarget("pacing slider tick", bench::scaled(reporter.seconds("BM_SliderTick"), 1e3), "ms", 0.5);
    madeWorld.reset();
    benchmark::Shutdown();
    return 0;
}
