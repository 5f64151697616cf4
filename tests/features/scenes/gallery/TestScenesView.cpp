/*
 * Exercises ScenesView and the flow sheets around it: taking a requested tab, the export and
 * delete dialogs, the pages on a SceneStack and the banner. Each request is made by setting
 * something on a ScenesModel, and the tests then look at the dialog, page or banner that follows
 * and at how the model is cleared again. A page is reached in two ways, pushed onto the view's
 * path or opened in a sheet by the registry, and several tests compare the two. The registry is
 * filled and the home started once for all tests, while the world and the view are made anew for
 * each.
 */
#include <cmath>

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/scenes/SceneScreens.h"
#include "features/scenes/SceneSheets.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/compare/SceneCompareScreens.h"
#include "features/scenes/create/SceneCreateScreens.h"
#include "features/scenes/editor/SceneEditorScreens.h"
#include "features/scenes/gallery/ScenesView.h"
#include "features/scenes/smart/SmartSceneEditorView.h"
#include "features/scenes/smart/SmartSceneScreens.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestScenesView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void takesTheAskedTab();
    void exportWritesTheFile();
    void exportThatCannotBeEncodedWritesNothing();
    void cancelledExportCanBeAskedAgain();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void flowSheetKeepsItsPagesAndClosesWhenLeft();
    void flowSheetFollowsWhereItWasOpened();
    void pageBarLeavesThePage_data();
    void pageBarLeavesThePage();
    void everyKindHasItsPage_data();
    void everyKindHasItsPage();

private:
    ScenesView &view();
    QFileDialog *exportDialog();

    // Says where a flow sheet is opened from. Without arguments there is no group and no
    // presenter; only flowSheetFollowsWhereItWasOpened() gives both, a room for the editor to
    // start from and a model that receives the banner when the sheet closes.
    SceneFlowOrigin flowOrigin(std::optional<std::string> groupID = std::nullopt, ScenesModel *presenter = nullptr)
    {
        return SceneFlowOrigin { .connection = *m_home.connection,
            .settings = m_world->settings,
            .clock = m_home.clock,
            .groupID = std::move(groupID),
            .presenter = presenter };
    }

    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    // Declared before m_view, which is given its address, so it is destroyed after the view.
    ScreenRegistry m_registry; // every scene page and sheet, as the program offers them
    std::unique_ptr<ScenesView> m_view;
};

void TestScenesView::initTestCase()
{
    // Done once and not in init(), as the registry lives through all tests. It comes before
    // start() because QVERIFY leaves the function on failure.
    registerSceneScreens(m_registry);
    registerSceneEditorScreens(m_registry);
    registerSmartSceneScreens(m_registry);
    registerSceneCreateScreens(m_registry);
    registerSceneCompareScreens(m_registry);
    QVERIFY(m_home.start());
}

void TestScenesView::cleanupTestCase()
{
    m_home.stop();
}

void TestScenesView::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
}

