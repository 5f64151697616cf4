#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/core/Clock.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Kind = SysHistorySample::Kind;
using Points = std::vector<SysHistoryPoint>;

namespace recordertest
{

constexpr double day = 86400;
constexpr double start = 1'750'000'000;

const char *sensors = R"([
  {"id":"mo","type":"motion","enabled":true,"motion":{"motion":false,"motion_valid":true}},
  {"id":"te","type":"temperature","enabled":true,"temperature":{"temperature":21.5,"temperature_valid":true}},
  {"id":"li","type":"light","on":{"on":true}}
])";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int lineCount(const QString &path)
{
    return static_cast<int>(fileBytes(path).count('\n'));
}

Points pointsOf(std::span<const SysHistoryPoint> points)
{
    return Points(points.begin(), points.end());
}

SysHistorySample sample(Kind kind, double t, double v, const char *resource = "x")
{
    return { .t = t, .r = resource, .k = kind, .v = v };
}

pellanor::HueEvent hueEvent(double seconds, const char *data)
{
    pellanor::HueEvent made;
    made.id = "e";
    made.creationTime = std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)));
    made.data = *vrktest::json(data).arrayValue();
    return made;
}

// A bridge held offline with a few sensors, its recorders in a temporary support folder, a manual monotonic clock
// and a wall clock that moves with it.
struct World
{
    QTemporaryDir dir;
    pellanor::AppSupport support { dir.path() };
    pellanor::ManualClock clock;
    double wall = start;
    pellanor::BridgeConnection connection { pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock };
    std::unique_ptr<SensorHistoryRecorders> recorders;

    World()
    {
        connection.loadOffline(*vrktest::json(sensors).arrayValue());
        recorders = std::make_unique<SensorHistoryRecorders>(support, clock, [this] { return wall; });
    }

    QString path() const { return recorders->historyPath(connection.id()); }

    SensorHistoryRecorder &startRecorder()
    {
        recorders->ensureRecorder(connection);
        SensorHistoryRecorder *recorder = recorders->recorder(connection.id());
        if (!QTest::qWaitFor([&] { return recorder->isLoaded(); }, 5000)) {
            qFatal("the history did not load");
        }
        return *recorder;
    }

    void advance(double seconds)
    {
        wall += seconds;
        clock.advance(std::chrono::duration_cast<pellanor::Clock::Duration>(std::chrono::duration<double>(seconds)));
    }
};

}

using namespace recordertest;

class TestSensorHistoryRecorder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void recordDropsRepeats_data();
    void recordDropsRepeats();
    void pruneKeepsOneSampleBeforeTheWindow();
    void samplesSince_data();
    void samplesSince();
    void seedsAfterLoadingAndNotBefore();
    void eventsReachTheSeriesAndTheFileInOneBatch();
    void plainReadingsTakeTheTimeOfTheirEvent();
    void stopWritesThePendingBatchAndStartLosesNothing();
    void quitWritesThePendingBatchBeforeReturning();
    void clearingForgetsAtOnceAndStartsAnew();
    void exportInterleavesByTime();
    void reseedCompactsAFileThatOutgrewMemory();
    void reseedKeepsUndecodableLinesAsideOnce();
    void whatComesBeforeAHeldReadIsKept();
    void endingBeforeTheReadWritesWhatCame_data();
    void endingBeforeTheReadWritesWhatCame();
};

