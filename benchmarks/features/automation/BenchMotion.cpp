// The Motion section on a bridge with 50 motion sensors (each with light level, temperature and battery, 25 rooms)
// and 250 classic rules: 10 sensors set up by the application, the rest other apps' rules on the sensors.
// Targets, printed from medians after the run with each figure's ratio to its target:
// - the screen's data for one drawing (the sensors gathered, each row's status and summary, the daylight line)
//   under 5 ms;
// - one edit in the set-up sheet (the plan against the snapshot, the rule count, the plan line and the set-up in
//   words) under 1 ms.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "features/automation/AutomationContext.h"
#include "features/automation/motion/DaylightPage.h"
#include "features/automation/motion/MotionSensorInfo.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "features/automation/motion/MotionSetupSheet.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1IDIndex.h"
#include "support/MedianReporter.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONObject;
using pellanor::JSONValue;

constexpr int sensorCount = 50;
constexpr int roomCount = 25;
constexpr int setUpCount = 10;
constexpr int ruleCount = 250;
const QDateTime now(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC);

std::string id(int number)
{
    return std::to_string(number);
}

std::string presenceID(int sensor)
{
    return id(100 + sensor);
}

std::string lightID(int sensor)
{
    return id(200 + sensor);
}

JSONValue parsed(const std::string &text)
{
    return *JSONValue::parse(text);
}

pellanor::JSONArray resources()
{
    pellanor::JSONArray all;
    for (int sensor = 0; sensor < sensorCount; ++sensor) {
        const std::string n = id(sensor);
        all.push_back(parsed(R"({"type": "device", "id": "dev-)" + n + R"(", "metadata": {"name": "Sensor )" + n
            + R"("}, "product_data": {"product_name": "Hue motion sensor"}, "services": [
              {"rid": "mo-)" + n + R"(", "rtype": "motion"}, {"rid": "ll-)" + n + R"(", "rtype": "light_level"},
              {"rid": "te-)" + n + R"(", "rtype": "temperature"}, {"rid": "po-)" + n + R"(", "rtype": "device_power"}]})"));
        all.push_back(parsed(R"({"type": "motion", "id": "mo-)" + n + R"(", "id_v1": "/sensors/)" + presenceID(sensor)
            + R"(", "owner": {"rid": "dev-)" + n + R"(", "rtype": "device"}, "enabled": true, "motion": {"motion": false,
              "motion_report": {"changed": "2026-12-18T09:)" + std::string(sensor % 60 < 10 ? "0" : "")
            + id(sensor % 60) + R"(:00.000Z", "motion": false}}})"));
        all.push_back(parsed(R"({"type": "light_level", "id": "ll-)" + n + R"(", "id_v1": "/sensors/)" + lightID(sensor)
            + R"(", "owner": {"rid": "dev-)" + n + R"(", "rtype": "device"}, "light": {"light_level": 12000}})"));
        all.push_back(parsed(R"({"type": "temperature", "id": "te-)" + n + R"(", "owner": {"rid": "dev-)" + n
            + R"(", "rtype": "device"}, "temperature": {"temperature": 20.5}})"));
        all.push_back(parsed(R"({"type": "device_power", "id": "po-)" + n + R"(", "owner": {"rid": "dev-)" + n
            + R"(", "rtype": "device"}, "power_state": {"battery_level": 80, "battery_state": "normal"}})"));
    }
    for (int room = 0; room < roomCount; ++room) {
        all.push_back(parsed(R"({"type": "room", "id": "room-)" + id(room) + R"(", "id_v1": "/groups/)" + id(room + 1)
            + R"(", "metadata": {"name": "Room )" + id(room) + R"("}, "children": [{"rid": "dev-)" + id(room * 2)
            + R"(", "rtype": "device"}, {"rid": "dev-)" + id(room * 2 + 1) + R"(", "rtype": "device"}]})"));
    }
    return all;
}

pellanor::MotionSetup setupOf(int sensor)
{
    return pellanor::MotionSetup::suggested(
        presenceID(sensor), "Sensor " + id(sensor), lightID(sensor), id(sensor / 2 + 1), "scene" + id(sensor / 2 + 1));
}

