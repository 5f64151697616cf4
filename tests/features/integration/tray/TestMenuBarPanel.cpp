/*
 * Drives the menu bar panel as a user would and checks what it shows, what it asks of its
 * callbacks and what reaches the bridge. Tests of live writes connect to a simulated bridge over
 * the system clock; most others load a doctored copy of the home fixture into an offline
 * connection and need no network. In the panel tests the locals are built in the order connection,
 * bridge list, profile, settings, panel, so they are destroyed in reverse and nothing the panel
 * was given goes before it. Widgets are found by object name, so renaming one in the panel breaks
 * the lookups here.
 */
#include <map>

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/tray/MenuBarModel.h"
#include "features/integration/tray/MenuBarPanel.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/ElidedLabel.h"
#include "shared/PowerToggle.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Profile.h"
#include "support/Shots.h"
#include "support/ShownText.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
namespace home = vrktest::homeIDs;

namespace
{

// The home fixture without the resources of a type, or without one resource.
pellanor::JSONArray homeWithout(std::string_view type, std::string_view id = {})
{
    pellanor::JSONArray kept;
    for (const pellanor::JSONValue &resource : vrktest::homeResources()) {
        const auto rtype = resource.find("type")->stringValue();
        const auto rid = resource.find("id")->stringValue();
        // An empty id drops every resource of the type; with an id only that one goes and its
        // siblings stay. Both keys are read without a check above, so each fixture resource must
        // carry a type and an id.
        if (rtype == type && (id.empty() || rid == id)) {
            continue;
        }
        kept.push_back(resource);
    }
    return kept;
}

// An offline bridge holding exactly these resources.
std::unique_ptr<pellanor::BridgeConnection> offlineBridge(pellanor::Clock &clock, pellanor::JSONArray resources,
    const std::string &id = "HOME", const std::string &name = "Home")
{
    // Callers declare the clock before the connection, so the clock is still alive when the
    // connection is destroyed.
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        vrktest::bridgeInfo(id, name), vrktest::keyFor(id), nullptr, clock);
    connection->loadOffline(std::move(resources));
    return connection;
}

// The home fixture with resources renamed (id, new name), and any resources added.
pellanor::JSONArray homeRenamed(const std::map<std::string, std::string> &names, const pellanor::JSONArray &added = {})
{
    pellanor::JSONArray resources;
    // Taken by value on purpose: the copy is renamed and then moved into the result, so the
    // fixture's own resource keeps its name.
    for (pellanor::JSONValue resource : vrktest::homeResources()) {
        if (const auto found = names.find(resource.find("id")->stringValue().value_or("")); found != names.end()) {
            resource.set({ "metadata", "name" }, pellanor::JSONValue(found->second));
        }
        resources.push_back(std::move(resource));
    }
    // Added resources come after the fixture's, whose order is unchanged; they are not looked up
    // in the names, so they keep the ones they were given.
    resources.insert(resources.end(), added.begin(), added.end());
    return resources;
}

// Rooms without lights beside the fixture's four.
pellanor::JSONArray extraRooms(int count)
{
    pellanor::JSONArray rooms;
    for (int i = 0; i < count; ++i) {
        // The index completes the last group of the id: eleven zeros and one digit, so 0 gives
        // ...000000000000 and 1 gives ...000000000001. A count above 10 would make ids one digit
        // too long for a UUID.
        rooms.push_back(vrktest::json(R"({"id": "00000000-0000-4000-8000-00000000000)" + std::to_string(i)
            + R"(", "type": "room", "metadata": {"name": "Spare room )" + std::to_string(i)
            + R"(", "archetype": "bedroom"}, "children": [], "services": []})"));
    }
    return rooms;
}

// Callbacks that do nothing, except that a chosen bridge's id is appended to the vector when one
// is given. The pointer is captured, not the vector, so the vector must outlive the panel holding
// these actions.
MenuBarActions quietActions(std::vector<std::string> *chosen = nullptr)
{
    return MenuBarActions { .chooseBridge =
                                [chosen](const std::string &id) {
                                    if (chosen) {
                                        chosen->push_back(id);
                                    }
                                },
        .addBridge = [] {},
        .openMain = [] {},
        .openSettings = [] {},
        .quit = [] {} };
}

}

