#include <QJsonDocument>
#include <QTest>

#include "bridge-sim/ResourceStore.h"

using namespace Qt::StringLiterals;
using vantrelisk::sim::ResourceStore;

namespace storeindex
{

// Two lights on their devices, a room of both devices, a zone naming one light and a missing one, and the home.
const char *const smallHome = R"([
    {"id": "d1", "type": "device", "services": [{"rid": "l1", "rtype": "light"}]},
    {"id": "d2", "type": "device", "services": [{"rid": "l2", "rtype": "light"}, {"rid": "m2", "rtype": "motion"}]},
    {"id": "l1", "type": "light", "metadata": {"name": "Desk"}, "on": {"on": true}, "dimming": {"brightness": 40.0}},
    {"id": "l2", "type": "light", "metadata": {"name": "Shelf"}, "on": {"on": false}},
    {"id": "room", "type": "room", "metadata": {"name": "Study"},
     "children": [{"rid": "d1", "rtype": "device"}, {"rid": "d2", "rtype": "device"}, {"rid": "d1", "rtype": "device"}]},
    {"id": "zone", "type": "zone", "metadata": {"name": "Corner"},
     "children": [{"rid": "l2", "rtype": "light"}, {"rid": "gone", "rtype": "light"}]},
    {"id": "home", "type": "bridge_home", "children": [{"rid": "room", "rtype": "room"}]}
])";

QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The ids of the groups holding these lights, and per group its lights' levels ("on 40", "off", "on").
QString groupsOf(const ResourceStore &store, const QSet<QString> &lights)
{
    QStringList parts;
    for (const QJsonObject &group : store.groupsOfLights(lights)) {
        QStringList levels;
        for (const ResourceStore::LightLevel &level : store.lightLevels(group.value(u"id"_s).toString())) {
            levels << (level.on ? u"on"_s : u"off"_s)
                    + (level.brightness ? u" "_s + QString::number(*level.brightness) : QString());
        }
        parts << group.value(u"id"_s).toString() + u": "_s + levels.join(u", "_s);
    }
    return parts.join(u"; "_s);
}

}

using namespace storeindex;

class TestResourceStoreIndex final : public QObject
{
    Q_OBJECT

private slots:
    void indexFollowsChanges();
};

// Lookups by id and the lights of each group stay right as resources are added, removed (which moves every later
// resource up), renamed, switched and regrouped.
void TestResourceStoreIndex::indexFollowsChanges()
{
    std::optional<ResourceStore> loaded = ResourceStore::fromJson(smallHome);
    QVERIFY(loaded);
    ResourceStore &store = *loaded;
    QCOMPARE(groupsOf(store, { u"l1"_s }), u"room: on 40, off; home: on 40, off"_s);
    QCOMPARE(groupsOf(store, { u"l2"_s }), u"room: on 40, off; zone: off; home: on 40, off"_s);
    QCOMPARE(groupsOf(store, { u"gone"_s }), u"zone: off"_s);
    QCOMPARE(groupsOf(store, { u"m2"_s, u"room"_s }), QString());
    QVERIFY(!store.find(u"device"_s, u"l1"_s)); // an id found under another type is not found

    QVERIFY(store.update(u"light"_s, u"l2"_s, parsed(R"({"on": {"on": true}, "dimming": {"brightness": 10}})")));
    QVERIFY(store.update(u"light"_s, u"l1"_s, parsed(R"({"metadata": {"name": "Lamp"}})")));
    QCOMPARE(store.find(u"light"_s, u"l1"_s)->value(u"metadata"_s)[u"name"_s].toString(), u"Lamp"_s);
    QCOMPARE(groupsOf(store, { u"l2"_s }), u"room: on 40, on 10; zone: on 10; home: on 40, on 10"_s);

    // Removing the first resource moves every other one up; its lights leave the room.
    QVERIFY(store.remove(u"device"_s, u"d1"_s));
    QVERIFY(!store.containsId(u"d1"_s));
    QCOMPARE(store.find(u"zone"_s, u"zone"_s)->value(u"metadata"_s)[u"name"_s].toString(), u"Corner"_s);
    QCOMPARE(groupsOf(store, { u"l1"_s }), u"home: on 40, on 10"_s);
    QCOMPARE(groupsOf(store, { u"l2"_s }), u"room: on 10; zone: on 10; home: on 40, on 10"_s);

    // A new light joins the home and, once named as a child, a zone; renaming a zone keeps what it holds.
    QVERIFY(store.insert(parsed(R"({"id": "l3", "type": "light", "on": {"on": true}, "dimming": {"brightness": 90}})")));
    QVERIFY(!store.insert(parsed(R"({"id": "l3", "type": "light"})")));
    QVERIFY(store.update(u"zone"_s, u"zone"_s, parsed(R"({"children": [{"rid": "l3", "rtype": "light"}]})")));
    QVERIFY(store.update(u"zone"_s, u"zone"_s, parsed(R"({"metadata": {"name": "Nook"}})")));
    QCOMPARE(groupsOf(store, { u"l3"_s }), u"zone: on 90; home: on 40, on 10, on 90"_s);
    QCOMPARE(groupsOf(store, { u"gone"_s }), QString());

    // A removed light leaves every group; a removed group is found no more.
    QVERIFY(store.remove(u"light"_s, u"l1"_s));
    QVERIFY(store.remove(u"room"_s, u"room"_s));
    QVERIFY(!store.remove(u"room"_s, u"room"_s));
    QCOMPARE(groupsOf(store, { u"l1"_s, u"l2"_s, u"l3"_s }), u"zone: on 90; home: on 10, on 90"_s);
    QCOMPARE(store.find(u"light"_s, u"l3"_s)->value(u"dimming"_s)[u"brightness"_s].toDouble(), 90.0);
}

VRK_TEST_GUILESS_MAIN(TestResourceStoreIndex)
#include "TestResourceStoreIndex.moc"
