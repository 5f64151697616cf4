/*
 * Checks the answers a BridgeConnection gives from the resources it holds: the name order of its
 * lists, lookups by reference, the walk from groups down to lights, the scenes of a group, and
 * display names with their fallbacks. The free functions build bridge resources as JSON, and
 * init() loads one fixed set of them into a new connection, so a test can change the data without
 * affecting the next. Changes go in through apply(), through loadOffline() or straight into a
 * bucket, and new answers are then compared with lists still held from before. The expected orders
 * depend on the default locale, which initTestCase() pins and nameOrder() replaces while it runs.
 */
#include <random>

#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include "pellanor/store/Relations.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

JSONValue obj(std::initializer_list<std::pair<std::string, JSONValue>> members)
{
    return JSONValue::object(members);
}

JSONValue ref(const std::string &rid, const std::string &rtype)
{
    return obj({ { "rid", rid }, { "rtype", rtype } });
}

JSONValue named(const std::string &name)
{
    return obj({ { "name", name } });
}

// Without a name the light gets no metadata at all, which is how the fixture makes l4. The default
// owner "dev" is a device that no test loads, so lights built without a third argument have an
// owner reference that leads nowhere.
JSONValue light(const std::string &id, std::optional<std::string> name, const std::string &device = "dev")
{
    JSONValue json = obj({ { "id", id }, { "type", "light" }, { "owner", ref(device, "device") } });
    if (name) {
        json.set("metadata", named(*name));
    }
    return json;
}

JSONValue group(const std::string &type, const std::string &id, const std::string &name, JSONArray children,
    JSONArray services = {})
{
    return obj({ { "id", id }, { "type", type }, { "metadata", named(name) },
        { "children", JSONValue(std::move(children)) }, { "services", JSONValue(std::move(services)) } });
}

JSONValue device(const std::string &id, const std::string &name, JSONArray services)
{
    return obj({ { "id", id }, { "type", "device" }, { "metadata", named(name) },
        { "services", JSONValue(std::move(services)) } });
}

// The group reference has rtype "room" whatever groupID names, so a scene made for "z1" still says
// "room". The scene tests therefore depend on groups being matched by rid.
JSONValue scene(const std::string &id, const std::string &name, const std::string &groupID)
{
    return obj({ { "id", id }, { "type", "scene" }, { "metadata", named(name) }, { "group", ref(groupID, "room") },
        { "actions", JSONValue::array({}) } });
}

