/*
 * Drives the scene gallery, its cards, section headers and inspector against a simulated bridge,
 * comparing texts, the state of ScenesModel and the writes that reach the bridge. One LiveHome
 * serves the whole run, so what a test writes to the bridge is still there for later tests, while
 * the settings, model and gallery are made anew for each. Tests act through the model, the mouse,
 * the keyboard or accessibility, then read the banner, selection, path or recorded writes. Time
 * comes from the home's clock, which tests move by hand, and the record of requests is cleared
 * between steps so that each check sees its own writes.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>
#include <QUrl>
#include <QVariantAnimation>

#include "features/scenes/SceneCard.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "pellanor/model/HueScene.h"
#include "shared/DateFormat.h"
#include "shared/DisplayText.h"
#include "shared/PowerToggle.h"
#include "shared/SidePanel.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueScene;
using scenestest::findAction;
using scenestest::menuTitles;

namespace
{

// A fixed moment handed to the gallery and the text functions, so that ages in the texts do not
// depend on the day of the run.
const QDateTime galleryNow(QDate(2026, 12, 18), QTime(0, 0), QTimeZone::utc());

// Wraps a comma-separated list of actions in the least JSON a scene needs. Anything in extra goes
// after the closing bracket of the list and so must begin with a comma. Text that does not decode
// gives a default scene, and the mistake then shows in the compared texts.
HueScene cardScene(const std::string &actions, const std::string &extra = {})
{
    const auto decoded = vrktest::decode<HueScene>(
        R"({"id": "s", "group": {"rid": "ra", "rtype": "room"}, "actions": [)" + actions + "]" + extra + "}");
    return decoded ? *decoded : HueScene {};
}

// Builds one action for a light. The state is any JSON object put in as it stands, so it can also
// be off or empty, despite the name.
std::string onAt(const std::string &id, const std::string &state)
{
    return R"({"target": {"rid": ")" + id + R"(", "rtype": "light"}, "action": )" + state + "}";
}

}

class TestSceneGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cardTexts_data();
    void cardTexts();
    void sections_data();
    void sections();
    void summary();
    void menuItems();
    void menuActions();
    void copyFormats();
    void clickSelectsDoubleClickRecallsOnce();
    void keys();
    void headerSwitchAndMenu();
    void keyboardRoads();
    void revealScrollsOnce();
    void drops();
    void inspectorTexts();
    void inspectorFollowsTheSelection();
    void recalledAgesWithTheClock();
    void inspectorTextFits();
    void inspectorWrites();
    void emptyBridgeOffersTheFirstScene();

private:
    // Builds and shows the gallery on first use and returns the same one for the rest of the test.
    // Tests of pure text or menus never call it and so open no window.
    SceneGalleryView &gallery();

    // Started once for the class and not reset between tests; a check on scene state must allow
    // for what earlier tests recalled or changed.
    scenestest::LiveHome m_home;
    // The model uses the settings of this world, and the gallery uses both, so the three are
    // declared in the order they depend on each other and are released the other way round.
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<ScenesModel> m_model;
    std::unique_ptr<SceneGalleryView> m_gallery;
};

void TestSceneGallery::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneGallery::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneGallery::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    // gallery() dereferences the world's model, so it has to exist before any test can ask for the
    // view.
    m_world->makeModel();
    m_model = std::make_unique<ScenesModel>(m_world->settings, m_home.clock);
    // The clock moves before the record is cleared, so a request set off by the passing time is
    // wiped too and the test starts from an empty record.
    m_home.clock.advance(std::chrono::seconds(5));
    m_home.bridge->sim->clearRequests();
}

// Releases the view before the model it refers to, and the model before the settings. Draining
// comes last, to finish deletes that the destruction has posted.
void TestSceneGallery::cleanup()
{
    m_gallery.reset();
    m_model.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

SceneGalleryView &TestSceneGallery::gallery()
{
    if (!m_gallery) {
        m_gallery = std::make_unique<SceneGalleryView>(
            *m_model, ScreenContext { *m_home.connection, *m_world->model, m_home.clock, m_world->settings });
        // Replaces the view's source of the current time with the fixed one.
        // recalledAgesWithTheClock() needs real ageing and builds its own view without this call.
        m_gallery->setNow([] { return galleryNow; });
        m_gallery->resize(1100, 760);
        m_gallery->show();
        (void)QTest::qWaitForWindowExposed(m_gallery.get());
    }
    return *m_gallery;
}

void TestSceneGallery::cardTexts_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("lights");
    QTest::addColumn<QString>("brightness");
    const std::string on = R"({"on": {"on": true}, "dimming": {"brightness": 60}})";
    const std::string off = R"({"on": {"on": false}})";
    std::string five;
    std::string twoOfFive;
    std::string allOff;
    for (int i = 0; i < 5; ++i) {
        // The comma goes before each action but the first, as JSON allows none at the end. The
        // fifth action is an empty object, which sets neither power nor brightness.
        five += (i ? "," : "") + onAt("l" + std::to_string(i), i == 4 ? "{}" : on);
        twoOfFive += (i ? "," : "") + onAt("l" + std::to_string(i), i < 2 ? on : off);
        allOff += (i ? "," : "") + onAt("l" + std::to_string(i), off);
    }
    // An action that says nothing counts as lit at full brightness: (4 × 60 + 100) / 5 = 68, and
    // no light is called off.
    QTest::newRow("five on, one unset") << QString::fromStdString(five) << u"5 lights"_s << u"68%"_s;
    // Only the lit lights enter the mean, so the three that are off do not pull the 60 down.
    QTest::newRow("two of five") << QString::fromStdString(twoOfFive) << u"2 of 5 on"_s << u"60%"_s;
    // With no light on there is no brightness to show; the empty text stands for that.
    QTest::newRow("all off") << QString::fromStdString(allOff) << u"0 of 5 on"_s << QString();
    QTest::newRow("no actions") << QString() << u"0 lights"_s << QString();
    // The mean is rounded, not each value: (49 + 50) / 2 = 49.5 gives 50%.
    QTest::newRow("49.5 rounds up") << QString::fromStdString(
        onAt("a", R"({"dimming": {"brightness": 49}})") + "," + onAt("b", R"({"dimming": {"brightness": 50}})"))
                                    << u"2 lights"_s << u"50%"_s;
    // Just under the tie: (48.8 + 50) / 2 = 49.4 gives 49%.
    QTest::newRow("49.4 rounds down") << QString::fromStdString(
        onAt("a", R"({"dimming": {"brightness": 48.8}})") + "," + onAt("b", R"({"dimming": {"brightness": 50}})"))
                                      << u"2 lights"_s << u"49%"_s;
}

void TestSceneGallery::cardTexts()
{
    QFETCH(QString, actions);
    QFETCH(QString, lights);
    QFETCH(QString, brightness);
    const HueScene scene = cardScene(actions.toStdString());
    QCOMPARE(SceneCard::lightsText(scene), lights);
    // brightnessText() returns an optional; a missing one is turned into an empty string to match
    // the rows that expect none.
    QCOMPARE(SceneCard::brightnessText(scene).value_or(QString()), brightness);
}

// Each expected line is a group's name, a colon and its scenes in the order shown. The filter
// column holds a group id, and an empty one means no filter.
void TestSceneGallery::sections_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<SceneSort>("sort");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("everything, rooms before zones")
        << QString() << QString() << SceneSort::name
        << QStringList { u"Attic: Read, Scene"_s, u"Bedroom: Concentrate, Relax"_s, u"Upstairs: Sunset"_s };
    QTest::newRow("recent first, the rest by name")
        << QString() << u"ra"_s << SceneSort::recent << QStringList { u"Attic: Read, Scene"_s };
    // The search is trimmed and ignores case. As it matches the room's name, both of its scenes
    // stay although neither contains the text.
    QTest::newRow("a room's name finds all its scenes")
        << u"  bedRO "_s << QString() << SceneSort::name << QStringList { u"Bedroom: Concentrate, Relax"_s };
    // When only a scene matches, its section keeps that scene and the other sections disappear.
    QTest::newRow("a scene's name") << u"sun"_s << QString() << SceneSort::name
                                    << QStringList { u"Upstairs: Sunset"_s };
    QTest::newRow("nothing matches") << u"xyz"_s << QString() << SceneSort::name << QStringList {};
    // An accented letter is not folded to its plain form, so this does not find "Read".
    QTest::newRow("diacritics count") << u"R\u00E9ad"_s << QString() << SceneSort::name << QStringList {};
    QTest::newRow("filter on a room shows it even empty")
        << QString() << u"zu"_s << SceneSort::name << QStringList { u"Upstairs: Sunset"_s };
    QTest::newRow("a search of spaces drops empty sections")
        << u"   "_s << u"gone"_s << SceneSort::name << QStringList {};
    QTest::newRow("a filter that is no room") << QString() << u"gone"_s << SceneSort::name << QStringList {};
}

void TestSceneGallery::sections()
{
    QFETCH(QString, search);
    QFETCH(QString, filter);
    QFETCH(SceneSort, sort);
    QFETCH(QStringList, shown);
    m_model->setSearch(search);
    m_model->setGroupFilter(filter.isEmpty() ? std::nullopt : std::optional(filter.toStdString()));
    m_model->setSort(sort);
    QStringList seen;
    // Turns each section into one line of text, so that a failed comparison prints readable names
    // instead of objects.
    for (const SceneGroupSection &section : SceneGallery::sections(*m_home.connection, *m_model)) {
        QStringList names;
        for (const HueScene &scene : section.scenes) {
            names << QString::fromStdString(scene.name());
        }
        seen << QString::fromStdString(section.group.name()) + u": "_s + names.join(u", "_s);
    }
    QCOMPARE(seen, shown);
    int count = 0;
    for (const QString &line : shown) {
        // Counts the names after the colon. Empty parts are skipped because a section without
        // scenes would otherwise count as one.
        count += int(line.section(u": "_s, 1).split(u", "_s, Qt::SkipEmptyParts).size());
    }
    // visibleScenes() must agree with the sections on how many scenes the current search and
    // filter leave.
    QCOMPARE(int(SceneGallery::visibleScenes(*m_home.connection, *m_model).size()), count);
}

void TestSceneGallery::summary()
{
    // "Lost" belongs to no room or zone: it counts in the total only.
    QCOMPARE(SceneGallery::summaryTitle(5, 6), u"5 of 6 scenes"_s);
    QCOMPARE(SceneGallery::summaryTitle(6, 6), u"6 scenes"_s);
    QCOMPARE(SceneGallery::summarySubtitle(*m_home.connection), u"2 active \u00B7 1 support dynamic mode"_s);
    const pellanor::HueGroup room = *m_home.connection->room("ra");
    QCOMPARE(SceneGallery::headerCaption(room, 1, 1), u"Room \u00B7 1 scene \u00B7 1 lights"_s);
    QCOMPARE(
        SceneGallery::headerCaption(*m_home.connection->zone("zu"), 3, 2), u"Zone \u00B7 3 scenes \u00B7 2 lights"_s);
    // Qt reads a single ampersand in a menu text as the mark of a shortcut letter, so it is
    // doubled to be shown as one.
    QCOMPARE(menuText(u"Tom & Jerry"_s), u"Tom && Jerry"_s);
}

void TestSceneGallery::menuItems()
{
    QMenu menu;
    SceneCard::fillMenu(menu, *m_home.connection->scene("sa"), *m_home.connection, *m_model);
    // In this flat listing a dash is a separator, a trailing > marks a submenu, and the entries of
    // a submenu follow it indented by two spaces.
    QCOMPARE(menuTitles(menu),
        (QStringList { u"Recall"_s, u"Recall Static"_s, u"Recall at Brightness >"_s, u"  10%"_s, u"  25%"_s, u"  50%"_s,
            u"  75%"_s, u"  100%"_s, u"-"_s, u"Edit\u2026"_s, u"Compare with Current State"_s, u"Duplicate\u2026"_s,
            u"Export\u2026"_s, u"Copy >"_s, u"  Scene ID"_s, u"  v1 ID (/scenes/AbC12)"_s, u"  CLIP v2 JSON"_s,
            u"  Portable JSON"_s, u"-"_s, u"Delete\u2026"_s }));
    QMenu dynamic;
    SceneCard::fillMenu(dynamic, *m_home.connection->scene("sb"), *m_home.connection, *m_model);
    QVERIFY(findAction(dynamic, u"Recall Dynamic"_s));
    QVERIFY(!findAction(dynamic, u"v1 ID ()"_s));
    QMenu dimmingOnly; // a palette of dimming alone is no palette to play
    SceneCard::fillMenu(dimmingOnly, *m_home.connection->scene("sc"), *m_home.connection, *m_model);
    QVERIFY(!findAction(dimmingOnly, u"Recall Dynamic"_s));
}

void TestSceneGallery::menuActions()
{
    // A transition set in the model must travel with each recall from the menu, as the duration of
    // 400 in both writes below.
    m_model->setTransitionMs(400);
    // Another scene is selected than the one the menu is for, to tell the commands that move the
    // selection from those that leave it alone.
    m_model->setSelection(std::string("sb"));
    QMenu menu;
    SceneCard::fillMenu(menu, *m_home.connection->scene("sa"), *m_home.connection, *m_model);
    findAction(menu, u"Recall Static"_s)->trigger();
    QCOMPARE(m_model->banner(), u"Recalled \u201CRead\u201D"_s);
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(scene/sa {"recall":{"action":"static","duration":400}})"_s });
    m_home.bridge->sim->clearRequests();
    // The record is cleared and the clock moved on between the two recalls, so the next check
    // finds the second write alone.
    m_home.clock.advance(std::chrono::seconds(2));
    findAction(menu, u"25%"_s)->trigger();
    QCOMPARE(m_home.writesAfter(1),
        QStringList { uR"(scene/sa {"recall":{"action":"active","dimming":{"brightness":25},"duration":400}})"_s });
    // Compare opens the diff page but leaves the selection on "sb"; Edit, just below, also selects
    // the scene it opens.
    findAction(menu, u"Compare with Current State"_s)->trigger();
    QCOMPARE(m_model->selection(), std::optional<std::string>("sb"));
    QCOMPARE(m_model->path().back().kind, SceneRoute::Kind::diff);
    findAction(menu, u"Edit\u2026"_s)->trigger();
    QCOMPARE(m_model->selection(), std::optional<std::string>("sa"));
    QCOMPARE(m_model->path().back(), (SceneRoute { .kind = SceneRoute::Kind::edit, .id = "sa", .file = {} }));
    findAction(menu, u"Duplicate\u2026"_s)->trigger();
    QCOMPARE(m_model->sheet(), (SceneSheet { .kind = SceneSheet::Kind::duplicate, .id = "sa" }));
    findAction(menu, u"Export\u2026"_s)->trigger();
    // Checked before the next line dereferences it, since exportFile() is empty until an export is
    // asked for.
    QVERIFY(m_model->exportFile());
    QCOMPARE(m_model->exportFile()->scenes.at(0).name, std::string("Read"));
    // Delete leaves the scene's id as pending in the model; nothing here goes on to delete it.
    findAction(menu, u"Delete\u2026"_s)->trigger();
    QCOMPARE(m_model->pendingDelete(), std::optional<std::string>("sa"));
}

void TestSceneGallery::copyFormats()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    QMenu menu;
    const HueScene read = *m_home.connection->scene("sa");
    SceneCard::fillMenu(menu, read, *m_home.connection, *m_model);
    findAction(menu, u"v1 ID (/scenes/AbC12)"_s)->trigger();
    QCOMPARE(clipboard->text(), u"/scenes/AbC12"_s);
    QCOMPARE(m_model->banner(), u"Copied"_s);
    findAction(menu, u"CLIP v2 JSON"_s)->trigger();
    // Either form is accepted: the id as a quoted value of its own or the full v1 path.
    QVERIFY(clipboard->text().contains(u"\"AbC12\""_s) || clipboard->text().contains(u"/scenes/AbC12"_s));
    QVERIFY(clipboard->text().contains(u"\"type\""_s));
    findAction(menu, u"Portable JSON"_s)->trigger();
    QVERIFY(clipboard->text().contains(u"\"format\""_s));
    // The menu and portableText() must give the same text, as dragging a card does in
    // clickSelectsDoubleClickRecallsOnce().
    QCOMPARE(clipboard->text(), SceneCard::portableText(read, *m_home.connection));

    // A scene the store no longer holds: its resource text is not made up, and nothing claims a copy.
    HueScene gone = read;
    gone.id = "vanished";
    QMenu stale;
    SceneCard::fillMenu(stale, gone, *m_home.connection, *m_model);
    // Known contents are put on the clipboard and the banner emptied, so that a copy or a leftover
    // "Copied" from above cannot be mistaken for the outcome of the next command.
    clipboard->setText(u"kept"_s);
    m_model->setBanner({});
    findAction(stale, u"CLIP v2 JSON"_s)->trigger();
    QCOMPARE(clipboard->text(), u"kept"_s);
    QCOMPARE(m_model->banner(), QString());
    // The id comes from the scene the menu was filled with, so this copy still works when the
    // store has no such scene.
    findAction(stale, u"Scene ID"_s)->trigger();
    QCOMPARE(clipboard->text(), u"vanished"_s);
    QCOMPARE(m_model->banner(), u"Copied"_s);
}

void TestSceneGallery::clickSelectsDoubleClickRecallsOnce()
{
    SceneGalleryCanvas &canvas = gallery().canvas();
    const QPoint relax = canvas.cardRect("sb").center().toPoint();
    // The centre of an empty rectangle at the origin is a null point, so this catches a card that
    // was not laid out before the clicks go astray.
    QVERIFY(!relax.isNull());
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, relax);
    QCOMPARE(m_model->selection(), std::optional<std::string>("sb"));
    // A single click selects and must not recall; the banner would tell.
    QCOMPARE(m_model->banner(), QString());
    QTest::mouseDClick(canvas.viewport(), Qt::LeftButton, {}, canvas.cardRect("sa").center().toPoint());
    QCOMPARE(m_model->selection(), std::optional<std::string>("sa"));
    QCOMPARE(m_model->banner(), u"Recalled \u201CRead\u201D"_s);
    QCOMPARE(m_home.writesAfter(1).size(), 1);
    m_home.clock.advance(std::chrono::seconds(2));
    // Looks again after two more seconds, to catch a second recall that is sent late.
    QCOMPARE(vrktest::recordedWrites(m_home.bridge->sim, 4).size(), 1);
    QVERIFY(canvas.isAnimating()); // Relax plays its palette
    QCOMPARE(canvas.dragText("sd"), SceneCard::portableText(*m_home.connection->scene("sd"), *m_home.connection));
}

void TestSceneGallery::keys()
{
    SceneGalleryView &view = gallery();
    view.canvas().setFocus();
    QTest::keyClick(&view.canvas(), Qt::Key_Return);
    // Return acts on the selection, so without one there must be no recall.
    QCOMPARE(m_model->banner(), QString()); // nothing selected
    m_model->setSelection(std::string("sc"));
    QTest::keyClick(&view.canvas(), Qt::Key_Return);
    QCOMPARE(m_model->banner(), u"Recalled \u201CConcentrate\u201D"_s);
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(scene/sc {"recall":{"action":"active"}})"_s });
    QTest::keyClick(&view.canvas(), Qt::Key_Delete);
    QCOMPARE(m_model->pendingDelete(), std::optional<std::string>("sc"));
    // Both traces of the first half are removed, so that anything found at the end was caused by
    // the keys typed into the name field.
    m_model->setPendingDelete(std::nullopt);
    m_model->setBanner({});
    auto *name = view.inspector().findChild<QLineEdit *>(u"sceneName"_s);
    QVERIFY(name);
    // Delete and Return are also commands of the gallery. While the name field has the focus they
    // belong to the text, and must reach neither the recall nor the delete.
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Return); // editing text: no recall
    QCOMPARE(m_model->banner(), QString());
    QCOMPARE(m_model->pendingDelete(), std::nullopt);
}

void TestSceneGallery::headerSwitchAndMenu()
{
    SceneGalleryCanvas &canvas = gallery().canvas();
    // Fixes which header the index 2 means before the checks rely on it; index 1 is Bedroom.
    QCOMPARE(canvas.shownSections().at(2).group.name(), std::string("Upstairs"));
    QVERIFY(canvas.headerSwitch(2).isEmpty()); // the zone has no grouped light
    QVERIFY(!canvas.headerToggle(2));
    QVERIFY(canvas.headerMenu(2));
    PowerToggle *bedroom = canvas.headerToggle(1);
    QVERIFY(bedroom && bedroom->isVisible());
    QCOMPARE(bedroom->controlSize(), ControlSize::small);
    // The switch is a real widget laid over a place the canvas works out in fractions, so the
    // rectangle is widened to whole pixels before comparing.
    QCOMPARE(bedroom->geometry(), canvas.headerSwitch(1).toAlignedRect());
    QCOMPARE(bedroom->toolTip(), u"<qt>Turn Bedroom on</qt>"_s);
    SceneGroupMenuButton *plus = canvas.headerMenu(1);
    QCOMPARE(plus->geometry(), canvas.headerPlusButton(1).toAlignedRect());
    // A tooltip normally waits for the pointer to rest, so the event that asks for it is sent by
    // hand.
    QHelpEvent help(QEvent::ToolTip, plus->rect().center(), plus->mapToGlobal(plus->rect().center()));
    QApplication::sendEvent(plus, &help);
    QTRY_COMPARE(QToolTip::text(), u"<qt>New scene in Bedroom</qt>"_s);
    // The tooltip belongs to the whole application and would otherwise stay up over the mouse
    // steps that follow.
    QToolTip::hideText();
    QTest::mouseClick(bedroom, Qt::LeftButton, {}, bedroom->rect().center());
    // The switch writes once to the room's grouped light, not to each lamp.
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(grouped_light/gb {"on":{"on":true}})"_s });
    // The tooltip follows the room's state, which changes some time after the click, hence the
    // retry.
    QTRY_COMPARE(canvas.headerToggle(1)->toolTip(), u"<qt>Turn Bedroom off</qt>"_s);

    // The recall button of the card under the pointer; the rest of the card has none. The hover look eases in
    // over 0.15 s, and out again when the pointer leaves.
    const QRectF relax = canvas.cardRect("sb");
    QTest::mouseMove(canvas.viewport(), relax.center().toPoint());
    QTRY_VERIFY(canvas.toolTipAt(SceneCard::recallButton(relax).center()) == u"Recall (double-click)"_s);
    // A point inside the card but away from the button, to show that the tooltip belongs to the
    // button alone.
    QCOMPARE(canvas.toolTipAt(relax.topLeft() + QPointF(4, 4)), QString());
    QVariantAnimation *easeIn = canvas.hoverMotion("sb");
    QVERIFY(easeIn);
    QCOMPARE(easeIn->duration(), 150);
    QCOMPARE(easeIn->easingCurve().type(), QEasingCurve::OutQuad);
    QCOMPARE(easeIn->endValue().toDouble(), 1.0);
    // Jumps to the end of the animation instead of waiting for it, which keeps the test
    // independent of real time.
    easeIn->setCurrentTime(easeIn->duration());
    QCOMPARE(canvas.hoverLevel("sb"), 1.0);
    // Moving to another card counts as leaving the first one, which now eases back to zero.
    QTest::mouseMove(canvas.viewport(), canvas.cardRect("sa").center().toPoint());
    QVariantAnimation *easeOut = canvas.hoverMotion("sb");
    QVERIFY(easeOut && easeOut->state() == QAbstractAnimation::Running);
    QCOMPARE(easeOut->endValue().toDouble(), 0.0);
    QCOMPARE(canvas.hoverLevel("sb"), 1.0); // it starts from where it stood
    easeOut->setCurrentTime(easeOut->duration());
    QCOMPARE(canvas.hoverLevel("sb"), 0.0);

    m_model->setSearch(u"relax"_s); // the header's export takes every scene of the room all the same
    // The search leaves Bedroom as the only section, so it is now index 0, not 1. One card is
    // shown, yet the export below must hold both scenes of the room.
    QMenu *menu = canvas.openGroupMenu(0, QPoint());
    QCOMPARE(menuTitles(*menu),
        (QStringList { u"Save Current State as Scene\u2026"_s, u"Scene from Image\u2026"_s,
            u"Generate Colour Harmony\u2026"_s, u"-"_s, u"Export Bedroom Scenes\u2026"_s }));
    findAction(*menu, u"Export Bedroom Scenes\u2026"_s)->trigger();
    QCOMPARE(m_model->exportFile()->scenes.size(), std::size_t(2));
    findAction(*menu, u"Scene from Image\u2026"_s)->trigger();
    // The group whose menu was used goes along as the id, so the new page knows the room.
    QCOMPARE(m_model->path().back(), (SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = "rb", .file = {} }));
    menu->close();
}

// The cards, the headers' menus and switches are reached with Tab in reading order and act on Space and Return;
// assistive tools read each card as a button named by the scene and its room, selected with its scene, that
// recalls by its "Recall" action.
void TestSceneGallery::keyboardRoads()
{
    SceneGalleryView &view = gallery();
    SceneGalleryCanvas &canvas = view.canvas();
    view.activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so the key steps below cannot
    // start before this.
    QVERIFY(QTest::qWaitForWindowActive(&view));

    SceneCardButton *relax = canvas.cardButton("sb");
    QVERIFY(relax && relax->focusPolicy() & Qt::TabFocus);
    QCOMPARE(relax->geometry(), canvas.cardRect("sb").toAlignedRect());
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(relax);
    QCOMPARE(card->role(), QAccessible::Button);
    QCOMPARE(card->text(QAccessible::Name), u"Relax, Bedroom"_s);
    // The card must say that it can be selected as well as that it is not yet; the state is read
    // again after the model changes.
    QVERIFY(card->state().selectable && !card->state().selected);
    m_model->setSelection(std::string("sb"));
    QVERIFY(card->state().selected);
    QVERIFY(card->actionInterface()->actionNames().contains(u"Recall"_s));
    // Goes through the accessibility interface, as a screen reader would, with no mouse or key
    // event involved.
    card->actionInterface()->doAction(u"Recall"_s);
    QCOMPARE(m_model->banner(), u"Recalled \u201CRelax\u201D"_s);
    QCOMPARE(m_home.writesAfter(1).size(), 1);
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));
    // The banner is emptied so that the check after Space can show that selecting alone recalls
    // nothing.
    m_model->setBanner({});

    // Space selects; Return selects and recalls, as Return does on the gallery.
    SceneCardButton *read = canvas.cardButton("sa");
    read->setFocus(Qt::TabFocusReason);
    QTest::keyClick(read, Qt::Key_Space);
    QCOMPARE(m_model->selection(), std::optional<std::string>("sa"));
    QCOMPARE(m_model->banner(), QString());
    QVERIFY(canvas.viewport()->findChild<QWidget *>(u"focusRing"_s)->isVisible());
    vrktest::saveShot(view, u"scenes-gallery-card-focused"_s);
    canvas.cardButton("sc")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(canvas.cardButton("sc"), Qt::Key_Return);
    QCOMPARE(m_model->selection(), std::optional<std::string>("sc"));
    QCOMPARE(m_model->banner(), u"Recalled \u201CConcentrate\u201D"_s);

    // Reading order: a header's menu, its switch, then its cards, then the next header; also for a section that
    // comes back after a search hid it.
    m_model->setSearch(u"attic"_s);
    // Clearing the search brings back the sections it had hidden, and the Tab order must be right
    // for these too.
    m_model->setSearch(QString());
    // The id is copied as a string, and the card is looked up by it instead of by a fixed name,
    // since the order within the section is the gallery's to decide.
    const std::string lastInAttic = canvas.shownSections().at(0).scenes.back().get().id;
    canvas.cardButton(lastInAttic)->setFocus(Qt::TabFocusReason);
    // Tab from the last card of one section must land on the next header's menu button, then its
    // switch, then its first card.
    QTest::keyClick(canvas.cardButton(lastInAttic), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), canvas.headerMenu(1));
    SceneGroupMenuButton *plus = canvas.headerMenu(1);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), canvas.headerToggle(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), canvas.cardButton(canvas.shownSections().at(1).scenes.front().get().id));
    QAccessibleInterface *menuButton = QAccessible::queryAccessibleInterface(plus);
    QCOMPARE(menuButton->role(), QAccessible::ButtonMenu);
    QCOMPARE(menuButton->text(QAccessible::Name), u"New scene in Bedroom"_s);
    // The switch is named by its room alone; its role and state tell the rest to assistive tools.
    QCOMPARE(QAccessible::queryAccessibleInterface(canvas.headerToggle(1))->text(QAccessible::Name), u"Bedroom"_s);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    auto *menu = canvas.findChild<QMenu *>(u"sceneGroupMenu"_s);
    // Retries on visibility only: the menu object was looked up once on the line before and has to
    // exist by then.
    QTRY_VERIFY(menu && menu->isVisible());
    QCOMPARE(menuTitles(*menu).last(), u"Export Bedroom Scenes\u2026"_s);
    menu->close();

    // A card reached by the keyboard below the fold is scrolled into sight, clear of the pinned header.
    view.resize(700, 300);
    testsupport::drainPostedEvents();
    // Makes sure of the starting point: in this small window the card lies below the visible part,
    // otherwise the scrolling would prove nothing.
    QVERIFY(canvas.cardRect("sd").top() > canvas.viewport()->height());
    view.activateWindow(); // back from the menu
    QVERIFY(QTest::qWaitForWindowActive(&view));
    canvas.cardButton("sd")->setFocus(Qt::TabFocusReason);
    QVERIFY(canvas.cardButton("sd")->hasFocus());
    const QRectF shown = canvas.cardRect("sd");
    // Card rectangles are relative to the viewport and change with scrolling. The top must stay
    // below 52, the space of the pinned header, and the bottom inside the view.
    QVERIFY(shown.top() >= 52 && shown.bottom() <= canvas.viewport()->height());
    // The button widget has to move with the card it covers, or the focus would sit in the wrong
    // place after scrolling.
    QCOMPARE(canvas.cardButton("sd")->geometry(), shown.toAlignedRect());
}

void TestSceneGallery::revealScrollsOnce()
{
    SceneGalleryView &view = gallery();
    view.resize(700, 300);
    testsupport::drainPostedEvents();
    SceneGalleryCanvas &canvas = view.canvas();
    QVERIFY(canvas.cardRect("sd").top() > canvas.viewport()->height());
    m_model->setReveal(std::string("sd"));
    // The request is used up as soon as it is set, so a later change of layout does not scroll
    // again.
    QCOMPARE(m_model->reveal(), std::nullopt);
    const QRectF shown = canvas.cardRect("sd");
    QVERIFY(shown.bottom() > 0 && shown.top() < canvas.viewport()->height());
    m_model->setSearch(u"read"_s); // a hidden scene scrolls nowhere, and the request is spent
    m_model->setReveal(std::string("sd"));
    QCOMPARE(m_model->reveal(), std::nullopt);
}

void TestSceneGallery::drops()
{
    SceneGalleryView &view = gallery();
    m_model->setGroupFilter(std::string("zu"));
    // False means that the drop was not taken: neither an empty list nor a web address counts,
    // even if the address ends like an image.
    QVERIFY(!view.handleDrop({}));
    QVERIFY(!view.handleDrop({ QUrl(u"https://example.com/a.png"_s) }));
    // Of an image and a JSON file dropped together the image is taken. The upper-case ending shows
    // that the type is recognised whatever its case.
    QVERIFY(view.handleDrop({ QUrl::fromLocalFile(u"/tmp/sunset.PNG"_s), QUrl::fromLocalFile(u"/tmp/b.json"_s) }));
    QCOMPARE(m_model->pendingImage(), std::optional<QString>(u"/tmp/sunset.PNG"_s));
    // The group the gallery is filtered on becomes the target of the new scene.
    QCOMPARE(m_model->path().back(), (SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = "zu", .file = {} }));
    QVERIFY(view.handleDrop({ QUrl::fromLocalFile(m_world->folder.filePath(u"missing.JSON"_s)) }));
    QCOMPARE(m_model->banner(), u"That file doesn\u2019t contain any scenes."_s); // imported, not taken as an image
    QCOMPARE(m_model->path().size(), std::size_t(1));
}

void TestSceneGallery::inspectorTexts()
{
    // Seconds are rounded to tenths before they become milliseconds: 2.46 is 2.5, so 2500. By the
    // same rule 0.04 becomes 0, which reads as "Default" and not as "0.0 s".
    QCOMPARE(SceneInspectorText::transitionMs(2.46), 2500);
    QCOMPARE(SceneInspectorText::transition(2500), u"2.5 s"_s);
    QCOMPARE(SceneInspectorText::transitionMs(0.04), 0);
    QCOMPARE(SceneInspectorText::transition(0), u"Default"_s);
    QCOMPARE(SceneInspectorText::transition(SceneInspectorText::transitionMs(30)), u"30.0 s"_s);
    // Speeds keep four decimals, the same form that inspectorWrites() expects on the bridge.
    QCOMPARE(SceneInspectorText::speedValue(0.123456), 0.1235);
    // With no lit light there is no mean to start from, so the brightness starts at 100. The next
    // two give whole numbers: 0.5 becomes 1 and 42.5 becomes 43.
    QCOMPARE(SceneInspectorText::initialBrightness(cardScene(onAt("a", R"({"on": {"on": false}})"))), 100.0);
    QCOMPARE(SceneInspectorText::initialBrightness(cardScene(onAt("a", R"({"dimming": {"brightness": 0.5}})"))), 1.0);
    QCOMPARE(SceneInspectorText::initialBrightness(cardScene(onAt("a", R"({"dimming": {"brightness": 42.5}})"))), 43.0);

    pellanor::BridgeConnection &bridge = *m_home.connection;
    // A scene never recalled says nothing of it (an earlier case may have recalled this one, which stamps it).
    pellanor::HueScene never = *bridge.scene("sc");
    // The scene is a copy, so clearing its stamp does not touch the shared home.
    if (never.status) {
        never.status->lastRecall.reset();
    }
    QCOMPARE(SceneInspectorText::subtitle(never, bridge, galleryNow), u"Bedroom \u00B7 1 light"_s);
    QVERIFY(SceneInspectorText::subtitle(*bridge.scene("sb"), bridge, galleryNow)
                .startsWith(u"Bedroom \u00B7 1 light \u00B7 dynamic"_s));
    QVERIFY(SceneInspectorText::subtitle(*bridge.scene("sa"), bridge, galleryNow)
                .startsWith(u"Attic \u00B7 2 lights \u00B7 recalled "_s));
    // This scene belongs to no group, so the part before the first dot is left out of the
    // comparison and only the rest is checked.
    QCOMPARE(
        SceneInspectorText::subtitle(*bridge.scene("sx"), bridge, galleryNow).section(u" \u00B7 "_s, 1), u"0 lights"_s);

    const pellanor::JSONValue *relax = bridge.bucket(pellanor::ResourceType::scene).find("sb");
    const auto palette = pellanor::ScenePaletteDraft::read(*relax->find("palette"));
    // Whites are summed up in kelvin, one million divided by the mirek value; 366 mirek comes to
    // 2732.
    QCOMPARE(SceneInspectorText::paletteSummary(palette), (QStringList { u"2 colours"_s, u"2732 K"_s }));
    const pellanor::JSONValue *focus = bridge.bucket(pellanor::ResourceType::scene).find("sc");
    QCOMPARE(SceneInspectorText::paletteSummary(pellanor::ScenePaletteDraft::read(*focus->find("palette"))),
        QStringList { u"70%"_s });

    // Gives the action as the bridge holds it. A light that the scene does not have, or a scene
    // that does not exist, gives an empty object and no error.
    QCOMPARE(SceneInspectorText::rawAction(bridge, "sa", "l2"), vrktest::json(R"({"on": {"on": false}})"));
    QCOMPARE(SceneInspectorText::rawAction(bridge, "sa", "l9"), vrktest::json("{}"));
    QCOMPARE(SceneInspectorText::rawAction(bridge, "nothing", "l1"), vrktest::json("{}"));

    using Rows = std::vector<std::pair<QString, QString>>;
    QCOMPARE(SceneInspectorText::details(*bridge.scene("sd"), bridge),
        (Rows { { u"Zone"_s, u"Upstairs"_s }, { u"Dynamic palette"_s, u"No"_s }, { u"ID"_s, u"sd"_s } }));
    const Rows relaxRows = SceneInspectorText::details(*bridge.scene("sb"), bridge);
    QCOMPARE(relaxRows.at(2), (std::pair { u"Starts dynamic"_s, u"Automatically"_s }));
    QCOMPARE(SceneInspectorText::details(*bridge.scene("sx"), bridge).front().first, u"Room"_s);
    // The last recall in the abbreviated date and the short time ("Dec 17, 2026, 20:15"), not the numeric one.
    const QDateTime recalled = QDateTime::fromString(
        QString::fromStdString(*bridge.scene("sa")->status->lastRecall), Qt::ISODateWithMs);
    // Makes sure the stamp was parsed, since two texts made from an invalid date could agree by
    // accident.
    QVERIFY(recalled.isValid());
    QCOMPARE(SceneInspectorText::details(*bridge.scene("sa"), bridge).at(2),
        (std::pair { u"Last recalled"_s, DateFormat::abbreviatedDateTime(recalled, QTimeZone::systemTimeZone()) }));

    pellanor::SceneLightDraft draft;
    draft.brightness = 0;
    // A lit swatch at brightness 0 is faded to 0.55 but stays visible. A light that is off is not
    // faded at all, whatever its brightness.
    QCOMPARE(SceneActionSwatch::opacity(draft), 0.55);
    draft.on = false;
    QCOMPARE(SceneActionSwatch::opacity(draft), 1.0);
}

// Left open, "recalled …" reads on the screen's clock: it ages as the clock moves, with nothing new from the bridge.
void TestSceneGallery::recalledAgesWithTheClock()
{
    const QString justNow = m_home.clock.wallNow().addSecs(-20).toString(Qt::ISODateWithMs);
    QVERIFY(m_home.bridge->sim->changeResource(u"scene"_s, u"sa"_s,
        QJsonObject { { u"status"_s, QJsonObject { { u"active"_s, u"static"_s }, { u"last_recall"_s, justNow } } } }));
    // The change reaches the connection some time after the bridge has it, so the view is built
    // only once the new stamp is there.
    QTRY_VERIFY(m_home.connection->scene("sa")->status && m_home.connection->scene("sa")->status->lastRecall
        && *m_home.connection->scene("sa")->status->lastRecall == justNow.toStdString());
    // Built here and not by gallery(), which pins the time and would keep the text from ageing.
    SceneGalleryView view(
        *m_model, ScreenContext { *m_home.connection, *m_world->model, m_home.clock, m_world->settings });
    view.resize(1100, 760);
    view.show();
    m_model->setSelection(std::string("sa"));
    auto *subtitle = view.inspector().content()->findChild<QLabel *>(u"sceneSubtitle"_s);
    QVERIFY(subtitle);
    const QString before = subtitle->text();
    QVERIFY2(before.contains(u"recalled "_s), qPrintable(before));
    // The recall was 20 seconds old, so it is now 7 minutes and 20 seconds old. The margin keeps
    // the text at "7 min" even if a little time is lost in rounding.
    m_home.clock.advance(std::chrono::minutes(7));
    // The same label is read again without a refresh or a new event, so only the clock can have
    // changed it.
    QVERIFY2(subtitle->text() != before && subtitle->text().contains(u"7 min"_s), qPrintable(subtitle->text()));
}

void TestSceneGallery::inspectorFollowsTheSelection()
{
    SceneInspector &inspector = gallery().inspector();
    // Hidden and shown again, the inspector slides out to the trailing edge and back.
    SidePanel &side = gallery().sidePanel();
    QVERIFY(side.isPresented());
    m_model->setShowInspector(false);
    QVERIFY(!side.isPresented() && side.tray()->isVisible()); // on its way out
    QTRY_VERIFY(!side.tray()->isVisible());
    m_model->setShowInspector(true);
    // At the start of the slide the tray is visible but still narrower than the inspector; the
    // retries below wait for the full width.
    QVERIFY(side.isPresented() && side.tray()->isVisible() && side.tray()->width() < 330);
    QTRY_COMPARE(inspector.width(), 330);
    QTRY_VERIFY(side.tray()->width() > 330);
    QVERIFY(inspector.findChild<QWidget *>(u"sceneInspectorPlaceholder"_s)->isVisible());
    m_model->setSelection(std::string("sb"));
    QVERIFY(inspector.content());
    // The speed and brightness come from the scene on the bridge. inspectorWrites(), which changes
    // both the speed and the name of this scene, is declared later, and Qt Test runs the slots in
    // that order.
    QCOMPARE(inspector.content()->speed(), 0.4);
    QCOMPARE(inspector.content()->brightness(), 40.0);
    QCOMPARE(inspector.findChild<QLineEdit *>(u"sceneName"_s)->text(), u"Relax"_s);
    QTRY_VERIFY2(
        vrktest::clippedTexts(inspector).isEmpty(), qPrintable(vrktest::clippedTexts(inspector).join(u" | "_s)));
    // A selection that no scene answers to is treated like none: the content goes and the
    // placeholder returns.
    m_model->setSelection(std::string("nothing"));
    QVERIFY(!inspector.content());
    QVERIFY(inspector.findChild<QWidget *>(u"sceneInspectorPlaceholder"_s)->isVisible());
}

void TestSceneGallery::inspectorWrites()
{
    SceneInspector &inspector = gallery().inspector();
    m_model->setSelection(std::string("sb"));
    SceneInspectorContent *content = inspector.content();
    // Setting the speed and ending the drag must give one write between them, rounded to four
    // decimals.
    content->setSpeed(0.123456);
    content->finishSpeedDrag();
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(scene/sb {"speed":0.1235})"_s });
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));

    // The keys move the speed by 10 % and 1 % of its range and write it; the next refresh keeps it.
    content->refresh();
    QSlider *speed = content->speedSlider();
    // The slider counts thousandths, so it stands at 123 and the keys step from there: Page Up
    // gives 123 + 100 = 223, then Right gives 223 + 10 = 233.
    QCOMPARE(speed->value(), 123);
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_PageUp);
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(scene/sb {"speed":0.223})"_s });
    m_home.bridge->sim->clearRequests();
    // Lets two seconds pass on the home's clock, so the next key press is a change of its own and
    // not part of the last one.
    m_home.clock.advance(std::chrono::seconds(2));
    QTest::keyClick(speed, Qt::Key_Right);
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(scene/sb {"speed":0.233})"_s });
    content->refresh();
    QCOMPARE(speed->value(), 233);
    QCOMPARE(content->speed(), 0.233);
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));

    auto *name = inspector.findChild<QLineEdit *>(u"sceneName"_s);
    name->setFocus();
    // The name is trimmed first and then cut to 32 characters, so the leading spaces use up none
    // of them.
    name->setText(u"  Relax and read, with a name that runs on  "_s);
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(m_home.writesAfter(1),
        QStringList { uR"(scene/sb {"metadata":{"name":"Relax and read, with a name that"}})"_s });
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));

    m_model->setRecallAction(pellanor::SceneRecallAction::static_);
    // A transition of zero means the bridge's default, so the recall below carries no duration at
    // all.
    m_model->setTransitionMs(0);
    inspector.findChild<QPushButton *>(u"sceneRecall"_s)->click();
    QCOMPARE(m_home.writesAfter(1), QStringList { uR"(scene/sb {"recall":{"action":"static"}})"_s });
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));
    // With the override on, the recall also sends the brightness shown in the inspector, which is
    // the scene's own 40 as nobody moved it. The second recall goes by Ctrl+Return instead of a
    // click.
    inspector.findChild<QCheckBox *>(u"sceneOverride"_s)->setChecked(true);
    QTest::keyClick(inspector.findChild<QPushButton *>(u"sceneRecall"_s), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_home.writesAfter(1),
        QStringList { uR"(scene/sb {"recall":{"action":"static","dimming":{"brightness":40}}})"_s });

    auto *transition = inspector.findChild<QSlider *>(u"sceneTransition"_s);
    // This slider counts tenths of a second, so 25 is 2.5 s. The value is stored in the settings
    // as well as in the model.
    transition->setValue(25);
    QCOMPARE(m_model->transitionMs(), 2500);
    QCOMPARE(m_world->settings.value(u"scenes.transitionMs"_s).toInt(), 2500);
}

// The picture of the section with its toolbar is drawn by the menus' test.
void TestSceneGallery::inspectorTextFits()
{
    SceneGalleryView &view = gallery();
    m_model->setSelection(std::string("sa"));
    view.resize(1180, 760);
    // The new size reaches the nested layouts by posted events, so they are handled before the
    // texts are measured.
    testsupport::drainPostedEvents();
    QTRY_VERIFY2(vrktest::clippedTexts(view.inspector()).isEmpty(),
        qPrintable(vrktest::clippedTexts(view.inspector()).join(u", "_s)));
}

// A synced bridge without scenes: the whole gallery is the empty page, and saving the current lights waits for a
// room or zone, which may come while the page shows.
void TestSceneGallery::emptyBridgeOffersTheFirstScene()
{
    // The shared home has scenes, so this test starts its own. It is declared before the view,
    // which uses its connection and clock and must be destroyed first.
    scenestest::LiveHome bare;
    QVERIFY(bare.start("[]"));
    SceneGalleryView view(*m_model, ScreenContext { *bare.connection, *m_world->model, bare.clock, m_world->settings });
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *page = view.findChild<QWidget *>(u"sceneEmptyBridge"_s);
    QVERIFY(page && page->isVisible());
    QCOMPARE(page->findChild<QLabel *>(u"title"_s)->text(), u"No scenes yet"_s);
    QCOMPARE(page->findChild<QLabel *>(u"message"_s)->text(),
        u"A scene remembers how a room's lights look, so you can bring it back with one click, from a switch or on a "
        "schedule."_s);
    auto *save = page->findChild<QPushButton *>(u"primary"_s);
    auto *image = page->findChild<QPushButton *>(u"secondary"_s);
    QCOMPARE(save->text(), u"Save Current Lights as Scene\u2026"_s);
    QCOMPARE(image->text(), u"Scene from Image\u2026"_s);
    // Saving needs a room or zone to save from, while starting from an image does not.
    QVERIFY(!save->isEnabled());
    QVERIFY(image->isEnabled());
    QVERIFY(!view.findChild<QWidget *>(u"sceneInspector"_s)->isVisible()); // whatever showInspector holds

    // Adds a room without any lights, which is already enough for the button.
    bare.bridge->sim->addResource(QJsonObject { { u"type"_s, u"room"_s },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Den"_s }, { u"archetype"_s, u"living_room"_s } } },
        { u"children"_s, QJsonArray {} } });
    // The page is already on screen when the room arrives, so the button has to enable itself
    // without the page being opened again.
    QTRY_VERIFY(save->isEnabled());
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"scenes-empty-bridge"_s);
    save->click();
    QCOMPARE(m_model->sheet()->kind, SceneSheet::Kind::saveCurrent);
}

// As the class is defined in a .cpp file, its meta-object code comes in through the .moc include
// below; leaving that out breaks the link.
VRK_TEST_MAIN(TestSceneGallery)
#include "TestSceneGallery.moc"
