// The whole program's start, measured from outside as a user meets it: from the exec of `vantrelisk` to its main
// window being mapped on an X server (Xvfb), with one remembered bridge whose key sits in a keyring (gnome-keyring
// in a D-Bus session of the benchmark's own), as the median of nine starts. Target: under 400 ms. A small preloaded
// library notes when main() begins, so the line after the run says how much of it is loading the program and its
// libraries. A second run alternates starts with and without 30 days of a large home's sensor history (some 50 MB)
// on disk for that bridge; with it the start should be no slower, since the history is read after the first frame.
//
// Run it as it is: it starts its own D-Bus session, keyring and X server, and leaves the user's alone.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/AppProfile.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeRegistry.h"
#include "platform/KeychainCredentialStore.h"
#include "support/MedianReporter.h"

namespace
{

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, as the preloaded library's stamp

const char *const sessionMark = "VRK_BENCH_STARTUP_SESSION";
const QString profileName = QStringLiteral("startup-bench");

// The desktop the program starts on: an X server and a keyring holding the remembered bridge's key.
struct Desktop
{
    QTemporaryDir home;
    QProcess xserver;
    QString display;
    std::string error;

    bool start()
    {
        if (!home.isValid()) {
            error = "no temporary folder";
            return false;
        }
        xserver.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1440x900x24") });
        if (!xserver.waitForReadyRead(10'000)) {
            error = "Xvfb did not start (scripts/bootstrap installs it)";
            return false;
        }
        display = u':' + QString::fromLatin1(xserver.readLine().trimmed());
        qputenv("DISPLAY", display.toLatin1());

        // A fresh login keyring, unlocked with a throw-away password.
        QProcess keyring;
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
        if (!keyring.waitForStarted(5000)) {
            error = "gnome-keyring-daemon is missing (scripts/bootstrap installs it)";
            return false;
        }
        keyring.write("startup-bench\n");
        keyring.closeWriteChannel();
        keyring.waitForFinished(10'000);
        return rememberBridge();
    }

    // The bridge as pairing leaves it: in the registry, its key in the keyring. Its address answers nothing, so
    // the program keeps trying in the background, as with a bridge that is switched off.
    bool rememberBridge()
    {
        const std::optional<pellanor::AppProfile> profile = pellanor::AppProfile::named(profileName);
        vantrelisk::KeychainCredentialStore credentials(profile->credentialService());
        pellanor::BridgeRegistry registry(pellanor::AppSupport::forProfile(*profile).directory(), credentials);
        const pellanor::BridgeInfo info = pellanor::BridgeInfo::make("001788fffe5a1b2c", "Hue Bridge", "127.0.0.1:9");
        registry.upsert(info);
        try {
            QCoro::waitFor(credentials.save(
                pellanor::BridgeCredentials { .appKey = "startup-bench-key", .clientKey = std::nullopt },
                QString::fromStdString(info.id)));
            if (!QCoro::waitFor(credentials.load(QString::fromStdString(info.id)))) {
                error = "the keyring did not keep the key";
                return false;
            }
        } catch (...) {
            error = "the keyring refused the key";
            return false;
        }
        return true;
    }

    ~Desktop()
    {
        xserver.terminate();
        xserver.waitForFinished(5000);
    }
};

Desktop *desktop = nullptr;

// Watches the X server for top-level windows being mapped.
class MapWatcher final
{
public:
    explicit MapWatcher(const QString &display)
        : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher &) = delete;
    MapWatcher &operator=(const MapWatcher &) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection); }

    // When the next window that is neither a menu nor a tooltip was mapped; nullopt at the deadline.
    std::optional<Clock::time_point> nextTopLevelMap(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
                std::free(event);
                if (mapped) {
                    return Clock::now();
                }
            }
            pollfd fd { .fd = xcb_get_file_descriptor(m_connection), .events = POLLIN, .revents = 0 };
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            ::poll(&fd, 1, int(std::max<long long>(left.count(), 0)));
        }
        return std::nullopt;
    }

private:
    xcb_connection_t *m_connection;
};

// One watcher for the whole run: a connection made anew for each benchmark is sometimes refused by a busy server.
MapWatcher *sharedWatcher()
{
    static std::unique_ptr<MapWatcher> watcher;
    if (!watcher && desktop) {
        watcher = std::make_unique<MapWatcher>(desktop->display);
    }
    return watcher && watcher->isValid() ? watcher.get() : nullptr;
}

std::optional<Clock::time_point> readStamp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 nanoseconds = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional(Clock::time_point(std::chrono::nanoseconds(nanoseconds))) : std::nullopt;
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

