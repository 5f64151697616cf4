/*
 * Drives the Home screens' controls and menus in code and checks what a simulated bridge receives,
 * what the shared settings and app model then hold, and what is drawn. One world (model,
 * simulator, connection, screen context) and one overview view are built once and used by all the
 * tests, so a write or a setting made in one test is still there in the next. A test of a write
 * follows one pattern: note the number of PUTs so far, act, then wait for a newer PUT and compare
 * its JSON body. Changes from the bridge's side go the other way: the simulator's resource is
 * changed and the test waits for the view to follow.
 */
#include <QAccessible>
#include <QAbstractButton>
#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include "features/home/HomeLightRow.h"
#include "features/home/HomeMenus.h"
#include "features/home/HomeSceneChip.h"
#include "features/home/HomeSettings.h"
#include "features/home/HomeSmallViews.h"
#include "features/home/overview/HomeCardFrame.h"
#include "features/home/overview/HomeGroupTile.h"
#include "features/home/overview/HomeLightViews.h"
#include "features/home/overview/HomeSensorStrip.h"
#include "features/home/overview/OverviewView.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/PowerToggle.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::BridgeConnection;

namespace
{

// These ids must exist in the loaded model: the tests dereference the lookups made with them
// without a null check.
const std::string livingRoom = "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850";
const std::string hallway = "f0dc077a-e9a3-48f1-ad1f-d19621e4ab18";
const std::string downstairs = "54447f58-364e-4434-b658-d6269a9cc70f";
const std::string relax = "82919a75-79c9-4a5b-82f3-66dbbef2de3c";
const std::string livingCeiling = "4d665e8f-1dfa-460b-a05c-b9983a432e71";
const std::string readingBloom = "7535595d-08e0-4041-9184-cf7347d77905";
const std::string coffeeMachine = "74a8a22d-d729-4a27-bdc7-6baab8489d65";
// The device's id finds the chip in the sensor strip, while hallMotion below is the id of the
// motion resource that the test changes. It is a QString because changeResource() is called with
// one.
const std::string hallMotionDevice = "fe81b02b-7b80-4eed-925d-510005465a5f";
const QString hallMotion = u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s;

}

// Every control of the Home screens against the simulator: what it sends, and which carry the user's default
// transition (controls do, menus do not).
class TestHomeControls final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order they are declared here, and they share one bridge, so
    // moving a slot changes the state it starts from. initTestCase() and cleanupTestCase() run
    // once; init() runs before each test and each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void transitionRule_data();
    void transitionRule();
    void groupMenu();
    void groupMenuWithoutGroupedLightIsReported();
    void lightMenu_data();
    void lightMenu();
    void lightMenuActions();
    void sceneChipMenu();
    void sceneRowMakesChipsAsTheyComeIntoView();
    void sceneRowFadesAtItsTrailingEnd();
    void roomCardOpensFromAccessibility();
    void cardFrameFollowsSizeAndPalette();
    void motionSymbolPulsesWhileThereIsMotion();
    void lightRow();
    void lightRowPopover();
    void transitionMenu();
    void tooManyRequestsReachTheRecentErrors();
    void zoneOfOppositeColoursShowsItsControls(); // last: it leaves the zone's lights changed

private:
    // The newest write's body, once one more than `before` has arrived.
    QJsonObject lastWrite(int before);
    // Tests take this count before an action and hand it to lastWrite(), or compare it afterwards
    // to show that nothing was sent.
    int writes() { return m_world->bridge.count(u"PUT"_s, u"/clip/v2/resource/"_s); }
    // Runs the action of the menu item found by its titles from the top, such as { "Brightness",
    // "50%" }. A failed check inside it returns from this helper alone; the calling test is marked
    // as failed but carries on.
    void trigger(const HomeMenu &menu, const QStringList &path);

    // Members are destroyed in reverse order, so the connection goes before the simulator it talks
    // to, and the simulator before the model.
    struct World
    {
        vrktest::ModelWorld model;
        vrktest::SimulatedBridge bridge;
        // A pointer, because it can be made only once the simulator has started and can give its
        // info and credentials.
        std::unique_ptr<BridgeConnection> connection;
        // Filled in after the connection exists, since it is built from the connection, the model
        // and the address of the registry.
        std::optional<ScreenContext> context;
        ScreenRegistry registry;
    };
    // Declared before the view so that it outlives it: the view is built on the context held in
    // here.
    std::unique_ptr<World> m_world;
    std::unique_ptr<OverviewView> m_view;
};

// The order matters: the model is loaded, the simulator started, the connection made from the
// simulator's details, the context made from the connection, and the view made last, when the
// store is already filled.
void TestHomeControls::initTestCase()
{
    m_world = std::make_unique<World>();
    m_world->model.loadModel();
    m_world->bridge.consequences = true;
    QVERIFY(m_world->bridge.start());
    m_world->connection = std::make_unique<BridgeConnection>(
        m_world->bridge.info(), m_world->bridge.bridgeCredentials(), nullptr, pellanor::Clock::system());
    m_world->context.emplace(ScreenContext { .connection = *m_world->connection,
        .model = *m_world->model.model,
        .clock = pellanor::Clock::system(),
        .settings = m_world->model.settings,
        .registry = &m_world->registry });
    m_world->connection->connectToBridge();
    // Until the first full sync has ended, lookups such as bridge.light(livingCeiling) have
    // nothing to return, and the tests dereference them at once.
    QTRY_VERIFY(m_world->connection->lastFullSync().has_value());
    // The event stream must be open before a test changes a resource in the simulator, or the
    // change could pass before the app listens.
    QTRY_COMPARE(m_world->bridge.sim->eventStreamCount(), 1);
    m_view = std::make_unique<OverviewView>(*m_world->context);
    // A fixed size, since many tests click at points worked out from the widgets' geometry.
    m_view->resize(1180, 1400);
    m_view->show();
}

// The view goes first because it was built on the context that the world owns; events are drained
// when both are gone.
void TestHomeControls::cleanupTestCase()
{
    m_view.reset();
    m_world.reset();
    vrktest::drainEvents();
}

// Puts the transition back to 400 ms before every test and data row, because some tests write -1
// or 250 to the same settings. 400 is also the duration that transitionRule() expects.
void TestHomeControls::init()
{
    settings::homeTransitionMs.write(m_world->model.settings, 400);
}

