/*
 * Checks how behaviour scripts, behaviour instances, the bridge and the geolocation read from
 * short JSON literals, and how their nested blocks write back. A test decodes a literal, then
 * compares the record with expected fields, with a record built in code, or with a second decode.
 * A literal that lacks a required key or holds a value of the wrong kind must give an empty
 * optional, never a half-filled record. An absent key, an empty object and an empty string are
 * told apart throughout.
 */
#include <optional>
#include <string>

#include <QTest>

#include "pellanor/model/BehaviorRecords.h"
#include "pellanor/model/BridgeResource.h"
#include "support/Json.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;
using vrktest::json;

class TestBehaviorRecords final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after a test function ends, and after each single row of
    // a data-driven one.
    void cleanup() { testsupport::drainPostedEvents(); }
    void scriptAndInstanceNames();
    void instanceTreesStayAsSent();
    void bridgeAndGeolocation_data();
    void bridgeAndGeolocation();
    void nestedValuesWrite();
};

void TestBehaviorRecords::scriptAndInstanceNames()
{
    // The sent "type" makes no difference: this record equals one built in code with nothing but
    // its id set.
    const BehaviorScript bare = *decode<BehaviorScript>(R"({"id": "bs1", "type": "behavior_script"})");
    QCOMPARE(bare.name(), "Script");
    QCOMPARE(bare.category(), std::nullopt);
    BehaviorScript built; // a record built in code has every optional field absent
    built.id = "bs1";
    RECORD_COMPARE(bare, built);
    // An empty name is still a name, so it is kept; "Script" stands in only when there is none.
    const BehaviorScript named = *decode<BehaviorScript>(R"({"id": "bs1", "metadata": {"name": ""}})");
    QCOMPARE(named.name(), "");
    QCOMPARE(named.category(), std::nullopt);
    QCOMPARE(decode<BehaviorScript>(R"({"id": "bs1", "metadata": {"category": "automation"}})")->category(),
        std::optional<std::string>("automation"));
    // One field of the wrong kind fails the whole record: 2.5 is no whole number, and "x" is no
    // list.
    QVERIFY(!decode<BehaviorScript>(R"({"id": "bs1", "max_number_instances": 2.5})"));
    QVERIFY(!decode<BehaviorScript>(R"({"id": "bs1", "supported_features": "x"})"));

    // The fallback "Automation" covers both a missing metadata block and a block without a name.
    QCOMPARE(decode<BehaviorInstance>(R"({"id": "bi1"})")->name(), "Automation");
    QCOMPARE(decode<BehaviorInstance>(R"({"id": "bi1", "metadata": {}})")->name(), "Automation");
    QCOMPARE(decode<BehaviorInstance>(R"({"id": "bi1", "metadata": {"name": "Wake"}})")->name(), "Wake");
    BehaviorInstance builtInstance;
    builtInstance.id = "bi1";
    RECORD_COMPARE(*decode<BehaviorInstance>(R"({"id": "bi1"})"), builtInstance);
    QVERIFY(!decode<BehaviorInstance>(R"({"id": "bi1", "enabled": "true"})"));
    // A script id cannot stand in for the instance's own id, which is required.
    QVERIFY(!decode<BehaviorInstance>(R"({"script_id": "bs1"})"));
}

void TestBehaviorRecords::instanceTreesStayAsSent()
{
    // The configuration is free-form, so an array, a number, a text and an object must all survive
    // as the parsed tree. The null inside the last one stays, because it belongs to the tree.
    for (const char *configuration : { "[1, 2]", "3", R"("text")", R"({"where": [{"group_id": null}]})" }) {
        const std::optional<BehaviorInstance> instance
            = decode<BehaviorInstance>(std::string(R"({"id": "bi1", "configuration": )") + configuration + "}");
        // QVERIFY leaves the function on failure, so the line below dereferences only a filled
        // optional.
        QVERIFY(instance);
        QCOMPARE(instance->configuration, std::optional(json(configuration)));
    }
    // A null for the configuration as a whole reads as an absent one, unlike a null deeper in the
    // tree.
    const BehaviorInstance nullConfiguration = *decode<BehaviorInstance>(R"({"id": "bi1", "configuration": null})");
    QCOMPARE(nullConfiguration.configuration, std::nullopt);
    RECORD_COMPARE(nullConfiguration, *decode<BehaviorInstance>(R"({"id": "bi1"})"));

    // Key order does not count: a,b and b,a are equal, and equal records must hash alike or hashed
    // containers would hold both. Changing the inner true to false must break the equality.
    const BehaviorInstance ab = *decode<BehaviorInstance>(R"({"id": "bi1", "configuration": {"a": 1, "b": [true]}})");
    const BehaviorInstance ba = *decode<BehaviorInstance>(R"({"id": "bi1", "configuration": {"b": [true], "a": 1}})");
    RECORD_COMPARE(ab, ba);
    QCOMPARE(std::hash<BehaviorInstance>()(ab), std::hash<BehaviorInstance>()(ba));
    QVERIFY(ab != *decode<BehaviorInstance>(R"({"id": "bi1", "configuration": {"a": 1, "b": [false]}})"));
}

