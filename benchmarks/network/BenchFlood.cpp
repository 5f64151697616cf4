// A connection to a peer that sends faster than the program reads, on loopback, the peer in a process of its own
// (tools/hostile-peer) so that only the client's memory is measured: valid events as fast as the socket takes them
// for 10 seconds (of one light each, of 200 lights each, lines of 12,000 events, events just under the line cap),
// the same at 4,850 events a second, an answer that never ends, one in one-byte chunks, and six at once. Each case
// runs in a process of its own, started by this one, so that none reuses memory another left to the allocator.
// Printed after the runs, beside their targets: the process's peak growth in resident memory, the events the
// reading subscriber received, the drops of the unread subscriber and of the connection's own stream, and the
// longest the event loop went without a turn; for the answers, the growth against the answer cap plus the read
// buffers, and what the peer got to send.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include "home-gen/HomeGen.h"
#include "hostile-peer/HostilePeer.h"
#include "hostile-peer/ProcessMemory.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/MedianReporter.h"

namespace
{

using namespace pellanor;
using vantrelisk::hostile::HostilePeer;
using vantrelisk::hostile::PeerProcess;
using Fault = HostilePeer::Fault;

constexpr int floodSeconds = 10;
constexpr int pacedRate = 4850;
constexpr double megabyte = 1024.0 * 1024.0;
constexpr double growthTargetMB = 64;
// About three frames at 60 Hz: what a user sees as a hitch, not a freeze.
constexpr double stallTargetMs = 50;
// Besides the answers and their read buffers, a client holds its network thread, TLS state and the allocator's slack.
constexpr double clientSlackMB = 16;
constexpr int answersAtOnce = 6; // Qt's connections to one host

// Turns the event loop until `done` holds or the time is up.
template <class F> bool turnUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The longest time between two turns of the event loop while it runs: a zero timer fires once a turn.
class StallMeter final
{
public:
    StallMeter()
    {
        m_timer.setInterval(0);
        m_timer.callOnTimeout([this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

std::unique_ptr<PeerProcess> startPeer(benchmark::State &state, Fault fault, int floodMs)
{
    auto peer = std::make_unique<PeerProcess>(fault);
    peer->setFloodDuration(floodMs);
    peer->setEventsPerSecond(pacedRate);
    if (!peer->start()) {
        state.SkipWithError("the peer did not start");
        return nullptr;
    }
    return peer;
}

QCoro::Task<> consume(std::unique_ptr<EventSubscription> subscription, std::shared_ptr<std::vector<qint64>> arrivals,
    std::shared_ptr<const QElapsedTimer> clock)
{
    // The event is named: g++ 12 resumes a coroutine into a freed frame after a co_await in a bare loop condition.
    while (const SharedEvent event = co_await subscription->next()) {
        arrivals->push_back(clock->elapsed());
    }
}

int errorsIn(const BridgeConnection &connection, const QString &context)
{
    int count = 0;
    for (const BridgeConnection::ErrorEntry &entry : connection.recentErrors()) {
        count += entry.context == context ? 1 : 0;
    }
    return count;
}

void floodConnection(benchmark::State &state, Fault fault)
{
    for (auto _ : state) {
        const std::unique_ptr<PeerProcess> peer = startPeer(state, fault, floodSeconds * 1000);
        if (!peer) {
            return;
        }
        BridgeInfo info
            = BridgeInfo::make(toStdString(HostilePeer::bridgeId), "Flood", toStdString(peer->hostAndPort()));
        info.certificateSHA256 = toStdString(peer->certificateSha256());
        auto connection = std::make_unique<BridgeConnection>(
            info, BridgeCredentials { .appKey = "flood-key", .clientKey = std::nullopt });
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto arrivals = std::make_shared<std::vector<qint64>>();
        consume(connection->events(), arrivals, clock);
        const std::unique_ptr<EventSubscription> unread = connection->events();

        const qint64 before = vantrelisk::hostile::residentBytes();
        const bool peakReset = vantrelisk::hostile::resetPeakResident();
        std::optional<StallMeter> stalls;
        stalls.emplace();
        connection->connectToBridge();
        turnUntil([&] { return peer->floodsEnded() == 1; }, (floodSeconds + 60) * 1000);
        const qint64 floodEnd = clock->elapsed();
        // What was on its way when the flood ended is still read; the stream then ends and the connection waits.
        turnUntil([&] { return connection->status().kind() == BridgeConnection::Status::Kind::reconnecting; }, 60'000);
        const double growthMB = double(vantrelisk::hostile::peakResidentBytes() - before) / megabyte;
        peer->refresh();
        // The last events applied may still wait for the reader's turn.
        turnUntil([&] { return qint64(arrivals->size()) >= peer->eventsSent(); }, 10'000);
        const double stallMs = stalls->longestMs();
        stalls.reset();

        std::set<qint64> seconds;
        const qint64 floodStart = floodEnd - floodSeconds * 1000;
        for (const qint64 at : *arrivals) {
            if (at >= floodStart && at < floodEnd) {
                seconds.insert((at - floodStart) / 1000);
            }
        }
        state.counters["growth_MB"] = peakReset ? growthMB : -1;
        state.counters["received"] = double(arrivals->size());
        state.counters["sent"] = double(peer->eventsSent());
        state.counters["seconds_with_events"] = double(seconds.size());
        state.counters["unread_dropped"] = errorsIn(*connection, QStringLiteral("Events"));
        state.counters["stream_dropped"] = errorsIn(*connection, QStringLiteral("Event stream"));
        state.counters["stall_ms"] = stallMs;
        connection.reset(); // ends the reading subscription
    }
}

void BM_EventFlood(benchmark::State &state)
{
    floodConnection(state, Fault::eventFlood);
}
BENCHMARK(BM_EventFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LargeEventFlood(benchmark::State &state)
{
    floodConnection(state, Fault::largeEventFlood);
}
BENCHMARK(BM_LargeEventFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BatchedEvents(benchmark::State &state)
{
    floodConnection(state, Fault::batchedEvents);
}
BENCHMARK(BM_BatchedEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NearCapEvents(benchmark::State &state)
{
    floodConnection(state, Fault::nearCapEvents);
}
BENCHMARK(BM_NearCapEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SmallItemEvents(benchmark::State &state)
{
    floodConnection(state, Fault::smallItemEvents);
}
BENCHMARK(BM_SmallItemEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

QCoro::Task<> readEvents(
    std::unique_ptr<EventStream> stream, std::shared_ptr<QString> error, std::shared_ptr<bool> done)
{
    try {
        while (const SharedEvent event = co_await stream->next()) { }
    } catch (const HueError &refusal) {
        *error = refusal.description();
    } catch (...) {
    }
    *done = true;
}

QCoro::Task<> fetchAllOnce(HueClient *client, std::shared_ptr<QString> error, std::shared_ptr<bool> done)
{
    try {
        co_await client->getAll();
    } catch (const HueError &refusal) {
        *error = refusal.description();
    } catch (...) {
    }
    *done = true;
}

// One dense answer, or a stream of dense events, to its end: the growth at its peak, the longest stall, and what
// the process still holds a moment after (its reading and the refusal done).
void denseShape(benchmark::State &state, Fault fault)
{
    for (auto _ : state) {
        const std::unique_ptr<PeerProcess> peer = startPeer(state, fault, 600'000);
        if (!peer) {
            return;
        }
        auto client = std::make_unique<HueClient>(
            peer->hostAndPort(), HostilePeer::bridgeId, QStringLiteral("flood-key"), peer->certificateSha256());
        const qint64 before = vantrelisk::hostile::residentBytes();
        const bool peakReset = vantrelisk::hostile::resetPeakResident();
        std::optional<StallMeter> stalls;
        stalls.emplace();
        auto done = std::make_shared<bool>(false);
        auto error = std::make_shared<QString>();
        if (fault == Fault::zeroEvents || fault == Fault::nestedEvents) {
            readEvents(client->events(), error, done);
        } else {
            fetchAllOnce(client.get(), error, done);
        }
        turnUntil([&] { return *done; }, 120'000);
        state.counters["growth_MB"]
            = peakReset ? double(vantrelisk::hostile::peakResidentBytes() - before) / megabyte : -1;
        state.counters["stall_ms"] = stalls->longestMs();
        stalls.reset();
        client.reset();
        turnUntil([] { return false; }, 300); // what was handed to the loop goes
        state.counters["after_MB"] = double(vantrelisk::hostile::residentBytes() - before) / megabyte;
        state.counters["refused"] = error->contains(QStringLiteral("of memory once read")) ? 1 : 0;
    }
}

// The first full sync of the largest home (2,000 lights, 8,000 scenes: some 21 MB), through the connection: the
// longest stall while it is read and applied, and the growth (the mirror of the home included).
void BM_FullSyncOfLargestHome(benchmark::State &state)
{
    std::string error;
    const std::string home = vantrelisk::homegen::scaledFixture({ .lights = 2000, .scenes = 8000 }, &error);
    QTemporaryFile file;
    if (home.empty() || !file.open() || file.write(home.data(), qint64(home.size())) != qint64(home.size())
        || !file.flush()) {
        state.SkipWithError("the home could not be written");
        return;
    }
    qputenv("VRK_PEER_ANSWER", file.fileName().toLocal8Bit());
    for (auto _ : state) {
        const std::unique_ptr<PeerProcess> peer = startPeer(state, Fault::fileAnswer, 600'000);
        if (!peer) {
            return;
        }
        BridgeInfo info
            = BridgeInfo::make(toStdString(HostilePeer::bridgeId), "Flood", toStdString(peer->hostAndPort()));
        info.certificateSHA256 = toStdString(peer->certificateSha256());
        auto connection = std::make_unique<BridgeConnection>(
            info, BridgeCredentials { .appKey = "flood-key", .clientKey = std::nullopt });
        const qint64 before = vantrelisk::hostile::residentBytes();
        const bool peakReset = vantrelisk::hostile::resetPeakResident();
        std::optional<StallMeter> stalls;
        stalls.emplace();
        connection->connectToBridge();
        turnUntil([&] { return connection->lastFullSync().has_value(); }, 120'000);
        state.counters["stall_ms"] = stalls->longestMs();
        stalls.reset();
        state.counters["growth_MB"]
            = peakReset ? double(vantrelisk::hostile::peakResidentBytes() - before) / megabyte : -1;
        state.counters["synced"] = connection->lastFullSync().has_value() ? 1 : 0;
        connection.reset();
    }
}
BENCHMARK(BM_FullSyncOfLargestHome)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ZeroAnswer(benchmark::State &state)
{
    denseShape(state, Fault::zeroAnswer);
}
BENCHMARK(BM_ZeroAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SmallZeroAnswer(benchmark::State &state)
{
    denseShape(state, Fault::smallZeroAnswer);
}
BENCHMARK(BM_SmallZeroAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ZeroEvents(benchmark::State &state)
{
    denseShape(state, Fault::zeroEvents);
}
BENCHMARK(BM_ZeroEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NestedEvents(benchmark::State &state)
{
    denseShape(state, Fault::nestedEvents);
}
BENCHMARK(BM_NestedEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NestedAnswer(benchmark::State &state)
{
    denseShape(state, Fault::nestedAnswer);
}
BENCHMARK(BM_NestedAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BudgetZeroAnswer(benchmark::State &state)
{
    denseShape(state, Fault::budgetZeroAnswer);
}
BENCHMARK(BM_BudgetZeroAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OverBudgetZeroAnswer(benchmark::State &state)
{
    denseShape(state, Fault::overBudgetZeroAnswer);
}
BENCHMARK(BM_OverBudgetZeroAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LongKeyAnswer(benchmark::State &state)
{
    denseShape(state, Fault::longKeyAnswer);
}
BENCHMARK(BM_LongKeyAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LongStringAnswer(benchmark::State &state)
{
    denseShape(state, Fault::longStringAnswer);
}
BENCHMARK(BM_LongStringAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SmallObjectAnswer(benchmark::State &state)
{
    denseShape(state, Fault::smallObjectAnswer);
}
BENCHMARK(BM_SmallObjectAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EmptyObjectAnswer(benchmark::State &state)
{
    denseShape(state, Fault::emptyObjectAnswer);
}
BENCHMARK(BM_EmptyObjectAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PacedEvents(benchmark::State &state)
{
    floodConnection(state, Fault::pacedEvents);
}
BENCHMARK(BM_PacedEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

QCoro::Task<> fetchAll(HueClient *client, std::shared_ptr<int> done)
{
    try {
        co_await client->getAll();
    } catch (...) {
    }
    ++*done;
}

void endlessAnswers(benchmark::State &state, Fault fault, int answers)
{
    for (auto _ : state) {
        const std::unique_ptr<PeerProcess> peer = startPeer(state, fault, 600'000);
        if (!peer) {
            return;
        }
        auto client = std::make_unique<HueClient>(
            peer->hostAndPort(), HostilePeer::bridgeId, QStringLiteral("flood-key"), peer->certificateSha256());
        const qint64 before = vantrelisk::hostile::residentBytes();
        const bool peakReset = vantrelisk::hostile::resetPeakResident();
        std::optional<StallMeter> stalls;
        stalls.emplace();
        auto done = std::make_shared<int>(0);
        for (int i = 0; i < answers; ++i) {
            fetchAll(client.get(), done);
        }
        turnUntil([&] { return *done == answers; }, 120'000);
        state.counters["growth_MB"]
            = peakReset ? double(vantrelisk::hostile::peakResidentBytes() - before) / megabyte : -1;
        state.counters["stall_ms"] = stalls->longestMs();
        stalls.reset();
        peer->refresh();
        state.counters["sent_MB"] = double(peer->bodyBytesSent()) / megabyte;
    }
}

void BM_EndlessAnswer(benchmark::State &state)
{
    endlessAnswers(state, Fault::bodyFlood, 1);
}
BENCHMARK(BM_EndlessAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ByteChunkAnswer(benchmark::State &state)
{
    endlessAnswers(state, Fault::byteChunks, 1);
}
BENCHMARK(BM_ByteChunkAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EndlessAnswersAtOnce(benchmark::State &state)
{
    endlessAnswers(state, Fault::bodyFlood, answersAtOnce);
}
BENCHMARK(BM_EndlessAnswersAtOnce)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The figures of one case, as its process reported them: counter name to value.
using Figures = std::map<std::string, double>;

// Runs one case in a process of its own and reads back its figures.
std::optional<Figures> runAlone(const char *program, const char *name)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program),
        { QStringLiteral("--benchmark_filter=^%1(/|$)").arg(QLatin1String(name)),
            QStringLiteral("--benchmark_color=false"), QStringLiteral("--alone") });
    if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
        std::printf("%s did not finish\n", name);
        return std::nullopt;
    }
    Figures figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "figure") {
            figures[words[1].toStdString()] = words[2].toDouble();
        } else if (!line.isEmpty()) {
            std::printf("%s\n", line.constData()); // the library's own table
        }
    }
    return figures;
}

// A figure the case did not report reads as far past any target.
double figure(const Figures &figures, const char *name)
{
    const auto found = figures.find(name);
    return found == figures.end() || found->second < 0 ? std::numeric_limits<double>::infinity() : found->second;
}

void printFlood(const Figures &figures, const char *what, bool every)
{
    const double received = figure(figures, "received");
    const double sent = figure(figures, "sent");
    const double seconds = figure(figures, "seconds_with_events");
    std::printf("\n%s:\n", what);
    vantrelisk::bench::printTarget("  peak growth of the process", figure(figures, "growth_MB"), "MB", growthTargetMB);
    vantrelisk::bench::printTarget(
        "  longest the event loop went without a turn", figure(figures, "stall_ms"), "ms", stallTargetMs);
    std::printf("  the reader received %.0f of %.0f events sent, in %.0f of the flood's %d seconds (target: every "
                "event%s): %s\n",
        received, sent, seconds, floodSeconds, every ? ", in every second" : "",
        received == sent && received > 0 && std::isfinite(received) && (!every || seconds == floodSeconds) ? "met"
                                                                                                           : "NOT MET");
    std::printf(
        "  drops recorded of the unread subscriber: %.0f (target: at least one; the connection keeps its newest "
        "%zu errors); of the connection's own stream: %.0f (target: none)\n",
        figure(figures, "unread_dropped"), BridgeConnection::maxRecentErrors, figure(figures, "stream_dropped"));
}

// A dense shape beside its budgets, and beside what the issue measured before (where it did).
void printDense(const Figures &figures, const char *what, double beforeGrowthMB, double beforeStallMs)
{
    std::printf("\n%s:\n", what);
    const double growth = figure(figures, "growth_MB");
    const double stall = figure(figures, "stall_ms");
    vantrelisk::bench::printTarget("  peak growth of the process", growth, "MB", growthTargetMB);
    if (beforeGrowthMB > 0) {
        std::printf("  (before: %.0f MB; now %.3fx that)\n", beforeGrowthMB, growth / beforeGrowthMB);
    }
    vantrelisk::bench::printTarget("  longest the event loop went without a turn", stall, "ms", stallTargetMs);
    if (beforeStallMs > 0) {
        std::printf("  (before: %.0f ms; now %.3fx that)\n", beforeStallMs, stall / beforeStallMs);
    }
    vantrelisk::bench::printTarget("  held a moment after, above the start", figure(figures, "after_MB"), "MB", 8);
    std::printf("  refused for what reading it would cost, the reason named: %s\n",
        figure(figures, "refused") == 1 ? "yes" : "no");
}

void printAnswers(const Figures &figures, const char *what, int answers)
{
    const double targetMB = std::min(
        (double(HueClient::maxAnswerBytes) + answers * double(HueClient::readBufferBytes)) / megabyte + clientSlackMB,
        growthTargetMB);
    std::printf("\n%s (cap %.0f MB for the client's answers together, read buffer %.2f MB):\n", what,
        double(HueClient::maxAnswerBytes) / megabyte, double(HueClient::readBufferBytes) / megabyte);
    vantrelisk::bench::printTarget("  peak growth of the process", figure(figures, "growth_MB"), "MB", targetMB);
    std::printf("  (the target: the cap, %d read buffer%s and %.0f MB of the client's own, under %.0f MB)\n", answers,
        answers > 1 ? "s" : "", clientSlackMB, growthTargetMB);
    vantrelisk::bench::printTarget(
        "  longest the event loop went without a turn", figure(figures, "stall_ms"), "ms", stallTargetMs);
    std::printf("  the peer got to send %.1f MB before the client gave up\n", figure(figures, "sent_MB"));
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const bool alone = argc > 1 && std::strcmp(argv[argc - 1], "--alone") == 0;
    if (alone) {
        --argc; // the flag is this program's, not the library's
        vantrelisk::bench::MedianReporter reporter;
        if (!vantrelisk::bench::runBenchmarks(argc, argv, reporter)) {
            return 1;
        }
        std::printf("\n");
        for (const char *name : { "BM_EventFlood", "BM_LargeEventFlood", "BM_BatchedEvents", "BM_NearCapEvents",
                 "BM_SmallItemEvents", "BM_PacedEvents", "BM_EndlessAnswer", "BM_ByteChunkAnswer",
                 "BM_EndlessAnswersAtOnce", "BM_ZeroAnswer", "BM_SmallZeroAnswer", "BM_ZeroEvents", "BM_NestedEvents",
                 "BM_NestedAnswer", "BM_BudgetZeroAnswer", "BM_OverBudgetZeroAnswer", "BM_LongKeyAnswer",
                 "BM_LongStringAnswer", "BM_SmallObjectAnswer", "BM_EmptyObjectAnswer", "BM_FullSyncOfLargestHome" }) {
            for (const char *counter : { "growth_MB", "received", "sent", "seconds_with_events", "unread_dropped",
                     "stream_dropped", "stall_ms", "sent_MB", "after_MB", "refused", "synced" }) {
                if (const std::optional<double> value = reporter.counter(name, counter)) {
                    std::printf("figure %s %.3f\n", counter, *value);
                }
            }
        }
        return 0;
    }
    struct Case
    {
        const char *name;
        const char *what;
        bool answers;
        int count; // answers at once, or whether every second must see events; -1 for a dense shape
        // What the issue measured of the shape before values were budgeted and long events parsed aside.
        double beforeGrowthMB = 0;
        double beforeStallMs = 0;
    };
    const Case cases[] = {
        { "BM_EventFlood", "Events of one light as fast as the peer writes", false, 0 },
        { "BM_LargeEventFlood", "Events of 200 lights as fast as the peer writes", false, 0 },
        { "BM_BatchedEvents", "Lines of 12,000 events as fast as the peer writes", false, 0 },
        { "BM_NearCapEvents", "Events just under the 4 MB line cap as fast as the peer writes", false, 0 },
        { "BM_SmallItemEvents", "Events of some 70,000 small items just under the line cap as fast as the peer writes",
            false, 0, 0, 66 },
        { "BM_PacedEvents", "4,850 events a second", false, 1 },
        { "BM_EndlessAnswer", "An answer that never ends", true, 1 },
        { "BM_ByteChunkAnswer", "An answer that never ends, in one-byte chunks (cut at the request's deadline)", true,
            1 },
        { "BM_EndlessAnswersAtOnce", "Six answers that never end, at once", true, answersAtOnce },
        { "BM_ZeroAnswer", "One valid answer of 40 MiB of zeros (about 21 million values)", false, -1, 1391, 1680 },
        { "BM_SmallZeroAnswer", "One valid answer of 10 MB of zeros (about 5 million values)", false, -1, 292, 0 },
        { "BM_ZeroEvents", "Events of some two million zeros each, just under the line cap", false, -1, 142, 106 },
        { "BM_NestedEvents", "Events of arrays nested to the depth cap, just under the line cap", false, -1, 104, 142 },
        { "BM_NestedAnswer", "One valid answer of 8 MB of arrays nested to the depth cap", false, -1, 492, 1200 },
        { "BM_BudgetZeroAnswer", "One valid answer of 3,000,000 zeros, under the budget (read)", false, -3, 175, 177 },
        { "BM_OverBudgetZeroAnswer", "One valid answer of 3,400,000 zeros, refused as its tree is built", false, -3, 0,
            0 },
        { "BM_LongKeyAnswer", "One valid answer of 30 MB of objects with keys of 1,000 bytes (read)", false, -3, 205,
            0 },
        { "BM_LongStringAnswer", "One valid answer of 40 MiB of strings of 1,000 bytes (read)", false, -3, 173, 0 },
        { "BM_SmallObjectAnswer", "One valid answer of 2,000,000 objects {\"a\":0}", false, -1, 256, 434 },
        { "BM_EmptyObjectAnswer", "One valid answer of 4,000,000 empty objects", false, -1, 0, 0 },
        { "BM_FullSyncOfLargestHome", "The first full sync of the largest home (2,000 lights, 8,000 scenes)", false,
            -2 },
    };
    std::vector<std::pair<const Case *, Figures>> results;
    // VRK_FLOOD_CASES="BM_ZeroAnswer,BM_ZeroEvents" runs only those.
    const QStringList only = qEnvironmentVariable("VRK_FLOOD_CASES").split(u',', Qt::SkipEmptyParts);
    for (const Case &one : cases) {
        if (!only.isEmpty() && !only.contains(QLatin1String(one.name))) {
            continue;
        }
        if (std::optional<Figures> figures = runAlone(argv[0], one.name)) {
            results.emplace_back(&one, std::move(*figures));
        }
    }
    for (const auto &[one, figures] : results) {
        if (one->count == -2) {
            std::printf("\n%s:\n", one->what);
            vantrelisk::bench::printTarget(
                "  longest the event loop went without a turn", figure(figures, "stall_ms"), "ms", stallTargetMs);
            std::printf("  peak growth of the process, the home's mirror included: %.1f MB; synced: %s\n",
                figure(figures, "growth_MB"), figure(figures, "synced") == 1 ? "yes" : "NO");
        } else if (one->count == -3) {
            // Read, not refused: it costs up to the reader's budget beside the answer.
            std::printf(
                "\n%s (the reader's budget: %.0f MB):\n", one->what, double(pellanor::jsonMaxReadBytes) / megabyte);
            printDense(figures, "  as read", one->beforeGrowthMB, one->beforeStallMs);
        } else if (one->count < 0) {
            printDense(figures, one->what, one->beforeGrowthMB, one->beforeStallMs);
        } else if (one->answers) {
            printAnswers(figures, one->what, one->count);
        } else {
            printFlood(figures, one->what, one->count == 1);
            if (one->beforeStallMs > 0) {
                std::printf("  (the longest stall before: %.0f ms; now %.3fx that)\n", one->beforeStallMs,
                    figure(figures, "stall_ms") / one->beforeStallMs);
            }
        }
    }
    return 0;
}
