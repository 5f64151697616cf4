/*
 * Runs a live bridge connection against a simulated bridge and checks what becomes of sensor
 * readings, sensitivity writes and refused requests. A test starts a Live, sends the simulator a
 * command, and then looks at the connection's store or at a history recorder fed from it. Events
 * arrive asynchronously, so results that depend on them are polled with the QTRY macros instead of
 * being read once. The recorder tests write into a temporary directory, and their manual clock
 * moves only when the test advances it.
 */
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/SensorReadings.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Kind = SysHistorySample::Kind;

namespace simulatortest
{

// The home fixture's motion sensor and its temperature, and the room's grouped motion.
const std::string motion = "5d20f095-1140-4c7a-805b-95bdbb2fab1d";
const std::string temperature = "0fe83da7-4c73-43b6-95b7-d3f8a3d36a9a";
const std::string groupedMotion = "f2b229e0-4946-46ea-b163-baef2944ba56";

// The connection is declared after the bridge, so it is destroyed first and the simulator outlives
// its client. Keep that order.
struct Live
{
    vrktest::SimulatedBridge bridge;
    std::unique_ptr<pellanor::BridgeConnection> connection;

    // Waits for both a full sync and one open event stream, because a reading sent before the
    // stream is up could pass the connection by. Gives false when the bridge does not start or ten
    // seconds run out.
    bool start()
    {
        if (!bridge.start()) {
            return false;
        }
        connection = bridge.connect(pellanor::Clock::system());
        connection->connectToBridge();
        return QTest::qWaitFor(
            [&] { return connection->lastFullSync().has_value() && bridge.sim->eventStreamCount() == 1; }, 10000);
    }

    // Dereferences the answer without a check, so pass commands that sensorControl answers.
    QJsonObject control(QJsonObject command) { return *sensorControl(*bridge.sim.operator->(), command); }

    // The key names the field that carries the value: reading("motion", id, "motion", false) sends
    // rtype "motion", the id as rid, and "motion": false beside them.
    QJsonObject reading(const std::string &type, const std::string &id, const char *key, QJsonValue value)
    {
        return control(QJsonObject { { u"command"_s, u"sensorReading"_s }, { u"rtype"_s, QString::fromStdString(type) },
            { u"rid"_s, QString::fromStdString(id) }, { QString::fromLatin1(key), value } });
    }

    // The callers dereference the result directly, so the id has to be one that the fixture holds.
    std::optional<pellanor::JSONValue> stored(const char *type, const std::string &id)
    {
        return connection->bucket(pellanor::ResourceType::fromRawValue(type)).value(id);
    }
};

// Turns the outcome of a request into a number to compare: 200 when it finishes without throwing,
// the HTTP status when the bridge refused it, and -1 for another kind of HueError, which matches
// no expected status.
int statusOf(QCoro::Task<pellanor::HueResponse> task)
{
    try {
        vrktest::finish(std::move(task));
    } catch (const pellanor::HueError &error) {
        if (const auto *http = std::get_if<pellanor::HueError::Http>(&error.value())) {
            return http->status;
        }
        return -1;
    }
    return 200;
}

}

using namespace simulatortest;

// Qt Test runs the private slots as tests and pairs the one ending in _data with the test of the
// same name, once per row.
class TestSensorsOnSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Called after each test function and each data row, so that events still posted do not run
    // into the next one.
    void cleanup() { testsupport::drainPostedEvents(); }
    void readingsReachTheFileAndComeBackAfterARestart();
    void sensitivityReadsChangingThenSet();
    void refusesWritesABridgeRefuses_data();
    void refusesWritesABridgeRefuses();
    void groupedMotionFollowsItsMembersAndDisabledReportsNothing();
    void aLateReadingTakesTheTimeOfItsEvent();
};

