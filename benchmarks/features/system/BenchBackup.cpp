// The bridge backup on the home fixture scaled up to 500 lights and 2,000 scenes, with the classic state at its
// limits (250 rules, 100 schedules, 250 sensors, 64 resource links). Targets, printed from medians after the run:
// assemble, redact and encode under 100 ms; load such a backup under 60 ms; compare two (a tenth of the lights
// changed) under 100 ms; the comparison sheet's per-redraw passes over 5,000 entries and the latency section's
// figures over 150 samples each under 2 ms. The comparison's heap is printed beside the files' size.
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "features/system/SysBackup.h"
#include "features/system/SysDiff.h"
#include "features/system/bridge/BridgeSettingsTexts.h"
#include "features/system/bridge/SysBackupDiffModel.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/MedianReporter.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONArray;
using pellanor::JSONObject;
using pellanor::JSONValue;

// The number is multiplied in unsigned arithmetic, so it wraps at 32 bits instead of overflowing,
// and because the multiplier is odd two different numbers below 2^32 can't give the same key.
// key(0) is 24 zeros followed by 9e3779b9; key(3) wraps to 78dde6e4 after the same zeros. The
// negative number -1 would give 32 zeros.
std::string key(int i)
{
    // 32 digits and the closing null need 33 bytes, so 40 leave room.
    char text[40];
    std::snprintf(text, sizeof text, "%032x", 0x9e3779b9u * unsigned(i + 1));
    return text;
}

// The older interface's datastore at its limits, owners and addresses naming twenty applications.
JSONValue classicState()
{
    JSONObject whitelist;
    // These twenty keys are the ones the owners below refer to: i % 20 stays within 0 to 19, so
    // rule 20 belongs to key(0) and rule 23 to key(3), and no owner is missing from the whitelist.
    for (int i = 0; i < 20; ++i) {
        whitelist.insert_or_assign(key(i), JSONValue::object({ { "name", "app#" + std::to_string(i) },
                                               { "create date", "2024-01-01T00:00:00" },
                                               { "last use date", "2026-01-01T00:00:00" } }));
    }
    JSONObject config;
    config.insert_or_assign("name", JSONValue("Scaled"));
    config.insert_or_assign("whitelist", JSONValue(std::move(whitelist)));
    // Builds one collection as an object keyed by "1" up to the count, and hands the same number
    // to make, so an entry can point at another collection by number. Numbering starts at 1, so a
    // count of 0 gives an empty object.
    auto collection = [](int count, auto make) {
        JSONObject objects;
        for (int i = 1; i <= count; ++i) {
            objects.insert_or_assign(std::to_string(i), make(i));
        }
        return JSONValue(std::move(objects));
    };
    JSONObject state;
    state.insert_or_assign("config", JSONValue(std::move(config)));
    // Rule i watches sensor i. There are as many sensors as rules, so each condition names a
    // sensor that exists; raising the number of rules alone would leave some pointing at nothing.
    state.insert_or_assign("rules", collection(250, [](int i) {
        return JSONValue::object({ { "name", "Rule " + std::to_string(i) }, { "owner", key(i % 20) },
            { "conditions", JSONValue::array({ JSONValue::object({ { "address", "/sensors/" + std::to_string(i) + "/state/buttonevent" },
                                                   { "operator", "eq" }, { "value", "1002" } }) }) },
            { "actions", JSONValue::array({ JSONValue::object({ { "address", "/groups/" + std::to_string(i % 60) + "/action" },
                                                { "method", "PUT" }, { "body", JSONValue::object({ { "on", true } }) } }) }) } });
    }));
    // A key appears here twice, once as the whole owner value and once in the middle of the
    // command's address, so the document holds keys inside longer strings too.
    state.insert_or_assign("schedules", collection(100, [](int i) {
        return JSONValue::object({ { "name", "Schedule " + std::to_string(i) }, { "owner", key(i % 20) },
            { "command", JSONValue::object({ { "address", "/api/" + key(i % 20) + "/groups/1/action" },
                             { "method", "PUT" }, { "body", JSONValue::object({ { "on", false } }) } }) },
            { "localtime", "W127/T07:00:00" } });
    }));
    state.insert_or_assign("sensors", collection(250, [](int i) {
        return JSONValue::object({ { "name", "Sensor " + std::to_string(i) }, { "type", "CLIPGenericStatus" },
            { "state", JSONValue::object({ { "status", i }, { "lastupdated", "2026-01-01T00:00:00" } }) },
            { "config", JSONValue::object({ { "on", true }, { "reachable", true } }) } });
    }));
    // Link i names rule i and schedule i. The 64 links stay below both the 250 rules and the 100
    // schedules, so the targets exist.
    state.insert_or_assign("resourcelinks", collection(64, [](int i) {
        return JSONValue::object({ { "name", "Link " + std::to_string(i) }, { "owner", key(i % 20) },
            { "links", JSONValue::array({ "/rules/" + std::to_string(i), "/schedules/" + std::to_string(i) }) } });
    }));
    return JSONValue(std::move(state));
}

