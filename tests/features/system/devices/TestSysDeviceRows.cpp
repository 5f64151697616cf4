/*
 * Checks how device rows for a table are built from bridge resources, then searched, sorted,
 * sectioned, given menus and laid out in columns. One JSON home is loaded into an offline
 * connection before each test, and the rows built from it are the shared state the tests read.
 * Tests that reorder rows work on copies, so the built order stays available for comparison. The
 * attention and column tests make their own input and don't look at the home.
 */
#include <QTest>

#include "features/system/devices/SysDeviceRows.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// A bridge, a light in a room, a sensor on battery, a Green Power switch, a plug without product data, a device
// with records missing from the store, and two lamps of one name.
constexpr const char *devicesHome = R"([
  {"id":"dev-bridge","type":"device","metadata":{"name":"Hue Bridge"},"product_data":{"product_name":"Hue Bridge","model_id":"BSB002"},
   "services":[{"rid":"br","rtype":"bridge"}]},
  {"id":"br","type":"bridge","owner":{"rid":"dev-bridge","rtype":"device"}},
  {"id":"dev-desk","type":"device","metadata":{"name":"Desk lamp"},
   "product_data":{"product_name":"Hue go","model_id":"LCT001","manufacturer_name":"Signify","software_version":"1.2.3"},
   "services":[{"rid":"l-desk","rtype":"light"},{"rid":"zb-desk","rtype":"zigbee_connectivity"},{"rid":"fw-desk","rtype":"device_software_update"}]},
  {"id":"l-desk","type":"light","owner":{"rid":"dev-desk","rtype":"device"}},
  {"id":"zb-desk","type":"zigbee_connectivity","owner":{"rid":"dev-desk","rtype":"device"},"status":"connected","mac_address":"00:17:88:01:aa:bb:cc:dd"},
  {"id":"fw-desk","type":"device_software_update","owner":{"rid":"dev-desk","rtype":"device"},"state":"no_update","problems":[]},
  {"id":"room-den","type":"room","metadata":{"name":"Den"},"children":[{"rid":"dev-desk","rtype":"device"}],"services":[]},
  {"id":"dev-hall","type":"device","metadata":{"name":"Hall sensor"},
   "services":[{"rid":"m-hall","rtype":"motion"},{"rid":"pw-missing","rtype":"device_power"},{"rid":"pw-hall","rtype":"device_power"},{"rid":"zb-hall","rtype":"zigbee_connectivity"}]},
  {"id":"m-hall","type":"motion","owner":{"rid":"dev-hall","rtype":"device"}},
  {"id":"pw-hall","type":"device_power","owner":{"rid":"dev-hall","rtype":"device"},"power_state":{"battery_level":24,"battery_state":"low"}},
  {"id":"zb-hall","type":"zigbee_connectivity","owner":{"rid":"dev-hall","rtype":"device"},"status":"unidirectional_incoming"},
  {"id":"dev-tap","type":"device","metadata":{"name":"Tap"},
   "services":[{"rid":"btn-tap","rtype":"button"},{"rid":"gp-tap","rtype":"zgp_connectivity"}]},
  {"id":"btn-tap","type":"button","owner":{"rid":"dev-tap","rtype":"device"}},
  {"id":"gp-tap","type":"zgp_connectivity","owner":{"rid":"dev-tap","rtype":"device"},"status":"connected","source_id":"0x01234567"},
  {"id":"dev-plug","type":"device","metadata":{"name":"Coffee plug","archetype":"plug"},
   "services":[{"rid":"l-plug","rtype":"light"},{"rid":"pw-plug","rtype":"device_power"}]},
  {"id":"l-plug","type":"light","owner":{"rid":"dev-plug","rtype":"device"}},
  {"id":"pw-plug","type":"device_power","owner":{"rid":"dev-plug","rtype":"device"},"power_state":{"battery_level":25}},
  {"id":"dev-twin-a","type":"device","metadata":{"name":"Lamp 10"},"services":[]},
  {"id":"dev-twin-b","type":"device","metadata":{"name":"lamp 9"},"services":[]}
])";

