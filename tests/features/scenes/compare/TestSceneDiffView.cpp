/*
 * Drives the scene comparison page as a user would, against a simulated bridge: clicks and a key
 * press go in, and labels, the model's path and banner, and the requests that reach the bridge are
 * checked. The home with its bridge is started once and shared, while world, model and page are
 * new for each test. Changes to the bridge therefore last, so each test that writes to it or
 * deletes from it uses a scene of its own.
 */
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/compare/SceneDiffView.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Theme.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/KeyboardRoad.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestSceneDiffView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsTheDifferences();
    void closestSceneReplacesTheStack();
    void recallUsesTheModel();
    void overwriteCapturesTheLightsAndFollowsTheStore();
    void deletedSceneIsNotFound();

private:
    SceneDiffView &open(const std::string &sceneID);
    // Needs open() first and an existing name, as neither the page nor the found label is checked
    // for null.
    QString label(const QString &name) const { return m_page->findChild<QLabel *>(name)->text(); }

    // Declared in order of dependence: the model uses the world's settings, and the page uses the
    // model and the home's connection. Members are destroyed in reverse, so the page goes first.
    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<ScenesModel> m_model;
    std::unique_ptr<SceneDiffView> m_page;
};

void TestSceneDiffView::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneDiffView::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneDiffView::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    m_model = std::make_unique<ScenesModel>(m_world->settings, m_home.clock);
    // The clock belongs to the shared home and is not reset, so this puts five seconds between one
    // test and the next.
    m_home.clock.advance(std::chrono::seconds(5));
    // Empties the request log, so writes from the test before are not counted in this one.
    m_home.bridge->sim->clearRequests();
}

void TestSceneDiffView::cleanup()
{
    // The page goes before the model it refers to, and the model before the world that owns its
    // settings. Draining comes last, so that events posted during the teardown are handled too.
    m_page.reset();
    m_model.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

SceneDiffView &TestSceneDiffView::open(const std::string &sceneID)
{
    // The path is the one a user has after opening the comparison from the scene's editor: edit
    // below, diff on top.
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::edit, .id = sceneID, .file = nullptr },
        SceneRoute { .kind = SceneRoute::Kind::diff, .id = sceneID, .file = nullptr } });
    m_page = std::make_unique<SceneDiffView>(sceneID, *m_model, *m_home.connection);
    m_page->resize(1000, 720);
    m_page->show();
    (void)QTest::qWaitForWindowExposed(m_page.get());
    return *m_page;
}

void TestSceneDiffView::showsTheDifferences()
{
    SceneDiffView &page = open("sa"); // the desk lamp differs from the scene, the strip is off as the scene has it
    QCOMPARE(label(u"sceneDiffTitle"_s), u"Compare \u201CRead\u201D"_s);
    QCOMPARE(label(u"sceneDiffHeadline"_s), u"1 of 2 lights match"_s);
    QCOMPARE(label(u"sceneDiffStatus"_s), u"Attic \u00B7 status: static"_s);
    // One of the two lights matches, which is also the 50% on the scene's own tile below.
    QCOMPARE(page.findChild<QProgressBar *>(u"sceneDiffGauge"_s)->value(), 1);
    QCOMPARE(page.findChild<QProgressBar *>(u"sceneDiffGauge"_s)->maximum(), 2);
    QCOMPARE(label(u"diffLight_l1"_s), u"Desk"_s);
    QCOMPARE(label(u"diffVerdict_l2"_s), u"Matches"_s);
    QVERIFY(label(u"diffVerdict_l1"_s) != u"Matches"_s);
    QVERIFY(page.findChild<QPushButton *>(u"sceneDiffUpdate"_s)->isEnabled());
    QCOMPARE(page.findChild<SceneEditorSection *>(u"sceneDiffClosest"_s)->titleLabel()->text(),
        u"Closest scenes in Attic to what's on now"_s);
    // Ranked by score, the shown scene first here; each score a whole percentage in the callout type.
    const QList<QToolButton *> tiles = page.findChild<QWidget *>(u"sceneDiffClosestTiles"_s)->findChildren<QToolButton *>();
    QStringList scores;
    for (QToolButton *tile : tiles) {
        auto *score = tile->findChild<QLabel *>(u"closestScore"_s);
        QCOMPARE(score->font(), textFont(TextStyle::callout));
        scores << tile->objectName() + u' ' + score->text();
    }
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    QCOMPARE(scores, (QStringList { u"closest_sa 50%"_s, u"closest_sn 0%"_s }));
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"scenes-compare"_s);
}

