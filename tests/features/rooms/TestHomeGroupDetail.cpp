/*
 * Drives the detail page of a room or a zone, partly through its free functions on an offline
 * store and partly through a real HomeGroupDetail connected to a simulated bridge. The live
 * connection is made once, in initTestCase, and shared by the page tests, so what one test changes
 * on the bridge stays there for the tests declared after it. A page test builds its page with
 * makePage, clicks the widgets and compares the writes that sent() returns, or pushes a change on
 * the simulator and waits for the page to follow. Time comes from a manual clock, which moves only
 * when a test or sent() advances it.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "RoomPageHome.h"
#include "RoomsHome.h"
#include "features/home/HomeLightRow.h"
#include "features/home/HomeSettings.h"
#include "features/home/HomeSmallViews.h"
#include "features/rooms/HomeGroupControls.h"
#include "features/rooms/HomeGroupDetail.h"
#include "features/rooms/HomeRoomOtherDevices.h"
#include "features/rooms/HomeSceneTile.h"
#include "features/rooms/HomeScenesCard.h"
#include "features/scenes/SceneScreens.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneCreateScreens.h"
#include "features/scenes/smart/SmartSceneScreens.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/FileDialogs.h"
#include "shared/PowerToggle.h"
#include "shell/AppModel.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueGroup;

namespace
{

// Keeps the order of the groups, so a comparison with the result checks their order as well as
// their names.
QStringList groupNames(const std::vector<HueGroup> &groups)
{
    QStringList list;
    for (const HueGroup &group : groups) {
        list << QString::fromStdString(group.name());
    }
    return list;
}

// The page's home as stored, offline: a room without lights or grouped light and a zone without an id_v1 added.
std::unique_ptr<pellanor::BridgeConnection> offlineHome(pellanor::Clock &clock)
{
    // The items are a copy of the parsed array, so one more room can be appended before
    // loadOffline takes them over.
    pellanor::JSONArray items = *vrktest::json(roompage::home).asArray();
    // The room has no archetype, no services and no id_v1. It is therefore the case for "Other",
    // for "No lights" and for the detail rows that must be left out.
    items.push_back(vrktest::json(R"({"id": "re", "type": "room", "metadata": {"name": "Empty"}, "children": []})"));
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, clock);
    // Nobody calls connectToBridge on this connection; its content comes from these items alone.
    connection->loadOffline(std::move(items));
    return connection;
}

// Looks among the rooms first and then among the zones. The callers dereference the result at
// once, so an id used in a test must name a group of the home.
std::shared_ptr<const HueGroup> group(pellanor::BridgeConnection &connection, const std::string &id)
{
    if (auto room = connection.room(id)) {
        return room;
    }
    return connection.zone(id);
}

}

// Qt Test runs the slots in the order they are declared here, and some depend on it: roomPage
// needs the scene "sa", which scenesCardPresentsAndDeletes removes for good. init and cleanup run
// around each data row too, not only around each slot.
class TestHomeGroupDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void headerRows_data();
    void headerRows();

    void summary_data();
    void summary();
    void relations_data();
    void relations();
    void details_data();
    void details();
    void otherDevices();
    void deviceSymbols_data();
    void deviceSymbols();
    void scenesCardTexts();
    void allOnWithoutGroupedLightIsReported();

    void roomPage();
    void zonePage();
    void signalMenu();
    void scenesCardPresentsAndDeletes();
    void imageFromTheScenesCardKeepsItsFolder();
    void failedSceneDeleteIsReported();
    void relatedChipOpensTheZone();
    void renamedZoneKeepsItsChipAndTheFocus();
    void newGroupedLightBringsTheSwitch();

private:
    // The writes so far, letting the scheduler's pacing pass a little on each look.
    QStringList sent();
    // The page belongs to m_page, so the returned pointer is good until cleanup resets it. The id
    // must name a group that the live connection already knows.
    HomeGroupDetail *makePage(const std::string &id, QSize size = { 900, 1400 });

    // Handed by reference to both connections and to the page, so it is declared before them and
    // destroyed after them.
    pellanor::ManualClock m_clock;
    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<pellanor::BridgeConnection> m_offline;
    // Holds the app model and the settings that the page refers to, so it has to outlive m_page.
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<HomeGroupDetail> m_page;
    ScreenRegistry m_registry; // the scene sheets the page's scenes card opens
    // The group ids that the page's edit and delete callbacks were called for, one entry for each
    // call.
    QStringList m_edits;
    QStringList m_deletes;
};

void TestHomeGroupDetail::initTestCase()
{
    // The registry has to be filled before a page is used, since the scenes card finds its sheets
    // through it.
    registerSceneScreens(m_registry);
    registerSceneCreateScreens(m_registry);
    registerSmartSceneScreens(m_registry);
    m_offline = offlineHome(m_clock);
    m_bridge = roompage::startBridge(m_dir);
    QVERIFY(m_bridge);
    m_connection = m_bridge->connect(m_clock);
    m_connection->connectToBridge();
    // Two waits are needed. After the full sync the store holds the rooms and scenes that makePage
    // looks up; with the event stream open, changes pushed by the tests reach the store.
    QTRY_VERIFY(m_connection->lastFullSync().has_value());
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
}

void TestHomeGroupDetail::cleanupTestCase()
{
    // The connection goes before the bridge it talks to. The events that the teardown has posted
    // are run last, while the test object still exists.
    m_connection.reset();
    m_bridge.reset();
    m_offline.reset();
    testsupport::drainPostedEvents();
}

void TestHomeGroupDetail::init()
{
    // Longer than the two seconds that roomPage allows for the switch's optimistic overlay, so an
    // overlay left by an earlier test has run out.
    m_clock.advance(std::chrono::seconds(5));
    // sent() compares the whole list of writes, so those of the earlier tests have to go first.
    m_bridge->sim->clearRequests();
    m_edits.clear();
    m_deletes.clear();
}

void TestHomeGroupDetail::cleanup()
{
    // The page goes before the world, because it was built with references to the world's model
    // and settings.
    m_page.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

QStringList TestHomeGroupDetail::sent()
{
    // QTRY_COMPARE calls sent() again on each attempt, and each call moves the clock by another
    // 100 ms. The manual clock would otherwise stand still and the paced writes would not all go
    // out.
    m_clock.advance(std::chrono::milliseconds(100));
    return roomstest::writes(*m_bridge);
}

// Builds a new world and then the page on the live connection, and shows it at once so that
// visibility can be checked. Call it once in a test: the world is replaced before the page is, so
// it relies on cleanup having removed the page of the test before.
HomeGroupDetail *TestHomeGroupDetail::makePage(const std::string &id, QSize size)
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    const auto shown = group(*m_connection, id);
    const QString name = QString::fromStdString(id);
    // The callbacks capture a copy of the id, since they run long after the caller's string may be
    // gone.
    m_page = std::make_unique<HomeGroupDetail>(
        ScreenContext { *m_connection, *m_world->model, m_clock, m_world->settings, &m_registry }, *shown,
        [this, name] { m_edits << name; }, [this, name] { m_deletes << name; });
    m_page->resize(size);
    m_page->show();
    return m_page.get();
}

void TestHomeGroupDetail::headerRows_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<bool>("oneRow");
    // A title 200 wide and actions 100 wide need 16 + 12 + 16 between them.
    QTest::newRow("room to spare") << 400 << true;
    // 200 + 100 + 16 + 12 + 16 = 344 is the smallest width that gives one row, so 343 must already
    // give two. The 312 below is 200 + 100 + 12, which leaves out the two margins of 16.
    QTest::newRow("just fits") << 344 << true;
    QTest::newRow("a point short") << 343 << false;
    QTest::newRow("room for the bare gap only") << 312 << false;
}

void TestHomeGroupDetail::headerRows()
{
    QFETCH(int, available);
    QFETCH(bool, oneRow);
    QCOMPARE(vantrelisk::homeGroupHeaderFitsOneRow(200, 100, available), oneRow);
}

void TestHomeGroupDetail::summary_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("line");
    QTest::newRow("some lights on") << u"ra"_s << u"Room · Attic · 1 of 2 lights on"_s;
    // A group without an archetype is called "Other", and one without lights says "No lights"
    // rather than "0 of 0 lights on".
    QTest::newRow("no lights, no archetype") << u"re"_s << u"Room · Other · No lights"_s;
    QTest::newRow("a zone, no singular") << u"zu"_s << u"Zone · Upstairs · 1 of 2 lights on"_s;
    // The word "lights" stays plural even when the group has a single light.
    QTest::newRow("one of one") << u"rb"_s << u"Room · Bedroom · 1 of 1 lights on"_s;
}

void TestHomeGroupDetail::summary()
{
    QFETCH(QString, group);
    QFETCH(QString, line);
    // The leading :: is needed, because the fetched local variable hides the helper function of
    // the same name.
    const auto shown = ::group(*m_offline, group.toStdString());
    // The function gets the lights beside the group, so the caller has to look them up in the
    // store that the group came from.
    QCOMPARE(homeGroupSummary(*shown, pellanor::lights(*m_offline, *shown)), line);
}

void TestHomeGroupDetail::relations_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("related");
    QTest::newRow("a room's zones") << u"ra"_s << QStringList { u"Upstairs"_s };
    // The zone holds l1 and l5. Only l1 lives in a room, so l5 adds no name and the list is just
    // the attic.
    QTest::newRow("a zone's rooms, the porch in none") << u"zu"_s << QStringList { u"Attic"_s };
    QTest::newRow("nothing shared") << u"rb"_s << QStringList();
    QTest::newRow("no lights") << u"re"_s << QStringList();
}

void TestHomeGroupDetail::relations()
{
    QFETCH(QString, group);
    QFETCH(QStringList, related);
    const auto shown = ::group(*m_offline, group.toStdString());
    QCOMPARE(groupNames(homeRelatedGroups(*m_offline, *shown, pellanor::lights(*m_offline, *shown))), related);
}

void TestHomeGroupDetail::details_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("rows"); // "label=value", shown rows only
    // "Children" counts what the group refers to, not its lights: the attic has two lights, but
    // also a wall switch and a sensor, which makes four devices.
    QTest::newRow("all five") << u"ra"_s
                              << QStringList { u"ID=ra"_s, u"v1 ID=/groups/1"_s, u"Grouped light=ga"_s,
                                     u"Archetype=attic"_s, u"Children=4 devices"_s };
    // The children of a zone are lights rather than devices, so the word after the number changes
    // with the kind of group.
    QTest::newRow("no v1 id, a zone counts lights")
        << u"zu"_s << QStringList { u"ID=zu"_s, u"Grouped light=gu"_s, u"Archetype=upstairs"_s, u"Children=2 lights"_s };
    QTest::newRow("no grouped light, no archetype")
        << u"re"_s << QStringList { u"ID=re"_s, u"Archetype=other"_s, u"Children=0 devices"_s };
}

void TestHomeGroupDetail::details()
{
    QFETCH(QString, group);
    QFETCH(QStringList, rows);
    QStringList shown;
    for (const HomeDetailRow &row : homeGroupDetails(*m_offline, *::group(*m_offline, group.toStdString()))) {
        // A row without a value stands for something the group does not have, such as a v1 ID, and
        // is skipped here. The expected lists thus also check which rows are missing.
        if (row.value) {
            shown << row.label + u'=' + *row.value;
            // Identifiers are set in a monospaced font; the archetype and the number of children
            // are words and are not.
            QCOMPARE(row.monospaced, row.label != u"Archetype"_s && row.label != u"Children"_s);
        }
    }
    QCOMPARE(shown, rows);
}

void TestHomeGroupDetail::otherDevices()
{
    // Light devices are left out; the switch before the sensor, as the room lists them.
    const std::vector<HomeOtherDevice> devices = homeOtherDevices(*m_offline, *m_offline->room("ra"));
    QCOMPARE(devices.size(), 2u);
    QCOMPARE(devices[0], (HomeOtherDevice { .id = "d3", .name = u"Wall switch"_s, .product = u"Hue dimmer switch"_s,
                             .symbol = u"lightswitch.on"_s, .battery = 15 }));
    // The sensor has no product name, which comes out as an empty string and does not keep the
    // device off the list.
    QCOMPARE(devices[1], (HomeOtherDevice { .id = "d6", .name = u"Hall sensor"_s, .product = QString(),
                             .symbol = u"sensor"_s, .battery = 80 }));
    // The bedroom of this home has nothing but light devices, so its list is empty.
    QVERIFY(homeOtherDevices(*m_offline, *m_offline->room("rb")).empty());
    // A child the store does not hold is skipped.
    HueGroup withGone = *m_offline->room("ra");
    // The unknown child is put in front of the real ones, so the test fails if the search stops
    // there instead of going on to the two devices behind it. The change is made to a copy; the
    // stored room keeps its children.
    withGone.children.insert(withGone.children.begin(), pellanor::ResourceRef { .rid = "gone", .rtype = pellanor::ResourceType::device });
    QCOMPARE(homeOtherDevices(*m_offline, withGone).size(), 2u);
    // The limit is exclusive: 19 percent is low and 20 is not. The symbol changes at the same
    // number, so the warning and the picture agree.
    QVERIFY(homeBatteryIsLow(19));
    QVERIFY(!homeBatteryIsLow(20));
    QCOMPARE(homeBatterySymbol(19), u"battery.25percent"_s);
    QCOMPARE(homeBatterySymbol(20), u"battery.75percent"_s);
}

void TestHomeGroupDetail::deviceSymbols_data()
{
    QTest::addColumn<QString>("services");
    QTest::addColumn<QString>("symbol");
    // The button comes first in the list, yet the result is the sensor. The kind of service
    // decides, not its position.
    QTest::newRow("motion wins over button") << uR"([{"rid": "b", "rtype": "button"}, {"rid": "m", "rtype": "motion"}])"_s
                                             << u"sensor"_s;
    QTest::newRow("button") << uR"([{"rid": "b", "rtype": "button"}])"_s << u"lightswitch.on"_s;
    QTest::newRow("contact") << uR"([{"rid": "c", "rtype": "contact"}])"_s << u"door.left.hand.closed"_s;
    // A device whose services match none of the known kinds still gets a symbol.
    QTest::newRow("anything else") << uR"([{"rid": "z", "rtype": "zigbee_connectivity"}])"_s << u"cpu"_s;
}

void TestHomeGroupDetail::deviceSymbols()
{
    QFETCH(QString, services);
    QFETCH(QString, symbol);
    // Pastes the row's services into a device that has nothing else but an id. The row "button"
    // becomes {"id": "d", "services": [{"rid": "b", "rtype": "button"}]}.
    const auto device = vrktest::decode<pellanor::Device>(uR"({"id": "d", "services": )"_s.toStdString()
        + services.toStdString() + "}");
    QVERIFY(device);
    QCOMPARE(homeDeviceSymbol(*device), symbol);
}

void TestHomeGroupDetail::scenesCardTexts()
{
    QCOMPARE(homeNoScenesText(false), u"No scenes for this room yet."_s);
    QCOMPARE(homeNoScenesText(true), u"No scenes for this zone yet."_s);
    // The scene is decoded without metadata and so has no name; the title falls back to the word
    // "Scene".
    const auto unnamed = vrktest::decode<pellanor::HueScene>(R"({"id": "s", "group": {"rid": "ra", "rtype": "room"}, "actions": []})");
    QCOMPARE(homeSceneDeleteTitle(*unnamed), u"Delete “Scene”?"_s);
    // Smart scenes of other groups are never the page's.
    std::vector<std::string> ids;
    for (const auto &scene : homeGroupSmartScenes(*m_offline, *m_offline->room("ra"))) {
        ids.push_back(scene.id);
    }
    // The whole list is compared, so a smart scene belonging to another group would show up as an
    // extra id.
    QCOMPARE(ids, std::vector<std::string> { "ss" });
    QCOMPARE(homeGroupDeleteButtonTitle(true), u"Delete Zone…"_s);
    QCOMPARE(homeNoLightsText(false), u"No lights in this room. Use Edit… to add devices."_s);
    QCOMPARE(homeNoLightsText(true), u"This zone has no lights. Use Edit… to add some."_s);
}

void TestHomeGroupDetail::allOnWithoutGroupedLightIsReported()
{
    HueGroup bare = *m_connection->room("rb");
    // Only the copy loses its services. The stored bedroom keeps its grouped light, which the
    // second half of the test needs.
    bare.services.reset();
    // The connection is shared by the tests, so the errors are counted from here instead of from
    // zero.
    const std::size_t before = m_connection->recentErrors().size();
    homeGroupSwitchAll(*m_connection, bare, true, std::nullopt);
    QCOMPARE(m_connection->recentErrors().size(), before + 1);
    QCOMPARE(m_connection->recentErrors().front().context, u"All On"_s);
    QCOMPARE(m_connection->recentErrors().front().message, u"“Bedroom” has no grouped light to control."_s);
    // With a grouped light, the switch goes to it.
    homeGroupSwitchAll(*m_connection, *m_connection->room("rb"), false, 300);
    // The false and the 300 arrive as "on" and as the duration. Since the whole list is compared,
    // this also shows that the call for the bare room sent nothing.
    QTRY_COMPARE(sent(),
        QStringList { uR"(PUT grouped_light/gb {"dynamics":{"duration":300},"on":{"on":false}})"_s });
    QCOMPARE(m_connection->recentErrors().size(), before + 1);
    // Takes the error off the shared connection again, so that it does not stay behind for the
    // later tests.
    m_connection->dismissError(m_connection->recentErrors().front().id);
}

// Follows one page through its first look, its buttons, the recalls, the power switch and the
// events from the bridge. The parts build on each other: the power click expects the group to be
// on, and the light counts expect l2 to be off.
void TestHomeGroupDetail::roomPage()
{
    HomeGroupDetail *page = makePage("ra");
    // isVisible() is true only for widgets of a shown window, so the checks below need the window
    // to be up.
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QCOMPARE(page->nameLabel()->text(), u"Attic"_s);
    QCOMPARE(page->summaryLabel()->text(), u"Room · Attic · 1 of 2 lights on"_s);
    QVERIFY(page->headerIsOneRow());
    QVERIFY(page->signalMenu()->isVisible());
    QVERIFY(page->power()->isVisible() && page->power()->isOn());
    QCOMPARE(page->power()->accessibleName(), u"Attic power"_s);
    QVERIFY(page->controls() && page->controls()->isVisible());
    QCOMPARE(page->scenesCard()->tileOrder(), (QStringList { u"ss"_s, u"sa"_s, u"sc"_s })); // smart scenes first
    QCOMPARE(page->lightOrder(), (QStringList { u"l1"_s, u"l2"_s }));
    QVERIFY(page->addLightsButton()->isVisible());
    QVERIFY(page->otherDevices()->isVisible());
    QCOMPARE(page->otherDevices()->shown().size(), 2u);
    QVERIFY(page->relationsCard()->isVisible());
    QCOMPARE(page->relationChips().size(), 1);
    QCOMPARE(page->deleteButton()->text(), u"Delete Room…"_s);
    VERIFY_NO_CLIPPED_TEXT(*page);
    vrktest::saveShot(*page, u"room-page"_s);

    // Edit… and Ctrl+E go to the browser; so does the delete button.
    page->editButton()->click();
    // The key goes to a label inside the page, so the shortcut has to work from a child widget and
    // not just from the page itself.
    QTest::keyClick(page->nameLabel(), Qt::Key_E, Qt::ControlModifier);
    page->deleteButton()->click();
    // One id comes from the button and the other from the shortcut, so both ways lead to the same
    // callback.
    QCOMPARE(m_edits, (QStringList { u"ra"_s, u"ra"_s }));
    QCOMPARE(m_deletes, QStringList { u"ra"_s });

    // Recalls through the real tiles; the look changes only with the bridge's report.
    settings::homeTransitionMs.write(m_world->settings, 250);
    HomeSceneTile *read = page->scenesCard()->tile("sa");
    QTest::mouseClick(read, Qt::LeftButton, {}, QPoint(20, 20));
    HomeSmartSceneTile *natural = page->scenesCard()->smartTile("ss");
    QTest::mouseClick(natural, Qt::LeftButton, {}, QPoint(20, 20));
    // The scene is recalled with the 250 ms from the setting written above; a smart scene is
    // activated without a duration.
    QTRY_COMPARE(sent(),
        (QStringList { uR"(PUT scene/sa {"recall":{"action":"active","duration":250}})"_s,
            uR"(PUT smart_scene/ss {"recall":{"action":"activate"}})"_s }));
    // The click alone leaves the tile as it was. Once the bridge reports the scene as active, the
    // tooltip names the opposite action.
    QVERIFY(m_bridge->sim->changeResource(u"smart_scene"_s, u"ss"_s, QJsonObject { { u"state"_s, u"active"_s } }));
    QTRY_COMPARE(natural->toolTip(), u"Deactivate smart scene"_s);
    QCOMPARE(page->scenesCard()->smartTile("ss"), natural); // kept per id

    // The power switch sends the grouped light with the transition; "Identify" the device.
    m_clock.advance(std::chrono::seconds(1));
    // sent() returns everything since the last clear, so the two recalls have to go before the
    // next comparison.
    m_bridge->sim->clearRequests();
    QTest::mouseClick(page->power(), Qt::LeftButton);
    page->otherDevices()->row("d3")->findChild<QPushButton *>(u"identifyDevice"_s)->click();
    // The group was on, so the click asks for off. "Identify" goes to the device itself and not to
    // one of its services.
    QTRY_COMPARE(sent(),
        (QStringList { uR"(PUT grouped_light/ga {"dynamics":{"duration":250},"on":{"on":false}})"_s,
            uR"(PUT device/d3 {"identify":{"action":"identify"}})"_s }));
    QTRY_VERIFY(!page->power()->isOn());
    QVERIFY(!page->controls()->brightness()->showsEnabled());
    m_clock.advance(std::chrono::seconds(2)); // past the switch's optimistic overlay
    // Puts the smart scene and the grouped light back as they were before the clicks, since the
    // later tests use the same bridge.
    m_bridge->sim->changeResource(u"smart_scene"_s, u"ss"_s, QJsonObject { { u"state"_s, u"inactive"_s } });
    m_bridge->sim->changeResource(u"grouped_light"_s, u"ga"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } });
    QTRY_VERIFY(page->power()->isOn());

    // A light event updates its row in place.
    HomeLightRow *strip = page->lightRow("l2");
    QVERIFY(m_bridge->sim->changeResource(u"light"_s, u"l2"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    QTRY_COMPARE(page->summaryLabel()->text(), u"Room · Attic · 2 of 2 lights on"_s);
    // The same pointer as before the event shows that the row was updated and not replaced.
    QCOMPARE(page->lightRow("l2"), strip);
    // Switches l2 off again. This leaves the bridge as it was, and it shows that the count in the
    // header also goes down.
    m_bridge->sim->changeResource(u"light"_s, u"l2"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, false } } } });
    QTRY_COMPARE(page->summaryLabel()->text(), u"Room · Attic · 1 of 2 lights on"_s);

    // "Add Lights…" asks the shell for the add-devices sheet for this room.
    page->addLightsButton()->click();
    // The page does not open the sheet itself. It leaves the room's id and the request in the app
    // model, where the shell can pick them up.
    QCOMPARE(m_world->model->addDevicesRoomID(), std::optional<std::string>("ra"));
    QVERIFY(m_world->model->isAddingDevices());
}

// Shows what differs from a room, at a width of 560 instead of 900, where texts are more likely to
// be cut.
void TestHomeGroupDetail::zonePage()
{
    HomeGroupDetail *page = makePage("zu", { 560, 1400 });
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // For a zone these two are not built at all, so the pointers are null. A room with no other
    // devices has the card but keeps it hidden, as the empty room in signalMenu shows.
    QVERIFY(!page->addLightsButton());
    QVERIFY(!page->otherDevices());
    QCOMPARE(page->deleteButton()->text(), u"Delete Zone…"_s);
    QCOMPARE(page->lightRow("l1")->stateText().isEmpty(), false);
    QVERIFY(page->scenesCard()->emptyText()->isVisible());
    QCOMPARE(page->scenesCard()->emptyText()->text(), u"No scenes for this zone yet."_s);
    QCOMPARE(page->relationsCard()->titleLabel()->text(), u"Rooms these lights live in"_s);
    // The zone's rows name their rooms; the porch lamp is in none.
    const QStringList texts = [&] {
        QStringList list;
        for (QLabel *label : page->lightRow("l1")->findChildren<QLabel *>()) {
            list << label->text();
        }
        return list;
    }();
    QVERIFY(texts.contains(u"· Attic"_s));
    for (QLabel *label : page->lightRow("l5")->findChildren<QLabel *>()) {
        // A hidden label may hold any text; only a visible one must not name the attic.
        QVERIFY(!label->isVisible() || !label->text().contains(u"Attic"_s));
    }
    VERIFY_NO_CLIPPED_TEXT(*page);
    vrktest::saveShot(*page, u"zone-page"_s);

    // A name longer than one row allows puts the actions under the title, whole.
    HueGroup longName = *m_connection->zone("zu");
    // Renames a copy that is given to the page alone. The store and the bridge keep the name
    // "Upstairs", which later tests look for.
    longName.metadata->name = "Upstairs landing and the long corridor to the attic";
    page->setGroup(longName);
    QTRY_VERIFY(!page->headerIsOneRow());
    QTRY_COMPARE(page->nameLabel()->width(), page->nameLabel()->sizeHint().width()); // after the layout's next pass
}

void TestHomeGroupDetail::signalMenu()
{
    const auto attic = m_connection->room("ra");
    const auto lights = pellanor::lights(*m_connection, *attic);
    const HomeMenu menu = homeGroupSignalMenu(*m_connection, *attic, lights);
    // The dash stands for the separator in the outline.
    QCOMPARE(menuOutline(menu), (QStringList { u"Blink for 4 Seconds"_s, u"Blink for 15 Seconds"_s,
                                    u"Identify Each Light"_s, u"-"_s, u"Stop Signalling"_s }));
    menuItem(menu, { u"Blink for 4 Seconds"_s })->action();
    menuItem(menu, { u"Identify Each Light"_s })->action();
    // Blinking is a single write to the grouped light, with the four seconds given as 4000 ms.
    // Identifying has no group form here: it takes one write for each light's device, d1 and d2.
    QTRY_COMPARE(sent(),
        (QStringList { uR"(PUT grouped_light/ga {"signaling":{"duration":4000,"signal":"on_off"}})"_s,
            uR"(PUT device/d1 {"identify":{"action":"identify"}})"_s,
            uR"(PUT device/d2 {"identify":{"action":"identify"}})"_s }));
    m_clock.advance(std::chrono::seconds(1));
    m_bridge->sim->clearRequests();
    menuItem(menu, { u"Stop Signalling"_s })->action();
    // Stopping is a signal too, sent as "no_signal" with a duration of zero.
    QTRY_COMPARE(sent(),
        QStringList { uR"(PUT grouped_light/ga {"signaling":{"duration":0,"signal":"no_signal"}})"_s });

    // A room without lights offers no signal menu and no group controls, only its texts.
    pellanor::BridgeConnection &offline = *m_offline;
    // The page is built by hand, because makePage uses the live connection and the empty room
    // exists only in the offline store. The page is a local variable, so it is gone before cleanup
    // removes the world.
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    // Both callbacks are empty and no registry is given, so this page is only to be looked at: its
    // edit and delete buttons have nothing to call.
    HomeGroupDetail empty(ScreenContext { offline, *m_world->model, m_clock, m_world->settings }, *offline.room("re"),
        {}, {});
    empty.resize(800, 900);
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    // Without lights the menu, the switch and "All On" exist but are hidden, while the group
    // controls are not built and their pointer is null.
    QVERIFY(!empty.signalMenu()->isVisible());
    QVERIFY(!empty.power()->isVisible());
    QVERIFY(!empty.controls());
    QVERIFY(empty.noLightsText()->isVisible());
    QVERIFY(!empty.allOnButton()->isVisible());
    QVERIFY(empty.addLightsButton()->isVisible());
    QVERIFY(!empty.relationsCard()->isVisible());
    QVERIFY(!empty.otherDevices()->isVisible());
    VERIFY_NO_CLIPPED_TEXT(empty);
}

// Scene from Image opened from the room's card is a sheet of its own: its dialog still starts where the last image
// was chosen, and keeps the folder of the next one.
void TestHomeGroupDetail::imageFromTheScenesCardKeepsItsFolder()
{
    QTemporaryDir before;
    QTemporaryDir pictures;
    HomeGroupDetail *page = makePage("ra");
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // Has to come after makePage, which creates the world that holds these settings.
    settings::imageFolder.write(m_world->settings, before.path());
    const QString picture = pictures.filePath(u"sunset.png"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QVERIFY(image.save(picture));

    HomeScenesCard *card = page->scenesCard();
    menuItem(card->newSceneMenu(), { u"Scene from Image…"_s })->action();
    QVERIFY(card->flowSheet() && card->flowSheet()->isVisible());
    // The button is looked up by its visible text. If no button has that text the pointer stays
    // null and the QVERIFY below stops the test.
    QPushButton *choose = nullptr;
    for (QPushButton *button : card->flowSheet()->findChildren<QPushButton *>()) {
        if (button->text() == u"Choose Image…"_s) {
            choose = button;
        }
    }
    QVERIFY(choose);
    choose->click();
    // A QPointer, because the dialog belongs to the sheet and may be deleted with it or before it.
    QPointer<QFileDialog> dialog = card->flowSheet()->findChild<QFileDialog *>(u"imageDialog"_s);
    QVERIFY(dialog);
    // Both paths go through absolutePath(), so a different spelling of the same folder does not
    // fail the test.
    QCOMPARE(dialog->directory().absolutePath(), QDir(before.path()).absolutePath());
    dialog->setDirectory(pictures.path());
    dialog->selectFile(picture);
    static_cast<QDialog *>(dialog.data())->accept(); // QFileDialog hides accept() from callers
    // What is kept is the folder of the chosen picture, not the path of the file.
    QCOMPARE(settings::imageFolder.read(m_world->settings), QDir(pictures.path()).absolutePath());
}

void TestHomeGroupDetail::scenesCardPresentsAndDeletes()
{
    HomeGroupDetail *page = makePage("ra");
    QVERIFY(QTest::qWaitForWindowExposed(page));
    HomeScenesCard *card = page->scenesCard();
    // Each choice presents a new sheet, with the group for the image and none for a new smart scene.
    HomeMenu menu = card->newSceneMenu();
    menuItem(menu, { u"Scene from Image…"_s })->action();
    const QUuid first = card->flowID();
    QCOMPARE(card->flow(), (std::optional(SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = "ra", .file = {} })));
    menuItem(menu, { u"Scene from Image…"_s })->action();
    // The route is equal to the first one, so only the id tells that a second sheet was presented
    // instead of the first being left open.
    QVERIFY(card->flowID() != first);
    QVERIFY(card->flowSheet()->isVisible());
    VERIFY_NO_CLIPPED_TEXT(*card->flowSheet());
    menuItem(menu, { u"New Smart Scene…"_s })->action();
    QCOMPARE(card->flow()->id, std::nullopt);
    card->flowSheet()->findChild<QToolButton *>()->click(); // the editor's "Close"
    // Closing the sheet from inside has to clear the card's route as well; otherwise the card
    // would still count the flow as open.
    QTRY_VERIFY(!card->flow());
    menuItem(menu, { u"Save Current Lights as Scene…"_s })->action();
    QCOMPARE(card->sheet(), (std::optional(SceneSheet { .kind = SceneSheet::Kind::saveCurrent, .id = "ra" })));
    card->sceneSheet()->reject();
    QTRY_VERIFY(!card->sheet());

    // "Duplicate…" and "Delete…" of a tile.
    const HomeMenu tileMenu = card->tile("sa")->menu();
    menuItem(tileMenu, { u"Duplicate…"_s })->action();
    QCOMPARE(card->sheet(), (std::optional(SceneSheet { .kind = SceneSheet::Kind::duplicate, .id = "sa" })));
    card->sceneSheet()->reject();
    menuItem(tileMenu, { u"Delete…"_s })->action();
    QMessageBox *box = card->deleteConfirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"Delete “Read”?"_s);
    QCOMPARE(box->informativeText(), homeSceneDeleteMessage);
    // The spy has to exist before the click, or it could miss the signal.
    QSignalSpy finished(&card->scenesModel(), &ScenesModel::deleteFinished);
    // Selects the scene that is about to be deleted, so that the check further down can show that
    // the selection is cleared with it.
    card->scenesModel().setSelection("sa");
    box->findChild<QPushButton *>(u"confirmSceneDelete"_s)->click();
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE(sent(), QStringList { u"DELETE scene/sa"_s });
    QCOMPARE(card->scenesModel().banner(), u"Deleted “Read”"_s);
    QCOMPARE(card->scenesModel().selection(), std::nullopt);
    // The removal of the tile is waited for on its own, since deleteFinished does not promise that
    // the card has already been updated. From here on "sa" is missing from the shared bridge.
    QTRY_VERIFY(!card->tile("sa"));
    QCOMPARE(card->tileOrder(), (QStringList { u"ss"_s, u"sc"_s }));

    // "All Scenes" opens the Scenes section.
    card->findChild<QPushButton *>(u"allScenes"_s)->click();
    QCOMPARE(m_world->model->selectedSection(), std::optional(AppSection::scenes));
}

void TestHomeGroupDetail::failedSceneDeleteIsReported()
{
    HomeGroupDetail *page = makePage("ra");
    QVERIFY(QTest::qWaitForWindowExposed(page));
    HomeScenesCard *card = page->scenesCard();
    // Makes a single DELETE under the scene path fail with status 503. It is used up by the first
    // attempt, so the second half sets it up again.
    m_bridge->sim->failRequest("DELETE", u"/clip/v2/resource/scene/"_s, 1, 503);
    const std::size_t before = m_connection->recentErrors().size();
    menuItem(card->tile("sc")->menu(), { u"Delete…"_s })->action();
    QSignalSpy finished(&card->scenesModel(), &ScenesModel::deleteFinished);
    card->deleteConfirmation()->findChild<QPushButton *>(u"confirmSceneDelete"_s)->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(m_connection->recentErrors().size(), before + 1);
    QCOMPARE(m_connection->recentErrors().front().context, u"Delete scene"_s);
    // After a failed delete the scene stays on the card and there is no banner claiming success;
    // the error list is the place where the failure shows.
    QVERIFY(card->tile("sc"));
    QVERIFY(card->scenesModel().banner().isEmpty());

    // A delete that outlives its page still reports.
    m_bridge->sim->failRequest("DELETE", u"/clip/v2/resource/scene/"_s, 1, 503);
    menuItem(card->tile("sc")->menu(), { u"Delete…"_s })->action();
    card->deleteConfirmation()->findChild<QPushButton *>(u"confirmSceneDelete"_s)->click();
    // The page goes right after the click, before the answer has been handled. The error must
    // therefore reach the connection without help from the card or its model.
    m_page.reset();
    QTRY_COMPARE(m_connection->recentErrors().size(), before + 2);
    // The bridge refused, so the store must still hold the scene although the page that asked is
    // gone.
    QVERIFY(m_connection->scene("sc"));
}

void TestHomeGroupDetail::relatedChipOpensTheZone()
{
    HomeGroupDetail *page = makePage("ra");
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // The chip writes the zone's id to the settings and switches the section, and the shell takes
    // it from there. The setting for the selected room has to stay untouched.
    page->relationChips().front()->click();
    QCOMPARE(settings::homeSelectedZone.read(m_world->settings), u"zu"_s);
    QCOMPARE(m_world->model->selectedSection(), std::optional(AppSection::zones));
    QVERIFY(settings::homeSelectedRoom.read(m_world->settings).isEmpty());
}

// A related group renamed on the bridge changes its chip's words: the chip stays, and so does the focus on it.
void TestHomeGroupDetail::renamedZoneKeepsItsChipAndTheFocus()
{
    HomeGroupDetail *page = makePage("ra");
    // A widget has the focus only in the active window; without this, focusWidget() would be null
    // and the focus checks below could not work.
    QApplication::setActiveWindow(page);
    QVERIFY(QTest::qWaitForWindowActive(page));
    // Becomes null if the chip is deleted, which is how the loop notices a chip that was replaced
    // by a new one.
    QPointer<HomeRelationChip> chip = page->relationChips().front();
    QCOMPARE(chip->accessibleName(), u"Upstairs"_s);
    chip->setFocus(Qt::TabFocusReason);
    // The second round gives the zone its old name back, so the shared bridge ends as it began and
    // the chip has to survive two changes.
    for (const QString &name : { u"Upstairs landing"_s, u"Upstairs"_s }) {
        QVERIFY(m_bridge->sim->changeResource(
            u"zone"_s, u"zu"_s, { { u"metadata"_s, QJsonObject { { u"name"_s, name } } } }));
        QTRY_COMPARE(page->relationChips().front()->accessibleName(), name);
        // Lets deletions that are still queued happen now. A replaced chip would otherwise still
        // be alive when it is checked.
        testsupport::drainPostedEvents();
        QVERIFY(chip);
        QCOMPARE(page->relationChips().front(), chip.data());
        QCOMPARE(QApplication::focusWidget(), chip.data());
    }
}

// The room added here stays on the shared bridge, so this test is declared last, where it can
// disturb no other.
void TestHomeGroupDetail::newGroupedLightBringsTheSwitch()
{
    // A room whose grouped light the bridge has not announced yet shows no switch until it arrives.
    const QString id = m_bridge->sim->addResource(QJsonObject { { u"id"_s, u"rn"_s }, { u"type"_s, u"room"_s },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Porch"_s }, { u"archetype"_s, u"porch"_s } } },
        { u"children"_s, QJsonArray { QJsonObject { { u"rid"_s, u"d5"_s }, { u"rtype"_s, u"device"_s } } } },
        { u"services"_s, QJsonArray { QJsonObject { { u"rid"_s, u"gn"_s }, { u"rtype"_s, u"grouped_light"_s } } } } });
    QCOMPARE(id, u"rn"_s);
    QTRY_VERIFY(m_connection->room("rn"));
    HomeGroupDetail *page = makePage("rn");
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // The room already refers to "gn", but the store has no such resource yet. The reference alone
    // must not bring up the switch.
    QVERIFY(!page->power()->isVisible());
    QVERIFY(!page->controls());
    m_bridge->sim->addResource(QJsonObject { { u"id"_s, u"gn"_s }, { u"type"_s, u"grouped_light"_s },
        { u"owner"_s, QJsonObject { { u"rid"_s, u"rn"_s }, { u"rtype"_s, u"room"_s } } },
        { u"on"_s, QJsonObject { { u"on"_s, false } } } });
    QTRY_VERIFY(page->power()->isVisible());
    // The controls did not exist a moment ago, so code that holds the result of controls() from
    // before the event has to ask again.
    QVERIFY(page->controls());
}

VRK_TEST_MAIN(TestHomeGroupDetail)
#include "TestHomeGroupDetail.moc"