std::vector<std::string> idsOf(const auto &records)
{
    std::vector<std::string> ids;
    for (const auto &record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

}

// Qt Test finds the private slots by name. initTestCase() runs once at the start, init() and
// cleanup() run around each test function and each data row, and a slot ending in _data supplies
// the rows for the slot it is named after.
class TestConnectionQueries final : public QObject
{
    Q_OBJECT

private slots:
    // Runs while m_connection still exists, because the old connection is only replaced by the
    // next init().
    void cleanup() { testsupport::drainPostedEvents(); }
    void initTestCase();
    void init();
    void listsAreSortedByNameAndKept();
    void nameOrder_data();
    void nameOrder();
    void singleLookupsAndKnownTypes();
    void bridgeModelComesFromTheFirstSourceThatHasOne();
    void lightIDsFollowReferences_data();
    void lightIDsFollowReferences();
    void lightsOfAGroupAreSorted();
    void orderFollowsRenamesAcrossEvents();
    void roomsZonesAndScenesOfResources();
    void scenesOfGroupsFollowEveryChange();
    void namesFollowOwners_data();
    void namesFollowOwners();

private:
    // Declared before m_connection, so it is destroyed after the connection that was built with
    // it.
    ManualClock m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
};

void TestConnectionQueries::initTestCase()
{
    // Name order follows the default locale, so it is fixed here to keep the expected lists
    // independent of the machine's settings. nameOrder() puts this same locale back, and the two
    // must stay alike.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestConnectionQueries::init()
{
    m_connection = std::make_unique<BridgeConnection>(BridgeInfo::make("0017880000000001", "Bridge", "127.0.0.1:1"),
        BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, m_clock);
    // The set is awkward on purpose. Device d2 is listed by two rooms, and l2 by two devices;
    // "gone" is referenced but not stored; "loop" contains itself, and z1 and z2 contain each
    // other; "broken" has no owner; h2 is loaded before h1 under the same name; a and b own each
    // other. Other tests spell out the ids and orders that follow from this, so a resource added
    // here usually changes several expected lists, including the home's lights and the known
    // types.
    m_connection->loadOffline({
        light("l1", "Desk 10", "d1"),
        light("l2", "desk 2", "d1"),
        light("l3", "Desk 2", "d2"),
        light("l4", std::nullopt, "d2"),
        light("l0", "Attic", "d3"),
        light("orphan", "Orphan", "nobody"),
        obj({ { "id", "broken" }, { "type", "light" } }),
        device("d1", "Desk lamp", { ref("l1", "light"), ref("l2", "light") }),
        device("d2", "Shelf", { ref("l3", "light"), ref("l4", "light"), ref("l2", "light"), ref("gone", "light") }),
        device("d3", "Attic lamp", { ref("l0", "light") }),
        group("room", "r1", "Study", { ref("d1", "device"), ref("d2", "device") }, { ref("g1", "grouped_light") }),
        group("room", "r2", "Attic", { ref("d3", "device"), ref("d2", "device") }),
        group("room", "loop", "Loop", { ref("loop", "room"), ref("d3", "device") }),
        group(
            "zone", "z1", "Reading", { ref("l3", "light"), ref("l0", "light"), ref("l3", "light"), ref("z2", "zone") }),
        group("zone", "z2", "Echo", { ref("z1", "zone"), ref("l1", "light") }),
        group("bridge_home", "h2", "Home", {}),
        group("bridge_home", "h1", "Home", {}),
        obj({ { "id", "g1" }, { "type", "grouped_light" }, { "owner", ref("r1", "room") },
            { "on", obj({ { "on", false } }) } }),
        scene("s1", "Relax", "r1"),
        scene("s2", "Bright", "r1"),
        scene("s3", "Night", "r2"),
        obj({ { "id", "zc" }, { "type", "zigbee_connectivity" }, { "owner", ref("d1", "device") } }),
        obj({ { "id", "self" }, { "type", "motion" }, { "owner", ref("self", "motion") } }),
        obj({ { "id", "a" }, { "type", "button" }, { "owner", ref("b", "relative_rotary") } }),
        obj({ { "id", "b" }, { "type", "relative_rotary" }, { "owner", ref("a", "button") } }),
        obj({ { "id", "e1" }, { "type", "entertainment_configuration" }, { "name", "Top level" } }),
        obj({ { "id", "blank" }, { "type", "scene" }, { "metadata", named("") } }),
    });
}

void TestConnectionQueries::listsAreSortedByNameAndKept()
{
    BridgeConnection &c = *m_connection;
    const SharedList<Light> lights = c.lights();
    // "desk 2" and "Desk 2" compare equal, so l2 precedes l3 by id, and both precede "Desk 10"
    // because 2 is less than 10. The nameless l4 is still listed, between "Desk 10" and "Orphan",
    // while "broken" is left out.
    QCOMPARE(idsOf(*lights), (std::vector<std::string> { "l0", "l2", "l3", "l1", "l4", "orphan" }));
    // With no change in between, a second call must return the very same list object, not an equal
    // copy.
    QCOMPARE(c.lights().get(), lights.get());
    QCOMPARE(idsOf(*c.rooms()), (std::vector<std::string> { "r2", "loop", "r1" }));
    QCOMPARE(idsOf(*c.scenes()), (std::vector<std::string> { "s2", "s3", "s1" })); // "blank" does not decode

    // An update carries just the id, the type and the members that change; here that is the name,
    // which moves l1 from fourth place to first.
    c.apply(HueEvent { .id = "e",
        .kind = HueEvent::Kind::update,
        .creationTime = {},
        .data = { obj({ { "id", "l1" }, { "type", "light" }, { "metadata", named("Aardvark") } }) } });
    const SharedList<Light> after = c.lights();
    // The address comparison means something because the old list is still held, so its memory
    // cannot have been reused for the new one.
    QVERIFY(after.get() != lights.get());
    QCOMPARE(after->front().id, std::string("l1"));
    QCOMPARE(lights->front().id, std::string("l0")); // a list handed out stays as it was
}

void TestConnectionQueries::nameOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("names"); // as the bridge lists them
    QTest::addColumn<QStringList>("ordered");
    const QStringList rooms { u"Room 100"_s, u"room 2"_s, u"Room 10"_s, u"Room 1"_s, u"ROOM 20"_s };
    const QStringList roomsInOrder { u"Room 1"_s, u"room 2"_s, u"Room 10"_s, u"ROOM 20"_s, u"Room 100"_s };
    // Chosen so that comparing code points would fail: "C" would come before "a", and "Ä" after
    // "b". "attic 09b" belongs between "Attic 9" and "Attic 10", since 09 counts as 9 and the
    // trailing b then puts it after the plain 9.
    const QStringList mixed { u"b"_s, u"Ä"_s, u"C"_s, u"a"_s, u"Attic 9"_s, u"attic 09b"_s, u"Attic 10"_s };
    const QStringList mixedInOrder { u"a"_s, u"Ä"_s, u"Attic 9"_s, u"attic 09b"_s, u"Attic 10"_s, u"b"_s, u"C"_s };
    for (const auto &[name, locale] : { std::pair { "C locale", QLocale::c() },
             std::pair { "English", QLocale(QLocale::English, QLocale::UnitedKingdom) },
             std::pair { "German", QLocale(QLocale::German, QLocale::Germany) } }) {
        QTest::addRow("%s: digit runs by value, any case", name) << locale << rooms << roomsInOrder;
        QTest::addRow("%s: letters before case and accents", name) << locale << mixed << mixedInOrder;
    }
    // Swedish treats Ä as a letter of its own after Z, whereas the rows above sort it next to a.
    // This row shows that the locale really takes part in the order.
    QTest::newRow("Swedish: Ä after Z") << QLocale(QLocale::Swedish, QLocale::Sweden)
                                        << QStringList { u"Ä"_s, u"Z"_s, u"a"_s } << QStringList { u"a"_s, u"Z"_s, u"Ä"_s };
}

// Rooms, zones and lights list in the connection's name order, in the user's locale and in the C locale that a
// session without a language runs in.
void TestConnectionQueries::nameOrder()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, ordered);
    QLocale::setDefault(locale);
    // A failing QCOMPARE returns from the function at once, so the locale is restored by a scope
    // guard; otherwise one failed row would upset the tests after it.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); });
    std::vector<JSONValue> resources;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::string id = std::to_string(i);
        resources.push_back(group("room", "r" + id, toStdString(names[i]), {}));
        resources.push_back(group("zone", "z" + id, toStdString(names[i]), {}));
        resources.push_back(light("l" + id, toStdString(names[i])));
    }
    // Replaces what init() loaded: the comparisons below expect the row's names and nothing else,
    // so "Study" or "Attic" from the fixture would make them fail.
    m_connection->loadOffline(resources);
    const auto namesOf = [](const auto &records) {
        QStringList found;
        for (const auto &record : records) {
            found << toQString(record.name());
        }
        return found;
    };
    QCOMPARE(namesOf(*m_connection->rooms()), ordered);
    QCOMPARE(namesOf(*m_connection->zones()), ordered);
    QCOMPARE(namesOf(*m_connection->lights()), ordered);
}