void TestScenesView::cleanup()
{
    // The view was built on the world's model and settings, so it has to go before them; events
    // still posted are run before the next test begins.
    m_view.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

ScenesView &TestScenesView::view()
{
    // A test that resets m_view gets a second view from the next call, which takesTheAskedTab()
    // uses to play a new visit.
    if (!m_view) {
        m_view = std::make_unique<ScenesView>(
            ScreenContext { *m_home.connection, *m_world->model, m_home.clock, m_world->settings, &m_registry });
        m_view->resize(1100, 700);
        m_view->show();
    }
    return *m_view;
}

// The dialog need not be there as soon as a file is set, so this waits up to a second for it. It
// returns null if none came, which callers check before use.
QFileDialog *TestScenesView::exportDialog()
{
    (void)QTest::qWaitFor([this] { return view().exportDialog() != nullptr; }, 1000);
    return view().exportDialog();
}

void TestScenesView::takesTheAskedTab()
{
    // Set before the view exists, so the view has to pick it up while it is made. The request is
    // used up by that: scenesTab() is empty right after.
    m_world->model->setScenesTab(ScenesTab::smart);
    QCOMPARE(view().model().tab(), ScenesTab::smart);
    QCOMPARE(m_world->model->scenesTab(), std::nullopt);
    QVERIFY(view().findChild<QWidget *>(u"smartScenesList"_s)->isVisible());
    m_view.reset();
    QCOMPARE(view().model().tab(), ScenesTab::scenes); // a new visit starts on the scenes tab

    // The picker stays where it is from tab to tab: a second click where "Scenes" was is a click on it.
    auto *picker = view().findChild<QWidget *>(u"scenesTabPicker"_s);
    QTRY_VERIFY(picker->isVisible());
    // Measured in the view's own coordinates, so where the window stands on the screen does not
    // matter.
    const QPoint where = picker->mapTo(&view(), QPoint(0, 0));
    view().findChild<QPushButton *>(u"smartScenesTab"_s)->click();
    QCOMPARE(view().model().tab(), ScenesTab::smart);
    // A layout change is carried out by posted events; without running them the picker would be
    // measured before it had a chance to move.
    testsupport::drainPostedEvents();
    QCOMPARE(picker->mapTo(&view(), QPoint(0, 0)), where);
    view().findChild<QPushButton *>(u"scenesTab"_s)->click();
    QCOMPARE(view().model().tab(), ScenesTab::scenes);
    testsupport::drainPostedEvents();
    QCOMPARE(picker->mapTo(&view(), QPoint(0, 0)), where);
}

void TestScenesView::exportWritesTheFile()
{
    const auto scene = m_home.connection->scene("sa");
    // Setting the file on the model is the whole request; the view answers it by opening the
    // dialog.
    view().model().setExportFile(std::make_shared<const pellanor::SceneTransferFile>(
        pellanor::SceneTransferFile::fromBridge({ *scene }, *m_home.connection)));
    QFileDialog *dialog = exportDialog();
    QVERIFY(dialog);
    // The suggested name joins the scene's name and its group's with an en dash. Only the part
    // after the last slash is compared, as the folder may differ.
    QCOMPARE(dialog->selectedFiles().value(0).section(u'/', -1), u"Read \u2013 Attic.hue-scenes.json"_s);
    const QString path = m_world->folder.filePath(u"out.json"_s);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog, so it is called through the meta-object. Both sides
    // are in one thread, so it has run to its end before the next line.
    QMetaObject::invokeMethod(dialog, "accept");
    // The model's file is cleared once it is written, which leaves the model ready for the next
    // export.
    QCOMPARE(view().model().exportFile(), nullptr);
    // The banner gives the file's name alone and not its folder. The next line checks that the
    // widget shows the same text as the model holds.
    QCOMPARE(view().model().banner(), u"Exported to out.json"_s);
    QCOMPARE(view().banner().text(), u"Exported to out.json"_s);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("tessaloom.scenes"));
}

void TestScenesView::exportThatCannotBeEncodedWritesNothing()
{
    pellanor::SceneTransferFile file;
    pellanor::SceneTransferFile::Entry broken;
    broken.name = "Broken";
    broken.groupName = "Attic";
    broken.groupType = "room";
    // JSON has no way to write a NaN, so this one value makes the whole file impossible to encode.
    broken.speed = std::nan("");
    file.scenes.push_back(broken);
    view().model().setExportFile(std::make_shared<const pellanor::SceneTransferFile>(file));
    QFileDialog *dialog = exportDialog();
    QVERIFY(dialog);
    const QString path = m_world->folder.filePath(u"broken.json"_s);
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
    // Not even an empty file may be left behind. The request is still cleared below, and no banner
    // claims success.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(view().model().banner(), QString());
    QCOMPARE(view().model().exportFile(), nullptr);
}

void TestScenesView::cancelledExportCanBeAskedAgain()
{
    // The same pointer is asked for twice, so the second dialog has to come although the file
    // itself has not changed. Cancelling must therefore clear the model's file.
    auto file = std::make_shared<const pellanor::SceneTransferFile>(
        pellanor::SceneTransferFile::fromBridge({ *m_home.connection->scene("sb") }, *m_home.connection));
    view().model().setExportFile(file);
    QFileDialog *dialog = exportDialog();
    QVERIFY(dialog);
    dialog->reject();
    QCOMPARE(view().model().exportFile(), nullptr);
    QCOMPARE(view().model().banner(), QString());
    testsupport::drainPostedEvents(); // what the rejection queued has run
    view().model().setExportFile(file);
    QVERIFY(exportDialog());
    // Closed here so that cleanup() does not destroy the view with a dialog still open.
    exportDialog()->reject();
}

void TestScenesView::deleteConfirmation_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("confirm");
    // The three titles show the fallbacks: the scene's own name, "Scene" for one that has none,
    // and a small "scene" for an id the connection does not know.
    QTest::newRow("cancelled") << u"sa"_s << u"Delete \u201CRead\u201D?"_s << false;
    // The one row that really deletes. The home is shared by all tests, so "sn" is gone for those
    // that run later; they use "sa" and "sb".
    QTest::newRow("a scene without a name") << u"sn"_s << u"Delete \u201CScene\u201D?"_s << true;
    QTest::newRow("gone from the bridge") << u"nothing"_s << u"Delete \u201Cscene\u201D?"_s << false;
}