// Waits up to five seconds for the PUT count to pass `before`, then searches the request log. On a
// timeout it returns an empty object, so a caller that reads a field gets that type's default, not
// an error.
QJsonObject TestHomeControls::lastWrite(int before)
{
    if (!QTest::qWaitFor([&] { return writes() > before; }, 5000)) {
        return {};
    }
    // Walks back from the newest request and skips those that are not PUTs, as a read may have
    // followed the write. The index is signed, so an empty log starts it at -1 and the loop is not
    // entered.
    for (qsizetype index = m_world->bridge.sim->requests().size() - 1; index >= 0; --index) {
        const auto &request = m_world->bridge.sim->requests().at(index);
        if (request.method == u"PUT"_s) {
            QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // The path is added beside the body's own fields so that a test can tell which
            // resource was written. It also means that a PUT once found never gives an empty
            // result, even if its body was empty.
            body.insert(u"path"_s, request.path);
            return body;
        }
    }
    return {};
}

// Both a missing item and an item without an action fail here, with the path printed as
// "Brightness > 50%".
void TestHomeControls::trigger(const HomeMenu &menu, const QStringList &path)
{
    const HomeMenuItem *item = menuItem(menu, path);
    QVERIFY2(item && item->action, qPrintable(path.join(u" > "_s)));
    item->action();
}

// Each row names a control and says whether its write must carry the 400 ms. The segments of the
// light strip stand with the menus here: no transition, whether by mouse, Space or Return.
void TestHomeControls::transitionRule_data()
{
    // The text must match one of the branches in transitionRule(). A name without a branch
    // triggers nothing, and the row fails with "nothing was sent" once the wait runs out.
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("carriesTransition");
    QTest::newRow("room switch") << u"roomSwitch"_s << true;
    QTest::newRow("room bar") << u"roomBar"_s << true;
    QTest::newRow("zone switch") << u"zoneSwitch"_s << true;
    QTest::newRow("light chip") << u"lightChip"_s << true;
    QTest::newRow("strip segment") << u"strip"_s << false;
    QTest::newRow("strip segment by Space") << u"stripSpace"_s << false;
    QTest::newRow("strip segment by Return") << u"stripReturn"_s << false;
    QTest::newRow("scene chip click") << u"sceneChip"_s << true;
    QTest::newRow("scene chip by keyboard") << u"sceneChipKey"_s << true;
    QTest::newRow("scene chip menu") << u"sceneChipMenu"_s << false;
    QTest::newRow("group menu") << u"groupMenu"_s << false;
    QTest::newRow("light menu") << u"lightMenu"_s << false;
    QTest::newRow("light row badge") << u"rowBadge"_s << true;
    QTest::newRow("light row badge by keyboard") << u"rowBadgeKey"_s << true;
    QTest::newRow("light row toggle") << u"rowToggle"_s << true;
    QTest::newRow("light row bar") << u"rowBar"_s << true;
}

// One branch per data row operates the control, and the common end reads the duration from the
// write that follows. The light row is made for every data row, though only the names starting
// with "row" use it.
void TestHomeControls::transitionRule()
{
    QFETCH(QString, control);
    QFETCH(bool, carriesTransition);
    BridgeConnection &bridge = *m_world->connection;
    HomeGroupTile *room = m_view->roomCard(livingRoom);
    // Taken before any branch acts; a count taken after the click could already include the write,
    // and lastWrite() would wait for another.
    const int before = writes();
    // A copy, so the light stays as it was at the start while the writes below change the store.
    const pellanor::Light ceiling = *bridge.light(livingCeiling);
    HomeLightRow row(*m_world->context, ceiling);
    row.resize(700, 50);
    row.show();
    if (control == u"roomSwitch"_s) {
        QTest::mouseClick(room->power(), Qt::LeftButton);
    } else if (control == u"roomBar"_s) {
        QTest::mouseClick(room->brightness(), Qt::LeftButton, {}, QPoint(room->brightness()->width() / 2, 5));
    } else if (control == u"zoneSwitch"_s) {
        QTest::mouseClick(m_view->zoneTile(downstairs)->power(), Qt::LeftButton);
    } else if (control == u"lightChip"_s) {
        // The id is looked up rather than fixed because the rows before this one have switched
        // lights. The first light that is on is taken; lit.empty() keeps later ones from replacing
        // it.
        std::string lit;
        for (const pellanor::Light &light : *bridge.lights()) {
            if (light.isOn() && lit.empty()) {
                lit = light.id;
            }
        }
        QVERIFY(!lit.empty());
        // The view may be behind the store, so the chip is waited for before it is clicked.
        QTRY_VERIFY(m_view->litNow()->chip(lit));
        QTest::mouseClick(m_view->litNow()->chip(lit), Qt::LeftButton, {}, QPoint(4, 4));
    } else if (control == u"strip"_s) {
        // Where a real click lands: on whatever the strip shows under its first slot.
        HomeLightStrip *strip = room->strip();
        const QPoint point = strip->segmentRect(0).center().toPoint();
        // childAt() gives the widget that would receive a real click at that point. Sending the
        // click to the strip itself would pass even if a child lay over the segment and swallowed
        // the mouse.
        QWidget *under = strip->childAt(point);
        QVERIFY(under);
        // The point was worked out in the strip's coordinates and must be turned into the child's
        // own, or the click would land elsewhere in it.
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(strip, point));
    } else if (control == u"stripSpace"_s || control == u"stripReturn"_s) {
        // Each segment is a button to the keyboard and to assistive tools, named by its light and state.
        HomeLightSegment *segment = room->strip()->segment(0);
        QVERIFY(segment);
        QVERIFY(segment->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(segment);
        QCOMPARE(accessible->role(), QAccessible::Button);
        const QString name = pellanor::toQString(segment->light().name());
        QVERIFY2(accessible->text(QAccessible::Name).startsWith(name + u", "_s),
            qPrintable(accessible->text(QAccessible::Name)));
        // hasFocus() is true only in an active window, so the window is activated and waited for
        // before the focus is set.
        segment->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(segment->window()));
        segment->setFocus(Qt::TabFocusReason);
        QVERIFY(segment->hasFocus());
        QTest::keyClick(segment, control == u"stripSpace"_s ? Qt::Key_Space : Qt::Key_Return);
        if (control == u"stripSpace"_s) {
            vrktest::saveShot(*room, u"overview-strip-segment-focused"_s);
        }
    } else if (control == u"sceneChip"_s) {
        HomeSceneChip *chip = room->sceneRow()->chip(relax);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    } else if (control == u"sceneChipKey"_s) {
        // A plain button: reached and pressed with the keyboard, read as a button naming its scene, its dots silent.
        HomeSceneChip *chip = room->sceneRow()->chip(relax);
        // The policy is a set of bits: this asks whether Tab can reach the chip and leaves open
        // whether a click also gives it focus.
        QVERIFY(chip->focusPolicy() & Qt::TabFocus);
        QVERIFY(chip->accessibleName().startsWith(u"Scene "_s));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(chip);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->childCount(), 0);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
    } else if (control == u"sceneChipMenu"_s) {
        trigger(homeSceneChipMenu(bridge, *bridge.scene(relax)), { u"Recall"_s });
    } else if (control == u"groupMenu"_s) {
        trigger(homeGroupMenu(bridge, *bridge.room(livingRoom)), { u"Brightness"_s, u"50%"_s });
    } else if (control == u"lightMenu"_s) {
        trigger(homeLightMenu(bridge, *m_world->model.model, ceiling, true), { u"Brightness"_s, u"25%"_s });
    } else if (control == u"rowBadge"_s) {
        QTest::mouseClick(row.findChild<QWidget *>(u"homeLightBadge"_s), Qt::LeftButton, {}, QPoint(16, 16));
    } else if (control == u"rowBadgeKey"_s) {
        // A button to the keyboard and to assistive technology, not only to the pointer.
        auto *badge = row.findChild<QAbstractButton *>(u"homeLightBadge"_s);
        QVERIFY(badge);
        QVERIFY(badge->focusPolicy() & Qt::TabFocus);
        QVERIFY(!badge->accessibleName().isEmpty());
        badge->setFocus();
        QTest::keyClick(badge, Qt::Key_Space);
    } else if (control == u"rowToggle"_s) {
        QTest::mouseClick(row.power(), Qt::LeftButton);
    } else if (control == u"rowBar"_s) {
        QTest::mouseClick(row.brightness(), Qt::LeftButton, {}, QPoint(row.brightness()->width() / 4, 5));
    }
    // Ends the wait for all branches alike: an empty object can only mean that no PUT came in
    // time.
    const QJsonObject body = lastWrite(before);
    QVERIFY2(!body.isEmpty(), "nothing was sent");
    // A scene's recall has its duration inside "recall", other writes have it inside "dynamics". A
    // missing object or field reads as -1: { "dynamics": { "duration": 400 } } gives 400, while a
    // body with only "dimming" gives -1, which is what the menus must show.
    const int duration = body.contains(u"recall"_s)
        ? body.value(u"recall"_s).toObject().value(u"duration"_s).toInt(-1)
        : body.value(u"dynamics"_s).toObject().value(u"duration"_s).toInt(-1);
    QCOMPARE(duration, carriesTransition ? 400 : -1);

    // With the transition unset, nothing carries one.
    if (carriesTransition && control == u"rowToggle"_s) {
        // -1 is the unset value. The second click is sent to the same row, so the setting has to
        // be read when the control is used, not when the row is made.
        settings::homeTransitionMs.write(m_world->model.settings, -1);
        const int again = writes();
        QTest::mouseClick(row.power(), Qt::LeftButton);
        QVERIFY(!lastWrite(again).contains(u"dynamics"_s));
    }
}