void TestConnectionQueries::singleLookupsAndKnownTypes()
{
    BridgeConnection &c = *m_connection;
    // Both homes are called "Home", so the tie is settled by id and h1 wins although h2 was loaded
    // first.
    QCOMPARE(c.home()->id, std::string("h1"));
    QCOMPARE(c.group(ResourceRef { .rid = "r1", .rtype = ResourceType::room })->name(), std::string("Study"));
    QVERIFY(!c.group(ResourceRef { .rid = "r9", .rtype = ResourceType::room }));
    // Lookups go by type as well as id: r1 is stored, but as a room.
    QVERIFY(!c.zone("r1"));
    // The stored JSON can be had even when it does not decode. "broken" comes back whole from
    // resource(), while light() has nothing to return for it.
    QCOMPARE(c.resource(ResourceRef { .rid = "broken", .rtype = ResourceType::light }),
        std::optional(obj({ { "id", "broken" }, { "type", "light" } })));
    QVERIFY(!c.light("broken"));
    QCOMPARE(c.entertainmentConfigurations()->front().displayName(), std::string("Top level"));

    const std::vector<Light> services = c.services<Light>(*c.device("d2"), ResourceType::light);
    // Services keep the order in which the device lists them, not name order, and the reference to
    // "gone" is skipped because no such light is stored.
    QCOMPARE(idsOf(services), (std::vector<std::string> { "l3", "l4", "l2" }));
    QCOMPARE(c.owner("l1", ResourceType::light)->name(), std::string("Desk lamp"));
    QVERIFY(!c.owner("h1", ResourceType::bridgeHome));

    c.smartScenes(); // leaves an empty bucket behind
    std::vector<std::string> known;
    for (const ResourceType &type : c.knownTypes()) {
        known.emplace_back(type.rawValue());
    }
    // Types come sorted by raw value. "smart_scene" must be absent although smartScenes() was just
    // called, so asking for a type does not make it known.
    QCOMPARE(known,
        (std::vector<std::string> { "bridge_home", "button", "device", "entertainment_configuration", "grouped_light",
            "light", "motion", "relative_rotary", "room", "scene", "zigbee_connectivity", "zone" }));
}