// The tray's panel: what it shows of a bridge, what its controls send, and its texts and numbers.
class TestMenuBarPanel final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void groupSubtitle_data();
    void groupSubtitle();
    void averageColours();
    void listHeight();
    void panelOnTheSimulatorsHome();
    void controlsWriteToTheBridge();
    void switchOffNeedsTheHomesGroupedLight();
    void storedZonesOnABridgeWithoutZonesShowRooms();
    void noBridgeOffersToAddOne();
    void severalBridgesOfferAChoice();
    void namesShowAsWritten_data();
    void namesShowAsWritten();
    void heightFollowsTheShownTab();
    void aLongNameStaysOnOneLine();
    void tintedControlsShowOnTheRows();
};

void TestMenuBarPanel::cleanup()
{
    // Qt Test calls this after each test function and each data row, so events still queued by one
    // test's objects are handled before the next one starts.
    testsupport::drainPostedEvents();
}

void TestMenuBarPanel::groupSubtitle_data()
{
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("isOn");
    QTest::addColumn<QString>("text");
    QTest::newRow("all three") << 3 << 3 << true << u"All 3 on"_s;
    QTest::newRow("one of one") << 1 << 1 << true << u"On"_s;
    QTest::newRow("two of five") << 2 << 5 << true << u"2 of 5 on"_s;
    // A single light gets the short wording, without a count. Zero lights does not count as single
    // and takes the counted form, as in "0 lights".
    QTest::newRow("off, one light") << 0 << 1 << false << u"Off"_s;
    QTest::newRow("off, four lights") << 0 << 4 << false << u"4 lights \u00b7 off"_s;
    QTest::newRow("no lights") << 0 << 0 << false << u"0 lights \u00b7 off"_s;
    // In the last two rows the group and its lights disagree. The "on" wording needs both: a group
    // that is on and at least one light lit; otherwise the text counts all lights and says off.
    QTest::newRow("group on, no light lit") << 0 << 3 << true << u"3 lights \u00b7 off"_s;
    QTest::newRow("lights lit, group off") << 2 << 3 << false << u"3 lights \u00b7 off"_s;
}

void TestMenuBarPanel::groupSubtitle()
{
    QFETCH(int, on);
    QFETCH(int, total);
    QFETCH(bool, isOn);
    QFETCH(QString, text);
    // Qualified because this slot has the same name and would hide the free function inside the
    // class.
    QCOMPARE(vantrelisk::groupSubtitle(on, total, isOn), text);
}

void TestMenuBarPanel::averageColours()
{
    const auto rgb = [](double r, double g, double b) { return pellanor::RGB { .r = r, .g = g, .b = b }; };
    // With no colours there is nothing to average, so a fixed warm tone is expected instead of a
    // division by zero.
    QCOMPARE(averageRGB({}), rgb(1.0, 0.8, 0.4));
    // The mean is scaled up until its strongest channel is 1: here the mean is (0.5, 0.5, 0.5),
    // which becomes white. In the last case (0.5, 0.25, 0) is doubled to (1, 0.5, 0), so the hue
    // stays and only the brightness is lifted.
    QCOMPARE(averageRGB({ rgb(1, 0.5, 0), rgb(0, 0.5, 1) }), rgb(1, 1, 1));
    // Black has no strongest channel to scale by and must come back as black, not as the result of
    // dividing by zero.
    QCOMPARE(averageRGB({ rgb(0, 0, 0), rgb(0, 0, 0) }), rgb(0, 0, 0));
    QCOMPARE(averageRGB({ rgb(0.5, 0.25, 0) }), rgb(1, 0.5, 0));
}

void TestMenuBarPanel::listHeight()
{
    // Five rows take 350, which is 70 each. From six on the height stops at 385, five and a half
    // such rows, and the rest is reached by scrolling; sixty rows get no more than six.
    QCOMPARE(groupListHeight(5), 350);
    QCOMPARE(groupListHeight(6), 385);
    QCOMPARE(groupListHeight(60), 385);
}

