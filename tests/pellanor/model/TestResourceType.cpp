/*
 * Checks ResourceType, a value that is either one of 46 known cases or `other` with the name it
 * was read from, and ResourceRef, which pairs an id with such a type. A table drives each known
 * name through reading, display name and sensor flag, while further tests cover unknown names,
 * equality and hashing by wire name, and the JSON forms of both types. Static assertions fix which
 * shapes count as a HueResource, and a small record with an optional owner shows a reference being
 * read as a nested field.
 */
#include <map>
#include <unordered_set>

#include <QTest>

#include "support/Json.h"
#include "pellanor/model/HueResource.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::JSONError;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// A small record that satisfies HueResource: a text id listed among its fields. The optional owner
// gives the last test a nested reference to decode.
struct FakeResource
{
    std::string id;
    std::optional<ResourceRef> owner;
    // Ties JSON keys to members. It has to follow the members it points to, since a static
    // member's initialiser can't name members declared later in the class.
    static constexpr auto fields
        = pellanor::fields(pellanor::field("id", &FakeResource::id), pellanor::field("owner", &FakeResource::owner));
    bool operator==(const FakeResource &) const = default;
};

// Also lists an "id" field, but with a number behind it, to show that the field's name alone isn't
// enough for HueResource.
struct NumberedResource
{
    int id = 0;
    static constexpr auto fields = pellanor::fields(pellanor::field("id", &NumberedResource::id));
};

static_assert(pellanor::HueResource<FakeResource>);
static_assert(!pellanor::HueResource<NumberedResource>); // id must be text
static_assert(!pellanor::HueResource<ResourceRef>); // a reference has an id, but no id field
static_assert(!pellanor::HueResource<std::string>);

// The text must be valid JSON, because the parse result is dereferenced without a check. Callers
// pass literals or rows from the tables here.
JSONValue json(const char *text)
{
    return *JSONValue::parse(text);
}

}

class TestResourceType : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup() after each test function, and after every row of a table-driven one,
    // so the drain runs between rows too.
    void cleanup() { testsupport::drainPostedEvents(); }
    void namedCases_data();
    void namedCases();
    void allCasesInOrder();
    void unknownNamesAreKept();
    void displayNames_data();
    void displayNames();
    void equalityAndHashGoByWireName();
    void jsonForm();
    void referenceReading_data();
    void referenceReading();
    void referenceJsonAndIdentity();
};

