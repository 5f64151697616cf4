// The entertainment engine per frame (encode, encode and encrypt over DTLS, each ambient effect, audio mode and
// screen sync at 20 channels, screen analysis, one FFT analysis and its allocations, the screen's downscale and
// X11 capture) and the streamer's timing over a real DTLS stream to the bridge simulator at 50 and 60 frames a
// second, 20 channels, while the main thread is stalled for 500 ms at a time: with real-time scheduling as this
// process's rights grant it, as an ordinary user (no CAP_SYS_NICE, no RLIMIT_RTPRIO) without any grant, and as an
// ordinary user asking RealtimeKit: the system's own where the system bus offers it, as the program asks it, else
// a stand-in on a bus of the benchmark's own that grants what it is asked as the real one does. Each row is
// labelled with the scheduling its stream thread really ran under, read back from the kernel. After the run it
// prints each figure against its target and the ratio, and which scheduling each stream had.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QProcess>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bridge-sim/EntertainmentEndpoint.h"
#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/entertainment/AudioAnalysis.h"
#include "pellanor/entertainment/AudioReactive.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/entertainment/HueDTLSConnection.h"
#include "pellanor/entertainment/ScreenSync.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "platform/RealtimeKit.h"
#include "platform/RealtimeKitRights.h"
#include "platform/X11ScreenGrabber.h"
#include "support/CountedAllocations.h"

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
// By name: Google Benchmark runs each function more than once, and the last (longest) run counts.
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

bool waitFor(const std::function<bool()> &condition, int ms);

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
    record(state.range(0) ? "render, convert (xy) and encode" : "render and encode (RGB)", median(samples),
        20, "us");
}
BENCHMARK(BM_EncodeFrame)->Arg(0)->Arg(1);

// A frame as the stream thread sends it: rendered, encoded, encrypted by DTLS and handed to the socket, over a
// handshaken connection to the simulator's endpoint.
void BM_EncodeAndEncryptFrame(benchmark::State &state)
{
    vantrelisk::sim::SimulatorFixture sim;
    if (!sim.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const QString applicationID = QStringLiteral("8d3f1c52-0b8e-4a3f-9c1e-5a2b7d9e4f10");
    const QString clientKey = QStringLiteral("3f2a9c8d7e6b5a4f3e2d1c0b9a8f7e6d");
    sim->entertainment().action(QString::fromStdString(areaID), QStringLiteral("start"), applicationID, clientKey);
    HueDTLSConnection connection(QStringLiteral("127.0.0.1"), sim->entertainment().port());
    bool connected = false;
    bool finished = false;
    [](HueDTLSConnection *c, QString id, QString key, bool *ok, bool *done) -> QCoro::Task<> {
        try {
            co_await c->connect(id, key, std::chrono::milliseconds(5000));
            *ok = true;
        } catch (const HueDTLSConnection::ConnectError &) {
        }
        *done = true;
    }(&connection, applicationID, clientKey, &connected, &finished);
    waitFor([&] { return finished; }, 10'000);
    if (!connected) {
        state.SkipWithError("no DTLS connection to the simulator");
        return;
    }
    EntertainmentStreamer streamer(areaID, twentyChannels(),
        std::make_shared<SolidColorRenderer>(RGB { 0.3, 0.6, 0.9 }), 50, HueStreamColorSpace::rgb);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        const EntertainmentStreamer::Frame frame = streamer.produceFrame(1.0, 0.02);
        connection.send(frame.datagram);
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
        if (samples.size() % 256 == 0) {
            QCoreApplication::processEvents(); // the endpoint reads what arrived
        }
    }
    connection.cancel();
    record("render, encode, encrypt and send (RGB)", median(samples), 20, "us");
}
BENCHMARK(BM_EncodeAndEncryptFrame);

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
    record("ambient " + std::string(rawValue(effect)) + ", 20 channels", median(samples) / 1000, 0.5, "ms");
}
BENCHMARK(BM_AmbientEffect)->DenseRange(0, 13);

