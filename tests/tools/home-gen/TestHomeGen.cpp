#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QTest>

#include "home-gen/HomeGen.h"
#include "support/Json.h"
#include "pellanor/model/HueRecords.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace vantrelisk;

namespace
{

const std::string &fixtureText()
{
    static const std::string text = [] {
        std::string error;
        std::optional<std::string> read = homegen::readFile(homegen::defaultFixturePath(), &error);
        if (!read) {
            qFatal("%s", error.c_str());
        }
        return std::move(*read);
    }();
    return text;
}

const JSONValue &fixture()
{
    static const JSONValue home = *JSONValue::parse(fixtureText());
    return home;
}

std::optional<JSONValue> scaled(std::size_t lights, std::size_t scenes, std::uint64_t seed = 1)
{
    return homegen::scaleHome(fixture(), { .lights = lights, .scenes = scenes, .seed = seed });
}

const JSONArray &resources(const JSONValue &home)
{
    return *home.find("data")->asArray();
}

std::string text(const JSONValue &value, std::string_view path)
{
    const JSONValue *found = value.findPath(path);
    return found && found->asString() ? *found->asString() : std::string();
}

std::size_t countOf(const JSONValue &home, std::string_view type)
{
    std::size_t count = 0;
    for (const JSONValue &resource : resources(home)) {
        count += text(resource, "type") == type;
    }
    return count;
}

std::vector<ResourceRef> refsIn(const JSONValue &resource, std::string_view key)
{
    const JSONValue *list = resource.find(key);
    return list ? list->decode<std::vector<ResourceRef>>().value_or(std::vector<ResourceRef>())
                : std::vector<ResourceRef>();
}

// Every {"rid", "rtype"} object anywhere inside a resource, with where it sits.
void collectRefs(const JSONValue &value, const std::string &path, std::vector<std::pair<std::string, ResourceRef>> &out)
{
    if (const JSONObject *object = value.asObject()) {
        const JSONValue *rid = object->find("rid");
        const JSONValue *rtype = object->find("rtype");
        if (rid && rtype && rid->asString() && rtype->asString()) {
            out.emplace_back(path, ResourceRef { *rid->asString(), ResourceType::fromRawValue(*rtype->asString()) });
        }
        for (const auto &[key, member] : *object) {
            collectRefs(member, path + "." + key, out);
        }
    } else if (const JSONArray *array = value.asArray()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            collectRefs((*array)[i], path + "[" + std::to_string(i) + "]", out);
        }
    }
}

template <class T> bool decodes(const JSONValue &json, JSONError *error)
{
    return json.decode<T>(error).has_value();
}

// The record each resource type is read into; types no record reads are left out.
const std::map<std::string, std::function<bool(const JSONValue &, JSONError *)>, std::less<>> &recordOf()
{
    static const std::map<std::string, std::function<bool(const JSONValue &, JSONError *)>, std::less<>> table {
        { "light", decodes<Light> },
        { "grouped_light", decodes<GroupedLight> },
        { "room", decodes<HueGroup> },
        { "zone", decodes<HueGroup> },
        { "bridge_home", decodes<HueGroup> },
        { "scene", decodes<HueScene> },
        { "smart_scene", decodes<SmartScene> },
        { "device", decodes<Device> },
        { "device_power", decodes<DevicePower> },
        { "zigbee_connectivity", decodes<ZigbeeConnectivity> },
        { "device_software_update", decodes<DeviceSoftwareUpdate> },
        { "motion", decodes<MotionSensor> },
        { "convenience_area_motion", decodes<MotionSensor> },
        { "security_area_motion", decodes<MotionSensor> },
        { "temperature", decodes<TemperatureSensor> },
        { "light_level", decodes<LightLevelSensor> },
        { "button", decodes<ButtonResource> },
        { "relative_rotary", decodes<RelativeRotary> },
        { "contact", decodes<ContactSensor> },
        { "entertainment_configuration", decodes<EntertainmentConfiguration> },
        { "entertainment", decodes<EntertainmentService> },
        { "behavior_script", decodes<BehaviorScript> },
        { "behavior_instance", decodes<BehaviorInstance> },
        { "bridge", decodes<BridgeResource> },
        { "geolocation", decodes<Geolocation> },
        { "motion_area_configuration", decodes<MotionAreaConfiguration> },
    };
    return table;
}

}

class TestHomeGen final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void countsAreMet_data();
    void countsAreMet();
    void sameSeedSameOutput();
    void referencesPointAtResourcesOfTheirType();
    void scenesStayWithinWhatABridgeKeeps_data();
    void scenesStayWithinWhatABridgeKeeps();
    void everyResourceDecodes();
    void refusals_data();
    void refusals();
    void updatesAreMadeReady_data();
    void updatesAreMadeReady();
};