void TestScenesView::deleteConfirmation()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(bool, confirm);
    ScenesModel &model = view().model();
    model.setPendingDelete(id.toStdString());
    // The box is there as soon as the id is set, with no wait needed.
    QMessageBox *box = view().home().deleteConfirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), title);
    // Made before the button is pressed, so an early signal cannot be missed.
    QSignalSpy finished(&model, &ScenesModel::deleteFinished);
    if (confirm) {
        box->findChild<QPushButton *>(u"confirmSceneDelete"_s)->click();
        QCOMPARE(model.pendingDelete(), std::nullopt); // at once, before the bridge answers
        QVERIFY(finished.wait());
        // The signal and the scene's removal from the connection need not come together, so the
        // removal is waited for separately.
        QTRY_VERIFY(!m_home.connection->scene(id.toStdString()));
        QCOMPARE(model.banner(), u"Deleted \u201CScene\u201D"_s);
    } else {
        box->reject();
        QCOMPARE(model.pendingDelete(), std::nullopt);
        // Here wait() has to run out: no delete may finish within 200 ms of cancelling.
        QVERIFY(!finished.wait(200));
    }
}

void TestScenesView::flowSheetKeepsItsPagesAndClosesWhenLeft()
{
    QWidget window;
    // The window on the stack owns the sheet, and the sheet owns the content once its parent is
    // set, so everything is freed when the test returns.
    auto *sheet = new QDialog(&window);
    auto *content = m_registry.makeSceneFlowSheet(*sheet, SceneRoute { .kind = SceneRoute::Kind::edit, .id = "sa", .file = {} },
        flowOrigin());
    content->setParent(sheet);
    auto *model = content->findChild<ScenesModel *>(u"sceneFlowModel"_s);
    QVERIFY(model);
    QVERIFY(model->presentedInSheet());
    auto *stack = content->findChild<SceneStack *>();
    // Each page on the stack carries its title in the "sceneRoute" property, which tells the pages
    // apart without knowing their classes.
    QCOMPARE(stack->currentWidget()->property("sceneRoute").toString(), u"Edit Scene"_s);
    QCOMPARE(stack->currentWidget()->findChild<QToolButton *>(u"sceneEditorClose"_s)->text(), u"Close"_s);
    model->push(SceneRoute { .kind = SceneRoute::Kind::diff, .id = "sa", .file = {} });
    QCOMPARE(stack->currentWidget()->property("sceneRoute").toString(), u"Compare Scene"_s);
    QSignalSpy closed(sheet, &QDialog::finished);
    // The path goes from edit and diff back to edit, and the sheet stays open. The next pop()
    // empties it, and only that finishes the sheet.
    model->pop();
    QCOMPARE(stack->currentWidget()->property("sceneRoute").toString(), u"Edit Scene"_s);
    QCOMPARE(closed.count(), 0);
    model->pop();
    QCOMPARE(closed.count(), 1);
}

