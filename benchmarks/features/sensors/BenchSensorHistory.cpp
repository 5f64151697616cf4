// The sensor history of a large home: 40 sensors, 30 days, about 700,000 samples (some 50 MB of lines). Targets,
// printed from medians after the run: record under 0.5 us a sample; the file loaded under 0.5 s off the main
// thread (beside plain simdjson reading the same lines) and taken over on it under 5 ms; under 24 bytes a sample
// in memory; samples(since:) under 1 us; the overview's chart data for 40 units at 30 days under 10 ms.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <simdjson.h>

#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/sensors/history/SysChartData.h"
#include "pellanor/core/Clock.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/MedianReporter.h"

namespace
{

using namespace vantrelisk;
using Kind = SysHistorySample::Kind;

// A fixed moment in place of the real time, so that the generated samples, the load's cutoff and
// the recorder's wall clock agree in each run.
constexpr double now = 1'750'000'000;
constexpr double month = 30 * 86400.0;
constexpr int sensors = 40;

// Makes a 36-character id in the shape of a UUID, which fits the buffer with its terminator. The
// sensor sets the first group and the kind the last: sensor 1 gives 1 * 7919 + 13 = 7932, written
// 00001efc. The generator and the lookups both call this, so their ids match.
std::string resource(int sensor, Kind kind)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-1111-4222-8333-%012x", sensor * 7919 + 13, static_cast<unsigned>(kind));
    return text;
}

// Every sensor reports motion, temperature and light level; together about 700,000 changes in 30 days.
const std::string &historyLines()
{
    static const std::string lines = [] {
        std::string out;
        std::uint64_t seed = 42;
        // Advances the captured seed and returns a number from 0 up to but not including 1: the
        // top 53 bits divided by 2^53. The seed starts at a fixed value, so the lines are the same
        // in each run.
        const auto next = [&seed] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(seed >> 11) / 9007199254740992.0;
        };
        // A step is 2,592,000 / 17,500, about 148 s, and writes one line for each of the 40
        // sensors: 17,500 * 40 = 700,000.
        for (double t = now - month; t < now; t += month / 17500) {
            for (int sensor = 0; sensor < sensors; ++sensor) {
                // The sensor's number modulo three picks its one kind: 0, 3, 6 and so on give
                // motion, 1, 4, 7 temperature, 2, 5, 8 light level. A benchmark that wants a
                // filled series has to ask for a matching pair.
                const Kind kind = sensor % 3 == 0 ? Kind::motion : sensor % 3 == 1 ? Kind::temperature : Kind::lux;
                // Motion is 0 or 1, temperature 18.0 to 25.9 in tenths, light level 0 to 500 in
                // tenths.
                const double v = kind == Kind::motion ? (next() < 0.5 ? 1 : 0)
                    : kind == Kind::temperature       ? 18 + std::floor(next() * 80) / 10
                                                      : std::round(next() * 5000) / 10;
                // The offset spreads a step's samples over at most 39 * 0.37 = 14.43 s, less than
                // the 148 s to the next step, so the lines stay in order of time throughout the
                // file.
                SensorHistoryLine::append(out,
                    SysHistorySample { .t = t + sensor * 0.37, .r = resource(sensor, kind), .k = kind, .v = v });
            }
        }
        return out;
    }();
    return lines;
}

// Writes the generated lines to a file in a temporary directory that is removed with this object.
// The directory has to be declared before the path, since members are initialized in that order
// and the path is derived from it.
struct HistoryOnDisk
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("001788FFFE5A1B2C.jsonl"));
    HistoryOnDisk()
    {
        // The file closes when the constructor ends, which flushes the lines before a benchmark
        // opens the path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::string &lines = historyLines();
        file.write(lines.data(), static_cast<qint64>(lines.size()));
    }
};

// One file for all benchmarks that read the history, written on the first call and kept until the
// program exits.
HistoryOnDisk &disk()
{
    static HistoryOnDisk made;
    return made;
}

// A recorder over the shared history file. Order matters: the recorder is built from the
// connection, the file and the clock, so it comes last and is destroyed first.
struct Recording
{
    pellanor::ManualClock clock;
    double wall = now;
    pellanor::BridgeConnection connection { pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock };
    std::shared_ptr<SysHistoryFile> file = std::make_shared<SysHistoryFile>(disk().path);
    // The callback reads wall through this, so the object must stay where it was built.
    SensorHistoryRecorder recorder { connection, file, clock, [this] { return wall; } };
};

