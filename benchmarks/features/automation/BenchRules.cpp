// The Rules screen on a classic state at the bridge's limits: 250 rules of 8 conditions and 8 actions each, over
// 60 sensors, 40 groups, 63 lights and 200 scenes. Widgets run on the offscreen platform. Targets, printed from
// medians after the run with each figure's ratio to its target:
// - the rows of all 250 rules made again after a snapshot change under 15 ms;
// - search, filter, sort and grouping for one keystroke under 1 ms;
// - the describer made over the snapshot under 5 ms;
// - the editor's preview in words and its validation per edit of an 8 + 8 rule under 0.5 ms;
// - the rules table built with its 250 rows and first painted under 60 ms, its heap under 15 MB.
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/rules/RuleRows.h"
#include "features/automation/rules/RulesTable.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONArray;
using pellanor::JSONObject;
using pellanor::JSONValue;

constexpr int ruleCount = 250;
constexpr int sensorCount = 60;
constexpr int groupCount = 40;
constexpr int lightCount = 63;
constexpr int sceneCount = 200;

std::string id(int number)
{
    return std::to_string(number);
}

// Conditions of one rule: a trigger on its sensor, then gates on other sensors, the time and a flag.
JSONValue conditionsOf(int rule)
{
    const int sensor = 1 + rule % sensorCount;
    JSONArray conditions;
    const auto add = [&](std::string address, std::string op, std::optional<std::string> value) {
        JSONValue condition = JSONObject {};
        condition.set("address", JSONValue(std::move(address)));
        condition.set("operator", JSONValue(std::move(op)));
        if (value) {
            condition.set("value", JSONValue(std::move(*value)));
        }
        conditions.push_back(std::move(condition));
    };
    if (sensor % 3 == 0) {
        add("/sensors/" + id(sensor) + "/state/buttonevent", "eq", id(1000 * (1 + rule % 4) + 2));
        add("/sensors/" + id(sensor) + "/state/lastupdated", "dx", std::nullopt);
    } else {
        add("/sensors/" + id(sensor) + "/state/presence", "eq", "true");
        add("/sensors/" + id(sensor) + "/state/presence", "dx", std::nullopt);
    }
    add("/config/localtime", "in", "T20:00:00/T06:00:00");
    add("/sensors/" + id(1 + (sensor + 1) % sensorCount) + "/state/dark", "eq", "true");
    add("/sensors/" + id(1 + (sensor + 2) % sensorCount) + "/state/flag", "eq", "false");
    add("/sensors/" + id(1 + (sensor + 3) % sensorCount) + "/state/status", "lt", id(rule % 5 + 1));
    add("/groups/" + id(1 + rule % groupCount) + "/state/any_on", "eq", "false");
    add("/sensors/" + id(1 + (sensor + 4) % sensorCount) + "/state/lightlevel", "lt", "12000");
    return conditions;
}

// Actions of one rule: scenes, light states, a group, a flag and a status sensor.
JSONValue actionsOf(int rule)
{
    JSONArray actions;
    const auto add = [&](std::string address, JSONValue body) {
        JSONValue action = JSONObject {};
        action.set("address", JSONValue(std::move(address)));
        action.set("method", JSONValue("PUT"));
        action.set("body", std::move(body));
        actions.push_back(std::move(action));
    };
    for (int i = 0; i < 3; ++i) {
        JSONValue body = JSONObject {};
        body.set("scene", JSONValue("scene" + id((rule * 3 + i) % sceneCount)));
        add("/groups/" + id(1 + (rule + i) % groupCount) + "/action", std::move(body));
    }
    for (int i = 0; i < 3; ++i) {
        JSONValue body = JSONObject {};
        body.set("on", JSONValue(true));
        body.set("bri", JSONValue(double(100 + i)));
        body.set("ct", JSONValue(double(300 + rule % 100)));
        body.set("transitiontime", JSONValue(4.0));
        add("/lights/" + id(1 + (rule + i) % lightCount) + "/state", std::move(body));
    }
    JSONValue flag = JSONObject {};
    flag.set("flag", JSONValue(true));
    add("/sensors/" + id(1 + (rule + 2) % sensorCount) + "/state", std::move(flag));
    JSONValue status = JSONObject {};
    status.set("status", JSONValue(double(rule % 3)));
    add("/sensors/" + id(1 + (rule + 3) % sensorCount) + "/state", std::move(status));
    return actions;
}

