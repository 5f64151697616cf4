// Reading, writing, merging and looking up a bridge dump of about 2 MB, with nlohmann::json on the same bytes as
// the reference and plain simdjson parsing as the limit. Prints the ratios against the targets after the run, from
// the medians when repeated. A read is timed with freeing what it read, as a program pays for both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "pellanor/json/JSONValue.h"
#include "support/MedianReporter.h"

namespace
{

// Builds a synthetic bridge dump from a fixed random seed and measures pellanor::JSONValue on it
// beside nlohmann::json and simdjson. The builder strings devices, lights and scenes together as
// text; dump() keeps that text and tree() its parsed form, both made on first use and shared by
// the benchmarks. Each benchmark fetches its input before its timed loop, so building and
// preparation stay out of the figures. main runs the benchmarks through a reporter that collects
// the results, then printRatios looks them up by benchmark name and divides them.
class DumpBuilder
{
public:
    // Appends whole rounds until the text reaches targetBytes, so the result overshoots by up to a
    // round plus the closing brackets. A round adds 19 elements to "data": eight device and light
    // pairs, then three scenes. Within the first round, even indexes 0 to 14 are devices, odd ones
    // 1 to 15 lights and 16 to 18 scenes, and this pattern repeats every 19. The merge benchmarks
    // rely on it when they take element 1 as a light.
    std::string build(std::size_t targetBytes)
    {
        // Keeps the light ids of all rounds so far, oldest first, for the scenes to refer to.
        std::vector<std::string> lights;
        std::string out = R"({"errors":[],"data":[)";
        bool first = true;
        // Puts the comma before an element instead of after it, as JSON allows none after the
        // last.
        const auto add = [&](const std::string &resource) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += resource;
        };
        int round = 0;
        while (out.size() < targetBytes) {
            // A home-like mix: per round a device with its light, a few scenes with many actions.
            for (int i = 0; i < 8; ++i) {
                // Both ids are drawn before either element is written, because the device lists
                // the light as a service and the light names the device as its owner.
                const std::string deviceId = uuid();
                const std::string lightId = uuid();
                lights.push_back(lightId);
                add(device(deviceId, lightId, round * 8 + i));
                add(light(lightId, deviceId, round * 8 + i));
            }
            // Scenes come after the round's lights, so even the first scene has eight lights to
            // act on.
            for (int i = 0; i < 3; ++i) {
                add(scene(lights, round * 3 + i));
            }
            ++round;
        }
        out += "]}";
        return out;
    }

private:
    // Random lowercase hex digits in the 8-4-4-4-12 grouping, 36 characters with the dashes. No
    // version bits are set, and ids differ by chance alone, without a check for duplicates.
    std::string uuid()
    {
        static constexpr char hex[] = "0123456789abcdef";
        std::string id;
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20) {
                id += '-';
            }
            id += hex[m_random() % 16];
        }
        return id;
    }

    // Picks one of 100000 even steps from low up to just below high. With low 1 and high 100, a
    // draw of 50000 gives 1 + 99 * 0.5 = 50.5.
    double fraction(double low, double high) { return low + (high - low) * double(m_random() % 100000) / 100000.0; }

    // Four significant digits, so rounding can reach the upper bound that fraction() stays below:
    // 99.999 becomes "100". The values passed here lie between 0.05 and 100, where %g uses no
    // exponent. The decimal point follows the C locale, so a locale with a decimal comma would
    // break the JSON.
    static std::string number(double x)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.4g", x);
        return buffer;
    }

    // The id and type go in unescaped, so neither may hold a quote, a backslash or a control
    // character.
    std::string ref(const std::string &id, const char *type)
    {
        return R"({"rid":")" + id + R"(","rtype":")" + type + R"("})";
    }

    std::string xy()
    {
        return R"({"x":)" + number(fraction(0.15, 0.7)) + R"(,"y":)" + number(fraction(0.05, 0.7)) + "}";
    }

    // n varies the content: one name in five holds a non-ASCII letter, and every third light is
    // off. The mirek value cycles from 153 to 499, inside the schema's 153 to 500; n = 347 starts
    // again at 153.
    std::string light(const std::string &id, const std::string &owner, int n)
    {
        const std::string name = n % 5 == 0 ? "Küche Spot " : "Hue color lamp ";
        return R"({"id":")" + id + R"(","id_v1":"/lights/)" + std::to_string(n) + R"(","owner":)" + ref(owner, "device")
            + R"(,"metadata":{"name":")" + name + std::to_string(n)
            + R"(","archetype":"sultan_bulb","function":"mixed"},"product_data":{"function":"mixed"},)"
              R"("identify":{},"service_id":0,"on":{"on":)"
            + (n % 3 ? "true" : "false") + R"(},"dimming":{"brightness":)" + number(fraction(1, 100))
            + R"(,"min_dim_level":0.2},"dimming_delta":{},"color_temperature":{"mirek":)"
            + std::to_string(153 + n % 347)
            + R"(,"mirek_valid":true,"mirek_schema":{"mirek_minimum":153,"mirek_maximum":500}},)"
              R"("color_temperature_delta":{},"color":{"xy":)"
            + xy()
            + R"(,"gamut":{"red":{"x":0.6915,"y":0.3083},"green":{"x":0.17,"y":0.7},"blue":{"x":0.1532,)"
              R"("y":0.0475}},"gamut_type":"C"},"dynamics":{"status":"none","status_values":["none",)"
              R"("dynamic_palette"],"speed":0,"speed_valid":false},"alert":{"action_values":["breathe"]},)"
              R"("signaling":{"signal_values":["no_signal","on_off","on_off_color","alternating"]},)"
              R"("mode":"normal","effects":{"status_values":["no_effect","candle","fire","prism","sparkle",)"
              R"("opal","glisten","underwater","cosmos","sunbeam","enchant"],"status":"no_effect",)"
              R"("effect_values":["no_effect","candle","fire","prism","sparkle","opal","glisten",)"
              R"("underwater","cosmos","sunbeam","enchant"]},"timed_effects":{"status_values":["no_effect",)"
              R"("sunrise","sunset"],"status":"no_effect","effect_values":["no_effect","sunrise","sunset"]},)"
              R"("powerup":{"preset":"safety","configured":true,"on":{"mode":"on","on":{"on":true}},)"
              R"("dimming":{"mode":"dimming","dimming":{"brightness":100}},"color":{"mode":)"
              R"("color_temperature","color_temperature":{"mirek":366}}},"type":"light"})";
    }

    // Of the five services, only the light's id belongs to another element of the dump. The other
    // four are fresh ids that lead nowhere.
    std::string device(const std::string &id, const std::string &lightId, int n)
    {
        return R"({"id":")" + id + R"(","id_v1":"/lights/)" + std::to_string(n)
            + R"(","product_data":{"model_id":"LCA006","manufacturer_name":"Signify Netherlands B.V.",)"
              R"("product_name":"Hue color lamp","product_archetype":"sultan_bulb","certified":true,)"
              R"("software_version":"1.116.3","hardware_platform_type":"100b-118"},"metadata":{"name":)"
              R"("Hue color lamp )"
            + std::to_string(n)
            + R"(","archetype":"sultan_bulb"},"identify":{},"usertest":{"status":"set",)"
              R"("usertest":false},"services":[)"
            + ref(uuid(), "zigbee_connectivity") + "," + ref(lightId, "light") + "," + ref(uuid(), "entertainment")
            + "," + ref(uuid(), "taurus_7455") + "," + ref(uuid(), "device_software_update") + R"(],"type":"device"})";
    }

    // Takes the newest lights first, at most 24 of them: 8 actions in the first round, 16 in the
    // second and 24 from the third on. With at least eight actions, the "actions/3" paths of
    // lookupPaths() find something in each scene.
    std::string scene(const std::vector<std::string> &lights, int n)
    {
        std::string actions;
        const std::size_t count = std::min<std::size_t>(lights.size(), 24);
        for (std::size_t i = 0; i < count; ++i) {
            if (i) {
                actions += ',';
            }
            // count never exceeds the number of lights, so the index cannot fall below zero. Odd
            // actions carry a colour temperature, from 166 at i = 1 to 452 at i = 23, and even
            // ones an xy colour, which gives the objects two shapes.
            actions += R"({"target":)" + ref(lights[lights.size() - 1 - i], "light")
                + R"(,"action":{"on":{"on":true},"dimming":{"brightness":)" + number(fraction(1, 100)) + "},"
                + (i % 2 ? R"("color_temperature":{"mirek":)" + std::to_string(153 + int(i) * 13) + "}"
                         : R"("color":{"xy":)" + xy() + "}")
                + "}}";
        }
        std::string palette;
        for (int i = 0; i < 5; ++i) {
            palette += std::string(i ? "," : "") + R"({"color":{"xy":)" + xy() + R"(},"dimming":{"brightness":)"
                + number(fraction(1, 100)) + "}}";
        }
        return R"({"id":")" + uuid() + R"(","id_v1":"/scenes/)" + std::to_string(n) + R"(","actions":[)" + actions
            + R"(],"palette":{"color":[)" + palette
            + R"(],"dimming":[],"color_temperature":[],"effects":[]},"recall":{},"metadata":{"name":"Savanna )"
              R"(sunset )"
            + std::to_string(n) + R"(","image":)" + ref(uuid(), "public_image") + R"(},"group":)" + ref(uuid(), "room")
            + R"(,"speed":0.6031746031746031,"auto_dynamic":false,"status":{"active":"inactive"},"type":"scene"})";
    }

    // The fixed seed gives the same program the same dump on each run, so timings from separate
    // runs are of the same input. Another seed, or a draw added anywhere in the builder, changes
    // the text that follows.
    std::mt19937 m_random { 20240501 };
};