void TestSensorsOnSimulator::readingsReachTheFileAndComeBackAfterARestart()
{
    Live live;
    QVERIFY2(live.start(), qPrintable(live.bridge.sim->errorString()));
    QTemporaryDir dir;
    const pellanor::AppSupport support(dir.path());
    pellanor::ManualClock clock;
    // Held by pointer so that the first set can be destroyed before a second one opens the same
    // history.
    auto recorders = std::make_unique<SensorHistoryRecorders>(support, clock);
    recorders->ensureRecorder(*live.connection);
    SensorHistoryRecorder *recorder = recorders->recorder(live.connection->id());
    QTRY_VERIFY(recorder->isLoaded());
    QCOMPARE(recorder->samples(motion, Kind::motion).back().v, 1.0); // the fixture's state, seeded

    const QJsonObject made = live.reading("motion", motion, "motion", false);
    QVERIFY(made.value(u"reported"_s).toBool());
    // Taken from the simulator's own answer, so the recorded point can be compared exactly instead
    // of within a tolerance.
    const double changed = *parseSensorTime(made.value(u"changed"_s).toString().toStdString());
    QTRY_COMPARE(recorder->samples(motion, Kind::motion).back(), (SysHistoryPoint { changed, 0 }));
    live.reading("temperature", temperature, "temperature", 23.25);
    QTRY_COMPARE(recorder->samples(temperature, Kind::temperature).back().v, 23.25);

    const QString path = recorders->historyPath(live.connection->id());
    // The file is written on the manual clock's time, so the clock has to move before the history
    // can be expected on disk.
    clock.advance(std::chrono::seconds(3));
    QTRY_VERIFY(QFile(path).size() > 0);
    recorders.reset(); // the program ends

    recorders = std::make_unique<SensorHistoryRecorders>(support, clock);
    recorders->ensureRecorder(*live.connection);
    recorder = recorders->recorder(live.connection->id());
    QTRY_VERIFY(recorder->isLoaded());
    const auto motions = recorder->samples(motion, Kind::motion);
    // Searched for instead of expected last, since the new recorder may hold later points than the
    // one read back.
    QVERIFY(std::find(motions.begin(), motions.end(), SysHistoryPoint { changed, 0 }) != motions.end());
    QCOMPARE(recorder->samples(temperature, Kind::temperature).back().v, 23.25);
}

void TestSensorsOnSimulator::sensitivityReadsChangingThenSet()
{
    Live live;
    QVERIFY2(live.start(), qPrintable(live.bridge.sim->errorString()));
    // Keeps the write in its "changing" state until settleSensitivity is sent, so the test can see
    // both states without racing a timer.
    live.control(QJsonObject { { u"command"_s, u"setSensitivityDelay"_s }, { u"ms"_s, -1 } });
    live.connection->update(pellanor::ResourceType::fromRawValue("motion"), motion,
        vrktest::json(R"({"sensitivity":{"sensitivity":3}})"));
    const auto status = [&] { return live.stored("motion", motion)->findPath("sensitivity.status")->asString(); };
    QTRY_COMPARE(*status(), std::string("changing"));
    QCOMPARE(live.stored("motion", motion)->findPath("sensitivity.sensitivity")->intValue(), std::optional<std::int64_t>(3));
    live.control(QJsonObject { { u"command"_s, u"settleSensitivity"_s } });
    QTRY_COMPARE(*status(), std::string("set"));
}

void TestSensorsOnSimulator::refusesWritesABridgeRefuses_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    // 4 and 5 sit on either side of the limit. The accepted rows matter too: a bridge that refused
    // everything would pass the other four.
    QTest::newRow("sensitivity at its maximum") << u"motion"_s << uR"({"sensitivity":{"sensitivity":4}})"_s << 200;
    QTest::newRow("sensitivity over its maximum") << u"motion"_s << uR"({"sensitivity":{"sensitivity":5}})"_s << 400;
    QTest::newRow("negative sensitivity") << u"motion"_s << uR"({"sensitivity":{"sensitivity":-1}})"_s << 400;
    QTest::newRow("algorithm not offered") << u"motion"_s << uR"({"algorithm_mode":{"mode":"fast"}})"_s << 400;
    QTest::newRow("enabled not a boolean") << u"temperature"_s << uR"({"enabled":"yes"})"_s << 400;
    QTest::newRow("enabled") << u"temperature"_s << uR"({"enabled":false})"_s << 200;
}

