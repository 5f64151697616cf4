// The switch configurator on a classic state at the bridge's limits: 40 dimmer switches whose 250 rules are this
// program's (an 8-scene cycle over day and night slots and dimming on every switch), 40 rooms and 200 scenes.
// Widgets run on the offscreen platform. Target, printed from medians after the run with its ratio: one edit (a
// slider move in an action card) with the matrix, the slot notes and the footer's plan worked out again under
// 4 ms, and so inside a 16.7 ms frame.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>

#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchConfigActionEditor.h"
#include "features/automation/switches/SwitchConfigView.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1IDIndex.h"
#include "support/MedianReporter.h"

namespace
{

using namespace vantrelisk;
using pellanor::ButtonEventKind;
using pellanor::JSONObject;
using pellanor::JSONValue;

constexpr int switchCount = 40;
constexpr int roomCount = 40;
constexpr int sceneCount = 200;

// A prefix and a number; appended rather than added, which GCC 12's -Wrestrict misreads at -O3.
std::string named(const char *prefix, int number)
{
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

pellanor::SwitchTimeSlot slotOf(std::vector<pellanor::SwitchAction> actions, const char *interval)
{
    pellanor::SwitchTimeSlot slot;
    slot.actions = std::move(actions);
    if (interval) {
        slot.interval = pellanor::V1TimeInterval::parse(interval);
    }
    return slot;
}

// What every switch does: a day cycle of scenes, a night toggle, dimming on two buttons and all off.
pellanor::SwitchConfiguration configurationOf(int sw)
{
    const std::string room = std::to_string(1 + sw % roomCount);
    std::vector<std::string> scenes;
    for (int index = 0; index < 8; ++index) {
        scenes.push_back(named("s", (sw * 5 + index) % sceneCount));
    }
    pellanor::SwitchConfiguration config { .sensorID = std::to_string(100 + sw),
        .switchName = named("Dimmer ", sw),
        .bindings = {} };
    config.setBinding({ 1, ButtonEventKind::shortRelease,
        { slotOf({ pellanor::SceneCycle { room, scenes, false, 10, true, std::nullopt } }, "T07:00:00/T22:00:00"),
            slotOf({ pellanor::SwitchToggle { room, std::nullopt } }, "T22:00:00/T07:00:00") } });
    config.setBinding({ 2, ButtonEventKind::repeat, { slotOf({ pellanor::SwitchDim { room, 56 } }, nullptr) } });
    config.setBinding({ 3, ButtonEventKind::repeat, { slotOf({ pellanor::SwitchDim { room, -56 } }, nullptr) } });
    config.setBinding({ 4, ButtonEventKind::longRelease, { slotOf({ pellanor::SwitchAllOff {} }, nullptr) } });
    return config;
}

JSONValue classicState()
{
    JSONValue full = JSONObject {};
    JSONValue groups = JSONObject {};
    for (int room = 1; room <= roomCount; ++room) {
        JSONValue group = JSONObject {};
        group.set("name", JSONValue(named("Room ", room)));
        group.set("type", JSONValue("Room"));
        groups.set(std::to_string(room), group);
    }
    JSONValue scenes = JSONObject {};
    for (int scene = 0; scene < sceneCount; ++scene) {
        JSONValue made = JSONObject {};
        made.set("name", JSONValue(named("Scene ", scene)));
        made.set("type", JSONValue("GroupScene"));
        made.set("group", JSONValue(std::to_string(1 + scene % roomCount)));
        scenes.set(named("s", scene), made);
    }
    JSONValue sensors = JSONObject {};
    JSONValue rules = JSONObject {};
    int ruleID = 1;
    int sensorID = 1000;
    for (int sw = 0; sw < switchCount; ++sw) {
        JSONValue sensor = JSONObject {};
        sensor.set("name", JSONValue(named("Dimmer ", sw)));
        sensor.set("type", JSONValue("ZLLSwitch"));
        sensor.set("modelid", JSONValue("RWL021"));
        sensors.set(std::to_string(100 + sw), sensor);
        const pellanor::CompiledObjects compiled = pellanor::SwitchCompiler::compile(configurationOf(sw));
        std::map<std::string, std::string> ids;
        for (const pellanor::PlannedSensor &planned : compiled.sensors) {
            ids[planned.key] = std::to_string(sensorID);
            sensors.set(std::to_string(sensorID++), planned.body);
        }
        for (const pellanor::V1Rule &rule : compiled.rules) {
            if (ruleID > pellanor::V1Limits::maxRules) {
                break;
            }
            if (const std::optional<pellanor::V1Rule> resolved = pellanor::SwitchPlan::resolve(rule, ids)) {
                rules.set(std::to_string(ruleID++), resolved->body(true));
            }
        }
    }
    full.set("groups", groups);
    full.set("scenes", scenes);
    full.set("sensors", sensors);
    full.set("rules", rules);
    return full;
}

struct World
{
    pellanor::ManualClock clock;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    pellanor::V1Datastore store { [] { return nullptr; } };

    World()
    {
        connection = std::make_unique<pellanor::BridgeConnection>(pellanor::BridgeInfo::make("BENCH", "Bench", "127.0.0.1:9"),
            pellanor::BridgeCredentials { .appKey = "bench", .clientKey = std::nullopt }, nullptr, clock);
        connection->loadOffline({});
        store.loadOffline(classicState());
    }
};

// A slider dragged in the dimming card of the first switch: the configuration, the cells, the notes and the plan
// against all 250 rules follow each step.
void BM_ConfiguratorEdit(benchmark::State &state)
{
    World world;
    SwitchConfiguratorInputs inputs;
    inputs.ctx = { world.connection.get(), &world.store, pellanor::makeV1IDIndex(*world.connection) };
    inputs.info.device.id = "switch-0";
    inputs.info.model = pellanor::SwitchModel::forModel(std::string("RWL021"), 4);
    inputs.info.v1SensorID = "100";
    inputs.sensorID = "100";
    SwitchConfiguratorView view(std::move(inputs));
    view.resize(SwitchConfiguratorView::allButtonsSize);
    view.show();
    view.select(2, ButtonEventKind::repeat);
    QSlider *slider = view.actionEditors().front()->slider();
    int position = slider->minimum();
    for (auto _ : state) {
        position = position >= slider->maximum() ? slider->minimum() : position + 1;
        slider->setValue(position);
        benchmark::DoNotOptimize(view.plan().create.size());
    }
    state.counters["rules"] = double(world.store.snapshot().rules.size());
    state.counters["create"] = double(view.plan().create.size());
    state.counters["keep"] = double(view.plan().keep.size());
}
BENCHMARK(BM_ConfiguratorEdit)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
    std::printf("\nTargets (medians when repeated), 40 switches and 250 rules:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_ConfiguratorEdit")) {
        bench::printTarget("configurator edit with its plan", *seconds * 1e3, "ms", 4);
        bench::printTarget("the same inside a 60 Hz frame", *seconds * 1e3, "ms", 16.7);
    }
    return 0;
}