void TestHomeGen::countsAreMet_data()
{
    QTest::addColumn<int>("lights");
    QTest::addColumn<int>("scenes");
    QTest::newRow("nothing asked") << 0 << 0;
    QTest::newRow("fewer than the fixture has") << 3 << 2;
    QTest::newRow("lights only, last room not full") << 29 << 0;
    QTest::newRow("scenes only") << 0 << 40;
    QTest::newRow("both") << 64 << 150;
}

void TestHomeGen::countsAreMet()
{
    QFETCH(int, lights);
    QFETCH(int, scenes);
    const std::optional<JSONValue> home = scaled(std::size_t(lights), std::size_t(scenes));
    QVERIFY(home);
    QVERIFY(countOf(*home, "light") >= std::size_t(lights));
    QVERIFY(countOf(*home, "scene") >= std::size_t(scenes));
    if (std::size_t(lights) <= countOf(fixture(), "light") && std::size_t(scenes) <= countOf(fixture(), "scene")) {
        QCOMPARE(*home, fixture()); // nothing to add: the home comes back as it was
    }
}

void TestHomeGen::sameSeedSameOutput()
{
    const homegen::Options options { .lights = 20, .scenes = 30, .seed = 42 };
    std::string error;
    const std::optional<std::string> first = homegen::scaleHomeText(fixtureText(), options, &error);
    QVERIFY2(first, error.c_str());
    QCOMPARE(homegen::scaleHomeText(fixtureText(), options), first);
    QCOMPARE(homegen::scaledFixture(options), *first);

    homegen::Options otherSeed = options;
    otherSeed.seed = 43;
    QVERIFY(homegen::scaleHomeText(fixtureText(), otherSeed) != first);
}

void TestHomeGen::scenesStayWithinWhatABridgeKeeps_data()
{
    QTest::addColumn<int>("scenes");
    QTest::newRow("the fixture") << 0;
    QTest::newRow("scaled from it") << 40;
}

// A bridge keeps at most 16 characters of a scene's appdata and one white in its palette.
void TestHomeGen::scenesStayWithinWhatABridgeKeeps()
{
    QFETCH(int, scenes);
    const std::optional<JSONValue> home = scaled(0, std::size_t(scenes));
    QVERIFY(home);
    for (const JSONValue &resource : resources(*home)) {
        if (text(resource, "type") != "scene") {
            continue;
        }
        const std::string where = text(resource, "metadata.name");
        QVERIFY2(QString::fromStdString(text(resource, "metadata.appdata")).size() <= 16, where.c_str());
        const JSONValue *whites = resource.findPath("palette.color_temperature");
        QVERIFY2(!whites || whites->asArray()->size() <= 1, where.c_str());
    }
}

void TestHomeGen::referencesPointAtResourcesOfTheirType()
{
    // 37 lights: new rooms of eight and one not full; scenes spread over old and new rooms and zones.
    const std::optional<JSONValue> home = scaled(37, 60, 7);
    QVERIFY(home);
    std::map<std::string, const JSONValue *> byId;
    for (const JSONValue &resource : resources(*home)) {
        QVERIFY2(byId.emplace(text(resource, "id"), &resource).second, text(resource, "id").c_str());
    }
    const auto typeOf = [&](const std::string &id) { return text(*byId.at(id), "type"); };

    for (const JSONValue &resource : resources(*home)) {
        const std::string id = text(resource, "id");
        const std::string where = text(resource, "type") + " " + id;
        std::vector<std::pair<std::string, ResourceRef>> refs;
        collectRefs(resource, "", refs);
        for (const auto &[path, ref] : refs) {
            const std::string message = where + path + " -> " + ref.rid;
            QVERIFY2(byId.contains(ref.rid), message.c_str());
            QVERIFY2(typeOf(ref.rid) == ref.rtype.rawValue(), (message + " is a " + typeOf(ref.rid)).c_str());
        }
        // Both ways: an owner that lists services lists this one, and every service names its device as owner.
        if (const JSONValue *ownerRef = resource.find("owner")) {
            const JSONValue &owner = *byId.at(text(*ownerRef, "rid"));
            if (owner.find("services")) {
                bool listed = false;
                for (const ResourceRef &service : refsIn(owner, "services")) {
                    listed = listed || service.rid == id;
                }
                QVERIFY2(listed, where.c_str());
            }
        }
        if (text(resource, "type") == "device") {
            for (const ResourceRef &service : refsIn(resource, "services")) {
                QCOMPARE(text(*byId.at(service.rid), "owner.rid"), id);
            }
        }
    }

    // Every device with a light sits in exactly one room, and the home lists every room.
    std::map<std::string, int> roomsOfDevice;
    std::map<std::string, std::set<std::string>> lightsOfGroup;
    std::set<std::string> homeChildren;
    for (const JSONValue &resource : resources(*home)) {
        const std::string type = text(resource, "type");
        for (const ResourceRef &child : refsIn(resource, "children")) {
            if (type == "room") {
                ++roomsOfDevice[child.rid];
            }
            if (type == "bridge_home") {
                homeChildren.insert(child.rid);
            }
            if (child.rtype == ResourceType::light) {
                lightsOfGroup[text(resource, "id")].insert(child.rid);
            }
            if (child.rtype == ResourceType::device) {
                for (const ResourceRef &service : refsIn(*byId.at(child.rid), "services")) {
                    if (service.rtype == ResourceType::light) {
                        lightsOfGroup[text(resource, "id")].insert(service.rid);
                    }
                }
            }
        }
    }
    for (const JSONValue &resource : resources(*home)) {
        const std::string id = text(resource, "id");
        if (text(resource, "type") == "light") {
            QVERIFY2(roomsOfDevice[text(resource, "owner.rid")] == 1, id.c_str());
        }
        if (text(resource, "type") == "room") {
            QVERIFY2(homeChildren.contains(id), id.c_str());
        }
        // A scene only sets lights of its own room or zone.
        if (text(resource, "type") == "scene") {
            const std::set<std::string> &lights = lightsOfGroup[text(resource, "group.rid")];
            for (const JSONValue &action : *resource.find("actions")->asArray()) {
                QVERIFY2(lights.contains(text(action, "target.rid")), id.c_str());
            }
        }
    }
}