void TestSensorHistoryRecorder::recordDropsRepeats_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Points>("given"); // times relative to now
    QTest::addColumn<Points>("kept");
    const auto k = [](Kind kind) { return static_cast<int>(kind); };
    QTest::newRow("same temperature twice") << k(Kind::temperature) << Points { { -10, 21.5 }, { -5, 21.5 } }
                                            << Points { { -10, 21.5 } };
    QTest::newRow("temperature back and forth") << k(Kind::temperature)
                                                << Points { { -10, 21.5 }, { -9, 21.6 }, { -8, 21.5 } }
                                                << Points { { -10, 21.5 }, { -9, 21.6 }, { -8, 21.5 } };
    QTest::newRow("motion again within 1.5 s") << k(Kind::motion) << Points { { -10, 1 }, { -9, 1 } }
                                               << Points { { -10, 1 } };
    QTest::newRow("motion again after 2 s") << k(Kind::motion) << Points { { -10, 1 }, { -8, 1 } }
                                            << Points { { -10, 1 }, { -8, 1 } };
    QTest::newRow("no motion after no motion") << k(Kind::motion) << Points { { -100, 0 }, { -10, 0 }, { -5, 1 } }
                                               << Points { { -100, 0 }, { -5, 1 } };
    QTest::newRow("contact unchanged much later") << k(Kind::contact) << Points { { -5000, 1 }, { -1, 1 } }
                                                  << Points { { -5000, 1 } };
    QTest::newRow("late sample goes in its place, once")
        << k(Kind::temperature) << Points { { -10, 20 }, { -5, 21 }, { -7, 25 }, { -7, 25 }, { -7, 21 } }
        << Points { { -10, 20 }, { -7, 25 }, { -5, 21 } };
    QTest::newRow("late sample older than 30 days") << k(Kind::temperature) << Points { { -10, 20 }, { -31 * day, 25 } }
                                                    << Points { { -10, 20 } };
    QTest::newRow("appended old sample stays") << k(Kind::temperature) << Points { { -40 * day, 20 } }
                                               << Points { { -40 * day, 20 } };
}

void TestSensorHistoryRecorder::recordDropsRepeats()
{
    QFETCH(int, kind);
    QFETCH(Points, given);
    QFETCH(Points, kept);
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    const std::int64_t before = recorder.totalSamples();
    for (const SysHistoryPoint &point : given) {
        recorder.record(sample(static_cast<Kind>(kind), start + point.t, point.v));
    }
    Points expected;
    for (const SysHistoryPoint &point : kept) {
        expected.push_back({ start + point.t, point.v });
    }
    const auto got = recorder.samples("x", static_cast<Kind>(kind));
    QCOMPARE(Points(got.begin(), got.end()), expected);
    QCOMPARE(recorder.totalSamples() - before, std::int64_t(expected.size()));
}

void TestSensorHistoryRecorder::pruneKeepsOneSampleBeforeTheWindow()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    for (const double days : { -29.0, -28.0, -10.0, -1.0 }) {
        recorder.record(sample(Kind::temperature, start + days * day, days));
    }
    world.wall += 6.5 * day; // the window now starts at day -23.5
    const std::int64_t before = recorder.totalSamples();
    recorder.record(sample(Kind::temperature, world.wall, 5));
    const auto got = recorder.samples("x", Kind::temperature);
    QCOMPARE(Points(got.begin(), got.end()),
        (Points { { start - 28 * day, -28 }, { start - 10 * day, -10 }, { start - day, -1 }, { world.wall, 5 } }));
    QCOMPARE(recorder.totalSamples(), before);
}

void TestSensorHistoryRecorder::samplesSince_data()
{
    QTest::addColumn<std::optional<double>>("since");
    QTest::addColumn<Points>("expected");
    QTest::newRow("after every sample") << std::optional(start) << Points { { start - 10, 3 } };
    QTest::newRow("before the first") << std::optional(start - 100) << Points { { start - 30, 1 }, { start - 20, 2 }, { start - 10, 3 } };
    QTest::newRow("between") << std::optional(start - 15) << Points { { start - 20, 2 }, { start - 10, 3 } };
    QTest::newRow("exactly at one") << std::optional(start - 20) << Points { { start - 30, 1 }, { start - 20, 2 }, { start - 10, 3 } };
    QTest::newRow("absent") << std::optional<double>() << Points { { start - 30, 1 }, { start - 20, 2 }, { start - 10, 3 } };
}