constexpr int startsPerRun = 9;
// More for the comparison: on a shared machine nine starts of each can differ by a quarter either way.
constexpr int pairsPerRun = 21;

// 30 days of 40 sensors' readings, about 700,000 lines, as the recorder writes them, for the remembered bridge.
QString writeLargeHistory()
{
    const std::optional<pellanor::AppProfile> profile = pellanor::AppProfile::named(profileName);
    const QString path = QDir(pellanor::AppSupport::forProfile(*profile).folder(QStringLiteral("history")))
                             .filePath(QStringLiteral("001788FFFE5A1B2C.jsonl"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const double month = 30 * 86400.0;
    std::string lines;
    char line[160];
    std::uint64_t seed = 42;
    for (double t = now - month + 60; t < now; t += month / 17500) {
        for (int sensor = 0; sensor < 40; ++sensor) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const double random = static_cast<double>(seed >> 11) / 9007199254740992.0;
            const char *kind = sensor % 3 == 0 ? "motion" : sensor % 3 == 1 ? "temperature" : "lux";
            const double v = sensor % 3 == 0 ? (random < 0.5 ? 1 : 0) : sensor % 3 == 1 ? 18 + std::floor(random * 80) / 10
                                                                                       : std::round(random * 5000) / 10;
            const int size = std::snprintf(line, sizeof line, "{\"k\":\"%s\",\"r\":\"%08x-1111-4222-8333-%012x\",\"t\":%.2f,\"v\":%g}\n",
                kind, static_cast<unsigned>(sensor * 7919 + 13), static_cast<unsigned>(sensor % 3), t + sensor * 0.37, v);
            lines.append(line, static_cast<std::size_t>(size));
        }
    }
    if (file.write(lines.data(), static_cast<qint64>(lines.size())) != static_cast<qint64>(lines.size()) || !file.flush()
        || ::fsync(file.handle()) != 0) {
        return {};
    }
    return path;
}

struct Start
{
    double toWindow = 0; // ms
    double toMain = 0; // ms
};

// One start of the program, from exec to its main window mapped; nullopt (and `error`) when it failed.
std::optional<Start> startOnce(MapWatcher &watcher, const QProcessEnvironment &environment, const QString &stampFile,
    const char *&error)
{
    QFile::remove(stampFile);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point exec = Clock::now();
    program.start(QStringLiteral(VANTRELISK_PROGRAM), { QStringLiteral("--profile"), profileName });
    const std::optional<Clock::time_point> shown = watcher.nextTopLevelMap(exec + std::chrono::seconds(20));
    const std::optional<Clock::time_point> mainBegan = readStamp(stampFile);
    program.kill();
    program.waitForFinished(5000);
    if (!shown || !mainBegan) {
        error = shown ? "main() was not stamped" : "no window was shown within 20 s";
        return std::nullopt;
    }
    return Start { .toWindow = milliseconds(*shown - exec), .toMain = milliseconds(*mainBegan - exec) };
}

QProcessEnvironment programEnvironment(const QString &stampFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MAIN_STAMP_LIBRARY));
    environment.insert(QStringLiteral("VRK_MAIN_STAMP_FILE"), stampFile);
    return environment;
}