void TestHomeGen::everyResourceDecodes()
{
    const std::optional<JSONValue> home = scaled(30, 40, 3);
    QVERIFY(home);
    for (const JSONValue &resource : resources(*home)) {
        const auto record = recordOf().find(text(resource, "type"));
        if (record == recordOf().end()) {
            continue;
        }
        JSONError error;
        const bool decoded = record->second(resource, &error);
        const std::string message = text(resource, "type") + " " + text(resource, "id") + ": " + error.message;
        QVERIFY2(decoded, message.c_str());
    }
}

void TestHomeGen::refusals_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<int>("lights");
    QTest::addColumn<int>("scenes");
    QTest::newRow("not JSON") << QByteArray("{\"data\": [") << 0 << 0;
    QTest::newRow("a list, not an answer") << QByteArray("[]") << 0 << 0;
    QTest::newRow("data not a list") << QByteArray(R"({"data": {}})") << 0 << 0;
    QTest::newRow("no device to copy") << QByteArray(R"({"errors": [], "data": []})") << 1 << 0;
    QTest::newRow("no scene to copy") << QByteArray(R"({"errors": [], "data": []})") << 0 << 1;
}

void TestHomeGen::refusals()
{
    QFETCH(QByteArray, home);
    QFETCH(int, lights);
    QFETCH(int, scenes);
    std::string error;
    const homegen::Options options { .lights = std::size_t(lights), .scenes = std::size_t(scenes) };
    QCOMPARE(homegen::scaleHomeText(std::string_view(home.constData(), std::size_t(home.size())), options, &error),
        std::nullopt);
    QVERIFY(!error.empty());
}


void TestHomeGen::updatesAreMadeReady_data()
{
    QTest::addColumn<int>("lights");
    QTest::addColumn<int>("ready");
    QTest::newRow("none asked") << 40 << 0;
    QTest::newRow("some of the added devices") << 40 << 30;
    QTest::newRow("more than the home has") << 0 << 1000;
}

// The first devices' updates wait to be installed, on their own devices; the rest stay as they were.
void TestHomeGen::updatesAreMadeReady()
{
    QFETCH(int, lights);
    QFETCH(int, ready);
    const std::optional<JSONValue> home
        = homegen::scaleHome(fixture(), { .lights = std::size_t(lights), .updatesReady = std::size_t(ready) });
    QVERIFY(home);
    std::set<std::string> devices;
    for (const JSONValue &resource : resources(*home)) {
        if (text(resource, "type") == "device") {
            devices.insert(text(resource, "id"));
        }
    }
    const std::size_t updates = countOf(*home, "device_software_update");
    std::size_t seen = 0;
    std::set<std::string> owners;
    for (const JSONValue &resource : resources(*home)) {
        if (text(resource, "type") != "device_software_update") {
            continue;
        }
        const std::string state = text(resource, "state");
        if (seen++ < std::size_t(ready)) {
            QCOMPARE(state, std::string("ready_to_install"));
            QVERIFY(devices.contains(text(resource, "owner.rid")));
            owners.insert(text(resource, "owner.rid"));
        }
    }
    QCOMPARE(owners.size(), std::min(std::size_t(ready), updates)); // one device each
    if (ready == 0) {
        QCOMPARE(*home, *scaled(std::size_t(lights), 0));
    }
}

VRK_TEST_GUILESS_MAIN(TestHomeGen)
#include "TestHomeGen.moc"
