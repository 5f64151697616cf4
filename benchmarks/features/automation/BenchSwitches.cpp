// The switch page's work on a classic state at the bridge's limit: 250 rules over 40 switches, every switch's
// buttons served by rules of this application and of others. Widgets run on the offscreen platform. Targets,
// printed from medians after the run with each figure's ratio to its target:
// - a press to the repainted key and card under 2 ms;
// - a switch's reading and its four cards after a new classic state under 5 ms;
// - one frame of the tap dial's drawing with a ripple playing and the ring springing under 1 ms.
// All of them sit inside one 16.7 ms frame.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchButtonCard.h"
#include "features/automation/switches/SwitchPageText.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONObject;
using pellanor::JSONValue;

constexpr int switchCount = 40;
constexpr int ruleCount = 250;

std::string id(int number)
{
    return std::to_string(number);
}

// 40 dimmers on sensors 1…40, a room and 20 scenes, and 250 rules on their buttons: eq codes of every button and
// gesture, a third of them by another application.
JSONValue classicHome(const std::string &status)
{
    JSONValue full = JSONObject {};
    full.set({ "groups", "1" }, *JSONValue::parse(R"({"name": "Living room", "type": "Room", "lights": ["1"]})"));
    for (int scene = 0; scene < 20; ++scene) {
        full.set({ "scenes", std::string("s") + id(scene) },
            *JSONValue::parse(
                std::string(R"({"name": "Scene )") + id(scene) + R"(", "group": "1", "type": "GroupScene"})"));
    }
    for (int sensor = 1; sensor <= switchCount; ++sensor) {
        full.set({ "sensors", id(sensor) },
            *JSONValue::parse(
                std::string(R"({"name": "Dimmer )") + id(sensor) + R"(", "type": "ZLLSwitch", "modelid": "RWL021"})"));
    }
    full.set("config", *JSONValue::parse(R"({"whitelist": {"aaaa": {"name": "Hue app#Phone"}}})"));
    for (int rule = 0; rule < ruleCount; ++rule) {
        const int sensor = 1 + rule % switchCount;
        const int button = 1 + (rule / switchCount) % 4;
        const int gesture = (rule / (switchCount * 4)) % 4;
        const std::string name = rule % 3 == 0 ? std::string("Hue app rule ") + id(rule)
                                               : std::string("VRK: Dimmer ") + id(sensor) + " r" + id(rule);
        const std::string text = std::string(R"({"name": ")") + name + R"(", "owner": ")"
            + (rule % 3 == 0 ? "aaaa" : "ours") + R"(", "status": ")" + (rule == 0 ? status : std::string("enabled"))
            + R"(", "conditions": [{"address": "/sensors/)" + id(sensor) + R"(/state/buttonevent", "operator": "eq",
            "value": ")"
            + id(button * 1000 + gesture) + R"("}, {"address": "/sensors/)" + id(sensor)
            + R"(/state/lastupdated", "operator": "dx"}], "actions": [{"address": "/groups/1/action", "method": "PUT",
            "body": {"scene": "s)"
            + id(rule % 20) + R"("}}]})";
        full.set({ "rules", id(rule + 1) }, *JSONValue::parse(text));
    }
    return full;
}

struct World
{
    std::unique_ptr<pellanor::V1Datastore> store
        = std::make_unique<pellanor::V1Datastore>(pellanor::V1Datastore::ClientProvider {});
    JSONValue homes[2] = { classicHome("enabled"), classicHome("disabled") };
    AutoSwitchInfo info;

    World()
    {
        store->loadOffline(homes[0]);
        info.device.id = "dimmer";
        info.v1SensorID = "1";
        info.model = pellanor::SwitchModel::forModel(std::string("RWL021"), 4);
        for (int control = 1; control <= 4; ++control) {
            pellanor::ButtonResource button;
            button.id = std::string("b") + id(control);
            button.metadata = pellanor::HueMetadata {};
            button.metadata->controlId = control;
            info.buttons.push_back(button);
        }
    }
    AutomationContext context() const { return { .bridge = nullptr, .store = store.get(), .index = {} }; }
};

World &world()
{
    static World made;
    return made;
}

// The page's cards for one switch, made as the page makes them from a reading.
std::vector<std::unique_ptr<SwitchButtonCard>> cards(QWidget &parent)
{
    const AutomationContext ctx = world().context();
    const pellanor::SwitchReading reading
        = pellanor::SwitchReader::read(*world().info.v1SensorID, ctx.store->snapshot());
    std::vector<std::unique_ptr<SwitchButtonCard>> made;
    for (const int button : SwitchPageText::cardButtons(world().info)) {
        made.push_back(std::make_unique<SwitchButtonCard>(ctx, world().info, button, reading.gesturesOf(button),
            std::function<void()> {}, std::function<void()> {}, &parent));
    }
    return made;
}

void BM_PressToKeyAndCard(benchmark::State &state)
{
    QWidget window;
    window.resize(700, 400);
    auto made = cards(window);
    SwitchButtonCard &card = *made.front();
    card.setGeometry(0, 0, 460, 90);
    AutoSwitchDrawing drawing(&window);
    drawing.setModel(world().info.model, world().info.controlIDs());
    drawing.setGeometry(480, 0, 200, 320);
    window.show();
    QCoreApplication::processEvents();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::int64_t serial = 0;
    for (auto _ : state) {
        ++serial;
        const AutoButtonPress press { pellanor::ButtonEventKind::shortRelease, QStringLiteral("short_release"), now,
            serial };
        drawing.setStates({ { 1, press } });
        card.setPress(press, now);
        drawing.repaint();
        card.repaint();
    }
}
BENCHMARK(BM_PressToKeyAndCard)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ReadingAndCardsAfterSnapshot(benchmark::State &state)
{
    QWidget window;
    int which = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world().store->loadOffline(world().homes[++which % 2]);
        state.ResumeTiming();
        auto made = cards(window);
        benchmark::DoNotOptimize(made.data());
        state.PauseTiming();
        made.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadingAndCardsAfterSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_DrawingFrame(benchmark::State &state)
{
    AutoSwitchDrawing drawing;
    drawing.setModel(pellanor::SwitchModel::forModel(std::string("RDM002"), 4), { 1, 2, 3, 4 });
    drawing.setScale(1.3);
    drawing.resize(drawing.sizeHint());
    QImage image(drawing.size(), QImage::Format_ARGB32_Premultiplied);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    drawing.setStates({ { 2,
        AutoButtonPress { pellanor::ButtonEventKind::shortRelease, QStringLiteral("short_release"), now, 1 } } });
    std::int64_t serial = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++serial;
        // Each frame sees a ripple just started and the ring on its way to a new angle.
        drawing.setStates({ { 2,
            AutoButtonPress {
                pellanor::ButtonEventKind::shortRelease, QStringLiteral("short_release"), now, serial } } });
        drawing.setRotary(AutoRotary { serial, true });
        state.ResumeTiming();
        QPainter painter(&image);
        drawing.render(&painter);
    }
}
BENCHMARK(BM_DrawingFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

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
    std::printf("\nTargets (medians when repeated), 40 switches, 250 rules:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_PressToKeyAndCard")) {
        line("press to repainted key and card", *seconds * 1e3, "ms", 2);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ReadingAndCardsAfterSnapshot")) {
        line("reading and cards after a new snapshot", *seconds * 1e3, "ms", 5);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_DrawingFrame")) {
        line("drawing frame with ripple and spring", *seconds * 1e3, "ms", 1);
    }
    return 0;
}