const std::string &dump()
{
    static const std::string text = DumpBuilder().build(2 * 1024 * 1024);
    return text;
}

// Shared and const: a benchmark that changes a resource must copy it out first. The dump has to
// parse, as the result is dereferenced without a check.
const pellanor::JSONValue &tree()
{
    static const pellanor::JSONValue value = *pellanor::JSONValue::parse(dump());
    return value;
}

// An event as the bridge sends it for a light changed elsewhere.
const pellanor::JSONValue &eventPatch()
{
    static const pellanor::JSONValue patch = *pellanor::JSONValue::parse(
        R"({"id":"x","id_v1":"/lights/1","owner":{"rid":"d","rtype":"device"},"on":{"on":false},)"
        R"("dimming":{"brightness":23.5},"color":{"xy":{"x":0.3,"y":0.31}},"dynamics":{"status":"none"},)"
        R"("type":"light"})");
    return patch;
}

// Steps of 7 through a pattern of 19 reach devices, lights and scenes alike, and the three paths
// mix hits with misses. Element 1, a light, has the colour and the name but no actions; element 8,
// a device, has just the name; element 36, a scene, has the name and the actions. The middle path
// uses dots, so both separators are measured.
std::vector<std::string> lookupPaths()
{
    std::vector<std::string> paths;
    const std::size_t count = tree().find("data")->asArray()->size();
    for (std::size_t i = 1; i < count; i += 7) {
        paths.push_back("data/" + std::to_string(i) + "/color/xy/x");
        paths.push_back("data." + std::to_string(i) + ".metadata.name");
        paths.push_back("data/" + std::to_string(i) + "/actions/3/action/dimming/brightness");
    }
    return paths;
}