// A sheet opened from a room page: the profile's recall settings, the room's own smart scene, and a banner that
// confirms in the sheet and, once the sheet goes, on the page beneath.
void TestScenesView::flowSheetFollowsWhereItWasOpened()
{
    // Written before the sheet is made, as its model is expected to start out with these values.
    m_world->settings.setValue(u"scenes.recallAction"_s, u"static"_s);
    m_world->settings.setValue(u"scenes.transitionMs"_s, 400);
    // Declared before the window, so it outlives the sheet that hands its banner to it.
    ScenesModel presenter(m_world->settings, m_home.clock);
    QWidget window;
    auto *sheet = new QDialog(&window);
    auto *content = m_registry.makeSceneFlowSheet(*sheet,
        SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = std::nullopt, .file = {} },
        flowOrigin(std::string("rb"), &presenter));
    content->setParent(sheet);
    auto *model = content->findChild<ScenesModel *>(u"sceneFlowModel"_s);
    QCOMPARE(model->recallAction(), pellanor::SceneRecallAction::static_);
    QCOMPARE(model->transitionMs(), 400);
    // With no margins the content fills the sheet, which gives the banner real edges to be
    // measured against.
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    sheet->resize(1040, 780);
    sheet->show();
    auto *editor = content->findChild<SmartSceneEditorView *>();
    QVERIFY(editor);
    QCOMPARE(editor->draft().groupID, std::optional<std::string>("rb")); // Bedroom's page, not the first room

    model->flash(u"Saved \u201CRelax\u201D"_s);
    auto *banner = content->findChild<SceneBanner *>();
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(banner->text(), u"Saved \u201CRelax\u201D"_s);
    // It comes up from the bottom edge, fading in, in the time of its spring.
    QVERIFY(banner->isMoving());
    // Read straight after flash(), before the event loop can move the animation on. A y equal to
    // the content's height puts the banner just below the bottom edge, out of sight.
    QCOMPARE(banner->progress(), 0.0);
    QCOMPARE(banner->y(), content->height());
    QCOMPARE(banner->findChild<QVariantAnimation *>()->duration(), 300);
    // Jumps to the end of the motion, so the test need not wait out the 300 ms.
    banner->finishMotion();
    QCOMPARE(banner->progress(), 1.0);
    QVERIFY(content->rect().contains(banner->geometry()));
    // The capsule is given in the banner's own coordinates; adding the banner's position makes it
    // comparable with the content.
    const QRect capsule = banner->capsule().translated(banner->pos());
    // y() + height() is used because QRect::bottom() is one less. A capsule 40 high at y 722 in a
    // content of 780 gives 780 - 762 = 18, where bottom() would give 19.
    QCOMPARE(content->height() - (capsule.y() + capsule.height()), 18); // centred, 18 above the bottom edge
    // Centres are whole pixels, so an odd and an even width can differ by one.
    QVERIFY(qAbs(capsule.center().x() - content->rect().center().x()) <= 1);
    vrktest::saveShot(*sheet, u"scenes-flow-sheet-banner"_s);
    model->flash(u"Saved \u201CCalm\u201D"_s); // a second text changes in place
    QVERIFY(!banner->isMoving());
    QCOMPARE(banner->progress(), 1.0);
    model->setBanner({}); // and it leaves the way it came, the last text drawn as it goes
    // While it leaves the banner is still visible; it is hidden only once the motion has ended.
    QVERIFY(banner->isMoving() && banner->isVisible());
    banner->finishMotion();
    QVERIFY(!banner->isVisible());
    // Gives the sheet a banner to hand over, as the last one has been taken away.
    model->flash(u"Saved \u201CRelax\u201D"_s);
    QSignalSpy closed(sheet, &QDialog::finished);
    // The editor is the only page, so this pop() empties the path and closes the sheet; the text
    // then shows up on the presenter.
    model->pop();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(presenter.banner(), u"Saved \u201CRelax\u201D"_s);
}

void TestScenesView::pageBarLeavesThePage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("inSheet");
    using Kind = SceneRoute::Kind;
    // Each of the five kinds is run twice, which makes ten rows named like "diff sheet" and "diff
    // pushed". The kind travels as an int and is cast back in the test.
    for (const bool inSheet : { false, true }) {
        const char *where = inSheet ? "sheet" : "pushed";
        QTest::addRow("diff %s", where) << int(Kind::diff) << u"sa"_s << inSheet;
        QTest::addRow("harmony %s", where) << int(Kind::harmony) << u"rb"_s << inSheet;
        QTest::addRow("image %s", where) << int(Kind::fromImage) << QString() << inSheet;
        QTest::addRow("import %s", where) << int(Kind::importFile) << QString() << inSheet;
        QTest::addRow("smart editor %s", where) << int(Kind::smartEditor) << QString() << inSheet;
    }
}

