/*
 * Checks which time zone is chosen for a bridge when its resource, its classic configuration, both
 * or neither name one. Each row builds a home whose bridge resource is rewritten or left out,
 * loads it into a connection without a network, and passes the classic configuration in
 * separately. The zone is compared by its id.
 */
#include <QTest>

#include "pellanor/store/BridgeConnection.h"
#include "shell/BridgeTimeZone.h"
#include "support/AppWorld.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

// The zone a bridge's local times are read in: its resource's, else its classic configuration's, the computer's
// only when it names none.
class TestBridgeTimeZone final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void zoneTheBridgeNames_data();
    void zoneTheBridgeNames();
};

void TestBridgeTimeZone::zoneTheBridgeNames_data()
{
    QTest::addColumn<QString>("resourceZone"); // empty: the home without its bridge resource
    QTest::addColumn<QString>("classicZone"); // empty: no configuration
    QTest::addColumn<QByteArray>("expected"); // empty: the computer's
    QTest::newRow("the resource's first")
        << u"Europe/Amsterdam"_s << u"America/New_York"_s << QByteArray("Europe/Amsterdam");
    QTest::newRow("the configuration's without a resource")
        << QString() << u"America/New_York"_s << QByteArray("America/New_York");
    // The dash stands for a bridge resource that is present but whose time zone object is empty,
    // so the configuration decides.
    QTest::newRow("a resource without a zone") << u"-"_s << u"Asia/Tokyo"_s << QByteArray("Asia/Tokyo");
    // The configuration's word "none" counts as naming no zone, which leaves the computer's.
    QTest::newRow("the bridge names none") << QString() << u"none"_s << QByteArray();
    QTest::newRow("a name this system does not know") << u"Mars/Olympus"_s << QString() << QByteArray();
    QTest::newRow("nothing said") << QString() << QString() << QByteArray();
}

void TestBridgeTimeZone::zoneTheBridgeNames()
{
    QFETCH(QString, resourceZone);
    QFETCH(QString, classicZone);
    QFETCH(QByteArray, expected);
    pellanor::ManualClock clock;
    pellanor::JSONArray resources;
    // Copies the home's resources and changes only the bridge: an empty column leaves it out, any
    // other value rebuilds it with the wanted zone.
    for (pellanor::JSONValue &resource : vrktest::homeResources()) {
        const pellanor::JSONValue *type = resource.find("type");
        if (type && type->asString() && *type->asString() == "bridge") {
            if (resourceZone.isEmpty()) {
                continue;
            }
            const std::string zone = resourceZone == u"-"_s
                ? std::string("{}")
                : R"({"time_zone": ")" + resourceZone.toStdString() + R"("})";
            // The name sits one level down: Europe/Amsterdam becomes "time_zone": {"time_zone":
            // "Europe/Amsterdam"}, while the dash gives "time_zone": {}.
            resource = vrktest::json(R"({"id": "4931b6dd-e162-4f60-8478-3d98f7b424b9", "type": "bridge",
                "owner": {"rid": "931ebf06-52f9-4e24-a6b8-fe40cc388250", "rtype": "device"},
                "bridge_id": "001788fffe4a7c1d", "time_zone": )"
                + zone + "}");
        }
        resources.push_back(std::move(resource));
    }
    pellanor::BridgeConnection bridge(vrktest::bridgeInfo("HOME", "Home"), vrktest::keyFor("HOME"), nullptr, clock);
    bridge.loadOffline(std::move(resources));
    // A configuration is passed in every row; an empty column makes it an object without a
    // timezone entry.
    const pellanor::JSONValue config = classicZone.isEmpty()
        ? vrktest::json("{}")
        : vrktest::json(R"({"timezone": ")" + classicZone.toStdString() + R"("})");
    const QTimeZone zone = vantrelisk::bridgeTimeZone(bridge, &config);
    // The computer's zone is looked up here rather than written into the rows, so the test passes
    // wherever it runs.
    QCOMPARE(zone.id(), expected.isEmpty() ? QTimeZone::systemTimeZone().id() : expected);
}

VRK_TEST_MAIN(TestBridgeTimeZone)
#include "TestBridgeTimeZone.moc"