void BM_Record(benchmark::State &state)
{
    // Declared first and so destroyed last: the directory is still there when the recorder and its
    // file go.
    QTemporaryDir own;
    pellanor::ManualClock clock;
    pellanor::BridgeConnection connection { pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock };
    // A file of its own: the batches written at the end would otherwise grow the shared history.
    SensorHistoryRecorder recorder(connection, std::make_shared<SysHistoryFile>(own.filePath(QStringLiteral("bench.jsonl"))),
        clock, [] { return now; });
    // Built ahead so that formatting ids and allocating strings are not timed. Samples go round
    // the 40 sensors, and within a pass each sensor's value changes every time: sensor 0 has 20 at
    // i = 0, 21 at i = 40 and 20 at i = 80.
    std::vector<SysHistorySample> samples;
    for (int i = 0; i < 4096; ++i) {
        const int sensor = i % sensors;
        samples.push_back({ .t = now + i, .r = resource(sensor, Kind::temperature), .k = Kind::temperature,
            .v = 20.0 + (i / sensors) % 2 });
    }
    std::size_t i = 0;
    double shift = 0;
    for (auto _ : state) {
        SysHistorySample &sample = samples[i];
        // The shift is added for the call and taken off again, so the prepared samples serve every
        // pass. All these times are whole seconds, which a double holds exactly, and the
        // subtraction restores them without drift.
        sample.t += shift;
        benchmark::DoNotOptimize(recorder.record(sample));
        sample.t -= shift;
        if (++i == samples.size()) {
            i = 0;
            // More than the 4,096 s a pass covers, so time keeps rising: the first pass ends at
            // now + 4095 and the second starts at now + 8192.
            shift += 8192;
            // Three seconds pass: the batch goes to the file, as it does every 3 s in a running program (without
            // this the batch would grow without end, which no recorder lets it do).
            clock.advance(std::chrono::seconds(3));
        }
    }
    recorder.stop();
}

// Calls load directly on the benchmark's own thread, so the figure is the work of the load without
// the handover between threads. The file is written before the loop starts.
void BM_LoadOffMain(benchmark::State &state)
{
    HistoryOnDisk &history = disk();
    SysHistoryFile file(history.path);
    for (auto _ : state) {
        // The cutoff lies one second before the oldest sample, so the whole file falls inside it.
        benchmark::DoNotOptimize(file.load(now - month - 1));
    }
    state.counters["MB"] = static_cast<double>(historyLines().size()) / 1e6;
}