void TestMenuBarPanel::panelOnTheSimulatorsHome()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY(bridge.start());
    auto connection = bridge.connect(pellanor::Clock::system());
    connection->connectToBridge();
    // The connection comes up through the event loop, so the test waits, for at most ten seconds,
    // before it builds a panel that is to show a connected bridge.
    QVERIFY(QTest::qWaitFor([&] { return connection->status().isConnected(); }, 10000));
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    // Pins are stored by scene and bridge. Of these four only the first two may show: "gone" is no
    // scene of this bridge, and the last one pins Relax for a different bridge.
    settings.toggleFavourite(home::relax, connection->id());
    settings.toggleFavourite(home::concentrate, connection->id());
    settings.toggleFavourite("gone", connection->id());
    settings.toggleFavourite(home::relax, "another bridge");

    MenuBarPanel panel(bridges, settings, quietActions());
    panel.show();
    // isVisible() is false for any child of a window not yet shown, and sizes are settled by the
    // layout, so the checks below mean something only after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.width(), menuBarPanelWidth);
    QCOMPARE(panel.findChild<QLabel *>(u"bridgeStatus"_s)->text(), u"5 of 8 lights on"_s);
    QVERIFY(!panel.findChild<QLabel *>(u"bridgeStatusSymbol"_s)->isVisible()); // only a failure has the symbol
    QVERIFY(panel.findChild<QToolButton *>(u"switchOff"_s)->isEnabled());
    // The switch-off button of a lit bridge is a red circle: its face left of the symbol is red.
    const QImage face = panel.findChild<QToolButton *>(u"switchOff"_s)->icon().pixmap(QSize(28, 28)).toImage();
    // The point is given as a share of the pixmap, because on a scaled display it may have more
    // pixels than the 28 asked for: at 28 wide it is (3, 14), at 56 wide (6, 28). The alpha limit
    // below rejects a point that misses the circle and is transparent.
    const QColor beside = face.pixelColor(face.width() * 3 / 28, face.height() / 2);
    QVERIFY2(beside.red() > 150 && beside.green() < 120 && beside.alpha() > 180, qPrintable(beside.name(QColor::HexArgb)));
    QCOMPARE(panel.findChildren<MenuBarGroupRow *>().size(), 4); // rooms
    QCOMPARE(panel.findChildren<SceneChip *>().size(), 2); // the pin of a scene the bridge lacks shows nothing
    QCOMPARE(panel.findChild<QScrollArea *>(u"groupList"_s)->height(), 4 * menuBarRowHeight);

    QList<SceneChip *> chips = panel.findChildren<SceneChip *>();
    // findChildren() follows the object tree, not the screen, so the chips are sorted by position
    // before the leftmost is taken. That must be Relax, which was pinned before Concentrate.
    std::sort(chips.begin(), chips.end(), [](SceneChip *a, SceneChip *b) { return a->x() < b->x(); });
    QCOMPARE(chips.first()->toolTip(), u"Recall Relax"_s);

    vrktest::saveShot(panel, u"tray-panel"_s);
    VERIFY_NO_CLIPPED_TEXT(panel);
    for (const QString &segment : { u"showRooms"_s, u"showZones"_s }) {
        QCOMPARE(panel.findChild<QToolButton *>(segment)->font(), controlFont(ControlSize::small));
    }

    // Zones: the choice is kept for the next panel.
    panel.findChild<QToolButton *>(u"showZones"_s)->click();
    QVERIFY(settings.menuBarShowsZones());
    // Counted straight after the click, with no turn of the event loop between: rows merely queued
    // for deletion would still be found and make the count too high.
    QCOMPARE(panel.findChildren<MenuBarGroupRow *>().size(), 2);
}

