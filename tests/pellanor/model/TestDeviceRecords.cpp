/*
 * Checks how devices and their power, Zigbee connectivity and software update records read from
 * short JSON literals. The decoding rows name a record as text, and a lookup table turns that name
 * into the matching decode call, so one test body serves four record types. The remaining tests
 * look at what the records derive from their fields: the display name, the service ids of a type,
 * whether a device is the bridge and whether a link is connected.
 */
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "pellanor/model/DeviceRecords.h"
#include "support/Json.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::decode;

namespace
{

// Hides the record type behind a common signature, since a test row can carry a name but not a
// template argument. The table is built on the first call and shared afterwards. A row's record
// name must be one of these keys, because the lookup with at() throws for others.
const std::map<QString, std::function<bool(const JSONValue &)>> &decoders()
{
    static const std::map<QString, std::function<bool(const JSONValue &)>> table {
        { u"Device"_qs, [](const JSONValue &j) { return j.decode<Device>().has_value(); } },
        { u"DevicePower"_qs, [](const JSONValue &j) { return j.decode<DevicePower>().has_value(); } },
        { u"ZigbeeConnectivity"_qs, [](const JSONValue &j) { return j.decode<ZigbeeConnectivity>().has_value(); } },
        { u"DeviceSoftwareUpdate"_qs, [](const JSONValue &j) { return j.decode<DeviceSoftwareUpdate>().has_value(); } },
    };
    return table;
}

// A bare object member without braces or commas; the literals around it must supply both.
constexpr const char *owner = R"("owner": {"rid": "d1", "rtype": "device"})";

}

class TestDeviceRecords final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row as well as after each plain test function.
    void cleanup() { testsupport::drainPostedEvents(); }
    void decoding_data();
    void decoding();
    void deviceName_data();
    void deviceName();
    void servicesOfAType();
    void connectivityAndPower();
};

void TestDeviceRecords::decoding_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    // Takes a std::string so that a row can pass either a plain literal or one joined with the
    // owner fragment.
    const auto row = [](const char *name, const char *record, const std::string &text, bool decodes) {
        QTest::newRow(name) << QString::fromLatin1(record) << QByteArray::fromStdString(text) << decodes;
    };
    // An empty service list is enough, but the next row shows that the key itself may not be
    // missing.
    row("device with id and services", "Device", R"({"id": "d1", "services": []})", true);
    row("device without services", "Device", R"({"id": "d1", "product_data": {}})", false);
    row("certified as text", "Device", R"({"id": "d1", "services": [], "product_data": {"certified": "yes"}})", false);
    // A usertest value of false must not make the device fail.
    row("usertest of any kind", "Device", R"({"id": "d1", "services": [], "usertest": false})", true);
    row("power without owner", "DevicePower", R"({"id": "p1", "power_state": {}})", false);
    // The level may be missing from a power state; when present it must be a whole number, so the
    // 50.5 and "50" of the next rows fail.
    row("power state without level", "DevicePower",
        std::string(R"({"id": "p1", )") + owner + R"(, "power_state": {"battery_state": "normal"}})", true);
    row("fractional battery level", "DevicePower",
        std::string(R"({"id": "p1", )") + owner + R"(, "power_state": {"battery_level": 50.5}})", false);
    row("battery level as text", "DevicePower",
        std::string(R"({"id": "p1", )") + owner + R"(, "power_state": {"battery_level": "50"}})", false);
    row("connectivity without owner", "ZigbeeConnectivity", R"({"id": "z1", "status": "connected"})", false);
    row("channel as text", "ZigbeeConnectivity", std::string(R"({"id": "z1", )") + owner + R"(, "channel": "25"})",
        false);
    row("update without owner", "DeviceSoftwareUpdate", R"({"id": "u1", "state": "no_update"})", false);
    // One wrong element fails the record as a whole; the list is not shortened to the good
    // entries.
    row("problems holding a number", "DeviceSoftwareUpdate",
        std::string(R"({"id": "u1", )") + owner + R"(, "problems": ["x", 1]})", false);
}

void TestDeviceRecords::decoding()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QCOMPARE(decoders().at(record)(vrktest::json(json.toStdString())), decodes);
}

