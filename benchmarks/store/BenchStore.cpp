// The connection store on large homes (the home fixture scaled up to 500 lights and 2,000 scenes, about 5 MB, and
// to 2,000 lights and 8,000 scenes, about 21 MB). Targets, printed from medians after the run: a full sync of the
// 2,000-light home from the received bytes to filled buckets in under 50 ms of main-thread time, and a later sync
// with views watching no dearer than that first one; event application above 500,000 events per second at 2,000
// lights; the store of the 500-light home under 20 MiB of heap, counted once the tree has moved into it. Beside the
// first sync it prints what the sync adds to the JSON read of the same answer.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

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

// Homes by light count, with four scenes a light.
const Home &home(std::size_t lights = 500)
{
    static std::map<std::size_t, Home> homes;
    if (const auto found = homes.find(lights); found != homes.end()) {
        return found->second;
    }
    // Built in place: a copy of the bytes would lose the room for the reader's padding.
    Home &h = homes[lights];
    h.bytes = vantrelisk::homegen::scaledFixture({ .lights = lights, .scenes = lights * 4, .seed = 1 }, &h.error);
    h.bytes.reserve(h.bytes.size() + ResourceScan::padding); // room for the reader's padding, as a received answer has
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

bool skipWithoutHome(benchmark::State &state, std::size_t lights = 500)
{
    if (!home(lights).error.empty()) {
        state.SkipWithError(home(lights).error.c_str());
        return true;
    }
    return false;
}

// An answer read as a sync reads it.
void loadAnswer(BridgeConnection &connection, const std::string &bytes)
{
    if (!connection.loadOfflineAnswer(bytes, bytes.capacity())) {
        std::fprintf(stderr, "the answer could not be read\n");
        std::abort();
    }
}

// Times filling a new connection's buckets from the home's answer, as `load` does it; making the connection and
// freeing the last one are left out.
template <class Load> void timeFirstSync(benchmark::State &state, const Home &h, Load load)
{
    ManualClock clock;
    std::unique_ptr<BridgeConnection> connection;
    for (auto _ : state) {
        state.PauseTiming();
        connection.reset();
        connection = makeConnection(clock);
        state.ResumeTiming();
        load(*connection, h.bytes);
    }
}

// From the bytes of "/clip/v2/resource" to filled buckets: the first sync of a connection.
void BM_FullSyncFromBytes(benchmark::State &state)
{
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights)) {
        return;
    }
    const Home &h = home(lights);
    timeFirstSync(state, h, loadAnswer);
    state.counters["resources"] = double(receivedData(h.bytes).size());
    state.counters["MB"] = double(h.bytes.size()) / 1e6;
}
BENCHMARK(BM_FullSyncFromBytes)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The first sync beside simdjson's plain read of the same bytes, in turn, each iteration timing both: a host whose
// speed drifts between two separate benchmarks moves their ratio, while this one sees both at the same speed.
void BM_FullSyncBesideSimdjson(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights)) {
        return;
    }
    const Home &h = home(lights);
    ManualClock clock;
    simdjson::dom::parser parser;
    std::unique_ptr<BridgeConnection> connection;
    Clock::duration ours {};
    Clock::duration theirs {};
    for (auto _ : state) {
        state.PauseTiming();
        connection.reset();
        connection = makeConnection(clock);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        simdjson::dom::element root;
        const auto error = parser.parse(h.bytes.data(), h.bytes.size(), false).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
        const Clock::time_point middle = Clock::now();
        loadAnswer(*connection, h.bytes);
        const Clock::time_point end = Clock::now();
        theirs += middle - start;
        ours += end - middle;
    }
    state.counters["slower"] = double(ours.count()) / double(std::max<Clock::rep>(theirs.count(), 1));
}
BENCHMARK(BM_FullSyncBesideSimdjson)->Arg(500)->Unit(benchmark::kMillisecond);

// The reference for the first sync: the whole answer read into a tree and its items moved into the buckets,
// with nothing kept to compare a later sync against.
void BM_FullSyncFromTree(benchmark::State &state)
{
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights)) {
        return;
    }
    timeFirstSync(state, home(lights), [](BridgeConnection &connection, const std::string &bytes) {
        connection.loadOffline(receivedData(bytes));
    });
}
BENCHMARK(BM_FullSyncFromTree)->Arg(2000)->Unit(benchmark::kMillisecond);

// The JSON read alone within a first sync: the whole answer read into a tree, freed outside the timing. The first
// sync less this is what the scan, the plan and the buckets add.
void BM_FirstSyncReadOnly(benchmark::State &state)
{
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights)) {
        return;
    }
    const Home &h = home(lights);
    std::optional<JSONValue> tree;
    for (auto _ : state) {
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
        tree = JSONValue::parse(h.bytes, h.bytes.capacity()); // in place, as the sync reads it
    }
}
BENCHMARK(BM_FirstSyncReadOnly)->Arg(2000)->Unit(benchmark::kMillisecond);

// A later sync of the same bridge, with views watching every bucket; whatever it lets go is freed before the next
// sync, as syncs are seconds apart.
void BM_ResyncFromBytes(benchmark::State &state)
{
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights)) {
        return;
    }
    const Home &h = home(lights);
    ManualClock clock;
    auto connection = makeConnection(clock);
    loadAnswer(*connection, h.bytes);
    for (const ResourceType &type : connection->knownTypes()) {
        QObject::connect(&connection->bucket(type), &ResourceBucket::rawChanged, connection.get(), [] {});
    }
    for (auto _ : state) {
        loadAnswer(*connection, h.bytes);
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResyncFromBytes)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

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
        loadAnswer(*connection, home().bytes);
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
    loadAnswer(*connection, home().bytes);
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

