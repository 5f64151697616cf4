// The Schedules screen on a classic state at the bridge's limit: 100 schedules of every kind over 40 groups and
// 200 scenes, and 250 sensors for the guided rule editor. Widgets run on the offscreen platform. Targets, printed
// from medians after the run with each figure's ratio to its target:
// - the rows of all 100 schedules (when, does, next) under 2 ms, one next run under 2 µs;
// - search and sort for one keystroke under 0.5 ms;
// - the schedule editor's work per change (effective schedule, summary, validation) under 0.3 ms;
// - the guided rule editor's work per change with 250 sensors (rule, proposed name, pickers, validation) under 1 ms;
// - the Schedules screen built and first painted under 40 ms (the table alone is printed for reference);
// - "Try It" of a guided rule of eight steps against the simulator answering each request after 50 ms. Its steps
//   go one after another, each awaited, so its floor is eight classic calls at that latency: the figure is printed
//   beside one classic call measured in the same run, and its ratio to eight of them.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include "bridge-sim/SimulatorFixture.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/RuleGuidedModel.h"
#include "features/automation/schedules/ScheduleEditing.h"
#include "features/automation/schedules/ScheduleRows.h"
#include "features/automation/schedules/ScheduleTable.h"
#include "features/automation/schedules/ScheduleText.h"
#include "features/automation/schedules/SchedulesView.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "pellanor/v1/V1Validation.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

namespace
{

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using pellanor::JSONObject;
using pellanor::JSONValue;

constexpr int scheduleCount = 100;
constexpr int groupCount = 40;
constexpr int sceneCount = 200;
constexpr int sensorCount = 250;
const QTimeZone zone("Europe/Berlin");
const QDateTime now(QDate(2026, 3, 28), QTime(23, 30), Qt::UTC); // the night the clocks go forward

std::string id(int number)
{
    return std::to_string(number);
}

JSONValue classicHome()
{
    JSONValue full = JSONObject {};
    full.set("groups", JSONObject {});
    for (int group = 1; group <= groupCount; ++group) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Room " + id(group)));
        body.set("type", JSONValue("Room"));
        full.set({ "groups", id(group) }, std::move(body));
    }
    full.set("scenes", JSONObject {});
    for (int scene = 0; scene < sceneCount; ++scene) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Scene " + id(scene)));
        body.set("type", JSONValue("GroupScene"));
        body.set("group", JSONValue(id(1 + scene % groupCount)));
        full.set({ "scenes", "scene" + id(scene) }, std::move(body));
    }
    full.set("sensors", JSONObject {});
    for (int sensor = 1; sensor <= sensorCount; ++sensor) {
        const char *types[] = { "ZLLSwitch", "ZLLPresence", "ZLLLightLevel", "CLIPGenericFlag" };
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Sensor " + id(sensor)));
        body.set("type", JSONValue(types[sensor % 4]));
        body.set("modelid", JSONValue(sensor % 4 == 0 ? "RWL021" : "SML001"));
        full.set({ "sensors", id(sensor) }, std::move(body));
    }
    full.set("schedules", JSONObject {});
    const char *times[]
        = { "W124/T07:00:00", "W127/T19:30:00A00:30:00", "2026-03-29T02:30:00", "R04/PT00:15:00", "PT00:30:00" };
    for (int schedule = 1; schedule <= scheduleCount; ++schedule) {
        JSONValue body = JSONObject {};
        body.set("name", JSONValue("Schedule " + id(schedule)));
        body.set("description", JSONValue("Note " + id(schedule)));
        body.set("localtime", JSONValue(times[schedule % 5]));
        body.set("status", JSONValue(schedule % 6 == 0 ? "disabled" : "enabled"));
        body.set("starttime", JSONValue("2026-03-28T23:20:00"));
        JSONValue command = JSONObject {};
        command.set("address", JSONValue("/api/abcdef0123456789/groups/" + id(1 + schedule % groupCount) + "/action"));
        command.set("method", JSONValue("PUT"));
        JSONValue action = JSONObject {};
        if (schedule % 3 == 0) {
            action.set("scene", JSONValue("scene" + id(schedule % sceneCount)));
        } else {
            action.set("on", JSONValue(true));
            action.set("bri", JSONValue(double(schedule * 2)));
            action.set("transitiontime", JSONValue(double(schedule * 10)));
        }
        command.set("body", std::move(action));
        body.set("command", std::move(command));
        full.set({ "schedules", id(schedule) }, std::move(body));
    }
    full.set("config", JSONObject {});
    return full;
}