void TestHomeControls::groupMenu()
{
    BridgeConnection &bridge = *m_world->connection;
    // The writes of earlier tests ended the room's scenes, as a bridge does: one is recalled again.
    trigger(homeSceneChipMenu(bridge, *bridge.scene(relax)), { u"Recall"_s });
    // The menu below is a snapshot of the store, so it is built only once the recall has come back
    // and the scene is active; otherwise no item would have the check mark.
    QTRY_VERIFY(bridge.scene(relax)->isActive());
    bool opened = false;
    // The third argument is what adds the open item; its callback sets the flag checked further
    // down.
    const HomeMenu room = homeGroupMenu(bridge, *bridge.room(livingRoom), [&] { opened = true; });
    // The outline lists an item inside a submenu as "Parent > Child". Filtering by "Brightness > "
    // therefore counts the entries within and leaves out the parent, which is plain "Brightness".
    const QStringList outline = menuOutline(room);
    QCOMPARE(outline.first(), u"Open Room"_s);
    QVERIFY(outline.contains(u"Brightness > 1%"_s));
    QCOMPARE(outline.filter(u"Brightness > "_s).size(), 6);
    QVERIFY(outline.contains(u"White > Energise"_s));
    QCOMPARE(outline.filter(u"Scenes > "_s).size(), 3);
    QCOMPARE(outline.filter(u"✓"_s).size(), 1); // the one active scene
    // Taking everything from "Signal" to the end also fixes that "Copy ID" comes straight after
    // the signals and is the last item.
    QCOMPARE(outline.mid(outline.indexOf(u"Signal"_s)),
        (QStringList { u"Signal"_s, u"Signal > Blink"_s, u"Signal > Stop"_s, u"Copy ID"_s }));
    room.front().action();
    QVERIFY(opened);
    QCOMPARE(menuOutline(homeGroupMenu(bridge, *bridge.zone(downstairs), [] {})).first(), u"Open Zone"_s);
    // In the browser there is no open item.
    QVERIFY(menuOutline(homeGroupMenu(bridge, *bridge.room(livingRoom))).first().startsWith(u"Turn "_s));

    // Counted afresh before each action below. With an old count the write before it would already
    // satisfy lastWrite(), and its body would be compared instead.
    int before = writes();
    trigger(room, { u"Brightness"_s, u"1%"_s });
    QCOMPARE(lastWrite(before).value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble(), 1.0);
    before = writes();
    trigger(room, { u"Signal"_s, u"Blink"_s });
    // The whole object is compared, so an extra field would fail too: Blink is "on_off" for 4000
    // ms, Stop is "no_signal" with a duration of 0.
    QCOMPARE(lastWrite(before).value(u"signaling"_s).toObject(),
        QJsonObject({ { u"signal"_s, u"on_off"_s }, { u"duration"_s, 4000 } }));
    before = writes();
    trigger(room, { u"Signal"_s, u"Stop"_s });
    QCOMPARE(lastWrite(before).value(u"signaling"_s).toObject(),
        QJsonObject({ { u"signal"_s, u"no_signal"_s }, { u"duration"_s, 0 } }));
    before = writes();
    trigger(room, { u"Scenes"_s, u"Relax"_s });
    // Again the whole object: only the action is there, so the 400 ms set in init() must not leak
    // into a recall made from a menu.
    QCOMPARE(lastWrite(before).value(u"recall"_s).toObject(), QJsonObject({ { u"action"_s, u"active"_s } }));
    // Other text is put there first, so the comparison cannot pass on what the clipboard held
    // before.
    QGuiApplication::clipboard()->setText(u"earlier"_s);
    trigger(room, { u"Copy ID"_s });
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(livingRoom));
}

