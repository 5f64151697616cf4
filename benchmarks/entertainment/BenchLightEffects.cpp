// The light effects engine: main-thread time of one cycle on 50 lights, how late cycles start on the system clock,
// the light states a second three effects on ten lights each hand to the simulator, and the quit path's 20 restores
// against a simulator answering after 50 ms that refuses a fourth request in flight. After the run it prints each
// figure against its target and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/BlockingRelease.h"
#include "pellanor/entertainment/LightEffectFrames.h"
#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/store/BridgeConnection.h"

using namespace pellanor;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace
{

struct Figure
{
    std::string name;
    double value;
    double target;
    const char *unit;
};
std::vector<Figure> figures;

void record(std::string name, double value, double target, const char *unit)
{
    for (Figure &figure : figures) {
        if (figure.name == name) {
            figure.value = value;
            return;
        }
    }
    figures.push_back({ std::move(name), value, target, unit });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void spin(std::chrono::milliseconds ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// `count` colour lights "x1"… with their devices.
std::string home(int count)
{
    // Built with a stream: GCC 12 warns falsely about string concatenation here at -O2.
    std::ostringstream json;
    json << "[";
    for (int n = 1; n <= count; ++n) {
        json << (n > 1 ? "," : "") << R"({"id": "x)" << n << R"(", "type": "light", "owner": {"rid": "d)" << n
             << R"(", "rtype": "device"}, "metadata": {"name": "Light )" << n
             << R"("}, "on": {"on": true}, "dimming": {"brightness": 50}, "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "C"},
              "color_temperature": {"mirek": 300, "mirek_valid": false, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}}})";
    }
    json << "]";
    return json.str();
}

std::vector<std::string> ids(int from, int count)
{
    std::vector<std::string> list;
    for (int n = from; n < from + count; ++n) {
        std::ostringstream id;
        id << 'x' << n;
        list.push_back(id.str());
    }
    return list;
}

bool writeHome(const QTemporaryDir &dir, const std::string &json, QString *path)
{
    *path = dir.filePath(QStringLiteral("home.json"));
    QFile file(*path);
    return file.open(QIODevice::WriteOnly) && file.write(json.data(), qint64(json.size())) > 0;
}

// One cycle of a candle on 50 lights: a frame per light handed to the connection's paced writer.
void BM_CycleOn50Lights(benchmark::State &state)
{
    ManualClock clock;
    BridgeConnection connection(BridgeInfo::make("BENCH", "Bench", "127.0.0.1:9"), BridgeCredentials { "key", {} },
        nullptr, clock);
    connection.loadOffline(*JSONValue::parse(home(50))->arrayValue());
    LightEffectsEngine engine(connection, clock, [] { return QDateTime::currentDateTime(); });
    LightEffectConfig config;
    config.kind = LightEffectKind::candle;
    const auto effect = engine.start(config, ids(1, 50));
    clock.advance(0ms);
    const auto step = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(effect->interval()));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        clock.advance(step);
        samples.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - began).count());
        connection.cancelPendingWrites(); // nothing is sent: the next cycle starts from the same queue
    }
    record("main-thread time per cycle, 50 lights", median(samples), 1.0, "ms");
}
BENCHMARK(BM_CycleOn50Lights)->Iterations(200);

// Cycles on the system clock: how much later than its interval each cycle starts.
void BM_CycleDrift(benchmark::State &state)
{
    BridgeConnection connection(BridgeInfo::make("BENCH", "Bench", "127.0.0.1:9"), BridgeCredentials { "key", {} });
    connection.loadOffline(*JSONValue::parse(home(1))->arrayValue());
    LightEffectsEngine engine(connection);
    for (auto _ : state) {
        LightEffectConfig config;
        config.kind = LightEffectKind::disco;
        config.speed = 4;
        const auto effect = engine.start(config, ids(1, 1));
        std::vector<SteadyClock::time_point> starts;
        int seen = 0;
        QObject::connect(effect.get(), &RunningLightEffect::changed, effect.get(), [&] {
            if (effect->updatesSent() != seen) {
                seen = effect->updatesSent();
                starts.push_back(SteadyClock::now());
            }
        });
        spin(3s);
        engine.stop(effect, false);
        std::vector<double> late;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            late.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count()
                - effect->interval() * 1000);
        }
        record("cycle drift (median lateness)", median(late), 10, "ms");
        record("cycle drift (worst lateness)", late.empty() ? 0 : *std::max_element(late.begin(), late.end()), 10,
            "ms");
        connection.cancelPendingWrites();
    }
}
BENCHMARK(BM_CycleDrift)->Iterations(1)->Unit(benchmark::kSecond);

