// The scene model's hot paths against its targets: CIELAB per sample and its allocations, palette extraction from
// a decoded photo, loading and extracting a 12-megapixel JPEG beside its full-size decode (time and peak memory),
// one comparison-page redraw, mapping 50 actions onto 50 lights, and writing and reading a scene file of 2,000
// scenes beside reading its JSON text. Prints the medians' ratios against the targets after the run.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include "features/scenes/ScenePaletteExtractor.h"
#include "features/scenes/compare/SceneDiffPage.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Clock.h"
#include "pellanor/scenes/SceneLab.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/CountedAllocations.h"

using namespace pellanor;

namespace
{

// The three components cycle with different periods, so the colours cover many mixes of hue,
// saturation and value instead of one ramp. Index 7 gives hue 7/4096, saturation 0.2 + 0.8 * 2/4 =
// 0.6 and value 0.1 + 0.9 * 7/10 = 0.73. The count must stay a power of two, because callers wrap
// their index with a mask.
std::vector<RGB> sampleColours()
{
    std::vector<RGB> colours;
    for (std::size_t i = 0; i < 4096; ++i) {
        colours.push_back(RGB::fromHSV(double(i) / 4096, 0.2 + 0.8 * double(i % 5) / 4, 0.1 + 0.9 * double(i % 11) / 10));
    }
    return colours;
}

void BM_SceneLabFromRGB(benchmark::State &state)
{
    const std::vector<RGB> colours = sampleColours();
    std::size_t i = 0;
    // Read after the colours are built, so the vector's own growth is not counted.
    const std::size_t before = vantrelisk::bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SceneLab(colours[i]));
        // The mask equals 4096 - 1, so index 4095 is followed by 0 without a division in the timed
        // loop. It has to change together with the size of the sample.
        i = (i + 1) & 4095;
    }
    // A total for the whole run, not a figure per iteration, so a single allocation anywhere in
    // the loop shows against the target of 0.
    state.counters["allocations"] = double(vantrelisk::bench::allocationCount() - before);
}

// The reference: the value layer's own RGB to xy conversion, the same kind of work per pixel.
void BM_ReferenceXYFromRGB(benchmark::State &state)
{
    const std::vector<RGB> colours = sampleColours();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HueColor::xy(colours[i]));
        i = (i + 1) & 4095;
    }
}

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A sunset-like field: a hue ramp, soft bands and a little noise.
            const int noise = int(((unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u)) % 23u);
            // Each channel is taken modulo 256 to stay within a byte. At the right edge of a 1200
            // pixel row the red ramp is 1199 * 255 / 1200 = 254, so noise of 5 wraps it to 3.
            line[x] = qRgb((x * 255 / width + noise) % 256, (y * 200 / height + (x / 37) * 9) % 256,
                (160 + noise * 3 + (y / 53) * 11) % 256);
        }
    }
    return image;
}

void BM_ExtractDecodedPhoto(benchmark::State &state)
{
    const QImage image = photo(1200, 900);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrelisk::ScenePaletteExtractor::extract(image, {}));
    }
}

const QByteArray &largeJPEG()
{
    // Encoded once, on the first call, and shared by both JPEG benchmarks, so they decode
    // identical bytes. Both fetch it before measuring, which keeps the drawing and encoding out of
    // their times and peaks.
    static const QByteArray bytes = [] {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        photo(4000, 3000).save(&buffer, "JPEG", 90);
        return data;
    }();
    return bytes;
}

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:"), 0 where it cannot be read.
double statusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            // The kernel writes these fields in kB, and strtod skips the padding and stops at the
            // unit. A line with 5120 kB gives 5120 * 1024 = 5242880 bytes.
            return std::strtod(line.c_str() + length, nullptr) * 1024;
        }
    }
    return 0;
}

// The peak resident memory that `work` adds: freed heap memory is handed back and the kernel's high-water mark
// reset first, so the peak is this work's own. 0 where the kernel does not allow the reset.
double peakBytesOf(const std::function<void()> &work)
{
    // Pages that the heap keeps after earlier work would count in the starting figure and could be
    // reused by this work unseen, making its peak look too small.
    malloc_trim(0);
    // Writing 5 resets the peak resident size to the current one. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before the figures are read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusBytes("VmRSS:");
    work();
    const double peak = statusBytes("VmHWM:");
    return peak > before ? peak - before : 0;
}

// Both peaks are in bytes and are filled in by the benchmarks below for printTargets to read. A
// later call of the same benchmark overwrites the earlier figure, and a load peak left at 0 is
// printed as not run.
double loadAndExtractPeak = 0;
double fullSizeDecodePeak = 0;