void BM_AudioAnalysis(benchmark::State &state)
{
    AudioSpectrumAnalyzer analyzer;
    std::vector<float> hop(512);
    for (std::size_t i = 0; i < hop.size(); ++i) {
        hop[i] = float(0.4 * std::sin(double(i) * 0.07) + 0.2 * std::sin(double(i) * 0.9));
    }
    for (int i = 0; i < 8; ++i) {
        analyzer.process(hop, 1.0 + i * 0.01); // fills the ring
    }
    double time = 2;
    std::vector<double> samples;
    samples.reserve(1 << 22);
    std::size_t allocated = 0;
    for (auto _ : state) {
        // One hop of 512 samples is exactly one analysis.
        const std::size_t before = vantrelisk::bench::allocationCount();
        const auto began = SteadyClock::now();
        analyzer.process(hop, time);
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
        allocated += vantrelisk::bench::allocationCount() - before;
        time += 0.01;
    }
    record("one FFT analysis (2048, 16 bands)", median(samples), 50, "us");
    record("allocations per FFT analysis", double(allocated) / double(state.iterations()), 0, "");
}
BENCHMARK(BM_AudioAnalysis);

void BM_AudioReactive(benchmark::State &state)
{
    const AudioReactiveMode mode = allAudioReactiveModes()[std::size_t(state.range(0))];
    AudioFeatures features { .bands = std::vector<double>(16, 0.5), .bass = 0.6, .mid = 0.4, .treble = 0.3,
        .level = 0.7, .rms = 0.2, .isBeat = false, .beatCount = 0, .bpm = 120, .timestamp = 1 };
    AudioReactiveRenderer renderer(AudioReactiveSettings { .mode = mode }, [&features] { return features; });
    const auto channels = twentyChannels();
    double time = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        features.beatCount = std::int64_t(time * 2); // two beats a second keep waves alive
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(renderer.render({ .time = time, .dt = 0.02, .frame = 0, .channels = channels }));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
        time += 0.02;
    }
    record("audio " + std::string(rawValue(mode)) + ", 20 channels", median(samples) / 1000, 0.5, "ms");
}
BENCHMARK(BM_AudioReactive)->DenseRange(0, 4);

void BM_ScreenAnalysis(benchmark::State &state)
{
    const int width = 128, height = 72;
    std::vector<unsigned char> frame(std::size_t(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &frame[std::size_t((y * width + x) * 4)];
            const bool bar = y < 9 || y >= 63;
            p[0] = bar ? 0 : std::uint8_t(x * 2);
            p[1] = bar ? 0 : std::uint8_t(y * 3);
            p[2] = bar ? 0 : std::uint8_t(255 - x);
        }
    }
    const auto channels = twentyChannels();
    const ScreenColorAnalyzer::PixelReader pixel
        = [&](int x, int y) { return ScreenColorAnalyzer::bgraPixel(frame.data(), width * 4, x, y); };
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(ScreenColorAnalyzer::analyse(width, height, channels, true, {}, pixel));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
    }
    record("128x72 screen analysis, 20 channels", median(samples) / 1000, 0.2, "ms");

    ScreenSyncRenderer renderer({});
    renderer.submit(std::vector<RGB>(20, RGB { 0.4, 0.5, 0.6 }), ScreenRegion::full(), systemUptime());
    samples.clear();
    for (int i = 0; i < 2000; ++i) {
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(renderer.render({ .time = i * 0.02, .dt = 0.02, .frame = i, .channels = channels }));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
    }
    record("screen sync render, 20 channels", median(samples) / 1000, 0.5, "ms");
}
BENCHMARK(BM_ScreenAnalysis);

// Reading a 1920 × 1080 screen and averaging it down to 128 × 72: the downscale alone always, the whole grab
// where an X display is reachable ($DISPLAY, for instance an Xvfb of that size).
void BM_ScreenCapture(benchmark::State &state)
{
    std::vector<unsigned char> screen(std::size_t(1920 * 1080 * 4));
    for (std::size_t i = 0; i < screen.size(); ++i) {
        screen[i] = std::uint8_t(i * 2654435761u >> 24);
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(vantrelisk::downscale(screen.data(), 1920 * 4, 1920, 1080, 128, 72));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
    }
    record("downscale 1920x1080 to 128x72", median(samples) / 1000, 4, "ms");

    vantrelisk::X11ScreenGrabber grabber;
    if (grabber.open() || grabber.rootGeometry().width() < 1920 || grabber.rootGeometry().height() < 1080) {
        return;
    }
    samples.clear();
    for (int i = 0; i < 200; ++i) {
        const auto began = SteadyClock::now();
        benchmark::DoNotOptimize(grabber.grab(QRect(0, 0, 1920, 1080)));
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - began).count());
    }
    record("X11 capture and downscale of 1920x1080", median(samples) / 1000, 4, "ms");
}
BENCHMARK(BM_ScreenCapture);