// Call it after the timed loop, as the iteration count is not there before. Both factors are
// widened to 64 bits before they are multiplied.
void setBytes(benchmark::State &state, std::size_t bytesPerIteration)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytesPerIteration));
}

// One read of ours, freed before it returns.
void readOurs(const std::string &text)
{
    std::optional<pellanor::JSONValue> value = pellanor::JSONValue::parse(text);
    benchmark::DoNotOptimize(value);
}

// One read of simdjson's, into its parser's reused buffers.
void readSimdjson(simdjson::dom::parser &parser, const std::string &text)
{
    simdjson::dom::element root;
    // The true lets simdjson copy the text into a buffer with the padding it needs behind the
    // input, which a std::string does not promise. Such a copy counts in the measured time. The
    // element points into the parser's memory and holds until that parser's next parse.
    const auto error = parser.parse(text.data(), text.size(), true).get(root);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(root);
}

void BM_JSONValueRead(benchmark::State &state)
{
    const std::string &text = dump();
    for (auto _ : state) {
        readOurs(text);
    }
    setBytes(state, text.size());
}

// The value is destroyed at the end of each iteration, inside the timed loop, so freeing counts
// here as it does in readOurs().
void BM_NlohmannParse(benchmark::State &state)
{
    const std::string &text = dump();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    setBytes(state, text.size());
}

void BM_SimdjsonDomParse(benchmark::State &state)
{
    const std::string &text = dump();
    // Made outside the loop so that its buffers are reused; inside, each iteration would pay for
    // allocating them again.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        readSimdjson(parser, text);
    }
    setBytes(state, text.size());
}