void TestMenuBarPanel::controlsWriteToTheBridge()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY(bridge.start());
    auto connection = bridge.connect(pellanor::Clock::system());
    connection->connectToBridge();
    QVERIFY(QTest::qWaitFor([&] { return connection->status().isConnected(); }, 10000));
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    MenuBarPanel panel(bridges, settings, quietActions());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // A keyboard step on the Kitchen's bar sends the stepped brightness, not the one shown before.
    MenuBarGroupRow *kitchen = nullptr;
    for (MenuBarGroupRow *row : panel.findChildren<MenuBarGroupRow *>()) {
        if (row->accessibleName() == u"Kitchen") {
            kitchen = row;
        }
    }
    QVERIFY(kitchen);
    auto *bar = kitchen->findChild<BrightnessSlider *>(u"groupBrightness"_s);
    // The fixture's starting value, checked first because the number expected below rests on it:
    // one press of the right key adds 10, so 77.75 becomes 87.75.
    QCOMPARE(bar->value(), 77.75);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    const QString kitchenGrouped = QString::fromStdString(home::kitchenGrouped);
    // The write travels to the simulator through the event loop, so its stored state is polled
    // instead of read once.
    QTRY_COMPARE(bridge.sim->resource(u"grouped_light"_s, kitchenGrouped)
                     ->value(u"dimming"_s)
                     .toObject()
                     .value(u"brightness"_s)
                     .toDouble(),
        87.75);

    // Switching off goes through the one grouped light of the whole home, not through each room's,
    // so that is the resource to look at.
    panel.findChild<QToolButton *>(u"switchOff"_s)->click();
    const QString homeGrouped = QString::fromStdString(home::homeGrouped);
    QTRY_VERIFY(
        !bridge.sim->resource(u"grouped_light"_s, homeGrouped)->value(u"on"_s).toObject().value(u"on"_s).toBool());
}

void TestMenuBarPanel::switchOffNeedsTheHomesGroupedLight()
{
    pellanor::ManualClock clock;
    // Only the home's own grouped light is taken out; those of the rooms stay, as do the lights
    // themselves.
    auto connection = offlineBridge(clock, homeWithout("grouped_light", home::homeGrouped));
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    // Lights are lit, so the bridge counts as lit; yet there is nothing to switch off through.
    QVERIFY(bridgeIsLit(*connection));
    QVERIFY(!canSwitchHomeOff(*connection));
    MenuBarPanel panel(bridges, settings, quietActions());
    // The panel is never shown here: whether a button is enabled does not depend on its window
    // being visible.
    QVERIFY(!panel.findChild<QToolButton *>(u"switchOff"_s)->isEnabled());
}

void TestMenuBarPanel::storedZonesOnABridgeWithoutZonesShowRooms()
{
    pellanor::ManualClock clock;
    auto connection = offlineBridge(clock, homeWithout("zone"));
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    // Set before the panel is built, so that the panel meets the stored choice at its start and
    // not as a change.
    settings.setMenuBarShowsZones(true);
    MenuBarPanel panel(bridges, settings, quietActions());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The four rooms stand in for the missing zones, and the tab that would lead to an empty list
    // is hidden. The stored choice itself must not be overwritten by this fallback.
    QCOMPARE(panel.findChildren<MenuBarGroupRow *>().size(), 4);
    QVERIFY(!panel.findChild<QToolButton *>(u"showZones"_s)->isVisible());
    QVERIFY(settings.menuBarShowsZones()); // kept for bridges that have zones
}

void TestMenuBarPanel::noBridgeOffersToAddOne()
{
    vrktest::FixedConnections bridges;
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    int added = 0;
    int opened = 0;
    MenuBarActions actions = quietActions();
    // Replaced before the panel is constructed, so the panel gets the counting callbacks however
    // it keeps them.
    actions.addBridge = [&added] { ++added; };
    actions.openMain = [&opened] { ++opened; };
    MenuBarPanel panel(bridges, settings, actions);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    VERIFY_NO_CLIPPED_TEXT(panel);
    panel.findChild<QToolButton *>(u"addBridge"_s)->click();
    // One click has to do both: start adding a bridge and open the main window, each exactly once.
    QCOMPARE(added, 1);
    QCOMPARE(opened, 1);
    // Without a bridge no home can be on, so the empty list must give false.
    QVERIFY(!homeIsOn({}));
}

