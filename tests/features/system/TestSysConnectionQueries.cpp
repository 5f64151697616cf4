/*
 * Tests two lookups over a loaded bridge state: finding the room of a device, and finding the
 * resources that refer to an id. The tests read the same JSON array, which init loads into a new
 * connection before each test function and each data row, so no row sees what another left behind.
 * Expected values follow from the links between ids in that array, so a change to one resource
 * there can move the result of several rows.
 */
#include <QTest>

#include "features/system/SysConnectionQueries.h"
#include "support/Json.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// A home where the study lists light services and the attic lists devices. The bridge sends the study first;
// the connection orders rooms by name, so the attic comes first.
const char *const studyAndAttic = R"([
    {"id": "d1", "type": "device", "metadata": {"name": "Desk lamp", "archetype": "classic_bulb"},
     "services": [{"rid": "l1", "rtype": "light"}, {"rid": "zc1", "rtype": "zigbee_connectivity"}]},
    {"id": "d2", "type": "device", "metadata": {"name": "Attic lamp"}, "services": [{"rid": "l2", "rtype": "light"}]},
    {"id": "d3", "type": "device", "metadata": {"name": "Loose"}, "services": []},
    {"id": "d4", "type": "device", "metadata": {"name": "Zoned"}, "services": []},
    {"id": "l1", "type": "light", "owner": {"rid": "d1", "rtype": "device"}, "metadata": {"name": "Desk"},
     "on": {"on": true}},
    {"id": "l2", "type": "light", "owner": {"rid": "d2", "rtype": "device"}, "metadata": {"name": "attic"},
     "on": {"on": true}},
    {"id": "zc1", "type": "zigbee_connectivity", "owner": {"rid": "d1", "rtype": "device"}, "status": "connected"},
    {"id": "r1", "type": "room", "metadata": {"name": "Study", "archetype": "office"},
     "children": [{"rid": "l1", "rtype": "light"}, {"rid": "l2", "rtype": "light"}], "services": []},
    {"id": "r2", "type": "room", "metadata": {"name": "Attic", "archetype": "attic"},
     "children": [{"rid": "d2", "rtype": "device"}, {"rid": "d3", "rtype": "light"}], "services": []},
    {"id": "z1", "type": "zone", "metadata": {"name": "Reading", "archetype": "reading"},
     "children": [{"rid": "d4", "rtype": "device"}], "services": []},
    {"id": "s2", "type": "scene", "metadata": {"name": "Bright"}, "group": {"rid": "r1", "rtype": "room"},
     "actions": [{"target": {"rid": "l1", "rtype": "light"}, "action": {"on": {"on": true}}}]},
    {"id": "s1", "type": "scene", "metadata": {"name": "Amber"}, "group": {"rid": "r1", "rtype": "room"},
     "actions": [{"target": {"rid": "l1", "rtype": "light"}, "action": {"on": {"on": true}}}]},
    {"id": "x1", "type": "scene", "metadata": {"name": "zz"}, "note": {"l1": "only a member name"}}
])";

}

class TestSysConnectionQueries : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row, while m_connection still holds that row's connection; the connection is
    // replaced only by the next init or destroyed with the test object.
    void cleanup() { testsupport::drainPostedEvents(); }
    void init()
    {
        // The new connection is built before the assignment destroys the previous one, so for a
        // moment two exist.
        m_connection = std::make_unique<pellanor::BridgeConnection>(
            pellanor::BridgeInfo::make("0017880000000001", "Bridge", "127.0.0.1:1"),
            pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt });
        // The result of asArray is dereferenced directly, so the top level of the literal has to
        // stay an array.
        m_connection->loadOffline(*json(studyAndAttic).asArray());
    }

    void roomOfADevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("room"); // empty: none
        // Room r1 does not list d1 itself but its light l1, so the match has to go through the
        // services of the device.
        QTest::newRow("room lists the light service") << "d1"
                                                      << "r1";
        // Both rooms match: r1 through the service l2 and r2 through d2 itself. Attic sorts before
        // Study, which gives r2 although r1 is loaded first.
        QTest::newRow("first room by name wins") << "d2"
                                                 << "r2";
        // The child entry in r2 calls d3 a light while the resource is a device; the matching id
        // is enough.
        QTest::newRow("the child's type is not compared") << "d3"
                                                          << "r2";
        // Zone z1 lists d4, but a zone is not accepted as a room.
        QTest::newRow("only a zone holds it") << "d4"
                                              << "";
    }

    void roomOfADevice()
    {
        QFETCH(QString, device);
        QFETCH(QString, room);
        const auto record = m_connection->device(device.toStdString());
        QVERIFY(record);
        const auto found = sysRoom(*m_connection, *record);
        // A lookup without a room becomes a null QString, which compares equal to the empty text
        // in the table.
        QCOMPARE(found ? QString::fromStdString(found->id) : QString(), room);
    }

    void referencesToAResource()
    {
        const std::vector<ResourceRef> expected {
            { .rid = "d1", .rtype = ResourceType::device },
            { .rid = "r1", .rtype = ResourceType::room },
            { .rid = "s1", .rtype = ResourceType::scene }, // "Amber" before "Bright"
            { .rid = "s2", .rtype = ResourceType::scene },
        };
        // The comparison depends on order: the device comes first through its services, then the
        // room through its children, then the scenes through their action targets. Scene s1
        // precedes s2 by name although the array has them the other way round, and x1 is left out.
        QCOMPARE(sysReferences(*m_connection, "l1"), expected); // never the light itself, nor a member name
        QVERIFY(sysReferences(*m_connection, "nothing").empty());
    }

private:
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
};

VRK_TEST_GUILESS_MAIN(TestSysConnectionQueries)
#include "TestSysConnectionQueries.moc"