void BM_LoadAndExtract12MPJPEG(benchmark::State &state)
{
    const QByteArray &bytes = largeJPEG();
    // The peak is measured on one separate pass before the timed loop, so reading the process
    // status does not add to the times. The image lives until the lambda ends, so the peak covers
    // it together with the extraction's working memory.
    loadAndExtractPeak = peakBytesOf([&] {
        const auto image = vantrelisk::ScenePaletteExtractor::loadImage(bytes);
        benchmark::DoNotOptimize(vantrelisk::ScenePaletteExtractor::extract(*image, {}));
    });
    qint64 decoded = 0;
    for (auto _ : state) {
        const auto image = vantrelisk::ScenePaletteExtractor::loadImage(bytes);
        decoded = image ? image->sizeInBytes() : 0;
        benchmark::DoNotOptimize(vantrelisk::ScenePaletteExtractor::extract(*image, {}));
    }
    // The size of the image that loadImage returned, to set beside the full-size decode, where
    // 4000 x 3000 pixels of four bytes come to 48 MB.
    state.counters["decodedMB"] = double(decoded) / 1e6;
}

// The reference: decoding the same JPEG at full size.
void BM_ReferenceFullSizeDecode(benchmark::State &state)
{
    const QByteArray &bytes = largeJPEG();
    fullSizeDecodePeak = peakBytesOf([&] {
        QImage image;
        image.loadFromData(bytes, "JPEG");
        benchmark::DoNotOptimize(image);
    });
    qint64 decoded = 0;
    for (auto _ : state) {
        QImage image;
        image.loadFromData(bytes, "JPEG");
        decoded = image.sizeInBytes();
        benchmark::DoNotOptimize(image);
    }
    state.counters["decodedMB"] = double(decoded) / 1e6;
}

// 20 colour lights in one room and 40 scenes for them.
struct Room
{
    std::unique_ptr<BridgeConnection> bridge;
    std::vector<Light> lights;
    // The id of the scene whose comparison page is redrawn.
    std::string shown;
};

Room &room()
{
    // Built on first use and shared afterwards by the redraw and mapping benchmarks. The first
    // call must come after main has created the application, which the bridge connection needs.
    static Room built = [] {
        Room r;
        JSONArray resources;
        const std::string group = "room-0";
        resources.push_back(JSONValue::object({ { "id", group }, { "type", "room" },
            { "metadata", JSONValue::object({ { "name", "Bench room" } }) }, { "children", JSONArray {} } }));
        for (int i = 0; i < 20; ++i) {
            // The lights differ from one another in state: light 4 is on at brightness 32 with x
            // 0.28, while every third light, starting with light 0, is off.
            JSONValue light = JSONValue::object({ { "id", "light-" + std::to_string(i) }, { "type", "light" },
                { "owner", JSONValue::object({ { "rid", "device-" + std::to_string(i) }, { "rtype", "device" } }) },
                { "metadata", JSONValue::object({ { "name", "Lamp " + std::to_string(i) } }) },
                { "on", JSONValue::object({ { "on", i % 3 != 0 } }) },
                { "dimming", JSONValue::object({ { "brightness", 20.0 + i * 3 } }) },
                { "color", JSONValue::object({ { "xy", XY { 0.2 + i * 0.02, 0.3 }.json() } }) } });
            resources.push_back(light);
        }
        for (int s = 0; s < 40; ++s) {
            SceneDraft draft;
            draft.name = "Scene " + std::to_string(s);
            draft.group = ResourceRef { .rid = group, .rtype = ResourceType::room };
            for (int i = 0; i < 20; ++i) {
                // Scene s gives light i the brightness and colour that light (i + s) % 20 has in
                // the room. In scene 3, light 18 takes the values of light 1, brightness 23 and x
                // 0.22. Scene 0 therefore matches the room's own brightness and colours, and
                // scenes 20 to 39 repeat those of scenes 0 to 19.
                SceneLightDraft light = SceneLightDraft::fresh("light-" + std::to_string(i), 20.0 + ((i + s) % 20) * 3);
                light.mode = SceneLightMode::color;
                light.xy = { 0.2 + ((i + s) % 20) * 0.02, 0.3 };
                draft.lights.push_back(light);
            }
            JSONValue scene = draft.createBody();
            // The redraw looks its scene up by id, so each body is given one here.
            scene.set("id", JSONValue("scene-" + std::to_string(s)));
            resources.push_back(scene);
        }
        r.bridge = std::make_unique<BridgeConnection>(
            BridgeInfo::make("00b5a5ae7bdff88b", "Bridge", "127.0.0.1:1"), BridgeCredentials {}, nullptr, Clock::system());
        r.bridge->loadOffline(std::move(resources));
        // Taken after loadOffline, which is what gives the connection its lights.
        r.lights = *r.bridge->lights();
        r.shown = "scene-0";
        return r;
    }();
    return built;
}