JSONValue classicHome()
{
    JSONValue full = JSONObject {};
    full.set("lights", JSONObject {});
    for (int light = 1; light <= lightCount; ++light) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Light " + id(light)));
        body.set("type", JSONValue("Extended color light"));
        full.set({ "lights", id(light) }, std::move(body));
    }
    full.set("groups", JSONObject {});
    for (int group = 1; group <= groupCount; ++group) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Room " + id(group)));
        body.set("type", JSONValue(group % 4 == 0 ? "Zone" : "Room"));
        body.set("lights", JSONArray { JSONValue(id(1 + group % lightCount)) });
        full.set({ "groups", id(group) }, std::move(body));
    }
    full.set("sensors", JSONObject {});
    for (int sensor = 1; sensor <= sensorCount; ++sensor) {
        JSONValue body = JSONObject {};
        const char *types[] = { "ZLLSwitch", "ZLLPresence", "ZLLLightLevel", "CLIPGenericFlag", "CLIPGenericStatus" };
        const int kind = sensor % 3 == 0 ? 0 : 1 + sensor % 4;
        body.set("name", JSONValue("Sensor " + id(sensor)));
        body.set("type", JSONValue(types[kind]));
        body.set("modelid", JSONValue(kind == 0 ? "RWL021" : "SML001"));
        full.set({ "sensors", id(sensor) }, std::move(body));
    }
    full.set("scenes", JSONObject {});
    for (int scene = 0; scene < sceneCount; ++scene) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Scene " + id(scene)));
        body.set("type", JSONValue("GroupScene"));
        body.set("group", JSONValue(id(1 + scene % groupCount)));
        full.set({ "scenes", "scene" + id(scene) }, std::move(body));
    }
    full.set("config", JSONObject {});
    full.set({ "config", "name" }, JSONValue("Home"));
    full.set({ "config", "whitelist" }, JSONObject {});
    JSONValue app = JSONObject {};
    app.set("name", JSONValue("Hue app#Phone"));
    full.set({ "config", "whitelist", "3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e" }, std::move(app));
    full.set("rules", JSONObject {});
    for (int rule = 1; rule <= ruleCount; ++rule) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue((rule % 2 ? "VRK Rule " : "Hue rule ") + id(rule)));
        body.set("owner", JSONValue("3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e"));
        body.set("status", JSONValue(rule % 7 == 0 ? "disabled" : "enabled"));
        body.set("timestriggered", JSONValue(double(rule)));
        body.set("lasttriggered", JSONValue("2026-03-14T11:" + std::string(rule % 60 < 10 ? "0" : "")
                                      + id(rule % 60) + ":00"));
        body.set("created", JSONValue("2026-01-02T10:00:00"));
        body.set("conditions", conditionsOf(rule));
        body.set("actions", actionsOf(rule));
        full.set({ "rules", id(rule) }, std::move(body));
    }
    return full;
}