void TestResourceType::namedCases_data()
{
    // Values are streamed into a row in the order the columns are added, and QFETCH looks them up
    // by these names and types, so the three places must change together.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("wireName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("sensorLike");
    const struct
    {
        ResourceType::Case value;
        const char *wire;
        const char *display;
        // The flag can't be worked out from the name: grouped_motion is false though motion is
        // true, while convenience_area_motion is true.
        bool sensor;
    } rows[] = {
        { ResourceType::light, "light", "Light", false },
        { ResourceType::groupedLight, "grouped_light", "Grouped Light", false },
        { ResourceType::room, "room", "Room", false },
        { ResourceType::zone, "zone", "Zone", false },
        { ResourceType::bridgeHome, "bridge_home", "Bridge Home", false },
        { ResourceType::scene, "scene", "Scene", false },
        { ResourceType::smartScene, "smart_scene", "Smart Scene", false },
        { ResourceType::device, "device", "Device", false },
        { ResourceType::bridge, "bridge", "Bridge", false },
        { ResourceType::devicePower, "device_power", "Device Power", false },
        { ResourceType::zigbeeConnectivity, "zigbee_connectivity", "Zigbee Connectivity", false },
        { ResourceType::zgpConnectivity, "zgp_connectivity", "Zgp Connectivity", false },
        { ResourceType::zigbeeDeviceDiscovery, "zigbee_device_discovery", "Zigbee Device Discovery", false },
        { ResourceType::deviceSoftwareUpdate, "device_software_update", "Device Software Update", false },
        { ResourceType::motion, "motion", "Motion", true },
        { ResourceType::cameraMotion, "camera_motion", "Camera Motion", true },
        { ResourceType::temperature, "temperature", "Temperature", true },
        { ResourceType::lightLevel, "light_level", "Light Level", true },
        { ResourceType::button, "button", "Button", false },
        { ResourceType::bellButton, "bell_button", "Bell Button", false },
        { ResourceType::relativeRotary, "relative_rotary", "Relative Rotary", false },
        { ResourceType::contact, "contact", "Contact", true },
        { ResourceType::tamper, "tamper", "Tamper", true },
        { ResourceType::groupedMotion, "grouped_motion", "Grouped Motion", false },
        { ResourceType::groupedLightLevel, "grouped_light_level", "Grouped Light Level", false },
        { ResourceType::entertainment, "entertainment", "Entertainment", false },
        { ResourceType::entertainmentConfiguration, "entertainment_configuration", "Entertainment Configuration",
            false },
        { ResourceType::behaviorScript, "behavior_script", "Behavior Script", false },
        { ResourceType::behaviorInstance, "behavior_instance", "Behavior Instance", false },
        { ResourceType::geofenceClient, "geofence_client", "Geofence Client", false },
        { ResourceType::geolocation, "geolocation", "Geolocation", false },
        { ResourceType::homekit, "homekit", "Homekit", false },
        { ResourceType::matter, "matter", "Matter", false },
        { ResourceType::matterFabric, "matter_fabric", "Matter Fabric", false },
        { ResourceType::motionAreaCandidate, "motion_area_candidate", "Motion Area Candidate", false },
        { ResourceType::motionAreaConfiguration, "motion_area_configuration", "Motion Area Configuration", false },
        { ResourceType::convenienceAreaMotion, "convenience_area_motion", "Convenience Area Motion", true },
        { ResourceType::securityAreaMotion, "security_area_motion", "Security Area Motion", true },
        { ResourceType::servicegroup, "servicegroup", "Servicegroup", false },
        { ResourceType::serviceGroup, "service_group", "Service Group", false },
        { ResourceType::privateScene, "private_scene", "Private Scene", false },
        { ResourceType::powerOutputConfiguration, "power_output_configuration", "Power Output Configuration", false },
        { ResourceType::clip, "clip", "Clip", false },
        { ResourceType::wifiConnectivity, "wifi_connectivity", "Wifi Connectivity", false },
        { ResourceType::speaker, "speaker", "Speaker", false },
        { ResourceType::sonos, "sonos", "Sonos", false },
    };
    // Catches a row lost or added by mistake. allCasesInOrder() checks the same number against the
    // type itself, so a new case means a new row and both counts raised.
    QCOMPARE(std::size(rows), std::size_t(46));
    for (const auto &row : rows) {
        // The case is stored as its integer, which the test then uses both for comparison and as a
        // position in allCases().
        QTest::newRow(row.wire) << int(row.value) << QString::fromUtf8(row.wire) << QString::fromUtf8(row.display)
                                << row.sensor;
    }
}

void TestResourceType::namedCases()
{
    QFETCH(int, index);
    QFETCH(QString, wireName);
    QFETCH(QString, displayName);
    QFETCH(bool, sensorLike);
    // Everything below is derived from the wire name alone, so this also proves that the name
    // leads to the right case.
    const ResourceType type = ResourceType::fromRawValue(wireName.toStdString());
    QCOMPARE(int(type.value()), index);
    QCOMPARE(QString::fromStdString(std::string(type.rawValue())), wireName);
    QCOMPARE(QString::fromStdString(type.description()), wireName);
    QCOMPARE(QString::fromStdString(type.displayName()), displayName);
    QCOMPARE(type.isSensorLike(), sensorLike);
    // A case's integer value is its position in allCases(). For example, zone follows light,
    // grouped_light and room, so it has the value 3 and sits at index 3. Reordering the cases
    // without the list, or the list without the cases, fails here.
    QCOMPARE(ResourceType::allCases().at(std::size_t(index)).value(), type.value());
}

void TestResourceType::allCasesInOrder()
{
    const std::vector<ResourceType> &all = ResourceType::allCases();
    QCOMPARE(all.size(), std::size_t(46));
    QCOMPARE(all.front(), ResourceType(ResourceType::light));
    QCOMPARE(all[3], ResourceType(ResourceType::zone));
    QCOMPARE(all.back(), ResourceType(ResourceType::sonos));
    // A set drops equal values, so 46 entries left means that no two cases are equal, and since
    // equality goes by wire name, that no name is used twice.
    QCOMPARE(std::unordered_set<ResourceType>(all.begin(), all.end()).size(), std::size_t(46));
}

