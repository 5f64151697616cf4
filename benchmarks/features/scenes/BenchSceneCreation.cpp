// Making scenes and reading smart scenes on the home fixture scaled up to 500 lights and 2,000 scenes. Targets,
// printed from medians after the run with each figure's ratio to its target:
// - a 6000 x 4000 JPEG decoded to 1,200 px and its palette extracted (the worker's whole job) under 250 ms, with
//   under 2 ms of the image page's own work on the main thread;
// - the seven timeline rows of a smart scene's week under 20 us per redraw;
// - the import plan of a 100-scene file onto the scaled home under 50 ms;
// - the composer's draft for a 50-light room under 0.5 ms per change;
// - a full preview pass of a 20-light room, against the simulator over loopback with the connection's default
//   pacing: from turning the preview on to the twentieth light's write at the bridge. The pacing (80 ms between
//   sends) puts a floor under it, near the bridge's ten light updates a second; the lines read how near the pass
//   comes to that floor, the write rate the bridge sees and the main thread's share of the pass.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include "bridge-sim/SimulatorFixture.h"
#include "features/scenes/SceneImportPlan.h"
#include "features/scenes/ScenePaletteExtractor.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/SmartSceneWeek.h"
#include "features/scenes/create/SceneFromImageView.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/OfflineHome.h"

namespace
{

using namespace vantrelisk;
using pellanor::BridgeConnection;
using pellanor::JSONValue;

// Where a scenes model keeps its choices: a settings file of its own for each benchmark.
struct Profile
{
    QTemporaryDir folder;
    QSettings settings { folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
};

struct World : Profile
{
    pellanor::ManualClock clock;
    std::unique_ptr<BridgeConnection> connection;
    std::string error;

