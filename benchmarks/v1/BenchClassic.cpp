// The classic state of a bridge at its published limits (250 rules holding 1,000 conditions and 1,500 actions,
// 100 schedules, 250 sensors, 64 resource links, 200 scenes): reading it into a snapshot against reading the
// same bytes into a JSON tree, snapshot equality, describing and validating every rule, and the id index over
// 500 resources, built and cached. Prints the figures against their targets from the medians of the repetitions.
#include <cstdio>
#include <string>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1IDIndex.h"
#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1Validation.h"
#include "support/MedianReporter.h"
#include "support/Numbered.h"

namespace
{

using namespace pellanor;
using vantrelisk::bench::numbered;

JSONValue condition(int sensor, const char *attribute, const char *op, std::optional<std::string> value)
{
    JSONObject object { { "address", "/sensors/" + std::to_string(sensor) + "/state/" + attribute },
        { "operator", op } };
    // Without a value the object has no "value" key at all, rather than an empty one; the "dx"
    // conditions below are made this way.
    if (value) {
        object.insert_or_assign("value", *value);
    }
    return object;
}

JSONValue action(int group, JSONValue body)
{
    // The body is moved in, so a large one is not copied.
    return JSONObject { { "address", "/groups/" + std::to_string(group) + "/action" }, { "method", "PUT" },
        { "body", std::move(body) } };
}

const std::string &classicState()
{
    // The text is made once and kept, so the plain JSON read and the snapshot read work on
    // identical bytes and can be compared as a ratio.
    static const std::string text = [] {
        JSONObject rules;
        for (int i = 1; i <= 250; ++i) {
            // Wraps within the existing sensors 1 to 250: rule 1 uses sensor 2 and rule 250 uses
            // sensor 1.
            const int sensor = 1 + i % 250;
            // Four conditions in each of 250 rules make the 1,000. The button event cycles through
            // four buttons: i = 5 gives 1000 * 2 + 2 = 2002.
            JSONArray conditions { condition(sensor, "buttonevent", "eq", std::to_string(1000 * (1 + i % 4) + 2)),
                condition(sensor, "lastupdated", "dx", std::nullopt),
                JSONObject { { "address", "/config/localtime" }, { "operator", "in" },
                    { "value", "T08:00:00/T22:00:00" } },
                JSONObject { { "address", "/groups/" + std::to_string(1 + i % 20) + "/state/any_on" },
                    { "operator", "eq" }, { "value", "false" } } };
            JSONArray actions;
            // Six actions in each of 250 rules make the 1,500. Even ones recall a scene and odd
            // ones set on and brightness; the remainders keep the groups within 1 to 20 and the
            // scenes within scene0 to scene199, all of which are created below. Rule 250 with a =
            // 0 recalls scene50 on group 11.
            for (int a = 0; a < 6; ++a) {
                actions.push_back(a % 2 ? action(1 + (i + a) % 20, JSONObject { { "on", true }, { "bri", 200 } })
                                        : action(1 + (i + a) % 20, JSONObject { { "scene", "scene" + std::to_string((i + a) % 200) } }));
            }
            rules.insert_or_assign(std::to_string(i),
                JSONObject { { "name", "VRK: rule " + std::to_string(i) }, { "owner", "0123456789abcdef0123456789abcdef" },
                    { "created", "2026-12-01T10:00:00" }, { "lasttriggered", "none" }, { "timestriggered", i },
                    { "status", "enabled" }, { "recycle", false }, { "conditions", std::move(conditions) },
                    { "actions", std::move(actions) } });
        }
        JSONObject schedules;
        for (int i = 1; i <= 100; ++i) {
            schedules.insert_or_assign(std::to_string(i),
                JSONObject { { "name", "Schedule " + std::to_string(i) }, { "description", "" },
                    { "command",
                        JSONObject { { "address", "/api/0123456789abcdef/groups/" + std::to_string(i % 20) + "/action" },
                            { "method", "PUT" }, { "body", JSONObject { { "on", true } } } } },
                    { "localtime", "W124/T07:00:00A00:15:00" }, { "status", "enabled" },
                    { "created", "2026-12-01T10:00:00" } });
        }
        JSONObject sensors;
        // Odd ids are switches and even ids status sensors, 125 of each, all with the same state
        // and configuration.
        for (int i = 1; i <= 250; ++i) {
            sensors.insert_or_assign(std::to_string(i),
                JSONObject { { "name", "Sensor " + std::to_string(i) }, { "type", i % 2 ? "ZLLSwitch" : "CLIPGenericStatus" },
                    { "modelid", "RWL021" }, { "manufacturername", "Signify Netherlands B.V." },
                    { "state", JSONObject { { "buttonevent", 1002 }, { "lastupdated", "2026-12-16T21:40:02" } } },
                    { "config", JSONObject { { "on", true }, { "battery", 90 }, { "reachable", true } } } });
        }
        JSONObject links;
        // Link i points at rule i and sensor i, and both exist because 64 is below 250.
        for (int i = 1; i <= 64; ++i) {
            links.insert_or_assign(std::to_string(i),
                JSONObject { { "name", "VRK: link " + std::to_string(i) }, { "classid", 10010 },
                    { "links", JSONArray { "/rules/" + std::to_string(i), "/sensors/" + std::to_string(i) } } });
        }
        JSONObject scenes;
        // Numbered from 0, unlike the other resources, to match the names the rule actions recall.
        // Scenes are dealt out over groups 1 to 20, ten to each.
        for (int i = 0; i < 200; ++i) {
            scenes.insert_or_assign("scene" + std::to_string(i),
                JSONObject { { "name", "Scene " + std::to_string(i) }, { "type", "GroupScene" },
                    { "group", std::to_string(1 + i % 20) }, { "lights", JSONArray { "1", "2", "3" } } });
        }
        JSONObject groups;
        JSONObject lights;
        // Room i holds only light i, so groups and lights are created in one pass.
        for (int i = 1; i <= 20; ++i) {
            groups.insert_or_assign(std::to_string(i),
                JSONObject { { "name", "Room " + std::to_string(i) }, { "type", "Room" },
                    { "lights", JSONArray { std::to_string(i) } },
                    { "state", JSONObject { { "any_on", true }, { "all_on", false } } } });
            lights.insert_or_assign(std::to_string(i),
                JSONObject { { "name", "Light " + std::to_string(i) }, { "state", JSONObject { { "on", true } } } });
        }
        // The top-level keys are those of a bridge's full state, which is the form
        // V1Snapshot::fromFull reads.
        const JSONValue full = JSONObject { { "rules", std::move(rules) }, { "schedules", std::move(schedules) },
            { "sensors", std::move(sensors) }, { "resourcelinks", std::move(links) }, { "scenes", std::move(scenes) },
            { "groups", std::move(groups) }, { "lights", std::move(lights) },
            { "config", JSONObject { { "name", "Bridge" } } } };
        // Compact, without indentation, so the size printed at the end counts content and not
        // layout.
        return full.compactString();
    }();
    return text;
}

const V1Snapshot &snapshot()
{
    // The parse result is dereferenced unchecked, which holds because the text was serialised from
    // a JSON value just above. A change that makes that text invalid would break it here.
    static const V1Snapshot read = V1Snapshot::fromFull(*JSONValue::parse(classicState()));
    return read;
}

void BM_ClassicJSONRead(benchmark::State &state)
{
    for (auto _ : state) {
        // The baseline: parsing alone, with no snapshot made from the tree.
        benchmark::DoNotOptimize(JSONValue::parse(classicState()));
    }
}

void BM_ClassicSnapshotRead(benchmark::State &state)
{
    for (auto _ : state) {
        // Parses as well as converts, so this time contains the work of the baseline. A ratio of
        // 1.5 to the baseline means the conversion adds half a parse.
        benchmark::DoNotOptimize(V1Snapshot::fromFull(*JSONValue::parse(classicState())));
    }
}

void BM_SnapshotEquality(benchmark::State &state)
{
    // An equal copy, so the comparison cannot stop early at a first difference. The copying itself
    // is done before the timing starts.
    const V1Snapshot copy = snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy == snapshot());
    }
}