// From exec to the main window mapped: the median of nine starts of the program.
void BM_ExecToFirstShownWindow(benchmark::State &state)
{
    if (!desktop) {
        state.SkipWithError("no desktop to start on");
        return;
    }
    MapWatcher *watcher = sharedWatcher();
    if (!watcher) {
        state.SkipWithError("the X server cannot be watched");
        return;
    }
    const QString stampFile = QDir(desktop->home.path()).filePath(QStringLiteral("main-stamp"));
    const QProcessEnvironment environment = programEnvironment(stampFile);
    for (auto _ : state) {
        std::vector<double> toWindow;
        std::vector<double> toMain;
        for (int start = 0; start < startsPerRun; ++start) {
            const char *error = nullptr;
            const std::optional<Start> one = startOnce(*watcher, environment, stampFile, error);
            if (!one) {
                state.SkipWithError(error);
                return;
            }
            toWindow.push_back(one->toWindow);
            toMain.push_back(one->toMain);
        }
        state.SetIterationTime(*vantrelisk::bench::median(toWindow) / 1000.0);
        state.counters["to_main_ms"] = *vantrelisk::bench::median(toMain);
        state.counters["starts"] = startsPerRun;
    }
}
BENCHMARK(BM_ExecToFirstShownWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same starts with the large history on disk, each beside a start without it (the file moved aside by a
// rename), alternating which goes first, so that both meet the same load of a shared machine. The file is on disk
// before the first start, so its writing back does not fall into the starts.
void BM_ExecToFirstShownWindowWithLargeHistory(benchmark::State &state)
{
    if (!desktop) {
        state.SkipWithError("no desktop to start on");
        return;
    }
    MapWatcher *watcher = sharedWatcher();
    if (!watcher) {
        state.SkipWithError("the X server cannot be watched");
        return;
    }
    const QString path = writeLargeHistory();
    if (path.isEmpty()) {
        state.SkipWithError("the history could not be written");
        return;
    }
    const QString away = path + QStringLiteral(".away");
    state.counters["history_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    const QString stampFile = QDir(desktop->home.path()).filePath(QStringLiteral("main-stamp"));
    const QProcessEnvironment environment = programEnvironment(stampFile);
    for (auto _ : state) {
        std::vector<double> with;
        std::vector<double> without;
        for (int pair = 0; pair < pairsPerRun; ++pair) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool history = (pair + turn) % 2 == 0;
                if (!QFile::rename(history ? away : path, history ? path : away) && !QFileInfo::exists(history ? path : away)) {
                    state.SkipWithError("the history could not be moved");
                    return;
                }
                const char *error = nullptr;
                const std::optional<Start> one = startOnce(*watcher, environment, stampFile, error);
                if (!one) {
                    state.SkipWithError(error);
                    return;
                }
                (history ? with : without).push_back(one->toWindow);
            }
        }
        const double withMedian = *vantrelisk::bench::median(with);
        const double withoutMedian = *vantrelisk::bench::median(without);
        state.SetIterationTime(withMedian / 1000.0);
        state.counters["without_ms"] = withoutMedian;
        state.counters["ratio"] = withMedian / withoutMedian;
        state.counters["starts"] = 2 * pairsPerRun;
    }
    QFile::remove(path);
    QFile::remove(away);
}
BENCHMARK(BM_ExecToFirstShownWindowWithLargeHistory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    // A D-Bus session of its own, so the keyring it starts is the one the program finds.
    if (!qEnvironmentVariableIsSet(sessionMark)) {
        qputenv(sessionMark, "1");
        std::vector<char *> arguments { const_cast<char *>("dbus-run-session"), const_cast<char *>("--") };
        arguments.insert(arguments.end(), argv, argv + argc);
        arguments.push_back(nullptr);
        execvp("dbus-run-session", arguments.data());
        std::fprintf(stderr, "dbus-run-session is missing (scripts/bootstrap installs it)\n");
        return 1;
    }
    // Its own folders too: the program's settings, bridges and keyring live in the temporary home.
    QTemporaryDir folders;
    qputenv("XDG_CONFIG_HOME", QDir(folders.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(folders.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", QDir(folders.path()).filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", folders.path().toLocal8Bit()); // private to this user, as the desktop's is

    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto started = std::make_unique<Desktop>();
    if (started->start()) {
        desktop = started.get();
    } else {
        std::fprintf(stderr, "start-up benchmark: %s\n", started->error.c_str());
    }

    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::optional<double> shown = reporter.seconds("BM_ExecToFirstShownWindow");
    const std::optional<double> toMain = reporter.counter("BM_ExecToFirstShownWindow", "to_main_ms");
    if (shown && toMain) {
        const double total = *shown * 1000.0;
        std::printf("\nexec to the first shown main window (median): %.0f ms (target < 400 ms) %s\n", total,
            total < 400 ? "met" : "NOT MET");
        std::printf("of it loading the program and its libraries (exec to main(), median): %.0f ms (%.0f %%)\n",
            *toMain, 100.0 * *toMain / total);
    }
    const char *const withName = "BM_ExecToFirstShownWindowWithLargeHistory";
    const std::optional<double> withHistory = reporter.seconds(withName);
    const std::optional<double> without = reporter.counter(withName, "without_ms");
    const std::optional<double> ratio = reporter.counter(withName, "ratio");
    if (withHistory && without && ratio) {
        std::printf("with %.0f MB of sensor history (median): %.0f ms against %.0f ms without it in the same "
                    "alternating starts = %.2fx %s\n",
            reporter.counter(withName, "history_MB").value_or(0), *withHistory * 1000, *without, *ratio,
            *ratio <= 1.05 ? "(no slower)" : "(SLOWER)");
    }
    benchmark::Shutdown();
    started.reset();
    return 0;
}