void TestConnectionQueries::bridgeModelComesFromTheFirstSourceThatHasOne()
{
    const auto connection = [this](std::optional<std::string> model) {
        BridgeInfo info = BridgeInfo::make("0017880000000001", "Bridge", "127.0.0.1:1");
        info.modelId = std::move(model);
        return std::make_unique<BridgeConnection>(
            info, BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, m_clock);
    };
    // Its owner "bd" is the id that bridgeDevice() gives its device, which links the bridge
    // resource to the device's product data.
    const JSONValue bridgeResource
        = obj({ { "id", "br" }, { "type", "bridge" }, { "owner", ref("bd", "device") }, { "bridge_id", "x" } });
    const auto bridgeDevice = [](const std::string &model) {
        return obj({ { "id", "bd" }, { "type", "device" }, { "services", JSONValue::array({}) },
            { "product_data", obj({ { "model_id", model } }) } });
    };

    auto pro = connection("BSB003");
    // The model in BridgeInfo is enough by itself; nothing has been loaded into this connection.
    QCOMPARE(pro->bridgeModelID(), std::optional<std::string>("BSB003"));
    QVERIFY(pro->isBridgePro());

    auto empty = connection("");
    empty->loadOffline({ bridgeResource, bridgeDevice("") });
    QCOMPARE(empty->bridgeModelID(), std::optional<std::string>(""));
    QVERIFY(!empty->isBridgePro());

    auto lower = connection(std::nullopt);
    lower->loadOffline({ bridgeResource, bridgeDevice("bsb003") });
    // The model is compared with case: "bsb003" does not count as the "BSB003" that made the first
    // connection a Pro.
    QVERIFY(!lower->isBridgePro());

    // The older interface's configuration is the last source.
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    // The simulator is declared first, so it outlives the connection made to it. The model must be
    // unknown before refreshV1Config() has finished, or the last check would not show that the
    // configuration supplied it.
    auto classic = bridge.connect(m_clock);
    QVERIFY(!classic->bridgeModelID());
    vrktest::finish(classic->refreshV1Config());
    QCOMPARE(classic->bridgeModelID(), std::optional<std::string>("BSB002"));
}

void TestConnectionQueries::lightIDsFollowReferences_data()
{
    QTest::addColumn<QString>("rid");
    QTest::addColumn<QString>("rtype");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("a light, stored or not") << u"nowhere"_s << u"light"_s << QStringList { u"nowhere"_s };
    // References are returned as listed without checking that the lights exist, so "gone" is
    // included here, unlike in services<Light>().
    QTest::newRow("a device: its lights in order")
        << u"d2"_s << u"device"_s << QStringList { u"l3"_s, u"l4"_s, u"l2"_s, u"gone"_s };
    QTest::newRow("a missing device") << u"d9"_s << u"device"_s << QStringList {};
    // Devices are walked in order and a light counts where it is first seen: d1 gives l1 and l2,
    // then d2 gives l3, l4, l2 again (dropped) and gone.
    QTest::newRow("a room: shared lights once")
        << u"r1"_s << u"room"_s << QStringList { u"l1"_s, u"l2"_s, u"l3"_s, u"l4"_s, u"gone"_s };
    QTest::newRow("a room that lists itself") << u"loop"_s << u"room"_s << QStringList { u"l0"_s };
    // The walk from z1 takes l3 and l0, drops the second l3 and enters z2. There z1 has been
    // visited already and is not entered again, which leaves l1. Without that rule the walk would
    // not end.
    QTest::newRow("zones that list each other") << u"z1"_s << u"zone"_s << QStringList { u"l3"_s, u"l0"_s, u"l1"_s };
    // Home h2 has no children, so this answer comes from the stored lights themselves. It includes
    // "broken", which does not decode, and "orphan", whose device does not exist.
    QTest::newRow("the home: every light by id")
        << u"h2"_s << u"bridge_home"_s
        << QStringList { u"broken"_s, u"l0"_s, u"l1"_s, u"l2"_s, u"l3"_s, u"l4"_s, u"orphan"_s };
    QTest::newRow("a missing room") << u"r9"_s << u"room"_s << QStringList {};
    QTest::newRow("a scene") << u"s1"_s << u"scene"_s << QStringList {};
}