void BM_DescribeAndValidateRules(benchmark::State &state)
{
    for (auto _ : state) {
        // Made inside the loop, so setting up the describer belongs to the time, as it would when
        // a list of rules is described from scratch.
        const V1Describer describer(snapshot());
        // Describing and validating share the describer's snapshot, so each rule is checked
        // against the very state it is described from. One iteration covers all 250 rules.
        for (const V1Rule &rule : describer.snapshot.rules) {
            benchmark::DoNotOptimize(plainText(describer.summarize(rule).sentence()));
            benchmark::DoNotOptimize(V1Validator::validate(rule, &describer.snapshot, false));
        }
    }
}

BridgeConnection &connection()
{
    // Created once, on first use, and never deleted, so no destructor runs for it after the
    // application object in main has gone.
    static BridgeConnection *bridge = [] {
        auto *made = new BridgeConnection(BridgeInfo::make("0017880000000001", "Bridge", "127.0.0.1:1"),
            BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, Clock::system());
        JSONArray resources;
        for (int i = 0; i < 500; ++i) {
            // The remainder by 5 picks the type: of 500 resources 100 each are rooms, grouped
            // lights and devices, and 200 are lights.
            const char *type = i % 5 == 0 ? "room" : i % 5 == 1 ? "grouped_light" : i % 5 == 2 ? "device" : "light";
            // A room and the grouped light after it share one classic path, as 10 and 11 both give
            // /groups/2. Devices and lights use their own number, so 12 gives /lights/12 and no
            // two of them coincide.
            const std::string path = i % 5 < 2 ? "/groups/" + std::to_string(i / 5) : "/lights/" + std::to_string(i);
            resources.push_back(JSONObject { { "id", "resource-" + std::to_string(i) }, { "type", type },
                { "id_v1", path }, { "metadata", JSONObject { { "name", numbered("R", std::size_t(i)) } } } });
        }
        made->loadOffline(std::move(resources));
        return made;
    }();
    return *bridge;
}