// The two reads in turn, each iteration timing both: a host whose speed drifts between two separate benchmarks
// moves their ratio, while this one sees both at the same speed. The ratio is the target's figure.
void BM_ReadBesideSimdjson(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const std::string &text = dump();
    simdjson::dom::parser parser;
    Clock::duration ours {};
    Clock::duration theirs {};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        readSimdjson(parser, text);
        // One time point ends the first read and starts the second, so no time between them goes
        // uncounted.
        const Clock::time_point middle = Clock::now();
        readOurs(text);
        const Clock::time_point end = Clock::now();
        theirs += middle - start;
        ours += end - middle;
    }
    // The ratio of the summed times, not the mean of each iteration's ratio: 200 ms against 500 ms
    // in total gives 2.5. The lower bound of one tick keeps the division from dividing by zero.
    state.counters["slower"] = double(ours.count()) / double(std::max<Clock::rep>(theirs.count(), 1));
    // Doubled because each iteration reads the text twice, once with each parser.
    setBytes(state, 2 * text.size());
}

void BM_JSONValueWriteCompact(benchmark::State &state)
{
    const pellanor::JSONValue &value = tree();
    for (auto _ : state) {
        std::optional<std::string> text = value.data();
        benchmark::DoNotOptimize(text);
    }
    // Both writers are credited with the dump's size rather than their own output's, so their byte
    // rates stay comparable even if they format numbers differently.
    setBytes(state, dump().size());
}

void BM_NlohmannDump(benchmark::State &state)
{
    const nlohmann::json value = nlohmann::json::parse(dump());
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text);
    }
    setBytes(state, dump().size());
}

