// The Sensors screen on a home scaled to 40 sensors (motion, temperature, light level and battery each, with a day
// of history), its overview shown offscreen in a 1240 x 900 window, while every sensor reports a new temperature
// every 100 ms through the connection's events (400 samples a second recorded) and its motion every 2 s. Target,
// printed after the run: the page costs under 5 % of a core. Its cost is the process's CPU time beside the same
// stream into the same connection and recorder without the page, measured in the same run over the same wall time.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include "features/sensors/SensorsView.h"
#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/ScreenBench.h"
#include "support/TemporaryProfile.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONArray;
using pellanor::JSONValue;
using Kind = SysHistorySample::Kind;

constexpr int sensorCount = 40;
constexpr int rooms = 8;
constexpr auto period = std::chrono::milliseconds(100);
// At ten ticks a second this gives about 80 events in a stream.
constexpr double streamSeconds = 8;
// A fraction of one core, the same measure stream() returns; it is multiplied by 100 only for
// printing.
constexpr double target = 0.05;

// The first digit tells the resource's type and the last group its number: 1 device, 2 motion, 3
// temperature, 4 light level, 5 power, 9 room. Temperature of sensor 7 is
// 31111111-0000-4000-8000-000000000007. The home, the seeded history and the streamed events find
// each other only through this numbering.
std::string uuid(int kind, int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "%d1111111-0000-4000-8000-%012d", kind, number);
    return text;
}

// A reference to another resource by id and type, used for a room's children, a device's services
// and a service's owner.
JSONValue ref(const std::string &id, const char *type)
{
    return JSONValue::object({ { "rid", JSONValue(id) }, { "rtype", JSONValue(type) } });
}

// UTC in ISO form with milliseconds: 1.5 becomes 1970-01-01T00:00:01.500Z. Anything finer than a
// millisecond is cut off.
std::string stamp(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), QTimeZone::utc())
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

// 40 sensor devices of four services each, five to a room.
JSONArray scaledSensors(double now)
{
    JSONArray home;
    for (int room = 0; room < rooms; ++room) {
        JSONArray children;
        // Stepping by the number of rooms deals the sensors out in turn: room 0 gets 0, 8, 16, 24
        // and 32, and no sensor is in two rooms.
        for (int i = room; i < sensorCount; i += rooms) {
            children.push_back(ref(uuid(1, i), "device"));
        }
        home.push_back(JSONValue::object({ { "id", JSONValue(uuid(9, room)) }, { "type", JSONValue("room") },
            { "metadata", JSONValue::object({ { "name", JSONValue(std::string("Room ").append(std::to_string(room + 1))) }, { "archetype", JSONValue("other") } }) },
            { "children", JSONValue(std::move(children)) }, { "services", JSONValue(JSONArray {}) } }));
    }
    // The initial reports are dated ten minutes back, so the stream's reports are newer than the
    // state they replace.
    const JSONValue changed(stamp(now - 600));
    for (int i = 0; i < sensorCount; ++i) {
        const std::string device = uuid(1, i);
        const JSONValue owner = ref(device, "device");
        // Device and services point at each other, the device through its services list and each
        // service through owner, so the ids on both sides must agree. A sensor adds five
        // resources, which with the rooms makes 40 * 5 + 8 = 208.
        home.push_back(JSONValue::object({ { "id", JSONValue(device) }, { "type", JSONValue("device") },
            { "metadata", JSONValue::object({ { "name", JSONValue(std::string("Sensor ").append(std::to_string(i + 1))) }, { "archetype", JSONValue("unknown_archetype") } }) },
            { "product_data", JSONValue::object({ { "product_name", JSONValue("Hue motion sensor") }, { "model_id", JSONValue("SML001") } }) },
            { "services", JSONValue(JSONArray { ref(uuid(2, i), "motion"), ref(uuid(3, i), "temperature"),
                              ref(uuid(4, i), "light_level"), ref(uuid(5, i), "device_power") }) } }));
        home.push_back(JSONValue::object({ { "id", JSONValue(uuid(2, i)) }, { "type", JSONValue("motion") }, { "owner", owner },
            { "enabled", JSONValue(true) },
            { "motion", JSONValue::object({ { "motion", JSONValue(false) }, { "motion_valid", JSONValue(true) },
                            { "motion_report", JSONValue::object({ { "changed", changed }, { "motion", JSONValue(false) } }) } }) },
            { "sensitivity", JSONValue::object({ { "status", JSONValue("set") }, { "sensitivity", JSONValue(2) }, { "sensitivity_max", JSONValue(4) } }) } }));
        home.push_back(JSONValue::object({ { "id", JSONValue(uuid(3, i)) }, { "type", JSONValue("temperature") }, { "owner", owner },
            { "enabled", JSONValue(true) },
            { "temperature", JSONValue::object({ { "temperature", JSONValue(20.0) }, { "temperature_valid", JSONValue(true) },
                                 { "temperature_report", JSONValue::object({ { "changed", changed }, { "temperature", JSONValue(20.0) } }) } }) } }));
        home.push_back(JSONValue::object({ { "id", JSONValue(uuid(4, i)) }, { "type", JSONValue("light_level") }, { "owner", owner },
            { "enabled", JSONValue(true) },
            { "light", JSONValue::object({ { "light_level", JSONValue(20000) }, { "light_level_valid", JSONValue(true) },
                           { "light_level_report", JSONValue::object({ { "changed", changed }, { "light_level", JSONValue(20000) } }) } }) } }));
        home.push_back(JSONValue::object({ { "id", JSONValue(uuid(5, i)) }, { "type", JSONValue("device_power") }, { "owner", owner },
            { "power_state", JSONValue::object({ { "battery_level", JSONValue(80) }, { "battery_state", JSONValue("normal") } }) } }));
    }
    return home;
}

