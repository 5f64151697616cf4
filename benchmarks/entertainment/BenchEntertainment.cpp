// The entertainment engine per frame (encode, each ambient effect at 20 channels) and the streamer's timing over
// a real DTLS stream to the bridge simulator at 50 and 60 frames a second, 20 channels, while the main thread is
// stalled for 500 ms at a time. After the run it prints each figure against its target and the ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bridge-sim/EntertainmentEndpoint.h"
#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "pellanor/qt/Text.h"
#include "pellanor/store/BridgeConnection.h"

using namespace pellanor;
using SteadyClock = std::chrono::steady_clock;

namespace
{

const std::string areaID = "2206aab1-ba47-4efe-827d-ba75f0351021";

std::vector<EntertainmentChannelGeometry> twentyChannels()
{
    std::vector<EntertainmentChannelGeometry> channels;
    for (int i = 0; i < 20; ++i) {
        channels.push_back({ .id = i,
            .position = { .x = std::sin(i * 0.7), .y = std::cos(i * 1.3), .z = std::sin(i * 0.2) },
            .memberCount = 1,
            .serviceIDs = {} });
    }
    return channels;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figure
{
    std::string name;
    double value;
    double target;
    const char *unit;
};
std::vector<Figure> figures;

void BM_EncodeFrame(benchmark::State &state)
{
    EntertainmentStreamer streamer(areaID, twentyChannels(), std::make_shared<SolidColorRenderer>(RGB { 0.3, 0.6, 0.9 }),
        50, state.range(0) ? HueStreamColorSpace::xyBrightness : HueStreamColorSpace::rgb);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(streamer.produceFrame(1.0, 0.02));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
    }
    figures.push_back({ state.range(0) ? "render, convert (xy) and encode" : "render and encode (RGB)", median(samples),
        20, "us" });
}
BENCHMARK(BM_EncodeFrame)->Arg(0)->Arg(1);

void BM_AmbientEffect(benchmark::State &state)
{
    const AmbientEffect effect = allAmbientEffects()[std::size_t(state.range(0))];
    AmbientRenderer renderer(effect, {});
    const auto channels = twentyChannels();
    double time = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(renderer.render({ .time = time, .dt = 0.02, .frame = 0, .channels = channels }));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
        time += 0.02;
    }
    figures.push_back(
        { "ambient " + std::string(rawValue(effect)) + ", 20 channels", median(samples) / 1000, 0.5, "ms" });
}
BENCHMARK(BM_AmbientEffect)->DenseRange(0, 13);

// Records the moment of every frame the stream thread renders.
class TimingRenderer final : public EntertainmentRenderer
{
public:
    std::vector<RGB> render(const EntertainmentFrameContext &context) override
    {
        std::lock_guard lock(mutex);
        ticks.push_back(SteadyClock::now());
        return inner.render(context);
    }
    std::mutex mutex;
    std::vector<SteadyClock::time_point> ticks;
    AmbientRenderer inner { AmbientEffect::plasma, {} };
};

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

void BM_StreamTiming(benchmark::State &state)
{
    const double rate = double(state.range(0));
    for (auto _ : state) {
        vantrelisk::sim::SimulatorFixture sim;
        if (!sim.start()) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        const vantrelisk::sim::Credentials paired = sim.pair();
        BridgeInfo info = BridgeInfo::make(toStdString(sim->bridgeId()), "Bridge", toStdString(sim.hostAndPort()));
        info.certificateSHA256 = toStdString(sim.certificateSha256());
        BridgeConnection connection(
            info, { .appKey = toStdString(paired.username), .clientKey = toStdString(paired.clientKey) });
        connection.connectToBridge();
        if (!waitFor([&] { return connection.status().isConnected() && sim->eventStreamCount() > 0; }, 10'000)) {
            state.SkipWithError("no connection to the simulator");
            return;
        }
        EntertainmentSession session(connection);
        session.setStreamPort(sim->entertainment().port());
        session.setStreamRate(rate);
        auto renderer = std::make_shared<TimingRenderer>();
        auto area = connection.bucket(ResourceType::entertainmentConfiguration).decoded<EntertainmentConfiguration>(areaID);
        auto channels = *area->channels;
        while (channels.size() < 20) {
            EntertainmentChannel extra = channels.front();
            extra.channelId = std::int64_t(channels.size());
            channels.push_back(extra);
        }
        EntertainmentConfiguration wide = *area;
        wide.channels = channels;
        session.start(wide, renderer);
        if (!waitFor([&] { return session.isStreaming(); }, 10'000)) {
            state.SkipWithError("the stream did not start");
            return;
        }
        // Four seconds of streaming with the main thread stalled for 500 ms twice.
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer stall;
        stall.setInterval(1500);
        QObject::connect(&stall, &QTimer::timeout, [] {
            const auto until = SteadyClock::now() + std::chrono::milliseconds(500);
            while (SteadyClock::now() < until) {
            }
        });
        stall.start();
        {
            std::lock_guard lock(renderer->mutex);
            renderer->ticks.clear();
        }
        waitFor([&] { return elapsed.elapsed() >= 4000; }, 5000);
        stall.stop();
        std::vector<SteadyClock::time_point> ticks;
        {
            std::lock_guard lock(renderer->mutex);
            ticks = renderer->ticks;
        }
        const auto framesSent = session.stats().framesSent;
        session.start(wide, renderer); // same area: only the renderer is swapped
        bool stopped = false;
        [](EntertainmentSession *s, bool *done) -> QCoro::Task<> {
            co_await s->stop();
            *done = true;
        }(&session, &stopped);
        waitFor([&] { return stopped; }, 10'000);

        if (ticks.size() < 3) {
            state.SkipWithError("too few frames");
            return;
        }
        const double seconds = std::chrono::duration<double>(ticks.back() - ticks.front()).count();
        const double measured = double(ticks.size() - 1) / seconds;
        std::vector<double> deviations;
        double maxGap = 0;
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double interval = std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count();
            deviations.push_back(std::abs(interval - 1000.0 / rate));
            maxGap = std::max(maxGap, interval);
        }
        std::sort(deviations.begin(), deviations.end());
        const double p99 = deviations[std::min(deviations.size() - 1, std::size_t(double(deviations.size()) * 0.99))];
        state.counters["fps"] = measured;
        state.counters["p99_dev_ms"] = p99;
        state.counters["max_gap_ms"] = maxGap;
        state.counters["frames_sent"] = double(framesSent);
        const std::string hz = std::to_string(int(rate)) + " Hz";
        figures.push_back({ "stream rate error at " + hz, std::abs(measured - rate) / rate * 100, 0.5, "%" });
        figures.push_back({ "p99 send-interval deviation at " + hz, p99, 2, "ms" });
        figures.push_back({ "largest gap at " + hz, maxGap, 40, "ms" });
    }
}
BENCHMARK(BM_StreamTiming)->Arg(50)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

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