void TestConnectionQueries::lightIDsFollowReferences()
{
    QFETCH(QString, rid);
    QFETCH(QString, rtype);
    QFETCH(QStringList, ids);
    QStringList found;
    for (const std::string &id :
        lightIDs(*m_connection, { .rid = toStdString(rid), .rtype = ResourceType::fromRawValue(toStdString(rtype)) })) {
        found << toQString(id);
    }
    QCOMPARE(found, ids);
}

void TestConnectionQueries::lightsOfAGroupAreSorted()
{
    BridgeConnection &c = *m_connection;
    // The walk finds l1, l2, l3, l4 and gone. Sorting by name puts l2 and l3 ahead of l1, and
    // "gone" drops out because there is no light to return.
    QCOMPARE(idsOf(lights(c, *c.room("r1"))), (std::vector<std::string> { "l2", "l3", "l1", "l4" }));
    QCOMPARE(groupedLight(c, *c.room("r1"))->id, std::string("g1"));
    QVERIFY(!groupedLight(c, *c.room("r2")));
}

// The order by name is kept across events that rename nothing and redone at a rename; lights whose names compare
// equal keep the order they are given in, in the whole list (by id) and in a group's (first seen).
void TestConnectionQueries::orderFollowsRenamesAcrossEvents()
{
    BridgeConnection &c = *m_connection;
    const auto update = [&c](const std::string &id, const std::string &key, JSONValue value) {
        JSONValue data = obj({ { "id", id }, { "type", "light" } });
        data.set(key, std::move(value));
        c.apply(HueEvent { .id = "e", .kind = HueEvent::Kind::update, .creationTime = {}, .data = { data } });
    };
    using Ids = std::vector<std::string>;
    const auto zoneLights = [&c] { return idsOf(lights(c, *c.zone("z2"))); };
    QCOMPARE(zoneLights(), (Ids { "l0", "l3", "l1" }));

    const SharedList<Light> before = c.lights();
    update("l2", "on", obj({ { "on", true } }));
    const SharedList<Light> switched = c.lights();
    QVERIFY(switched.get() != before.get());
    // Switching l2 on gives a new list, since one record changed, but the order must be the same
    // as before.
    QCOMPARE(idsOf(*switched), idsOf(*before));
    QVERIFY(c.light("l2")->isOn());
    QCOMPARE(idsOf(lights(c, *c.room("r1"))), (Ids { "l2", "l3", "l1", "l4" }));

    update("l1", "metadata", named("DESK 2"));
    // "DESK 2" now ties with the names of l2 and l3, so the whole list falls back to id order: l1,
    // l2, l3. Zone z2 reaches l3 through z1 before it comes to its own l1, so there l3 stays ahead
    // of l1.
    QCOMPARE(idsOf(*c.lights()), (Ids { "l0", "l1", "l2", "l3", "l4", "orphan" }));
    QCOMPARE(zoneLights(), (Ids { "l0", "l3", "l1" }));
    update("l3", "on", obj({ { "on", true } }));
    QCOMPARE(zoneLights(), (Ids { "l0", "l3", "l1" }));
    // The same three names tie here too, but the room's walk meets l1 and l2 through d1 before l3
    // through d2.
    QCOMPARE(idsOf(lights(c, *c.room("r1"))), (Ids { "l1", "l2", "l3", "l4" }));

    update("l0", "metadata", named("Zebra"));
    QCOMPARE(zoneLights(), (Ids { "l3", "l1", "l0" }));
    QCOMPARE(idsOf(*c.lights()), (Ids { "l1", "l2", "l3", "l4", "orphan", "l0" }));

    c.apply(
        HueEvent { .id = "e", .kind = HueEvent::Kind::add, .creationTime = {}, .data = { light("l9", "Basement") } });
    QCOMPARE(idsOf(*c.lights()), (Ids { "l9", "l1", "l2", "l3", "l4", "orphan", "l0" }));
}