// How the stream thread may come to real-time scheduling.
enum class Scheduling
{
    rights = 0, // whatever this process's rights give (root: granted by the scheduler)
    ordinaryUser = 1, // neither CAP_SYS_NICE nor an RLIMIT_RTPRIO, and nobody to ask
    ordinaryUserWithRealtimeKit = 2, // the same, asking a RealtimeKit
};

const char *schedulingName(Scheduling scheduling)
{
    switch (scheduling) {
    case Scheduling::rights:
        return "with this process's rights";
    case Scheduling::ordinaryUser:
        return "as an ordinary user";
    case Scheduling::ordinaryUserWithRealtimeKit:
        return "as an ordinary user asking RealtimeKit";
    }
    return "";
}

std::vector<std::string> schedulingSeen; // "<case>: <what the stream thread ran under>" as each stream ran

// The scheduling the calling thread runs under, as the kernel reports it: its policy and priority. Both come from
// the kernel: pthread_getschedparam answers from the thread library's own copy, which a grant made from outside
// (RealtimeKit's sched_setscheduler on the thread id) leaves as it was.
std::string threadScheduling()
{
    const int policy = sched_getscheduler(0);
    sched_param parameters {};
    if (policy < 0 || sched_getparam(0, &parameters) != 0) {
        return "unknown scheduling";
    }
    const std::string priority = " priority " + std::to_string(parameters.sched_priority);
    switch (policy & ~SCHED_RESET_ON_FORK) { // RealtimeKit grants with the flag set
    case SCHED_RR:
        return "round-robin" + priority;
    case SCHED_FIFO:
        return "FIFO" + priority;
    case SCHED_BATCH:
        return "batch, no real-time";
    case SCHED_IDLE:
        return "idle, no real-time";
    default:
        return "normal, no real-time";
    }
}

// RealtimeKit as the desktop runs it (priority at most 20, real-time runs bounded to 200 ms), granting with
// sched_setscheduler from a thread that keeps the rights the streaming thread was started without.
class StandInRealtimeKit final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)

public:
    int maxRealtimePriority() const { return 20; }
    qlonglong rtTimeUSecMax() const { return 200'000; }
    std::atomic<int> granted = 0;

public slots:
    void MakeThreadRealtime(qulonglong thread, uint priority)
    {
        sched_param parameters {};
        parameters.sched_priority = int(priority);
        if (sched_setscheduler(pid_t(thread), SCHED_RR | SCHED_RESET_ON_FORK, &parameters) != 0) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("refused"));
            return;
        }
        ++granted;
    }
};

// A session bus of the benchmark's own with the stand-in RealtimeKit on it, served on a thread started before any
// rights are given up.
class SessionBusRealtimeKit final
{
public:
    SessionBusRealtimeKit()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) {
            return;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_thread.start();
        m_kit->moveToThread(&m_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("bench-rtkit"));
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), m_kit,
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            || !bus.registerService(QStringLiteral("org.freedesktop.RealtimeKit1"))) {
            m_address.clear();
        }
    }
    ~SessionBusRealtimeKit()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-rtkit"));
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-asker"));
        if (m_thread.isRunning()) {
            QMetaObject::invokeMethod(m_kit, [kit = m_kit] { delete kit; }, Qt::BlockingQueuedConnection);
        } else {
            delete m_kit;
        }
        m_thread.quit();
        m_thread.wait();
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    SessionBusRealtimeKit(const SessionBusRealtimeKit &) = delete;
    SessionBusRealtimeKit &operator=(const SessionBusRealtimeKit &) = delete;

    bool isUp() const { return !m_address.isEmpty(); }
    // The program's own client of the service, as main makes it on the system bus.
    std::unique_ptr<vantrelisk::RealtimeKit> client() const
    {
        return std::make_unique<vantrelisk::RealtimeKit>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("bench-asker")));
    }
    int granted() const { return m_kit->granted.load(); }

private:
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    StandInRealtimeKit *m_kit = new StandInRealtimeKit; // lives on m_thread once it runs
};