struct World
{
    QTemporaryDir folder;
    QSettings settings { folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
    pellanor::V1Datastore store { pellanor::V1Datastore::ClientProvider {} };

    World() { store.loadOffline(classicHome()); }

    AutomationContext context() { return { nullptr, &store, {} }; }
};

std::unique_ptr<World> madeWorld; // gone before the application object

World &world()
{
    if (!madeWorld) {
        madeWorld = std::make_unique<World>();
    }
    return *madeWorld;
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A snapshot change: every row made again, with one describer.
void BM_RuleRows250(benchmark::State &state)
{
    const AutomationContext ctx = world().context();
    std::size_t made = 0;
    for (auto _ : state) {
        made = ruleRows(ctx).size();
    }
    state.counters["rules"] = double(made);
}
BENCHMARK(BM_RuleRows250)->Unit(benchmark::kMillisecond)->Repetitions(5);

// One keystroke: the rows that pass the enabled filter and a three-letter search, sorted by two keys and grouped.
void BM_SearchKeystroke(benchmark::State &state)
{
    const std::vector<RuleTableRow> rows = ruleRows(world().context());
    const RuleSortOrder order { { RuleColumn::trigger, true }, { RuleColumn::lastRun, false } };
    const QString searches[] = { QStringLiteral("sen"), QStringLiteral("roo"), QStringLiteral("1") };
    std::size_t shown = 0;
    std::size_t keystroke = 0;
    for (auto _ : state) {
        const auto visible
            = visibleRuleRows(rows, RulesFilter::enabled, {}, searches[keystroke++ % 3], order);
        shown = ruleRowGroups(visible).size() + visible.size();
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The describer over a copy of the snapshot, as each redraw makes it.
void BM_Describer(benchmark::State &state)
{
    const AutomationContext ctx = world().context();
    for (auto _ : state) {
        pellanor::V1Describer describer = ctx.describer();
        benchmark::DoNotOptimize(describer);
    }
}
BENCHMARK(BM_Describer)->Unit(benchmark::kMillisecond)->Repetitions(5);

// One edit of an 8 + 8 rule: the preview's sentence and the validator's findings against all 250 rules.
void BM_EditorPreviewAndValidation(benchmark::State &state)
{
    const AutomationContext ctx = world().context();
    const pellanor::V1Describer describer = ctx.describer();
    pellanor::V1Rule draft = world().store.rules().front();
    std::size_t issues = 0;
    int brightness = 1;
    for (auto _ : state) {
        brightness = brightness >= 254 ? 1 : brightness + 1;
        draft.actions[3].body.set("bri", JSONValue(double(brightness))); // a drag on a brightness slider
        benchmark::DoNotOptimize(describer.summarize(draft).sentence());
        issues = ruleDraftIssues(draft, ctx.store->snapshot(), false).size();
    }
    state.counters["conditions"] = double(draft.conditions.size());
    state.counters["actions"] = double(draft.actions.size());
    state.counters["issues"] = double(issues);
}
BENCHMARK(BM_EditorPreviewAndValidation)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The table made, handed its 250 grouped rows and first painted at the screen's size.
void BM_TableFirstPaint(benchmark::State &state)
{
    QWidget window;
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    const AutomationContext ctx = world().context();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto table = std::make_unique<RulesTable>(world().settings);
        table->setRows(ruleRows(ctx), true, now);
        bench::showInWindowUntilPainted(window, *table, *table->viewport());
        state.PauseTiming();
        bytes = double(heapInUse() - std::min(heapInUse(), before));
        table.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_TableFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    std::printf("\nTargets (medians when repeated), 250 rules of 8 conditions and 8 actions:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_RuleRows250")) {
        line("rows of 250 rules", *seconds * 1e3, "ms", 15);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_SearchKeystroke")) {
        line("search, filter, sort, groups per keystroke", *seconds * 1e3, "ms", 1);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_Describer")) {
        line("describer over the snapshot", *seconds * 1e3, "ms", 5);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_EditorPreviewAndValidation")) {
        line("preview and validation per edit, 8 + 8", *seconds * 1e3, "ms", 0.5);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_TableFirstPaint")) {
        line("rules table built and painted", *seconds * 1e3, "ms", 60);
    }
    if (const std::optional<double> mb = reporter.counter("BM_TableFirstPaint", "MB")) {
        line("rules table's heap", *mb, "MB", 15);
    }
    madeWorld.reset();
    return 0;
}
