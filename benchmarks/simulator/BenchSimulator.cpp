// The bridge simulator keeping up with a busy home: light changes on a home of 2,000 lights, as a device reports
// them (the control port's changeResource) and as a client writes them (a PUT to a light). Each change updates the
// light, its rooms' and zones' grouped lights and the home's, and sends their events. Prints the changes per second
// against the target of 5,000 after the run, and how long the whole classic state ("/api/<key>") takes to answer
// over loopback against its target of a second.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/SimulatorFixture.h"
#include "home-gen/HomeGen.h"
#include "support/MedianReporter.h"

using namespace Qt::StringLiterals;
using vantrelisk::sim::BridgeSimulator;

namespace
{

constexpr std::size_t homeLights = 2000;
constexpr double target = 5000;
constexpr double classicStateTarget = 1.0; // seconds

struct Home
{
    QTemporaryDir dir;
    QString stateFile;
    QString error;
};

const Home &home()
{
    static Home *made = [] {
        auto *h = new Home;
        h->stateFile = h->dir.filePath(u"home.json"_s);
        std::string problem;
        const std::string text = vantrelisk::homegen::scaledFixture({ .lights = homeLights }, &problem);
        QFile file(h->stateFile);
        if (text.empty() || !file.open(QIODevice::WriteOnly)) {
            h->error = u"the scaled home could not be written: "_s + QString::fromStdString(problem);
        } else {
            file.write(text.data(), qint64(text.size()));
        }
        return h;
    }();
    return *made;
}

QStringList lightIds(const BridgeSimulator &simulator)
{
    QStringList ids;
    for (const QJsonValue &resource : simulator.resources()) {
        if (resource.toObject().value(u"type"_s) == u"light"_s) {
            ids.append(resource.toObject().value(u"id"_s).toString());
        }
    }
    return ids;
}

QJsonObject change(qint64 i)
{
    return QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, i % 3 != 0 } } },
        { u"dimming"_s, QJsonObject { { u"brightness"_s, double(i % 100) + 0.5 } } } };
}

template <class Apply> void runChanges(benchmark::State &state, Apply apply)
{
    if (!home().error.isEmpty()) {
        state.SkipWithError(home().error.toStdString().c_str());
        return;
    }
    BridgeSimulator::Options options;
    options.stateFile = home().stateFile;
    BridgeSimulator simulator(options);
    if (!simulator.start()) {
        state.SkipWithError(simulator.errorString().toStdString().c_str());
        return;
    }
    const QStringList lights = lightIds(simulator);
    if (qsizetype(lights.size()) < qsizetype(homeLights)) {
        state.SkipWithError("the home has too few lights");
        return;
    }
    qint64 i = 0;
    for (auto _ : state) {
        apply(simulator, lights[i % lights.size()], change(i));
        ++i;
    }
    state.counters["changes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A device reports a change, as the control port's changeResource does it.
void BM_DeviceLightChange(benchmark::State &state)
{
    runChanges(state, [](BridgeSimulator &simulator, const QString &light, const QJsonObject &patch) {
        benchmark::DoNotOptimize(simulator.changeResource(u"light"_s, light, patch));
    });
}
BENCHMARK(BM_DeviceLightChange)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A client writes a light, as a PUT to "/clip/v2/resource/light/<id>" does it.
void BM_ClientLightWrite(benchmark::State &state)
{
    runChanges(state, [](BridgeSimulator &simulator, const QString &light, const QJsonObject &patch) {
        benchmark::DoNotOptimize(simulator.consequences().write(simulator, u"light"_s, light, patch));
    });
}
BENCHMARK(BM_ClientLightWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A client reads the whole classic state over HTTPS, as the Rules and Schedules screens do at load.
void BM_ClassicStateRead(benchmark::State &state)
{
    if (!home().error.isEmpty()) {
        state.SkipWithError(home().error.toStdString().c_str());
        return;
    }
    BridgeSimulator::Options options;
    options.stateFile = home().stateFile;
    vantrelisk::sim::SimulatorFixture bridge(options);
    if (!bridge.start()) {
        state.SkipWithError(bridge.errorString().toStdString().c_str());
        return;
    }
    const QString key = bridge.pair().username;
    QNetworkAccessManager manager;
    bridge.acceptCertificate(manager);
    const QNetworkRequest request(bridge.baseUrl().resolved(QUrl(u"/api/"_s + key)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop; // the simulator answers on this thread
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || !body.startsWith('{')) {
            state.SkipWithError("the classic state was not answered");
            return;
        }
        bytes = std::size_t(body.size());
    }
    state.counters["kB"] = double(bytes) / 1000;
}
BENCHMARK(BM_ClassicStateRead)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nSimulator, %zu lights (medians):\n", homeLights);
    for (const char *name : { "BM_DeviceLightChange", "BM_ClientLightWrite" }) {
        if (const std::optional<double> rate = reporter.counter(name, "changes/s")) {
            std::printf("  %s: %.1f changes/s, %.2fx the target of %.0f/s: %s\n", name, *rate, *rate / target,
                target, *rate >= target ? "met" : "NOT MET");
        }
    }
    if (const std::optional<double> seconds = reporter.seconds("BM_ClassicStateRead")) {
        std::printf("  the whole classic state (%.0f kB): %.3f s, target under %.0f s: %s\n",
            reporter.counter("BM_ClassicStateRead", "kB").value_or(0), *seconds, classicStateTarget,
            *seconds < classicStateTarget ? "met" : "NOT MET");
    }
    return 0;
}