// One iteration is a whole redraw: the page, the texts of each of its rows and the list of closest
// scenes. Looking up the shown scene stays outside the timing.
void BM_ComparisonPageRedraw(benchmark::State &state)
{
    Room &r = room();
    const auto shown = r.bridge->scene(r.shown);
    for (auto _ : state) {
        const auto page = vantrelisk::SceneDiffPage::page(*r.bridge, r.shown);
        for (const auto &row : page.rows) {
            benchmark::DoNotOptimize(vantrelisk::SceneDiffPage::rowTexts(*r.bridge, row));
        }
        benchmark::DoNotOptimize(vantrelisk::SceneDiffPage::closestScenes(*r.bridge, *shown));
    }
}

// The names and ids of sources and targets never coincide, so no pair can be settled by an
// identical name. The sources alternate between temperature and colour, 25 of each.
void BM_MapWithSources50(benchmark::State &state)
{
    std::vector<SceneSourceAction> actions;
    std::vector<Light> lights;
    for (int i = 0; i < 50; ++i) {
        SceneLightDraft draft = SceneLightDraft::fresh("source-" + std::to_string(i), 50);
        draft.mode = i % 2 ? SceneLightMode::color : SceneLightMode::temperature;
        actions.push_back({ .name = "Source lamp " + std::to_string(i), .archetype = "sultan_bulb", .draft = draft });
        // The room has 20 lights, so targets 0, 20 and 40 are copies of the same one. The new id
        // and metadata below tell them apart and leave the shared room unchanged.
        Light light = room().lights[std::size_t(i % 20)];
        light.id = "target-" + std::to_string(i);
        light.metadata = HueMetadata {};
        light.metadata->name = "Target lamp " + std::to_string(i);
        lights.push_back(light);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SceneTools::mapWithSources(actions, lights));
    }
}

const SceneTransferFile &largeFile()
{
    static const SceneTransferFile file = [] {
        SceneTransferFile f;
        f.bridgeName = "Bridge";
        // A fixed time keeps the file's text the same on every run.
        f.exported = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        const JSONValue action = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) },
            { "dimming", JSONValue::object({ { "brightness", 56.3 } }) },
            { "color", JSONValue::object({ { "xy", XY { 0.5019, 0.4152 }.json() } }) } });
        // 2,000 scenes of 4 lights make 8,000 light entries, spread over 50 room names with 40
        // scenes each.
        for (int s = 0; s < 2000; ++s) {
            SceneTransferFile::Entry entry;
            entry.name = "Scene " + std::to_string(s);
            entry.groupName = "Room " + std::to_string(s % 50);
            entry.groupType = "room";
            entry.speed = 0.5;
            entry.autoDynamic = false;
            for (int i = 0; i < 4; ++i) {
                entry.lights.push_back({ .name = "Lamp " + std::to_string(i), .archetype = "sultan_bulb", .action = action });
            }
            f.scenes.push_back(std::move(entry));
        }
        return f;
    }();
    return file;
}

const std::string &largeFileText()
{
    static const std::string text = largeFile().json().prettyString();
    return text;
}

// Parsing the JSON text alone is the yardstick for both writing and reading the scene file.
void BM_ReferenceReadFileText(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(JSONValue::parse(largeFileText()));
    }
}

void BM_WriteSceneFile(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(largeFile().prettyString());
    }
}

// Parsing is part of what is timed here, so the ratio to the reference starts near 1. The target
// of 2 leaves about one more parse's time for building the entries.
void BM_ReadSceneFile(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(SceneTransferFile::read(*JSONValue::parse(largeFileText())));
    }
}