// Records the moment of every frame the stream thread renders.
class TimingRenderer final : public EntertainmentRenderer
{
public:
    std::vector<RGB> render(const EntertainmentFrameContext &context) override
    {
        const auto now = SteadyClock::now();
        std::lock_guard lock(mutex);
        ticks.push_back(now);
        scheduling = threadScheduling();
        return inner.render(context);
    }
    std::mutex mutex;
    std::vector<SteadyClock::time_point> ticks;
    std::string scheduling = "no frame rendered"; // what the stream thread ran under at its latest frame
    AmbientRenderer inner { AmbientEffect::plasma, {} };
};

// Runs the main thread's event loop as the application does, idle between events (a 5 ms tick rechecks the
// condition): a main thread spinning through processEvents would take a core from the stream thread all along,
// not only during the deliberate stalls.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer recheck;
    recheck.start(5);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return condition();
}

void BM_StreamTiming(benchmark::State &state)
{
    const double rate = double(state.range(0));
    const auto scheduling = Scheduling(state.range(1));
    std::unique_ptr<SessionBusRealtimeKit> kit;
    std::unique_ptr<vantrelisk::RealtimeKit> realtime;
    std::string asked; // which RealtimeKit was asked
    if (scheduling == Scheduling::ordinaryUserWithRealtimeKit) {
        const QString service = QStringLiteral("org.freedesktop.RealtimeKit1");
        QDBusConnection system = QDBusConnection::systemBus();
        QDBusConnectionInterface *bus = system.isConnected() ? system.interface() : nullptr;
        if (bus && (bus->isServiceRegistered(service).value() || bus->activatableServiceNames().value().contains(service))) {
            realtime = std::make_unique<vantrelisk::RealtimeKit>(system); // as main asks it
            asked = "the system's RealtimeKit";
        } else {
            kit = std::make_unique<SessionBusRealtimeKit>();
            if (!kit->isUp()) {
                state.SkipWithError("no RealtimeKit on the system bus, and no bus for a stand-in (dbus-daemon)");
                return;
            }
            realtime = kit->client();
            asked = "a stand-in RealtimeKit on a bus of its own";
        }
    }
    std::string got;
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
        // The stream thread starts with its session: as an ordinary user's when the case says so.
        std::optional<vantrelisk::WithoutRealtimeRights> ordinary;
        if (scheduling != Scheduling::rights) {
            ordinary.emplace();
        }
        EntertainmentSession session(connection, nullptr, nullptr, realtime.get());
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
        ordinary.reset(); // the stream thread has asked by now
        // Four seconds of streaming with the main thread stalled for 500 ms twice.
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer stall;
        stall.setInterval(1500);
        QObject::connect(&stall, &QTimer::timeout, &stall, [] {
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
            got = renderer->scheduling;
            std::string seen = std::to_string(int(rate)) + " Hz " + schedulingName(scheduling) + ": " + got;
            if (!asked.empty()) {
                seen += ", having asked " + asked;
                if (kit) {
                    seen += kit->granted() > 0 ? " (granted)" : " (refused)";
                }
            }
            schedulingSeen.push_back(seen);
            state.SetLabel(got + (asked.empty() ? std::string() : ", asked " + asked));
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
        // Named by what the stream thread ran under, not only by what was asked for.
        const std::string hz = std::to_string(int(rate)) + " Hz " + schedulingName(scheduling) + " (" + got + ")";
        record("stream rate error at " + hz, std::abs(measured - rate) / rate * 100, 0.5, "%");
        record("p99 send-interval deviation at " + hz, p99, 2, "ms");
        record("largest gap at " + hz, maxGap, 40, "ms");
    }
}
BENCHMARK(BM_StreamTiming)
    ->ArgsProduct({ { 50, 60 }, { int(Scheduling::rights), int(Scheduling::ordinaryUser),
                                    int(Scheduling::ordinaryUserWithRealtimeKit) } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-52s %12s %10s %8s\n", "figure (median)", "measured", "target", "ratio");
    for (const Figure &figure : figures) {
        if (figure.target == 0) { // a count that must be none
            std::printf("%-52s %9.0f %2s %7.0f %2s %8s\n", figure.name.c_str(), figure.value, figure.unit, 0.0,
                figure.unit, figure.value == 0 ? "met" : "MISSED");
            continue;
        }
        std::printf("%-52s %9.4f %s %7.3f %s %8.3f\n", figure.name.c_str(), figure.value, figure.unit, figure.target,
            figure.unit, figure.value / figure.target);
    }
    for (const std::string &seen : schedulingSeen) {
        std::printf("stream thread at %s\n", seen.c_str());
    }
    return 0;
}

#include "BenchEntertainment.moc"
