// The Lights list on the home fixture scaled up to 500 and 2,000 lights. Target, printed from medians after the
// run: every light's row rebuilt, filtered and sorted in under 2 ms at 500 lights (a brightness drag redraws the
// list at 60 Hz), and linear in lights (2,000 lights costing about four times 500).
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "features/home/lights/HomeLightTableRow.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/MedianReporter.h"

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

BENCHMARK(BM_RowsByName)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsSearchedByBrightnessThenRoom)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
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
            std::printf("%-44s %9.2fx  (linear: about 4x) %s\n", (std::string(name) + ", 2,000 / 500:").c_str(),
                ratio, ratio < 5.0 ? "met" : "NOT MET");
        }
    }
    benchmark::Shutdown();
    return 0;
}