// Reduces rows to their ids in order, so one comparison checks both which rows came back and how
// they are arranged.
QStringList ids(const std::vector<SysDeviceRow> &rows)
{
    QStringList list;
    for (const SysDeviceRow &row : rows) {
        list << row.id;
    }
    return list;
}

}

// Qt Test runs the private slots as tests, apart from init and the slots ending in _data, which
// supply rows to the slot of the same name. The helpers below must stay out of that section.
class TestSysDeviceRows final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and again before each data row of a
    // data-driven one, so no test sees a connection or rows left by another.
    void init();
    void buildsRows();
    void needsAttention_data();
    void needsAttention();
    void search_data();
    void search();
    void sortAndSections();
    void menus();
    void columnArrangement();

private:
    // Returns a reference into m_rows, or to a shared default row if the id is absent. A reference
    // into m_rows lasts only until that vector is changed or rebuilt.
    const SysDeviceRow &row(const QString &id);
    std::vector<pellanor::Device> devices(const QStringList &ids);

    // The rows are built from this connection and the menu functions also take it, so init
    // replaces the connection first and then the rows.
    std::unique_ptr<pellanor::BridgeConnection> m_bridge;
    std::vector<SysDeviceRow> m_rows;
};

void TestSysDeviceRows::init()
{
    m_bridge = std::make_unique<pellanor::BridgeConnection>(vrktest::bridgeInfo("b1", "Bridge"), vrktest::keyFor("b1"));
    m_bridge->loadOffline(vrktest::json(devicesHome).arrayValue().value());
    m_rows = sysDeviceRows(*m_bridge);
}

const SysDeviceRow &TestSysDeviceRows::row(const QString &id)
{
    // A default row lets a lookup of an absent id end in a failed comparison instead of a dangling
    // reference. It is static because the reference outlives the call.
    static const SysDeviceRow none;
    for (const SysDeviceRow &row : m_rows) {
        if (row.id == id) {
            return row;
        }
    }
    return none;
}

// Looks the ids up in the order given and drops those the bridge doesn't hold. The result can
// therefore be shorter than the list, or empty, which the menu test uses.
std::vector<pellanor::Device> TestSysDeviceRows::devices(const QStringList &ids)
{
    std::vector<pellanor::Device> list;
    for (const QString &id : ids) {
        if (const auto device = m_bridge->device(id.toStdString())) {
            list.push_back(*device);
        }
    }
    return list;
}

void TestSysDeviceRows::buildsRows()
{
    QCOMPARE(m_rows.size(), std::size_t(7));
    const SysDeviceRow &desk = row(u"dev-desk"_s);
    QCOMPARE(desk.category, SysDeviceCategory::lights);
    QCOMPARE(desk.room, u"Den"_s);
    // Joining the four fields with a separator checks them in one comparison and still catches
    // values that landed in each other's fields.
    QCOMPARE(desk.product + u'|' + desk.model + u'|' + desk.manufacturer + u'|' + desk.firmware,
        u"Hue go|LCT001|Signify|1.2.3"_s);
    QCOMPARE(desk.zigbee, u"Connected"_s);
    QCOMPARE(desk.mac, u"00:17:88:01:aa:bb:cc:dd"_s);
    // The desk lamp lists no device_power service, and -1 stands for no battery, distinct from an
    // empty battery at 0.
    QCOMPARE(desk.battery, -1);
    QCOMPARE(desk.update, u"Up to date"_s);
    // The bridge coordinates the network; it has no status of its own.
    const SysDeviceRow &bridge = row(u"dev-bridge"_s);
    QCOMPARE(bridge.category, SysDeviceCategory::bridge);
    QCOMPARE(bridge.zigbee, u"Coordinator"_s);
    QCOMPARE(bridge.zigbeeStatus, std::nullopt);
    // The first power service the store holds, not the first listed.
    const SysDeviceRow &hall = row(u"dev-hall"_s);
    QCOMPARE(hall.battery, 24);
    QCOMPARE(hall.batteryState, u"low"_s);
    QCOMPARE(hall.zigbee, u"One-way"_s);
    // The sensor lists no device_software_update service, so its update cell holds a dash rather
    // than a state.
    QCOMPARE(hall.update, u"\u2014"_s);
    // Green Power: status and source id from its own resource.
    const SysDeviceRow &tap = row(u"dev-tap"_s);
    QCOMPARE(tap.zigbeeStatus, u"connected"_s);
    QCOMPARE(tap.mac, u"0x01234567"_s);
    // No product data, no room, no Zigbee: empty cells.
    const SysDeviceRow &plug = row(u"dev-plug"_s);
    // The plug offers a light service just as the desk lamp does, yet its archetype "plug" puts it
    // among the plugs.
    QCOMPARE(plug.category, SysDeviceCategory::plugs);
    // The joined text is empty only if all five fields are. QString treats null and empty as
    // equal, so either kind passes.
    QCOMPARE(plug.product + plug.model + plug.room + plug.zigbee + plug.mac, QString());
    // The plug's power record has a level of 25 but no battery_state, and the missing state stays
    // unset rather than being derived from the level.
    QCOMPARE(plug.batteryState, std::nullopt);
}