std::vector<HueEvent> realisticEvents(const Home &h, std::size_t count)
{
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
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights) || home(lights).lights.size() < 50 || home(lights).groupedLights.empty()) {
        return;
    }
    const Home &h = home(lights);
    ManualClock clock;
    auto connection = makeConnection(clock);
    loadAnswer(*connection, h.bytes);
    auto subscription = connection->events();
    const std::vector<HueEvent> events = realisticEvents(h, 10'000);
    // Some lights carry a live optimistic change, as while a slider moves.
    for (std::size_t i = 0; i < 50; ++i) {
        connection->update(ResourceType::light, h.lights[i],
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
BENCHMARK(BM_EventApplication)->Arg(100)->Arg(500)->Arg(2000);

// Heap held by the store of a large home once synced and every list read: counted from before the bytes are read,
// so the tree that moved into the store is in it, and after every temporary of the read is gone.
void BM_StoreMemory(benchmark::State &state)
{
    const auto lights = std::size_t(state.range(0));
    if (skipWithoutHome(state, lights)) {
        return;
    }
    const Home &h = home(lights);
    double bytes = 0;
    for (auto _ : state) {
        ManualClock clock;
        benchmark::DoNotOptimize(receivedData(h.bytes)); // the reader's own buffers are not the store's
        QThreadPool::globalInstance()->waitForDone();
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto connection = makeConnection(clock);
        loadAnswer(*connection, h.bytes);
        readEverySortedList(*connection);
        QThreadPool::globalInstance()->waitForDone();
        const std::size_t after = mallinfo2().uordblks;
        bytes = double(after) - double(before);
        benchmark::DoNotOptimize(connection);
    }
    state.counters["store_MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_StoreMemory)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's median (or its only run) and memory counter, and prints the target lines after the run.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || m_median.contains(name))) {
                continue;
            }
            Figures &figures = m_figures[name];
            figures.seconds = run.GetAdjustedRealTime() / unitPerSecond(run.time_unit);
            if (const auto counter = run.counters.find("store_MiB"); counter != run.counters.end()) {
                figures.mebibytes = counter->second.value;
            }
            if (const auto counter = run.counters.find("items_per_second"); counter != run.counters.end()) {
                figures.perSecond = counter->second.value;
            }
            if (const auto counter = run.counters.find("slower"); counter != run.counters.end()) {
                figures.slower = counter->second.value;
            }
            if (median) {
                m_median.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printTargets() const
    {
        std::printf("\nTargets (medians when repeated):\n");
        const auto line = [](const std::string &what, const std::string &figure, const char *target, bool met) {
            std::printf("%-44s %14s   (target %s) %s\n", what.c_str(), figure.c_str(), target, met ? "met" : "NOT MET");
        };
        const auto number = [](const char *format, double value) {
            char text[64];
            std::snprintf(text, sizeof text, format, value);
            return std::string(text);
        };
        if (const Figures *first = find("BM_FullSyncFromBytes/2000")) {
            const double ms = first->seconds * 1000;
            line("full sync, 2,000 lights:", number("%.1f ms", ms), "< 50 ms", ms < 50);
            if (const Figures *tree = find("BM_FullSyncFromTree/2000")) {
                std::printf("%-44s %14s   (reference: the tree read whole, nothing kept to compare)\n",
                    "full sync from bytes / from a tree:", number("%.2fx", first->seconds / tree->seconds).c_str());
            }
            if (const Figures *read = find("BM_FirstSyncReadOnly/2000")) {
                std::printf("%-44s %14s   (the JSON read alone: %.1f ms)\n", "full sync less the JSON read:",
                    number("%.1f ms", ms - read->seconds * 1000).c_str(), read->seconds * 1000);
            }
            if (const Figures *later = find("BM_ResyncFromBytes/2000")) {
                const double ratio = later->seconds / first->seconds;
                line("later sync / first sync, 2,000 lights:", number("%.2fx", ratio), "<= 1x", ratio <= 1.0);
            }
        }
        if (const Figures *events = find("BM_EventApplication/2000"); events && events->perSecond > 0) {
            line("event application, 2,000 lights:", number("%.0f/s", events->perSecond), "> 500,000/s",
                events->perSecond > 500'000);
        }
        if (const Figures *beside = find("BM_FullSyncBesideSimdjson/500"); beside && beside->slower > 0) {
            line("full sync vs plain simdjson, 500 lights:", number("%.2fx slower", beside->slower), "<= 3x",
                beside->slower <= 3);
        }
        if (const Figures *memory = find("BM_StoreMemory/500/iterations:1"); memory && memory->mebibytes > 0) {
            line("store of the 500-light home:", number("%.1f MiB", memory->mebibytes), "< 20 MiB",
                memory->mebibytes < 20);
        }
    }

private:
    struct Figures
    {
        double seconds = 0;
        double perSecond = 0;
        double mebibytes = 0;
        double slower = 0;
    };

    static double unitPerSecond(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e9;
        case benchmark::kMicrosecond:
            return 1e6;
        case benchmark::kMillisecond:
            return 1e3;
        default:
            return 1;
        }
    }

    const Figures *find(const std::string &name) const
    {
        const auto found = m_figures.find(name);
        return found == m_figures.end() ? nullptr : &found->second;
    }

    std::map<std::string, Figures> m_figures;
    std::set<std::string> m_median;
};

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTargets();
    benchmark::Shutdown();
    return 0;
}
