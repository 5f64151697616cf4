/*
 * Drives the app's main window as a user would and checks that the window and the shared AppModel
 * stay in step both ways. Most tests build a WindowWorld, which sets up the model before the
 * window, then change the model, a widget or a menu action and compare the other side. The section
 * key and placement tests call plain functions with rows of data instead. Some tests also start a
 * simulated bridge and wait for its connection. QCOMPARE and QVERIFY mark what must hold at once,
 * while the QTRY forms allow the event loop to run first.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include "app/AppCommands.h"
#include "app/AppContext.h"
#include "app/ConnectionStatusBar.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "app/SectionShortcuts.h"
#include "app/Sidebar.h"
#include "pellanor/json/JSONValue.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/Events.h"
#include "support/Shots.h"
#include "support/ShownText.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeConnection;
using vantrelisk::AppModel;
using vantrelisk::AppSection;
using vantrelisk::KeyWindowState;
using vrktest::ModelWorld;

// QTest::addColumn and QFETCH carry values through QVariant, so these types have to be known to
// the meta-type system before the data functions use them.
Q_DECLARE_METATYPE(std::optional<AppSection>)
Q_DECLARE_METATYPE(KeyWindowState)
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace
{

const KeyWindowState mainWindowFocused { .hasKeyWindow = true };

// Member order matters. The members are built from top to bottom, so the model is loaded before
// the context and the window that use it, and they are destroyed in reverse, so the window goes
// first while the context, model and services still exist.
struct WindowWorld
{
    ModelWorld world;
    vantrelisk::LaunchServices services;
    AppModel &model;
    vantrelisk::AppContext context;
    vantrelisk::MainWindow window;

    // The comma expression stores the bridges before loadModel() runs, so the model starts out
    // knowing them. With no ids the window begins in onboarding.
    explicit WindowWorld(const std::vector<std::string> &bridges = {})
        : model((rememberAll(world, bridges), world.loadModel()))
        , context(model, world.clock)
        , window(context, services)
    {
    }

    // Static because it runs inside the member initialiser list, when only the first members
    // exist. The id "AAA" gives a bridge named "Bridge AAA".
    static void rememberAll(ModelWorld &world, const std::vector<std::string> &bridges)
    {
        for (const std::string &id : bridges) {
            world.remember(vrktest::bridgeInfo(id, "Bridge " + id));
        }
    }

    // Focus and shortcuts depend on an active window, so tests that send keys or check focus call
    // this first. Returns false when the window does not become active within Qt Test's default
    // wait.
    bool showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

// Gives the list as plain strings, one for each row. Headings are the items without any flags, so
// they cannot be selected; they get a "# " prefix, which lets one comparison cover order, text and
// kind of row.
QStringList listTexts(const QListWidget &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem *item = list.item(row);
        texts << (item->flags() == Qt::NoItemFlags ? u"# "_s : QString()) + item->text();
    }
    return texts;
}

}

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot named with the ending _data only supplies the rows for the test of the same name.
class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and after each row of a data-driven one, so
    // events still pending from one run are not left for the next.
    void cleanup() { vrktest::drainEvents(); }
    void sectionKeys_data();
    void sectionKeys();
    void onboardingUntilABridge();
    void sidebarListsAndFollowsTheSection();
    void statusBarShowsWhenTheBridgeIsNotConnected();
    void switchingBridgesRebuildsTheDetail();
    void menusAndTheirShortcuts();
    void titleFollowsTheSection();
    void lightsMenuActsOnTheCurrentBridge();
    void shortcutsReachTheModel();
    void sharedSheetsFollowTheModel();
    void sheetsFollowTheCurrentBridge();
    void openerKeepsTheWindowsState();
    void settingsOpenOneWindowAtATime();
    void restoredPlacement_data();
    void restoredPlacement();
    void keepsItsPlaceBetweenStarts();
    void sidebarFollowsThePalette();
    void mainWindowOnTheSimulatorsHome();
};

// Each row varies one condition around Ctrl+Shift plus a letter in the focused main window. An
// empty optional means that the key is not taken as a section shortcut.
void TestMainWindow::sectionKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<KeyWindowState>("window");
    QTest::addColumn<std::optional<AppSection>>("section");
    const int shiftCtrl = int(Qt::ShiftModifier | Qt::ControlModifier);
    QTest::newRow("H: overview") << int(Qt::Key_H) << shiftCtrl << false << mainWindowFocused
                                 << std::optional(AppSection::overview);
    QTest::newRow("O: sensors") << int(Qt::Key_O) << shiftCtrl << false << mainWindowFocused
                                << std::optional(AppSection::sensors);
    QTest::newRow("W: switches") << int(Qt::Key_W) << shiftCtrl << false << mainWindowFocused
                                 << std::optional(AppSection::switches);
    QTest::newRow("no section on F") << int(Qt::Key_F) << shiftCtrl << false << mainWindowFocused
                                     << std::optional<AppSection>();
    // The modifiers must match exactly: one more than Ctrl+Shift is refused here, and one fewer in
    // the "Ctrl alone" row. Ctrl+R on its own belongs to Refresh in the menus, so it must not lead
    // to Rooms.
    QTest::newRow("with Alt too") << int(Qt::Key_H) << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)
                                  << false << mainWindowFocused << std::optional<AppSection>();
    QTest::newRow("Caps Lock") << int(Qt::Key_H) << shiftCtrl << true << mainWindowFocused
                               << std::optional<AppSection>();
    QTest::newRow("Ctrl alone") << int(Qt::Key_R) << int(Qt::ControlModifier) << false << mainWindowFocused
                                << std::optional<AppSection>();
    // Ctrl+Shift+Z is redo while text is being edited, so only then does Zones give it up. The
    // next two rows fix the limits: Z works outside a text field, and L works even inside one.
    QTest::newRow("Z edits text") << int(Qt::Key_Z) << shiftCtrl << false
                                  << KeyWindowState { .hasKeyWindow = true, .editingText = true }
                                  << std::optional<AppSection>();
    QTest::newRow("Z elsewhere") << int(Qt::Key_Z) << shiftCtrl << false << mainWindowFocused
                                 << std::optional(AppSection::zones);
    QTest::newRow("other letters in text")
        << int(Qt::Key_L) << shiftCtrl << false << KeyWindowState { .hasKeyWindow = true, .editingText = true }
        << std::optional(AppSection::lights);
    // A sheet or a panel can hold the key window as well, so hasKeyWindow alone is not enough for
    // a section change.
    QTest::newRow("sheet open") << int(Qt::Key_H) << shiftCtrl << false
                                << KeyWindowState { .hasKeyWindow = true, .hasSheet = true }
                                << std::optional<AppSection>();
    QTest::newRow("panel") << int(Qt::Key_H) << shiftCtrl << false
                           << KeyWindowState { .hasKeyWindow = true, .isPanel = true } << std::optional<AppSection>();
    QTest::newRow("no key window") << int(Qt::Key_H) << shiftCtrl << false << KeyWindowState {}
                                   << std::optional<AppSection>();
}

void TestMainWindow::sectionKeys()
{
    // The types fetched must be exactly those given to addColumn, or Qt Test stops the run. That
    // is why the modifiers travel as an int and are turned back into Qt::KeyboardModifiers in the
    // call below.
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, capsLock);
    QFETCH(KeyWindowState, window);
    QFETCH(std::optional<AppSection>, section);
    QCOMPARE(vantrelisk::sectionForKey(key, Qt::KeyboardModifiers(modifiers), capsLock, window), section);
}

void TestMainWindow::onboardingUntilABridge()
{
    WindowWorld w;
    vantrelisk::RootView *root = w.window.rootView();
    QVERIFY(root->onboarding());
    QVERIFY(!root->onboarding()->isSheet());
    QVERIFY(!root->splitView());
    QVERIFY(w.window.minimumSizeHint().width() >= 900);
    QVERIFY(w.window.minimumSizeHint().height() >= 600);
    QCOMPARE(w.window.windowTitle(), u"Vantrelisk"_s);
    w.model.setAddingBridge(true); // the sheet opens over onboarding too
    QVERIFY(root->addBridgeSheet());
    w.model.setAddingBridge(false);

    // The new view has to exist as soon as the model changes, but the old one may linger until the
    // event loop has run, hence the plain check followed by a QTRY one. Forgetting the bridge
    // below tests the same handover in reverse.
    w.model.addPairedBridge(vrktest::bridgeInfo("AAA", "Attic"), vrktest::keyFor("AAA"));
    QVERIFY(root->splitView());
    QTRY_VERIFY(!root->onboarding());
    w.model.forget("AAA"); // the last bridge goes: onboarding again
    QVERIFY(root->onboarding());
    QTRY_VERIFY(!root->splitView());
}

void TestMainWindow::sidebarListsAndFollowsTheSection()
{
    WindowWorld w({ "AAA" });
    vantrelisk::Sidebar *sidebar = w.window.rootView()->splitView()->sidebar();
    QListWidget *list = sidebar->list();
    QCOMPARE(listTexts(*list),
        (QStringList { u"# Home"_s, u"Overview"_s, u"Rooms"_s, u"Zones"_s, u"Lights"_s, u"Scenes"_s, u"# Play"_s,
            u"Entertainment"_s, u"Effects"_s, u"# Automation"_s, u"Switches"_s, u"Motion & Sunset"_s, u"Schedules"_s,
            u"# System"_s, u"Sensors"_s, u"Devices"_s, u"Rules"_s, u"Bridge"_s, u"API Explorer"_s, u"Event Log"_s }));
    QCOMPARE(list->selectedItems().first()->text(), u"Overview"_s);

    // Headings count as rows: "# Home" is 0, "# Play" 6, "# Automation" 9 and "# System" 13, so
    // Rules is row 16. A new entry above it moves this index.
    list->item(16)->setSelected(true); // the user picks Rules
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::rules));
    w.model.setSelectedSection(AppSection::bridge); // chosen elsewhere
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().first()->text(), u"Bridge"_s);
    // An empty selection is a valid state: the model holds no section, and shownSection() falls
    // back to Overview.
    list->clearSelection();
    QCOMPARE(w.model.selectedSection(), std::nullopt);
    QCOMPARE(w.model.shownSection(), AppSection::overview);
    // Widget 0 of the splitter is the sidebar's side. Its limits must keep it between 200 and 280
    // pixels wide however the handle is dragged.
    QVERIFY(w.window.rootView()->splitView()->splitter()->widget(0)->minimumWidth() >= 200);
    QVERIFY(w.window.rootView()->splitView()->splitter()->widget(0)->maximumWidth() <= 280);
}

void TestMainWindow::statusBarShowsWhenTheBridgeIsNotConnected()
{
    // Declared before the WindowWorld so that it is destroyed after it; the simulator outlives the
    // model's connection to it.
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    WindowWorld w;
    w.model.addPairedBridge(live.info(), live.bridgeCredentials());
    vantrelisk::Sidebar *sidebar = w.window.rootView()->splitView()->sidebar();
    QTRY_COMPARE(w.model.current()->status(), BridgeConnection::Status::connected());
    // The window is never shown in this test, so isVisible() would be false throughout. isHidden()
    // tells whether the bar itself has been hidden.
    QTRY_VERIFY(sidebar->statusBar()->isHidden());
    w.model.current()->disconnectFromBridge(); // the bridge drops: the bar shows without any action
    QTRY_VERIFY(!sidebar->statusBar()->isHidden());
    QCOMPARE(sidebar->statusBar()->state().text, u"Disconnected"_s);
}

void TestMainWindow::switchingBridgesRebuildsTheDetail()
{
    WindowWorld w({ "AAA", "BBB" });
    vantrelisk::MainSplitView *split = w.window.rootView()->splitView();
    // A QPointer turns null when its object is deleted, which is how the test sees that the first
    // bridge's column is really gone and not just replaced on screen.
    QPointer<vantrelisk::DetailColumn> first = split->detail();
    QCOMPARE(first->bridge()->id(), "AAA");
    w.model.chooseBridge("BBB");
    QCOMPARE(split->detail()->bridge()->id(), "BBB");
    QTRY_VERIFY(!first); // nothing of one bridge's screens carries over
    w.model.setSelectedSection(AppSection::rules);
    QCOMPARE(split->detail()->bridge()->id(), "BBB");
}

void TestMainWindow::menusAndTheirShortcuts()
{
    WindowWorld w;
    vantrelisk::AppCommands &commands = w.window.commands();
    QStringList menus;
    for (QAction *menu : w.window.menuBar()->actions()) {
        menus << menu->text();
    }
    QCOMPARE(menus, (QStringList { u"&File"_s, u"&Edit"_s, u"Go"_s, u"Lights"_s }));
    // Go lists the sections in the sidebar's order without the headings. A section without a
    // shortcut leaves only the trailing space, as in "Effects ".
    QStringList go;
    for (QAction *item : commands.goMenu()->actions()) {
        go << vrktest::shownText(item->text()) + u" "_s + item->shortcut().toString(QKeySequence::PortableText);
    }
    QCOMPARE(go,
        (QStringList { u"Overview Ctrl+Shift+H"_s, u"Rooms Ctrl+Shift+R"_s, u"Zones Ctrl+Shift+Z"_s,
            u"Lights Ctrl+Shift+L"_s, u"Scenes Ctrl+Shift+S"_s, u"Entertainment Ctrl+Shift+E"_s, u"Effects "_s,
            u"Switches Ctrl+Shift+W"_s, u"Motion & Sunset "_s, u"Schedules "_s, u"Sensors Ctrl+Shift+O"_s,
            u"Devices "_s, u"Rules "_s, u"Bridge "_s, u"API Explorer "_s, u"Event Log "_s }));
    QCOMPARE(commands.addBridge()->shortcut(), QKeySequence(u"Ctrl+Shift+N"_s));
    QCOMPARE(commands.addLights()->shortcut(), QKeySequence(u"Ctrl+Alt+Shift+L"_s));
    QCOMPARE(commands.allLightsOff()->shortcut(), QKeySequence(u"Ctrl+Alt+Shift+Backspace"_s));
    QCOMPARE(commands.refresh()->shortcut(), QKeySequence(u"Ctrl+R"_s));
    QCOMPARE(commands.find()->shortcut(), QKeySequence(u"Ctrl+F"_s));
    // Every standard command in the menus has a key, also where the platform theme gives none (as here for Quit).
    QStringList standard;
    for (QAction *menu : w.window.menuBar()->actions()) {
        for (QAction *item : menu->menu()->actions()) {
            // Commands are picked by their dynamic "standardKey" property, not by their text, and
            // only from the top level of each menu. Each action in the menu bar must own a menu
            // for this loop to work.
            if (item->property("standardKey").isValid()) {
                standard << vrktest::shownText(item->text()) + u" "_s
                        + item->shortcut().toString(QKeySequence::PortableText);
            }
        }
    }
    QCOMPARE(standard, QStringList { u"Quit Ctrl+Q"_s });
    QVERIFY(!commands.checkForUpdates()->isEnabled()); // no updater feed yet

    // Adding a bridge is possible at any time, while the commands for lights need a current
    // bridge. Pairing one must enable them at once, without the menu being opened.
    QVERIFY(commands.addBridge()->isEnabled());
    QVERIFY(!commands.addLights()->isEnabled());
    QVERIFY(!commands.replaceLight()->isEnabled());
    w.model.addPairedBridge(vrktest::bridgeInfo("AAA", "Attic"), vrktest::keyFor("AAA"));
    QVERIFY(commands.addLights()->isEnabled());
    // Leaves a room behind as if an earlier sheet had been opened from it. The menu command is not
    // about one room, so it must drop this value before the sheet opens.
    w.model.setAddDevicesRoomID("room-1");
    commands.addLights()->trigger();
    QCOMPARE(w.model.addDevicesRoomID(), std::nullopt); // a room chosen earlier is cleared
    QVERIFY(w.model.isAddingDevices());
    commands.replaceLight()->trigger();
    QVERIFY(w.model.replaceRequest().has_value());
    commands.addBridge()->trigger();
    QVERIFY(w.model.isAddingBridge());
}

void TestMainWindow::titleFollowsTheSection()
{
    WindowWorld w({ "AAA" });
    QVERIFY(w.showActive());
    // The window starts on Overview, so in this order each entry is a real change of section.
    for (const AppSection section :
        { AppSection::rooms, AppSection::lights, AppSection::zones, AppSection::motion, AppSection::overview }) {
        w.model.setSelectedSection(section);
        QTRY_COMPARE(w.window.windowTitle(), vantrelisk::sectionTitle(section));
    }
    w.model.setSelectedSection(std::nullopt);
    QCOMPARE(w.window.windowTitle(), u"Overview"_s);
    // Rooms is still selected when the last bridge goes, so the title must follow onboarding
    // rather than the section held in the model.
    w.model.setSelectedSection(AppSection::rooms);
    w.model.forget("AAA"); // onboarding again
    QCOMPARE(w.window.windowTitle(), u"Vantrelisk"_s);
}

void TestMainWindow::lightsMenuActsOnTheCurrentBridge()
{
    WindowWorld w;
    vantrelisk::AppCommands &commands = w.window.commands();
    commands.allLightsOff()->trigger(); // without a bridge: nothing, and no failure
    commands.refresh()->trigger();

    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    w.model.addPairedBridge(live.info(), live.bridgeCredentials());
    BridgeConnection &bridge = *w.model.current();
    QTRY_COMPARE(bridge.status(), BridgeConnection::Status::connected());
    const std::optional<std::string> homeLight = bridge.home()->groupedLightID();
    QVERIFY(homeLight);

    // Pairing and the first sync have already sent requests. Clearing them means that the count
    // and the loop below see only what followed the command.
    live.sim->clearRequests();
    commands.allLightsOff()->trigger();
    const QString path = u"/clip/v2/resource/grouped_light/"_s + pellanor::toQString(*homeLight);
    QTRY_COMPARE(live.count(u"PUT"_s, path), 1);
    for (const auto &request : live.sim->requests()) {
        // Every PUT is checked, so a further write with another body would fail too. Both sides
        // are parsed, which makes spacing irrelevant to the comparison.
        if (request.method == u"PUT"_s) {
            // Off with the bridge's own transition: no "dynamics".
            QCOMPARE(pellanor::JSONValue::parse(request.body.toStdString()),
                pellanor::JSONValue::parse(R"({"on":{"on":false}})"));
        }
    }

    // Compared with the count taken just before, since connecting may already have caused syncs;
    // the command must add exactly one.
    const int syncs = live.syncs();
    commands.refresh()->trigger();
    QTRY_COMPARE(live.syncs(), syncs + 1);
}

void TestMainWindow::shortcutsReachTheModel()
{
    WindowWorld w({ "AAA" });
    auto *field = new QLineEdit(w.window.rootView()->splitView()->sidebar());
    QVERIFY(w.showActive());
    QCOMPARE(vantrelisk::SectionShortcuts::install(w.model), vantrelisk::SectionShortcuts::monitor()); // once

    // The item is looked up by the enum's value, so the Go menu has to keep the order of
    // AppSection. In the list that menusAndTheirShortcuts() expects, Sensors stands at index 10.
    QAction *sensorsItem = w.window.commands().goMenu()->actions().at(int(AppSection::sensors));
    // The menu item has the same shortcut as the key sent below. Without the spy, a section change
    // could not be traced to the monitor rather than to the menu.
    QSignalSpy menuTriggered(sensorsItem, &QAction::triggered);
    QTest::keyClick(&w.window, Qt::Key_O, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::sensors));
    QCOMPARE(menuTriggered.count(), 0); // the monitor took the key before the menu
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::rooms));

    field->show();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // The section stays on Rooms from the key before. Were the monitor to take this key, it would
    // move to Zones. The L that follows shows that the field blocks only Z.
    QTest::keyClick(field, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier); // redo in the field
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::rooms));
    QTest::keyClick(field, Qt::Key_L, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::lights));

    // Find puts the focus in the window's search field.
    auto *search = new QLineEdit(w.window.rootView()->splitView()->sidebar());
    // Find goes by this property. The other QLineEdit in the same sidebar lacks it and must not
    // get the focus, although it was created first.
    search->setProperty(vantrelisk::WindowSearch::searchFieldProperty, true);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden widget cannot take the focus.
    search->show();
    w.window.commands().find()->trigger();
    QTRY_VERIFY(search->hasFocus());
}

void TestMainWindow::sharedSheetsFollowTheModel()
{
    WindowWorld w({ "AAA" });
    w.model.current()->loadOffline(vrktest::homeResources());
    vantrelisk::MainSplitView *split = w.window.rootView()->splitView();

    w.model.setAddDevicesRoomID("room-1");
    w.model.setAddingDevices(true);
    QPointer<vantrelisk::SheetDialog> sheet = split->sharedSheet();
    QVERIFY(sheet);
    // Rejecting the sheet has to write back to the model; otherwise the flag would stay set with
    // no sheet open. Only the flag is reset, not the room.
    sheet->reject();
    QVERIFY(!w.model.isAddingDevices());
    QCOMPARE(w.model.addDevicesRoomID(), std::optional<std::string>("room-1")); // kept

    // The second request is equal to the first, yet it must open a fresh sheet, so comparing the
    // old and new values is not enough to decide whether to act.
    w.model.replaceLight("old", std::nullopt);
    QPointer<vantrelisk::SheetDialog> replacing = split->sharedSheet();
    w.model.replaceLight("old", std::nullopt); // a new request replaces the open sheet
    QVERIFY(split->sharedSheet() != replacing);
    QTRY_VERIFY(!replacing);
    split->sharedSheet()->reject();
    QCOMPARE(w.model.replaceRequest(), std::nullopt);

    // A device id that is not found must also clear the request, or the model would go on asking
    // for a sheet that nobody can dismiss.
    w.model.setEditDeviceRequest(vantrelisk::DeviceEditRequest { .deviceID = "missing", .lightID = std::nullopt });
    QCOMPARE(split->sharedSheet(), nullptr); // nothing to edit: no empty sheet
    QCOMPARE(w.model.editDeviceRequest(), std::nullopt);
    const std::string device = w.model.current()->devices()->front().id;
    std::vector<std::string> edited;
    // Replaces the sheet's content with a bare widget and records the arguments, which shows that
    // the request was resolved to a real device and that the light id came through unchanged.
    w.context.registry.setDeviceEditSheet(
        [&edited](QDialog &, const pellanor::Device &found, std::optional<std::string> lightID,
            const vantrelisk::ScreenContext &) -> QWidget * {
            edited = { found.id, lightID.value_or("none") };
            return new QWidget;
        });
    w.model.setEditDeviceRequest(vantrelisk::DeviceEditRequest { .deviceID = device, .lightID = "light-1" });
    QVERIFY(split->sharedSheet());
    QCOMPARE(edited, (std::vector<std::string> { device, "light-1" }));
    split->sharedSheet()->reject();
    QCOMPARE(w.model.editDeviceRequest(), std::nullopt);
}

void TestMainWindow::sheetsFollowTheCurrentBridge()
{
    WindowWorld w({ "AAA", "BBB" });
    std::vector<std::string> madeFor;
    // Registered before the sheet is asked for, so that each build is recorded with the id of the
    // connection it was given.
    w.context.registry.setAddDevicesSheet(
        [&madeFor](QDialog &, std::optional<std::string>, const vantrelisk::ScreenContext &context) {
            madeFor.push_back(context.connection.id());
            return new QWidget;
        });
    vantrelisk::MainSplitView *split = w.window.rootView()->splitView();
    w.model.setAddingDevices(true);
    QPointer<vantrelisk::SheetDialog> first = split->sharedSheet();
    QVERIFY(first);

    // The sheet of a bridge that is no longer current would work on a connection on its way out.
    w.model.chooseBridge("BBB");
    QTRY_VERIFY(!first);
    QVERIFY(split->sharedSheet());
    // Forgetting the current bridge makes AAA current again and moves the sheet once more. That
    // gives three builds: AAA at first, BBB when chosen, then AAA.
    w.model.forget("BBB");
    QVERIFY(split->sharedSheet());
    QCOMPARE(madeFor, (std::vector<std::string> { "AAA", "BBB", "AAA" }));
    QVERIFY(w.model.isAddingDevices()); // moving the sheet is no dismissal

    split->sharedSheet()->reject();
    QVERIFY(!w.model.isAddingDevices());
    QCOMPARE(split->sharedSheet(), nullptr);
}

void TestMainWindow::openerKeepsTheWindowsState()
{
    WindowWorld w({ "AAA" });
    vantrelisk::WindowOpener opener(w.window, w.model);
    w.window.showMaximized();
    w.window.hide();
    opener.openMain(AppSection::rules);
    QVERIFY(w.window.isVisible());
    QVERIFY(w.window.isMaximized()); // reopened as it was left
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::rules));

    // Qt keeps minimised and maximised as separate flags that can both be set. openMain() must
    // clear only the first, so the window returns maximised and not at its normal size.
    w.window.showMinimized();
    opener.openMain();
    QVERIFY(!w.window.isMinimized());
    QVERIFY(w.window.isMaximized());
    QCOMPARE(w.model.selectedSection(), std::optional(AppSection::rules)); // no section given: unchanged
}

void TestMainWindow::settingsOpenOneWindowAtATime()
{
    WindowWorld w({ "AAA" });
    vantrelisk::WindowOpener opener(w.window, w.model);
    w.window.commands().settings()->trigger(); // no window to build yet: nothing happens
    QVERIFY(!w.window.commands().settingsWindow());
    int built = 0;
    // Counts the builds. The action and the opener must share one window, so two requests in a row
    // leave built at 1.
    w.window.commands().setSettingsWindowFactory([&built](QWidget *parent) {
        ++built;
        auto *made = new QWidget(parent, Qt::Window);
        // Closing deletes the window, so commands must notice that it is gone and build a second
        // one at the next request instead of using the old pointer.
        made->setAttribute(Qt::WA_DeleteOnClose);
        return made;
    });
    QCOMPARE(w.window.commands().settings()->shortcut(), QKeySequence(u"Ctrl+,"_s));
    w.window.commands().settings()->trigger();
    opener.openSettings(); // the tray panel's and the links' way in
    QCOMPARE(built, 1);
    QPointer<QWidget> settings = w.window.commands().settingsWindow();
    QVERIFY(settings && settings->isVisible());
    settings->close();
    QTRY_VERIFY(!settings);
    w.window.commands().settings()->trigger();
    QCOMPARE(built, 2);
}

// The screens are the two in restoredPlacement(), side by side: x from 0 to 1920 and from 1920 to
// 3840, both 1080 high. A row gives either the stored rectangle back unchanged or nothing; no row
// expects a moved or resized one.
void TestMainWindow::restoredPlacement_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<std::optional<QRect>>("placed");
    const QRect large(40, 30, 1580, 940);
    QTest::newRow("on the first screen") << large << std::optional(large);
    QTest::newRow("on the second screen") << QRect(2000, 100, 1200, 800) << std::optional(QRect(2000, 100, 1200, 800));
    QTest::newRow("across both") << QRect(1800, 200, 900, 600) << std::optional(QRect(1800, 200, 900, 600));
    // A widget's geometry leaves out the window frame, so the title bar sits above y = 24 and is
    // still within reach.
    QTest::newRow("title bar just below the top") << QRect(0, 24, 900, 600) << std::optional(QRect(0, 24, 900, 600));
    QTest::newRow("where a screen was unplugged") << QRect(4000, 100, 900, 600) << std::optional<QRect>();
    // From x = 1870 the window has 50 pixels on the first screen and the other 850 on the second.
    QTest::newRow("only a corner showing") << QRect(1870, 100, 900, 600) << std::optional(QRect(1870, 100, 900, 600));
    // The right edge is at -880 + 900 = 20, so a strip of 20 pixels does lie on the first screen.
    // That is too little to accept the placement.
    QTest::newRow("left of every screen") << QRect(-880, 100, 900, 600) << std::optional<QRect>();
    QTest::newRow("below the screen, title bar out of reach") << QRect(100, 1200, 900, 600) << std::optional<QRect>();
    // A null rectangle stands for a first start and must not be taken as a place at the origin.
    QTest::newRow("never stored") << QRect() << std::optional<QRect>();
}

void TestMainWindow::restoredPlacement()
{
    QFETCH(QRect, stored);
    QFETCH(std::optional<QRect>, placed);
    const QList<QRect> screens { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) };
    QCOMPARE(vantrelisk::restoredPlacement(stored, screens), placed);
}

void TestMainWindow::keepsItsPlaceBetweenStarts()
{
    WindowWorld w({ "AAA" });
    QCOMPARE(w.window.size(), QSize(1100, 720)); // a first start
    const QRect placed(40, 30, 1580, 940);
    w.window.setGeometry(placed);
    QVERIFY(w.showActive());
    w.window.close();
    {
        // A second window on the same context and services plays the next start. It must take up
        // the stored geometry in its constructor, before it is shown.
        vantrelisk::MainWindow again(w.context, w.services);
        QCOMPARE(again.geometry(), placed);
        QVERIFY(!again.isMaximized());
        again.show();
        again.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(again.isMaximized());
    } // quit with the window open, maximised
    // The block above destroyed its window without calling close(), so the state has to be kept on
    // that path too. Geometry and maximised state are separate: the normal rectangle is there at
    // once, and the maximised state is checked after show().
    vantrelisk::MainWindow third(w.context, w.services);
    QCOMPARE(third.geometry(), placed); // what it returns to from maximised
    third.show();
    QTRY_VERIFY(third.isMaximized());
}

void TestMainWindow::sidebarFollowsThePalette()
{
    WindowWorld w({ "AAA" });
    vantrelisk::Sidebar *sidebar = w.window.rootView()->splitView()->sidebar();
    // Reads the colour afresh at each call, from row 0, which is the "Home" heading.
    const auto headingColour = [sidebar] { return sidebar->list()->item(0)->foreground().color(); };
    const QColor lightHeading = headingColour();

    QPalette dark = sidebar->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    // The palette sets Window, WindowText and Text but not Base. The list's Base must still come
    // out as (30, 30, 32), so the sidebar has to derive it from Window whenever its palette
    // changes.
    sidebar->setPalette(dark); // as the desktop's switch to dark reaches it
    QCOMPARE(sidebar->list()->palette().color(QPalette::Base), QColor(30, 30, 32));
    QVERIFY(headingColour() != lightHeading);
}

void TestMainWindow::mainWindowOnTheSimulatorsHome()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    WindowWorld w;
    pellanor::BridgeInfo info = live.info();
    // Changed in the copy before pairing, so the model gets this name along with the rest of the
    // simulator's details.
    info.name = "Hue Bridge Simulator";
    w.model.addPairedBridge(info, live.bridgeCredentials());
    w.model.setSelectedSection(AppSection::overview);
    w.window.resize(1100, 720);
    QVERIFY(w.showActive());
    QTRY_VERIFY(w.model.current()->lastFullSync().has_value());
    QTRY_COMPARE(w.model.current()->status(), BridgeConnection::Status::connected());
    // The context runs on the world's clock, so the section's mount delay passes by advancing it
    // here rather than by waiting.
    w.world.clock.advance(vantrelisk::DeferredSection::mountDelay);
    auto *deferred
        = qobject_cast<vantrelisk::DeferredSection *>(w.window.rootView()->splitView()->detail()->host()->content());
    QVERIFY(deferred);
    QTRY_VERIFY(deferred->isMounted());
    // While the screen fades in it carries a graphics effect. Waiting until that is gone keeps a
    // half-transparent screen out of the picture.
    QTRY_COMPARE(deferred->screen()->graphicsEffect(), nullptr); // faded in
    vrktest::saveShot(w.window, u"main-window"_s);
    VERIFY_NO_CLIPPED_TEXT(w.window);
    // The extra picture is written only when the variable names a folder; an ordinary run skips
    // it.
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        w.window.grab().save(dir + u"/screenshot-main.png"_s);
    }
}

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file; its
// meta-object code has to be compiled here, after the class.
VRK_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