// A group whose grouped light cannot be found keeps its menu, and using an item reports an error
// instead of sending a write.
void TestHomeControls::groupMenuWithoutGroupedLightIsReported()
{
    BridgeConnection &bridge = *m_world->connection;
    // A copy of the hallway with its services emptied; the store's own room is left as it is.
    pellanor::HueGroup bare = *bridge.room(hallway);
    bare.services = std::vector<pellanor::ResourceRef> {};
    const HomeMenu menu = homeGroupMenu(bridge, bare);
    QCOMPARE(menu.front().title, u"Turn On"_s); // the items stay as drawn
    const std::size_t errors = bridge.recentErrors().size();
    const int before = writes();
    trigger(menu, { u"Turn On"_s });
    trigger(menu, { u"White"_s, u"Relax"_s });
    // One error for each of the two actions. The last one has the submenu's title, "White", as its
    // context and not the item's, "Relax", and its message names the room.
    QCOMPARE(bridge.recentErrors().size(), errors + 2);
    QCOMPARE(bridge.recentErrors().back().context, u"White"_s);
    QVERIFY(bridge.recentErrors().back().message.contains(u"Hallway"_s));
    QCOMPARE(writes(), before);
}

// Two lights written by hand that are not in the model. Their owner "nobody" goes with lists that
// lack "Edit Name & Room…", the item lightMenuActions() finds for a light of the model. `reveal`
// decides whether "Show in Lights" and the divider before it are there.
void TestHomeControls::lightMenu_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<bool>("reveal");
    QTest::addColumn<QStringList>("top");
    // With no "on", "dimming" or colour fields the light is offered "Turn On" and no Brightness.
    // The section for such items is empty, which leaves two dividers side by side.
    QTest::newRow("plug in the Lights list")
        << u"{\"id\":\"plug\",\"owner\":{\"rid\":\"nobody\",\"rtype\":\"device\"}}"_s << false
        << QStringList { u"Turn On"_s, u"-"_s, u"-"_s, u"Identify"_s, u"Signal"_s, u"Copy Light ID"_s, u"-"_s,
               u"Replace Light…"_s };
    // Its "color" and "color_temperature" are empty objects, so no White or colour submenu is
    // expected; Brightness and Effect are, since those fields have content.
    QTest::newRow("colour light without schema")
        << uR"({"id":"c","owner":{"rid":"nobody","rtype":"device"},"on":{"on":true},"dimming":{"brightness":5},
            "color":{},"color_temperature":{},"effects":{"status":"no_effect","effect_values":["no_effect","candle"]},
            "signaling":{"signal_values":["on_off","on_off_color"]}})"_s
        << true
        << QStringList { u"Turn Off"_s, u"-"_s, u"Brightness"_s, u"Effect"_s, u"-"_s, u"Identify"_s, u"Signal"_s,
               u"-"_s, u"Show in Lights"_s, u"Copy Light ID"_s, u"-"_s, u"Replace Light…"_s };
}

void TestHomeControls::lightMenu()
{
    QFETCH(QString, light);
    QFETCH(bool, reveal);
    QFETCH(QStringList, top);
    // The JSON is decoded into the same record type the store hands out, so the menu is built as
    // for a real light.
    const pellanor::Light record = *vrktest::decode<pellanor::Light>(light.toStdString());
    const HomeMenu menu = homeLightMenu(*m_world->connection, *m_world->model.model, record, reveal);
    QStringList titles;
    for (const HomeMenuItem &item : menu) {
        // Dividers have no title to compare; "-" is also how the outline shows them.
        titles << (item.isDivider() ? u"-"_s : item.title);
    }
    QCOMPARE(titles, top);
    const QStringList outline = menuOutline(menu);
    // `reveal` also tells the two rows apart: true is the colour light. It lists "on_off" and
    // "on_off_color", so Blink and Blink colour are offered and Alternate is not. Of its effects
    // only "candle" gets an entry, as "no_effect" is covered by Stop Effect.
    if (reveal) {
        QCOMPARE(outline.filter(u"Signal > "_s),
            (QStringList { u"Signal > Blink"_s, u"Signal > Blink colour"_s, u"Signal > -"_s, u"Signal > Stop"_s }));
        QCOMPARE(outline.filter(u"Effect > "_s),
            (QStringList { u"Effect > Candle"_s, u"Effect > -"_s, u"Effect > Stop Effect"_s }));
    } else {
        // A light that lists no signal values is not cut down to none: it gets five entries, one
        // more than the light above that lists two values.
        QCOMPARE(outline.filter(u"Signal > "_s).size(), 5);
    }
}

