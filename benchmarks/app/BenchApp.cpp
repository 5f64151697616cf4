// The application shell, run on the offscreen platform and on xcb under an X server of its own (Xvfb), each figure
// printed after the runs beside its target. Targets: under 400 ms from the start of the process to the first shown
// main window with a remembered bridge; under 120 MB resident with the main window open on the scaled-up home (the
// home fixture grown to 500 lights and 2000 scenes) synced from a bridge; while the bridge reports 1,000 light changes
// a second on a 2,000-light home, the whole program on the Overview under 6 % of a core and on the Event Log under
// 10 %, and each click on a room switch shown within 50 ms, measured both to the switch's paint in the process and, on
// xcb, to the frame the X server holds; the Overview refreshed as often at 2,000 lights as at 500 during those
// changes (the ratio is printed); on the Overview of the 2,000-light home with a sensor in motion and nothing else
// changing, the program under 0.05 % and the X server under 0.1 % beside it; on the biggest home (2,000 lights, 8,000
// scenes), no wait of the window's loop over 50 ms while the first connection builds the Bridge page it reopens on,
// nor during Export Backup… from it.
//
// The click case is also run by hand on a busy machine: two CPU hogs on the same two cores as the program, three runs
// of three windows each, the slowest click of every run under 50 ms. Pick two cores `top` shows little used (here 6
// and 7), then (stress-ng from apt-get):
//   taskset -c 6,7 stress-ng --cpu 2 --taskset 6,7 &
//   for run in 1 2 3; do
//       taskset -c 6,7 build/release/benchmarks/app/BenchApp --benchmark_filter=BM_ProgramClickDuringChanges
//   done
//   kill %1
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/MemoryRelief.h"
#include "app/RootView.h"
#include "features/home/overview/HomeSensorStrip.h"
#include "features/home/overview/OverviewView.h"
#include "features/system/bridge/BridgeSettingsView.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "platform/AvahiServiceBrowser.h"
#include "shell/AppModel.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/Platforms.h"
#include "support/ScreenBench.h"
#include "support/SwitchPaints.h"
#include "support/TemporaryProfile.h"

namespace
{

using Clock = std::chrono::steady_clock;

Clock::time_point processStart;

// Everything the program builds at start, on a temporary profile that remembers one bridge, with the desktop's
// mDNS browser. The bridge's address answers nothing, so its connection keeps retrying in the background as an
// unreachable bridge would.
struct Program : vantrelisk::bench::TemporaryProfile
{
    vantrelisk::LaunchServices services;
    std::unique_ptr<vantrelisk::AppModel> model;
    std::unique_ptr<vantrelisk::AppContext> context;
    std::unique_ptr<vantrelisk::MemoryRelief> memoryRelief;
    std::unique_ptr<vantrelisk::MainWindow> window;
    // Every feature's screens, as the program registers them; without them each section shows its placeholder.
    bool withScreens = false;
    pellanor::AppSupport support { folder.filePath(QStringLiteral("support")) };

    explicit Program(
        const pellanor::BridgeInfo &info = pellanor::BridgeInfo::make("001788FFFE5A1B2C", "Hue Bridge", "127.0.0.1:9"),
        const pellanor::BridgeCredentials &key = { .appKey = "key", .clientKey = std::nullopt })
    {
        registry.upsert(info);
        credentials.save(key, pellanor::toQString(info.id));
    }

