/*
 * Drives a room page's scene card through saving the current light state, from opening the sheet
 * to the banner left on the page. The simulated bridge and its connection serve the whole run,
 * while the model world is rebuilt for each data row. The answer to the sheet's write comes in
 * through the event loop, so the test turns the loop and steps the fixture's clock until the model
 * holds the expected banner. It then checks that the sheet has gone and that the banner widget
 * shows the same text.
 */
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "bridge-sim/EventPacing.h"
#include "features/rooms/HomeScenesCard.h"
#include "features/scenes/SceneBanner.h"
#include "features/scenes/SceneScreens.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneCreateScreens.h"
#include "features/scenes/create/SceneCreateSheets.h"
#include "pellanor/model/HueGroup.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

// The scene sheets a room page opens: what they made is confirmed on the page once the sheet has gone.
class TestRoomSceneSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveCurrentConfirmsTheNameMade_data();
    void saveCurrentConfirmsTheNameMade();

private:
    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    ScreenRegistry m_registry; // the scene sheets the card opens
};

void TestRoomSceneSheets::initTestCase()
{
    registerSceneScreens(m_registry);
    registerSceneCreateScreens(m_registry);
    QVERIFY(m_home.start());
}

void TestRoomSceneSheets::cleanupTestCase()
{
    m_home.stop();
}

void TestRoomSceneSheets::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    m_home.bridge->sim->clearRequests();
    // Set again before each row, because the simulated bridge outlives the row and keeps its
    // settings.
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestRoomSceneSheets::cleanup()
{
    m_world.reset();
    testsupport::drainPostedEvents();
}

void TestRoomSceneSheets::saveCurrentConfirmsTheNameMade_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");
    QTest::newRow("empty") << QString() << u"Scene"_s;
    QTest::newRow("blank") << u"   "_s << u"Scene"_s;
    // The typed name has 36 characters and the made one 32. The cut falls right after "with a ",
    // so the trailing space belongs to the expected name.
    QTest::newRow("long") << u"An evening by the window with a book"_s << u"An evening by the window with a "_s;
}

void TestRoomSceneSheets::saveCurrentConfirmsTheNameMade()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    const auto bedroom = m_home.connection->room("rb");
    QVERIFY(bedroom);
    QWidget page;
    auto *card = new HomeScenesCard(
        ScreenContext { *m_home.connection, *m_world->model, m_home.clock, m_world->settings, &m_registry }, *bedroom,
        &page);
    page.resize(720, 420);
    card->resize(720, 420);
    page.show();
    card->presentSheet(SceneSheet { .kind = SceneSheet::Kind::saveCurrent, .id = "rb" });
    // A QPointer turns null if the dialog is deleted, so the check after closing can accept either
    // a deleted sheet or a hidden one without touching freed memory.
    QPointer<QDialog> sheet = card->sceneSheet();
    QVERIFY(sheet);
    auto *form = sheet->findChild<SceneSaveCurrentSheet *>();
    QVERIFY(form);
    form->nameField()->setText(typed);
    form->saveButton()->click();
    const QString banner = u"Created \u201C"_s + made + u"\u201D"_s;
    QVERIFY(QTest::qWaitFor([&] {
        // The fixture's clock moves when it is told to, so each poll pushes it on by 50 ms while
        // qWaitFor runs the event loop.
        m_home.clock.advance(std::chrono::milliseconds(50));
        return card->scenesModel().banner() == banner;
    }));
    QVERIFY(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }));
    auto *shown = card->findChild<SceneBanner *>();
    QVERIFY(shown && shown->isVisible() && !shown->isFailure());
    QCOMPARE(shown->text(), banner);
    if (typed.isEmpty()) {
        // The banner's motion is brought to its end before the picture is taken.
        shown->finishMotion();
        vrktest::saveShot(page, u"scenes-room-card-banner"_s);
    }
}

VRK_TEST_MAIN(TestRoomSceneSheets)
#include "TestRoomSceneSheets.moc"