// A row holds the record to decode as (true for Geolocation), the text, and whether it should
// decode.
void TestBehaviorRecords::bridgeAndGeolocation_data()
{
    QTest::addColumn<bool>("geolocation");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    const char *owner = R"("owner": {"rid": "d0", "rtype": "device"})";
    QTest::newRow("bridge without owner")
        << false << QByteArray(R"({"id": "b1", "bridge_id": "001788fffe000000"})") << false;
    QTest::newRow("bridge without bridge id") << false << QByteArray(R"({"id": "b1", )") + owner + "}" << false;
    // An empty time zone block is enough, while the next row's number in place of the zone name
    // fails the whole bridge.
    QTest::newRow("bridge with an empty time zone")
        << false << QByteArray(R"({"id": "b1", "bridge_id": "x", "time_zone": {}, )") + owner + "}" << true;
    QTest::newRow("time zone name as a number")
        << false << QByteArray(R"({"id": "b1", "bridge_id": "x", "time_zone": {"time_zone": 1}, )") + owner + "}"
        << false;
    QTest::newRow("geolocation with only id") << true << QByteArray(R"({"id": "g1"})") << true;
    QTest::newRow("sunset as a number") << true << QByteArray(R"({"id": "g1", "sun_today": {"sunset_time": 2130}})")
                                        << false;
    QTest::newRow("configured as text") << true << QByteArray(R"({"id": "g1", "is_configured": "yes"})") << false;
}

void TestBehaviorRecords::bridgeAndGeolocation()
{
    QFETCH(bool, geolocation);
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const std::string text = json.toStdString();
    // Only success or failure is compared here; the field values are checked in the other tests.
    QCOMPARE(geolocation ? decode<Geolocation>(text).has_value() : decode<BridgeResource>(text).has_value(), decodes);
}

void TestBehaviorRecords::nestedValuesWrite()
{
    const BridgeResource bridge = *decode<BridgeResource>(
        R"({"id": "b1", "owner": {"rid": "d0", "rtype": "device"}, "bridge_id": "x", "time_zone": {}})");
    // An empty block gives a present value with its fields unset, which must differ from a record
    // that has no such key at all.
    RECORD_COMPARE(bridge.timeZone, std::optional(BridgeResource::TimeZoneInfo {}));
    QVERIFY(bridge
        != *decode<BridgeResource>(R"({"id": "b1", "owner": {"rid": "d0", "rtype": "device"}, "bridge_id": "x"})"));
    const Geolocation empty = *decode<Geolocation>(R"({"id": "g1", "sun_today": {}})");
    RECORD_COMPARE(empty.sunToday, std::optional(Geolocation::SunToday {}));
    QCOMPARE(decode<Geolocation>(R"({"id": "g1"})")->sunToday, std::nullopt);

    // The writer escapes the slash, so the expected raw text holds a backslash before it. Unset
    // fields are left out: with no day type there is no day_type key, not a null.
    QCOMPARE(encoded(BridgeResource::TimeZoneInfo { "Europe/Berlin" }), R"({"time_zone":"Europe\/Berlin"})");
    QCOMPARE(encoded(Geolocation::SunToday { .sunsetTime = "21:32:00", .dayType = std::nullopt }),
        R"({"sunset_time":"21:32:00"})");
}

VRK_TEST_GUILESS_MAIN(TestBehaviorRecords)
#include "TestBehaviorRecords.moc"
