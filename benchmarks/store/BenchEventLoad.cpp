// A connection under sustained device-side load: the simulator on loopback changes a light 1,000 times a second
// for 10 seconds on a home of 208 lights. Every change must reach the mirror once and in order, with no reconnect,
// and the mirror must equal the simulator's state at the end. Prints what was sent and applied, the reconnects,
// the applied rate against the sent rate (the reference of the same run), and the median and worst lag from a
// change's due time to its application. The simulator also tells each change's rooms and zones, as a bridge does:
// those events load the connection too, but only the lights' changes are counted against the burst.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "bridge-sim/DeviceBurst.h"
#include "bridge-sim/SimulatorFixture.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"

namespace
{

using namespace pellanor;
using vantrelisk::sim::DeviceBurst;

constexpr int perSecond = 1000;
constexpr int seconds = 10;

// Turns the event loop until `done` holds or the time is up.
template <class F> bool turnUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A light's change as the burst made it, with when it was applied.
struct Arrival
{
    DeviceBurst::Change change;
    qint64 ns = 0;
};

// Takes every event until the connection goes, and keeps the lights' brightness changes among them. The timer is
// shared, not borrowed: the last events may be taken after the run's locals have gone.
QCoro::Task<> consume(std::unique_ptr<EventSubscription> subscription, std::shared_ptr<std::vector<Arrival>> arrivals,
    std::shared_ptr<const QElapsedTimer> since)
{
    while (const pellanor::SharedEvent event = co_await subscription->next()) {
        for (const JSONValue &item : event->data) {
            const JSONValue *type = item.find("type");
            const JSONValue *id = item.find("id");
            const JSONValue *brightness = item.findPath("dimming.brightness");
            if (!type || !type->asString() || *type->asString() != "light" || !id || !id->asString() || !brightness) {
                continue;
            }
            arrivals->push_back(Arrival { .change
                = { .lightId = toQString(*id->asString()), .brightness = brightness->doubleValue().value_or(-1) },
                .ns = since->isValid() ? since->nsecsElapsed() : 0 });
        }
    }
}

void BM_DeviceLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString stateFile = dir.filePath(QStringLiteral("home.json"));
    const std::string home = vantrelisk::homegen::scaledFixture({ .lights = 208 });
    QFile file(stateFile);
    if (home.empty() || !file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("the scaled home could not be written");
        return;
    }
    file.write(home.data(), qint64(home.size()));
    file.close();

    for (auto _ : state) {
        vantrelisk::sim::BridgeSimulator::Options options;
        options.stateFile = stateFile;
        vantrelisk::sim::SimulatorFixture bridge(options);
        if (!bridge.start()) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        const auto paired = bridge.pair();
        BridgeInfo info = BridgeInfo::make(toStdString(bridge->bridgeId()), "Load", toStdString(bridge.hostAndPort()));
        info.certificateSHA256 = toStdString(bridge.certificateSha256());
        ManualClock clock;
        BridgeConnection connection(info,
            BridgeCredentials { .appKey = toStdString(paired.username), .clientKey = std::nullopt }, nullptr, clock);
        auto since = std::make_shared<QElapsedTimer>();
        auto arrivals = std::make_shared<std::vector<Arrival>>();
        consume(connection.events(), arrivals, since);
        connection.connectToBridge();
        if (!turnUntil([&] { return connection.status() == BridgeConnection::Status::connected()
                               && bridge->eventStreamCount() == 1; },
                30'000)) {
            state.SkipWithError("the connection did not come up");
            return;
        }
        int statusChanges = 0;
        QObject::connect(&connection, &BridgeConnection::statusChanged, &connection, [&] { ++statusChanges; });

        arrivals->clear(); // whatever the connection applied while it came up is no part of the burst
        since->start();
        DeviceBurst burst(bridge.simulator(), perSecond * seconds, perSecond);
        turnUntil([&] { return burst.isFinished(); }, (seconds + 20) * 1000);
        const qint64 sendNs = since->nsecsElapsed();
        turnUntil([&] { return arrivals->size() >= std::size_t(burst.sent().size()); }, 30'000);
        // Once and in order: the k-th light change applied is the k-th the burst sent.
        std::size_t inOrder = 0;
        while (inOrder < arrivals->size() && inOrder < std::size_t(burst.sent().size())
            && arrivals->at(inOrder).change == burst.sent().at(qsizetype(inOrder))) {
            ++inOrder;
        }

        int equal = 0;
        int lights = 0;
        for (const QJsonValue &value : bridge->resources()) {
            const QJsonObject resource = value.toObject();
            // The burst changes the lights that dim; a plug keeps its on/off state alone.
            if (resource.value(QStringLiteral("type")).toString() != QStringLiteral("light")
                || !resource.value(QStringLiteral("dimming")).isObject()) {
                continue;
            }
            ++lights;
            const auto light = connection.light(toStdString(resource.value(QStringLiteral("id")).toString()));
            const double expected
                = resource.value(QStringLiteral("dimming")).toObject().value(QStringLiteral("brightness")).toDouble();
            equal += light && light->brightness() == expected ? 1 : 0;
        }

        std::vector<double> lagsMs;
        for (std::size_t k = 0; k < arrivals->size(); ++k) {
            const double dueNs = double(k) * 1e9 / perSecond;
            lagsMs.push_back(std::max(0.0, (double(arrivals->at(k).ns) - dueNs) / 1e6));
        }
        std::sort(lagsMs.begin(), lagsMs.end());
        const double medianLag = lagsMs.empty() ? 0 : lagsMs[lagsMs.size() / 2];
        const double worstLag = lagsMs.empty() ? 0 : lagsMs.back();
        const double sentRate = double(burst.sent().size()) / (double(sendNs) / 1e9);
        const double appliedRate
            = arrivals->empty() ? 0 : double(arrivals->size()) / (double(arrivals->back().ns) / 1e9);
        const int reconnects = statusChanges; // any change away from "Connected" is a reconnect

        const std::size_t sent = std::size_t(burst.sent().size());
        const auto line = [](const char *what, const std::string &figure, const char *target, bool met) {
            std::printf(
                "device load: %-40s %-30s (target %s) %s\n", what, figure.c_str(), target, met ? "met" : "NOT MET");
        };
        line("light changes applied once, in order:",
            std::to_string(inOrder) + " of " + std::to_string(sent) + " (" + std::to_string(arrivals->size())
                + " applied)",
            "every change sent", inOrder == sent && arrivals->size() == sent);
        line("reconnects:", std::to_string(reconnects), "0", reconnects == 0);
        line("dimmable lights equal to the simulator:", std::to_string(equal) + " of " + std::to_string(lights), "all",
            equal == lights);
        std::printf("device load: applied %.0f/s against %.0f/s sent (ratio %.3f, the sent rate is the reference); "
                    "lag from due time median %.1f ms, worst %.1f ms\n",
            appliedRate, sentRate, sentRate > 0 ? appliedRate / sentRate : 0, medianLag, worstLag);
        state.counters["applied"] = double(arrivals->size());
        state.counters["reconnects"] = reconnects;
        state.counters["lag_median_ms"] = medianLag;
        if (inOrder != sent || arrivals->size() != sent || reconnects != 0 || equal != lights) {
            state.SkipWithError("events were lost, the stream reconnected or the mirror differs");
        }
    }
}
BENCHMARK(BM_DeviceLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
