/*
 * Checks the index that leads from v1 paths such as /lights/3 to the resources carrying them in
 * "id_v1", and from a resource id back to its v1 id or path. One shared resource list feeds both
 * tests: the first passes it straight to the index as pointers, the second loads it into an
 * offline connection and reads through a cache. The order of refs follows the source, list order
 * in one and type order in the other, so checks on front or back hold only for their own test.
 */
#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1IDIndex.h"
#include "pellanor/v1/V1TestSupport.h"

using namespace pellanor;
using v1test::json;

namespace
{

const JSONArray resources = *json(R"([
    {"id": "light-3", "type": "light", "id_v1": "/lights/3"},
    {"id": "device-3", "type": "device", "id_v1": "/lights/3"},
    {"id": "zigbee-3", "type": "zigbee_connectivity", "id_v1": "/lights/3"},
    {"id": "grouped-7", "type": "grouped_light", "id_v1": "/groups/7"},
    {"id": "room-7", "type": "room", "id_v1": "/groups/7"},
    {"id": "grouped-8", "type": "grouped_light", "id_v1": "/groups/8"},
    {"id": "scene-a", "type": "scene", "id_v1": "/scenes/abc"},
    {"id": "switch", "type": "device", "id_v1": "/sensors/12"},
    {"id": "no-path", "type": "light"},
    {"id": "empty-path", "type": "light", "id_v1": ""},
    {"id": 5, "type": "light", "id_v1": "/lights/5"},
    {"id": "odd", "type": "novel_type", "id_v1": "/lights/3"}
])").asArray();

// The pointers lead into the list, so it has to outlive them; the static list above does.
std::vector<const JSONValue *> pointers(const JSONArray &list)
{
    std::vector<const JSONValue *> all;
    for (const JSONValue &value : list) {
        all.push_back(&value);
    }
    return all;
}

}

class TestV1IDIndex : public QObject
{
    Q_OBJECT

private slots:
    void lookupsBothWays();
    void fromAConnection();
};

void TestV1IDIndex::lookupsBothWays()
{
    const V1IDIndex index(pointers(resources));
    QCOMPARE(index.refs("/lights/3").size(), std::size_t(4));
    QCOMPARE(index.light("3")->rid, std::string("light-3"));
    QCOMPARE(index.ref("/lights/3", ResourceType::fromRawValue("device"))->rid, std::string("device-3"));
    QCOMPARE(index.refs("/lights/3").back().rtype.rawValue(), std::string_view("novel_type"));
    // The grouped light comes first in the list with the same path, so taking the first match
    // would wrongly give grouped-7.
    QCOMPARE(index.group("7")->rid, std::string("room-7"));
    QVERIFY(!index.group("8")); // only its grouped light carries it
    QCOMPARE(index.scene("abc")->rid, std::string("scene-a"));
    QCOMPARE(index.device("12")->rid, std::string("switch"));
    QCOMPARE(index.v1ID("room-7"), std::optional<std::string>("7"));
    QCOMPARE(index.v1Path("scene-a"), std::optional<std::string>("/scenes/abc"));
    QVERIFY(!index.v1ID("unknown"));
    QVERIFY(!index.v1Path("no-path") && !index.v1Path("empty-path"));
    // The one entry with this path has the number 5 as its id, so it is left out.
    QVERIFY(index.refs("/lights/5").empty());

    const V1IDIndex empty;
    QVERIFY(empty.refs("/lights/3").empty() && !empty.light("3") && !empty.group("7"));
}

void TestV1IDIndex::fromAConnection()
{
    Clock &clock = Clock::system();
    BridgeConnection connection(BridgeInfo::make("0017880000000001", "Bridge", "127.0.0.1:1"),
        BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, clock);
    V1IDIndexCache cache;
    // Reading before anything is loaded makes the cache hold an empty index, which it must replace
    // after the load.
    QVERIFY(cache.index(connection).refs("/groups/7").empty());

    connection.loadOffline(resources);
    const V1IDIndex &index = cache.index(connection);
    QCOMPARE(index, makeV1IDIndex(connection));
    // Types in name order: the grouped light comes before the room that shares its path.
    QCOMPARE(index.refs("/groups/7").front().rid, std::string("grouped-7"));
    QCOMPARE(index.group("7")->rid, std::string("room-7"));

    // Only the room moves to group 9. The grouped light stays on /groups/7, but by itself it makes
    // no group, so looking up 7 finds nothing.
    connection.bucket(ResourceType::fromRawValue("room")).merge("room-7", json(R"({"id_v1": "/groups/9"})"));
    QCOMPARE(cache.index(connection).group("9")->rid, std::string("room-7"));
    QVERIFY(!cache.index(connection).group("7"));
}

VRK_TEST_GUILESS_MAIN(TestV1IDIndex)
#include "TestV1IDIndex.moc"
