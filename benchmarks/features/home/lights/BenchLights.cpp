// The Lights list on the home fixture scaled up to 500 and 2,000 lights. Targets, printed from medians after the
// run: every light's row rebuilt, filtered and sorted in under 2 ms at 500 lights (a brightness drag redraws the
// list at 60 Hz), and linear in lights (2,000 lights costing about four times 500); the bulk inspector's matching
// group and common effects for 50 lights under 0.5 ms; switching to Lights to the table's first paint under 100 ms.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>

#include "features/home/inspector/HomeBulkInspector.h"
#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/lights/HomeLightTable.h"
#include "features/home/lights/HomeLightTableRow.h"
#include "features/home/lights/LightScreens.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/network/ServiceBrowser.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "shell/AppSection.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "shell/SensorHistoryService.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

namespace
{

using namespace vantrelisk;

pellanor::ManualClock clock_;

// A synced connection per light count, made once.
pellanor::BridgeConnection *home(std::size_t lights)
{
    static std::map<std::size_t, std::unique_ptr<pellanor::BridgeConnection>> homes;
    if (const auto found = homes.find(lights); found != homes.end()) {
        return found->second.get();
    }
    std::string error;
    const std::string bytes = homegen::scaledFixture({ .lights = lights, .scenes = lights * 4, .seed = 1 }, &error);
    std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(bytes);
    const pellanor::JSONValue *data = tree ? tree->find("data") : nullptr;
    if (!data || !data->asArray()) {
        return nullptr;
    }
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock_);
    connection->loadOffline(*data->asArray());
    return homes.emplace(lights, std::move(connection)).first->second.get();
}

// What one redraw of the screen does: rebuild, filter (here a search that keeps most rows) and sort.
void redraw(benchmark::State &state, const HomeLightFilters &filters, const HomeLightSortOrder &order)
{
    pellanor::BridgeConnection *connection = home(std::size_t(state.range(0)));
    if (!connection) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    for (auto _ : state) {
        std::vector<HomeLightTableRow> rows
            = filteredHomeLightRows(homeLightRows(*connection), filters, order, *connection);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RowsByName(benchmark::State &state)
{
    redraw(state, {}, { HomeLightSortKey {} });
}

void BM_RowsSearchedByBrightnessThenRoom(benchmark::State &state)
{
    redraw(state, { .search = QStringLiteral("e") },
        { { .column = HomeLightColumn::brightness, .ascending = false }, { .column = HomeLightColumn::room },
            HomeLightSortKey {} });
}

// The first 50 lights by name: no room or zone holds exactly them, so every group is compared.
void BM_BulkMatching(benchmark::State &state)
{
    pellanor::BridgeConnection *connection = home(500);
    if (!connection) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    const pellanor::SharedList<pellanor::Light> all = connection->lights();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 50 && i < all->size(); ++i) {
        ids.push_back((*all)[i].id);
    }
    std::sort(ids.begin(), ids.end());
    for (auto _ : state) {
        // What a redraw of the bulk inspector reads: its lights, the matching group and the common effects.
        std::vector<pellanor::Light> lights;
        lights.reserve(ids.size());
        for (const std::string &id : ids) {
            if (const std::shared_ptr<const pellanor::Light> light = connection->light(id)) {
                lights.push_back(*light);
            }
        }
        std::optional<pellanor::HueGroup> group = homeMatchingGroup(*connection, ids);
        std::vector<std::string> effects = homeCommonEffects(lights);
        benchmark::DoNotOptimize(group);
        benchmark::DoNotOptimize(effects.data());
    }
}

class QuietBrowser final : public pellanor::ServiceBrowser
{
public:
    void start() override { }
    void cancel() override { }
};

// What the section host does on a switch to Lights, from building the screen to the table's first paint. The
// application model stands beside it, unloaded: the screen reads only the connection.
void BM_SwitchToLights(benchmark::State &state)
{
    pellanor::BridgeConnection *connection = home(std::size_t(state.range(0)));
    if (!connection) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    bench::TemporaryProfile profile;
    AppModel model(AppModel::Dependencies { .settings = &profile.settings,
        .registry = &profile.registry,
        .credentials = &profile.credentials,
        .sensorHistory = &profile.sensorHistory,
        .clock = &clock_,
        .discovery = std::make_unique<pellanor::BridgeDiscovery>([] { return std::make_unique<QuietBrowser>(); }) });
    ScreenRegistry screens;
    registerLightScreens(screens);
    registerLightInspectors(screens);
    const ScreenContext context {
        .connection = *connection, .model = model, .clock = clock_, .settings = profile.settings, .registry = &screens
    };
    QWidget window;
    window.resize(1280, 800);
    window.show();
    for (auto _ : state) {
        std::unique_ptr<QWidget> screen(screens.makeScreen(AppSection::lights, context));
        auto *table = screen->findChild<HomeLightTableView *>();
        if (!table) {
            state.SkipWithError("the Lights screen has no table");
            return;
        }
        bench::showInWindowUntilPainted(window, *screen, *table->viewport());
        state.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_RowsByName)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsSearchedByBrightnessThenRoom)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulkMatching)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchToLights)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(20);

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\nTargets (medians when repeated):\n");
    for (const char *name : { "BM_RowsByName", "BM_RowsSearchedByBrightnessThenRoom" }) {
        const std::optional<double> small = reporter.seconds(std::string(name) + "/500");
        const std::optional<double> large = reporter.seconds(std::string(name) + "/2000");
        if (!small) {
            continue;
        }
        const double ms = *small * 1000;
        std::printf("%-44s %9.3f ms = %.2fx the 2 ms target %s\n", (std::string(name) + ", 500 lights:").c_str(), ms,
            ms / 2.0, ms < 2.0 ? "met" : "NOT MET");
        if (large) {
            const double ratio = *large / *small;
            std::printf("%-44s %9.2fx  (linear: about 4x) %s\n", (std::string(name) + ", 2,000 / 500:").c_str(), ratio,
                ratio < 5.0 ? "met" : "NOT MET");
        }
    }
    if (const std::optional<double> bulk = reporter.seconds("BM_BulkMatching")) {
        const double ms = *bulk * 1000;
        std::printf("%-44s %9.3f ms = %.2fx the 0.5 ms target %s\n", "Bulk matching and effects, 50 lights:", ms,
            ms / 0.5, ms < 0.5 ? "met" : "NOT MET");
    }
    if (const std::optional<double> paint = reporter.seconds("BM_SwitchToLights/500")) {
        const double ms = *paint * 1000;
        std::printf("%-44s %9.3f ms = %.2fx the 100 ms target %s\n", "Switch to Lights to first paint, 500:", ms,
            ms / 100.0, ms < 100.0 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
