// Lights from the desktop on the home fixture scaled up to 500 lights and 2,000 scenes. Targets, printed from medians
// after the run: a URL parsed and planned under 5 µs; a target or scene resolved by name under 1 ms; every entity of
// two such bridges listed under 10 ms; a hot-key press to its queued patch under 100 µs; the tray panel of 60 rooms
// painted under 50 ms, holding under 5 MB.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationSupport.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/intents/AppIntents.h"
#include "features/integration/links/URLPlan.h"
#include "features/integration/tray/MenuBarPanel.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/network/WriteScheduler.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"

namespace
{

using namespace vantrelisk;
using SteadyClock = std::chrono::steady_clock;

// Shared by the connections kept in scaledBridge() and by the runners built in single benchmarks.
// Nothing here moves it forward, and BM_HotkeyPress depends on that. Being at namespace scope it
// is destroyed after the function's static map, so it outlives the connections that were given it.
pellanor::ManualClock clock_;

class Bridges final : public ConnectionSource
{
public:
    // Not owned: the pointers come from scaledBridge(), which keeps the connections until the
    // process ends. The first entry also serves as the current bridge, and an empty list gives a
    // null one.
    std::vector<pellanor::BridgeConnection *> list;

    std::vector<pellanor::BridgeConnection *> connections() const override { return list; }
    pellanor::BridgeConnection *current() const override { return list.empty() ? nullptr : list.front(); }
};

// A synced, offline connection on the scaled home; made once per (id, lights, scenes).
pellanor::BridgeConnection *scaledBridge(const std::string &id, std::size_t lights, std::size_t scenes)
{
    // Nothing is ever erased and each connection sits behind its own unique_ptr, so a returned
    // pointer stays good while later homes are added. A home that could not be made is not stored,
    // so the next call tries again.
    static std::map<std::string, std::unique_ptr<pellanor::BridgeConnection>> made;
    const std::string key = id + "/" + std::to_string(lights) + "/" + std::to_string(scenes);
    if (const auto found = made.find(key); found != made.end()) {
        return found->second.get();
    }
    std::string error;
    const std::string bytes = homegen::scaledFixture({ .lights = lights, .scenes = scenes, .seed = 1 }, &error);
    std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(bytes);
    // Points into `tree`, which therefore has to live until loadOffline() has run. Text that does
    // not parse, a missing "data" and a "data" that is no array all end in the same null, which
    // the benchmarks turn into a skip.
    const pellanor::JSONValue *data = tree ? tree->find("data") : nullptr;
    if (!data || !data->asArray()) {
        return nullptr;
    }
    auto connection = std::make_unique<pellanor::BridgeConnection>(pellanor::BridgeInfo::make(id, id, "127.0.0.1:1"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock_);
    connection->loadOffline(*data->asArray());
    return made.emplace(key, std::move(connection)).first->second.get();
}

pellanor::BridgeConnection *scaledHome(const std::string &id = "001788fffe5a1b2c")
{
    // Both ids used in BM_EntitiesAll get the same counts and the same seed, so the two bridges
    // differ by id and name, not by the size of their homes.
    return scaledBridge(id, 500, 2000);
}

// A settings file of its own, so the benchmark leaves nothing in the user's profile.
struct Profile
{
    // The folder must be declared before the settings: their path is made from it, and in the
    // reverse order of destruction QSettings writes what it still holds before the folder is
    // removed.
    QTemporaryDir folder;
    QSettings settings { folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
};

void BM_URLPlan(benchmark::State &state)
{
    static const char *const urls[] = { "vantrelisk://room/Kitchen/brightness/40?transition=400",
        "vantrelisk://scene/Relax?room=Living%20room", "vantrelisk://light/Desk%20lamp/color/warm%20white" };
    // The argument is an index into `urls`, so the range registered below must match the array's
    // length. The text is converted once out here, while the QUrl is built inside the loop,
    // because parsing is part of the target.
    const QString text = QString::fromUtf8(urls[state.range(0)]);
    for (auto _ : state) {
        URLPlan plan = planURL(QUrl(text));
        benchmark::DoNotOptimize(plan);
    }
}

// Names taken from the home's last items, so each lookup searches the whole list.
void BM_ResolveTarget(benchmark::State &state)
{
    pellanor::BridgeConnection *connection = scaledHome();
    if (!connection) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    const std::string exact = connection->lights()->back().name();
    std::string misspelt = connection->rooms()->back().name();
    // Drops the second character, so "Kitchen" would become "Ktchen" and an exact comparison no
    // longer finds the room.
    misspelt.erase(1, 1);
    const std::string &text = state.range(0) == 0 ? exact : misspelt;
    for (auto _ : state) {
        std::optional<MacActionTarget> target = IntegrationSupport::resolveTarget(text, std::nullopt, *connection);
        benchmark::DoNotOptimize(target);
    }
}

void BM_ResolveScene(benchmark::State &state)
{
    pellanor::BridgeConnection *connection = scaledHome();
    if (!connection) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    const pellanor::HueScene &last = connection->scenes()->back();
    const std::string name = last.name();
    // Argument 0 looks the scene up by name alone. Argument 1 adds the name of the group the scene
    // belongs to, read before the loop so that only resolveScene() is timed.
    const std::optional<std::string> room = state.range(0) == 0
        ? std::nullopt
        : std::optional<std::string>(pellanor::resourceName(*connection, last.group));
    for (auto _ : state) {
        auto scene = IntegrationSupport::resolveScene(name, room, *connection);
        benchmark::DoNotOptimize(scene);
    }
}

void BM_EntitiesAll(benchmark::State &state)
{
    pellanor::BridgeConnection *first = scaledHome("001788fffe5a1b2c");
    pellanor::BridgeConnection *second = scaledHome("001788fffe5a9d8e");
    if (!first || !second) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    Profile profile;
    Bridges bridges;
    bridges.list = { first, second };
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock_, [] { return std::int64_t(-1); }, nullptr);
    AppIntents intents(bridges, clock_, runner, settings, nullptr);
    // The argument is cast straight to the enum, and main() labels 0 as light targets, 1 as scenes
    // and 2 as temperature sensors. Reordering the enumerators would put the figures under the
    // wrong labels.
    const auto kind = IntentEntityKind(state.range(0));
    for (auto _ : state) {
        // all() is a coroutine, so waitFor() blocks until its result is there, and any time spent
        // waiting counts towards the figure.
        std::vector<IntentEntity> entities = QCoro::waitFor(intents.all(kind));
        benchmark::DoNotOptimize(entities.data());
    }
}

// Reports every grab as successful without asking the system for a key, so the benchmark needs no
// key of the desktop's. The press itself is made by calling pressed() directly.
class NoGrabber final : public GlobalKeyGrabber
{
public:
    bool grab(std::uint32_t, const KeyCombo &) override { return true; }
    void ungrab(std::uint32_t) override { }
};

// From the press to the patch waiting in the connection's write scheduler. The manual clock never moves, so the
// scheduler, having sent once, holds every later patch; each round starts from an empty queue.
void BM_HotkeyPress(benchmark::State &state)
{
    pellanor::BridgeConnection *connection = scaledHome();
    if (!connection) {
        state.SkipWithError("the scaled fixture could not be made");
        return;
    }
    Profile profile;
    Bridges bridges;
    bridges.list = { connection };
    IntegrationSettings settings(profile.settings, bridges);
    MacActionRunner runner(
        bridges, clock_, [] { return std::int64_t(-1); }, nullptr);
    NoGrabber grabber;
    HotkeyCenter center(&grabber, settings, runner);
    const pellanor::HueGroup &room = connection->rooms()->back();
    HotkeyBinding binding;
    binding.combo = KeyCombo { .keyCode = 'l', .carbonModifiers = KeyCombo::command, .keyLabel = "L" };
    binding.action
        = MacAction { .kind = MacAction::Kind::toggle, .target = MacActionTarget { .type = "room", .id = room.id } };
    settings.setHotkeys({ binding });
    center.reload();
    pellanor::WriteScheduler &scheduler = connection->scheduler();
    // The queue has to be empty on entry, otherwise the loop ends on an older patch and times
    // nothing. Events are processed while waiting, so work the press leaves to the event loop can
    // run. The 1 stands for the only binding set above.
    const auto press = [&] {
        grabber.pressed(1);
        while (scheduler.pendingCount() == 0) {
            QCoreApplication::processEvents();
        }
    };
    press(); // the first patch is sent at once and fails on the closed port
    // Measured on the real steady clock, since the manual one would never reach a deadline. After
    // five seconds the benchmark goes on even if the scheduler is still busy.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (!scheduler.isIdle() && SteadyClock::now() < deadline) {
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        press();
        state.PauseTiming();
        // Empties the queue off the clock, so the next press waits for its own patch.
        scheduler.cancelAll();
        state.ResumeTiming();
    }
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // glibc counts blocks taken from its arenas and blocks mapped on their own separately. Large
    // buffers often fall in the second group, so the sum is needed to see them.
    return info.uordblks + info.hblkhd;
}

// From building the panel to its first paint, with the heap it holds then as "bytes".
void BM_TrayPanel(benchmark::State &state)
{
    // Eight lights to a new room: 60 rooms with the fixture's own.
    pellanor::BridgeConnection *connection = nullptr;
    // Tries at most 16 sizes, 400 to 520, and stops at the first with 60 rooms or more. At one
    // room per step that adds up to 15, so a 400-light home with 45 rooms would just reach 60 at
    // the last size. The check after the loop rejects a home that stopped short or went past.
    for (std::size_t lights = 400; lights <= 520 && (!connection || connection->rooms()->size() < 60); lights += 8) {
        connection = scaledBridge("001788fffe5a1b2c", lights, 100);
    }
    if (!connection || connection->rooms()->size() != 60) {
        state.SkipWithError("no scaled home with 60 rooms");
        return;
    }
    Profile profile;
    Bridges bridges;
    bridges.list = { connection };
    IntegrationSettings settings(profile.settings, bridges);
    const MenuBarActions actions { .chooseBridge = [](const std::string &) {},
        .addBridge = [] {},
        .openMain = [] {},
        .openSettings = [] {},
        .quit = [] {} };
    std::vector<double> bytes;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto panel = std::make_unique<MenuBarPanel>(bridges, settings, actions);
        bench::showUntilPainted(*panel, *panel);
        state.PauseTiming();
        // Read while the panel is still alive and already painted, so what painting allocated is
        // included. The median taken at the end keeps a first round that also fills lasting caches
        // from setting the figure.
        bytes.push_back(double(heapInUse() - before));
        panel.reset();
        // Objects given to deleteLater() would otherwise wait for an event loop, and their memory
        // would blur the next round's starting figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["bytes"] = bench::median(bytes).value_or(0);
}

// Each argument becomes a suffix of the benchmark's name, as in "BM_URLPlan/0", and main() looks
// the medians up by those names. A changed range or name has to be changed there too.
BENCHMARK(BM_URLPlan)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveTarget)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveScene)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntitiesAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotkeyPress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrayPanel)->Unit(benchmark::kMillisecond)->Iterations(20);