void TestSceneDiffView::closestSceneReplacesTheStack()
{
    SceneDiffView &page = open("sa");
    auto *tile = page.findChild<QToolButton *>(u"closest_sn"_s);
    testsupport::verifyKeyboardButton(tile); // Return takes it as a click does
    // Both the edit and the diff route of sa are gone; the new comparison is the only one left,
    // not a third level.
    QCOMPARE(m_model->path(),
        (std::vector<SceneRoute> { SceneRoute { .kind = SceneRoute::Kind::diff, .id = "sn", .file = nullptr } }));
}

void TestSceneDiffView::recallUsesTheModel()
{
    SceneDiffView &page = open("sd");
    page.findChild<QPushButton *>(u"sceneDiffRecall"_s)->click();
    // No waiting here: the banner is already set when click() returns.
    QCOMPARE(m_model->banner(), u"Recalled \u201CSunset\u201D"_s);
    const QStringList writes = m_home.writesAfter(1);
    QVERIFY2(!writes.isEmpty() && writes.first().startsWith(u"scene/sd {\"recall\""_s), qPrintable(writes.join(u'\n')));
}

void TestSceneDiffView::overwriteCapturesTheLightsAndFollowsTheStore()
{
    SceneDiffView &page = open("sb"); // a palette with colours, which the overwrite keeps
    page.findChild<QPushButton *>(u"sceneDiffUpdate"_s)->click();
    // The confirmation doesn't block: click() returns with the box open, and nothing is saved
    // until its button is pressed.
    QMessageBox *box = page.overwriteConfirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"Update \u201CRelax\u201D to match the lights?"_s);
    box->findChild<QPushButton *>(u"confirmSceneUpdate"_s)->click();
    // The save finishes later, so the test waits for the banner before it looks at the requests.
    QTRY_COMPARE(m_model->banner(), u"Saved \u201CRelax\u201D"_s);
    // Only writes to this scene are kept, and there has to be exactly one; the index below relies
    // on that count.
    const QStringList puts = m_home.writesAfter(0).filter(QRegularExpression(u"^scene/sb "_s));
    QCOMPARE(puts.size(), 1);
    QVERIFY2(puts[0].contains(u"\"palette\":{\"color\":[{\"color\":{\"xy\":{\"x\":0.2,\"y\":0.1}}"_s), qPrintable(puts[0]));
    QVERIFY2(puts[0].contains(u"\"mirek\":300"_s), qPrintable(puts[0])); // the ceiling as it is now
    // The page has to pick up the saved scene by itself, without being opened again, and then has
    // nothing left to update.
    QTRY_COMPARE(label(u"sceneDiffHeadline"_s), u"The lights match this scene"_s);
    QVERIFY(!page.findChild<QPushButton *>(u"sceneDiffUpdate"_s)->isEnabled());
}

void TestSceneDiffView::deletedSceneIsNotFound()
{
    SceneDiffView &page = open("sc");
    // isVisible() is true only if the parents are visible as well, which is why open() shows the
    // page.
    QVERIFY(!page.findChild<QWidget *>(u"sceneDiffNotFound"_s)->isVisible());
    // Deleted on the bridge, not through the model, so the page has to learn of it from the
    // connection; that takes time, hence the retrying check.
    QVERIFY(m_home.bridge->sim->deleteResource(u"scene"_s, u"sc"_s));
    QTRY_VERIFY(page.findChild<QWidget *>(u"sceneDiffNotFound"_s)->isVisible());
    QVERIFY(!page.findChild<QPushButton *>(u"sceneDiffRecall"_s)->isVisible());
}

VRK_TEST_MAIN(TestSceneDiffView)
#include "TestSceneDiffView.moc"