void TestResourceType::unknownNamesAreKept()
{
    // Matching is exact: "Light" differs from a known name only in case and "light " only by a
    // trailing space, and neither is folded or trimmed. The empty name is also accepted as an
    // unknown one.
    for (const char *name : { "Light", "light ", "sensor_v3", "", "___" }) {
        const ResourceType type = ResourceType::fromRawValue(name);
        QCOMPARE(type.value(), ResourceType::other);
        QCOMPARE(type.rawValue(), std::string_view(name));
        QVERIFY(!type.isSensorLike());
    }
    // A default-made type has an empty name, as one read from "" does.
    QCOMPARE(ResourceType().rawValue(), std::string_view());
}

void TestResourceType::displayNames_data()
{
    QTest::addColumn<QString>("wireName");
    QTest::addColumn<QString>("displayName");
    // None of the names in this table is a known case, so the display name has to be formed from
    // the wire name itself.
    QTest::newRow("other name") << u"future_thing"_s << u"Future Thing"_s;
    // Only the first letter of each word is raised and the rest stays as it was: "mixedCase" gives
    // "MixedCase", and "iD" gives "ID".
    QTest::newRow("other characters kept") << u"mixedCase_iD"_s << u"MixedCase ID"_s;
    // Empty stretches between underscores add no words or spaces, so "__a__b_" leaves just "a" and
    // "b", which give "A B".
    QTest::newRow("doubled, leading and trailing underscores") << u"__a__b_"_s << u"A B"_s;
    // A digit has no upper case, so the second word stays "2".
    QTest::newRow("digits") << u"zone_2"_s << u"Zone 2"_s;
    // With no words left, the result is empty rather than the underscores or a run of spaces.
    QTest::newRow("underscores only") << u"___"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestResourceType::displayNames()
{
    QFETCH(QString, wireName);
    QFETCH(QString, displayName);
    QCOMPARE(QString::fromStdString(ResourceType::fromRawValue(wireName.toStdString()).displayName()), displayName);
}

void TestResourceType::equalityAndHashGoByWireName()
{
    // The reader never makes `other` with a known name, but equality and hashing must still agree on it.
    const ResourceType otherLight = ResourceType::otherNamed("light");
    const std::hash<ResourceType> hash;
    QCOMPARE(otherLight.value(), ResourceType::other);
    QCOMPARE(otherLight, ResourceType(ResourceType::light));
    // The hash has to follow equality: if two equal values hashed differently, an unordered set
    // could keep both, and the size check below would find 2.
    QCOMPARE(hash(otherLight), hash(ResourceType::light));
    QCOMPARE(std::unordered_set<ResourceType>({ otherLight, ResourceType::light }).size(), std::size_t(1));

    // These two names differ by one underscore and are separate known cases, so nothing may treat
    // underscores as optional when comparing.
    QVERIFY(ResourceType::fromRawValue("servicegroup") != ResourceType::fromRawValue("service_group"));
    QCOMPARE(ResourceType::fromRawValue("servicegroup"), ResourceType(ResourceType::servicegroup));
    QCOMPARE(ResourceType::fromRawValue("Light").value(), ResourceType::other);

    // A std::map needs an ordering rather than a hash. The lookups use freshly read values, so the
    // ordering must treat two separately made values with the same name as the same key, for known
    // and unknown names alike.
    std::map<ResourceType, int> buckets { { ResourceType::scene, 1 }, { ResourceType::fromRawValue("new_type"), 2 } };
    QCOMPARE(buckets.at(ResourceType::fromRawValue("scene")), 1);
    QCOMPARE(buckets.at(ResourceType::fromRawValue("new_type")), 2);
    QCOMPARE(hash(ResourceType::fromRawValue("new_type")), hash(ResourceType::fromRawValue("new_type")));
}

void TestResourceType::jsonForm()
{
    QCOMPARE(JSONValue("zigbee_device_discovery").decode<ResourceType>(),
        std::optional<ResourceType>(ResourceType::zigbeeDeviceDiscovery));
    const std::optional<ResourceType> unknown = JSONValue("matter_bridge_v9").decode<ResourceType>();
    QVERIFY(unknown);
    QCOMPARE(unknown->value(), ResourceType::other);
    // An unknown name is written back exactly as read, so passing a value through this type
    // doesn't lose it.
    QCOMPARE(JSONValue::encode(*unknown), std::optional<JSONValue>(JSONValue("matter_bridge_v9")));
    QCOMPARE(
        JSONValue::encode(ResourceType(ResourceType::bridgeHome)), std::optional<JSONValue>(JSONValue("bridge_home")));

    // An unknown string is accepted, but a value that isn't a string fails. The array shows that a
    // valid name inside a list isn't unwrapped.
    for (const JSONValue &bad : { JSONValue(1), JSONValue(), JSONValue::array({ "light" }) }) {
        JSONError error;
        QCOMPARE(bad.decode<ResourceType>(&error), std::nullopt);
        // Only the start of the message is fixed here; what follows may differ for each kind of
        // value.
        QVERIFY(error.message.starts_with("Expected a string"));
    }
}

void TestResourceType::referenceReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");
    // A reference reads only when both keys are present, neither is null and each has the right
    // kind of value. Keys it doesn't know are ignored.
    QTest::newRow("both keys") << QByteArray(R"({"rid":"abc","rtype":"light"})") << true;
    QTest::newRow("other keys ignored") << QByteArray(R"({"rid":"abc","rtype":"light","rid_v1":"x","n":1})") << true;
    QTest::newRow("rid missing") << QByteArray(R"({"rtype":"light"})") << false;
    QTest::newRow("rtype missing") << QByteArray(R"({"rid":"abc"})") << false;
    QTest::newRow("rid null") << QByteArray(R"({"rid":null,"rtype":"light"})") << false;
    QTest::newRow("rtype null") << QByteArray(R"({"rid":"abc","rtype":null})") << false;
    QTest::newRow("rid a number") << QByteArray(R"({"rid":5,"rtype":"light"})") << false;
    QTest::newRow("rtype an object") << QByteArray(R"({"rid":"abc","rtype":{}})") << false;
    QTest::newRow("not an object") << QByteArray(R"(["abc","light"])") << false;
}