void BM_IDIndexBuild(benchmark::State &state)
{
    BridgeConnection &bridge = connection();
    for (auto _ : state) {
        // Builds the index from nothing in every iteration, which is the cost the cached case
        // below is set against.
        benchmark::DoNotOptimize(makeV1IDIndex(bridge));
    }
}

void BM_IDIndexCached(benchmark::State &state)
{
    BridgeConnection &bridge = connection();
    // The cache is asked once before the loop, so the first build stays out of the time, and the
    // connection does not change in between.
    V1IDIndexCache cache;
    (void)cache.index(bridge);
    for (auto _ : state) {
        // The address is enough to keep the lookup from being optimised away, and taking it avoids
        // copying the index.
        benchmark::DoNotOptimize(&cache.index(bridge));
    }
}

// The unit affects only the benchmark library's own table; the summary below works in seconds.
BENCHMARK(BM_ClassicJSONRead)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ClassicSnapshotRead)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SnapshotEquality)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DescribeAndValidateRules)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_IDIndexBuild)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_IDIndexCached)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void printTargets(const vantrelisk::bench::MedianReporter &reporter)
{
    const auto time = [&](const char *name) { return reporter.seconds(name).value_or(0.0); };
    // Whether the target is met is decided by the caller and passed in, because the targets differ
    // in unit and in comparison. The target text is only printed, so a changed limit has to be
    // changed in both places.
    const auto line = [](const char *what, double value, const char *unit, const char *target, bool met) {
        std::printf("%-44s %9.3f %-3s (target %s) %s\n", what, value, unit, target, met ? "met" : "MISSED");
    };
    std::printf("\nClassic state: %.2f MB (medians of the repetitions)\n", double(classicState().size()) / 1e6);
    const double read = time("BM_ClassicSnapshotRead");
    const double json = time("BM_ClassicJSONRead");
    line("read into V1Snapshot:", read * 1e3, "ms", "< 20 ms", read < 0.020);
    // Guards the division: with no baseline time, as when a filter left that benchmark out, the
    // ratio line is not printed.
    if (json > 0) {
        // Exactly twice still meets this target, while the time limits around it are strict. 12 ms
        // against 8 ms prints 1.500 x.
        line("  against reading the bytes into JSONValue:", read / json, "x", "<= 2x", read / json <= 2);
    }
    const double equality = time("BM_SnapshotEquality");
    line("snapshot equality:", equality * 1e3, "ms", "< 1 ms", equality < 0.001);
    const double wording = time("BM_DescribeAndValidateRules");
    line("describe and validate 250 rules:", wording * 1e3, "ms", "< 20 ms", wording < 0.020);
    const double index = time("BM_IDIndexBuild");
    line("id index over 500 resources:", index * 1e3, "ms", "< 5 ms", index < 0.005);
    // Printed for information, without a target or a verdict.
    std::printf("%-44s %9.3f us  (the cache, no bucket changed)\n", "id index, cached:",
        time("BM_IDIndexCached") * 1e6);
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Only flags the library did not take are left in argv at this point; one of them stops the
    // program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs after the benchmarks because it reads the medians the reporter gathered from them.
    printTargets(reporter);
    benchmark::Shutdown();
    return 0;
}