void TestConnectionQueries::roomsZonesAndScenesOfResources()
{
    BridgeConnection &c = *m_connection;
    // d2 is listed by Study and by Attic: the name that sorts first wins.
    QCOMPARE(roomContainingDevice(c, "d2")->id, std::string("r2"));
    QCOMPARE(roomContainingLight(c, "l1")->id, std::string("r1"));
    QVERIFY(!roomContainingLight(c, "nowhere"));
    QVERIFY(!roomContainingLight(c, "broken")); // no owner
    QVERIFY(!roomContainingDevice(c, "nobody"));

    // Zone z1 lists l3 twice and is returned twice. Zone z2 is not returned although it contains
    // z1, so only direct children count here, unlike in lightIDs().
    QCOMPARE(idsOf(*zonesContainingLight(c, "l3")), (std::vector<std::string> { "z1", "z1" }));
    QCOMPARE(idsOf(*zonesContainingLight(c, "l1")), (std::vector<std::string> { "z2" }));
    QVERIFY(zonesContainingLight(c, "l4")->empty());

    QCOMPARE(idsOf(*scenes(c, *c.room("r1"))), (std::vector<std::string> { "s2", "s1" }));
    QVERIFY(scenes(c, *c.zone("z1"))->empty());

    // A renamed room changes the answer at once.
    c.apply(HueEvent { .id = "e",
        .kind = HueEvent::Kind::update,
        .creationTime = {},
        .data = { obj({ { "id", "r1" }, { "type", "room" }, { "metadata", named("Aaa study") } }) } });
    // "Aaa study" now sorts before "Attic", so r1 takes over from r2 as the first room that lists
    // d2.
    QCOMPARE(roomContainingDevice(c, "d2")->id, std::string("r1"));
}