JSONValue classic()
{
    JSONValue full = JSONObject {};
    for (const char *collection : { "groups", "scenes", "sensors", "rules" }) {
        full.set(collection, JSONObject {});
    }
    for (int room = 1; room <= roomCount; ++room) {
        full.set({ "groups", id(room) }, parsed(R"({"name": "Room )" + id(room - 1) + R"(", "type": "Room"})"));
        full.set({ "scenes", "scene" + id(room) },
            parsed(R"({"name": "Bright", "type": "GroupScene", "group": ")" + id(room) + R"("})"));
    }
    for (int sensor = 0; sensor < sensorCount; ++sensor) {
        full.set({ "sensors", presenceID(sensor) },
            parsed(R"({"name": "Presence )" + id(sensor)
                + R"(", "type": "ZLLPresence", "state": {"presence": false, "lastupdated": "2026-12-18T09:00:00"}})"));
        full.set({ "sensors", lightID(sensor) },
            parsed(R"({"name": "Light )" + id(sensor) + R"(", "type": "ZLLLightLevel", "state": {"dark": true}})"));
    }
    int nextRule = 1;
    int nextSensor = 400;
    pellanor::V1Datastore empty([] { return nullptr; });
    for (int sensor = 0; sensor < setUpCount; ++sensor) {
        const pellanor::SwitchPlan plan = pellanor::MotionCompiler::plan(setupOf(sensor), empty.snapshot());
        std::map<std::string, std::string> ids;
        for (const pellanor::PlannedSensor &planned : plan.createSensors) {
            ids[planned.key] = id(nextSensor);
            full.set({ "sensors", id(nextSensor++) }, planned.body);
        }
        for (const pellanor::V1Rule &rule : plan.create) {
            full.set({ "rules", id(nextRule++) }, pellanor::SwitchPlan::resolve(rule, ids)->body(true));
        }
    }
    for (int sensor = 0; nextRule <= ruleCount; ++sensor) {
        const int on = sensor % sensorCount;
        full.set({ "rules", id(nextRule++) },
            parsed(R"({"name": "Other )" + id(sensor) + R"(", "owner": "other", "status": "enabled", "conditions": [
              {"address": "/sensors/)" + presenceID(on) + R"(/state/presence", "operator": "eq", "value": "true"},
              {"address": "/sensors/)" + presenceID(on) + R"(/state/presence", "operator": "dx"}],
              "actions": [{"address": "/groups/)" + id(on / 2 + 1) + R"(/action", "method": "PUT", "body": {"on": true}}]})"));
    }
    return full;
}

struct World
{
    std::unique_ptr<pellanor::BridgeConnection> connection;
    pellanor::V1Datastore store { [] { return nullptr; } };

    World()
    {
        connection = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("BENCH", "Bench", "127.0.0.1:9"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt });
        connection->loadOffline(resources());
        store.loadOffline(classic());
    }
    AutomationContext context() { return { connection.get(), &store, pellanor::makeV1IDIndex(*connection) }; }
};

std::unique_ptr<World> madeWorld;

World &world()
{
    if (!madeWorld) {
        madeWorld = std::make_unique<World>();
    }
    return *madeWorld;
}

// What one drawing of the Motion screen computes: the context, the sensors, each row's texts, the daylight line.
void BM_MotionScreenData(benchmark::State &state)
{
    World &home = world();
    std::size_t setUp = 0;
    for (auto _ : state) {
        const AutomationContext ctx = home.context();
        const std::vector<MotionSensorInfo> all = MotionSensorInfo::all(*home.connection);
        setUp = 0;
        for (const MotionSensorInfo &info : all) {
            benchmark::DoNotOptimize(MotionSensorPage::statusText(ctx, info, now));
            setUp += MotionSensorPage::whatItDoesShort(ctx, info).startsWith(u"Lights") ? 1 : 0;
        }
        benchmark::DoNotOptimize(DaylightPage::summary(ctx));
    }
    state.counters["set up"] = double(setUp);
}
BENCHMARK(BM_MotionScreenData)->Unit(benchmark::kMillisecond)->Repetitions(5);

// One edit of an existing set-up in the sheet: the plan, the count after it, the plan line and the set-up in words.
void BM_MotionPlanPerEdit(benchmark::State &state)
{
    World &home = world();
    const AutomationContext ctx = home.context();
    pellanor::MotionSetup setup = setupOf(3);
    std::int64_t minutes = 1;
    for (auto _ : state) {
        minutes = minutes % 60 + 1;
        setup.offAfterMinutes = minutes;
        const pellanor::SwitchPlan plan = pellanor::MotionCompiler::plan(setup, ctx.store->snapshot());
        const std::int64_t after = MotionSheetLogic::ruleCountAfter(plan, ctx.store->snapshot());
        benchmark::DoNotOptimize(MotionSheetLogic::planText(plan, after));
        benchmark::DoNotOptimize(MotionSensorPage::describe(ctx, setup));
        benchmark::DoNotOptimize(MotionSheetLogic::canSave(false, after, false, plan, setup));
    }
}
BENCHMARK(BM_MotionPlanPerEdit)->Unit(benchmark::kMicrosecond)->Repetitions(5);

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
    std::printf("\nTargets (medians when repeated), 50 motion sensors, 250 rules:\n");
    bench::printTarget(
        "Motion screen data per drawing", bench::scaled(reporter.seconds("BM_MotionScreenData"), 1e3), "ms", 5);
    bench::printTarget("set-up plan per edit", bench::scaled(reporter.seconds("BM_MotionPlanPerEdit"), 1e3), "ms", 1);
    madeWorld.reset();
    return 0;
}