void TestSensorsOnSimulator::refusesWritesABridgeRefuses()
{
    QFETCH(QString, type);
    QFETCH(QString, body);
    QFETCH(int, status);
    Live live;
    QVERIFY2(live.start(), qPrintable(live.bridge.sim->errorString()));
    const std::string id = type == u"motion"_s ? motion : temperature;
    QCOMPARE(statusOf(live.connection->put(pellanor::ResourceType::fromRawValue(type.toStdString()), id,
                 vrktest::json(body.toStdString()))),
        status);
}

void TestSensorsOnSimulator::groupedMotionFollowsItsMembersAndDisabledReportsNothing()
{
    Live live;
    QVERIFY2(live.start(), qPrintable(live.bridge.sim->errorString()));
    // Reads the store afresh on each call, which the polling below relies on.
    const auto grouped = [&] {
        return live.stored("grouped_motion", groupedMotion)->findPath("motion.motion_report.motion")->boolValue();
    };
    QCOMPARE(grouped(), std::optional(true));
    live.reading("motion", motion, "motion", false);
    QTRY_COMPARE(grouped(), std::optional(false));
    live.reading("motion", motion, "motion", true);
    QTRY_COMPARE(grouped(), std::optional(true));

    // Disabled before the reading is sent, so the simulator has to answer that nothing was
    // reported.
    live.bridge.sim->changeResource(u"temperature"_s, QString::fromStdString(temperature), { { u"enabled"_s, false } });
    QVERIFY(!live.reading("temperature", temperature, "temperature", 30.0).value(u"reported"_s).toBool());
}

void TestSensorsOnSimulator::aLateReadingTakesTheTimeOfItsEvent()
{
    Live live;
    QVERIFY2(live.start(), qPrintable(live.bridge.sim->errorString()));
    QTemporaryDir dir;
    const pellanor::AppSupport support(dir.path());
    pellanor::ManualClock clock;
    SensorHistoryRecorders recorders(support, clock);
    recorders.ensureRecorder(*live.connection);
    SensorHistoryRecorder *recorder = recorders.recorder(live.connection->id());
    QTRY_VERIFY(recorder->isLoaded());
    // Passed on ten minutes late, without a report: dated by its event, not by when it arrived.
    const double sent = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    live.control(QJsonObject { { u"command"_s, u"sensorReading"_s }, { u"rtype"_s, u"temperature"_s },
        { u"rid"_s, QString::fromStdString(temperature) }, { u"temperature"_s, 23.25 }, { u"late"_s, 600 } });
    // Looks the point up by its value, as one dated ten minutes back need not be the last.
    const auto late = [&]() -> std::optional<SysHistoryPoint> {
        for (const SysHistoryPoint &point : recorder->samples(temperature, Kind::temperature)) {
            if (point.v == 23.25) {
                return point;
            }
        }
        return std::nullopt;
    };
    QTRY_VERIFY(late());
    // With late at 600 the point belongs at sent - 600; three seconds are allowed for the time
    // between taking `sent` and the simulator handling the command.
    QVERIFY2(std::abs(late()->t - (sent - 600)) < 3, qPrintable(QString::number(late()->t - sent)));
    // The late value may enter the history but must not become the current reading: the store has
    // either no report or a different temperature.
    QVERIFY(!live.stored("temperature", temperature)->findPath("temperature.temperature_report.temperature")
                 || live.stored("temperature", temperature)->findPath("temperature.temperature_report.temperature")->doubleValue()
                     != 23.25);
}

VRK_TEST_GUILESS_MAIN(TestSensorsOnSimulator)
#include "TestSensorsOnSimulator.moc"