    World() { connection = bench::offlineHome({ .lights = 500, .scenes = 2000, .seed = 1 }, clock, error); }
};

std::unique_ptr<World> madeWorld;

World &world()
{
    if (!madeWorld) {
        madeWorld = std::make_unique<World>();
    }
    return *madeWorld;
}

bool skipWithoutWorld(benchmark::State &state)
{
    if (!world().error.empty()) {
        state.SkipWithError(world().error.c_str());
        return true;
    }
    return false;
}

// A photo-sized JPEG of soft colour fields.
QByteArray bigJpeg()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 6000, 4000);
    sky.setColorAt(0, QColor(255, 140, 40));
    sky.setColorAt(0.5, QColor(200, 60, 120));
    sky.setColorAt(1, QColor(30, 40, 120));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(0, 3000, 6000, 1000), QColor(20, 80, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void BM_ImageLoadAndExtract(benchmark::State &state)
{
    static const QByteArray jpeg = bigJpeg();
    std::size_t colors = 0;
    for (auto _ : state) {
        const std::optional<QImage> image = ScenePaletteExtractor::loadImage(jpeg);
        if (!image) {
            state.SkipWithError("the JPEG did not decode");
            return;
        }
        colors = ScenePaletteExtractor::extract(*image, { .count = 5, .ignoreExtremes = true, .preferVivid = true }).size();
    }
    state.counters["colours"] = double(colors);
}
BENCHMARK(BM_ImageLoadAndExtract)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The image page's main thread while the same JPEG is loaded from a file and extracted: starting the worker and
// taking in its result (the picture shown, the chips, the composer's colours). The thread sleeps in the event loop
// while the worker runs, so its CPU time is the page's own work.
void BM_ImageMainThread(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bigJpeg()) <= 0) {
        state.SkipWithError("no JPEG file");
        return;
    }
    file.close();
    ScenesModel model(world().settings, world().clock);
    SceneFromImageView page(std::nullopt, model, *world().connection);
    page.resize(1040, 760);
    page.show();
    const auto loadOnce = [&] {
        QEventLoop loop;
        QObject::connect(&page, &SceneFromImageView::extractionFinished, &loop, &QEventLoop::quit);
        page.loadFile(path);
        loop.exec();
        QCoreApplication::processEvents();
    };
    loadOnce(); // the first picture lays the page out anew; later ones replace it
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&page, &SceneFromImageView::extractionFinished, &loop, &QEventLoop::quit);
        const double began = bench::threadSeconds();
        page.loadFile(path);
        loop.exec();
        state.SetIterationTime(bench::threadSeconds() - began);
        if (page.extracted().empty()) {
            state.SkipWithError("the JPEG gave no colours");
            return;
        }
        QCoreApplication::processEvents(); // the repaint it asked for, outside the figure
    }
}
BENCHMARK(BM_ImageMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

// What the timeline works out on each redraw: today's sunset from the store, then the seven rows' segments.
void BM_TimelineRows(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &bridge = *world().connection;
    pellanor::SmartScene::DayTimeslots day;
    day.recurrence = { "monday", "tuesday", "wednesday", "thursday", "friday" };
    for (int minutes : { 420, 540, 1020, 1350 }) {
        day.timeslots.push_back({ .startTime = { .kind = "time",
                                      .time = pellanor::SmartScene::TimeOfDay {
                                          .hour = minutes / 60, .minute = minutes % 60, .second = std::nullopt } },
            .target = { .rid = "s", .rtype = pellanor::ResourceType::scene } });
    }
    pellanor::SmartScene::DayTimeslots weekend = day;
    weekend.recurrence = { "saturday", "sunday" };
    weekend.timeslots[1].startTime = { .kind = "sunset", .time = std::nullopt };
    const std::vector week { day, weekend };
    std::size_t segments = 0;
    for (auto _ : state) {
        segments = 0;
        const int sunset = SmartSceneWeek::sunsetMinutes(bridge);
        for (const std::string &name : SmartSceneWeek::days()) {
            segments += SmartSceneWeek::segments(name, week, sunset).size();
        }
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = double(segments);
}
BENCHMARK(BM_TimelineRows)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_AutoPlan100(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &bridge = *world().connection;
    const auto all = bridge.scenes();
    const std::vector<pellanor::HueScene> hundred(all->begin(), all->begin() + std::min<std::ptrdiff_t>(100, all->size()));
    const pellanor::SceneTransferFile file = pellanor::SceneTransferFile::fromBridge(hundred, bridge);
    std::size_t planned = 0;
    for (auto _ : state) {
        planned = SceneImport::autoPlan(file, bridge).size();
    }
    state.counters["scenes"] = double(planned);
}
BENCHMARK(BM_AutoPlan100)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ComposerDraft50(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &bridge = *world().connection;
    const auto lights = bridge.lights();
    const std::vector<pellanor::Light> fifty(lights->begin(), lights->begin() + std::min<std::ptrdiff_t>(50, lights->size()));
    const pellanor::HueGroup room = bridge.rooms()->front();
    const std::vector<pellanor::XY> colors { { 0.6, 0.3 }, { 0.2, 0.6 }, { 0.16, 0.06 }, { 0.45, 0.41 }, { 0.3, 0.3 } };
    PaletteComposing::Settings settings;
    for (auto _ : state) {
        settings.brightness = settings.brightness >= 100 ? 1 : settings.brightness + 1; // a drag on the slider
        benchmark::DoNotOptimize(PaletteComposing::draft(colors, room, fifty, "Mix", settings));
    }
    state.counters["lights"] = double(fifty.size());
}
BENCHMARK(BM_ComposerDraft50)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// A room of `count` colour lights ("x1"…, each with its device) and its grouped light: the simulator's home and the
// connection's mirror alike.
std::string roomHome(int count)
{
    std::ostringstream json; // a stream: GCC warns falsely about long string concatenation at -O2
    json << "[";
    for (int n = 1; n <= count; ++n) {
        json << R"({"id": "d)" << n << R"(", "type": "device", "metadata": {"name": "Lamp )" << n
             << R"("}, "services": [{"rid": "x)" << n << R"(", "rtype": "light"}]},)";
        json << R"({"id": "x)" << n << R"(", "type": "light", "owner": {"rid": "d)" << n
             << R"(", "rtype": "device"}, "metadata": {"name": "Lamp )" << n
             << R"("}, "on": {"on": true}, "dimming": {"brightness": 50}, "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "C"},
              "color_temperature": {"mirek": 300, "mirek_valid": false, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}}},)";
    }
    json << R"({"id": "g1", "type": "grouped_light", "owner": {"rid": "r1", "rtype": "room"}, "on": {"on": true}},)";
    json << R"({"id": "r1", "type": "room", "metadata": {"name": "Hall", "archetype": "living_room"}, "children": [)";
    for (int n = 1; n <= count; ++n) {
        json << (n > 1 ? "," : "") << R"({"rid": "d)" << n << R"(", "rtype": "device"})";
    }
    json << R"(], "services": [{"rid": "g1", "rtype": "grouped_light"}]}])";
    return json.str();
}

// When each light's write reached the simulator, in its milliseconds.
std::vector<qint64> lightWrites(vantrelisk::sim::BridgeSimulator &sim)
{
    std::vector<qint64> arrivals;
    for (const vantrelisk::sim::RecordedRequest &request : sim.requests()) {
        if (request.method == QStringLiteral("PUT") && request.path.contains(QStringLiteral("/light/"))) {
            arrivals.push_back(request.arrivalMs);
        }
    }
    return arrivals;
}