// The inputs shared by the benchmarks below, built once by home(). They are usable only while
// error is empty: after a failure the later members may still be empty, so a caller checks error
// before it reads them.
struct Home
{
    JSONArray v2;
    JSONValue v1;
    JSONValue document;
    JSONValue changed; // a tenth of the lights renamed and dimmed
    QByteArray bytes;
    // Owns the directory that path points into and removes it when destroyed, so it has to live as
    // long as the file is read.
    QTemporaryDir dir;
    QString path;
    std::string error;
};

Home &home()
{
    // Built by the first caller and kept until the program ends. The benchmarks call home() ahead
    // of their timed loops, so generating the fixture doesn't count towards their figures.
    static Home h = [] {
        Home made;
        const std::string text = homegen::scaledFixture({ .lights = 500, .scenes = 2000, .seed = 1 }, &made.error);
        const std::optional<JSONValue> tree = JSONValue::parse(text);
        const JSONValue *data = tree ? tree->find("data") : nullptr;
        if (!data || !data->asArray()) {
            made.error = "the scaled home has no data list";
            return made;
        }
        // Copied out, because data points into tree, which is gone when this lambda returns.
        made.v2 = *data->asArray();
        made.v1 = classicState();
        made.document = SysBackup::assemble(made.v2, made.v1, JSONValue::object({ { "id", "B" }, { "name", "Scaled" } }),
            key(3), QDateTime::currentDateTimeUtc());
        // A copy, so that v2 and the document made from it keep the original lights.
        JSONArray renamed = made.v2;
        int lights = 0;
        for (JSONValue &resource : renamed) {
            const JSONValue *type = resource.find("type");
            // The counter comes last in the condition, so it advances for lights alone and other
            // resources don't shift the step of ten. The lights counted 0, 10 and 20 are changed;
            // the name is made after the increment, so they become "Renamed 1", "Renamed 11" and
            // "Renamed 21".
            if (type && type->asString() && *type->asString() == "light" && lights++ % 10 == 0) {
                resource.set({ "metadata", "name" }, JSONValue("Renamed " + std::to_string(lights)));
                resource.set({ "dimming", "brightness" }, JSONValue(12.5));
            }
        }
        // The classic state, bridge details and key are the same as for document, which leaves the
        // altered lights and the time of assembly as the differences in what goes in.
        made.changed = SysBackup::assemble(renamed, made.v1, JSONValue::object({ { "id", "B" }, { "name", "Scaled" } }),
            key(3), QDateTime::currentDateTimeUtc());
        made.bytes = SysBackup::encode(made.document);
        made.path = made.dir.filePath(QStringLiteral("scaled.json"));
        // The file closes as this lambda is left, which flushes its buffer before a benchmark can
        // load it. A short write is treated as an error like a failed open.
        QFile file(made.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(made.bytes) != made.bytes.size()) {
            made.error = "the backup could not be written";
        }
        return made;
    }();
    return h;
}

void BM_AssembleRedactEncode(benchmark::State &state)
{
    Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    // Building the small bridge object, making the key and reading the time are inside the timed
    // loop along with the real work, but weigh little beside a document of this size.
    for (auto _ : state) {
        const JSONValue document = SysBackup::assemble(h.v2, h.v1,
            JSONValue::object({ { "id", "B" }, { "name", "Scaled" } }), key(3), QDateTime::currentDateTimeUtc());
        benchmark::DoNotOptimize(SysBackup::encode(document));
    }
    state.counters["bytes"] = double(h.bytes.size());
}

