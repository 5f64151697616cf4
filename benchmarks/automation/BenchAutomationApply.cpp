// A switch set-up of 16 rules and two cycle sensors applied to the bridge simulator on loopback, its closing reload
// included, against the same requests replayed one after another by a plain QNetworkAccessManager in the same run:
// what the apply takes beyond the replay, per request, is the library's own share.
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroTask>

#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/MedianReporter.h"

namespace
{

using namespace pellanor;
using vantrelisk::sim::RecordedRequest;
using vantrelisk::sim::SimulatorFixture;

// Turns the event loop until `done` holds or the time is up.
template <class F> bool turnUntil(F done, int ms = 30'000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

template <class T> QCoro::Task<> into(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result)
{
    result->emplace(co_await std::move(task));
}

QCoro::Task<> into(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

std::optional<V1Datastore::ApplyReport> applied(V1Datastore &store, SwitchPlan plan)
{
    auto result = std::make_shared<std::optional<V1Datastore::ApplyReport>>();
    into(store.apply(std::move(plan)), result);
    turnUntil([&] { return result->has_value(); });
    return *result;
}

bool refreshed(V1Datastore &store)
{
    auto done = std::make_shared<bool>(false);
    into(store.refresh(), done);
    return turnUntil([&] { return *done; }) && !store.lastError();
}

// Two scene cycles (5 rules and a sensor each) and hold-to-dim on two buttons with their stops: 16 rules.
SwitchConfiguration sixteenRules()
{
    SwitchConfiguration config { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    for (const std::int64_t button : { 1, 4 }) {
        config.setBinding(SwitchBinding { .button = button,
            .event = ButtonEventKind::shortRelease,
            .timeSlots = { SwitchTimeSlot { .id = {},
                .interval = std::nullopt,
                .actions = { SceneCycle { .group = "1",
                    .scenes = { "Xq3kRb7pLm2nVw8s", "aB4cD9eFgH1iJk2L", "Tz5yU6vW7xQ8rS9t" },
                    .includeOff = false,
                    .resetAfter = 30,
                    .restartWhenOff = true,
                    .stateSensor = std::nullopt } } } } });
    }
    for (const ButtonEventKind event : { ButtonEventKind::initialPress, ButtonEventKind::repeat }) {
        for (const std::int64_t button : { 2, 3 }) {
            config.setBinding(SwitchBinding { .button = button,
                .event = event,
                .timeSlots = { SwitchTimeSlot { .id = {},
                    .interval = std::nullopt,
                    .actions = { SwitchDim { "1", button == 2 ? SwitchCompiler::dimStep : -SwitchCompiler::dimStep } } } } });
        }
    }
    return config;
}

// The simulator, a connection and a classic store; the classic state to return to before each apply.
struct World
{
    SimulatorFixture bridge;
    vantrelisk::sim::Credentials paired;
    ManualClock clock;
    std::unique_ptr<BridgeConnection> connection;
    std::unique_ptr<V1Datastore> store;
    QJsonObject classic;
    QList<RecordedRequest> applyRequests; // what one apply sent, to replay

    bool start()
    {
        if (!bridge.start()) {
            return false;
        }
        paired = bridge.pair();
        BridgeInfo info = BridgeInfo::make(toStdString(bridge->bridgeId()), "Bench", toStdString(bridge.hostAndPort()));
        info.certificateSHA256 = toStdString(bridge.certificateSha256());
        connection = std::make_unique<BridgeConnection>(info,
            BridgeCredentials { .appKey = toStdString(paired.username), .clientKey = std::nullopt }, nullptr, clock);
        store = std::make_unique<V1Datastore>(connection.get());
        classic = bridge->older().ownState();
        return refreshed(*store);
    }

    // Back to the classic state of the start, and the plan against it.
    std::optional<SwitchPlan> reset()
    {
        bridge->older().seed(classic);
        if (!refreshed(*store)) {
            return std::nullopt;
        }
        bridge->clearRequests();
        return SwitchCompiler::plan(sixteenRules(), store->snapshot());
    }
};

std::unique_ptr<World> theWorld; // made in main, gone before the application object

World &world()
{
    return *theWorld;
}

bool goodReport(const std::optional<V1Datastore::ApplyReport> &report)
{
    return report && report->errors.empty() && report->createdRules.size() == 16 && report->createdSensors.size() == 2;
}

int requestsPerApply = 0;

void BM_ApplySixteenRules(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<SwitchPlan> plan = w.reset();
        state.ResumeTiming();
        if (!plan) {
            state.SkipWithError("the classic state could not be read");
            return;
        }
        const std::optional<V1Datastore::ApplyReport> report = applied(*w.store, std::move(*plan));
        state.PauseTiming();
        if (!goodReport(report)) {
            state.SkipWithError("the apply failed");
            return;
        }
        w.applyRequests = w.bridge->requests();
        requestsPerApply = int(w.applyRequests.size());
        state.ResumeTiming();
    }
}

// The same requests, with the same bodies, one after another on one plain manager.
void BM_ReplayPlainRequests(benchmark::State &state)
{
    World &w = world();
    if (w.applyRequests.isEmpty()) {
        state.SkipWithError("no apply to replay");
        return;
    }
    QNetworkAccessManager manager;
    w.bridge.acceptCertificate(manager);
    for (auto _ : state) {
        state.PauseTiming();
        w.bridge->older().seed(w.classic);
        state.ResumeTiming();
        for (const RecordedRequest &recorded : std::as_const(w.applyRequests)) {
            QString path = recorded.path;
            path.replace(vantrelisk::sim::maskedKey, w.paired.username);
            QNetworkRequest request(w.bridge.baseUrl().resolved(QUrl(path)));
            if (!recorded.body.isEmpty()) {
                request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            }
            QNetworkReply *reply = manager.sendCustomRequest(request, recorded.method.toLatin1(), recorded.body);
            turnUntil([reply] { return reply->isFinished(); });
            benchmark::DoNotOptimize(reply->readAll());
            reply->deleteLater();
        }
    }
}

BENCHMARK(BM_ApplySixteenRules)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(10);
BENCHMARK(BM_ReplayPlainRequests)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(10);

void printTargets(const vantrelisk::bench::MedianReporter &reporter)
{
    const double apply = reporter.seconds("BM_ApplySixteenRules").value_or(0.0);
    const double replay = reporter.seconds("BM_ReplayPlainRequests").value_or(0.0);
    const double share = requestsPerApply > 0 ? (apply - replay) / requestsPerApply : 0.0;
    std::printf("\n16 rules and 2 sensors applied on loopback, reload included: %d requests (medians)\n", requestsPerApply);
    std::printf("%-40s %8.2f ms (target < 150 ms) %s\n", "apply:", apply * 1e3, apply < 0.150 ? "met" : "MISSED");
    std::printf("%-40s %8.2f ms (the same requests, plain)\n", "plain replay:", replay * 1e3);
    std::printf("%-40s %8.3f ms (target < 0.5 ms) %s; apply / replay %.2f%s\n", "library's share a request:",
        share * 1e3, share < 0.0005 ? "met" : "MISSED", replay > 0 ? apply / replay : 0.0,
        share < 0 ? " (below the run's noise)" : "");
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    theWorld = std::make_unique<World>();
    if (!theWorld->start()) {
        std::fprintf(stderr, "the simulator or its classic state could not be reached\n");
        return 1;
    }
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTargets(reporter);
    benchmark::Shutdown();
    theWorld.reset();
    return 0;
}