// Runs the items of one menu in turn. Some send a write, others leave a request in the app model,
// change the selected section or fill the clipboard, and each is checked where its effect shows.
void TestHomeControls::lightMenuActions()
{
    BridgeConnection &bridge = *m_world->connection;
    AppModel &model = *m_world->model.model;
    const pellanor::Light ceiling = *bridge.light(livingCeiling);
    const HomeMenu menu = homeLightMenu(bridge, model, ceiling, true);
    QVERIFY(menuItem(menu, { u"Edit Name & Room…"_s }));
    trigger(menu, { u"Edit Name & Room…"_s });
    // The request names both the device that owns the light and the light itself.
    QCOMPARE(model.editDeviceRequest()->deviceID, ceiling.owner.rid);
    QCOMPARE(model.editDeviceRequest()->lightID, ceiling.id);

    int before = writes();
    trigger(menu, { u"White"_s, u"Nightlight"_s });
    // Mirek is a million divided by the colour temperature in kelvin, so 500 is 2000 K.
    QCOMPARE(lastWrite(before).value(u"color_temperature"_s).toObject().value(u"mirek"_s).toInt(), 500);
    before = writes();
    trigger(menu, { u"Signal"_s, u"Alternate"_s });
    const QJsonObject signal = lastWrite(before).value(u"signaling"_s).toObject();
    QCOMPARE(signal.value(u"signal"_s).toString(), u"alternating"_s);
    // Alternating needs two colours to switch between, so the write has to bring them along.
    QCOMPARE(signal.value(u"colors"_s).toArray().size(), 2);
    before = writes();
    trigger(menu, { u"Identify"_s });
    // Identify is written to the device that owns the light, not to the light, which only the path
    // can show.
    QVERIFY(lastWrite(before).value(u"path"_s).toString().contains(u"/device/"_s));

    trigger(menu, { u"Show in Lights"_s });
    QCOMPARE(settings::homeSelectedLight.read(m_world->model.settings), QString::fromStdString(livingCeiling));
    QCOMPARE(model.selectedSection(), AppSection::lights);
    trigger(menu, { u"Copy Light ID"_s });
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(livingCeiling));
    trigger(menu, { u"Replace Light…"_s });
    QCOMPARE(model.replaceRequest()->oldDeviceID, ceiling.owner.rid);
    // Started from a light's menu, the request knows only the old device; the new one is left
    // open.
    QCOMPARE(model.replaceRequest()->newDeviceID, std::nullopt);
    // "Show in Lights" moved the shared model to another section, so the overview is selected
    // again for the tests that follow.
    model.setSelectedSection(AppSection::overview);
}

void TestHomeControls::sceneChipMenu()
{
    BridgeConnection &bridge = *m_world->connection;
    QCOMPARE(menuOutline(homeSceneChipMenu(bridge, *bridge.scene(relax))),
        (QStringList { u"Recall"_s, u"Recall at Brightness"_s, u"Recall at Brightness > 10%"_s,
            u"Recall at Brightness > 25%"_s, u"Recall at Brightness > 50%"_s, u"Recall at Brightness > 75%"_s,
            u"Recall at Brightness > 100%"_s }));
    // The palette of this scene has brightness but no colours, and that is not enough for "Recall
    // Dynamic" to be offered.
    const pellanor::HueScene plain = *vrktest::decode<pellanor::HueScene>(
        R"({"id":"x","actions":[],"group":{"rid":"r","rtype":"room"},"palette":{"dimming":[{"brightness":50}]}})");
    QVERIFY(!menuItem(homeSceneChipMenu(bridge, plain), { u"Recall Dynamic"_s }));
    const int before = writes();
    trigger(homeSceneChipMenu(bridge, *bridge.scene(relax)), { u"Recall at Brightness"_s, u"100%"_s });
    // The brightness goes inside "recall" beside the action, and no duration is there although one
    // is set.
    QCOMPARE(lastWrite(before).value(u"recall"_s).toObject(),
        QJsonObject({ { u"action"_s, u"active"_s }, { u"dimming"_s, QJsonObject { { u"brightness"_s, 100 } } } }));

    // At most four dots, taken from the front with repeats kept. Blue at index 3 shows it:
    // dropping repeats would leave two colours, and spreading over all seven (0, 2, 4, 6) would
    // miss the blue. With no colours there is still one dot.
    std::vector<QColor> seven(7, Qt::red);
    seven[3] = Qt::blue;
    QCOMPARE(sceneDotColors(seven).size(), 4u);
    QCOMPARE(sceneDotColors(seven)[3], QColor(Qt::blue));
    QCOMPARE(sceneDotColors({}).size(), 1u);
}

// A room with hundreds of scenes: the row makes the chips it can show, and the rest as it is scrolled or widened.
void TestHomeControls::sceneRowMakesChipsAsTheyComeIntoView()
{
    BridgeConnection &bridge = *m_world->connection;
    std::vector<pellanor::HueScene> scenes;
    for (int n = 0; n < 300; ++n) {
        // Each scene is a copy of a real one with its own id and name, because the row finds its
        // chips by id.
        pellanor::HueScene scene = *bridge.scene(relax);
        scene.id = "scene-" + std::to_string(n);
        scene.metadata = pellanor::HueMetadata {};
        scene.metadata->name = "Scene " + std::to_string(n);
        scenes.push_back(std::move(scene));
    }
    HomeSceneRow row(bridge, m_world->model.settings);
    // Narrow on purpose: only a small part of 300 chips fits in 300 pixels.
    row.resize(300, row.sizeHint().height());
    row.setScenes(scenes);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    // Read before the first chip() call, as asking for a chip by id can make it and change the
    // count. The bounds are wide because the number that fits depends on how wide the chips are
    // drawn.
    const int shown = row.builtCount();
    QVERIFY(shown > 1);
    QVERIFY(shown < 60);
    QCOMPARE(row.chip("scene-0")->scene().name(), std::string("Scene 0"));
    QVERIFY(row.chip("scene-0")->x() < row.chip("scene-1")->x());

    row.resize(900, row.height());
    QTRY_VERIFY(row.builtCount() > shown);
    QScrollBar *bar = row.horizontalScrollBar();
    // The comma expression scrolls again on every try. Chips made at the end push the maximum
    // further out, so one jump to the end would not reach all 300.
    QTRY_VERIFY((bar->setValue(bar->maximum()), row.builtCount() == 300));
    QTRY_VERIFY(row.chip("scene-298")->x() < row.chip("scene-299")->x());

    // A change keeps the order given and the chips it had; a scene asked for by id is made on the spot.
    std::vector<pellanor::HueScene> fewer(scenes.rbegin(), scenes.rbegin() + 100);
    HomeSceneChip *kept = row.chip("scene-250");
    row.setScenes(fewer);
    QCOMPARE(row.builtCount(), 100);
    // The same pointer, so the chip was moved and not made again.
    QCOMPARE(row.chip("scene-250"), kept);
    QVERIFY(!row.chip("scene-0"));
    QTRY_VERIFY(row.chip("scene-299")->x() < row.chip("scene-298")->x());

    HomeSceneRow fresh(bridge, m_world->model.settings);
    fresh.setScenes(scenes);
    // This row is never shown, so it has little reason to make chips by itself.
    QVERIFY(fresh.builtCount() < 100);
    QCOMPARE(fresh.chip("scene-120")->scene().id, std::string("scene-120"));
    // Asking for scene-120 makes it and all those before it, 0 to 120, which is 121 chips; the row
    // keeps no gaps.
    QCOMPARE(fresh.builtCount(), 121);
}