// The parts of the above, to tell where its time goes.
void BM_Part(benchmark::State &state)
{
    Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    for (auto _ : state) {
        // The argument selects the part, and it becomes the suffix of the benchmark's name: main()
        // looks up BM_Part/2 and BM_Part/3 for its ratio, so renumbering the cases would change
        // what that ratio compares.
        switch (state.range(0)) {
        case 0:
            // Leaves out the classic state and the key, so this is the cost of assembling the
            // resources.
            benchmark::DoNotOptimize(SysBackup::assemble(h.v2, JSONValue::object({}), JSONValue::object({}),
                std::nullopt, QDateTime::currentDateTimeUtc()));
            break;
        case 1:
            benchmark::DoNotOptimize(SysBackup::redact(h.document, key(3)));
            break;
        case 2:
            benchmark::DoNotOptimize(SysBackup::encode(h.document));
            break;
        default: // the compact writer, for comparison with the pretty one
            benchmark::DoNotOptimize(h.document.compactString());
            break;
        }
    }
}

void BM_Load(benchmark::State &state)
{
    Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    for (auto _ : state) {
        // Each iteration opens the same file again, so the figure covers reading as well as
        // parsing.
        benchmark::DoNotOptimize(SysBackup::load(h.path));
    }
}

// Counts the bytes handed out from the heap plus those in blocks mapped on their own. The
// allocator serves large requests by mapping, and these are missing from the first figure, so a
// big buffer would go unnoticed without the second.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Argument 0 compares in full and 1 sets the flag that main() reports as live state ignored.
// Freeing the result belongs to each timed iteration.
void BM_Compare(benchmark::State &state)
{
    Home &h = home();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        const std::vector<SysDiffEntry> result = SysDiff::compare(h.document, h.changed, state.range(0) != 0);
        entries = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["entries"] = double(entries);
}

// The comparison of two loaded files: the heap both documents and the result hold beside the files' size.
void reportCompareMemory()
{
    Home &h = home();
    if (!h.error.empty()) {
        return;
    }
    malloc_trim(0);
    // Read after home() has built its documents, so the fixture's own memory is not part of the
    // difference.
    const std::size_t before = heapInUse();
    {
        const JSONValue old = SysBackup::load(h.path);
        const JSONValue now = SysBackup::load(h.path);
        const std::vector<SysDiffEntry> result = SysDiff::compare(old, h.changed, false);
        // Taken while the loaded documents and the result are still in scope; once the block ends
        // their memory is given back and the difference would shrink.
        const std::size_t held = heapInUse() - before;
        std::printf("comparison of two %.1f MB backups holds %.1f MB (both documents and %zu entries)\n",
            double(h.bytes.size()) / 1e6, double(held) / 1e6, result.size());
        benchmark::DoNotOptimize(now);
    }
}

// The sheet's derived lists at each redraw over 5,000 entries: the visible ones, their groups and the chip counts.
void BM_SheetPasses(benchmark::State &state)
{
    // Static, because the library may call this function several times while it settles on an
    // iteration count, and the comparison should be prepared once. They are destroyed in reverse
    // order, so the model goes before the connection it was given. If the preparation fails before
    // the model is made, the next call tries again.
    static pellanor::ManualClock clock;
    static QTemporaryDir dir;
    static std::unique_ptr<pellanor::BridgeConnection> connection;
    static std::unique_ptr<SysBackupDiffModel> model;
    if (!model) {
        JSONArray lights;
        for (int i = 0; i < 5000; ++i) {
            // Even numbers become scenes and odd ones lights, 2,500 of each, so the entries are of
            // two types.
            lights.push_back(JSONValue::object({ { "id", "light-" + std::to_string(i) }, { "type", i % 2 ? "light" : "scene" },
                { "metadata", JSONValue::object({ { "name", "Light " + std::to_string(i) } }) } }));
        }
        const JSONValue full = SysBackup::assemble(lights, JSONValue::object({}), JSONValue::object({}), std::nullopt,
            QDateTime::currentDateTimeUtc());
        // With nothing on the other side, each of the 5,000 resources exists in one backup only
        // and no pair has to be matched.
        const JSONValue empty = SysBackup::assemble({}, JSONValue::object({}), JSONValue::object({}), std::nullopt,
            QDateTime::currentDateTimeUtc());
        auto write = [](const QString &path, const JSONValue &document) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(SysBackup::encode(document)) > 0;
        };
        if (!write(dir.filePath(QStringLiteral("a.json")), full) || !write(dir.filePath(QStringLiteral("b.json")), empty)) {
            state.SkipWithError("the backups could not be written");
            return;
        }
        connection = std::make_unique<pellanor::BridgeConnection>(pellanor::BridgeInfo::make("B", "B", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
        model = std::make_unique<SysBackupDiffModel>(*connection,
            SysBackupDiffModel::Source::file(dir.filePath(QStringLiteral("a.json"))),
            SysBackupDiffModel::Source::file(dir.filePath(QStringLiteral("b.json"))));
        model->compare();
        // The result may arrive after compare() has returned, so events are processed until the
        // model is no longer busy. Measuring earlier would time an unfinished list.
        while (model->isBusy()) {
            QCoreApplication::processEvents();
        }
        model->setSearch(QStringLiteral("light 4"));
    }
    // Runs on each call and with the search already set, so it relies on entries() being the whole
    // list and not the filtered one. A comparison that failed is caught here too, before an empty
    // list could give a flattering time.
    if (model->entries().size() != 5000) {
        state.SkipWithError("the comparison did not give 5,000 entries");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->visible());
        benchmark::DoNotOptimize(model->groups());
        for (const SysDiffEntry::Change change :
            { SysDiffEntry::Change::added, SysDiffEntry::Change::removed, SysDiffEntry::Change::changed }) {
            benchmark::DoNotOptimize(model->count(change));
        }
        benchmark::DoNotOptimize(model->selected());
    }
}