void TestMenuBarPanel::severalBridgesOfferAChoice()
{
    pellanor::ManualClock clock;
    // The first bridge lacks its home's grouped light while the second has the full fixture, so
    // the two differ when the whole list is asked whether a home is on.
    auto first = offlineBridge(clock, homeWithout("grouped_light", home::homeGrouped), "FIRST", "Downstairs bridge");
    auto second = vrktest::syncedConnection(clock, "SECOND", "Upstairs bridge");
    vrktest::FixedConnections bridges;
    bridges.list = { first.get(), second.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    std::vector<std::string> chosen;
    MenuBarPanel panel(bridges, settings, quietActions(&chosen));
    auto *menuButton = panel.findChild<QToolButton *>(u"bridgeMenu"_s);
    const QList<QAction *> items = menuButton->menu()->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0)->text(), u"Downstairs bridge"_s);
    // Nothing has been selected yet, so the first bridge in the list is the current one and
    // carries the check mark.
    QVERIFY(items.at(0)->isChecked());
    QVERIFY(!items.at(1)->isChecked());
    // The icon follows any bridge's home.
    QVERIFY(homeIsOn(bridges.list));

    // The callback only records the id, so the test makes the selection itself. It has to come
    // before the trigger: the panel reads the selected bridge while handling it, and would
    // otherwise still show the first one.
    bridges.selected = "SECOND";
    items.at(1)->trigger();
    QCOMPARE(chosen, std::vector<std::string> { "SECOND" });
    // The button is looked up again instead of reusing menuButton, so the check does not depend on
    // the panel having kept the same widget.
    QCOMPARE(panel.findChild<QToolButton *>(u"bridgeMenu"_s)->text(), u"Upstairs bridge"_s);
}

void TestMenuBarPanel::namesShowAsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"Living room"_s;
    QTest::newRow("ampersand") << u"Bed & Study"_s;
    // In a Qt menu text one "&" marks a mnemonic and "&&" shows as a single "&". To appear as
    // written, this name therefore has to be passed with four.
    QTest::newRow("two ampersands") << u"Rock && Roll"_s;
    QTest::newRow("leading") << u"&Attic"_s;
    QTest::newRow("trailing") << u"Loft &"_s;
}

