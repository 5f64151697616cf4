/*
 * Checks the subtitle and the name label of a device header against a simulated bridge. The order
 * in init matters: the simulator starts from its state file, the connection is made to it, and a
 * full sync follows, since the test looks its devices up in the connection.
 */
#include <QLabel>
#include <QTest>

#include "features/system/SysDeviceNameAndRoom.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using vantrelisk::sim::BridgeSimulator;
using vrktest::finish;
using vrktest::SimulatedBridge;

class TestSysDeviceNameAndRoom : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void headerSubtitle();

private:
    pellanor::ManualClock m_clock;
    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
};

void TestSysDeviceNameAndRoom::init()
{
    BridgeSimulator::Options options;
    options.stateFile = QStringLiteral(VRK_FIXTURES_DIR "/room-membership.json"); // d1 in the attic, d3 in no room
    m_bridge = std::make_unique<SimulatedBridge>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    finish(m_connection->fullSync());
}

void TestSysDeviceNameAndRoom::cleanup()
{
    // The connection goes before the simulator it was made from, and events are drained once both
    // are gone.
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestSysDeviceNameAndRoom::headerSubtitle()
{
    const auto d1 = m_connection->device("d1");
    const auto d3 = m_connection->device("d3");
    // The room name is wrapped in U+2068 and U+2069, the Unicode isolate marks, so its writing
    // direction cannot reorder the text around it. The fallback wording below carries no marks.
    QCOMPARE(deviceNameAndRoomSubtitle(*m_connection, *d1, std::nullopt), u"\u2068Attic\u2069"_s);
    QCOMPARE(deviceNameAndRoomSubtitle(*m_connection, *d3, u"Hub"_s), u"Not in a room \u00B7 Hub"_s);
    DeviceNameAndRoom header(*m_connection, *d3, u"Hub"_s);
    QCOMPARE(header.findChild<QLabel *>(u"name"_s)->text(), u"Plug"_s);
}

VRK_TEST_MAIN(TestSysDeviceNameAndRoom)
#include "TestSysDeviceNameAndRoom.moc"
