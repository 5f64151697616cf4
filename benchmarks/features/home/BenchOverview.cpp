// What the Overview costs as the home grows, each against its reference in the same run, the ratio printed after the
// runs: a refresh after one frame's worth of light events (30, as 1,000 a second bring between two frames) at 2,000
// lights against 500, on the offscreen platform and on xcb under an X server of its own; and the per-room scene index
// after a scene changes, kept by the changed scene against rebuilt from all 8,000 scenes as it was before.
// Targets: a refresh at 2,000 lights costs no more than 1.5 times one at 500 (what is left grows with the rooms and
// tiles shown, not the lights); the index after a change at least 20 times cheaper than its rebuild.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "features/home/overview/HomeOverviewModel.h"
#include "features/home/overview/OverviewView.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/Relations.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/OfflineWorld.h"
#include "support/Platforms.h"
#include "support/ShownOverview.h"

namespace
{

using namespace vantrelisk;
using pellanor::BridgeConnection;
using pellanor::JSONValue;

// A home of `lights` lights and four scenes a light, synced offline, and what a screen is handed.
struct World : bench::OfflineWorld
{
    explicit World(std::size_t lights)
        : OfflineWorld({ .lights = lights, .scenes = lights * 4, .seed = 1 })
    {
    }
};

std::map<std::size_t, std::unique_ptr<World>> worlds;

World &worldOf(std::size_t lights)
{
    std::unique_ptr<World> &made = worlds[lights];
    if (!made) {
        made = std::make_unique<World>(lights);
    }
    return *made;
}

pellanor::HueEvent lightEvent(const std::string &lightID, bool on, double brightness)
{
    return pellanor::HueEvent { .id = "bench",
        .kind = pellanor::HueEvent::Kind::update,
        .creationTime = {},
        .data
        = { JSONValue::object({ { "id", lightID }, { "type", "light" }, { "on", JSONValue::object({ { "on", on } }) },
            { "dimming", JSONValue::object({ { "brightness", brightness } }) } }) } };
}

// Thirty light events across the home, dimming most and switching some, then the refreshed and painted page: the
// process's CPU time for it, waits for the watcher's frame left out.
void BM_OverviewRefreshAfterLightEvents(benchmark::State &state)
{
    World &home = worldOf(std::size_t(state.range(0)));
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    const bench::ShownOverview shown(home.context());
    const std::vector<std::string> ids = home.connection->bucket(pellanor::ResourceType::light).ids();
    std::size_t next = 0;
    int refreshes = 0;
    for (auto _ : state) {
        // A quiet spell first, so the watcher delivers the changes at once rather than at the end of a rest.
        const pellanor::ConnectionWatcher quiet(*home.connection, {});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 4 * pellanor::ConnectionWatcher::frame.count() || quiet.isResting()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        const double cpu = bench::processSeconds();
        const int before = shown.view->refreshCount();
        for (int event = 0; event < 30; ++event, ++next) {
            const std::string &id = ids[(next * 7919) % ids.size()];
            home.connection->apply(lightEvent(id, next % 10 != 0, double(1 + next % 97)));
        }
        while (shown.view->refreshCount() == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        QCoreApplication::processEvents(); // the paint
        state.SetIterationTime(bench::processSeconds() - cpu);
        refreshes += shown.view->refreshCount() - before;
    }
    state.counters["refreshes"] = refreshes;
    state.counters["lights"] = double(home.connection->lights()->size());
}
BENCHMARK(BM_OverviewRefreshAfterLightEvents)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// A scene of a room recalled or left, as a room's switch makes the bridge report: the next card to show scene chips
// asks for the room's scenes.
pellanor::HueEvent sceneEvent(const std::string &sceneID, bool active)
{
    return pellanor::HueEvent { .id = "bench",
        .kind = pellanor::HueEvent::Kind::update,
        .creationTime = {},
        .data = { JSONValue::object({ { "id", sceneID }, { "type", "scene" },
            { "status", JSONValue::object({ { "active", active ? "static" : "inactive" } }) } }) } };
}

// The middle scene of the 2,000-light home and its room, the scene recalled and left in turns.
struct SceneTurns
{
    BridgeConnection &connection;
    const pellanor::HueScene scene;
    const pellanor::HueGroup room;
    bool active = false;

    explicit SceneTurns(BridgeConnection &home)
        : connection(home)
        , scene(home.scenes()->at(home.scenes()->size() / 2))
        , room(*home.group(scene.group))
    {
    }

    void turn() { connection.apply(sceneEvent(scene.id, active = !active)); }
};

// Runs `index` after each scene change, the 2,000-light home's scene count noted.
template <typename Index> void sceneIndexAfterChanges(benchmark::State &state, Index index)
{
    World &home = worldOf(2000);
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    SceneTurns turns(*home.connection);
    index(turns.connection, turns.room); // a case run on its own times the change, not the first build
    for (auto _ : state) {
        turns.turn();
        index(turns.connection, turns.room);
    }
    state.counters["scenes"] = double(turns.connection.scenes()->size());
}

// The index after one scene change, kept by the change.
void BM_SceneIndexAfterSceneChange(benchmark::State &state)
{
    sceneIndexAfterChanges(state, [](BridgeConnection &connection, const pellanor::HueGroup &room) {
        benchmark::DoNotOptimize(pellanor::scenes(connection, room));
        benchmark::DoNotOptimize(homeSortedScenes(connection, room));
    });
}
BENCHMARK(BM_SceneIndexAfterSceneChange)->Unit(benchmark::kMicrosecond);

// The reference: the same change, then the index rebuilt from every scene, copying each, as it was made before.
void BM_SceneIndexRebuiltFromAll(benchmark::State &state)
{
    sceneIndexAfterChanges(state, [](BridgeConnection &connection, const pellanor::HueGroup &room) {
        std::unordered_map<std::string, std::vector<pellanor::HueScene>> built;
        for (const pellanor::HueScene &each : *connection.scenes()) {
            built[each.group.rid].push_back(each);
        }
        benchmark::DoNotOptimize(built.find(room.id));
        benchmark::DoNotOptimize(sortedScenes(built[room.id]));
    });
}
BENCHMARK(BM_SceneIndexRebuiltFromAll)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char **argv)
{
    if (bench::isPlatformChild()) {
        int status = 0;
        {
            QApplication application(argc, argv);
            bench::MedianReporter reporter;
            if (bench::runBenchmarks(argc, argv, reporter)) {
                bench::finishPlatformChild(reporter);
            } else {
                status = 1;
            }
            worlds.clear(); // before the application object
        }
        benchmark::Shutdown();
        return status;
    }
    const std::vector<bench::PlatformRun> runs
        = bench::runOnPlatforms(argc, argv, "BM_OverviewRefreshAfterLightEvents");
    bench::printTargets(runs,
        {
            bench::timeTarget("Overview refresh after 30 light events, 500 lights: CPU",
                "BM_OverviewRefreshAfterLightEvents/500", 1e3, "ms", 8),
            bench::timeTarget("Overview refresh after 30 light events, 2,000 lights: CPU",
                "BM_OverviewRefreshAfterLightEvents/2000", 1e3, "ms", 8),
            bench::timeTarget(
                "scene index after a scene change, 8,000 scenes", "BM_SceneIndexAfterSceneChange", 1e3, "ms", 1),
        });
    for (const bench::PlatformRun &run : runs) {
        const auto large = run.figures.seconds("BM_OverviewRefreshAfterLightEvents/2000");
        const auto small = run.figures.seconds("BM_OverviewRefreshAfterLightEvents/500");
        if (large && small && *small > 0) {
            std::printf("%-10s Overview refresh, 2,000 lights against 500: %.3f ms / %.3f ms = %.2f (target at most "
                        "1.5)\n",
                run.platform.c_str(), *large * 1e3, *small * 1e3, *large / *small);
        }
        const auto kept = run.figures.seconds("BM_SceneIndexAfterSceneChange");
        const auto rebuilt = run.figures.seconds("BM_SceneIndexRebuiltFromAll");
        if (kept && rebuilt && *kept > 0) {
            std::printf("%-10s scene index after a change, rebuilt from all against kept: %.3f ms / %.3f ms = %.1f "
                        "(target at least 20)\n",
                run.platform.c_str(), *rebuilt * 1e3, *kept * 1e3, *rebuilt / *kept);
        }
    }
    return runs.empty() ? 1 : 0;
}