void TestSensorHistoryRecorder::samplesSince()
{
    QFETCH(std::optional<double>, since);
    QFETCH(Points, expected);
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    for (int i = 1; i <= 3; ++i) {
        recorder.record(sample(Kind::lux, start - 40 + 10 * i, i));
    }
    const auto got = recorder.samples("x", Kind::lux, since);
    QCOMPARE(Points(got.begin(), got.end()), expected);
    QVERIFY(recorder.samples("nobody", Kind::lux, since).empty());
}

void TestSensorHistoryRecorder::seedsAfterLoadingAndNotBefore()
{
    World world;
    world.recorders->ensureRecorder(world.connection);
    SensorHistoryRecorder &recorder = *world.recorders->recorder(world.connection.id());
    recorder.seedFromStore();
    QCOMPARE(recorder.totalSamples(), std::int64_t(0));
    QTRY_VERIFY(recorder.isLoaded());
    QCOMPARE(recorder.totalSamples(), std::int64_t(2)); // the motion sensor and the temperature, not the light
    QCOMPARE(Points(recorder.samples("te", Kind::temperature).begin(), recorder.samples("te", Kind::temperature).end()),
        (Points { { start, 21.5 } }));
}

void TestSensorHistoryRecorder::eventsReachTheSeriesAndTheFileInOneBatch()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    world.advance(10); // the seeds' batch goes out
    QTRY_COMPARE(lineCount(world.path()), 2);
    QSignalSpy changed(&recorder, &SensorHistoryRecorder::historyChanged);
    for (int i = 0; i < 10; ++i) {
        world.connection.apply(hueEvent(world.wall,
            QByteArray(R"([{"id":"te","type":"temperature","temperature":{"temperature_report":{"changed":"2025-06-15T16:00:0)"
                + QByteArray::number(i) + R"(Z","temperature":)" + QByteArray::number(22 + i)
                + R"(}}},{"id":"li","type":"light","on":{"on":false}}])")
                .constData()));
        world.advance(0.2);
    }
    QCOMPARE(changed.count(), 10);
    QCOMPARE(recorder.samples("te", Kind::temperature).size(), std::size_t(11));
    QCOMPARE(recorder.samples("te", Kind::temperature).back().t, *parseSensorTime("2025-06-15T16:00:09Z"));
    world.advance(0.9); // 2.9 s after the first
    QTest::qWait(50);
    QCOMPARE(lineCount(world.path()), 2);
    world.advance(0.1);
    QTRY_COMPARE(lineCount(world.path()), 12);
}

void TestSensorHistoryRecorder::plainReadingsTakeTheTimeOfTheirEvent()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    // An event that reaches us late: its reading has no report, so it is dated by the event, not by its arrival.
    world.connection.apply(hueEvent(start - 42, R"([{"id":"mo","type":"motion","motion":{"motion":true}}])"));
    QCOMPARE(recorder.samples("mo", Kind::motion).front(), (SysHistoryPoint { start - 42, 1 })); // before the seeded 0
}

void TestSensorHistoryRecorder::stopWritesThePendingBatchAndStartLosesNothing()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    world.advance(1);
    world.connection.apply(hueEvent(world.wall, R"([{"id":"mo","type":"motion","motion":{"motion":true}}])"));
    QCOMPARE(recorder.totalSamples(), std::int64_t(3));
    world.recorders->stop(world.connection.id());
    QVERIFY(!world.recorders->recorder(world.connection.id()));
    SensorHistoryRecorder &again = world.startRecorder(); // the load queues behind the last batch
    QCOMPARE(again.totalSamples(), std::int64_t(3));
    QCOMPARE(again.samples("mo", Kind::motion).back(), (SysHistoryPoint { start + 1, 1 }));
    world.advance(5); // the first recorder's delayed flush is gone with it: nothing is written twice
    QTest::qWait(50);
    QCOMPARE(lineCount(world.path()), 3);
}