// `scale` turns the measured value into the unit of `limit`: 0.000003 s times 1e6 is 3 µs, to be
// held against 5. The value may be absent, as when a filter left the benchmark out.
void target(const char *label, std::optional<double> value, double limit, const char *unit, double scale)
{
    bench::printTarget(label, bench::scaled(value, scale), unit, limit);
}

}

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    // It also replaces a platform set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\nTargets (medians when repeated):\n");
    target("URL parsed and planned, room brightness:", reporter.seconds("BM_URLPlan/0"), 5, "µs", 1e6);
    target("URL parsed and planned, scene in a room:", reporter.seconds("BM_URLPlan/1"), 5, "µs", 1e6);
    target("URL parsed and planned, light colour:", reporter.seconds("BM_URLPlan/2"), 5, "µs", 1e6);
    target("resolveTarget, exact light name:", reporter.seconds("BM_ResolveTarget/0"), 1, "ms", 1e3);
    target("resolveTarget, misspelt room name:", reporter.seconds("BM_ResolveTarget/1"), 1, "ms", 1e3);
    target("resolveScene, by name:", reporter.seconds("BM_ResolveScene/0"), 1, "ms", 1e3);
    target("resolveScene, by name in a room:", reporter.seconds("BM_ResolveScene/1"), 1, "ms", 1e3);
    target("all() of two bridges, light targets:", reporter.seconds("BM_EntitiesAll/0"), 10, "ms", 1e3);
    target("all() of two bridges, scenes:", reporter.seconds("BM_EntitiesAll/1"), 10, "ms", 1e3);
    target("all() of two bridges, temperature sensors:", reporter.seconds("BM_EntitiesAll/2"), 10, "ms", 1e3);
    target("hot-key press to queued patch:", reporter.seconds("BM_HotkeyPress"), 100, "µs", 1e6);
    target("tray panel of 60 rooms, built to first paint:", reporter.seconds("BM_TrayPanel"), 50, "ms", 1e3);
    const std::optional<double> bytes = reporter.counter("BM_TrayPanel", "bytes");
    // A megabyte is 1,048,576 bytes here, so the limit of 5 is 5,242,880 bytes and a panel holding
    // 3,145,728 shows as 3.
    target("tray panel of 60 rooms, heap held:", bytes, 5, "MB", 1.0 / (1024 * 1024));
    benchmark::Shutdown();
    return 0;
}