void TestResourceType::referenceReading()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    const std::optional<ResourceRef> ref = json(text.constData()).decode<ResourceRef>();
    QCOMPARE(ref.has_value(), reads);
    if (reads) {
        // Rows that read all carry "abc" and "light", so one expected value serves them. The extra
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(*ref, (ResourceRef { .rid = "abc", .rtype = ResourceType::light }));
    }
}

void TestResourceType::referenceJsonAndIdentity()
{
    // An unknown type is used on purpose, so the round trips below also show that a reference
    // keeps a name outside the known cases.
    const ResourceRef ref { .rid = "d-1", .rtype = ResourceType::fromRawValue("future_service") };
    QCOMPARE(ref.id(), std::string("d-1"));
    QCOMPARE(ref.json(), json(R"({"rid":"d-1","rtype":"future_service"})"));
    QCOMPARE(JSONValue::encode(ref), std::optional<JSONValue>(ref.json()));
    QCOMPARE(ref.json().decode<ResourceRef>(), std::optional<ResourceRef>(ref));

    // The id alone doesn't identify a reference; the type counts as well.
    const ResourceRef sameIdOtherType { .rid = "d-1", .rtype = ResourceType::device };
    QVERIFY(ref != sameIdOtherType);
    // Four values go in but only two are distinct: `ref` is given twice, and the last entry equals
    // sameIdOtherType. This needs both equality and hashing to cover the id and the type.
    std::unordered_set<ResourceRef> refs { ref, sameIdOtherType, ref, ResourceRef { "d-1", ResourceType::device } };
    QCOMPARE(refs.size(), std::size_t(2));

    // A resource holding a reference decodes through the same field rules.
    const std::optional<FakeResource> resource
        = json(R"({"id":"r","owner":{"rid":"o","rtype":"device"},"type":"x"})").decode<FakeResource>();
    // The "type" key has no matching field in FakeResource and is passed over.
    QVERIFY(resource);
    QCOMPARE(*resource->owner, (ResourceRef { .rid = "o", .rtype = ResourceType::device }));
    // The owner is optional, but one that is present and lacks its rtype fails the whole record
    // instead of being read as absent.
    QVERIFY(!json(R"({"id":"r","owner":{"rid":"o"}})").decode<FakeResource>());
}

VRK_TEST_GUILESS_MAIN(TestResourceType)
#include "TestResourceType.moc"
