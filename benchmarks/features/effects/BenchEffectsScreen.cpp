// The Effects screen's preview tick: 100 lights in 10 rooms, every one of the 17 cards shown and animating, and the
// panel's preview, drawn offscreen. One tick is the shared clock's frame and the repaints it asks for; target 5 ms
// of main-thread time. Printed after the run with its ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "features/effects/EffectCards.h"
#include "features/effects/EffectPreview.h"
#include "features/effects/EffectsScreen.h"
#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

using namespace vantrelisk;
using pellanor::JSONValue;

namespace
{

double tickMs = 0;

// 100 lights offering every own and timed effect of the catalogue, ten to a room.
std::string home()
{
    // Built with a stream: GCC 12 warns falsely about string concatenation here at -O2.
    std::ostringstream json;
    json << "[";
    for (int n = 0; n < 100; ++n) {
        json << (n > 0 ? "," : "") << R"({"id": "d)" << n << R"(", "type": "device", "services": [{"rid": "l)" << n
             << R"(", "rtype": "light"}]}, {"id": "l)" << n << R"(", "type": "light", "owner": {"rid": "d)" << n
             << R"(", "rtype": "device"}, "metadata": {"name": "Light )" << n
             << R"("}, "on": {"on": true}, "dimming": {"brightness": 50}, "color": {"xy": {"x": 0.3, "y": 0.3}},
              "effects_v2": {"action": {"effect_values": ["candle", "fire", "sparkle", "glisten", "opal", "prism",
                  "underwater", "cosmos", "sunbeam", "enchant"]}},
              "timed_effects": {"status": "no_effect", "effect_values": ["sunrise", "sunset"]}})";
    }
    for (int r = 0; r < 10; ++r) {
        json << R"(, {"id": "r)" << r << R"(", "type": "room", "metadata": {"name": "Room )" << r
             << R"(", "archetype": "living_room"}, "children": [)";
        for (int n = r * 10; n < r * 10 + 10; ++n) {
            json << (n > r * 10 ? "," : "") << R"({"rid": "d)" << n << R"(", "rtype": "device"})";
        }
        json << "]}";
    }
    json << "]";
    return json.str();
}

void BM_PreviewTick(benchmark::State &state)
{
    bench::TemporaryProfile profile;
    pellanor::ManualClock clock;
    AppModel model(profile.modelDependencies(clock));
    pellanor::BridgeConnection bridge(pellanor::BridgeInfo::make("BENCH", "Bench", "127.0.0.1:9"),
        pellanor::BridgeCredentials { "key", {} }, nullptr, clock);
    bridge.loadOffline(*JSONValue::parse(home())->arrayValue());
    pellanor::LightEffectsEngine engine(bridge, clock);
    EffectsScreen screen(engine, model, profile.settings, clock);
    std::vector<pellanor::ResourceRef> rooms;
    for (int r = 0; r < 10; ++r) {
        std::ostringstream id;
        id << 'r' << r;
        rooms.push_back(pellanor::ResourceRef { .rid = id.str(), .rtype = pellanor::ResourceType::room });
    }
    screen.setTargets(rooms);
    screen.resize(1400, 3000); // every card on screen
    screen.show();
    QApplication::processEvents();
    screen.previewClock()->setRunning(false); // ticks come from here
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        screen.previewClock()->tick();
        QApplication::processEvents(); // the repaints the tick asked for
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    std::sort(samples.begin(), samples.end());
    tickMs = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["cards"] = double(screen.findChildren<EffectCard *>().size());
}
BENCHMARK(BM_PreviewTick)->Iterations(120)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-52s %12s %10s %8s\n", "figure (median)", "measured", "target", "ratio");
    std::printf("%-52s %9.4f ms %7.3f ms %8.3f\n", "preview tick, 100 lights, 10 rooms, 17 cards", tickMs, 5.0,
        tickMs / 5.0);
    return 0;
}