void BM_JSONValueMergeEvent(benchmark::State &state)
{
    // The store keeps the resource and merges each event into it in place.
    pellanor::JSONValue resource = *tree().find("data")->findIndex(1);
    // The resource is not reset between iterations, so from the second one on the merge meets
    // values that the patch has already brought.
    const pellanor::JSONValue &patch = eventPatch();
    for (auto _ : state) {
        resource.merge(patch);
        benchmark::DoNotOptimize(resource);
    }
    setBytes(state, patch.compactString().size());
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

void BM_JSONValueMergingCopy(benchmark::State &state)
{
    // Merging into a new tree copies the whole resource: what an optimistic view of a resource costs.
    const pellanor::JSONValue resource = *tree().find("data")->findIndex(1);
    const pellanor::JSONValue &patch = eventPatch();
    for (auto _ : state) {
        pellanor::JSONValue merged = resource.merging(patch);
        benchmark::DoNotOptimize(merged);
    }
    // Counts the resource's bytes, where the in-place merge counts the patch's, so the byte rates
    // of the two cannot be compared. Their items per second can.
    setBytes(state, resource.compactString().size());
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

void BM_NlohmannMergePatch(benchmark::State &state)
{
    // The same light that the JSONValue merges use. It is copied out before the temporary tree it
    // sits in is destroyed at the end of the statement.
    nlohmann::json resource = nlohmann::json::parse(dump())["data"][1];
    const nlohmann::json patch = nlohmann::json::parse(eventPatch().compactString());
    for (auto _ : state) {
        resource.merge_patch(patch);
        benchmark::DoNotOptimize(resource);
    }
    setBytes(state, patch.dump().size());
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

// One iteration looks up the whole list, so the reported time is for a pass and the item rate is
// for single paths.
void BM_JSONValuePathLookup(benchmark::State &state)
{
    const pellanor::JSONValue &value = tree();
    const std::vector<std::string> paths = lookupPaths();
    std::size_t bytes = 0;
    for (const std::string &path : paths) {
        bytes += path.size();
    }
    for (auto _ : state) {
        for (const std::string &path : paths) {
            benchmark::DoNotOptimize(value.findPath(path));
        }
    }
    setBytes(state, bytes);
    state.SetItemsProcessed(std::int64_t(state.iterations() * paths.size()));
}

// Turns each path into a JSON pointer, which needs a leading slash and slashes between keys:
// "data.1.metadata.name" becomes "/data/1/metadata/name". Replacing each dot is right only while
// no key on these paths contains one. The pointers are parsed before the loop, whereas findPath()
// is given the path as text each time.
void BM_NlohmannPointerLookup(benchmark::State &state)
{
    const nlohmann::json value = nlohmann::json::parse(dump());
    std::vector<nlohmann::json::json_pointer> pointers;
    std::size_t bytes = 0;
    for (std::string path : lookupPaths()) {
        // Counted before the leading slash is added, so both lookup benchmarks report the same
        // number of bytes.
        bytes += path.size();
        for (char &c : path) {
            c = c == '.' ? '/' : c;
        }
        pointers.emplace_back("/" + path);
    }
    for (auto _ : state) {
        for (const auto &pointer : pointers) {
            // at() throws for a path that is absent, and many here are, so contains() goes first.
            // A hit therefore walks the tree twice.
            benchmark::DoNotOptimize(value.contains(pointer) ? &value.at(pointer) : nullptr);
        }
    }
    setBytes(state, bytes);
    state.SetItemsProcessed(std::int64_t(state.iterations() * pointers.size()));
}

// printRatios() finds results by these names written as strings, so a renamed benchmark must be
// renamed there too, or its line is left out.
BENCHMARK(BM_JSONValueRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBesideSimdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONValueWriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONValueMergeEvent);
BENCHMARK(BM_JSONValueMergingCopy);
BENCHMARK(BM_NlohmannMergePatch);
BENCHMARK(BM_JSONValuePathLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannPointerLookup)->Unit(benchmark::kMicrosecond);

// The ratios against the targets, from the medians of the run.
void printRatios(const vantrelisk::bench::MedianReporter &reporter)
{
    // A benchmark without a result, such as one excluded by a filter, counts as 0. The checks for
    // more than 0 below then skip its ratio, which also avoids dividing by zero.
    const auto time = [&](const char *name) { return reporter.seconds(name).value_or(0.0); };
    // The target is just text for the output; the verdict comes from the caller's comparison. A
    // changed limit has to be changed in both.
    const auto line = [](const char *what, double ratio, const char *target, bool met) {
        std::printf("%-38s %6.2fx   (target %s) %s\n", what, ratio, target, met ? "met" : "MISSED");
    };
    std::printf("\nDump: %.2f MB (ratios from medians)\n", double(dump().size()) / 1e6);
    if (const double ours = time("BM_JSONValueRead"); ours > 0 && time("BM_NlohmannParse") > 0) {
        // The reference's time over ours, so higher is better: 20 ms against 8 ms gives 2.5x and
        // meets the target.
        const double faster = time("BM_NlohmannParse") / ours;
        line("read vs nlohmann parse (faster):", faster, ">= 2x", faster >= 2);
    }
    if (const std::optional<double> slower = reporter.counter("BM_ReadBesideSimdjson", "slower")) {
        // Ours over the reference here, so lower is better, the opposite of the "faster" lines.
        line("read vs plain simdjson (slower):", *slower, "<= 3x", *slower <= 3);
    }
    if (const double ours = time("BM_JSONValueRead"); ours > 0 && time("BM_SimdjsonDomParse") > 0) {
        std::printf("%-38s %6.2fx   (the same, timed apart: drifts with the host)\n",
            "read vs plain simdjson, apart:", ours / time("BM_SimdjsonDomParse"));
    }
    if (const double ours = time("BM_JSONValueWriteCompact"); ours > 0 && time("BM_NlohmannDump") > 0) {
        const double faster = time("BM_NlohmannDump") / ours;
        line("compact write vs nlohmann dump (faster):", faster, ">= 2x", faster >= 2);
    }
    if (const double ours = time("BM_JSONValueMergeEvent"); ours > 0 && time("BM_NlohmannMergePatch") > 0) {
        std::printf("%-38s %6.2fx   (reference only)\n",
            "merge vs nlohmann merge_patch (faster):", time("BM_NlohmannMergePatch") / ours);
    }
    if (const double ours = time("BM_JSONValuePathLookup"); ours > 0 && time("BM_NlohmannPointerLookup") > 0) {
        std::printf("%-38s %6.2fx   (reference only)\n",
            "path lookup vs nlohmann pointer (faster):", time("BM_NlohmannPointerLookup") / ours);
    }
}
}

int main(int argc, char **argv)
{
    // Removes the flags the library knows from argv, so whatever is left is unrecognised and ends
    // the program before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the finished run, as the reporter has no results before it. A missed target is printed
    // but leaves the exit code at 0.
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