// Three effects on ten lights each, on the system clock, against the simulator: light states a second it takes.
void BM_ThreeEffectsAtTheBridge(benchmark::State &state)
{
    QTemporaryDir dir;
    QString path;
    if (!writeHome(dir, home(30), &path)) {
        state.SkipWithError("no home file");
        return;
    }
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = path;
    vantrelisk::sim::SimulatorFixture sim(options);
    if (!sim.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const vantrelisk::sim::Credentials paired = sim.pair();
    BridgeInfo info = BridgeInfo::make(toStdString(sim->bridgeId()), "Bench", toStdString(sim.hostAndPort()));
    info.certificateSHA256 = toStdString(sim.certificateSha256());
    BridgeConnection connection(info, BridgeCredentials { toStdString(paired.username), std::nullopt });
    connection.loadOffline(*JSONValue::parse(home(30))->arrayValue());
    LightEffectsEngine engine(connection);
    for (auto _ : state) {
        sim->clearRequests();
        const LightEffectKind kinds[] = { LightEffectKind::candle, LightEffectKind::colorWave, LightEffectKind::disco };
        for (int i = 0; i < 3; ++i) {
            LightEffectConfig config;
            config.kind = kinds[i];
            config.speed = i == 2 ? 4 : 1;
            engine.start(config, ids(1 + 10 * i, 10));
        }
        spin(4s); // past the first cycles, which go out together
        const qsizetype before = sim->requests().size();
        const auto began = SteadyClock::now();
        spin(15s);
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - began).count();
        const double rate = double(sim->requests().size() - before) / seconds;
        engine.stopAll();
        spin(200ms);
        record("light states a second, three effects on ten lights", rate, 8, "/s");
    }
}
BENCHMARK(BM_ThreeEffectsAtTheBridge)->Iterations(1)->Unit(benchmark::kSecond);

// The quit path's PUTs, three in flight, to a simulator on a thread of its own answering after 50 ms.
void BM_QuitRestores(benchmark::State &state)
{
    QThread thread;
    auto *inside = new QObject;
    inside->moveToThread(&thread);
    thread.start();
    std::unique_ptr<vantrelisk::sim::SimulatorFixture> sim;
    BridgeInfo info = BridgeInfo::make("BENCH", "Bench", "");
    BridgeCredentials credentials;
    bool started = false;
    QMetaObject::invokeMethod(inside, [&] {
        sim = std::make_unique<vantrelisk::sim::SimulatorFixture>();
        started = sim->start();
        if (started) {
            (*sim)->consequences().setEnabled(true);
            (*sim)->setResponseDelay(50);
            const auto paired = sim->pair();
            credentials.appKey = toStdString(paired.username);
            info = BridgeInfo::make(toStdString((*sim)->bridgeId()), "Bench", toStdString(sim->hostAndPort()));
            info.certificateSHA256 = toStdString(sim->certificateSha256());
        }
    }, Qt::BlockingQueuedConnection);
    std::string light;
    QMetaObject::invokeMethod(inside, [&] {
        for (const QJsonValue &value : (*sim)->resources()) {
            const QJsonObject resource = value.toObject();
            if (resource.value(QStringLiteral("type")).toString() == QStringLiteral("light")) {
                light = toStdString(resource.value(QStringLiteral("id")).toString());
                break;
            }
        }
    }, Qt::BlockingQueuedConnection);
    if (!started || light.empty()) {
        state.SkipWithError("the simulator did not start");
    } else {
        for (auto _ : state) {
            std::vector<BlockingPut> puts;
            for (int i = 0; i < 20; ++i) {
                puts.push_back(BlockingPut { .type = ResourceType::light,
                    .id = light,
                    .body = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } }) });
            }
            const auto began = SteadyClock::now();
            const std::size_t answered = putEachBlocking(info, credentials, std::move(puts),
                LightEffectsEngine::quitRestoresInFlight, LightEffectsEngine::quitRestoreWait);
            record("quit: 20 restores answered, 50 ms latency", std::chrono::duration<double, std::milli>(SteadyClock::now() - began).count(),
                1500, "ms");
            record("quit: restores answered of 20", double(answered), 20, "");
        }
    }
    QMetaObject::invokeMethod(inside, [&] {
        sim.reset();
        delete inside;
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_QuitRestores)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-52s %12s %10s %8s\n", "figure (median)", "measured", "target", "ratio");
    for (const Figure &figure : figures) {
        std::printf("%-52s %9.4f %s %7.3f %s %8.3f\n", figure.name.c_str(), figure.value, figure.unit, figure.target,
            figure.unit, figure.value / figure.target);
    }
    return 0;
}