void TestHomeControls::sceneRowFadesAtItsTrailingEnd()
{
    BridgeConnection &bridge = *m_world->connection;
    std::vector<pellanor::HueScene> scenes;
    for (int n = 0; n < 40; ++n) {
        pellanor::HueScene scene = *bridge.scene(relax);
        scene.id = "scene-" + std::to_string(n);
        // An active status tints the chips, so they stand out from the card clearly enough to
        // measure.
        scene.status = pellanor::HueScene::Status { .active = "static", .lastRecall = std::nullopt }; // tinted chips
        scenes.push_back(std::move(scene));
    }
    HomeSceneRow row(bridge, m_world->model.settings);
    row.resize(400, row.sizeHint().height());
    row.setScenes(scenes);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    // The chips as drawn on the card without the row, and as the row shows them there.
    const QColor card = row.palette().color(QPalette::AlternateBase);
    // The image starts as plain card colour and DrawChildren leaves out the widget's own
    // background, so whatever differs from the card was drawn by the chips. Both images have the
    // row's size and nothing is scrolled yet, so column x is the same place in each.
    const auto draw = [&row, card](QWidget &widget) {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(card);
        widget.render(&image, QPoint(), QRegion(row.rect()), QWidget::DrawChildren);
        return image;
    };
    const QImage chips = draw(*row.widget());
    const QImage shown = draw(row);
    // How far a column stands out from the card, at its strongest.
    const auto strongest = [card](const QImage &image, int x) {
        int apart = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            apart = std::max(apart,
                std::abs(pixel.red() - card.red()) + std::abs(pixel.green() - card.green())
                    + std::abs(pixel.blue() - card.blue()));
        }
        return apart;
    };
    const int width = row.width();
    // Columns 4, 200 and 340 of 400 must be equal with and without the row: the fade may not touch
    // the start, the middle or even 85 % of the width.
    for (const int x : { 4, width / 2, int(width * 0.85) }) {
        QCOMPARE(strongest(shown, x), strongest(chips, x));
    }
    // Over the last twenty-fifth little is left, and nothing at the very edge.
    int drawn = 0;
    int left = 0;
    // For a width of 400 this covers columns 384 to 399.
    for (int x = width - width / 25; x < width; ++x) {
        drawn += strongest(chips, x);
        left += strongest(shown, x);
    }
    // Without this the next check would mean nothing, as a gap between two chips could lie here
    // and there would be nothing to fade.
    QVERIFY(drawn > 0);
    // Less than three tenths of the chips' strength may be left, summed over these columns.
    QVERIFY2(left < drawn * 3 / 10, qPrintable(u"%1 of %2"_s.arg(left).arg(drawn)));
    QVERIFY(strongest(shown, width - 1) < 10);
}

// Cards of one size and look share one drawing of their frame; another palette or size is drawn afresh.
void TestHomeControls::cardFrameFollowsSizeAndPalette()
{
    QWidget window;
    window.resize(400, 300);
    // The window owns the card and deletes it.
    auto *card = new HomeCardFrame(14, &window);
    card->setGeometry(0, 0, 200, 120);
    window.show();
    // A point inside the card's lower right corner, where a drawing of a smaller card shows the window.
    const auto corner = [card] { return vrktest::rendered(*card).pixelColor(card->width() - 8, card->height() - 10); };
    QCOMPARE(corner(), window.palette().color(QPalette::AlternateBase));
    // The card takes its palette from the window, so its face has to change although its size did
    // not.
    window.setPalette(vrktest::darkPalette());
    QCOMPARE(corner(), window.palette().color(QPalette::AlternateBase));
    // The sampled point moves from (192, 110) to (292, 190), outside the old 200 by 120 drawing,
    // so a reused one would be noticed.
    card->resize(300, 200);
    QCOMPARE(corner(), window.palette().color(QPalette::AlternateBase));
    // The first palette with the second size: a pair not drawn before, which fails if only one of
    // the two picks the drawing.
    window.setPalette(QApplication::palette());
    QCOMPARE(corner(), window.palette().color(QPalette::AlternateBase));
}

void TestHomeControls::roomCardOpensFromAccessibility()
{
    HomeGroupTile *card = m_view->roomCard(livingRoom);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(card);
    // Queried as assistive tools would do it; the tests below rely on the card having an action
    // interface.
    QVERIFY(element && element->actionInterface());
    QCOMPARE(element->actionInterface()->actionNames(), QStringList { u"Open"_s });
    QCOMPARE(element->text(QAccessible::Name), card->accessibleName());
    QVERIFY(element->childCount() > 0); // the switch and the bar stay reachable inside it
    // The group icon is a picture beside the name that it would only repeat.
    const auto icons = card->findChildren<HomeGroupIcon *>();
    QCOMPARE(icons.size(), 1);
    QVERIFY(QAccessible::queryAccessibleInterface(icons.front())->state().invisible);

    // Both targets are set to something else first, so the checks after doAction() show its own
    // effect.
    settings::homeSelectedRoom.write(m_world->model.settings, QString());
    m_world->model.model->setSelectedSection(AppSection::overview);
    element->actionInterface()->doAction(u"Open"_s);
    QCOMPARE(settings::homeSelectedRoom.read(m_world->model.settings), QString::fromStdString(livingRoom));
    QCOMPARE(m_world->model.model->selectedSection(), AppSection::rooms);
    m_world->model.model->setSelectedSection(AppSection::overview);

    // A zone tile offers no such action.
    HomeGroupTile *zone = m_view->zoneTile(downstairs);
    QVERIFY(zone);
    QAccessibleInterface *zoneElement = QAccessible::queryAccessibleInterface(zone);
    // Having no action interface at all is fine as well; what must not be there is "Open".
    QVERIFY(!zoneElement->actionInterface() || !zoneElement->actionInterface()->actionNames().contains(u"Open"_s));
}