struct World
{
    pellanor::V1Datastore store { pellanor::V1Datastore::ClientProvider {} };

    World() { store.loadOffline(classicHome()); }

    AutomationContext context() { return { nullptr, &store, {} }; }
};

// The whole screen's world: an application model whose bridge's classic store holds the same state.
struct ScreenWorld : bench::TemporaryProfile
{
    pellanor::ManualClock clock;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<pellanor::BridgeConnection> connection;

    ScreenWorld()
    {
        model = std::make_unique<AppModel>(modelDependencies(clock));
        connection = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
        model->v1Stores().store(connection->id()).loadOffline(classicHome());
    }

    ScreenContext context() { return ScreenContext { *connection, *model, clock, settings }; }
};

// The simulator answering each request after 50 ms, a connection to it and its classic store.
struct LatencyWorld
{
    static constexpr int latencyMs = 50;

    vantrelisk::sim::SimulatorFixture bridge;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::unique_ptr<pellanor::V1Datastore> store;
    QString error;

    LatencyWorld()
    {
        if (!bridge.start()) {
            error = u"the simulator did not start: "_s + bridge.errorString();
            return;
        }
        const vantrelisk::sim::Credentials paired = bridge.pair();
        pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
            pellanor::toStdString(bridge->bridgeId()), "Bench", pellanor::toStdString(bridge.hostAndPort()));
        info.certificateSHA256 = pellanor::toStdString(bridge.certificateSha256());
        connection = std::make_unique<pellanor::BridgeConnection>(info,
            pellanor::BridgeCredentials { .appKey = pellanor::toStdString(paired.username), .clientKey = std::nullopt },
            nullptr, pellanor::Clock::system());
        store = std::make_unique<pellanor::V1Datastore>(connection.get());
        bool loaded = false;
        [](pellanor::V1Datastore &store, bool &loaded) -> QCoro::Task<> {
            co_await store.refresh();
            loaded = true;
        }(*store, loaded);
        QElapsedTimer waited;
        waited.start();
        while (!loaded && waited.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (!loaded || store->snapshot().groups.empty()) {
            error = u"the simulator's classic state could not be read"_s;
            return;
        }
        bridge->setResponseDelay(latencyMs);
    }

    AutomationContext context() { return { connection.get(), store.get(), {} }; }
};

std::unique_ptr<World> madeWorld; // gone before the application object
std::unique_ptr<ScreenWorld> madeScreenWorld;
std::unique_ptr<LatencyWorld> madeLatencyWorld;

LatencyWorld &latencyWorld()
{
    if (!madeLatencyWorld) {
        madeLatencyWorld = std::make_unique<LatencyWorld>();
    }
    return *madeLatencyWorld;
}

// Runs the event loop until `done` holds; false after 20 s.
template <class Done> bool spinUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 20'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

World &world()
{
    if (!madeWorld) {
        madeWorld = std::make_unique<World>();
    }
    return *madeWorld;
}

