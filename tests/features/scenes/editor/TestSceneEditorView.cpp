/*
 * Drives the scene editor page against a simulated bridge. Apart from the caption table, a case
 * opens a page for one scene, edits it through the page's methods or its widgets, and compares the
 * draft, the labels and the requests the simulator took. The simulated home is started once and
 * shared by all cases, while the world, the model and the page are built afresh for each. Light
 * writes are paced by the home's own clock, so a case has to advance it, mostly through the
 * waiting helpers, before it can expect a write. A case that counts a later batch of writes first
 * clears the request log.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/editor/SceneEditorView.h"
#include "features/scenes/editor/SceneLightEditor.h"
#include "features/scenes/editor/ScenePaletteEditor.h"
#include "pellanor/core/Text.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::SceneLightDraft;

class TestSceneEditorView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void paletteCaption_data();
    void paletteCaption();
    void loadSortsAndSelects();
    void missingScene();
    void addLightMenuAndRemove();
    void nameKeepsThirtyTwoCharacters();
    void blankNameShowsTheNameSaved();
    void previewSendsEachLightOnceAndRestores();
    void lightAddedDuringPreviewIsRestored();
    void revertSendsOnlyChangedLights();
    void saveEndsPreviewWithoutRestoring();
    void failedSaveStaysDirty();
    void closeAsksWhenDirty();
    void captureAndApplyToAll();
    void blinkIsTheOnlyWriteOfTheLightEditor();
    void drawn();

private:
    SceneEditorView &open(const std::string &sceneID);
    QStringList lightWrites(int count);
    bool until(const std::function<bool()> &condition);
    void settle();
    QJsonObject simLight(const QString &id) const;

    // Shared by all cases, so a light changed in one is still changed in the next unless the case
    // or the page puts it back.
    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<ScenesModel> m_model;
    // Declared after the world and the model it is built on, so that destruction in reverse order
    // takes the page first, the same order that cleanup() follows by hand.
    std::unique_ptr<SceneEditorView> m_page;
};

void TestSceneEditorView::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, which could do nothing without the
    // simulated home.
    QVERIFY(m_home.start());
}

void TestSceneEditorView::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneEditorView::init()
{
    // The world comes first, because the model below is built on its settings and is then given
    // the split settings of the world's own model.
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    m_model = std::make_unique<ScenesModel>(m_world->settings, m_home.clock);
    m_model->setSplitSettings(&m_world->model->splitSettings());
    m_home.clock.advance(std::chrono::seconds(5)); // past the pacing and overlays of the previous case
    // Empties the log last, so that the write counts in a case start at zero and hold nothing from
    // the start-up or the case before.
    m_home.bridge->sim->clearRequests();
}

void TestSceneEditorView::cleanup()
{
    // The page goes before settle(), so that writes it queued on its way out, such as lights put
    // back, are still sent and answered. The model goes before the world whose settings it was
    // given.
    m_page.reset();
    settle();
    m_model.reset();
    m_world.reset();
    m_home.clock.advance(std::chrono::seconds(5));
    testsupport::drainPostedEvents();
}

// The reference is good until the next open() or cleanup(), since both destroy the page behind it.
// On a second call the new page is built before the old one is deleted.
SceneEditorView &TestSceneEditorView::open(const std::string &sceneID)
{
    // The path holds exactly one route, so a case can tell a page that closed (path empty) from
    // one that stayed (size 1).
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::edit, .id = sceneID, .file = nullptr } });
    m_page = std::make_unique<SceneEditorView>(sceneID, *m_model, *m_home.connection, &m_world->model->splitSettings());
    m_page->resize(1100, 760);
    m_page->show();
    (void)QTest::qWaitForWindowExposed(m_page.get());
    return *m_page;
}

// The light writes the simulator took since the last clear, once there are `count` of them.
QStringList TestSceneEditorView::lightWrites(int count)
{
    // Reads the whole log again on each turn and moves the paced clock 50 ms first, as a waiting
    // write would otherwise not fall due. The count runs from the last clear, not from this call:
    // after a wait for 2, a wait for 3 means one more write. On a timeout the short list is
    // returned, and the caller's comparison then shows what did arrive.
    QStringList lights;
    (void)QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(50));
        lights = m_home.writesAfter(0).filter(QRegularExpression(u"^light/"_s));
        return lights.size() >= count;
    });
    return lights;
}

// Turns the loop and the paced writes' clock until the condition holds.
bool TestSceneEditorView::until(const std::function<bool()> &condition)
{
    // The clock moves before each check, so even a condition that holds at once costs 50 ms of
    // simulated time. The limit is qWaitFor's own, in real time, and false means that it ran out.
    return QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(50));
        return condition();
    });
}

// Every queued write sent and answered, and the bridge's events applied.
void TestSceneEditorView::settle()
{
    (void)until([this] { return m_home.connection->scheduler().isIdle(); });
    testsupport::drainPostedEvents();
}

QJsonObject TestSceneEditorView::simLight(const QString &id) const
{
    // A light the simulator lacks gives an empty object, in which a brightness reads as 0 and a
    // switch as false. A check for "off" would therefore also pass for a wrong ID.
    return m_home.bridge->sim->resource(u"light"_s, id).value_or(QJsonObject {});
}

void TestSceneEditorView::paletteCaption_data()
{
    QTest::addColumn<QString>("palette");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("caption");
    // The percentage is cut, not rounded: 0.409 gives 40.9 and is shown as 40. In the next row
    // 0.999 stays at 99 rather than reaching 100.
    QTest::newRow("colours") << uR"({"color": [{"color": {"xy": {"x": 0.2, "y": 0.1}}},
        {"color": {"xy": {"x": 0.6, "y": 0.35}}}]})"_s << 0.409 << u"2 colours · speed 40%"_s;
    // Colour temperatures make a dynamic palette too, so the caption keeps its usual form with a
    // count of 0 instead of saying that there is none.
    QTest::newRow("whites only count no colours")
        << uR"({"color_temperature": [{"color_temperature": {"mirek": 366}}]})"_s << 0.999 << u"0 colours · speed 99%"_s;
    QTest::newRow("dimming alone is no palette") << uR"({"dimming": [{"brightness": 50}]})"_s << 0.5
                                                 << u"No dynamic palette"_s;
}

void TestSceneEditorView::paletteCaption()
{
    QFETCH(QString, palette);
    QFETCH(double, speed);
    QFETCH(QString, caption);
    pellanor::SceneDraft draft;
    draft.palette = pellanor::ScenePaletteDraft::read(pellanor::JSONValue::parse(palette.toStdString()).value());
    draft.speed = speed;
    QCOMPARE(SceneEditorText::paletteCaption(draft), caption);
}

void TestSceneEditorView::loadSortsAndSelects()
{
    // Lights the bridge lacks first, then by name; equal names keep their order.
    const std::vector<SceneLightDraft> sorted = SceneEditorText::sortedByName(
        { SceneLightDraft::fresh("l2", 50), SceneLightDraft::fresh("zz", 50), SceneLightDraft::fresh("l1", 50) },
        *m_home.connection);
    QStringList order;
    for (const SceneLightDraft &light : sorted) {
        order << QString::fromStdString(light.id);
    }
    // The input was l2, zz, l1. The bridge has no zz, so it leads; Desk (l1) then comes before
    // Strip (l2), though it was given last.
    QCOMPARE(order, (QStringList { u"zz"_s, u"l1"_s, u"l2"_s }));

    SceneEditorView &page = open("sa");
    QVERIFY(page.draft());
    QCOMPARE(page.draft()->name, "Read");
    QCOMPARE(page.draft()->lights.size(), 2U);
    QCOMPARE(page.draft()->lights[0].id, "l1"); // Desk before Strip
    QVERIFY(!page.isDirty());
    // An Item is either a light's ID or the Palette tag. Loading selects the first light in sorted
    // order, so the light editor is there without a click.
    QCOMPARE(page.selection(), std::optional<SceneEditorView::Item>(std::string("l1")));
    QVERIFY(page.lightEditor());
    QCOMPARE(page.findChild<QLabel *>(u"sceneEditorTitle"_s)->text(), u"Read"_s);
    QCOMPARE(page.findChild<QLabel *>(u"sceneEditorStatus"_s)->text(), u"No changes"_s);
    QVERIFY(!page.findChild<QPushButton *>(u"sceneEditorSave"_s)->isEnabled());

    // Coming back with unsaved edits keeps them and the selection; without them the scene is read again.
    page.select(SceneEditorView::Palette {});
    page.setName(u"Reading"_s);
    // Hiding and showing is what the page sees when the user leaves the screen and returns, and
    // showing is where it decides whether to load again.
    page.hide();
    page.show();
    QCOMPARE(page.draft()->name, "Reading");
    QCOMPARE(page.selection(), std::optional<SceneEditorView::Item>(SceneEditorView::Palette {}));
    // After the revert nothing is unsaved, so the next show loads the scene anew and the selection
    // moves from the palette back to the first light.
    page.revert();
    page.hide();
    page.show();
    QCOMPARE(page.selection(), std::optional<SceneEditorView::Item>(std::string("l1")));
}

void TestSceneEditorView::missingScene()
{
    // With an ID the bridge does not know, draft() stays empty. Code that uses it must test it
    // first, as the title does by falling back to a general text.
    SceneEditorView &page = open("nope");
    QVERIFY(!page.draft());
    QVERIFY(page.findChild<QWidget *>(u"sceneEditorNotFound"_s)->isVisible());
    QCOMPARE(page.findChild<QLabel *>(u"sceneEditorTitle"_s)->text(), u"Edit Scene"_s);
    page.close(); // nothing to save: leaves at once
    QVERIFY(m_model->path().empty());
}

void TestSceneEditorView::addLightMenuAndRemove()
{
    SceneEditorView &page = open("sn"); // the Attic's unnamed scene holds the desk lamp only
    QVERIFY(page.addLightButton()->isVisible());
    QCOMPARE(scenestest::menuTitles(*page.addLightButton()->menu()), QStringList { u"Strip"_s });
    scenestest::findAction(*page.addLightButton()->menu(), u"Strip"_s)->trigger();
    QCOMPARE(page.draft()->lights.size(), 2U);
    QCOMPARE(page.draft()->lights.back().id, "l2"); // appended, not sorted
    // A light that is added starts from the state the bridge reports for it at that moment, so
    // adding it does not by itself ask for a different look.
    QCOMPARE(page.draft()->lights.back(), SceneLightDraft::capturing(*m_home.connection->light("l2")));
    QCOMPARE(page.selection(), std::optional<SceneEditorView::Item>(std::string("l2")));
    QVERIFY(page.isDirty());
    QVERIFY(!page.addLightButton()->isVisible()); // every light of the room is in the scene now

    // The row's switch edits the action; the row is updated where it is, not built again.
    QWidget *stripRow = page.sidebar()->findChild<QWidget *>(u"sceneEditorLight_l2"_s);
    stripRow->findChild<QCheckBox *>()->click();
    QCOMPARE(page.draft()->lights.back().on, true);
    // The pointer comparison is what tells an update from a rebuild: a new row would have the same
    // object name but another address.
    QCOMPARE(page.sidebar()->findChild<QWidget *>(u"sceneEditorLight_l2"_s), stripRow);

    page.select(std::string("l1"));
    page.remove("l2"); // another light: the selection stays
    QCOMPARE(page.selection(), std::optional<SceneEditorView::Item>(std::string("l1")));
    page.remove("l1"); // the last one: the palette
    QCOMPARE(page.selection(), std::optional<SceneEditorView::Item>(SceneEditorView::Palette {}));
    QVERIFY(page.paletteEditor());
}

void TestSceneEditorView::nameKeepsThirtyTwoCharacters()
{
    SceneEditorView &page = open("sb");
    auto *name = page.findChild<QLineEdit *>(u"sceneEditorName"_s);
    name->selectAll();
    QTest::keyClicks(name, QString(40, u'a'));
    // Forty keys were pressed and the last eight left no trace. The limit acts on the text as it
    // is typed, so the draft does not hold a longer name in the meantime.
    QCOMPARE(page.draft()->name, std::string(32, 'a'));
    QCOMPARE(page.findChild<QLabel *>(u"sceneEditorStatus"_s)->text(), u"Unsaved changes"_s);

    // Counted in characters: a family emoji (seven UTF-16 units) is one, kept whole or left out whole.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    // 31 letters and the emoji make 32, so the "c" is left out. In the next line the letters alone
    // reach 32 and the emoji is dropped whole, not cut between its parts.
    QCOMPARE(SceneEditorText::typedName(QString(31, u'b') + family + u"c"_s), QString(31, u'b') + family);
    QCOMPARE(SceneEditorText::typedName(QString(32, u'b') + family), QString(32, u'b'));
    // A letter with a combining accent is one character made of two UTF-16 units, so 32 pairs, 64
    // units, are kept.
    QCOMPARE(SceneEditorText::typedName(u"e\u0301"_s.repeated(40)), u"e\u0301"_s.repeated(32));
    name->setText({});
    QTest::keyClicks(name, QString(30, u'd'));
    name->insert(family + family);
    // 30 letters and two emoji are 32 characters but 46 UTF-16 units. A length limit set on the
    // field itself would count units and cut this name short.
    QCOMPARE(name->text(), QString(30, u'd') + family + family);
    QCOMPARE(pellanor::toQString(page.draft()->name), QString(30, u'd') + family + family);
}

void TestSceneEditorView::blankNameShowsTheNameSaved()
{
    SceneEditorView &page = open("sb");
    auto *name = page.findChild<QLineEdit *>(u"sceneEditorName"_s);
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Space);
    // The blank name stays in the draft as typed. It is replaced during the save, so the user can
    // empty the field and go on typing.
    QCOMPARE(page.draft()->name, std::string(" "));
    QSignalSpy saved(&page, &SceneEditorView::saveFinished);
    page.save(false);
    QTRY_COMPARE(saved.count(), 1);
    QVERIFY(saved.first().first().toBool());
    QCOMPARE(name->text(), u"Scene"_s);
    QCOMPARE(page.findChild<QLabel *>(u"sceneEditorTitle"_s)->text(), u"Scene"_s);
    QVERIFY(!page.isDirty());
    QCOMPARE(m_model->banner(), u"Saved \u201CScene\u201D"_s);
    // A logged write reads as type, slash, ID, space, body. The space in the pattern ends the ID,
    // so another scene whose ID merely starts with "sb" would not match.
    const QStringList writes = m_home.writesAfter(1).filter(QRegularExpression(u"^scene/sb "_s));
    QVERIFY2(writes.size() == 1 && writes[0].contains(uR"("name":"Scene")"_s), qPrintable(writes.join(u'\n')));
}

void TestSceneEditorView::previewSendsEachLightOnceAndRestores()
{
    SceneEditorView &page = open("sa"); // desk lamp on at 80 in red, the strip off
    page.setLivePreview(true);
    // The states to go back to are taken when the preview starts, one for each light in the scene
    // and before the first write could change them.
    QCOMPARE(page.restoreStates().size(), 2U);
    QStringList writes = lightWrites(2);
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0], u"light/l1 {\"color\":{\"xy\":{\"x\":0.55,\"y\":0.4}},\"dimming\":{\"brightness\":80},\"on\":{\"on\":true}}"_s);
    // A light that is off in the scene gets the switch alone, with no brightness or colour beside
    // it.
    QCOMPARE(writes[1], u"light/l2 {\"on\":{\"on\":false}}"_s);
    QVERIFY(until([&] { return simLight(u"l1"_s)[u"dimming"_s][u"brightness"_s].toDouble() == 80.0; }));

    // One light's change sends that light alone; an edit that leaves its body as it was sends nothing.
    m_home.bridge->sim->clearRequests();
    // Lets the pacing of the first round run out, so that the write expected next depends on the
    // edit alone.
    m_home.clock.advance(std::chrono::seconds(2));
    SceneLightDraft desk = page.draft()->lights[0];
    desk.brightness = 45;
    page.editLight(desk);
    // Preview compares the body a light would be sent, not the draft. In colour mode the mirek is
    // no part of that body, so this edit changes the draft and leaves the single write with
    // brightness 45.
    desk.mirek = 200; // not shown in the colour mode
    page.editLight(desk);
    writes = lightWrites(1);
    QCOMPARE(writes,
        QStringList { u"light/l1 {\"color\":{\"xy\":{\"x\":0.55,\"y\":0.4}},\"dimming\":{\"brightness\":45},\"on\":{\"on\":true}}"_s });

    // Switching off puts each light back as it was: the desk lamp at 60 in its colour, the strip off.
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));
    page.setLivePreview(false);
    // The states are given up as soon as the preview is off, before the writes that restore the
    // lights have gone out.
    QVERIFY(page.restoreStates().empty());
    writes = lightWrites(2);
    QCOMPARE(writes.size(), 2);
    QVERIFY2(writes[1].contains(u"\"on\":{\"on\":false}"_s), qPrintable(writes[1]));
    // 60 is the brightness from before the preview. Neither the 80 of the scene nor the 45 of the
    // edit may remain, and the colour has to go from 0.55 back to 0.3.
    QVERIFY(until([&] { return simLight(u"l1"_s)[u"dimming"_s][u"brightness"_s].toDouble() == 60.0; }));
    QCOMPARE(simLight(u"l1"_s)[u"color"_s][u"xy"_s][u"x"_s].toDouble(), 0.3);
    QCOMPARE(simLight(u"l2"_s)[u"on"_s][u"on"_s].toBool(), false);
}

void TestSceneEditorView::lightAddedDuringPreviewIsRestored()
{
    SceneEditorView &page = open("sn");
    page.setLivePreview(true);
    (void)lightWrites(1);
    // The state to restore has to be taken here, as the light joins. Taken after the edit below,
    // it would hold on at 90 and the strip would stay lit.
    page.addLight("l2"); // the strip, off at the start of the preview
    SceneLightDraft strip = page.draft()->lights.back();
    strip.on = true;
    strip.brightness = 90;
    page.editLight(strip);
    QVERIFY(until([&] { return simLight(u"l2"_s)[u"on"_s][u"on"_s].toBool(); }));

    // Leaving the page ends the preview, and the strip that was added goes back off with the rest.
    m_home.clock.advance(std::chrono::seconds(2));
    page.hide();
    QVERIFY(!page.livePreview());
    QVERIFY(until([&] { return simLight(u"l2"_s)[u"on"_s][u"on"_s].toBool() == false; }));
    // The brightness is restored as well as the switch. Turning the strip off alone would leave
    // the 90 of the preview in it for the next time it is switched on.
    QCOMPARE(simLight(u"l2"_s)[u"dimming"_s][u"brightness"_s].toDouble(), 20.0);
}

void TestSceneEditorView::revertSendsOnlyChangedLights()
{
    SceneEditorView &page = open("sa");
    page.setLivePreview(true);
    (void)lightWrites(2);
    SceneLightDraft desk = page.draft()->lights[0];
    desk.brightness = 30;
    page.editLight(desk);
    (void)lightWrites(3);

    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));
    // With the preview running, a revert sends the saved look again for lights whose body differs.
    // The desk lamp goes from 30 back to 80, and the strip, which was not edited, is left out.
    page.revert();
    QVERIFY(!page.isDirty());
    const QStringList writes = lightWrites(1);
    QCOMPARE(writes,
        QStringList { u"light/l1 {\"color\":{\"xy\":{\"x\":0.55,\"y\":0.4}},\"dimming\":{\"brightness\":80},\"on\":{\"on\":true}}"_s });
    // Puts the desk lamp back in the shared home, where other cases expect it at 60. The writes
    // are sent while cleanup() settles.
    page.setLivePreview(false);
}

void TestSceneEditorView::saveEndsPreviewWithoutRestoring()
{
    SceneEditorView &page = open("sc");
    page.setLivePreview(true);
    (void)lightWrites(1);
    SceneLightDraft ceiling = page.draft()->lights[0];
    ceiling.brightness = 55;
    page.editLight(ceiling);
    (void)lightWrites(2);

    QSignalSpy saved(&page, &SceneEditorView::saveFinished);
    page.save(false);
    // The page counts as saving as soon as save() returns, and its button is off for that time, so
    // a second click cannot start another save.
    QVERIFY(page.isSaving());
    QVERIFY(!page.findChild<QPushButton *>(u"sceneEditorSave"_s)->isEnabled());
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toBool(), true);
    QVERIFY(!page.isDirty());
    // A successful save ends the preview and drops the stored states, because the look on the
    // lights is now the one the user chose to keep.
    QVERIFY(!page.livePreview());
    QVERIFY(page.restoreStates().empty());
    QCOMPARE(m_model->banner(), u"Saved \u201CConcentrate\u201D"_s);
    const QStringList sceneWrites = m_home.writesAfter(0).filter(QRegularExpression(u"^scene/sc "_s));
    QCOMPARE(sceneWrites.size(), 1);
    QVERIFY2(sceneWrites[0].contains(u"\"brightness\":55"_s), qPrintable(sceneWrites[0]));

    // Leaving now sends nothing: the lights keep the saved look.
    m_home.bridge->sim->clearRequests();
    page.hide();
    // Proving that nothing is sent takes time to pass. Both the paced clock and the real event
    // loop are given the chance to bring out a restoring write.
    m_home.clock.advance(std::chrono::seconds(2));
    QTest::qWait(50);
    QCOMPARE(m_home.writesAfter(0).filter(QRegularExpression(u"^light/"_s)), QStringList {});
}

void TestSceneEditorView::failedSaveStaysDirty()
{
    SceneEditorView &page = open("sb");
    page.setName(u"Unwind"_s);
    m_home.bridge->sim->failRequest("PUT", u"/clip/v2/resource/scene/sb"_s, 1, 500);
    QSignalSpy saved(&page, &SceneEditorView::saveFinished);
    // With true the page would leave after a successful save. The simulator has been told to fail
    // this PUT, so the route has to stay and the edits with it.
    page.save(true);
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toBool(), false);
    QVERIFY(page.isDirty());
    QVERIFY(!page.isSaving());
    QCOMPARE(m_model->path().size(), 1U); // a failed save from the close dialog stays open
    QCOMPARE(m_home.connection->recentErrors().front().context, u"Save scene"_s);
}

void TestSceneEditorView::closeAsksWhenDirty()
{
    SceneEditorView &page = open("sa");
    page.setLivePreview(true);
    (void)lightWrites(2);
    SceneLightDraft desk = page.draft()->lights[0];
    desk.brightness = 10;
    page.editLight(desk);

    // close() returns while the question is still open instead of waiting for the answer, so the
    // case can look at the box and press its buttons.
    page.close();
    QMessageBox *box = page.closeConfirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"Save changes to \u201CRead\u201D?"_s);
    QStringList buttons;
    for (QAbstractButton *button : box->buttons()) {
        buttons << button->text();
    }
    QVERIFY(buttons.contains(u"Save"_s) && buttons.contains(u"Discard Changes"_s));
    box->findChild<QPushButton *>(u"confirmCancel"_s)->click();
    // The box goes away through the event loop after the click, hence the retry. The pointer taken
    // above must not be used beyond this point.
    QTRY_VERIFY(!page.closeConfirmation());
    QCOMPARE(m_model->path().size(), 1U);
    QVERIFY(page.isDirty());
    QVERIFY(page.livePreview());

    // Discarding closes the page; leaving the screen then puts the lights back.
    m_home.bridge->sim->clearRequests();
    m_home.clock.advance(std::chrono::seconds(2));
    page.close();
    QVERIFY(page.closeConfirmation());
    page.closeConfirmation()->findChild<QPushButton *>(u"confirmDiscard"_s)->click();
    // Discarding drops the edits and the route at once, but the preview runs on until the page is
    // hidden.
    QVERIFY(m_model->path().empty());
    QVERIFY(!page.isDirty());
    page.hide(); // as the stack does when the route goes
    QVERIFY(!page.livePreview());
    QVERIFY(until([&] { return simLight(u"l1"_s)[u"dimming"_s][u"brightness"_s].toDouble() == 60.0; }));
}

void TestSceneEditorView::captureAndApplyToAll()
{
    SceneEditorView &page = open("sa");
    page.applyToAll("l1");
    QCOMPARE(m_model->banner(), u"Applied to all lights"_s);
    // The other lights do not get a plain copy: the action is adapted to what each of them can do.
    QCOMPARE(page.draft()->lights[1], page.draft()->lights[0].adapted(*m_home.connection->light("l2")));
    page.applyToAll("gone"); // no such light: nothing, no banner
    QCOMPARE(m_model->banner(), u"Applied to all lights"_s);

    page.captureCurrent();
    QCOMPARE(m_model->banner(), u"Captured current light states"_s);
    QCOMPARE(page.draft()->lights[0], SceneLightDraft::capturing(*m_home.connection->light("l1")));
    // Capturing replaces the lights' actions and leaves the rest of the draft, such as the name,
    // alone.
    QCOMPARE(page.draft()->name, "Read");
}

void TestSceneEditorView::blinkIsTheOnlyWriteOfTheLightEditor()
{
    SceneEditorView &page = open("sa");
    page.lightEditor()->chooseMode(pellanor::SceneLightMode::temperature);
    page.lightEditor()->findChild<QPushButton *>(u"blinkLight"_s)->click();
    // The mode was changed before the blink, so a write caused by that change would stand in this
    // list too. With no preview running, the edit stays in the draft.
    QCOMPARE(lightWrites(1), QStringList { u"light/l1 {\"signaling\":{\"duration\":2000,\"signal\":\"on_off\"}}"_s });
    QCOMPARE(page.draft()->lights[0].mode, pellanor::SceneLightMode::temperature);
}

void TestSceneEditorView::drawn()
{
    // The desk lamp's colour, the ceiling's white, the palette, and the sunset's gradient on the desk lamp.
    SceneEditorView &colour = open("sa");
    QVERIFY(colour.lightEditor());
    VERIFY_NO_CLIPPED_TEXT(colour);
    vrktest::saveShot(colour, u"scenes-editor"_s);
    // This deletes the page behind the earlier reference, which must not be used from here on.
    SceneEditorView &white = open("sb");
    VERIFY_NO_CLIPPED_TEXT(white);
    vrktest::saveShot(white, u"scenes-editor-white"_s);
    white.select(SceneEditorView::Palette {});
    QVERIFY(white.paletteEditor());
    // Selecting the palette swaps the editor shown. The posted layout events have to run before
    // text is measured, or the old geometry would be checked.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(white);
    vrktest::saveShot(white, u"scenes-palette-editor"_s);
    SceneEditorView &gradient = open("sd");
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(gradient);
    vrktest::saveShot(gradient, u"scenes-editor-gradient"_s);
}

VRK_TEST_MAIN(TestSceneEditorView)
#include "TestSceneEditorView.moc"
