// Decoding every record of a large home (the home fixture scaled up to 500 lights and 2000 scenes) next to only
// reading the same bytes into JSONValue. Target: decoding all records costs no more than reading the JSON.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "home-gen/HomeGen.h"
#include "pellanor/model/HueRecords.h"
#include "support/MedianReporter.h"

namespace
{

using namespace pellanor;

using Decode = bool (*)(const JSONValue &);

// Each instantiation has the plain signature of Decode, so records of unrelated types can share
// one table of function pointers. The result only tells whether the resource decoded; the record
// itself is destroyed on return, so its destruction is timed along with the decoding.
template <class T> bool decodeAs(const JSONValue &resource)
{
    std::optional<T> record = resource.decode<T>();
    // Nothing else uses the contents of the record, so without this the optimizer could drop part
    // of the work being timed.
    benchmark::DoNotOptimize(record);
    return record.has_value();
}

// The record of each resource type, as the connection store decodes its buckets.
const std::map<std::string, Decode, std::less<>> &decoders()
{
    // Built on the first call and shared afterwards. The transparent std::less<> lets find compare
    // a key of another string type directly, without first making a std::string of it.
    static const std::map<std::string, Decode, std::less<>> table {
        { "light", decodeAs<Light> },
        { "grouped_light", decodeAs<GroupedLight> },
        { "room", decodeAs<HueGroup> },
        { "zone", decodeAs<HueGroup> },
        { "bridge_home", decodeAs<HueGroup> },
        { "scene", decodeAs<HueScene> },
        { "smart_scene", decodeAs<SmartScene> },
        { "device", decodeAs<Device> },
        { "device_power", decodeAs<DevicePower> },
        { "zigbee_connectivity", decodeAs<ZigbeeConnectivity> },
        { "device_software_update", decodeAs<DeviceSoftwareUpdate> },
        { "motion", decodeAs<MotionSensor> },
        { "camera_motion", decodeAs<MotionSensor> },
        { "convenience_area_motion", decodeAs<MotionSensor> },
        { "security_area_motion", decodeAs<MotionSensor> },
        { "temperature", decodeAs<TemperatureSensor> },
        { "light_level", decodeAs<LightLevelSensor> },
        { "button", decodeAs<ButtonResource> },
        { "relative_rotary", decodeAs<RelativeRotary> },
        { "contact", decodeAs<ContactSensor> },
        { "entertainment_configuration", decodeAs<EntertainmentConfiguration> },
        { "entertainment", decodeAs<EntertainmentService> },
        { "behavior_script", decodeAs<BehaviorScript> },
        { "behavior_instance", decodeAs<BehaviorInstance> },
        { "bridge", decodeAs<BridgeResource> },
        { "geolocation", decodeAs<Geolocation> },
        { "motion_area_configuration", decodeAs<MotionAreaConfiguration> },
    };
    return table;
}

// The pointers in work lead into tree, so tree must stay alive and unchanged for as long as work
// is used.
struct Home
{
    std::string bytes;
    JSONValue tree;
    std::vector<std::pair<Decode, const JSONValue *>> work; // every resource that has a record
    std::string error;
};

// Built once, on the first call, and then shared read-only by the three benchmarks. A failure is
// kept in error rather than thrown, so a caller has to look at error before using the rest.
const Home &home()
{
    static const Home built = [] {
        Home h;
        h.bytes = vantrelisk::homegen::scaledFixture({ .lights = 500, .scenes = 2000, .seed = 1 }, &h.error);
        if (h.bytes.empty()) {
            return h;
        }
        // Text that does not parse becomes a default JSONValue here, so the missing list is
        // reported below instead of an empty optional being dereferenced.
        h.tree = JSONValue::parse(h.bytes).value_or(JSONValue());
        const JSONValue *data = h.tree.find("data");
        if (!data || !data->asArray()) {
            h.error = "the scaled home has no data list";
            return h;
        }
        for (const JSONValue &resource : *data->asArray()) {
            const JSONValue *type = resource.find("type");
            // A resource whose type is missing or not a string gets end(), and is left out just
            // like one whose type has no entry in the table.
            const auto decoder = type && type->asString() ? decoders().find(*type->asString()) : decoders().end();
            if (decoder != decoders().end()) {
                h.work.emplace_back(decoder->second, &resource);
            }
        }
        return h;
    }();
    return built;
}

void readJSON(benchmark::State &state)
{
    const Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    // The previous tree is freed only after the next one is read, as when a store replaces its resources: freeing
    // it first would let the allocator hand the memory back to the system and time page faults instead of reading.
    JSONValue previous;
    for (auto _ : state) {
        std::optional<JSONValue> tree = JSONValue::parse(h.bytes);
        benchmark::DoNotOptimize(tree);
        // The assignment frees the tree of the iteration before, so the timing covers one read
        // and, from the second iteration on, one release.
        previous = std::move(*tree);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * h.bytes.size()));
    // No record is decoded here; counting those the text holds gives the same unit as the other
    // two benchmarks. kIsRate divides the total by the measured time: 10 iterations over 3,000
    // records in 2 seconds show as 15,000.
    state.counters["records/s"]
        = benchmark::Counter(double(state.iterations() * h.work.size()), benchmark::Counter::kIsRate);
}

void decodeRecords(benchmark::State &state)
{
    const Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    std::size_t failed = 0;
    for (auto _ : state) {
        for (const auto &[decode, resource] : h.work) {
            // Adds 1 for a resource that did not decode and 0 otherwise, leaving the reporting
            // until after the timed loop.
            failed += !decode(*resource);
        }
    }
    if (failed) {
        state.SkipWithError("a resource of the scaled home did not decode");
        return;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * h.bytes.size()));
    state.counters["records/s"]
        = benchmark::Counter(double(state.iterations() * h.work.size()), benchmark::Counter::kIsRate);
}

// What a fresh connection does with the whole answer: read it, then decode every record.
void readAndDecode(benchmark::State &state)
{
    const Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    JSONValue previous;
    for (auto _ : state) {
        std::optional<JSONValue> tree = JSONValue::parse(h.bytes);
        // Walks the tree just read, since the pointers in work belong to the shared one. Finding
        // each type and its decoder is therefore timed here, while decodeRecords has both
        // prepared.
        for (const JSONValue &resource : *tree->find("data")->asArray()) {
            const JSONValue *type = resource.find("type");
            if (const auto decoder = decoders().find(*type->asString()); decoder != decoders().end()) {
                decoder->second(resource);
            }
        }
        previous = std::move(*tree);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * h.bytes.size()));
    state.counters["records/s"]
        = benchmark::Counter(double(state.iterations() * h.work.size()), benchmark::Counter::kIsRate);
}

}

BENCHMARK(readJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Building the home before the run keeps its generation and first parse out of the benchmarks'
    // timings.
    const Home &h = home();
    std::printf("scaled home: %zu bytes, %zu records\n", h.bytes.size(), h.work.size());
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::optional<double> read = reporter.seconds("readJSON");
    const std::optional<double> decode = reporter.seconds("decodeRecords");
    // Without both medians, or with a read time of zero, there is no ratio to print. Reading in 12
    // ms and decoding in 9 ms gives 0.75, met. The verdict compares the unrounded times, so a
    // ratio of 1.004 prints as 1.00 and still NOT MET.
    if (read && decode && *read > 0) {
        std::printf("decoding all records / reading the JSON (medians): %.2f (target: at most 1.00) %s\n",
            *decode / *read, *decode <= *read ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
