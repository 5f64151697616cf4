// The API explorer on the home fixture scaled up to 500 lights and 2,000 scenes. Targets, printed from medians after
// the run: path suggestions per keystroke under 2 ms (the older interface walks every bucket); a browser search over
// every resource under 10 ms and its 300 rows under 20 ms; the incoming references of a resource under 20 ms, beside
// a plain byte search of the same JSON; the whole home's answer as a tree under 150 ms and as text under 300 ms; the
// explorer's own time around a small request under 2 ms; the store's file of 300 entries written under 3 ms; the
// resource detail of a light shown while other lights change 100 times a second under 1 % of a core, measured in
// process CPU time against the same event stream with no browser shown, and built anew not once.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include "features/system/SysAPIResponse.h"
#include "features/system/SysCodeView.h"
#include "features/system/SysJSON.h"
#include "features/system/SysConnectionQueries.h"
#include "features/system/explorer/SysExplorerStore.h"
#include "features/system/SysJSONTree.h"
#include "features/system/explorer/SysPathSuggestions.h"
#include "features/system/explorer/SysResourceBrowser.h"
#include "features/system/explorer/SysResourceDetail.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

namespace
{

using namespace vantrelisk;

pellanor::ManualClock clock_;

struct Home
{
    std::string bytes; // the whole home's "/resource" answer
    std::unique_ptr<pellanor::BridgeConnection> connection;
};

Home &home()
{
    static Home made = [] {
        Home home;
        home.bytes = homegen::scaledFixture({ .lights = 500, .scenes = 2000, .seed = 1 });
        const auto tree = pellanor::JSONValue::parse(home.bytes);
        home.connection = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("BENCH", "Bench", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock_);
        home.connection->loadOffline(*tree->find("data")->asArray());
        return home;
    }();
    return made;
}

std::string someLight()
{
    return home().connection->bucket(pellanor::ResourceType::light).raw().begin()->first;
}

void BM_Suggestions(benchmark::State &state)
{
    static const SysRequestDraft drafts[] = {
        SysRequestDraft { .api = SysAPIKind::v2, .path = QStringLiteral("/resource/li") },
        SysRequestDraft { .api = SysAPIKind::v2, .path = QStringLiteral("/resource/light/ki") },
        SysRequestDraft { .api = SysAPIKind::v1, .path = QStringLiteral("/li") },
    };
    const SysRequestDraft &draft = drafts[state.range(0)];
    home(); // built before the clock runs
    for (auto _ : state) {
        benchmark::DoNotOptimize(SysPathSuggestions::suggestions(draft, *home().connection));
    }
}

void BM_BrowserSearch(benchmark::State &state)
{
    home();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sysBrowserItems(*home().connection, std::nullopt, QStringLiteral("light")));
    }
}

