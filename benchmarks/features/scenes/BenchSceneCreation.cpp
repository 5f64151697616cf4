// Making scenes and reading smart scenes on the home fixture scaled up to 500 lights and 2,000 scenes. Targets,
// printed from medians after the run with each figure's ratio to its target:
// - a 6000 x 4000 JPEG decoded to 1,200 px and its palette extracted (the worker's whole job) under 250 ms;
// - the seven timeline rows of a smart scene's week under 20 us per redraw;
// - the import plan of a 100-scene file onto the scaled home under 50 ms;
// - the composer's draft for a 50-light room under 0.5 ms per change.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "features/scenes/SceneImportPlan.h"
#include "features/scenes/ScenePaletteComposer.h"
#include "features/scenes/ScenePaletteExtractor.h"
#include "features/scenes/SmartSceneWeek.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/MedianReporter.h"

namespace
{

using namespace vantrelisk;
using pellanor::BridgeConnection;
using pellanor::JSONValue;

struct World
{
    pellanor::ManualClock clock;
    std::unique_ptr<BridgeConnection> connection;
    std::string error;

    World()
    {
        const std::string bytes = homegen::scaledFixture({ .lights = 500, .scenes = 2000, .seed = 1 }, &error);
        std::optional<JSONValue> tree = JSONValue::parse(bytes);
        JSONValue *data = tree && tree->asObject() ? tree->asObject()->find("data") : nullptr;
        if (!data || !data->asArray()) {
            error = error.empty() ? "the scaled fixture has no data" : error;
            return;
        }
        connection = std::make_unique<BridgeConnection>(
            pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
        connection->loadOffline(std::move(*data->asArray()));
    }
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

void BM_TimelineRows(benchmark::State &state)
{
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
        for (const std::string &name : SmartSceneWeek::days()) {
            segments += SmartSceneWeek::segments(name, week, 1112).size();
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

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }

    const auto line = &bench::printTarget;
    std::printf("\nTargets (medians), 500 lights, 2,000 scenes:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_ImageLoadAndExtract")) {
        line("6000x4000 JPEG loaded and extracted", *seconds * 1e3, "ms", 250);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_TimelineRows")) {
        line("seven timeline rows of segments", *seconds * 1e6, "us", 20);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_AutoPlan100")) {
        line("import plan of 100 scenes", *seconds * 1e3, "ms", 50);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ComposerDraft50")) {
        line("composer draft, 50-light room, per change", *seconds * 1e3, "ms", 0.5);
    }
    madeWorld.reset();
    return 0;
}