// The function names are also the keys by which the reporter finds its medians, so renaming a
// benchmark means changing the strings in MedianReporter too. The repetition counts are odd, which
// makes each median a time that was really measured.
BENCHMARK(BM_SceneLabFromRGB)->Repetitions(5);
BENCHMARK(BM_ReferenceXYFromRGB)->Repetitions(5);
BENCHMARK(BM_ExtractDecodedPhoto)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LoadAndExtract12MPJPEG)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReferenceFullSizeDecode)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ComparisonPageRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_MapWithSources50)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ReferenceReadFileText)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_WriteSceneFile)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReadSceneFile)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps every repetition's time per iteration, so the medians and their ratios can be printed after the run.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions the library also reports aggregates such as the mean and deviation.
            // They are skipped here, as they would distort the median.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The accumulated time is in seconds whatever unit a benchmark displays. Half a
                // second over 10,000,000 iterations is stored as 5e-8, which printTargets shows as
                // 50 ns.
                m_seconds[run.run_name.function_name].push_back(run.real_accumulated_time / double(run.iterations));
                if (const auto it = run.counters.find("allocations");
                    it != run.counters.end() && run.run_name.function_name == "BM_SceneLabFromRGB") {
                    m_labAllocations = std::max(m_labAllocations, double(it->second));
                }
            }
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns seconds per iteration, or 0 for a benchmark with no samples, which printTargets
    // takes as not run. It sorts a copy, so the stored samples keep their order. For an even
    // number of samples it returns the upper of the two middle ones.
    double median(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end() || it->second.empty()) {
            return 0;
        }
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    void printTargets() const
    {
        // Value, target and reference must share one unit. A value of 45 ns against a reference of
        // 30 ns prints 1.50x and, being under 60, counts as met; a value equal to the target is
        // missed. A reference of 0 means there is none and prints 0.00x.
        const auto line = [](const char *what, double value, const char *unit, double target, double reference) {
            if (value == 0) {
                std::printf("%-44s not run\n", what);
                return;
            }
            std::printf("%-44s %10.3f %s (target < %.0f %s; %.2fx the reference) %s\n", what, value, unit, target, unit,
                reference > 0 ? value / reference : 0.0, value < target ? "met" : "MISSED");
        };
        const double lab = median("BM_SceneLabFromRGB") * 1e9;
        line("SceneLab from RGB", lab, "ns", 60, median("BM_ReferenceXYFromRGB") * 1e9);
        std::printf("%-44s %10.0f (target 0) %s\n", "allocations by SceneLab from RGB", m_labAllocations,
            m_labAllocations == 0 ? "met" : "MISSED");
        line("extract of a decoded 1200x900 photo", median("BM_ExtractDecodedPhoto") * 1e3, "ms", 5, 0);
        line("load and extract of a 12 MP JPEG", median("BM_LoadAndExtract12MPJPEG") * 1e3, "ms", 150,
            median("BM_ReferenceFullSizeDecode") * 1e3);
        line("peak memory of that load and extract", loadAndExtractPeak / 1e6, "MB", 20, fullSizeDecodePeak / 1e6);
        line("comparison-page redraw, 40 scenes of 20 lights", median("BM_ComparisonPageRedraw") * 1e3, "ms", 2, 0);
        line("mapWithSources, 50 actions onto 50 lights", median("BM_MapWithSources50") * 1e3, "ms", 1, 0);
        const double text = median("BM_ReferenceReadFileText");
        // Both lines below divide by the parse time, so without it, or without either of the two
        // benchmarks, neither is printed.
        if (text == 0 || median("BM_WriteSceneFile") == 0 || median("BM_ReadSceneFile") == 0) {
            std::printf("%-44s not run\n", "writing and reading a file of 2,000 scenes");
            return;
        }
        // If parsing takes 40 ms and writing 60 ms, this prints 1.50x and the target is met, since
        // 60 is below 80.
        std::printf("%-44s %10.2fx reading its JSON text (target < 2x) %s\n", "writing a file of 2,000 scenes",
            median("BM_WriteSceneFile") / text, median("BM_WriteSceneFile") < 2 * text ? "met" : "MISSED");
        std::printf("%-44s %10.2fx reading its JSON text (target < 2x) %s\n", "reading a file of 2,000 scenes",
            median("BM_ReadSceneFile") / text, median("BM_ReadSceneFile") < 2 * text ? "met" : "MISSED");
    }

private:
    // Seconds per iteration, one entry for each repetition, keyed by the benchmark's function
    // name.
    std::map<std::string, std::vector<double>> m_seconds;
    double m_labAllocations = 0; // the most any repetition counted
};

}

int main(int argc, char **argv)
{
    // The comparison page's bridge connection makes a network manager, which wants an application.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills both the reporter's samples and the two peaks.
    reporter.printTargets();
    benchmark::Shutdown();
    // A missed target is reported in the text alone and does not change the exit code.
    return 0;
}
