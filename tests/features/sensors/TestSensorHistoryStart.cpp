#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "features/sensors/SensorHistoryStart.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "pellanor/core/Clock.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"

using namespace vantrelisk;
using namespace std::chrono_literals;

namespace historystarttest
{

class PaintedWindow final : public QWidget
{
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override { painted = true; }
};

}

using namespace historystarttest;

class TestSensorHistoryStart : public QObject
{
    Q_OBJECT

private slots:
    void readsOnceTheWindowIsDrawn_data();
    void readsOnceTheWindowIsDrawn();
};

void TestSensorHistoryStart::readsOnceTheWindowIsDrawn_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("drawn") << true;
    QTest::newRow("never drawn: read after the bound") << false;
}

void TestSensorHistoryStart::readsOnceTheWindowIsDrawn()
{
    QFETCH(bool, shown);
    QTemporaryDir dir;
    pellanor::AppSupport support(dir.path());
    pellanor::ManualClock clock;
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
    SensorHistoryRecorders recorders(support, clock, [] { return 1'750'000'000.0; });
    PaintedWindow window;
    window.resize(200, 100);
    const auto bound = shown ? 60'000ms : 300ms;
    QElapsedTimer elapsed;
    elapsed.start();
    if (shown) {
        window.show();
    }
    readSensorHistoryAfterFirstFrame(recorders, window, bound);
    recorders.ensureRecorder(connection); // as the program starts its bridges' recorders after showing the window
    SensorHistoryRecorder *recorder = recorders.recorder(connection.id());
    bool paintedBeforeLoad = false;
    connect(recorder, &SensorHistoryRecorder::loadedChanged, this, [&] { paintedBeforeLoad = window.painted; });

    QTRY_VERIFY_WITH_TIMEOUT(recorder->isLoaded(), 10'000); // a drawn window does not wait for its bound
    QCOMPARE(paintedBeforeLoad, shown);
    if (!shown) {
        QVERIFY(elapsed.elapsed() >= 300);
    }
}

VRK_TEST_MAIN(TestSensorHistoryStart)
#include "TestSensorHistoryStart.moc"