// The rows the browser builds from a capped search.
void BM_BrowserRows(benchmark::State &state)
{
    QStandardItemModel model;
    home();
    for (auto _ : state) {
        const auto items = sysBrowserItems(*home().connection, std::nullopt, QStringLiteral("light"));
        model.clear();
        for (const SysBrowserItem &item : items) {
            auto *row = new QStandardItem(item.name);
            row->setData(item.id(), Qt::UserRole + 1);
            row->setData(pellanor::toQString(item.ref.rid), Qt::UserRole + 2);
            model.appendRow(row);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_IncomingReferences(benchmark::State &state)
{
    const std::string id = someLight();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sysReferences(*home().connection, id));
    }
}

// The reference: every occurrence of the id in the answer's bytes, with no JSON walk at all.
void BM_ByteSearch(benchmark::State &state)
{
    const std::string id = someLight();
    const std::string &bytes = home().bytes;
    for (auto _ : state) {
        std::size_t count = 0;
        for (std::size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 1)) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}

void BM_AnswerAsTree(benchmark::State &state)
{
    const auto value = *pellanor::JSONValue::parse(home().bytes);
    for (auto _ : state) {
        SysJSONTreeContext context;
        context.expandDepth = 2;
        SysJSONTree tree(value, context, true);
        benchmark::DoNotOptimize(&tree);
    }
    state.counters["bytes"] = double(home().bytes.size());
}

// Made, laid out and first painted at a window's size, as the explorer shows it.
void BM_AnswerAsText(benchmark::State &state)
{
    const auto value = *pellanor::JSONValue::parse(home().bytes);
    QImage canvas(900, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        SysJSONText text(QString {});
        text.setUtf8(SysJSON::prettyUTF8(value));
        text.resize(canvas.size());
        text.render(&canvas);
        benchmark::DoNotOptimize(&text);
    }
}

// The peak resident memory that `work` adds: freed heap memory is handed back and the kernel's high-water mark reset
// first, so the peak is this work's own. 0 where the kernel does not allow the reset.
double peakBytesOf(const std::function<void()> &work)
{
    const auto statusBytes = [](const char *field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        const std::size_t length = std::strlen(field);
        while (std::getline(status, line)) {
            if (line.compare(0, length, field) == 0) {
                return std::strtod(line.c_str() + length, nullptr) * 1024;
            }
        }
        return 0.0;
    };
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusBytes("VmRSS:");
    work();
    const double peak = statusBytes("VmHWM:");
    return peak > before ? peak - before : 0;
}

// The same view's peak memory from the answer's tree, which the explorer holds already, to the first paint.
double answerAsTextPeak()
{
    const auto value = *pellanor::JSONValue::parse(home().bytes);
    QImage canvas(900, 700, QImage::Format_ARGB32_Premultiplied);
    return peakBytesOf([&] {
        SysJSONText text(QString {});
        text.setUtf8(SysJSON::prettyUTF8(value));
        text.resize(canvas.size());
        text.render(&canvas);
    });
}

// The text the viewer is handed, without the view.
void BM_AnswerPrettyText(benchmark::State &state)
{
    const auto value = *pellanor::JSONValue::parse(home().bytes);
    std::size_t size = 0;
    for (auto _ : state) {
        size = std::size_t(SysJSON::prettyUTF8(value).size());
    }
    state.counters["bytes"] = double(size);
}

// What the explorer adds around a small answer: the response made, the history entry kept and written.
void BM_ExplorerOverhead(benchmark::State &state)
{
    QTemporaryDir dir;
    SysExplorerStore store(dir.filePath(SysExplorerStore::fileName));
    const QByteArray body = R"({"errors":[],"data":[{"id":"1","type":"light","on":{"on":true}}]})";
    const QList<std::pair<QString, QString>> headers { { QStringLiteral("Content-Type"),
        QStringLiteral("application/json") } };
    for (auto _ : state) {
        const SysAPIResponse response = sysMakeResponse(200, 4.2, headers, body, QStringLiteral("key"), {});
        store.addHistory(SysRequestDraft { .path = QStringLiteral("/resource/light/1"), .status = response.status },
            QStringLiteral("key"));
        benchmark::DoNotOptimize(response.json);
    }
}

void BM_StoreWrite300(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    SysExplorerStore store(path);
    for (int i = 0; i < 293; ++i) { // with the seven starters, 300 entries
        store.save(SysRequestDraft { .method = QStringLiteral("PUT"),
                       .path = QStringLiteral("/resource/light/%1").arg(i),
                       .body = QStringLiteral("{\"on\": {\"on\": true}}") },
            QStringLiteral("Request %1").arg(i), QStringLiteral("key"));
    }
    for (auto _ : state) {
        store.removeHistory(QUuid()); // matches nothing: only the write
    }
}

// An application model for the browser's navigation; it reaches no bridge.
struct Application
{
    bench::TemporaryProfile profile;
    AppModel model { profile.modelDependencies(clock_) };
};

int detailBuilds = -1; // builds of the detail during the timed seconds; -1 until measured

// One simulated second: 100 changes of other lights, one every 10 ms, applied through the connection. Argument 1
// shows the browser on one light meanwhile; 0 is the reference, the same stream with nothing shown. Timed in CPU
// time of the whole process.
void BM_UnrelatedEventsSecond(benchmark::State &state)
{
    pellanor::BridgeConnection &bridge = *home().connection;
    const std::string shown = someLight();
    std::vector<std::string> others;
    for (const auto &[id, json] : bridge.bucket(pellanor::ResourceType::light).raw()) {
        if (id != shown && others.size() < 50) {
            others.push_back(id);
        }
    }
    Application application;
    std::unique_ptr<SysResourceBrowser> browser;
    if (state.range(0) == 1) {
        browser = std::make_unique<SysResourceBrowser>(bridge, application.model, application.profile.settings);
        browser->resize(1100, 720);
        browser->open(pellanor::ResourceRef { .rid = shown, .rtype = pellanor::ResourceType::light }, true);
        bench::showUntilPainted(*browser, *browser);
    }
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    const int buildsBefore = browser ? browser->detail()->builds() : 0;
    int sent = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(10);
        int applied = 0;
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            pellanor::HueEvent event;
            event.id = "bench-" + std::to_string(sent);
            event.kind = pellanor::HueEvent::Kind::update;
            event.data.push_back(pellanor::JSONValue::object({ { "id", others[std::size_t(sent) % others.size()] },
                { "type", "light" }, { "on", pellanor::JSONValue::object({ { "on", sent % 2 == 0 } }) } }));
            bridge.apply(event);
            ++sent;
            if (++applied == 100) {
                ticks.stop();
                QTimer::singleShot(50, &loop, &QEventLoop::quit); // what the last events still redraw
            }
        });
        const double cpu = bench::processSeconds();
        ticks.start();
        loop.exec();
        state.SetIterationTime(bench::processSeconds() - cpu);
    }
    if (browser) {
        detailBuilds = browser->detail()->builds() - buildsBefore;
        state.counters["detail_builds"] = double(detailBuilds);
    }
}