// Seconds since the epoch, with milliseconds as the fraction. The recorders get this function as
// their wall clock, and the history and reports are dated with it too, so all share one time.
double wallNow()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

// The application model, the scaled connection held offline and its recorder with a day of history.
struct World : bench::TemporaryProfile
{
    // The recorders come last among these members and are therefore destroyed first, before the
    // support folder and the connection they were given.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    pellanor::AppSupport support { folder.filePath(QStringLiteral("support")) };
    std::unique_ptr<SensorHistoryRecorders> recorders;

    World()
    {
        pellanor::Clock &clock = pellanor::Clock::system();
        model = std::make_unique<AppModel>(modelDependencies(clock));
        connection = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
        const double now = wallNow();
        // The home is loaded before the recorder is made, and with the same now from which the
        // history below counts back.
        connection->loadOffline(scaledSensors(now));
        recorders = std::make_unique<SensorHistoryRecorders>(support, clock, wallNow);
        recorders->ensureRecorder(*connection);
        // The pointer is dereferenced at once, which relies on ensureRecorder having made the
        // recorder for this connection.
        SensorHistoryRecorder &recorder = *recorders->recorder(connection->id());
        // The recorder completes its load through the event loop; waiting for it here keeps that
        // work out of the measured stream and puts the seeded samples after it.
        while (!recorder.isLoaded()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        // 144 steps of 600 s are one day, counted down so that the samples go in oldest first,
        // from now - 86,400 to now - 600. Three samples a step for 40 sensors make 17,280.
        for (int step = 144; step > 0; --step) {
            const double t = now - step * 600.0;
            for (int i = 0; i < sensorCount; ++i) {
                // Runs through 19, 19.5, 20, 20.5 and 21, so the value differs from one step to
                // the next.
                recorder.record({ .t = t, .r = uuid(3, i), .k = Kind::temperature, .v = 19 + (step + i) % 5 * 0.5 });
                // Changes between bright and dim every 36 steps, which is six hours.
                recorder.record({ .t = t + 1, .r = uuid(4, i), .k = Kind::lux, .v = step % 72 < 36 ? 300.0 + i : 2.0 });
                // Alternates between 1 and 0 from step to step, with neighbouring sensors
                // opposite.
                recorder.record({ .t = t + 2, .r = uuid(2, i), .k = Kind::motion, .v = double((step + i) % 2) });
            }
        }
    }

    // Put together from the members, so a view made with it must not outlive this World.
    ScreenContext context() { return ScreenContext { *connection, *model, pellanor::Clock::system(), settings }; }
};

// Builds the event of one tick: a temperature for each sensor and a motion report for those whose
// turn it is, carrying just the id, the type and the new reading. Building it costs CPU time too,
// but the same in both benchmarks, so it drops out of the difference.
pellanor::HueEvent readings(int tick)
{
    pellanor::HueEvent event;
    event.id = std::string("e").append(std::to_string(tick));
    event.creationTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const JSONValue changed(stamp(wallNow()));
    for (int i = 0; i < sensorCount; ++i) {
        // From 20.00 to 20.49 in hundredths, then back to 20.00, so a sensor's value is a new one
        // on each tick.
        const double celsius = 20 + ((tick + i) % 50) * 0.01;
        event.data.push_back(JSONValue::object({ { "id", JSONValue(uuid(3, i)) }, { "type", JSONValue("temperature") },
            { "temperature", JSONValue::object({ { "temperature", JSONValue(celsius) },
                                 { "temperature_report", JSONValue::object({ { "changed", changed }, { "temperature", JSONValue(celsius) } }) } }) } }));
        // A sensor's turn comes every 20 ticks, or 2 s, and the offset by i spreads the turns: two
        // sensors report on each tick, numbers 0 and 20 on tick 0.
        if ((tick + i) % 20 == 0) {
            // tick / 20 grows by one between a sensor's turns, so its state flips each time:
            // sensor 0 moves at tick 0 and is still at tick 20.
            const bool moving = (tick / 20 + i) % 2 == 0;
            event.data.push_back(JSONValue::object({ { "id", JSONValue(uuid(2, i)) }, { "type", JSONValue("motion") },
                { "motion", JSONValue::object({ { "motion", JSONValue(moving) },
                                { "motion_report", JSONValue::object({ { "changed", changed }, { "motion", JSONValue(moving) } }) } }) } }));
        }
    }
    return event;
}

// Streams for `seconds` of wall time, the event loop waiting between the readings, and returns the process's CPU
// time over that wall time.
double stream(World &world, double seconds)
{
    using steady = std::chrono::steady_clock;
    const auto start = steady::now();
    const auto end = start + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
    // Read next to the start of the wall clock, so that both cover the same span.
    const double cpu = bench::processSeconds();
    QEventLoop loop;
    QTimer timer;
    // Qt's default coarse timer may be off by 5 % of the interval; the precise one keeps the rate
    // close to ten events a second.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(period);
    int tick = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        world.connection->apply(readings(tick++));
        // Checked only after a tick, so the stream runs somewhat past the requested time; the
        // division below therefore uses the measured wall time. 0.4 s of CPU over 8 s gives 0.05.
        if (steady::now() >= end) {
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    const double wall = std::chrono::duration<double>(steady::now() - start).count();
    return (bench::processSeconds() - cpu) / wall;
}

// The baseline: connection, recorder and stream without a page. The result is the counter; the
// benchmark's own time is just the length of the stream.
void BM_StreamWithoutPage(benchmark::State &state)
{
    World world;
    for (auto _ : state) {
        state.counters["core"] = stream(world, streamSeconds);
    }
}

void BM_StreamWithOverview(benchmark::State &state)
{
    // Declared before the window, so it is destroyed after it.
    World world;
    QWidget window;
    window.resize(1240, 900);
    window.show();
    auto *view = new SensorsView(world.context(), *world.recorders);
    // Waits for the first painting, so that building the page is not charged to the stream.
    bench::showInWindowUntilPainted(window, *view, *view);
    // The count so far, taken off at the end to leave only what happened during the stream.
    const int made = view->remakes();
    for (auto _ : state) {
        state.counters["core"] = stream(world, streamSeconds);
    }
    state.counters["remakes"] = view->remakes() - made;
}

// One iteration is a whole stream of some 8 s, and the counter is overwritten in each, so more
// would take longer and keep only the last figure.
BENCHMARK(BM_StreamWithoutPage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StreamWithOverview)->Iterations(1)->Unit(benchmark::kSecond);

}

int main(int argc, char **argv)
{
    // Has to come before QApplication, which loads its platform plugin in the constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both benchmarks must have run, since the page's cost is a difference; a filter that leaves
    // one out leads to "not measured".
    const auto without = reporter.counter("BM_StreamWithoutPage", "core");
    const auto with = reporter.counter("BM_StreamWithOverview", "core");
    std::printf("\nTarget, %d sensors each recording a sample every %lld ms, the overview shown:\n", sensorCount,
        static_cast<long long>(period.count()));
    if (!without || !with) {
        std::printf("%-44s not measured\n", "the Sensors page");
    } else {
        // With 0.07 of a core including the page and 0.03 without it, the page costs 0.04, printed
        // as 4.00 % and 0.80x the target. The two streams are separate runs, so noise goes into
        // the difference and can even make a very small cost negative.
        const double page = *with - *without;
        std::printf("%-44s %6.2f %% of a core = %.2fx the %g %% target %s (stream alone %.2f %%, with the page %.2f %%)\n",
            "the Sensors page", page * 100, page / target, target * 100, page <= target ? "(met)" : "(MISSED)",
            *without * 100, *with * 100);
    }
    if (const auto remakes = reporter.counter("BM_StreamWithOverview", "remakes")) {
        std::printf("%-44s %6.0f (the page is updated in place)\n", "pages made during the stream", *remakes);
    }
    benchmark::Shutdown();
    return 0;
}