void BM_ScheduleRows100(benchmark::State &state)
{
    const AutomationContext ctx = world().context();
    std::size_t made = 0;
    for (auto _ : state) {
        made = scheduleRows(ctx, now, zone).size();
    }
    state.counters["schedules"] = double(made);
}
BENCHMARK(BM_ScheduleRows100)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The weekly schedule with a random window, the kind that walks the most days.
void BM_NextRun(benchmark::State &state)
{
    const pellanor::V1Schedule schedule = world().store.schedules()[0];
    for (auto _ : state) {
        benchmark::DoNotOptimize(AutoScheduleMath::nextRun(schedule, now, zone));
    }
}
BENCHMARK(BM_NextRun)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_SearchKeystroke(benchmark::State &state)
{
    const std::vector<ScheduleTableRow> rows = scheduleRows(world().context(), now, zone);
    const QString searches[] = { QStringLiteral("roo"), QStringLiteral("weekd"), QStringLiteral("7") };
    const std::vector<ScheduleSort> order { { ScheduleSortKey::next, true } };
    std::size_t shown = 0;
    std::size_t keystroke = 0;
    for (auto _ : state) {
        shown = filteredSchedules(rows, searches[keystroke++ % 3], order).size();
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One change in the schedule editor: the effective schedule, the summary in words and the validator's findings.
void BM_ScheduleEditorChange(benchmark::State &state)
{
    const AutomationContext ctx = world().context();
    const pellanor::V1Schedule draft = world().store.schedules()[1];
    ScheduleEditing::Fields fields = ScheduleEditing::start(draft, now, zone);
    std::size_t issues = 0;
    for (auto _ : state) {
        fields.time.minute = (fields.time.minute + 1) % 60; // a step of the time picker
        const pellanor::V1Schedule effective = ScheduleEditing::effective(draft, fields, zone);
        benchmark::DoNotOptimize(
            ScheduleText::when(effective.pattern(), now, zone) + ScheduleText::does(ctx, effective.command));
        issues = pellanor::V1Validator::validate(effective, &ctx.store->snapshot(), true, now, zone).size();
    }
    state.counters["issues"] = double(issues);
}
BENCHMARK(BM_ScheduleEditorChange)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One change in the guided rule editor with 250 sensors: the rule, its proposed name, the switch and motion
// pickers' entries and the validator's findings.
void BM_GuidedEditorChange(benchmark::State &state)
{
    const AutomationContext ctx = world().context();
    const pellanor::V1Snapshot &snapshot = ctx.store->snapshot();
    pellanor::V1RuleRecipe recipe { .name = {},
        .trigger = guided::startingTrigger(guided::TriggerKind::button, ctx),
        .checks = {},
        .steps = { guided::defaultStep(guided::StepKind::scene, "1", ctx) } };
    std::size_t issues = 0;
    int group = 0;
    for (auto _ : state) {
        group = group % groupCount + 1;
        recipe.steps[0] = guided::withGroup(recipe.steps[0], id(group), ctx); // another room picked
        recipe.name = guided::suggestedName(recipe, ctx);
        const pellanor::V1Rule rule = recipe.rule();
        benchmark::DoNotOptimize(guided::sensorEntries(guided::switches(snapshot), "4"));
        benchmark::DoNotOptimize(guided::sensorEntries(guided::motionSensors(snapshot), "1"));
        issues = pellanor::V1Validator::validate(rule, &snapshot, true).size();
    }
    state.counters["issues"] = double(issues);
}
BENCHMARK(BM_GuidedEditorChange)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The table with its 100 rows, made and first painted at the screen's size.
void BM_TableFirstPaint(benchmark::State &state)
{
    QWidget window;
    window.resize(1180, 800);
    window.show();
    QCoreApplication::processEvents();
    const AutomationContext ctx = world().context();
    for (auto _ : state) {
        auto table = std::make_unique<ScheduleTable>();
        table->setRows(filteredSchedules(scheduleRows(ctx, now, zone), {}, { ScheduleSort {} }), now);
        bench::showInWindowUntilPainted(window, *table, *table->viewport());
        state.PauseTiming();
        table.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole screen: toolbar, table of 100 schedules, inspector panel, made and first painted in the application's
// window, shown before with a line of text (so the process has its fonts, as it has once any window is drawn), as
// the section host shows a section.
void BM_ScreenFirstPaint(benchmark::State &state)
{
    if (!madeScreenWorld) {
        madeScreenWorld = std::make_unique<ScreenWorld>();
    }
    const ScreenContext context = madeScreenWorld->context();
    QWidget window;
    new QLabel(u"Vantrelisk"_s, &window);
    window.resize(1180, 800);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto screen = std::make_unique<SchedulesView>(context, zone);
        bench::showInWindowUntilPainted(window, *screen, *screen);
        state.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

// One classic group command at 50 ms, the unit of "Try It".
void BM_ClassicCallAt50ms(benchmark::State &state)
{
    LatencyWorld &world = latencyWorld();
    if (!world.error.isEmpty()) {
        state.SkipWithError(world.error.toStdString().c_str());
        return;
    }
    const std::string group = world.context().pickerGroups().front().id;
    pellanor::JSONValue body = JSONObject {};
    body.set("on", JSONValue(true));
    for (auto _ : state) {
        bool answered = false;
        [](pellanor::BridgeConnection &bridge, QString path, JSONValue body, bool &answered) -> QCoro::Task<> {
            try {
                co_await bridge.client().v1("PUT", path, std::move(body));
            } catch (...) {
            }
            answered = true;
        }(*world.connection, u"/groups/"_s + QString::fromStdString(group) + u"/action"_s, body, answered);
        if (!spinUntil([&] { return answered; })) {
            state.SkipWithError("no answer within 20 s");
            return;
        }
    }
}
BENCHMARK(BM_ClassicCallAt50ms)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// "Try It" in the guided editor: eight steps over two rooms, from the press to the result shown.
void BM_TryItEightStepsAt50ms(benchmark::State &state)
{
    LatencyWorld &world = latencyWorld();
    if (!world.error.isEmpty()) {
        state.SkipWithError(world.error.toStdString().c_str());
        return;
    }
    const AutomationContext ctx = world.context();
    const std::vector<pellanor::V1Group> groups = ctx.pickerGroups();
    const std::string first = groups.front().id;
    const std::string second = groups.size() > 1 ? groups[1].id : first;
    using Recipe = pellanor::V1RuleRecipe;
    Recipe recipe { .name = {},
        .trigger = Recipe::DaylightTrigger { true },
        .checks = {},
        .steps = { Recipe::PowerStep { first, true }, Recipe::BrightnessStep { first, 60 },
            Recipe::AdjustStep { first, -10 }, Recipe::PowerStep { second, true },
            Recipe::BrightnessStep { second, 30 }, Recipe::AdjustStep { second, 10 },
            Recipe::PowerStep { first, false }, Recipe::PowerStep { second, false } } };
    AutoRuleGuidedEditor editor(ctx, std::nullopt, std::move(recipe), {}, {});
    std::optional<QString> result;
    for (auto _ : state) {
        editor.tryButton()->click();
        if (!spinUntil([&] { return editor.tryResult().has_value(); })) {
            state.SkipWithError("Try It did not end within 20 s");
            return;
        }
        result = editor.tryResult();
    }
    if (result != u"Ran 8 steps"_s) {
        state.SkipWithError(("Try It ended with " + result.value_or(QString()).toStdString()).c_str());
    }
}
BENCHMARK(BM_TryItEightStepsAt50ms)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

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
    std::printf("\nTargets (medians when repeated), 100 schedules, 250 sensors:\n");
    if (const std::optional<double> seconds = reporter.seconds("BM_ScheduleRows100")) {
        line("rows of 100 schedules", *seconds * 1e3, "ms", 2);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_NextRun")) {
        line("one next run", *seconds * 1e6, "us", 2);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_SearchKeystroke")) {
        line("search and sort per keystroke", *seconds * 1e3, "ms", 0.5);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ScheduleEditorChange")) {
        line("schedule editor per change", *seconds * 1e3, "ms", 0.3);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_GuidedEditorChange")) {
        line("guided rule editor per change, 250 sensors", *seconds * 1e3, "ms", 1);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_TableFirstPaint")) {
        std::printf("%-44s %10.3f ms (for reference)\n", "schedules table built and painted", *seconds * 1e3);
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ScreenFirstPaint")) {
        line("schedules screen built and painted", *seconds * 1e3, "ms", 40);
    }
    const std::optional<double> call = reporter.seconds("BM_ClassicCallAt50ms");
    const std::optional<double> tryIt = reporter.seconds("BM_TryItEightStepsAt50ms");
    if (call && tryIt) {
        std::printf("%-52s %10.3f ms (one classic call at 50 ms: %.3f ms; %.2fx eight of them)\n",
            "Try It, eight steps at 50 ms", *tryIt * 1e3, *call * 1e3, *tryIt / (8 * *call));
    }
    madeLatencyWorld.reset();
    madeScreenWorld.reset();
    madeWorld.reset();
    return 0;
}