// Room, scene and bridge names reach the pin menu, the bridge menu and its button as written: an "&" is not taken
// for a mnemonic.
void TestMenuBarPanel::namesShowAsWritten()
{
    QFETCH(QString, name);
    const std::string text = name.toStdString();
    pellanor::ManualClock clock;
    // The same text names the room, the bridge and, with a suffix, the scene, so a single panel
    // covers all the places where a name is shown.
    auto first = offlineBridge(
        clock, homeRenamed({ { home::livingRoom, text }, { home::relax, text + " scene" } }), "FIRST", text);
    auto second = vrktest::syncedConnection(clock, "SECOND", "Upstairs bridge");
    vrktest::FixedConnections bridges;
    bridges.list = { first.get(), second.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    MenuBarPanel panel(bridges, settings, quietActions());

    auto *pin = panel.findChild<QToolButton *>(u"pinMenu"_s);
    // Raised by hand so that items filled in on opening are there, without a popup that would have
    // to be closed again.
    emit pin->menu()->aboutToShow();
    QMenu *roomMenu = nullptr;
    for (QAction *item : pin->menu()->actions()) {
        // Names are compared as the user sees them, after mnemonic handling; the raw item text
        // holds the escaped form. Items without a submenu cannot be rooms and are passed over.
        if (item->menu() && vrktest::shownText(item->text()) == name) {
            roomMenu = item->menu();
        }
    }
    QVERIFY2(
        roomMenu, qPrintable(u"no submenu shows "_s + name + u": "_s + vrktest::shownTexts(*pin->menu()).join(u", ")));
    QVERIFY(vrktest::shownTexts(*roomMenu).contains(name + u" scene"_s));

    auto *bridgeMenu = panel.findChild<QToolButton *>(u"bridgeMenu"_s);
    QCOMPARE(vrktest::shownText(bridgeMenu->text()), name);
    QCOMPARE(vrktest::shownTexts(*bridgeMenu->menu()), (QStringList { name, u"Upstairs bridge"_s }));
}

// The Zones tab with two zones is shorter than the Rooms tab with six rooms: the panel follows the tab shown.
void TestMenuBarPanel::heightFollowsTheShownTab()
{
    pellanor::ManualClock clock;
    auto connection = offlineBridge(clock, homeRenamed({}, extraRooms(2)));
    // Six rooms are just enough to reach the capped list height, while two zones stay below it. If
    // the fixture changed, the height differences below would no longer test this, so both counts
    // are checked first.
    QCOMPARE(connection->rooms()->size(), std::size_t(6));
    QCOMPARE(connection->zones()->size(), std::size_t(2));
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    MenuBarPanel panel(bridges, settings, quietActions());
    // Brings the window to its size hint before it is shown, so that the heights noted below start
    // from a panel that fits its contents.
    panel.adjustSize();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *list = panel.findChild<QScrollArea *>(u"groupList"_s);
    QCOMPARE(list->height(), groupListHeight(6));
    const int roomsHeight = panel.height();
    const int roomsHint = panel.sizeHint().height();
    vrktest::saveShot(panel, u"tray-panel-rooms"_s);
    VERIFY_NO_CLIPPED_TEXT(panel);

    panel.findChild<QToolButton *>(u"showZones"_s)->click();
    QCOMPARE(panel.findChildren<MenuBarGroupRow *>().size(), 2);
    QTRY_COMPARE(list->height(), groupListHeight(2));
    // At 70 a row this is 385 for the capped six less 140 for the two zones, 245. Only the list
    // may change, so the hint and the window must shrink by exactly as much.
    const int shorter = groupListHeight(6) - groupListHeight(2);
    QCOMPARE(panel.sizeHint().height(), roomsHint - shorter);
    // The hint is right at once, but the window follows only after the layout has run in the event
    // loop, hence the polling.
    QTRY_COMPARE(panel.height(), roomsHeight - shorter);
    QTRY_VERIFY(!list->verticalScrollBar()->isVisible()); // two zones fit
    vrktest::saveShot(panel, u"tray-panel-zones"_s);
    VERIFY_NO_CLIPPED_TEXT(panel);

    panel.findChild<QToolButton *>(u"showRooms"_s)->click();
    // Going back must restore the first height exactly; a window that only ever shrinks, or keeps
    // a little of each change, fails here.
    QTRY_COMPARE(panel.height(), roomsHeight);
}

// A room's name too long for its row is cut on its one line; the row keeps to the panel's width.
void TestMenuBarPanel::aLongNameStaysOnOneLine()
{
    pellanor::ManualClock clock;
    const std::string name = "The long sitting room at the back of the house, by the garden door";
    auto connection = offlineBridge(clock, homeRenamed({ { home::livingRoom, name } }));
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    MenuBarPanel panel(bridges, settings, quietActions());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *list = panel.findChild<QScrollArea *>(u"groupList"_s);
    bool found = false;
    for (MenuBarGroupRow *row : panel.findChildren<MenuBarGroupRow *>()) {
        // Measured against the viewport, not the list, since that is the width left for rows once
        // a scroll bar and frame are taken off.
        QVERIFY(row->width() <= list->viewport()->width());
        auto *shown = row->findChild<ElidedLabel *>(u"groupName"_s);
        // The label's text stays whole even when it is painted cut off, so the full name can be
        // compared. The flag makes sure that a row with the long name was among those measured.
        found = found || shown->text() == QString::fromStdString(name);
        QCOMPARE(shown->height(), shown->sizeHint().height()); // one line
    }
    QVERIFY(found);
    vrktest::saveShot(panel, u"tray-panel-long-name"_s);
}

// The rows' switches and bars in any light's colour, on the rows' cards, light and dark.
void TestMenuBarPanel::tintedControlsShowOnTheRows()
{
    pellanor::ManualClock clock;
    auto connection = offlineBridge(clock, vrktest::homeResources());
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    vrktest::TemporaryProfile profile;
    IntegrationSettings settings(profile.settings, bridges);
    MenuBarPanel panel(bridges, settings, quietActions());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // At least one switch for each of the four rooms. Without this an empty panel would pass the
    // next check, which only looks for controls that vanish.
    QVERIFY(panel.findChildren<HueSwitch *>().size() >= 4);
    const QStringList vanishing = vrktest::tintedControlsThatVanish(panel);
    QVERIFY2(vanishing.isEmpty(), qPrintable(vanishing.join(u'\n')));
    vrktest::saveShot(panel, u"tray-panel-tinted"_s);
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output for it has to be included here,
// after the class.
VRK_TEST_MAIN(TestMenuBarPanel)
#include "TestMenuBarPanel.moc"
