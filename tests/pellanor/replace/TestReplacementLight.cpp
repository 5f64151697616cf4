/*
 * Checks how the light to be replaced is read out of a bridge snapshot, and two helpers used along
 * with it: reading a list of references and picking a plan's changes by category. The snapshots
 * are built from JSON text. In the table-driven test two lights always stand beside the device, so
 * a row steers the result through the device's name and services alone.
 */
#include <QTest>

#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/ReplaceTestSupport.h"
#include "pellanor/replace/ReplacementPlan.h"

using namespace pellanor;
using replacetest::parsed;

class TestReplacementLight : public QObject
{
    Q_OBJECT

private slots:
    void readFromASnapshot_data();
    void readFromASnapshot();
    void refListAndPlanSections();
};

void TestReplacementLight::readFromASnapshot_data()
{
    QTest::addColumn<QByteArray>("device"); // the device "d"; the lights "l1" and "l2" stand beside it
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("v1ID"); // "-": none
    QTest::addColumn<int>("lightServices");
    // The order of the services counts, not that of the resources: l2 is the first light listed,
    // so its "/lights/12" gives 12 although l1 stands earlier in the snapshot.
    QTest::newRow("two lights: the first decides")
        << QByteArray(R"({"metadata":{"name":"Desk","archetype":"desk_lamp"},"services":[{"rid":"z","rtype":"zigbee_connectivity"},{"rid":"l2","rtype":"light"},{"rid":"l1","rtype":"light"}]})")
        << QByteArray("Desk") << QByteArray("12") << 2;
    // A name that isn't text counts as none, and "Light" takes its place.
    QTest::newRow("name a number") << QByteArray(R"({"metadata":{"name":3},"services":[{"rid":"l1","rtype":"light"}]})")
                                   << QByteArray("Light") << QByteArray("5") << 1;
    QTest::newRow("no services") << QByteArray(R"({"metadata":{"name":"Plug"}})") << QByteArray("Plug") << QByteArray("-")
                                 << 0;
    // The reference still counts as a light service though nothing stands behind it, but there is
    // no resource to take a number from.
    QTest::newRow("light resource missing") << QByteArray(R"({"services":[{"rid":"gone","rtype":"light"}]})")
                                            << QByteArray("Light") << QByteArray("-") << 1;
}

void TestReplacementLight::readFromASnapshot()
{
    QFETCH(QByteArray, device);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, v1ID);
    QFETCH(int, lightServices);
    JSONValue deviceJSON = parsed(device.constData());
    // Type and id are the same in all rows, so they are added here and the rows leave them out.
    deviceJSON.set("type", JSONValue("device"));
    deviceJSON.set("id", JSONValue("d"));
    JSONArray resources { deviceJSON, parsed(R"({"type":"light","id":"l1","id_v1":"/lights/5"})"),
        parsed(R"({"type":"light","id":"l2","id_v1":"/lights/12"})") };
    const BridgeSnapshot snapshot(resources, JSONObject {});
    QVERIFY(!ReplacementLight::read("other", snapshot));
    const auto light = ReplacementLight::read("d", snapshot);
    QVERIFY(light);
    QCOMPARE(QByteArray::fromStdString(light->name), name);
    QCOMPARE(QByteArray::fromStdString(light->v1ID.value_or("-")), v1ID);
    QCOMPARE(int(light->lightServices().size()), lightServices);
    QVERIFY(light->allIDs().contains("d"));
    // The device's own id plus one for each service, lights or not: three services in the first
    // row make 4.
    QCOMPARE(light->allIDs().size(), light->services.size() + 1);
}

void TestReplacementLight::refListAndPlanSections()
{
    // Of four entries two remain. The one without a type and the bare number are dropped, while an
    // unknown type is kept with its text.
    const auto refs = refList(parsed(R"([{"rid":"a","rtype":"light"},{"rid":"b"},{"rid":"c","rtype":"lamp_of_tomorrow"},3])"));
    QCOMPARE(int(refs.size()), 2);
    QCOMPARE(refs[1].rtype.rawValue(), std::string_view("lamp_of_tomorrow"));
    QVERIFY(refList(parsed("{}")).empty());

    // An id of "/lights/" alone is the empty number, another classic path none.
    const BridgeSnapshot snapshot(parsed(R"([
        {"type":"device","id":"d","services":[{"rid":"l","rtype":"light"}]},{"type":"light","id":"l","id_v1":"/lights/"},
        {"type":"device","id":"e","services":[{"rid":"m","rtype":"light"}]},{"type":"light","id":"m","id_v1":"/groups/3"}
    ])").arrayValue().value(), JSONObject {});
    QCOMPARE(ReplacementLight::read("d", snapshot)->v1ID, std::optional<std::string>(""));
    QVERIFY(!ReplacementLight::read("e", snapshot)->v1ID);

    ReplacementPlan plan;
    plan.changes = { replacetest::roomChange("a", {}, {}), replacetest::roomChange("b", {}, {}) };
    plan.changes[1].category = ReplacementChange::Category::zone;
    plan.changes.push_back(replacetest::roomChange("c", {}, {}));
    plan.changes[2].category = ReplacementChange::Category::zone;
    // Keeps the plan's order: "b" and "c" are zones, and "a" is still a room.
    const auto zones = plan.changesIn(ReplacementChange::Category::zone);
    QCOMPARE(int(zones.size()), 2);
    QCOMPARE(zones[0].title, std::string("b"));
    QVERIFY(plan.changesIn(ReplacementChange::Category::scene).empty());
}

VRK_TEST_GUILESS_MAIN(TestReplacementLight)
#include "TestReplacementLight.moc"
