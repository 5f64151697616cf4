// The connection store on a large home (the home fixture scaled up to 500 lights and 2000 scenes). Targets: a full
// sync from the received bytes to filled buckets in under 50 ms of main-thread time; event application above
// 100,000 events per second; a repeated query between changes costs a lookup, not a rebuild.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "home-gen/HomeGen.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

namespace
{

using namespace pellanor;

struct Home
{
    std::string bytes;
    std::vector<std::string> lights;
    std::vector<std::string> groupedLights;
    std::vector<std::string> motions;
    std::string error;
};

const Home &home()
{
    static const Home built = [] {
        Home h;
        h.bytes = vantrelisk::homegen::scaledFixture({ .lights = 500, .scenes = 2000, .seed = 1 }, &h.error);
        const std::optional<JSONValue> tree = JSONValue::parse(h.bytes);
        const JSONValue *data = tree ? tree->find("data") : nullptr;
        if (!data || !data->asArray()) {
            h.error = h.error.empty() ? "the scaled fixture has no data" : h.error;
            return h;
        }
        for (const JSONValue &item : *data->asArray()) {
            const std::string type = item.find("type")->stringValue().value_or("");
            const std::string id = item.find("id")->stringValue().value_or("");
            if (type == "light") {
                h.lights.push_back(id);
            } else if (type == "grouped_light") {
                h.groupedLights.push_back(id);
            } else if (type == "motion") {
                h.motions.push_back(id);
            }
        }
        return h;
    }();
    return built;
}

JSONArray receivedData(const std::string &bytes)
{
    std::optional<JSONValue> answer = JSONValue::parse(bytes);
    JSONValue *data = answer && answer->asObject() ? answer->asObject()->find("data") : nullptr;
    return data && data->asArray() ? std::move(*data->asArray()) : JSONArray();
}

std::unique_ptr<BridgeConnection> makeConnection(ManualClock &clock)
{
    return std::make_unique<BridgeConnection>(BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
        BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
}

void readEverySortedList(BridgeConnection &connection)
{
    benchmark::DoNotOptimize(connection.lights());
    benchmark::DoNotOptimize(connection.groupedLights());
    benchmark::DoNotOptimize(connection.rooms());
    benchmark::DoNotOptimize(connection.zones());
    benchmark::DoNotOptimize(connection.scenes());
    benchmark::DoNotOptimize(connection.smartScenes());
    benchmark::DoNotOptimize(connection.devices());
    benchmark::DoNotOptimize(connection.entertainmentConfigurations());
    benchmark::DoNotOptimize(connection.behaviorInstances());
    benchmark::DoNotOptimize(connection.behaviorScripts());
}

bool skipWithoutHome(benchmark::State &state)
{
    if (!home().error.empty()) {
        state.SkipWithError(home().error.c_str());
        return true;
    }
    return false;
}

// From the bytes of "/clip/v2/resource" to filled buckets: the first sync of a connection.
void BM_FullSyncFromBytes(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    ManualClock clock;
    std::unique_ptr<BridgeConnection> connection;
    for (auto _ : state) {
        state.PauseTiming();
        connection = makeConnection(clock);
        state.ResumeTiming();
        connection->loadOffline(receivedData(home().bytes));
    }
    state.counters["resources"] = double(receivedData(home().bytes).size());
}
BENCHMARK(BM_FullSyncFromBytes)->Unit(benchmark::kMillisecond);

// A later sync of the same bridge, with views watching every bucket (so each replacement compares old and new
// content); the old content is freed off the main thread before the next sync, as syncs are seconds apart.
void BM_ResyncFromBytes(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    ManualClock clock;
    auto connection = makeConnection(clock);
    connection->loadOffline(receivedData(home().bytes));
    for (const ResourceType &type : connection->knownTypes()) {
        QObject::connect(&connection->bucket(type), &ResourceBucket::rawChanged, connection.get(), [] {});
    }
    for (auto _ : state) {
        connection->loadOffline(receivedData(home().bytes));
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResyncFromBytes)->Unit(benchmark::kMillisecond);

// Only reading the bytes into a tree, for comparison.
void BM_ParseOnly(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(receivedData(home().bytes));
    }
    state.counters["bytes"] = double(home().bytes.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The first read of every sorted list after a sync: decoding and sorting happen here.
void BM_FirstReadOfSortedLists(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    ManualClock clock;
    auto connection = makeConnection(clock);
    const JSONArray data = receivedData(home().bytes);
    for (auto _ : state) {
        state.PauseTiming();
        connection->loadOffline(data);
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
        readEverySortedList(*connection);
    }
}
BENCHMARK(BM_FirstReadOfSortedLists)->Unit(benchmark::kMillisecond);

// Sync and first read together: what the user waits for before the first screen shows.
void BM_FullSyncAndFirstRead(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    ManualClock clock;
    std::unique_ptr<BridgeConnection> connection;
    for (auto _ : state) {
        state.PauseTiming();
        connection = makeConnection(clock);
        state.ResumeTiming();
        connection->loadOffline(receivedData(home().bytes));
        readEverySortedList(*connection);
    }
}
BENCHMARK(BM_FullSyncAndFirstRead)->Unit(benchmark::kMillisecond);

// Queries between changes: each list and relation answered from its memo.
void BM_RepeatedQueries(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    ManualClock clock;
    auto connection = makeConnection(clock);
    connection->loadOffline(receivedData(home().bytes));
    readEverySortedList(*connection);
    const std::string &light = home().lights[home().lights.size() / 2];
    const std::shared_ptr<const HueGroup> room = roomContainingLight(*connection, light);
    for (auto _ : state) {
        benchmark::DoNotOptimize(connection->lights());
        benchmark::DoNotOptimize(connection->scenes());
        benchmark::DoNotOptimize(connection->rooms());
        benchmark::DoNotOptimize(connection->light(light));
        benchmark::DoNotOptimize(roomContainingLight(*connection, light));
        benchmark::DoNotOptimize(zonesContainingLight(*connection, light));
        if (room) {
            benchmark::DoNotOptimize(scenes(*connection, *room));
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 7);
    state.SetLabel("items = queries");
}
BENCHMARK(BM_RepeatedQueries);

std::vector<HueEvent> realisticEvents(std::size_t count)
{
    const Home &h = home();
    std::vector<HueEvent> events;
    events.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        JSONValue item;
        if (i % 10 < 7) {
            item = JSONValue::object({ { "id", h.lights[i % h.lights.size()] }, { "type", "light" },
                { "dimming", JSONValue::object({ { "brightness", double(i % 100) } }) },
                { "on", JSONValue::object({ { "on", i % 3 != 0 } }) } });
        } else if (i % 10 < 9) {
            item = JSONValue::object({ { "id", h.groupedLights[i % h.groupedLights.size()] },
                { "type", "grouped_light" }, { "on", JSONValue::object({ { "on", i % 2 == 0 } }) } });
        } else {
            item = JSONValue::object({ { "id", h.motions.empty() ? std::string("m") : h.motions[i % h.motions.size()] },
                { "type", "motion" },
                { "motion", JSONValue::object({ { "motion", i % 2 == 0 }, { "motion_valid", true } }) } });
        }
        events.push_back(HueEvent { .id = std::to_string(i),
            .kind = HueEvent::Kind::update,
            .creationTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
            .data = { std::move(item) } });
    }
    return events;
}

// Events as the stream delivers them: logged, merged into their buckets, overlays checked, handed to a subscriber.
void BM_EventApplication(benchmark::State &state)
{
    if (skipWithoutHome(state) || home().lights.empty() || home().groupedLights.empty()) {
        return;
    }
    ManualClock clock;
    auto connection = makeConnection(clock);
    connection->loadOffline(receivedData(home().bytes));
    auto subscription = connection->events();
    const std::vector<HueEvent> events = realisticEvents(10'000);
    // Some lights carry a live optimistic change, as while a slider moves.
    for (std::size_t i = 0; i < 50; ++i) {
        connection->update(ResourceType::light, home().lights[i],
            JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", 1 } }) } }));
    }
    connection->cancelPendingWrites();
    std::size_t next = 0;
    for (auto _ : state) {
        connection->apply(events[next]);
        next = (next + 1) % events.size();
        if (next == 0) {
            state.PauseTiming();
            subscription->takeAvailable();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    state.SetLabel("items = events");
}
BENCHMARK(BM_EventApplication);

// Heap held by the store of the large home once synced and every list read.
void BM_StoreMemory(benchmark::State &state)
{
    if (skipWithoutHome(state)) {
        return;
    }
    double bytes = 0;
    for (auto _ : state) {
        ManualClock clock;
        JSONArray data = receivedData(home().bytes);
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto connection = makeConnection(clock);
        connection->loadOffline(std::move(data));
        readEverySortedList(*connection);
        const std::size_t after = mallinfo2().uordblks;
        bytes = double(after) - double(before);
        benchmark::DoNotOptimize(connection);
    }
    state.counters["store_MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_StoreMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