void TestSysDeviceRows::needsAttention_data()
{
    QTest::addColumn<std::optional<QString>>("zigbee");
    QTest::addColumn<qint64>("battery");
    QTest::addColumn<std::optional<QString>>("update");
    QTest::addColumn<bool>("needs");
    // Each value streamed into a data row must have exactly its column's type, hence the typed
    // empty optional here and the explicit optional and qint64 wrappers below.
    const std::optional<QString> none;
    QTest::newRow("nothing known") << none << qint64(-1) << none << false;
    QTest::newRow("all well") << std::optional(u"connected"_s) << qint64(80) << std::optional(u"no_update"_s) << false;
    QTest::newRow("update pending") << std::optional(u"connected"_s) << qint64(80)
                                    << std::optional(u"update_pending"_s) << true;
    // The limit lies between 24 and 25: 24 needs attention and 25 doesn't. A level of 0 counts as
    // low, while -1 means no battery and raises nothing.
    QTest::newRow("battery 24") << none << qint64(24) << none << true;
    QTest::newRow("battery 25") << none << qint64(25) << none << false;
    QTest::newRow("battery 0") << none << qint64(0) << none << true;
    QTest::newRow("disconnected") << std::optional(u"disconnected"_s) << qint64(-1) << none << true;
    // The raw status is compared with its case, so "Connected" is not the healthy "connected" and
    // needs attention.
    QTest::newRow("Connected, other case") << std::optional(u"Connected"_s) << qint64(-1) << none << true;
}

void TestSysDeviceRows::needsAttention()
{
    QFETCH(std::optional<QString>, zigbee);
    QFETCH(qint64, battery);
    QFETCH(std::optional<QString>, update);
    QFETCH(bool, needs);
    SysDeviceRow row;
    row.zigbeeStatus = zigbee;
    row.battery = battery;
    row.updateState = update;
    QCOMPARE(sysNeedsAttention(row), needs);
}

void TestSysDeviceRows::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("issuesOnly");
    QTest::addColumn<int>("category"); // -1: all
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("spaces and tabs") << u" \tdesk \t"_s << false << -1 << QStringList { u"dev-desk"_s };
    QTest::newRow("part of a MAC") << u"AA:BB"_s << false << -1 << QStringList { u"dev-desk"_s };
    // Neither lamp's name contains "twin", so only the ids can match, whatever their case. The
    // expected order counts too: "lamp 9" comes before "Lamp 10".
    QTest::newRow("part of an id") << u"TWIN"_s << false << -1 << QStringList { u"dev-twin-b"_s, u"dev-twin-a"_s };
    QTest::newRow("room") << u"den"_s << false << -1 << QStringList { u"dev-desk"_s };
    QTest::newRow("zigbee text") << u"one-way"_s << false << -1 << QStringList { u"dev-hall"_s };
    QTest::newRow("raw state not searched") << u"unidirectional"_s << false << -1 << QStringList();
    // The plug's name and id contain "plug" but not "plugs", so a match here could only come from
    // the category title.
    QTest::newRow("category title not searched") << u"Plugs"_s << false << -1 << QStringList();
    // The hall sensor qualifies by its battery at 24 and by its one-way link. The coffee plug at
    // 25 has no Zigbee status and stays out.
    QTest::newRow("needs attention") << QString() << true << -1 << QStringList { u"dev-hall"_s };
    QTest::newRow("plugs") << QString() << false << int(SysDeviceCategory::plugs) << QStringList { u"dev-plug"_s };
}

