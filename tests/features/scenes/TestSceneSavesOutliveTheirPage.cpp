/*
 * Starts a write from each of four pages, destroys the page while the simulated bridge still holds
 * its answer back, and then waits for the confirmation. The banner is read from the scenes model,
 * which outlives the page, and the write is looked up among the requests the bridge recorded. The
 * home is shared by all rows; each row gets a profile and a model of its own, with the bridge's
 * delays and request record reset around it.
 */
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "ScenesFixture.h"
#include "bridge-sim/EventPacing.h"
#include "features/scenes/SceneCreateSheets.h"
#include "features/scenes/SceneEditorView.h"
#include "features/scenes/ScenePaletteComposer.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/model/HueScene.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

// Each page that writes a scene, closed while the bridge answers: the write still lands and is confirmed.
class TestSceneSavesOutliveTheirPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageClosedMidFlight_data();
    void pageClosedMidFlight();

private:
    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    // Works on the profile's settings, so it has to go first: cleanup drops it before the next
    // init replaces the profile.
    std::unique_ptr<ScenesModel> m_model;
};

void TestSceneSavesOutliveTheirPage::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneSavesOutliveTheirPage::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneSavesOutliveTheirPage::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_model = std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
    m_home.clock.advance(std::chrono::seconds(5));
    // Leaves only this row's writes on record, so a match can't come from an earlier page.
    m_home.bridge->sim->clearRequests();
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestSceneSavesOutliveTheirPage::cleanup()
{
    // Put back here because cleanup also runs when a check fails half-way, so a slow bridge isn't
    // passed on to the next row.
    m_home.bridge->sim->setResponseDelay(0);
    m_model.reset();
    testsupport::drainPostedEvents();
}

void TestSceneSavesOutliveTheirPage::pageClosedMidFlight_data()
{
    QTest::addColumn<QString>("page");
    // The path tells the two kinds of write apart: a bare "scene" makes a new one, while
    // "scene/sa" changes the scene with that id.
    QTest::addColumn<QString>("write"); // the start of the write that must land
    QTest::addColumn<QString>("banner");
    QTest::newRow("save current state") << u"saveCurrent"_s << u"scene {"_s << u"Created \u201CEvening glow\u201D"_s;
    QTest::newRow("duplicate") << u"duplicate"_s << u"scene {"_s << u"Created \u201CRead copy\u201D"_s;
    QTest::newRow("scene editor") << u"editor"_s << u"scene/sa {"_s << u"Saved \u201CRead\u201D"_s;
    QTest::newRow("palette composer") << u"composer"_s << u"scene {"_s << u"Created \u201CZone mix\u201D"_s;
}

void TestSceneSavesOutliveTheirPage::pageClosedMidFlight()
{
    QFETCH(QString, page);
    QFETCH(QString, write);
    QFETCH(QString, banner);
    // The two sheets live in the dialog and the two pages in the pointer below, so resetting both
    // closes whichever was opened.
    auto dialog = std::make_unique<QDialog>();
    std::unique_ptr<QWidget> shown;
    // Keeps the answer away long enough for the page to be destroyed first. The busy check in each
    // branch confirms that the write is still open then.
    m_home.bridge->sim->setResponseDelay(80);
    if (page == u"saveCurrent"_s) {
        auto *sheet = new SceneSaveCurrentSheet(*dialog, std::string("rb"), *m_model, *m_home.connection, dialog.get());
        sheet->nameField()->setText(u"Evening glow"_s);
        sheet->save();
        QVERIFY(sheet->isBusy());
    } else if (page == u"duplicate"_s) {
        auto *sheet = new SceneDuplicateSheet(*dialog, "sa", *m_model, *m_home.connection, dialog.get());
        sheet->duplicate();
        QVERIFY(sheet->isBusy());
    } else if (page == u"editor"_s) {
        m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::edit, .id = "sa", .file = nullptr } });
        auto editor = std::make_unique<SceneEditorView>("sa", *m_model, *m_home.connection, nullptr);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->save(true);
        QVERIFY(editor->isSaving());
        shown = std::move(editor);
    } else {
        auto composer = std::make_unique<ScenePaletteComposer>(*m_model, *m_home.connection);
        composer->setColors({ { 0.6, 0.35 }, { 0.2, 0.1 } });
        composer->setGroupID(std::string("zu"));
        composer->setName(u"Zone mix"_s);
        // Without a recall the new scene's creation is what this row is about.
        composer->setRecallAfter(false);
        composer->create();
        QVERIFY(composer->isBusy());
        shown = std::move(composer);
    }
    shown.reset(); // the page goes while its write is on the way
    dialog.reset();
    // Two kinds of time have to pass: waiting turns the event loop for the answer to arrive, and
    // each poll moves the manual clock for anything timed by it.
    QVERIFY(QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return m_model->banner() == banner;
    }));
    const QStringList writes = vrktest::recordedWrites(m_home.bridge->sim, 4);
    // Other writes may be on record too, so one with the right start is enough; on failure the
    // whole list is printed.
    QVERIFY2(std::any_of(writes.begin(), writes.end(), [&](const QString &each) { return each.startsWith(write); }),
        qPrintable(writes.join(u'\n')));
}

VRK_TEST_MAIN(TestSceneSavesOutliveTheirPage)
#include "TestSceneSavesOutliveTheirPage.moc"
