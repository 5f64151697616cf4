// The Scenes section and the scene editor on the home fixture scaled up to 500 lights and 2,000 scenes. Widgets run
// on the offscreen platform. Targets, printed from medians after the run with each figure's ratio to its target:
// - the gallery's sections with a search under 1 ms (a keystroke within a 60 Hz frame);
// - one animated 240 x 92 artwork frame under 0.5 ms (20 animated cards at 12 frames a second under 12 % of a core);
// - the Scenes section built and first painted under 50 ms, its heap under 20 MB;
// - the live preview's light bodies for a 50-light scene under 0.2 ms per edit;
// - exporting all 2,000 scenes to the portable file's text under 100 ms.
#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/editor/SceneEditorView.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "features/scenes/gallery/ScenesView.h"
#include "features/scenes/smart/SmartSceneScreens.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "support/MedianReporter.h"
#include "support/OfflineWorld.h"
#include "support/ScreenBench.h"

namespace
{

using namespace vantrelisk;
using pellanor::BridgeConnection;
using pellanor::JSONValue;

// The scaled home, synced offline, and an application model on a temporary profile.
struct World : bench::OfflineWorld
{
    ScreenRegistry registry; // the Smart Scenes tab the section makes with the gallery

    World()
        : OfflineWorld({ .lights = 500, .scenes = 2000, .seed = 1 })
    {
        registerSmartSceneScreens(registry);
    }

    ScreenContext context() { return OfflineWorld::context(&registry); }
};

std::unique_ptr<World> madeWorld; // gone before the application object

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

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A keystroke in the search: the sections rebuilt for a three-letter search that matches some scenes and rooms.
void BM_SectionsWithSearch(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &bridge = *world().connection;
    ScenesModel model(world().settings, world().clock);
    const QString name = QString::fromStdString(bridge.scenes()->at(bridge.scenes()->size() / 2).name());
    model.setSearch(name.left(3));
    (void)SceneGallery::sections(bridge, model); // what the store decodes once
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<SceneGroupSection> sections = SceneGallery::sections(bridge, model);
        shown = sections.size();
        benchmark::DoNotOptimize(sections.data());
    }
    state.counters["sections"] = double(shown);
}
BENCHMARK(BM_SectionsWithSearch)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One frame of an animated card's picture as the gallery draws it: the mesh of nine colours at a moving phase,
// finished and copied into the card.
void BM_AnimatedArtworkFrame(benchmark::State &state)
{
    const std::vector<pellanor::RGB> colors { { 1, 0.4, 0.1 }, { 0.2, 0.5, 1 }, { 0.9, 0.2, 0.7 }, { 0.3, 0.9, 0.4 },
        { 1, 0.85, 0.3 } };
    QImage card(260, 160, QImage::Format_ARGB32_Premultiplied);
    SceneArtworkPainter painter;
    double phase = 0;
    for (auto _ : state) {
        phase += 1.0 / 12;
        QPainter on(&card);
        on.drawImage(QPointF(10, 10), painter.frame(QSizeF(240, 92), 1, colors, 80, phase, 12));
    }
    benchmark::DoNotOptimize(card.constBits());
}
BENCHMARK(BM_AnimatedArtworkFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The Scenes section made and shown until its first paint, and the heap it then holds.
void BM_ScenesFirstPaint(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    QWidget window;
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    { // what the store decodes once, any screen before this one would have read
        ScenesModel model(world().settings, world().clock);
        (void)SceneGallery::sections(*world().connection, model);
    }
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto view = std::make_unique<ScenesView>(world().context());
        bench::showInWindowUntilPainted(window, *view, *view);
        state.PauseTiming();
        bytes = double(heapInUse() - std::min(heapInUse(), before));
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_ScenesFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// One edit of a 50-light scene during the live preview: every light's body made again and compared with the one
// last sent, and the edited light's body sent.
void BM_PreviewBodies50(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &bridge = *world().connection;
    std::vector<pellanor::SceneLightDraft> lights;
    for (const pellanor::Light &light : *bridge.lights()) {
        if (light.supportsColor()) {
            lights.push_back(pellanor::SceneLightDraft::capturing(light));
            lights.back().mode = pellanor::SceneLightMode::color;
        }
        if (lights.size() == 50) {
            break;
        }
    }
    std::map<std::string, JSONValue> sent;
    (void)SceneEditorPreview::changedBodies(lights, bridge, sent);
    double brightness = 1;
    std::size_t changed = 0;
    for (auto _ : state) {
        brightness = brightness >= 100 ? 1 : brightness + 1;
        lights[17].brightness = brightness; // a drag on one light's bar
        changed = SceneEditorPreview::changedBodies(lights, bridge, sent).size();
    }
    state.counters["sent"] = double(changed);
}
BENCHMARK(BM_PreviewBodies50)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// "Export All Visible" with nothing filtered: the portable file of all 2,000 scenes made and written out as text.
void BM_ExportAllScenes(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &bridge = *world().connection;
    const std::vector<pellanor::HueScene> scenes(bridge.scenes()->begin(), bridge.scenes()->end());
    std::size_t size = 0;
    for (auto _ : state) {
        const pellanor::SceneTransferFile file = pellanor::SceneTransferFile::fromBridge(scenes, bridge);
        size = file.prettyString().size();
    }
    state.counters["scenes"] = double(scenes.size());
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_ExportAllScenes)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
    std::printf("\nTargets (medians when repeated), 500 lights, 2,000 scenes:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_SectionsWithSearch")) {
        line("sections with a search", *seconds * 1e3, "ms", 1);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_AnimatedArtworkFrame")) {
        line("animated 240x92 artwork frame", *seconds * 1e3, "ms", 0.5);
        line("20 animated cards at 12 frames/s", *seconds * 20 * 12 * 100, "% core", 12);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ScenesFirstPaint")) {
        line("Scenes section built and painted", *seconds * 1e3, "ms", 50);
    }
    if (const std::optional<double> mb = reporter.counter("BM_ScenesFirstPaint", "MB")) {
        line("Scenes section's heap", *mb, "MB", 20);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_PreviewBodies50")) {
        line("preview bodies, 50-light scene, per edit", *seconds * 1e3, "ms", 0.2);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ExportAllScenes")) {
        line("export of 2,000 scenes", *seconds * 1e3, "ms", 100);
    }
    madeWorld.reset();
    return 0;
}