void TestSysDeviceRows::search()
{
    QFETCH(QString, search);
    QFETCH(bool, issuesOnly);
    QFETCH(int, category);
    QFETCH(QStringList, expected);
    // A negative number becomes an empty optional, meaning no restriction by category. Other
    // numbers are cast back to the enum.
    SysDeviceFilter filter { category < 0 ? std::nullopt : std::optional(SysDeviceCategory(category)), issuesOnly,
        search };
    QCOMPARE(ids(sysDevicesFiltered(m_rows, filter)), expected);
}

void TestSysDeviceRows::sortAndSections()
{
    std::vector<SysDeviceRow> rows = m_rows;
    // Names: digits by value, case ignored.
    sysSortDevices(rows, { { SysDeviceColumn::name, true } });
    QCOMPARE(ids(rows),
        (QStringList { u"dev-plug"_s, u"dev-desk"_s, u"dev-hall"_s, u"dev-bridge"_s, u"dev-twin-b"_s, u"dev-twin-a"_s,
            u"dev-tap"_s }));
    // Mains-powered devices (-1) sort before every battery, ties keep the store's order.
    std::vector<SysDeviceRow> byBattery = m_rows;
    sysSortDevices(byBattery, { { SysDeviceColumn::battery, true } });
    QStringList firstFive;
    for (std::size_t i = 0; i < 5; ++i) {
        firstFive << byBattery[i].id;
    }
    // Five of the seven devices have no battery. Their order is read from m_rows rather than
    // written out, so the check is that the sort is stable.
    QStringList storeOrder;
    for (const SysDeviceRow &row : m_rows) {
        if (row.battery < 0) {
            storeOrder << row.id;
        }
    }
    QCOMPARE(firstFive, storeOrder);
    QCOMPARE(byBattery[5].id, u"dev-hall"_s);
    QCOMPARE(byBattery[6].id, u"dev-plug"_s);
    // Descending on a plain column with ties, then a second key.
    std::vector<SysDeviceRow> byZigbee = m_rows;
    // Descending, "Coordinator" comes before "Connected" because "o" follows "n" at the third
    // letter. The tap and the desk lamp tie on "Connected", and the name key decides between them.
    sysSortDevices(byZigbee, { { SysDeviceColumn::zigbee, false }, { SysDeviceColumn::name, false } });
    QCOMPARE(byZigbee[0].id, u"dev-hall"_s); // "One-way"
    QCOMPARE(byZigbee[1].id, u"dev-bridge"_s); // "Coordinator"
    QCOMPARE(byZigbee[2].id, u"dev-tap"_s); // "Connected": "Tap" before "Desk lamp" descending
    QCOMPARE(byZigbee[3].id, u"dev-desk"_s);

    // The input is the copy sorted by name. Sections come in a fixed category order, while rows
    // inside a section keep the order they arrived in, as the two lamps show.
    const auto sections = sysDeviceSections(rows);
    std::vector<SysDeviceCategory> order;
    for (const auto &section : sections) {
        order.push_back(section.category);
    }
    QCOMPARE(order,
        (std::vector<SysDeviceCategory> { SysDeviceCategory::lights, SysDeviceCategory::switches,
            SysDeviceCategory::sensors, SysDeviceCategory::plugs, SysDeviceCategory::bridge,
            SysDeviceCategory::other }));
    QCOMPARE(ids(sections.back().rows), (QStringList { u"dev-twin-b"_s, u"dev-twin-a"_s }));
    // Clicking the column that already sorts ascending turns it to descending and keeps it as the
    // only key.
    QCOMPARE(sysDeviceSortClicked({ { SysDeviceColumn::name, true } }, SysDeviceColumn::name),
        (SysDeviceSortOrder { { SysDeviceColumn::name, false } }));
}