void TestHomeControls::zoneOfOppositeColoursShowsItsControls()
{
    HomeGroupTile *zone = m_view->zoneTile(downstairs);
    QVERIFY(zone);
    std::vector<std::string> coloured;
    for (const pellanor::Light &light : pellanor::lights(*m_world->connection, zone->group())) {
        if (light.supportsColor()) {
            coloured.push_back(light.id);
        }
    }
    // With fewer than two colour lights the zone could not show both colours at once.
    QVERIFY(coloured.size() >= 2);
    const std::pair<double, double> blue { 0.1532, 0.0475 };
    const std::pair<double, double> orange { 0.5916, 0.3824 };
    for (std::size_t i = 0; i < coloured.size(); ++i) {
        // Even positions get blue and odd ones orange, so three lights become blue, orange, blue.
        const auto [x, y] = i % 2 == 0 ? blue : orange;
        // Changed in the simulator and not through the connection, so the app learns of it as it
        // would of a change made elsewhere.
        QVERIFY(m_world->bridge.sim->changeResource(u"light"_s, QString::fromStdString(coloured[i]),
            { { u"on"_s, QJsonObject { { u"on"_s, true } } },
                { u"dimming"_s, QJsonObject { { u"brightness"_s, 100.0 } } },
                { u"color"_s, QJsonObject { { u"xy"_s, QJsonObject { { u"x"_s, x }, { u"y"_s, y } } } } } }));
    }
    const std::shared_ptr<const pellanor::GroupedLight> grouped
        = pellanor::groupedLight(*m_world->connection, zone->group());
    QVERIFY(grouped);
    // The zone's own level is set to 60 % so that the end of the bar's fill is known: with a bar
    // 200 pixels wide it is at 120, and the sample below is taken at 114.
    QVERIFY(m_world->bridge.sim->changeResource(u"grouped_light"_s, QString::fromStdString(grouped->id),
        { { u"on"_s, QJsonObject { { u"on"_s, true } } },
            { u"dimming"_s, QJsonObject { { u"brightness"_s, 60.0 } } } }));
    // The switch's track left of its knob, and the bar just before the end of its fill (at 60 %), as drawn, on the
    // tile's face.
    const auto drawn = [zone] {
        // The sample points are fractions of the image's size, not fixed pixels, so they stay in
        // place if the controls change size.
        const QImage toggle = vrktest::rendered(*zone->power());
        const QImage bar = vrktest::rendered(*zone->brightness());
        const QColor face = zone->palette().color(QPalette::AlternateBase);
        return std::pair { contrastRatio(toggle.pixelColor(toggle.width() / 4, toggle.height() / 2), face),
            contrastRatio(bar.pixelColor(bar.width() * 57 / 100, bar.height() / 2), face) };
    };
    for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
        // The palette is set on the whole view and reaches the tile from there.
        m_view->setPalette(palette);

        // The new colours arrive some time after the change, so both ratios are drawn and measured
        // again until they reach the minimum. The message gives the last two values.
        QTRY_VERIFY2(drawn().first >= Theme::minimumSymbolContrast && drawn().second >= Theme::minimumSymbolContrast,
            qPrintable(u"switch %1:1, bar %2:1"_s.arg(drawn().first, 0, 'f', 2).arg(drawn().second, 0, 'f', 2)));
    }
    // The view is shared, so its usual palette is put back.
    m_view->setPalette(QApplication::palette());
    vrktest::saveShot(*zone, u"overview-zone-blue-and-orange"_s);
}

void TestHomeControls::motionSymbolPulsesWhileThereIsMotion()
{
    // The reading is written both to "motion" and to "motion_report", so the two always agree. The
    // time of change is the same in every report, which leaves the motion value as the only
    // difference.
    const auto motion = [](bool moving) {
        return QJsonObject { { u"motion"_s,
            QJsonObject { { u"motion"_s, moving }, { u"motion_valid"_s, true },
                { u"motion_report"_s,
                    QJsonObject { { u"changed"_s, u"2024-05-12T21:05:00.000Z"_s }, { u"motion"_s, moving } } } } } };
    };
    QVERIFY(m_world->bridge.sim->changeResource(u"motion"_s, hallMotion, motion(true)));
    // The chip may not be there at first, so it is checked for null before it is asked whether it
    // pulses.
    QTRY_VERIFY(m_view->sensors()->chip(hallMotionDevice) && m_view->sensors()->chip(hallMotionDevice)->isPulsing());
    QVERIFY(m_world->bridge.sim->changeResource(u"motion"_s, hallMotion, motion(false)));
    QTRY_VERIFY(!m_view->sensors()->chip(hallMotionDevice)->isPulsing());
    // Motion a second time: a pulse that has stopped must be able to start again.
    QVERIFY(m_world->bridge.sim->changeResource(u"motion"_s, hallMotion, motion(true)));
    QTRY_VERIFY(m_view->sensors()->chip(hallMotionDevice)->isPulsing());

    // Its symbol paints its own face, so a step of the pulse redraws nothing behind it: that face is the colour the
    // chip draws under the symbol, in either palette, with motion and without.
    HomeSensorChip *chip = m_view->sensors()->chip(hallMotionDevice);
    SymbolView *symbol = nullptr;
    for (QWidget *child : chip->findChildren<QWidget *>()) {
        // Keeps the first SymbolView among the chip's children; once one is found, the rest are
        // passed over.
        symbol = symbol ? symbol : dynamic_cast<SymbolView *>(child);
    }
    QVERIFY(symbol);
    // The symbol is hidden while the chip is drawn. Otherwise its own face would be sampled and
    // compared with itself, and the check could not fail.
    const auto drawnUnder = [&] {
        symbol->hide();
        const QImage drawn = vrktest::rendered(*chip);
        symbol->show();
        return drawn.pixelColor(symbol->mapTo(chip, symbol->rect().center()));
    };
    for (const bool moving : { true, false }) {
        QVERIFY(m_world->bridge.sim->changeResource(u"motion"_s, hallMotion, motion(moving)));
        // The new state has to reach the chip before its colours are read, as they are compared
        // with motion and without.
        QTRY_COMPARE(chip->isPulsing(), moving);
        for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
            m_view->setPalette(palette);
            QVERIFY(symbol->isOpaque());
            const QColor face = symbol->face().value_or(QColor());
            const QColor under = drawnUnder();
            // Each channel may differ by up to 2: 40 against 42 passes, 40 against 43 does not.
            QVERIFY2(std::abs(face.red() - under.red()) <= 2 && std::abs(face.green() - under.green()) <= 2
                    && std::abs(face.blue() - under.blue()) <= 2,
                qPrintable(u"face %1, drawn %2"_s.arg(face.name(), under.name())));
        }
        // Back to the usual palette, since the dark one was set last on the shared view.
        m_view->setPalette(QApplication::palette());
    }
}