// The rows fix the order of choice: the metadata name, then the product name, then "Device".
void TestDeviceRecords::deviceName_data()
{
    QTest::addColumn<QByteArray>("blocks");
    QTest::addColumn<QString>("name");
    QTest::newRow("nothing") << QByteArray() << u"Device"_qs;
    QTest::newRow("product name") << QByteArray(R"(, "product_data": {"product_name": "Hue go"})") << u"Hue go"_qs;
    QTest::newRow("metadata without name")
        << QByteArray(R"(, "metadata": {}, "product_data": {"product_name": "Hue go"})") << u"Hue go"_qs;
    QTest::newRow("own name first") << QByteArray(
        R"(, "metadata": {"name": "Go"}, "product_data": {"product_name": "Hue go"})")
                                    << u"Go"_qs;
    // An empty name in the metadata is present, so it wins over "Hue go".
    QTest::newRow("empty name stays") << QByteArray(
        R"(, "metadata": {"name": ""}, "product_data": {"product_name": "Hue go"})")
                                      << QString();
    QTest::newRow("product data without name")
        << QByteArray(R"(, "product_data": {"model_id": "LCT001"})") << u"Device"_qs;
}

void TestDeviceRecords::deviceName()
{
    QFETCH(QByteArray, blocks);
    QFETCH(QString, name);
    // The blocks start with their own comma, so an empty value still closes to a valid object with
    // just id and services.
    const std::optional<Device> device = decode<Device>(R"({"id": "d1", "services": [])" + blocks.toStdString() + "}");
    QVERIFY(device);
    QCOMPARE(device->name(), name.toStdString());
}

void TestDeviceRecords::servicesOfAType()
{
    const Device lamp = *decode<Device>(R"({"id": "d1", "services": [
        {"rid": "l2", "rtype": "light"}, {"rid": "p1", "rtype": "device_power"}, {"rid": "l1", "rtype": "light"},
        {"rid": "x1", "rtype": "power_meter"}]})");
    // The ids come in the order of the service list, l2 before l1, not sorted. A type made from
    // its raw name is matched in the same way.
    QCOMPARE(lamp.serviceIds(ResourceType::light), (std::vector<std::string> { "l2", "l1" }));
    QCOMPARE(lamp.serviceIds(ResourceType::fromRawValue("power_meter")), std::vector<std::string> { "x1" });
    QVERIFY(lamp.serviceIds(ResourceType::button).empty());
    QVERIFY(!lamp.isBridge());
    QCOMPARE(lamp.productData, std::nullopt);

    // The bridge is recognised without any product data; here a service of type bridge is all
    // there is to go by.
    const Device bridge = *decode<Device>(R"({"id": "d0", "services": [{"rid": "b", "rtype": "bridge"}]})");
    QVERIFY(bridge.isBridge());
}

void TestDeviceRecords::connectivityAndPower()
{
    // The status is a fragment with a leading comma, or empty to leave the key out. It must match
    // exactly: "Connected" with a capital and a missing status both count as not connected.
    const auto connected = [](const char *status) {
        return decode<ZigbeeConnectivity>(std::string(R"({"id": "z1", )") + owner + status + "}")->isConnected();
    };
    QVERIFY(connected(R"(, "status": "connected")"));
    QVERIFY(!connected(R"(, "status": "connectivity_issue")"));
    QVERIFY(!connected(R"(, "status": "Connected")"));
    QVERIFY(!connected(""));

    const DevicePower power = *decode<DevicePower>(
        std::string(R"({"id": "p1", )") + owner + R"(, "power_state": {"battery_state": "normal"}})");
    // The missing level leaves only that field unset; the power state around it is still there.
    RECORD_COMPARE(power.powerState,
        std::optional(DevicePower::PowerState { .batteryState = "normal", .batteryLevel = std::nullopt }));
    const DeviceSoftwareUpdate update = *decode<DeviceSoftwareUpdate>(std::string(R"({"id": "u1", )") + owner + "}");
    // Missing keys stay absent: no default state, and no empty list of problems.
    QCOMPARE(update.state, std::nullopt);
    QCOMPARE(update.problems, std::nullopt);
    // An empty channel object reads as a present channel with nothing set, not as no channel.
    QCOMPARE(decode<ZigbeeConnectivity>(std::string(R"({"id": "z1", )") + owner + R"(, "channel": {}})")->channel,
        std::optional(ZigbeeConnectivity::Channel {}));
}

VRK_TEST_GUILESS_MAIN(TestDeviceRecords)
#include "TestDeviceRecords.moc"