void BM_LatencyFigures(benchmark::State &state)
{
    std::vector<std::optional<double>> samples;
    for (int i = 0; i < 150; ++i) {
        // Numbers divisible by 17 are gaps: 0, 17 and so on up to 136, which makes 9 missing and
        // 141 measured samples. The others lie between 20 and 42 in scattered order, for example
        // 34 for i = 1 and 25 for i = 2.
        samples.push_back(i % 17 == 0 ? std::nullopt : std::optional(20.0 + (i * 37 % 23)));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(BridgeTexts::latencyFigures(samples));
    }
}

BENCHMARK(BM_AssembleRedactEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
// A benchmark with arguments is reported with them in its name, as BM_Compare/0 and BM_Compare/1,
// and main() has to ask for exactly those strings.
BENCHMARK(BM_Compare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatencyFigures)->Unit(benchmark::kMicrosecond);

// Prints one result against its limit. The reporter's seconds become milliseconds: 0.08 s against
// a limit of 100 is 80 ms, 0.80x and met, and a time equal to the limit counts as met. A name
// without a result is printed as not measured, so a run of selected benchmarks still gives a full
// list.
void target(const bench::MedianReporter &reporter, const char *name, const char *label, double limitMs)
{
    const std::optional<double> seconds = reporter.seconds(name);
    if (!seconds) {
        std::printf("%-52s not measured\n", label);
        return;
    }
    const double ms = *seconds * 1e3;
    std::printf("%-52s %10.3f ms = %.2fx the %g ms target %s\n", label, ms, ms / limitMs, limitMs,
        ms <= limitMs ? "(met)" : "(MISSED)");
}

}

int main(int argc, char **argv)
{
    // Has to exist before the benchmarks run, since the sheet's preparation depends on processing
    // events.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    // Fills the reporter, so the lookups below have to come after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTargets (medians when repeated):\n");
    target(reporter, "BM_AssembleRedactEncode", "assemble, redact and encode the scaled home", 100);
    const std::optional<double> pretty = reporter.seconds("BM_Part/2");
    const std::optional<double> compact = reporter.seconds("BM_Part/3");
    // Both parts must have been measured, and the zero check keeps the division valid. Times of 30
    // ms and 20 ms would print 1.50x.
    if (pretty && compact && *compact > 0) {
        std::printf("%-52s %10.2fx the compact writer on the same document\n", "its encoding (pretty):", *pretty / *compact);
    }
    target(reporter, "BM_Load", "load its backup", 60);
    target(reporter, "BM_Compare/0", "compare two, a tenth of the lights changed", 100);
    target(reporter, "BM_Compare/1", "the same, live state ignored", 100);
    target(reporter, "BM_SheetPasses", "the sheet's passes over 5,000 entries", 2);
    target(reporter, "BM_LatencyFigures", "the latency figures of 150 samples", 2);
    // Runs outside the library, once, and builds the fixture itself if no selected benchmark has
    // done so.
    reportCompareMemory();
    benchmark::Shutdown();
    // The exit status is 0 whether or not the targets were met; a miss shows only in the printed
    // text.
    return 0;
}