void TestSensorHistoryRecorder::quitWritesThePendingBatchBeforeReturning()
{
    World world;
    world.startRecorder();
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QCOMPARE(lineCount(world.path()), 2); // written by the time the signal returns, with no event loop run
    world.advance(5);
    QTest::qWait(50);
    QCOMPARE(lineCount(world.path()), 2); // and not again by the delayed flush
}

void TestSensorHistoryRecorder::clearingForgetsAtOnceAndStartsAnew()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    world.advance(5);
    QTRY_COMPARE(lineCount(world.path()), 2);
    recorder.record(sample(Kind::lux, world.wall, 30, "lx"));
    recorder.clearHistory();
    QCOMPARE(recorder.totalSamples(), std::int64_t(0));
    QVERIFY(recorder.series().empty());
    QTRY_COMPARE(recorder.totalSamples(), std::int64_t(2)); // the current readings again
    world.advance(5);
    QTRY_COMPARE(lineCount(world.path()), 2);
    QVERIFY(!fileBytes(world.path()).contains("\"lx\""));
}

void TestSensorHistoryRecorder::exportInterleavesByTime()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    recorder.clearHistory();
    recorder.record(sample(Kind::lux, 3, 30, "b"));
    recorder.record(sample(Kind::temperature, 1, 20, "a"));
    recorder.record(sample(Kind::temperature, 4, 21, "a"));
    recorder.record(sample(Kind::lux, 5, 31, "b"));
    QCOMPARE(recorder.exportJSONLines(),
        QByteArray(R"({"k":"temp","r":"a","t":1,"v":20})"
                   "\n"
                   R"({"k":"lux","r":"b","t":3,"v":30})"
                   "\n"
                   R"({"k":"temp","r":"a","t":4,"v":21})"
                   "\n"
                   R"({"k":"lux","r":"b","t":5,"v":31})"
                   "\n"));
}

void TestSensorHistoryRecorder::reseedCompactsAFileThatOutgrewMemory()
{
    World world;
    SensorHistoryRecorder &recorder = world.startRecorder();
    for (int i = 0; i < 1000; ++i) {
        recorder.record(sample(Kind::lux, start - 29 * day + i, i, "lx"));
    }
    world.advance(5);
    QTRY_COMPARE(lineCount(world.path()), 1002);
    // Months later in the same run: the window has moved past all of them.
    world.wall += 2 * day;
    recorder.record(sample(Kind::lux, world.wall, 5000, "lx"));
    QCOMPARE(recorder.samples("lx", Kind::lux).size(), std::size_t(2));
    world.advance(120);
    QTRY_COMPARE(lineCount(world.path()), int(recorder.totalSamples()));
    QCOMPARE(recorder.fileLines(), std::size_t(recorder.totalSamples()));
}

