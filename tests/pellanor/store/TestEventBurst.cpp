/*
 * Sends a long burst of light changes from a simulated large home through the real event stream
 * and checks that none is lost, reordered or made good by a second full read. A coroutine collects
 * what a subscriber sees, to be compared with the burst's own record, and the mirror is then
 * compared with the bridge's final state.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "bridge-sim/DeviceBurst.h"
#include "home-gen/HomeGen.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using vrktest::SimulatedBridge;
using vantrelisk::sim::DeviceBurst;
using Status = BridgeConnection::Status;

namespace
{

// What a subscriber saw of one light change.
DeviceBurst::Change changeIn(const HueEvent &event)
{
    // An event without exactly one element gives an empty change, which is still collected and so
    // fails the final comparison instead of passing unseen.
    if (event.data.size() != 1) {
        return {};
    }
    const JSONValue &item = event.data.front();
    const JSONValue *id = item.find("id");
    const JSONValue *dimming = item.find("dimming");
    const JSONValue *brightness = dimming ? dimming->find("brightness") : nullptr;
    return DeviceBurst::Change { .lightId = id && id->asString() ? toQString(*id->asString()) : QString(),
        .brightness = brightness ? brightness->doubleValue().value_or(-1) : -1 };
}

// Takes every event of a subscription, in order, until it ends.
QCoro::Task<> collect(std::unique_ptr<EventSubscription> subscription, std::shared_ptr<QList<DeviceBurst::Change>> seen)
{
    // The subscription and the list are taken by value, so they live as long as the coroutine
    // does. A null event ends the loop.
    while (pellanor::SharedEvent event = co_await subscription->next()) {
        seen->append(changeIn(*event));
    }
}

}

class TestEventBurst final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void burstArrivesWholeAndInOrder();
};

// Thousands of device changes in a few seconds on a large home: the stream must not be taken for closed while
// events keep coming, and every change must land in the mirror.
void TestEventBurst::burstArrivesWholeAndInOrder()
{
    QTemporaryDir dir;
    const std::string home = vantrelisk::homegen::scaledFixture({ .lights = 208 });
    QVERIFY(!home.empty());
    const QString state = dir.filePath(u"home.json"_s);
    QFile file(state);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(home.data(), qint64(home.size())) == qint64(home.size()));
    // Closed before the simulator starts, so that the whole home is on disk when it reads the
    // file.
    file.close();

    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = state;
    SimulatedBridge bridge(options);
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    ManualClock clock;
    auto connection = bridge.connect(clock);
    auto seen = std::make_shared<QList<DeviceBurst::Change>>();
    // Subscribed before connecting, so no event can come first. The returned task is dropped on
    // purpose to nobody's harm: a QCoro coroutine runs on without it.
    collect(connection->events(), seen);
    connection->connectToBridge();
    QTRY_COMPARE(connection->status(), Status::connected());
    QTRY_COMPARE(bridge.sim->eventStreamCount(), 1);
    // Made only once the connection is up, so a count of zero means that the status never changed
    // during the burst.
    QSignalSpy statusChanged(connection.get(), &BridgeConnection::statusChanged);

    DeviceBurst burst(bridge.sim.simulator(), 6000, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(burst.isFinished(), 20'000);
    // The burst has finished, so its record no longer grows and the wait has a fixed target.
    QTRY_COMPARE_WITH_TIMEOUT(seen->size(), burst.sent().size(), 20'000);

    QCOMPARE(*seen, burst.sent());
    QCOMPARE(statusChanged.count(), 0);
    // One full read, the first, means that the values checked below arrived as events.
    QCOMPARE(bridge.syncs(), 1);
    for (const QJsonValue &value : bridge.sim->resources()) {
        const QJsonObject resource = value.toObject();
        // The burst changes only what dims; a plug keeps its on/off state alone.
        if (resource.value(u"type"_s).toString() != u"light"_s || !resource.value(u"dimming"_s).isObject()) {
            continue;
        }
        const auto light = connection->light(toStdString(resource.value(u"id"_s).toString()));
        QVERIFY(light);
        QCOMPARE(light->brightness(), resource.value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble());
    }
    // Ends the subscription, and with it the collecting loop, while the clock and the bridge still
    // exist.
    connection.reset();
}

VRK_TEST_GUILESS_MAIN(TestEventBurst)
#include "TestEventBurst.moc"