void BM_PlainSimdjson(benchmark::State &state)
{
    const std::string &lines = historyLines();
    for (auto _ : state) {
        QFile file(disk().path);
        file.open(QIODevice::ReadOnly);
        // simdjson may read a little past the end of its input; padded_string allocates that room
        // beyond the file's size.
        simdjson::padded_string buffer(static_cast<std::size_t>(file.size()));
        file.read(buffer.data(), file.size());
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document_stream stream;
        double sum = 0;
        // Documents are parsed in batches of 1 MiB, which must be larger than the longest single
        // document; a line here is far shorter.
        if (parser.iterate_many(buffer, 1 << 20).get(stream) == simdjson::SUCCESS) {
            for (auto document : stream) {
                double v = 0;
                // Only v is converted to a number. The sum gives the values a use, so the reading
                // can't be optimized away.
                if (document["v"].get(v) == simdjson::SUCCESS) {
                    sum += v;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    (void)lines;
}

// Taking the loaded series over on the main thread: what the recorder does with the thread's result.
void BM_TakeOverOnMain(benchmark::State &state)
{
    SysHistoryFile file(disk().path);
    for (auto _ : state) {
        // Loading is setup here, so the clock stands still for it; only the move into the empty
        // map is timed.
        state.PauseTiming();
        SysHistoryFile::Loaded loaded = file.load(now - month - 1);
        SensorSeriesMap series;
        state.ResumeTiming();
        series = std::move(loaded.series);
        benchmark::DoNotOptimize(series);
        state.PauseTiming();
        // Freeing the samples is left out as well. Without this, the next iteration's assignments
        // would start from a full map.
        series = {};
        state.ResumeTiming();
    }
}

void BM_SamplesSince(benchmark::State &state)
{
    Recording recording;
    recording.recorder.start();
    // The load is completed through the event loop, so events have to be processed until the
    // recorder reports it; a plain wait would not end.
    while (!recording.recorder.isLoaded()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Sensor 1 is one of those the generator gives temperatures (1 % 3 == 1), so the series has
    // samples.
    const std::string id = resource(1, Kind::temperature);
    double since = now - 86400;
    for (auto _ : state) {
        benchmark::DoNotOptimize(recording.recorder.samples(id, Kind::temperature, since));
        // A slightly later start each time keeps the calls from being identical; even a million of
        // them move it by only 1,000 s of the day asked for.
        since += 0.001;
    }
    std::size_t bytes = 0;
    for (const auto &[key, one] : recording.recorder.series()) {
        // Counts capacity and not size, so the spare room of grown vectors is included, with both
        // strings, the series object and a flat 64 bytes for each entry.
        bytes += one.points.capacity() * sizeof(SysHistoryPoint) + key.capacity() + one.resource.capacity()
            + sizeof(SensorSeries) + 64;
    }
    // main finds this counter by its name for the memory row.
    state.counters["bytesPerSample"] = static_cast<double>(bytes) / static_cast<double>(recording.recorder.totalSamples());
    state.counters["samples"] = static_cast<double>(recording.recorder.totalSamples());
    recording.recorder.stop();
}

// The overview at 30 days: per unit its temperature and light-level points and its motion spans and count.
void BM_OverviewData(benchmark::State &state)
{
    Recording recording;
    recording.recorder.start();
    while (!recording.recorder.isLoaded()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double from = now - SysHistoryRanges::seconds(SysHistoryRange::month);
    // Ids for the three lookups of each unit, made ahead so that formatting them is not timed.
    std::vector<std::string> ids[3];
    for (int sensor = 0; sensor < sensors; ++sensor) {
        ids[0].push_back(resource(sensor, Kind::temperature));
        ids[1].push_back(resource(sensor, Kind::lux));
        ids[2].push_back(resource(sensor, Kind::motion));
    }
    for (auto _ : state) {
        std::vector<SysChartPoint> temperatures;
        std::vector<SysChartPoint> light;
        std::vector<SysMotionSpan> spans;
        int count = 0;
        for (int sensor = 0; sensor < sensors; ++sensor) {
            // Appends to one vector for all units, with the sensor's number as the series; the
            // vectors start empty in each iteration, so their growth is part of the cost.
            SysChartData::points(recording.recorder.samples(ids[0][sensor], Kind::temperature, from), sensor, from, now,
                temperatures);
            SysChartData::points(recording.recorder.samples(ids[1][sensor], Kind::lux, from), sensor, from, now, light,
                [](double v) { return std::max(v, 0.1); });
            // Fetched once and used for both the spans and the count.
            const auto motion = recording.recorder.samples(ids[2][sensor], Kind::motion, from);
            const auto some = SysChartData::spans(motion, sensor, from, now, SysHistoryRanges::seconds(SysHistoryRange::month) / 400);
            spans.insert(spans.end(), some.begin(), some.end());
            count += SysChartData::motionCount(motion, from);
        }
        benchmark::DoNotOptimize(temperatures.data());
        benchmark::DoNotOptimize(light.data());
        benchmark::DoNotOptimize(count);
    }
    recording.recorder.stop();
}

BENCHMARK(BM_Record)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LoadOffMain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSimdjson)->Unit(benchmark::kMillisecond)->Iterations(3);
// The count is fixed because the timed move is tiny beside the untimed load: left to choose, the
// library would repeat until enough timed work had added up, loading the file each time.
BENCHMARK(BM_TakeOverOnMain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SamplesSince)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_OverviewData)->Unit(benchmark::kMillisecond);

// scale turns the reporter's seconds into the unit of limit, so scale, limit and unit must belong
// together: 0.25 millionths of a second times 1e6 is 0.250 us, 0.50x of a 0.5 us target.
void target(const bench::MedianReporter &reporter, const char *name, const char *label, double limit, double scale,
    const char *unit)
{
    const std::optional<double> seconds = reporter.seconds(name);
    if (!seconds) {
        std::printf("%-52s not measured\n", label);
        return;
    }
    const double value = *seconds * scale;
    std::printf("%-52s %10.3f %s = %.2fx the %g %s target %s\n", label, value, unit, value / limit, limit, unit,
        value <= limit ? "(met)" : "(MISSED)");
}

}

int main(int argc, char **argv)
{
    // The benchmarks that wait for a recorder's load need an application object for the event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTargets (medians when repeated):\n");
    target(reporter, "BM_Record", "record one sample", 0.5, 1e6, "us");
    target(reporter, "BM_LoadOffMain", "load 30 days of 40 sensors, off the main thread", 500, 1e3, "ms");
    const auto load = reporter.seconds("BM_LoadOffMain");
    const auto plain = reporter.seconds("BM_PlainSimdjson");
    // Both figures are needed for the ratio, and a plain time of zero would divide by zero;
    // otherwise the row is left out.
    if (load && plain && *plain > 0) {
        std::printf("%-52s %10.2fx plain simdjson reading the same lines (%.1f ms)\n", "  the load:", *load / *plain,
            *plain * 1e3);
    }
    target(reporter, "BM_TakeOverOnMain", "take the loaded history over on the main thread", 5, 1e3, "ms");
    target(reporter, "BM_SamplesSince", "samples(since:) of one series", 1, 1e6, "us");
    // A counter and not a time, so it doesn't go through target(); 18 bytes would print as 0.75x.
    if (const auto perSample = reporter.counter("BM_SamplesSince", "bytesPerSample")) {
        std::printf("%-52s %10.1f bytes = %.2fx the 24 bytes target %s\n", "memory a sample", *perSample,
            *perSample / 24, *perSample <= 24 ? "(met)" : "(MISSED)");
    }
    target(reporter, "BM_OverviewData", "the overview's data for 40 units at 30 days", 10, 1e3, "ms");
    benchmark::Shutdown();
    return 0;
}