// The per-group scene lists are kept by the scenes that change; after any sequence of changes each is the one the
// whole list filtered by group gives, order included, and a list handed out earlier stays as it was.
void TestConnectionQueries::scenesOfGroupsFollowEveryChange()
{
    BridgeConnection &c = *m_connection;
    // The test changes the scene bucket directly, without events, so the per-group lists have to
    // notice changes made at this level.
    ResourceBucket &bucket = c.bucket(ResourceType::scene);
    // A copy of a real room under an id that is not stored. Scenes can still point at "gone", and
    // the lists must be right for such a group as well.
    HueGroup gone = *c.room("r1");
    gone.id = "gone";
    const std::vector<HueGroup> groups { *c.room("r1"), *c.room("r2"), *c.zone("z1"), gone };
    const std::vector<std::string> groupIDs { "r1", "r2", "z1", "gone" };
    // Names that tie, differ in case only and order by number.
    const std::vector<std::string> names { "Relax", "relax", "Bright", "Night", "Scene 10", "Scene 2", "" };
    // The seed is fixed, so a failing sequence of steps comes back when the test is run again.
    std::mt19937 random(83);
    // The size must not be zero, as the remainder would then be undefined.
    const auto pick = [&](std::size_t size) { return std::size_t(random() % size); };
    const auto sceneIDs = [&] {
        std::vector<std::string> ids;
        for (const auto &[id, json] : bucket.raw()) {
            ids.push_back(id);
        }
        return ids;
    };
    // The reference answer: the connection's full sorted list, filtered by group id with its order
    // kept.
    const auto expected = [&](const HueGroup &group) {
        std::vector<std::string> ids;
        for (const HueScene &each : *c.scenes()) {
            if (each.group.rid == group.id) {
                ids.push_back(each.id);
            }
        }
        return ids;
    };
    SharedList<HueScene> held = scenes(c, groups[0]);
    std::vector<HueScene> heldContent = *held;
    for (int step = 0; step < 600; ++step) {
        const std::vector<std::string> ids = sceneIDs();
        // An emptied bucket has no id to pick, so "s1" is used and the merge or removal is then
        // tried on a scene that is not stored.
        const std::string some = ids.empty() ? "s1" : ids[pick(ids.size())];
        switch (pick(8)) {
        case 0:
            // Taking the step modulo 40 limits the new ids to n0 to n39, so this both adds scenes
            // and overwrites earlier ones: steps 7 and 47 would both write n7.
            bucket.upsert("n" + std::to_string(step % 40),
                scene("n" + std::to_string(step % 40), names[pick(names.size())], groupIDs[pick(groupIDs.size())]));
            break;
        case 1:
            bucket.merge(some, obj({ { "metadata", named(names[pick(names.size())]) } }));
            break;
        case 2:
            bucket.merge(some, obj({ { "group", ref(groupIDs[pick(groupIDs.size())], "room") } }));
            break;
        case 3:
            // Changes neither name nor group, so the list keeps its ids and order. Only the
            // comparison of whole records below can notice a stale copy.
            bucket.merge(some, obj({ { "status", obj({ { "active", pick(2) ? "static" : "inactive" } }) } }));
            break;
        case 4:
            bucket.remove(some);
            break;
        case 5:
            bucket.merge(some, obj({ { "group", JSONValue(5.0) } })); // no longer decodes
            break;
        case 6: {
            // A sync that keeps most scenes, drops some and brings one back.
            std::vector<ResourceBucket::Incoming> items;
            for (const std::string &id : ids) {
                if (pick(6) != 0) {
                    items.push_back({ .id = id, .digest = std::nullopt, .tree = *bucket.find(id) });
                }
            }
            // If "s2" was also kept by the loop above, the incoming list names it twice, and the
            // per-group lists must still agree with the full list afterwards.
            items.push_back({ .id = "s2",
                .digest = std::nullopt,
                .tree = scene("s2", names[pick(names.size())], groupIDs[pick(groupIDs.size())]) });
            bucket.sync(std::move(items));
            break;
        }
        default:
            break; // asked twice at one revision
        }
        if (pick(3) == 0) {
            continue; // several changes between two questions
        }
        for (const HueGroup &group : groups) {
            QCOMPARE(idsOf(*scenes(c, group)), expected(group));
            for (const HueScene &each : *scenes(c, group)) {
                // Matching ids are not enough: each record in a group's list must also equal the
                // current one.
                QCOMPARE(each, *c.scene(each.id));
            }
        }
        if (pick(10) == 0) {
            held = scenes(c, groups[pick(groups.size())]);
            // A separate copy of the contents, so that a later change made in place to the held
            // list would show up as a difference.
            heldContent = *held;
        }
        QCOMPARE(*held, heldContent);
    }
}

void TestConnectionQueries::namesFollowOwners_data()
{
    QTest::addColumn<QString>("rid");
    QTest::addColumn<QString>("rtype");
    QTest::addColumn<QString>("name");
    // Light l1 belongs to "Desk lamp", but a resource's own name comes before its owner's.
    QTest::newRow("own name") << u"l1"_s << u"light"_s << u"Desk 10"_s;
    QTest::newRow("empty own name") << u"blank"_s << u"scene"_s << QString();
    QTest::newRow("the owner's name") << u"zc"_s << u"zigbee_connectivity"_s << u"Desk lamp"_s;
    QTest::newRow("the room of a grouped light") << u"g1"_s << u"grouped_light"_s << u"Study"_s;
    // With nothing stored to take a name from, the name is made from the type:
    // "zigbee_connectivity" becomes "Zigbee Connectivity".
    QTest::newRow("not stored") << u"zz"_s << u"zigbee_connectivity"_s << u"Zigbee Connectivity"_s;
    QTest::newRow("top-level name") << u"e1"_s << u"entertainment_configuration"_s << u"Top level"_s;
    QTest::newRow("owner of its own type") << u"self"_s << u"motion"_s << u"Motion"_s;
    // From a the owners lead to b and back to a without finding a name. The search has to stop
    // there, and the name then comes from the type asked about, not from b's.
    QTest::newRow("owners in a circle") << u"a"_s << u"button"_s << u"Button"_s;
}

void TestConnectionQueries::namesFollowOwners()
{
    QFETCH(QString, rid);
    QFETCH(QString, rtype);
    QFETCH(QString, name);
    QCOMPARE(toQString(resourceName(
                 *m_connection, { .rid = toStdString(rid), .rtype = ResourceType::fromRawValue(toStdString(rtype)) })),
        name);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the definition, for its meta-object code to be compiled and linked.
VRK_TEST_GUILESS_MAIN(TestConnectionQueries)
#include "TestConnectionQueries.moc"