void TestHomeControls::lightRow()
{
    BridgeConnection &bridge = *m_world->connection;
    // This light is unreachable in the model. The name passed as the third argument ends up at the
    // end of the state text, after the dot.
    HomeLightRow row(*m_world->context, *bridge.light(readingBloom), u"Kitchen"_s);
    row.resize(720, 50);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QVERIFY(row.isUnreachableShown());
    QVERIFY(row.stateText().startsWith(u"Unreachable "_s));
    QVERIFY(row.stateText().endsWith(u" · Kitchen"_s));
    QCOMPARE(row.inspectorButton()->accessibleName(), u"Settings for Reading bloom"_s);
    VERIFY_NO_CLIPPED_TEXT(row);
    vrktest::saveShot(row, u"home-light-row"_s);
    // Its switch and bar in any light's colour (a bedside lamp at 5348 K among them), in each palette.
    const QStringList vanishing = vrktest::tintedControlsThatVanish(row);
    QVERIFY2(vanishing.isEmpty(), qPrintable(vanishing.join(u'\n')));

    const pellanor::Light plug = *bridge.light(coffeeMachine);
    // The same row takes over another light, so what belonged to the first must go: the bar, the
    // unreachable mark and the "Kitchen" in the text. The text is plainly "Off", which needs this
    // test to run before tooManyRequestsReachTheRecentErrors() switches the plug on.
    row.setLight(plug);
    QVERIFY(!row.brightness()->isVisibleTo(&row));
    QVERIFY(!row.isUnreachableShown());
    QCOMPARE(row.stateText(), u"Off"_s);
}

void TestHomeControls::lightRowPopover()
{
    BridgeConnection &bridge = *m_world->connection;
    HomeLightRow row(*m_world->context, *bridge.light(livingCeiling));
    row.resize(720, 50);
    row.show();
    // No inspector is registered at this point, so the popover holds the fallback.
    row.toggleInspector();
    QVERIFY(row.popover());
    QCOMPARE(row.popover()->size(), QSize(380, 640));
    QTRY_COMPARE(row.popover()->findChild<QLabel *>(u"lightInspectorName"_s)->text(), u"Living ceiling"_s);
    row.popover()->close();
    // popover() turns null only after events have run, hence the wait before it is opened again.
    QTRY_VERIFY(!row.popover());

    // A registered inspector takes the fallback's place.
    m_world->registry.setLightInspector([](const std::string &id, const ScreenContext &) {
        auto *label = new QLabel(QString::fromStdString(id));
        label->setObjectName(u"registeredInspector"_s);
        return label;
    });
    row.toggleInspector();
    QCOMPARE(
        row.popover()->findChild<QLabel *>(u"registeredInspector"_s)->text(), QString::fromStdString(livingCeiling));
    row.popover()->close();
    // The registry is shared by all tests; an empty function clears the entry, so later popovers
    // get the fallback again.
    m_world->registry.setLightInspector({});

    // A light that is gone shows the not-found state.
    QWidget *gone = makeFallbackLightInspector("missing", *m_world->context);
    QVERIFY(gone->findChild<QLabel *>(u"title"_s) || !gone->findChildren<QLabel *>().isEmpty());
    bool found = false;
    for (const QLabel *label : gone->findChildren<QLabel *>()) {
        found = found || label->text() == u"Light not found"_s;
    }
    QVERIFY(found);
    delete gone;
}

void TestHomeControls::transitionMenu()
{
    settings::homeTransitionMs.write(m_world->model.settings, -1);
    // init() has stored 400, and a stored -1 is still an entry. Removing the key gives the state
    // of someone who has never chosen, shown as "Default".
    m_world->model.settings.remove(settings::homeTransitionMs.key());
    HomeTransitionMenu menu(m_world->model.settings);
    QCOMPARE(menu.text(), u"Default"_s);
    for (QAction *action : menu.menu()->actions()) {
        // The action is found by its text and triggered as a choice in the menu would be; 0.4 s
        // must then be stored as 400 ms.
        if (action->text() == u"0.4 s"_s) {
            action->trigger();
        }
    }
    QCOMPARE(settings::storedHomeTransitionMs(m_world->model.settings), 400);
    QCOMPARE(menu.text(), u"0.4 s"_s);
    settings::homeTransitionMs.write(m_world->model.settings, 250);
    // The setting was written without the menu, so its text is brought up to date by hand. A value
    // of 250 is shown in milliseconds, not as a fraction of a second.
    menu.refresh();
    QCOMPARE(menu.text(), u"250 ms"_s);
}

void TestHomeControls::tooManyRequestsReachTheRecentErrors()
{
    BridgeConnection &bridge = *m_world->connection;
    // With one place and answers held back for 300 ms, the direct write fills the simulator long
    // enough for the next one to be refused.
    m_world->bridge.sim->consequences().setInFlightLimit(1);
    m_world->bridge.sim->setResponseDelay(300);
    const std::size_t errors = bridge.recentErrors().size();
    // A direct write holds the one place; the scheduled write behind it is turned away.
    auto direct = bridge.put(pellanor::ResourceType::light, coffeeMachine, vrktest::json(R"({"on":{"on":true}})"));
    QTRY_COMPARE(m_world->bridge.sim->requests().last().method, u"PUT"_s);
    const HomeMenu menu = homeLightMenu(bridge, *m_world->model.model, *bridge.light(livingCeiling), true);
    trigger(menu, { u"Brightness"_s, u"10%"_s });
    QTRY_VERIFY(bridge.recentErrors().size() > errors);
    // 429 is the HTTP status for too many requests; it must be readable in the error.
    QVERIFY(bridge.recentErrors().back().message.contains(u"429"_s));
    // The delay and the limit are set back before the next write, which must get through, and for
    // the test that still follows.
    m_world->bridge.sim->setResponseDelay(0);
    m_world->bridge.sim->consequences().setInFlightLimit(3);
    // The scheduler carries on with the next write.
    const int before = writes();
    trigger(menu, { u"Brightness"_s, u"75%"_s });
    // 75 and not 10: the refused write must not be what arrives here.
    QCOMPARE(lastWrite(before).value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble(), 75.0);
    QTRY_VERIFY(direct.isReady());
}

// The include after this is needed because the class with Q_OBJECT is declared in this .cpp;
// without it the meta-object code would not be linked in.
VRK_TEST_MAIN(TestHomeControls)
#include "TestHomeControls.moc"