BENCHMARK(BM_Suggestions)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowserSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncomingReferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerAsTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AnswerAsText)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AnswerPrettyText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplorerOverhead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreWrite300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnrelatedEventsSecond)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void target(const char *label, std::optional<double> value, double limit, const char *unit, double scale)
{
    bench::printTarget(label, bench::scaled(value, scale), unit, limit);
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\nTargets (medians when repeated):\n");
    target("suggestions, resource folders:", reporter.seconds("BM_Suggestions/0"), 2, "ms", 1e3);
    target("suggestions, lights by name:", reporter.seconds("BM_Suggestions/1"), 2, "ms", 1e3);
    target("suggestions, older interface (every bucket):", reporter.seconds("BM_Suggestions/2"), 2, "ms", 1e3);
    target("browser search over every resource:", reporter.seconds("BM_BrowserSearch"), 10, "ms", 1e3);
    target("browser search and its 300 rows:", reporter.seconds("BM_BrowserRows"), 20, "ms", 1e3);
    target("incoming references of a light:", reporter.seconds("BM_IncomingReferences"), 20, "ms", 1e3);
    const auto refs = reporter.seconds("BM_IncomingReferences");
    const auto bytes = reporter.seconds("BM_ByteSearch");
    if (refs && bytes && *bytes > 0) {
        std::printf("%-52s %10.2fx a plain byte search of the same JSON\n", "incoming references:", *refs / *bytes);
    }
    target("whole home's answer as a tree:", reporter.seconds("BM_AnswerAsTree"), 150, "ms", 1e3);
    target("whole home's answer as text:", reporter.seconds("BM_AnswerAsText"), 300, "ms", 1e3);
    target("  of which the text itself:", reporter.seconds("BM_AnswerPrettyText"), 300, "ms", 1e3);
    const double body = double(home().bytes.size());
    std::printf("%-52s %10.2f MB\n", "size of that answer:", body / 1e6);
    if (const double peak = answerAsTextPeak(); peak > 0) {
        std::printf("%-52s %10.2f MB = %.2fx the body, target under 5x %s\n", "peak memory of the answer as text:",
            peak / 1e6, peak / body, peak < 5 * body ? "met" : "NOT MET");
    }
    target("explorer's own time around a small request:", reporter.seconds("BM_ExplorerOverhead"), 2, "ms", 1e3);
    target("store file of 300 entries written:", reporter.seconds("BM_StoreWrite300"), 3, "ms", 1e3);
    const auto quiet = reporter.seconds("BM_UnrelatedEventsSecond/0");
    const auto shown = reporter.seconds("BM_UnrelatedEventsSecond/1");
    if (quiet && shown) {
        // CPU seconds per simulated second, beyond the stream's own cost, as a share of one core.
        target("resource detail, 100 unrelated events a second:", std::max(0.0, *shown - *quiet), 1, "% of a core", 100);
        std::printf("%-52s %10d builds, target 0 %s\n", "  resource detail built anew meanwhile:", detailBuilds,
            detailBuilds == 0 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