// Runs the event loop until `done` or the deadline; false on the deadline.
template <class Done> bool spinUntil(Done done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct PreviewFigures
{
    std::vector<double> passMs; // turning it on to the last write at the bridge
    std::vector<double> mainMs; // of that, the main thread's call
    std::vector<double> rates; // writes a second at the bridge, first to last
} preview;

// For comparison with the plain draft: the composer on screen taking one brightness step for a 50-light room, its
// grid of lights built anew and laid out (painting not included).
void BM_ComposerChange50(benchmark::State &state)
{
    pellanor::ManualClock clock;
    BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
    connection.loadOffline(*JSONValue::parse(roomHome(50))->arrayValue());
    Profile profile;
    ScenesModel model(profile.settings, clock);
    ScenePaletteComposer composer(model, connection);
    composer.resize(560, 900);
    composer.show();
    composer.setColors({ { 0.6, 0.3 }, { 0.2, 0.6 }, { 0.16, 0.06 }, { 0.45, 0.41 }, { 0.3, 0.3 } });
    composer.setGroupID(std::string("r1"));
    QCoreApplication::processEvents();
    double brightness = 80;
    for (auto _ : state) {
        brightness = brightness >= 100 ? 1 : brightness + 1;
        composer.setBrightness(brightness);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["lights"] = double(composer.distributed().size());
}
BENCHMARK(BM_ComposerChange50)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// Turning the preview on for a 20-light room, on the system clock, until the simulator holds all 20 writes. Each
// iteration turns it off afterwards and waits out the restores, outside the measured time.
void BM_PreviewPass20(benchmark::State &state)
{
    using Steady = std::chrono::steady_clock;
    constexpr int lights = 20;
    QTemporaryDir dir;
    const std::string home = roomHome(lights);
    const QString path = dir.filePath(QStringLiteral("home.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(home.data(), qint64(home.size())) <= 0) {
        state.SkipWithError("no home file");
        return;
    }
    file.close();
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = path;
    vantrelisk::sim::SimulatorFixture sim(options);
    if (!sim.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const vantrelisk::sim::Credentials paired = sim.pair();
    pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
        pellanor::toStdString(sim->bridgeId()), "Bench", pellanor::toStdString(sim.hostAndPort()));
    info.certificateSHA256 = pellanor::toStdString(sim.certificateSha256());
    BridgeConnection connection(info, pellanor::BridgeCredentials { pellanor::toStdString(paired.username), std::nullopt });
    connection.loadOffline(*JSONValue::parse(home)->arrayValue());
    Profile profile;
    ScenesModel model(profile.settings, pellanor::Clock::system());
    ScenePaletteComposer composer(model, connection);
    composer.setColors({ { 0.6, 0.3 }, { 0.2, 0.6 }, { 0.16, 0.06 }, { 0.45, 0.41 }, { 0.3, 0.3 } });
    composer.setGroupID(std::string("r1"));
    if (composer.distributed().size() != std::size_t(lights)) {
        state.SkipWithError("the room does not hold 20 lights");
        return;
    }
    preview = {};
    for (auto _ : state) {
        sim->clearRequests();
        const auto began = Steady::now();
        composer.setPreview(true);
        preview.mainMs.push_back(std::chrono::duration<double, std::milli>(Steady::now() - began).count());
        std::vector<qint64> arrivals;
        if (!spinUntil([&] { return (arrivals = lightWrites(sim.simulator())).size() >= lights; }, std::chrono::seconds(10))) {
            state.SkipWithError("the preview's writes did not all arrive");
            return;
        }
        const double seconds = std::chrono::duration<double>(Steady::now() - began).count();
        preview.passMs.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
        if (arrivals.back() > arrivals.front()) {
            preview.rates.push_back(double(arrivals.size() - 1) * 1e3 / double(arrivals.back() - arrivals.front()));
        }
        sim->clearRequests();
        composer.setPreview(false);
        if (!spinUntil([&] { return lightWrites(sim.simulator()).size() >= lights; }, std::chrono::seconds(10))) {
            state.SkipWithError("the restores did not all arrive");
            return;
        }
        (void)spinUntil([] { return false; }, std::chrono::milliseconds(150)); // past the last per-light interval
    }
    state.counters["lights"] = double(lights);
}
BENCHMARK(BM_PreviewPass20)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }

    const auto line = &bench::printTarget;
    std::printf("\nTargets (medians), 500 lights, 2,000 scenes:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_ImageLoadAndExtract")) {
        line("6000x4000 JPEG loaded and extracted", *seconds * 1e3, "ms", 250);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ImageMainThread")) {
        line("  of it on the main thread", *seconds * 1e3, "ms", 2);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_TimelineRows")) {
        line("sunset and seven timeline rows of segments", *seconds * 1e6, "us", 20);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_AutoPlan100")) {
        line("import plan of 100 scenes", *seconds * 1e3, "ms", 50);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ComposerDraft50")) {
        line("composer draft, 50-light room, per change", *seconds * 1e3, "ms", 0.5);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ComposerChange50")) {
        std::printf("%-52s %10.3f ms (no target; the draft above is what it builds on)\n",
            "  the composer on screen, grid rebuilt", *seconds * 1e3);
    }
    if (const std::optional<double> pass = bench::median(preview.passMs)) {
        // A floor, not a ceiling: the first write goes at once and each of the other 19 waits 80 ms for the one
        // before, so the ratio to 1,520 ms reads how near the pass comes to what the pacing allows.
        std::printf("%-52s %10.3f ms = %6.2fx the 1520 ms the pacing takes at least\n",
            "full preview pass, 20-light room", *pass, *pass / 1520);
        std::printf("%-52s %10.2f /s (the bridge takes about 10)\n", "  light writes a second at the bridge",
            bench::median(preview.rates).value_or(0));
        std::printf("%-52s %10.3f ms\n", "  of it on the main thread (capture, drafts, queueing)",
            bench::median(preview.mainMs).value_or(0));
    }
    madeWorld.reset();
    return 0;
}