    // The start-up steps of the program, up to the first paint of the main window.
    void start()
    {
        model = std::make_unique<vantrelisk::AppModel>(vantrelisk::AppModel::Dependencies { .settings = &settings,
            .registry = &registry,
            .credentials = &credentials,
            .sensorHistory = &sensorHistory,
            .clock = &pellanor::Clock::system(),
            .discovery = std::make_unique<pellanor::BridgeDiscovery>(
                [] { return std::make_unique<vantrelisk::AvahiServiceBrowser>(); }) });
        context = std::make_unique<vantrelisk::AppContext>(*model, pellanor::Clock::system());
        if (withScreens) {
            vantrelisk::registerFeatureScreens(context->registry, support, sensorHistory);
        }
        memoryRelief = std::make_unique<vantrelisk::MemoryRelief>(*model);
        window = std::make_unique<vantrelisk::MainWindow>(*context, services);
        vantrelisk::bench::FirstPaint paint;
        window->installEventFilter(&paint);
        window->show();
        model->load();
        while (!paint.painted || !window->rootView()->splitView()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window->removeEventFilter(&paint);
    }
};

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// From the start of the process: the program's first start, cold. Measured once.
void BM_ProcessStartToFirstWindow(benchmark::State &state)
{
    for (auto _ : state) {
        Program program;
        program.start();
        const auto elapsed = std::chrono::duration<double>(Clock::now() - processStart);
        state.SetIterationTime(elapsed.count());
        state.counters["first_window_ms"] = elapsed.count() * 1000.0;
    }
}
BENCHMARK(BM_ProcessStartToFirstWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Later starts in the same process: the program's own share, without the system's first-use costs.
void BM_StartToFirstWindow(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<Program>();
        state.ResumeTiming();
        program->start();
        state.PauseTiming();
        program.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstWindow)->Unit(benchmark::kMillisecond);

// A bridge-sim program serving the scaled-up home, with a key for it.
struct ServedHome
{
    vantrelisk::homegen::Options options { .lights = 500, .scenes = 2000, .seed = 1 };
    QTemporaryDir folder;
    QProcess simulator;
    pellanor::BridgeInfo info;
    std::string key;
    std::string error;

    bool start()
    {
        const QString stateFile = folder.filePath(QStringLiteral("home.json"));
        // Made in a child process, so that building the large home leaves nothing in this one's heap.
        const pid_t child = fork();
        if (child == 0) {
            std::string why;
            const std::string text = vantrelisk::homegen::scaledFixture(options, &why);
            std::ofstream(stateFile.toStdString(), std::ios::binary) << text;
            _exit(text.empty() ? 1 : 0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "the scaled home could not be made";
            return false;
        }
        simulator.start(QStringLiteral(BRIDGE_SIM_PROGRAM), { QStringLiteral("--state"), stateFile });
        if (!simulator.waitForReadyRead(20'000)) {
            error = "bridge-sim did not start";
            return false;
        }
        const QJsonObject ready = QJsonDocument::fromJson(simulator.readLine()).object();
        const int port = ready.value(QStringLiteral("port")).toInt();
        control = ready.value(QStringLiteral("controlPort")).toInt();
        info = pellanor::BridgeInfo::make(pellanor::toStdString(ready.value(QStringLiteral("bridgeId")).toString()),
            "Hue Bridge", "127.0.0.1:" + std::to_string(port), "BSB002");
        info.certificateSHA256 = pellanor::toStdString(ready.value(QStringLiteral("certificateSha256")).toString());

        key = command(R"({"command":"addApplicationKey","devicetype":"bench"})")
                  .value(QStringLiteral("username"))
                  .toString()
                  .toStdString();
        if (key.empty()) {
            error = "bridge-sim gave no key";
            return false;
        }
        return true;
    }

    // A command to the simulator's control port, and its answer.
    QJsonObject command(const QByteArray &body)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(control)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = network.post(request, body);
        while (!reply->isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer;
    }

    int control = 0;

    ~ServedHome()
    {
        simulator.kill();
        simulator.waitForFinished(5000);
    }
};

// The main window open on the scaled-up home, synced over HTTPS from the simulator: what stays resident.
void BM_ResidentWithScaledHome(benchmark::State &state)
{
    ServedHome home;
    if (!home.start()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    for (auto _ : state) {
        const double before = residentMegabytes();
        Program program(home.info, pellanor::BridgeCredentials { .appKey = home.key, .clientKey = std::nullopt });
        program.start();
        pellanor::BridgeConnection *bridge = program.model->current();
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!bridge->lastFullSync() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!bridge->lastFullSync()) {
            state.SkipWithError("the home did not sync");
            return;
        }
        // The section is built and drawn, and the freed sync buffers handed back.
        const auto settle = Clock::now() + vantrelisk::MemoryRelief::settleTime + std::chrono::milliseconds(300);
        while (Clock::now() < settle) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.counters["before_MB"] = before;
        state.counters["resident_MB"] = residentMegabytes();
        state.counters["lights"] = double(bridge->lights()->size());
        state.counters["scenes"] = double(bridge->bucket(pellanor::ResourceType::scene).count());
    }
}
BENCHMARK(BM_ResidentWithScaledHome)->Iterations(1)->Unit(benchmark::kMillisecond);

// The event loop for that long, asleep while there is nothing to do.
void runFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The whole program with its main window on the Overview of a home synced from the simulator: every feature's
// screens registered, the stream connected and the Overview built and drawn. `error` says what went wrong.
struct ProgramOnOverview
{
    ServedHome home;
    std::unique_ptr<Program> program;
    std::string error;

    explicit ProgramOnOverview(std::size_t lights)
    {
        home.options = vantrelisk::homegen::Options { .lights = lights, .scenes = lights * 4, .seed = 1 };
        if (!home.start()) {
            error = home.error;
            return;
        }
        program = std::make_unique<Program>(
            home.info, pellanor::BridgeCredentials { .appKey = home.key, .clientKey = std::nullopt });
        program->withScreens = true;
        program->start();
        pellanor::BridgeConnection *bridge = program->model->current();
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while ((!bridge->lastFullSync() || !bridge->status().isConnected()) && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!bridge->lastFullSync() || !bridge->status().isConnected()) {
            error = "the home did not sync";
            return;
        }
        if (program->model->selectedSection()) {
            program->model->setSelectedSection(vantrelisk::AppSection::overview);
        }
        runFor(std::chrono::milliseconds(1500)); // the Overview built and drawn
        // The views the sync replaced go once control is back in the program's own loop, which never runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (shown("vantrelisk::OverviewView") != 1) {
            error = "the window shows no Overview";
        }
    }

    int shown(const char *className) const
    {
        int count = 0;
        for (QWidget *widget : program->window->findChildren<QWidget *>()) {
            count += widget->isVisible() && widget->inherits(className) ? 1 : 0;
        }
        return count;
    }
    pellanor::BridgeConnection &bridge() const { return *program->model->current(); }
};

// Each window of changes or of idle is this long: shorter ones leave out what comes round only now and then.
constexpr int windowSeconds = 10;

// `ms` of the event loop, started with a burst of changes at 1,000 a second over the whole window.
double stormWindow(ServedHome &home, std::chrono::milliseconds settle = std::chrono::milliseconds(200))
{
    const vantrelisk::bench::ProfiledSpan profiled;
    const double cpu = vantrelisk::bench::processSeconds();
    home.command(QByteArrayLiteral(R"({"command":"burst","count":)") + QByteArray::number(windowSeconds * 1000)
        + QByteArrayLiteral(R"(,"perSecond":1000})"));
    runFor(std::chrono::milliseconds(windowSeconds * 1000) + settle); // the changes and what the last of them redraw
    return vantrelisk::bench::processSeconds() - cpu;
}

// The first second fills what the store and the screens keep from one change to the next.
void warmUp(ProgramOnOverview &shown)
{
    shown.home.command(R"({"command":"burst","count":1000,"perSecond":1000})");
    runFor(std::chrono::milliseconds(1300));
}

// The whole program on the Overview of a 2,000-light home (8,000 scenes) while the simulator changes 1,000 lights a
// second over the event stream: the process's CPU time for each second of changes, the stream's reading, the
// store, every watcher and all the window's widgets included.
void BM_ProgramDuringChanges(benchmark::State &state)
{
    ProgramOnOverview shown(std::size_t(state.range(0)));
    if (!shown.error.empty()) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    warmUp(shown);
    const double server = vantrelisk::bench::xServerSeconds().value_or(0);
    for (auto _ : state) {
        state.SetIterationTime(stormWindow(shown.home) / windowSeconds);
    }
    if (const std::optional<double> now = vantrelisk::bench::xServerSeconds()) {
        state.counters["xserver_percent"] = (*now - server) / double(state.iterations() * windowSeconds) * 100;
    }
    state.counters["lights"] = double(shown.bridge().lights()->size());
}
BENCHMARK(BM_ProgramDuringChanges)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same storm with the Event Log shown in place of the Overview, following every event as it is recorded.
void BM_ProgramEventLogDuringChanges(benchmark::State &state)
{
    ProgramOnOverview shown(std::size_t(state.range(0)));
    if (!shown.error.empty()) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    shown.program->model->setSelectedSection(vantrelisk::AppSection::events);
    runFor(std::chrono::milliseconds(1000));
    if (shown.shown("vantrelisk::EventLogView") != 1) {
        state.SkipWithError("the window shows no Event Log");
        return;
    }
    warmUp(shown);
    for (auto _ : state) {
        state.SetIterationTime(stormWindow(shown.home) / windowSeconds);
    }
}
BENCHMARK(BM_ProgramEventLogDuringChanges)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// On xcb: from a click on a switch until the X server holds its new frame. After each paint of the switch in the
// state clicked for, the switch's pixels are read back through the program's own connection, which the server
// answers only after the frames the program sent before; the click is shown once they differ from those read before
// it. A read that finds the old pixels is tried again at the next turn of the loop.
class DisplayedSwitch final : public QObject
{
public:
    explicit DisplayedSwitch(vantrelisk::PowerToggle &power)
        : m_power(power)
    {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            m_connection = x11->connection();
        }
        power.installEventFilter(this);
    }

    bool available() const { return m_connection != nullptr; }
    // Before the click is sent: what the server shows now.
    void clicking()
    {
        if (!m_connection) {
            return;
        }
        m_before = pixels();
        m_wanted = !m_power.isOn();
        m_since.start();
    }
    std::vector<double> latencies; // seconds

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_wanted && m_power.isOn() == *m_wanted && !m_checking) {
            m_checking = true;
            // The backing store is flushed after the paints of this turn; the read goes out after that.
            QMetaObject::invokeMethod(this, &DisplayedSwitch::check, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void check()
    {
        m_checking = false;
        if (!m_wanted) {
            return;
        }
        if (pixels() != m_before) {
            latencies.push_back(double(m_since.nsecsElapsed()) / 1e9);
            m_wanted.reset();
            return;
        }
        m_checking = true;
        QTimer::singleShot(0, this, &DisplayedSwitch::check);
    }

    std::vector<std::uint8_t> pixels() const
    {
        QWidget *window = m_power.window();
        const QPoint at = m_power.mapTo(window, QPoint());
        const qreal ratio = window->devicePixelRatioF();
        const xcb_get_image_cookie_t cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
            xcb_window_t(window->windowHandle()->winId()), std::int16_t(at.x() * ratio), std::int16_t(at.y() * ratio),
            std::uint16_t(m_power.width() * ratio), std::uint16_t(m_power.height() * ratio), ~0U);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply) {
            return {};
        }
        const std::uint8_t *data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> bytes(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return bytes;
    }

    vantrelisk::PowerToggle &m_power;
    xcb_connection_t *m_connection = nullptr;
    std::vector<std::uint8_t> m_before;
    std::optional<bool> m_wanted;
    bool m_checking = false;
    QElapsedTimer m_since;
};

// The user switches a room on the Overview during the storm, five times a second: from each click to the switch
// painted in its new state. The median of a window's clicks is the iteration's time; the slowest is reported beside
// it, as every click must be shown in time.
void BM_ProgramClickDuringChanges(benchmark::State &state)
{
    ProgramOnOverview shown(std::size_t(state.range(0)));
    if (!shown.error.empty()) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    vantrelisk::PowerToggle *power = nullptr;
    for (auto *candidate :
        shown.program->window->findChildren<vantrelisk::PowerToggle *>(QStringLiteral("homeGroupPower"))) {
        if (candidate->isVisible()) {
            power = candidate;
            break;
        }
    }
    if (!power) {
        state.SkipWithError("no room switch shown");
        return;
    }
    vantrelisk::bench::SwitchPaints paints(*power);
    DisplayedSwitch displayed(*power);
    warmUp(shown);
    std::vector<double> all;
    std::vector<double> shownAll;
    std::vector<double> slowestOfWindows;
    for (auto _ : state) {
        paints.latencies.clear();
        displayed.latencies.clear();
        QTimer clicks;
        clicks.setInterval(200);
        QObject::connect(&clicks, &QTimer::timeout, &clicks, [&] {
            if (!paints.waiting()) {
                displayed.clicking();
                paints.clicked();
            }
        });
        clicks.start();
        (void)stormWindow(shown.home);
        clicks.stop();
        const std::optional<double> median = vantrelisk::bench::median(paints.latencies);
        if (!median || paints.latencies.size() < std::size_t(windowSeconds * 4)) {
            state.SkipWithError("the switch was not repainted after its clicks");
            return;
        }
        all.insert(all.end(), paints.latencies.begin(), paints.latencies.end());
        shownAll.insert(shownAll.end(), displayed.latencies.begin(), displayed.latencies.end());
        slowestOfWindows.push_back(*std::max_element(paints.latencies.begin(), paints.latencies.end()) * 1e3);
        state.SetIterationTime(*median);
    }
    state.counters["clicks"] = double(all.size());
    state.counters["slowest_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end()) * 1e3;
    for (std::size_t window = 0; window < slowestOfWindows.size(); ++window) {
        state.counters["slowest_ms_" + std::to_string(window + 1)] = slowestOfWindows[window];
    }
    if (displayed.available()) {
        state.counters["on_display_clicks"] = double(shownAll.size());
        state.counters["on_display_median_ms"] = vantrelisk::bench::median(shownAll).value_or(0) * 1e3;
        state.counters["on_display_slowest_ms"]
            = shownAll.empty() ? 0 : *std::max_element(shownAll.begin(), shownAll.end()) * 1e3;
    }
}
BENCHMARK(BM_ProgramClickDuringChanges)->Arg(2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The Overview during the storm at 500 and at 2,000 lights (four scenes a light): how many times a second it
// refreshes, and the process's share of a core. Its watcher rests in proportion to what a refresh costs, so a refresh
// whose cost grows with the home shows as fewer refreshes on the larger one.
void BM_ProgramOverviewRefreshesDuringChanges(benchmark::State &state)
{
    ProgramOnOverview shown(std::size_t(state.range(0)));
    if (!shown.error.empty()) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    vantrelisk::OverviewView *overview = nullptr;
    for (auto *candidate : shown.program->window->findChildren<vantrelisk::OverviewView *>()) {
        overview = candidate->isVisible() ? candidate : overview;
    }
    if (!overview) {
        state.SkipWithError("no Overview shown");
        return;
    }
    warmUp(shown);
    const int before = overview->refreshCount();
    for (auto _ : state) {
        state.SetIterationTime(stormWindow(shown.home) / windowSeconds);
    }
    state.counters["refreshes_per_s"]
        = double(overview->refreshCount() - before) / double(state.iterations() * windowSeconds);
    state.counters["lights"] = double(shown.bridge().lights()->size());
}
BENCHMARK(BM_ProgramOverviewRefreshesDuringChanges)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The whole program on the Overview of the 2,000-light home with nothing changing but a motion sensor that reports
// motion (as the home fixture's does): its chip pulses. The process's share of a core, and on xcb the X server's
// beside it; and what the widgets paint meanwhile, which should be the pulsing symbol alone.
void BM_ProgramIdleWithMotion(benchmark::State &state)
{
    ProgramOnOverview shown(std::size_t(state.range(0)));
    if (!shown.error.empty()) {
        state.SkipWithError(shown.error.c_str());
        return;
    }
    int pulsing = 0;
    for (const vantrelisk::HomeSensorChip *chip : shown.program->window->findChildren<vantrelisk::HomeSensorChip *>()) {
        pulsing += chip->isVisible() && chip->isPulsing() ? 1 : 0;
    }
    if (pulsing == 0) {
        state.SkipWithError("no sensor chip pulses");
        return;
    }
    runFor(std::chrono::milliseconds(500));
    double wallSeconds = 0;
    double serverSeconds = 0;
    std::optional<double> server;
    vantrelisk::bench::PaintCount painted;
    for (auto _ : state) {
        const vantrelisk::bench::ProfiledSpan profiled;
        const auto wall = Clock::now();
        const double cpu = vantrelisk::bench::processSeconds();
        server = vantrelisk::bench::xServerSeconds();
        runFor(std::chrono::milliseconds(windowSeconds * 1000));
        const double spent = std::chrono::duration<double>(Clock::now() - wall).count();
        state.SetIterationTime((vantrelisk::bench::processSeconds() - cpu) / spent);
        wallSeconds += spent;
        if (server) {
            serverSeconds += vantrelisk::bench::xServerSeconds().value_or(*server) - *server;
        }
    }
    state.counters["pulsing_chips"] = pulsing;
    state.counters["paints_per_s"] = double(painted.paints) / wallSeconds;
    state.counters["painted_px_per_s"] = painted.pixels / wallSeconds;
    if (server) {
        state.counters["xserver_percent"] = serverSeconds / wallSeconds * 100;
    }
}
BENCHMARK(BM_ProgramIdleWithMotion)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The turns of the window's loop, timed by a precise 1-ms timer: the longest wait between two, since a mark.
class LoopGaps final : public QObject
{
public:
    LoopGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
        mark();
        m_timer.start();
    }
    void mark()
    {
        m_last = Clock::now();
        m_longest = 0;
    }
    double longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

// The biggest home (2,000 lights, 8,000 scenes): the program's first connection to it, on a profile that reopens on
// the Bridge page, then Export Backup… from that page. Each figure is the longest the window's loop waited: from the
// end of the first full sync until the page has been built and drawn (a second later), and from the export's start
// until its file is written.
void BM_BiggestHomeOnBridgePage(benchmark::State &state)
{
    ServedHome home;
    home.options = vantrelisk::homegen::Options { .lights = 2000, .scenes = 8000, .seed = 1 };
    if (!home.start()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    QTemporaryDir saved;
    double pageStall = 0;
    double exportStall = 0;
    double exportMs = 0;
    for (auto _ : state) {
        Program program(home.info, pellanor::BridgeCredentials { .appKey = home.key, .clientKey = std::nullopt });
        program.withScreens = true;
        program.settings.setValue(QStringLiteral("VRKSection"), QStringLiteral("bridge"));
        LoopGaps gaps;
        program.start();
        pellanor::BridgeConnection *bridge = program.model->current();
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (!bridge->lastFullSync() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        gaps.mark();
        vantrelisk::BridgeSettingsView *page = nullptr;
        {
            const vantrelisk::bench::ProfiledSpan profiled;
            while (!(page && page->isVisible()) && Clock::now() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                page = program.window->findChild<vantrelisk::BridgeSettingsView *>();
            }
            if (!page || !page->isVisible()) {
                state.SkipWithError("the window shows no Bridge page");
                return;
            }
            runFor(std::chrono::milliseconds(1000));
        }
        pageStall = gaps.longestMs();

        const QString path = saved.filePath(QStringLiteral("backup.json"));
        QFile::remove(path);
        page->setSaveChooser([path](const QString &, std::function<void(std::optional<QString>)> chosen) {
            chosen(path);
        });
        gaps.mark();
        const auto started = Clock::now();
        page->exportBackup();
        while (!QFile::exists(path) && Clock::now() < started + std::chrono::seconds(120)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        exportMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        runFor(std::chrono::milliseconds(200));
        exportStall = gaps.longestMs();
        if (!QFile::exists(path)) {
            state.SkipWithError("the backup was not written");
            return;
        }
        state.counters["backup_MB"] = double(QFileInfo(path).size()) / 1e6;
    }
    state.counters["page_stall_ms"] = pageStall;
    state.counters["export_stall_ms"] = exportStall;
    state.counters["export_ms"] = exportMs;
}
BENCHMARK(BM_BiggestHomeOnBridgePage)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    processStart = Clock::now();
    if (vantrelisk::bench::isPlatformChild()) {
        QApplication application(argc, argv);
        vantrelisk::bench::MedianReporter reporter;
        if (!vantrelisk::bench::runBenchmarks(argc, argv, reporter)) {
            return 1;
        }
        vantrelisk::bench::finishPlatformChild(reporter);
        benchmark::Shutdown();
        return 0;
    }
    using vantrelisk::bench::counterTarget;
    using vantrelisk::bench::timeTarget;
    const std::vector<vantrelisk::bench::PlatformRun> runs = vantrelisk::bench::runOnPlatforms(argc, argv);
    vantrelisk::bench::printTargets(runs,
        {
            timeTarget("first window from the process's start", "BM_ProcessStartToFirstWindow", 1e3, "ms", 400),
            counterTarget("resident with the scaled-up home", "BM_ResidentWithScaledHome", "resident_MB", "MB", 120),
            timeTarget("whole program, Overview, 2,000 lights, 1,000 changes/s: CPU", "BM_ProgramDuringChanges/2000",
                100, "% core", 6),
            timeTarget("whole program, Event Log, 2,000 lights, 1,000 changes/s: CPU",
                "BM_ProgramEventLogDuringChanges/2000", 100, "% core", 10),
            timeTarget(
                "own room switch shown during the storm, median", "BM_ProgramClickDuringChanges/2000", 1e3, "ms", 50),
            counterTarget("own room switch shown during the storm, slowest", "BM_ProgramClickDuringChanges/2000",
                "slowest_ms", "ms", 50),
            counterTarget("  on the display (xcb: the frame the X server holds), median",
                "BM_ProgramClickDuringChanges/2000", "on_display_median_ms", "ms", 50),
            counterTarget(
                "  on the display, slowest", "BM_ProgramClickDuringChanges/2000", "on_display_slowest_ms", "ms", 50),
            timeTarget("whole program, Overview, 500 lights, 1,000 changes/s: CPU",
                "BM_ProgramOverviewRefreshesDuringChanges/500", 100, "% core", 12),
            timeTarget("whole program, Overview idle, 2,000 lights, a sensor in motion: CPU",
                "BM_ProgramIdleWithMotion/2000", 100, "% core", 0.05),
            counterTarget(
                "  the X server beside it: CPU", "BM_ProgramIdleWithMotion/2000", "xserver_percent", "% core", 0.1),
            counterTarget("biggest home, first connection, Bridge page: longest wait of the loop",
                "BM_BiggestHomeOnBridgePage", "page_stall_ms", "ms", 50),
            counterTarget("biggest home, Export Backup…: longest wait of the loop", "BM_BiggestHomeOnBridgePage",
                "export_stall_ms", "ms", 50),
        });
    // The Overview's refreshes at 2,000 lights against those at 500 in the same run: at least 1 is the target.
    for (const vantrelisk::bench::PlatformRun &run : runs) {
        const auto large = run.figures.counter("BM_ProgramOverviewRefreshesDuringChanges/2000", "refreshes_per_s");
        const auto small = run.figures.counter("BM_ProgramOverviewRefreshesDuringChanges/500", "refreshes_per_s");
        if (large && small && *small > 0) {
            std::printf("%-10s Overview refreshes during the storm: %.1f/s at 2,000 lights, %.1f/s at 500: ratio %.2f "
                        "(target at least 1)\n",
                run.platform.c_str(), *large, *small, *large / *small);
        }
    }
    return runs.empty() ? 1 : 0;
}
