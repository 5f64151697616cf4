// The Devices and Event Log sections on the home fixture scaled up to 500 lights and 2,000 scenes. Targets, printed
// from medians after the run: the rows of 1,000 events (names, summaries, filters, search, sort) under 5 ms; the
// Event Log following 1,000 events a second (a redraw every 50 ms with the 50 newest) under 20 % of a core, its rows
// alone and the shown screen with its table painted; the rows
// of every device built, filtered and sorted under 5 ms, and a keystroke in the search under 2 ms; the delete
// sheet's consequences under 20 ms; 1,000 events exported under 10 ms.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include "features/system/devices/SysDeleteDevice.h"
#include "features/system/devices/SysDeviceRows.h"
#include "features/system/events/EventLogView.h"
#include "features/system/events/SysEventRows.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;

pellanor::ManualClock clock_;

struct Home
{
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::vector<std::string> lights;
};

Home &home()
{
    static Home made = [] {
        Home home;
        const std::string bytes = homegen::scaledFixture({ .lights = 500, .scenes = 2000, .seed = 1 });
        const auto tree = JSONValue::parse(bytes);
        home.connection = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("BENCH", "Bench", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock_);
        home.connection->loadOffline(*tree->find("data")->asArray());
        for (const auto &[id, value] : home.connection->bucket(pellanor::ResourceType::light).raw()) {
            home.lights.push_back(id);
        }
        return home;
    }();
    return made;
}

// An event of `count` light updates, as a dimmer burst sends them.
pellanor::HueEvent burst(int count, int from)
{
    pellanor::HueEvent event;
    event.id = "bench";
    event.kind = pellanor::HueEvent::Kind::update;
    const auto &lights = home().lights;
    for (int i = 0; i < count; ++i) {
        const std::string &id = lights[std::size_t(from + i) % lights.size()];
        event.data.push_back(JSONValue::object({ { "id", id }, { "type", "light" },
            { "on", JSONValue::object({ { "on", (from + i) % 2 == 0 } }) },
            { "dimming", JSONValue::object({ { "brightness", double((from + i) % 100) } }) } }));
    }
    return event;
}

SysEventEntries &thousandEntries()
{
    static SysEventEntries entries = [] {
        pellanor::EventLog log;
        for (int i = 0; i < 20; ++i) {
            log.record(burst(50, i * 50));
        }
        return log.entries();
    }();
    return entries;
}

void BM_EventRows(benchmark::State &state)
{
    const SysEventEntries &entries = thousandEntries();
    const SysEventFilter filter { { QStringLiteral("error") }, { QStringLiteral("motion") }, QStringLiteral("  on ") };
    const SysEventSortOrder order { { SysEventColumn::name, true }, { SysEventColumn::time, false } };
    for (auto _ : state) {
        benchmark::DoNotOptimize(sysEventRows(entries, true, filter, order, *home().connection));
    }
}

void BM_EventsLiveLoad(benchmark::State &state)
{
    // What the screen does per redraw: the newest events recorded, then its rows rebuilt from the whole log.
    pellanor::BridgeConnection &bridge = *home().connection;
    for (int i = 0; i < 20; ++i) {
        bridge.eventLog().record(burst(50, i * 50));
    }
    int from = 0;
    for (auto _ : state) {
        bridge.eventLog().record(burst(50, from));
        from += 50;
        benchmark::DoNotOptimize(sysEventRows(bridge.eventLog().entries(), true, {}, { { SysEventColumn::time, false } }, bridge));
    }
    state.counters["perSecond"] = 20; // redraws a second at 1,000 events a second
}

// The shown Event Log as it follows the same stream: each iteration one redraw, the 50 newest events recorded, the
// list made again from the whole log and the table painted.
void BM_EventLogScreenFrame(benchmark::State &state)
{
    struct Profile : bench::TemporaryProfile
    {
        AppModel model { modelDependencies(pellanor::Clock::system()) };
    } profile;
    pellanor::BridgeConnection &bridge = *home().connection;
    const ScreenContext context { bridge, profile.model, pellanor::Clock::system(), profile.settings };
    for (int i = 0; i < 20; ++i) {
        bridge.eventLog().record(burst(50, i * 50));
    }
    QWidget window;
    window.resize(1100, 720);
    window.show();
    auto *view = new EventLogView(context);
    auto *table = view->findChild<QTableView *>(QStringLiteral("eventsTable"));
    bench::showInWindowUntilPainted(window, *view, *table->viewport());
    int from = 1000;
    for (auto _ : state) {
        bridge.eventLog().record(burst(50, from));
        from += 50;
        view->select(view->selection()); // the redraw the screen's timer makes
        table->viewport()->repaint();
        QCoreApplication::sendPostedEvents(view, 0);
    }
}

void BM_Export1000(benchmark::State &state)
{
    const auto rows = sysEventRows(thousandEntries(), false, {}, { { SysEventColumn::time, false } }, *home().connection);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sysEventExport(rows));
    }
}

void BM_DeviceRows(benchmark::State &state)
{
    home();
    for (auto _ : state) {
        auto rows = sysDeviceRows(*home().connection);
        auto shown = sysDevicesFiltered(rows, { std::nullopt, false, {} });
        sysSortDevices(shown, { { SysDeviceColumn::name, true } });
        benchmark::DoNotOptimize(shown);
    }
}

void BM_DeviceKeystroke(benchmark::State &state)
{
    const auto rows = sysDeviceRows(*home().connection);
    for (auto _ : state) {
        auto shown = sysDevicesFiltered(rows, { std::nullopt, false, QStringLiteral("lamp 1") });
        sysSortDevices(shown, { { SysDeviceColumn::room, true }, { SysDeviceColumn::name, true } });
        benchmark::DoNotOptimize(shown);
    }
}

void BM_DeleteConsequences(benchmark::State &state)
{
    const auto devices = home().connection->devices();
    const pellanor::Device &device = devices->front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sysDeleteConsequences(*home().connection, device));
    }
}

BENCHMARK(BM_EventRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventsLiveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventLogScreenFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteConsequences)->Unit(benchmark::kMillisecond);

void target(const char *label, std::optional<double> value, double limit, const char *unit, double scale)
{
    bench::printTarget(label, bench::scaled(value, scale), unit, limit);
}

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
    target("rows of 1,000 events:", reporter.seconds("BM_EventRows"), 5, "ms", 1e3);
    if (const auto redraw = reporter.seconds("BM_EventsLiveLoad")) {
        // 20 redraws a second, each with the 50 newest events recorded.
        target("1,000 events a second, share of a core:", *redraw * 20, 20, "%", 100);
    }
    if (const auto frame = reporter.seconds("BM_EventLogScreenFrame")) {
        target("the shown screen at 1,000 events a second, share of a core:", *frame * 20, 20, "%", 100);
    }
    target("1,000 events exported:", reporter.seconds("BM_Export1000"), 10, "ms", 1e3);
    target("device rows built, filtered and sorted:", reporter.seconds("BM_DeviceRows"), 5, "ms", 1e3);
    target("device search keystroke:", reporter.seconds("BM_DeviceKeystroke"), 2, "ms", 1e3);
    target("delete sheet's consequences:", reporter.seconds("BM_DeleteConsequences"), 20, "ms", 1e3);
    benchmark::Shutdown();
    return 0;
}