// Lines a newer build wrote survive the re-seed's rewrite in the copy kept aside, made once: a later rewrite, even
// one handed over before the first was answered, has nothing undecodable left to keep and leaves that copy alone.
// The wait is counted on the system clock, so a computer that slept through it compacts on waking.
void TestSensorHistoryRecorder::reseedKeepsUndecodableLinesAsideOnce()
{
    World world;
    QByteArray newer;
    for (int i = 0; i < 300; ++i) {
        newer += R"({"k":"humidity","r":"h","t":)" + QByteArray::number(start - 3600 + i, 'g', 17) + "}\n";
    }
    {
        QDir().mkpath(QFileInfo(world.path()).absolutePath());
        QFile file(world.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(newer);
    }
    SensorHistoryRecorder &recorder = world.startRecorder();
    QCOMPARE(fileBytes(world.path()).left(newer.size()), newer); // too few to compact at load
    for (int i = 0; i < 1000; ++i) {
        recorder.record(sample(Kind::lux, start - 29 * day + i, i, "lx"));
    }
    world.advance(5);
    QTRY_COMPARE(lineCount(world.path()), 1302);
    const QString aside = world.path() + u".bad"_s;
    world.wall += 2 * day;
    recorder.record(sample(Kind::lux, world.wall, 5000, "lx"));
    // Asleep for the wait: the system clock moved on 120 s, the monotonic one a few.
    world.wall += 120;
    world.clock.advance(std::chrono::seconds(6));
    QCOMPARE(recorder.fileLines(), std::size_t(recorder.totalSamples())); // the compaction is handed over

    // The next one follows before the first one's answer is taken: the file the first one leaves holds no
    // undecodable lines, whatever the answer says.
    for (int i = 0; i < 1000; ++i) {
        recorder.record(sample(Kind::lux, world.wall - 29 * day + i, i, "lx2"));
    }
    world.advance(5);
    world.wall += 2 * day;
    recorder.record(sample(Kind::lux, world.wall, 1, "lx2"));
    world.advance(121);
    QTRY_COMPARE(lineCount(world.path()), int(recorder.totalSamples()));
    QVERIFY(fileBytes(aside).startsWith(newer));
}

void TestSensorHistoryRecorder::whatComesBeforeAHeldReadIsKept()
{
    World world;
    std::string lines;
    SensorHistoryLine::append(lines, sample(Kind::temperature, start - 3600, 20, "te"));
    QFile file(world.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines.data(), static_cast<qint64>(lines.size()));
    file.close();

    world.recorders->holdLoads();
    world.recorders->ensureRecorder(world.connection);
    SensorHistoryRecorder &recorder = *world.recorders->recorder(world.connection.id());
    world.connection.apply(hueEvent(start - 30, R"([{"id":"mo","type":"motion","motion":{"motion":true}}])"));
    recorder.record(sample(Kind::lux, start - 20, 30, "lx"));
    world.advance(10); // no batch goes out while the file is unread
    QTest::qWait(50);
    QVERIFY(!recorder.isLoaded());
    QCOMPARE(lineCount(world.path()), 1);

    world.recorders->releaseLoads();
    QTRY_VERIFY(recorder.isLoaded());
    // The file's reading, then what came meanwhile, then the store's current readings.
    QCOMPARE(
        pointsOf(recorder.samples("te", Kind::temperature)), (Points { { start - 3600, 20 }, { start + 10, 21.5 } }));
    QCOMPARE(pointsOf(recorder.samples("mo", Kind::motion)).front(), (SysHistoryPoint { start - 30, 1 }));
    QCOMPARE(pointsOf(recorder.samples("lx", Kind::lux)), (Points { { start - 20, 30 } }));
    QCOMPARE(recorder.totalSamples(), std::int64_t(5));
    world.advance(5);
    QTRY_COMPARE(lineCount(world.path()), 5); // each new one written once
    QTest::qWait(50);
    QCOMPARE(lineCount(world.path()), 5);
}

void TestSensorHistoryRecorder::endingBeforeTheReadWritesWhatCame_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("stopped") << false;
    QTest::newRow("quit") << true;
}

void TestSensorHistoryRecorder::endingBeforeTheReadWritesWhatCame()
{
    QFETCH(bool, quit);
    World world;
    world.recorders->holdLoads();
    world.recorders->ensureRecorder(world.connection);
    world.connection.apply(hueEvent(start - 30, R"([{"id":"mo","type":"motion","motion":{"motion":true}}])"));
    if (quit) {
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(lineCount(world.path()), 1);
    }
    world.recorders->stop(world.connection.id());
    QTRY_COMPARE(lineCount(world.path()), 1);

    world.recorders->releaseLoads();
    SensorHistoryRecorder &again = world.startRecorder();
    QCOMPARE(again.samples("mo", Kind::motion).front(), (SysHistoryPoint { start - 30, 1 }));
}

VRK_TEST_GUILESS_MAIN(TestSensorHistoryRecorder)
#include "TestSensorHistoryRecorder.moc"