void TestSysDeviceRows::menus()
{
    const QString divider = u"-"_s;
    QCOMPARE(sysDeviceMenuItems(devices({ u"dev-desk"_s }), *m_bridge),
        (QStringList { u"Identify"_s, u"Edit Name & Room\u2026"_s, u"Show in Inspector"_s, u"Show in API Explorer"_s,
            divider, u"Copy ID"_s, u"Copy MAC Address"_s, u"Copy JSON"_s, divider, u"Replace Light\u2026"_s,
            u"Delete Device\u2026"_s }));
    // The bridge has no entry for editing, copying a MAC address, replacing or deleting, and the
    // second divider goes with the last group.
    QCOMPARE(sysDeviceMenuItems(devices({ u"dev-bridge"_s }), *m_bridge),
        (QStringList { u"Identify"_s, u"Show in Inspector"_s, u"Show in API Explorer"_s, divider, u"Copy ID"_s,
            u"Copy JSON"_s }));
    // The sensor has no MAC address, so Copy JSON is entry 6, the divider 7 and Delete 8. Taking
    // the list from 8 shows that no Replace entry comes before Delete.
    QCOMPARE(sysDeviceMenuItems(devices({ u"dev-hall"_s }), *m_bridge).mid(8),
        (QStringList { u"Delete Device\u2026"_s }));
    // The unknown id drops out and leaves three devices in the order asked for. Several devices
    // get only the shared actions, and their names are joined by line breaks in that same order.
    const auto three = devices({ u"dev-desk"_s, u"gone"_s, u"dev-tap"_s, u"dev-hall"_s });
    QCOMPARE(sysDeviceMenuItems(three, *m_bridge), (QStringList { u"Identify"_s, u"Copy Names"_s }));
    QCOMPARE(sysDeviceNames(three), u"Desk lamp\nTap\nHall sensor"_s);
    QCOMPARE(sysDeviceMenuItems(devices({ u"gone"_s }), *m_bridge), QStringList());
}

void TestSysDeviceRows::columnArrangement()
{
    // Nothing stored: declared order and default visibility.
    const auto defaults = sysDeviceColumnsFromJSON({});
    QCOMPARE(defaults.size(), sysDeviceColumns().size());
    QCOMPARE(defaults[7].column, SysDeviceColumn::mac);
    QVERIFY(!defaults[7].visible);
    QCOMPARE(defaults[0].width, 220);
    // Moved, hidden and widened columns come back; the name cannot be hidden; unknown ids are dropped.
    std::vector<SysDeviceColumnState> edited = defaults;
    // The swap puts the MAC column at 1 and the room column at 7, so the edits below address the
    // columns by their new places.
    std::swap(edited[1], edited[7]);
    edited[7].visible = false; // room
    edited[1].visible = true; // MAC
    edited[0].visible = false;
    edited[2].width = 333;
    QByteArray json = sysDeviceColumnsToJSON(edited);
    // The unknown entry goes in front, where keeping it would shift each later column by one. This
    // relies on the exact opening text of the written JSON: if that differs, nothing is replaced
    // and the unknown id goes untested.
    json.replace("{\"columns\":[", "{\"columns\":[{\"id\":\"teapot\"},");
    const auto restored = sysDeviceColumnsFromJSON(json);
    // A failed comparison leaves the test, so the indexed reads below run only when the list has
    // its full length.
    QCOMPARE(restored.size(), defaults.size());
    QCOMPARE(restored[1].column, SysDeviceColumn::mac);
    QVERIFY(restored[1].visible);
    QCOMPARE(restored[7].column, SysDeviceColumn::room);
    QVERIFY(!restored[7].visible);
    // The name column was hidden before saving, yet it is visible after the round trip.
    QVERIFY(restored[0].visible);
    QCOMPARE(restored[2].width, 333);
}

VRK_TEST_MAIN(TestSysDeviceRows)
#include "TestSysDeviceRows.moc"
