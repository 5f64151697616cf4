// A connection to a peer that sends faster than the program reads, on loopback, the peer on a thread of its own:
// valid events as fast as the socket takes them for 10 seconds (of one light each, and of 200 lights each), the
// same at 4,850 events a second, and an answer that never ends. Prints after the run, beside their targets, the
// process's peak growth in resident memory and the events the reading subscriber received (and in how many of the
// flood's seconds), the drops of the unread subscriber and of the connection's own stream; for the endless answer,
// the growth against the answer cap plus one read buffer, and what the peer got to send. The cases run in one
// process, each measured from its own start, so a later one may reuse memory an earlier one left to the allocator.
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include "hostile-peer/HostilePeer.h"
#include "hostile-peer/ProcessMemory.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/MedianReporter.h"

namespace
{

using namespace pellanor;
using vantrelisk::hostile::HostilePeer;
using vantrelisk::hostile::PeerThread;
using Fault = HostilePeer::Fault;

constexpr int floodSeconds = 10;
constexpr int pacedRate = 4850;
constexpr double megabyte = 1024.0 * 1024.0;
constexpr double growthTargetMB = 64;
// Besides the answer and one read buffer, a client holds its network thread, TLS state and the allocator's slack.
constexpr double clientSlackMB = 16;

// Turns the event loop until `done` holds or the time is up.
template <class F> bool turnUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

QCoro::Task<> consume(std::unique_ptr<EventSubscription> subscription, std::shared_ptr<std::vector<qint64>> arrivals,
    std::shared_ptr<const QElapsedTimer> clock)
{
    // The event is named: g++ 12 resumes a coroutine into a freed frame after a co_await in a bare loop condition.
    while (const pellanor::SharedEvent event = co_await subscription->next()) {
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
        PeerThread thread(fault);
        HostilePeer &peer = thread.peer();
        peer.setFloodDuration(floodSeconds * 1000);
        peer.setEventsPerSecond(pacedRate);
        if (!thread.start()) {
            state.SkipWithError("the peer did not start");
            return;
        }
        BridgeInfo info
            = BridgeInfo::make(toStdString(HostilePeer::bridgeId), "Flood", toStdString(peer.hostAndPort()));
        info.certificateSHA256 = toStdString(peer.certificateSha256());
        auto connection = std::make_unique<BridgeConnection>(
            info, BridgeCredentials { .appKey = "flood-key", .clientKey = std::nullopt });
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto arrivals = std::make_shared<std::vector<qint64>>();
        consume(connection->events(), arrivals, clock);
        const std::unique_ptr<EventSubscription> unread = connection->events();

        const qint64 before = vantrelisk::hostile::residentBytes();
        const bool peakReset = vantrelisk::hostile::resetPeakResident();
        connection->connectToBridge();
        turnUntil([&] { return peer.floodsEnded() == 1; }, (floodSeconds + 30) * 1000);
        const qint64 floodEnd = clock->elapsed();
        // What was on its way when the flood ended is still read; the stream then ends and the connection waits.
        turnUntil([&] { return connection->status().kind() == BridgeConnection::Status::Kind::reconnecting; }, 60'000);
        const double growthMB = double(vantrelisk::hostile::peakResidentBytes() - before) / megabyte;
        // The last events applied may still wait for the reader's turn.
        turnUntil([&] { return qint64(arrivals->size()) >= peer.eventsSent(); }, 5'000);

        std::set<qint64> seconds;
        const qint64 floodStart = floodEnd - floodSeconds * 1000;
        for (const qint64 at : *arrivals) {
            if (at >= floodStart && at < floodEnd) {
                seconds.insert((at - floodStart) / 1000);
            }
        }
        state.counters["growth_MB"] = peakReset ? growthMB : -1;
        state.counters["received"] = double(arrivals->size());
        state.counters["sent"] = double(peer.eventsSent());
        state.counters["seconds_with_events"] = double(seconds.size());
        state.counters["unread_dropped"] = errorsIn(*connection, QStringLiteral("Events"));
        state.counters["stream_dropped"] = errorsIn(*connection, QStringLiteral("Event stream"));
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

void BM_PacedEvents(benchmark::State &state)
{
    floodConnection(state, Fault::pacedEvents);
}
BENCHMARK(BM_PacedEvents)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

QCoro::Task<> fetchAll(HueClient *client, std::shared_ptr<bool> done)
{
    try {
        co_await client->getAll();
    } catch (...) {
    }
    *done = true;
}

void BM_EndlessAnswer(benchmark::State &state)
{
    for (auto _ : state) {
        PeerThread thread(Fault::bodyFlood);
        HostilePeer &peer = thread.peer();
        peer.setFloodDuration(60'000);
        if (!thread.start()) {
            state.SkipWithError("the peer did not start");
            return;
        }
        auto client = std::make_unique<HueClient>(
            peer.hostAndPort(), HostilePeer::bridgeId, QStringLiteral("flood-key"), peer.certificateSha256());
        const qint64 before = vantrelisk::hostile::residentBytes();
        const bool peakReset = vantrelisk::hostile::resetPeakResident();
        auto done = std::make_shared<bool>(false);
        fetchAll(client.get(), done);
        turnUntil([&] { return *done; }, 60'000);
        state.counters["growth_MB"]
            = peakReset ? double(vantrelisk::hostile::peakResidentBytes() - before) / megabyte : -1;
        state.counters["sent_MB"] = double(peer.bodyBytesSent()) / megabyte;
    }
}
BENCHMARK(BM_EndlessAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void printFlood(const vantrelisk::bench::MedianReporter &reporter, const char *name, const char *what, bool every)
{
    const std::optional<double> growth = reporter.counter(name, "growth_MB");
    const std::optional<double> received = reporter.counter(name, "received");
    const std::optional<double> sent = reporter.counter(name, "sent");
    const std::optional<double> seconds = reporter.counter(name, "seconds_with_events");
    if (!growth || !received || !sent || !seconds) {
        return;
    }
    std::printf("\n%s:\n", what);
    vantrelisk::bench::printTarget("  peak growth of the process", growth, "MB", growthTargetMB);
    std::printf("  the reader received %.0f of %.0f events sent, in %.0f of the flood's %d seconds (target: %s): %s\n",
        *received, *sent, *seconds, floodSeconds, every ? "every event" : "events in every second",
        (every ? *received == *sent : *seconds == floodSeconds) && *received > 0 ? "met" : "NOT MET");
    std::printf(
        "  drops recorded of the unread subscriber: %.0f (target: at least one; the connection keeps its newest "
        "%zu errors); of the connection's own stream: %.0f (target: none)\n",
        reporter.counter(name, "unread_dropped").value_or(0), BridgeConnection::maxRecentErrors,
        reporter.counter(name, "stream_dropped").value_or(0));
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    vantrelisk::bench::MedianReporter reporter;
    if (!vantrelisk::bench::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    printFlood(reporter, "BM_EventFlood", "Events of one light as fast as the peer writes", false);
    printFlood(reporter, "BM_LargeEventFlood", "Events of 200 lights as fast as the peer writes", false);
    printFlood(reporter, "BM_PacedEvents", "4,850 events a second", true);
    if (const std::optional<double> growth = reporter.counter("BM_EndlessAnswer", "growth_MB")) {
        const double capMB = double(HueClient::maxAnswerBytes + HueClient::readBufferBytes) / megabyte;
        std::printf("\nAn answer that never ends (cap %.0f MB, read buffer %.2f MB):\n",
            double(HueClient::maxAnswerBytes) / megabyte, double(HueClient::readBufferBytes) / megabyte);
        vantrelisk::bench::printTarget("  peak growth of the process", growth, "MB", capMB + clientSlackMB);
        std::printf("  (the target: the cap, one read buffer and %.0f MB of the client's own)\n", clientSlackMB);
        std::printf("  the peer got to send %.1f MB before the client gave up\n",
            reporter.counter("BM_EndlessAnswer", "sent_MB").value_or(0));
    }
    return 0;
}