// Each page's bar has one way out: Back when pushed, Close in a sheet, and either leaves the page.
void TestScenesView::pageBarLeavesThePage()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(bool, inSheet);
    // An import needs a file, though an empty one will do; without it the stack would show the
    // placeholder instead of the import page.
    const SceneRoute route { .kind = SceneRoute::Kind(kind),
        .id = id.isEmpty() ? std::nullopt : std::optional(id.toStdString()),
        .file = SceneRoute::Kind(kind) == SceneRoute::Kind::importFile
            ? std::make_shared<const pellanor::SceneTransferFile>()
            : nullptr };
    QWidget window;
    // Made for the pushed case too, so the last check can be one line: a sheet that takes no part
    // is never finished and counts 0.
    auto *sheet = new QDialog(&window);
    QSignalSpy closed(sheet, &QDialog::finished);
    ScenesModel *model = nullptr;
    SceneStack *stack = nullptr;
    if (inSheet) {
        QWidget *content = m_registry.makeSceneFlowSheet(*sheet, route,
            flowOrigin());
        content->setParent(sheet);
        model = content->findChild<ScenesModel *>(u"sceneFlowModel"_s);
        stack = content->findChild<SceneStack *>();
    } else {
        model = &view().model();
        model->setPath({ route });
        stack = view().findChild<SceneStack *>();
    }
    QVERIFY(model && stack);
    QList<QToolButton *> ways;
    // Searches the current page alone, so a button elsewhere in the view is not counted.
    for (QToolButton *button : stack->currentWidget()->findChildren<QToolButton *>()) {
        if (button->text() == u"Back"_s || button->text() == u"Close"_s) {
            ways.append(button);
        }
    }
    QCOMPARE(ways.size(), 1);
    QCOMPARE(ways.front()->text(), inSheet ? u"Close"_s : u"Back"_s);
    ways.front()->click();
    // The route was the only one on the path, so leaving it empties the path in both cases; only
    // in a sheet does that also close something.
    QVERIFY(model->path().empty());
    QCOMPARE(closed.count(), inSheet ? 1 : 0);
}

void TestScenesView::everyKindHasItsPage_data()
{
    // "sheet" decides which enum the int in "kind" is cast to, and "offered" is false where the
    // placeholder is expected.
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("offered");
    using Kind = SceneRoute::Kind;
    QTest::newRow("edit") << false << int(Kind::edit) << u"sa"_s << false << true;
    QTest::newRow("diff") << false << int(Kind::diff) << u"sa"_s << false << true;
    QTest::newRow("image") << false << int(Kind::fromImage) << QString() << false << true;
    QTest::newRow("harmony") << false << int(Kind::harmony) << u"rb"_s << false << true;
    QTest::newRow("import") << false << int(Kind::importFile) << QString() << true << true;
    // An id that no smart scene has still gets the real page: the stack asks for an id here, not
    // for one that exists.
    QTest::newRow("smart scene") << false << int(Kind::smartScene) << u"gone"_s << false << true;
    // An editor without an id is complete, as it makes a new smart scene; an edit route without
    // one, further down, is not.
    QTest::newRow("smart editor") << false << int(Kind::smartEditor) << QString() << false << true;
    QTest::newRow("save current") << true << int(SceneSheet::Kind::saveCurrent) << QString() << false << true;
    QTest::newRow("duplicate") << true << int(SceneSheet::Kind::duplicate) << u"sa"_s << false << true;
    QTest::newRow("edit without a scene") << false << int(Kind::edit) << QString() << false << false;
    QTest::newRow("import without a file") << false << int(Kind::importFile) << QString() << false << false;
    QTest::newRow("duplicate without a scene") << true << int(SceneSheet::Kind::duplicate) << QString() << false
                                               << false;
}

// The scenes folders offer a page for every kind of route and a content for every kind of sheet; a route or sheet
// without what its page needs gets the placeholder, whose button leaves it.
void TestScenesView::everyKindHasItsPage()
{
    QFETCH(bool, sheet);
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(bool, file);
    QFETCH(bool, offered);
    const std::optional<std::string> payload = id.isEmpty() ? std::nullopt : std::optional(id.toStdString());
    ScenesModel model(m_world->settings, m_home.clock);
    // Locals are destroyed in reverse, so the content goes before the dialog. A child deleted
    // first leaves its parent's list and is not deleted twice.
    QDialog dialog;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<SceneStack> stack;
    QWidget *page = nullptr;
    if (sheet) {
        content.reset(makeSceneSheet(dialog, SceneSheet { .kind = SceneSheet::Kind(kind), .id = payload }, model,
            *m_home.connection, &m_registry));
        page = content.get();
    } else {
        // Set before the stack is made, so that the stack shows this page from the start.
        model.setPath({ SceneRoute { .kind = SceneRoute::Kind(kind),
            .id = payload,
            .file = file ? std::make_shared<const pellanor::SceneTransferFile>() : nullptr } });
        stack = std::make_unique<SceneStack>(model, *m_home.connection, &m_registry, new QWidget);
        page = stack->currentWidget();
    }
    QVERIFY(page);
    // Compares two truths: the placeholder must appear exactly when the row says nothing is
    // offered, and must not appear otherwise.
    QCOMPARE(page->objectName() == u"sceneSheetPlaceholder"_s, !offered);
}

VRK_TEST_MAIN(TestScenesView)
#include "TestScenesView.moc"
