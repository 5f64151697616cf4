/*
 * Tests the browser that lists rooms or zones beside the page of the selected one. The rules for
 * filtering, selection and wording are plain functions and are checked against tables or a
 * connection loaded offline. The live tests first call startLive, which connects to a simulated
 * bridge, and then makeBrowser, which shows a browser on that connection. From there they act
 * through the widgets and check three places: the browser, the requests the bridge received and
 * the resources it still holds. Changes come back as events, so results that depend on the bridge
 * are awaited with the QTRY macros.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "RoomsHome.h"
#include "features/home/HomeSettings.h"
#include "features/home/overview/HomeGroupTile.h"
#include "features/rooms/HomeGroupBrowser.h"
#include "features/rooms/HomeGroupEditor.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Confirmations.h"
#include "shared/ListFooter.h"
#include "shared/PowerToggle.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueGroup;
using pellanor::ResourceType;

namespace
{

// Keeps the order of the groups, so a comparison with the result checks the sorting as well as the
// content.
QStringList names(const std::vector<HueGroup> &groups)
{
    QStringList list;
    for (const HueGroup &group : groups) {
        list.append(QString::fromStdString(group.name()));
    }
    return list;
}

// The home with a third room that has no name and no archetype, holding the porch lamp, whose light has no name.
pellanor::JSONArray homeWithBareRoom()
{
    // Works on a freshly parsed copy, so the shared home stays as it is for the other tests. The
    // added room has no services either, and thus no grouped light.
    pellanor::JSONArray items = *vrktest::json(roomstest::home).asArray();
    items.push_back(vrktest::json(R"({"id": "rx", "type": "room", "children": [{"rid": "d5", "rtype": "device"}]})"));
    return items;
}

// A shown menu's entries as lines: "-" for a divider, "Parent > Child" inside a submenu, " ✓" after a checked one.
QStringList outlineOf(const QMenu &menu, const QString &prefix = {})
{
    // Walks the menu depth first: a submenu gives its own line and then its entries, with the path
    // so far as prefix. A menu Scenes holding Read becomes "Scenes" and "Scenes > Read".
    QStringList lines;
    for (const QAction *action : menu.actions()) {
        // Dividers are sorted out first; they have neither a text nor a submenu and would
        // otherwise end up as empty lines.
        if (action->isSeparator()) {
            lines << prefix + u'-';
        } else if (action->menu()) {
            lines << prefix + action->text();
            lines << outlineOf(*action->menu(), prefix + action->text() + u" > "_s);
        } else {
            // The mark becomes part of the line, so looking for an entry by its bare text also
            // asserts that it is not checked.
            lines << prefix + action->text() + (action->isChecked() ? u" ✓"_s : QString());
        }
    }
    return lines;
}

// Tells the levels apart by the " > " that outlineOf puts between parent and child, so it relies
// on no top-level entry having that in its own text.
QStringList topLevel(const QStringList &outline)
{
    QStringList lines;
    for (const QString &line : outline) {
        if (!line.contains(u" > "_s)) {
            lines << line;
        }
    }
    return lines;
}

}

class TestHomeGroupBrowser : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void filter_data();
    void filter();
    void selection_data();
    void selection();
    void stateLine_data();
    void stateLine();
    void texts();
    void emptyPages();

    void listsRoomsBesideThePage();
    void rowMenuHoldsTheCardCommands_data();
    void rowMenuHoldsTheCardCommands();
    void deletesTheSelectedRoomAndItsScenes();
    void failedDeleteIsShownInAnAlert();
    void deleteFailingAfterTheBrowserWentIsTold();
    void newRoomBecomesTheSelection();

private:
    // These are not slots, so Qt Test does not run them as tests; the live tests call them in this
    // order.
    void startLive();
    HomeGroupBrowser *makeBrowser(ResourceType kind);

    // Handed to the connection and to the browser, so both go by the same time. Being declared
    // first, it is destroyed last.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    // One test object runs all the functions, so the live tests start their bridges one after
    // another with this same directory.
    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<HomeGroupBrowser> m_browser;
};

void TestHomeGroupBrowser::cleanup()
{
    // The order matters: the browser was given the connection, the model and the settings, so it
    // goes before any of them, and the connection goes before the bridge it talks to. Pointers a
    // test never filled, or has already reset, are null, and resetting them does nothing.
    m_browser.reset();
    m_connection.reset();
    m_bridge.reset();
    m_world.reset();
    // Comes last, so that events posted while the objects above were torn down do not run into the
    // next test.
    testsupport::drainPostedEvents();
}

// Leaves m_connection synced, listening for events and with an empty request log. The steps depend
// on each other: the bridge must run before a connection to it can be made.
void TestHomeGroupBrowser::startLive()
{
    m_bridge = roomstest::startBridge(m_dir);
    QVERIFY(m_bridge);
    m_connection = m_bridge->connect(m_clock);
    m_connection->connectToBridge();
    // Both waits are needed. The full sync brings the rooms the browser shows at once; the open
    // event stream makes sure that a change made on the bridge afterwards reaches the connection.
    QTRY_VERIFY(m_connection->lastFullSync().has_value());
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
    // Forgets the requests made while connecting, so the writes a test reads later are its own.
    m_bridge->sim->clearRequests();
}

// Needs startLive first, because the connection is dereferenced here. The returned pointer is only
// borrowed: m_browser owns the browser, and cleanup or a reset in the test destroys it.
HomeGroupBrowser *TestHomeGroupBrowser::makeBrowser(ResourceType kind)
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    // The model must exist before the next statement, which passes a reference to it.
    m_world->makeModel();
    m_browser = std::make_unique<HomeGroupBrowser>(
        kind, ScreenContext { *m_connection, *m_world->model, m_clock, m_world->settings });
    m_browser->resize(900, 560);
    // Showing does not wait for the window; tests that depend on its layout wait for the exposure
    // themselves.
    m_browser->show();
    return m_browser.get();
}

void TestHomeGroupBrowser::filter_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("blanks show everything") << u" \t "_s << QStringList { u"Attic"_s, u"Bedroom"_s, u"Group"_s };
    QTest::newRow("name, ignoring case") << u"BED"_s << QStringList { u"Bedroom"_s };
    // The word is in no room's name; the Attic is found through the strip it contains.
    QTest::newRow("a light's name") << u"strip"_s << QStringList { u"Attic"_s };
    // The Attic is missing although its strip is sold as "Hue lightstrip plus" and its smart scene
    // is called "Natural light": neither product names nor scene names are searched. "Group" is
    // the name shown for the room that has none.
    QTest::newRow("a light without a name is Light") << u"light"_s << QStringList { u"Group"_s };
    QTest::newRow("no archetype reads as Other") << u"other"_s << QStringList { u"Group"_s };
    QTest::newRow("nothing") << u"garage"_s << QStringList();
}

void TestHomeGroupBrowser::filter()
{
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    // Filled from the JSON below and never told to connect, so no simulator is needed.
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, m_clock);
    connection.loadOffline(homeWithBareRoom());
    // The rooms are optional and hold a value only once the resources are loaded, hence
    // loadOffline before the dereference.
    QCOMPARE(names(filterHomeGroups(connection, *connection.rooms(), search)), shown);
}

void TestHomeGroupBrowser::selection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("selected");
    QTest::newRow("stored group") << u"rb"_s << QString() << u"Bedroom"_s;
    // A search narrows the list but must not swap the page the user is looking at.
    QTest::newRow("stored group hidden by the search keeps its page") << u"rb"_s << u"attic"_s << u"Bedroom"_s;
    // Without a stored choice the search does decide: "bed" leaves Bedroom, although Attic comes
    // first in the full list.
    QTest::newRow("nothing stored: the first shown") << QString() << u"bed"_s << u"Bedroom"_s;
    QTest::newRow("a gone group: the first shown") << u"gone"_s << QString() << u"Attic"_s;
    // With neither a stored group nor a match nothing is selected; the test writes that as an
    // empty name.
    QTest::newRow("a gone group and no match: none") << u"gone"_s << u"garage"_s << QString();
}

void TestHomeGroupBrowser::selection()
{
    QFETCH(QString, stored);
    QFETCH(QString, search);
    QFETCH(QString, selected);
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, m_clock);
    connection.loadOffline(*vrktest::json(roomstest::home).asArray());
    const auto groups = *connection.rooms();
    // Both lists are needed: the stored id is honoured even when the search hides its group, while
    // the fallback is the first group that is shown.
    const auto chosen = selectedHomeGroup(groups, filterHomeGroups(connection, groups, search), stored);
    QCOMPARE(chosen ? QString::fromStdString(chosen->name()) : QString(), selected);
}

void TestHomeGroupBrowser::stateLine_data()
{
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("lights");
    QTest::addColumn<double>("brightness"); // negative: none reported
    QTest::addColumn<QString>("line");
    // 44.5 becomes 45%. Rounding half to even would give 44%.
    QTest::newRow("some on, half rounds away from zero") << 2 << 3 << 44.5 << u"2 of 3 on · 45%"_s;
    QTest::newRow("on without a brightness") << 1 << 1 << -1.0 << u"1 of 1 on · 0%"_s;
    // The brightness of 80 is still reported but left out, because the lights are off. One light
    // takes the singular.
    QTest::newRow("off, one light") << 0 << 1 << 80.0 << u"Off · 1 light"_s;
    QTest::newRow("off, no lights") << 0 << 0 << -1.0 << u"Off · 0 lights"_s;
}

void TestHomeGroupBrowser::stateLine()
{
    QFETCH(int, on);
    QFETCH(int, lights);
    QFETCH(double, brightness);
    QFETCH(QString, line);
    // The group counts as on as soon as one light is on, and a negative brightness in the table
    // becomes an absent one, which the line shows as 0% when lights are on.
    HomeGroupRowState state { .onCount = on,
        .lightCount = lights,
        .hasGroupedLight = true,
        .isOn = on > 0,
        .brightness = brightness < 0 ? std::nullopt : std::optional(brightness) };
    QCOMPARE(homeGroupStateLine(state), line);
}

void TestHomeGroupBrowser::texts()
{
    QCOMPARE(homeGroupCountText(1, false), u"1 room"_s);
    QCOMPARE(homeGroupCountText(3, true), u"3 zones"_s);
    // Without a group to name, the title falls back to the kind, which the flag selects.
    QCOMPARE(homeGroupDeleteTitle(std::nullopt, true), u"Delete Zone?"_s);
    const auto attic
        = vrktest::decode<HueGroup>(R"({"id": "ra", "type": "room", "children": [], "metadata": {"name": "Attic"}})");
    // Guards the dereference below: JSON that does not decode would leave nothing to read.
    QVERIFY(attic);
    QCOMPARE(homeGroupDeleteTitle(attic, false), u"Delete Attic?"_s);
    QCOMPARE(homeGroupDeleteMessage(*attic, false),
        u"The devices in \u201CAttic\u201D become unassigned, and the room\u2019s scenes are removed by the bridge."_s);
}

void TestHomeGroupBrowser::emptyPages()
{
    // No rooms after a full sync: the page invites to add lights first when the bridge has none.
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, m_clock);
    // An empty list still counts as loaded, which is what separates "no rooms" from "not known
    // yet".
    connection.loadOffline({});
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    {
        // The inner block ends the browser's life while the connection and the model it was given
        // still exist.
        HomeGroupBrowser browser(
            ResourceType::room, ScreenContext { connection, *m_world->model, m_clock, m_world->settings });
        browser.resize(900, 560);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        auto *page = browser.findChild<QWidget *>(u"emptyPage"_s);
        QVERIFY(page && page->isVisible());
        const auto buttons = page->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 2);
        // Relies on the order in which the page's buttons are found: the first one is the
        // invitation to add lights.
        buttons[0]->click(); // "Add Lights…"
        QVERIFY(m_world->model->isAddingDevices());
        // Started from the empty page, adding lights has no room to put them in.
        QCOMPARE(m_world->model->addDevicesRoomID(), std::nullopt);
        VERIFY_NO_CLIPPED_TEXT(browser);
    }
    // The zone page offers only one action, which needs a connection, and so leaves the second
    // text empty where the room page has two buttons.
    const HomeGroupEmptyPage zones = homeGroupEmptyPage(true, true);
    QCOMPARE(zones.title, u"No zones yet"_s);
    QCOMPARE(zones.primary, u"New Zone\u2026"_s);
    QVERIFY(zones.primaryNeedsConnection);
    QVERIFY(zones.secondary.isEmpty());
}

void TestHomeGroupBrowser::listsRoomsBesideThePage()
{
    startLive();
    HomeGroupBrowser *browser = makeBrowser(ResourceType::room);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    auto *list = browser->findChild<QListWidget *>(u"groupList"_s);
    // No waiting here: the sync was finished before the browser was built, so both rows are there
    // from the start.
    QCOMPARE(list->count(), 2);
    // The row is kept to show further down that an update changes this very widget and does not
    // replace it.
    auto *attic = qobject_cast<HomeGroupListRow *>(list->itemWidget(list->item(0)));
    // The count comes from the lights, with the lamp on and the strip off. The percentage comes
    // from the grouped light, whose 44.5 is rounded, and not from the lamps' own 60 and 20.
    QCOMPARE(attic->stateLine(), u"1 of 2 on · 45%"_s);
    QCOMPARE(browser->findChild<ListFooter *>()->trailingText(), u"2 rooms"_s);
    QCOMPARE(browser->selected()->id, std::string("ra")); // the first, unsaved
    QVERIFY(browser->storedSelection().isEmpty());

    // Choosing a row stores it; a light event updates the row in place.
    list->setCurrentRow(1);
    QCOMPARE(browser->storedSelection(), u"rb"_s);
    // Changes the strip on the bridge itself, so the browser can learn of it only through the
    // event stream. The grouped light is not changed, which is why the line below still says 45%.
    QVERIFY(m_bridge->sim->changeResource(
        u"light"_s, u"l2"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    QTRY_COMPARE(attic->stateLine(), u"2 of 2 on · 45%"_s);
    // The same pointer means the row was updated and not rebuilt, so it also keeps its place and
    // focus.
    QCOMPARE(qobject_cast<HomeGroupListRow *>(list->itemWidget(list->item(0))), attic);

    // The switch sends the room's grouped light.
    QTest::mouseClick(attic->powerToggle(), Qt::LeftButton);
    QTRY_VERIFY(roomstest::writes(*m_bridge).contains(uR"(PUT grouped_light/ga {"on":{"on":false}})"_s));

    // No room matches "garage", so the list becomes empty while the page stays.
    browser->findChild<QLineEdit *>(u"groupSearch"_s)->setText(u"garage"_s);
    QTRY_VERIFY(browser->findChild<QWidget *>(u"groupPage"_s)); // the stored room keeps its page
    QCOMPARE(list->count(), 0);
    VERIFY_NO_CLIPPED_TEXT(*browser);
    // The row can be chosen only after the search is cleared, because until then the list has no
    // rows.
    browser->findChild<QLineEdit *>(u"groupSearch"_s)->clear();
    list->setCurrentRow(0);
    QTRY_VERIFY(browser->findChild<QWidget *>(u"groupPage"_s));
    browser->resize(1100, 820);
    // Waits until the layout has followed the new window size, so that the text check and the
    // picture see the final widths.
    QTRY_VERIFY(browser->findChild<QWidget *>(u"groupPage"_s)->width() > 800);
    VERIFY_NO_CLIPPED_TEXT(*browser);
    vrktest::saveShot(*browser, u"rooms"_s);
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    // The second picture is saved only when the environment names a directory; an unset variable
    // reads as empty.
    if (!dir.isEmpty()) {
        browser->grab().save(dir + u"/screenshot-rooms.png"_s);
    }

    // The rows' switches, the chosen one's among them, and the page's in any light's colour.
    const QStringList vanishing = vrktest::tintedControlsThatVanish(*browser);
    QVERIFY2(vanishing.isEmpty(), qPrintable(vanishing.join(u'\n')));
}

void TestHomeGroupBrowser::rowMenuHoldsTheCardCommands_data()
{
    QTest::addColumn<bool>("zone");
    QTest::addColumn<QStringList>("entries"); // the top level
    QTest::newRow("room") << false
                          << QStringList { u"Turn Off"_s, u"Brightness"_s, u"White"_s, u"Scenes"_s, u"-"_s, u"Signal"_s,
                                 u"Copy ID"_s, u"-"_s, u"Edit…"_s, u"Delete…"_s };
    // No scene in the home belongs to the zone, so its menu has no Scenes entry at all, not an
    // empty submenu.
    QTest::newRow("zone without scenes") << true
                                         << QStringList { u"Turn Off"_s, u"Brightness"_s, u"White"_s, u"-"_s,
                                                u"Signal"_s, u"Copy ID"_s, u"-"_s, u"Edit…"_s, u"Delete…"_s };
}

void TestHomeGroupBrowser::rowMenuHoldsTheCardCommands()
{
    QFETCH(bool, zone);
    QFETCH(QStringList, entries);
    startLive();
    HomeGroupBrowser *browser = makeBrowser(zone ? ResourceType::zone : ResourceType::room);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    auto *list = browser->findChild<QListWidget *>(u"groupList"_s);
    // The signal is emitted by hand at the centre of the first row, so the menu is asked for
    // without a real right click. The position is in the coordinates of the list's viewport, as
    // visualItemRect gives it.
    emit list->customContextMenuRequested(list->visualItemRect(list->item(0)).center());
    // A QPointer becomes null when the menu is destroyed, which the check at the end of the test
    // depends on.
    QPointer<QMenu> menu = browser->findChild<QMenu *>(u"groupRowMenu"_s);
    QVERIFY(menu);
    const QStringList row = outlineOf(*menu);
    QCOMPARE(topLevel(row), entries);
    if (!zone) {
        // An exact line, so it also shows that the inactive scene carries no check mark.
        QVERIFY(row.contains(u"Scenes > Read"_s));
        QCOMPARE(row.filter(u"Brightness > "_s).size(), 6);
        VERIFY_NO_CLIPPED_TEXT(*menu);
    }

    // The overview's card of the same group offers the same commands after its open item.
    const HueGroup group = zone ? *m_connection->zone("zu") : *m_connection->room("ra");
    HomeGroupTile card(ScreenContext { *m_connection, *m_world->model, m_clock, m_world->settings },
        zone ? HomeGroupTile::Kind::zoneTile : HomeGroupTile::Kind::roomCard, group);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), card.mapToGlobal(QPoint(10, 10)));
    // sendEvent delivers at once, so the card's menu can be looked up in the next statement.
    QApplication::sendEvent(&card, &click);
    auto *cardMenu = card.findChild<QMenu *>();
    QVERIFY(cardMenu);
    const QStringList cardLines = outlineOf(*cardMenu);
    QCOMPARE(cardLines.first(), zone ? u"Open Zone"_s : u"Open Room"_s);
    // Compares the shared middle with all its submenu entries. The row's last three lines, the
    // divider, Edit and Delete, are cut off, as is the card's first line, which opens the group.
    // What remains must match line by line from Turn Off to Copy ID.
    QCOMPARE(row.mid(0, row.size() - 3), cardLines.mid(1));
    cardMenu->close();
    if (!zone) {
        // Drawn where it opens, over the browser.
        menu->setParent(browser, Qt::Widget);
        menu->move(list->viewport()->mapTo(browser, list->visualItemRect(list->item(0)).center()));
        menu->show();
        vrktest::saveShot(*browser, u"rooms-row-menu"_s);
    }

    // The row's own entries act on that row's group.
    const QList<QAction *> actions = menu->actions();
    const auto edit = std::ranges::find_if(actions, [](QAction *a) { return a->text() == u"Edit…"_s; });
    QVERIFY(edit != actions.end());
    (*edit)->trigger();
    QTRY_VERIFY(browser->editorSheet() && browser->editorSheet()->isVisible());
    auto *editor = browser->editorSheet()->findChild<HomeGroupEditor *>();
    // The name in the editor shows that Edit took the group of the row the menu was opened on.
    QCOMPARE(editor->state().name, QString::fromStdString(group.name()));
    browser->editorSheet()->close();
    // Triggering an entry may already have ended the menu, so it is closed only if it still
    // exists.
    if (menu) {
        menu->close();
    }
}

void TestHomeGroupBrowser::deletesTheSelectedRoomAndItsScenes()
{
    startLive();
    HomeGroupBrowser *browser = makeBrowser(ResourceType::room);
    // Stores the choice first, so that the test can show that deleting the group clears it.
    settings::homeSelectedRoom.write(m_world->settings, u"ra"_s);
    const vantrelisk::DestructiveConfirmations confirmations; // as the program runs
    // Returns while the question is still open, so the test can inspect the box and press its
    // buttons.
    browser->askToDelete(*m_connection->room("ra"));
    QMessageBox *box = browser->openDialog();
    QVERIFY(box);
    QCOMPARE(box->text(), u"Delete Attic?"_s);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->defaultButton(), box->escapeButton()); // Return cancels
    QCOMPARE(box->defaultButton()->text(), u"Cancel"_s);
    // The spy has to exist before the click, otherwise a quick answer could be missed.
    QSignalSpy finished(browser, &HomeGroupBrowser::deleteFinished);
    box->findChild<QPushButton *>(u"confirmDelete"_s)->click();
    QTRY_COMPARE(finished.count(), 1);
    // The exact list shows that the program sends one delete and leaves the removal of the scenes
    // to the bridge.
    QCOMPARE(roomstest::writes(*m_bridge), QStringList { u"DELETE room/ra"_s });
    QVERIFY(browser->storedSelection().isEmpty());
    // The bridge removed the room's grouped light, scene and smart scene; the devices stay, in no room.
    QVERIFY(!m_bridge->sim->resource(u"grouped_light"_s, u"ga"_s));
    QVERIFY(!m_bridge->sim->resource(u"scene"_s, u"sa"_s));
    QVERIFY(!m_bridge->sim->resource(u"smart_scene"_s, u"ss"_s));
    QVERIFY(m_bridge->sim->resource(u"scene"_s, u"sb"_s));
    QVERIFY(m_bridge->sim->resource(u"device"_s, u"d1"_s));
    // The bridge has already dropped the scene, but the connection hears of it by event and needs
    // a moment. The same goes for the list, where Bedroom remains.
    QTRY_VERIFY(!m_connection->scene("sa"));
    QTRY_COMPARE(browser->findChild<QListWidget *>(u"groupList"_s)->count(), 1);
}

void TestHomeGroupBrowser::failedDeleteIsShownInAnAlert()
{
    startLive();
    HomeGroupBrowser *browser = makeBrowser(ResourceType::room);
    settings::homeSelectedRoom.write(m_world->settings, u"rb"_s);
    // Set up before the confirmation, so the delete is the request that gets the 503.
    m_bridge->sim->failRequest("DELETE", u"/clip/v2/resource/room/"_s, 1, 503);
    browser->askToDelete(*m_connection->room("rb"));
    QSignalSpy finished(browser, &HomeGroupBrowser::deleteFinished);
    browser->openDialog()->findChild<QPushButton *>(u"confirmDelete"_s)->click();
    QTRY_COMPARE(finished.count(), 1);
    // The question has gone by now, and openDialog returns the alert that took its place.
    QMessageBox *alert = browser->openDialog();
    QVERIFY(alert);
    QCOMPARE(alert->text(), u"Couldn\u2019t complete that"_s);
    QVERIFY(!alert->informativeText().isEmpty());
    // A failed delete must leave things as they were: the choice stays stored, unlike after a
    // success, and the room is still there.
    QCOMPARE(browser->storedSelection(), u"rb"_s);
    QVERIFY(m_connection->room("rb"));
    // The alert has told the user already, so the failure is not listed a second time among the
    // recent errors.
    QVERIFY(m_connection->recentErrors().empty());
}

// The user confirms and leaves the section before the bridge answers: the delete still ends, and its failure goes
// to the recent errors under what was asked.
void TestHomeGroupBrowser::deleteFailingAfterTheBrowserWentIsTold()
{
    startLive();
    HomeGroupBrowser *browser = makeBrowser(ResourceType::room);
    m_bridge->sim->failRequest("DELETE", u"/clip/v2/resource/room/"_s, 1, 503);
    // Taken while the room is certain to be there; the expected error text below is built from it.
    const QString name = pellanor::toQString(m_connection->room("rb")->name());
    browser->askToDelete(*m_connection->room("rb"));
    browser->openDialog()->findChild<QPushButton *>(u"confirmDelete"_s)->click();
    // Follows the click without waiting, so the browser is gone before the test gives the answer a
    // chance to be handled. The request must not depend on the browser for its end.
    m_browser.reset();
    // With no browser left to emit deleteFinished, the connection's error list is what shows that
    // the request has ended.
    QTRY_COMPARE(m_connection->recentErrors().size(), std::size_t(1));
    // The text names the action and the room, here Bedroom, because it is read away from the page
    // where the delete was asked for.
    QCOMPARE(m_connection->recentErrors().front().context, u"Delete room \u201C"_s + name + u"\u201D"_s);
    QVERIFY(!m_connection->recentErrors().front().message.isEmpty());
    QVERIFY(m_connection->room("rb"));
}

void TestHomeGroupBrowser::newRoomBecomesTheSelection()
{
    startLive();
    HomeGroupBrowser *browser = makeBrowser(ResourceType::room);
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    browser->findChild<QPushButton *>(u"newGroup"_s)->click();
    QDialog *sheet = browser->editorSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->size(), QSize(800, 600));
    auto *editor = sheet->findChild<HomeGroupEditor *>();
    editor->findChild<QLineEdit *>(u"groupName"_s)->setText(u"Porch"_s);
    editor->findChild<QPushButton *>(u"save"_s)->click();
    // Saving is complete once the new room's id is stored as the selection.
    QTRY_VERIFY(!browser->storedSelection().isEmpty());
    // The test cannot know the id in advance, so it takes the stored one and waits for the room
    // with that id to arrive.
    const std::string id = browser->storedSelection().toStdString();
    // The new room arrives by event, with its grouped light, and its row shows a switch.
    QTRY_VERIFY(browser->selected() && browser->selected()->id == id);
    auto *list = browser->findChild<QListWidget *>(u"groupList"_s);
    // The rows are in order of name, so Porch comes after Attic and Bedroom and is found at index
    // 2.
    QTRY_COMPARE(list->count(), 3);
    QTRY_VERIFY(qobject_cast<HomeGroupListRow *>(list->itemWidget(list->item(2)))->powerToggle()->isVisible());
}

VRK_TEST_MAIN(TestHomeGroupBrowser)
#include "TestHomeGroupBrowser.moc"
