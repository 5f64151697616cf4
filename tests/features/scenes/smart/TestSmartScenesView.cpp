/*
 * Runs the smart scene list, timeline and detail page against a simulated bridge and checks both
 * what the widgets show and what they send. One bridge connection, seeded once from JSON, serves
 * the whole run, while each test gets a fresh model and profile. A user action goes from a widget
 * to the model's banner or route and on to the bridge as a write; the bridge's event then updates
 * the widgets, which the tests wait for by polling. Changes made on the bridge carry over from one
 * test to the next, so the order of the tests matters.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "bridge-sim/EventPacing.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/smart/SmartScenesView.h"
#include "pellanor/model/SmartScene.h"
#include "shared/EmptyState.h"
#include "shared/PowerToggle.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/PageTexts.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// The scenes home with a geolocation (sunset 18:32) and two smart scenes: "Natural light" in the Bedroom, every
// day 07:00 Concentrate, sunset and 22:30 Relax, inactive; an unnamed one in the Attic on weekdays, its slots stored
// out of order, running its first slot on Monday with 2.5 s transitions.
QByteArray smartHome()
{
    // Text that fails to parse would yield an empty array here rather than an error, so a typo in
    // either JSON block shows up only as missing resources in the tests.
    QJsonArray resources = QJsonDocument::fromJson(scenestest::home).array();
    // The group and target ids refer to resources of the base home, except "gone", which matches
    // no scene and gives detailPage its row without a scene name. The second entry has no
    // metadata, so its card and page must fall back to a general name.
    const char *extra = R"([
        {"id": "geo", "type": "geolocation", "is_configured": true, "sun_today": {"sunset_time": "18:32:00"}},
        {"id": "ss1", "type": "smart_scene", "metadata": {"name": "Natural light"}, "group": {"rid": "rb", "rtype": "room"},
         "week_timeslots": [{"recurrence": ["monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"],
            "timeslots": [{"start_time": {"kind": "time", "time": {"hour": 7, "minute": 0}}, "target": {"rid": "sc", "rtype": "scene"}},
                          {"start_time": {"kind": "sunset"}, "target": {"rid": "sb", "rtype": "scene"}},
                          {"start_time": {"kind": "time", "time": {"hour": 22, "minute": 30}}, "target": {"rid": "sb", "rtype": "scene"}}]}],
         "state": "inactive"},
        {"id": "ss2", "type": "smart_scene", "group": {"rid": "ra", "rtype": "room"},
         "week_timeslots": [{"recurrence": ["monday", "tuesday", "wednesday", "thursday", "friday"],
            "timeslots": [{"start_time": {"kind": "time", "time": {"hour": 19, "minute": 0}}, "target": {"rid": "gone", "rtype": "scene"}},
                          {"start_time": {"kind": "time", "time": {"hour": 6, "minute": 45}}, "target": {"rid": "sa", "rtype": "scene"}}]}],
         "transition_duration": 2500, "active_timeslot": {"timeslot_id": 0, "weekday": "monday"}, "state": "active"}
    ])";
    for (const QJsonValue &value : QJsonDocument::fromJson(extra).array()) {
        resources.append(value);
    }
    return QJsonDocument(resources).toJson(QJsonDocument::Compact);
}

}

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared, with init and cleanup around each test.
class TestSmartScenesView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Tests up to detailPage need both smart scenes on the bridge. The two delete tests must stay
    // last and in this order: the first removes ss2, the second expects ss1 alone and removes that
    // too.
    void cardsFollowTheBridge();
    void cardActions();
    void timelineGeometryAndHelp();
    void detailPage();
    void deleteFromThePage();
    void deleteFromTheListUntilEmpty();

private:
    // Returns false if the condition still doesn't hold when Qt's wait times out, so callers wrap
    // it in QVERIFY.
    bool settle(const std::function<bool()> &done);

    scenestest::LiveHome m_home;
    // Kept as a member because start() receives a bare pointer into these bytes, which therefore
    // stays valid after initTestCase returns.
    QByteArray m_seed;
    // Declared before the model, which is built on its settings: members are destroyed in reverse
    // order, so the model goes first.
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<ScenesModel> m_model;
};

void TestSmartScenesView::initTestCase()
{
    m_seed = smartHome();
    // If this check fails, Qt Test runs none of the test functions.
    QVERIFY(m_home.start(m_seed.constData()));
    m_home.bridge->sim->consequences().setEnabled(true); // activation follows recalls
}

void TestSmartScenesView::cleanupTestCase()
{
    m_home.stop();
}

void TestSmartScenesView::init()
{
    // Replacing the old profile is fine at this point because cleanup has already destroyed the
    // model that used its settings.
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_model = std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
    m_home.clock.advance(std::chrono::seconds(5));
    // Forgets the requests of earlier tests on the shared bridge; cardActions counts on starting
    // from zero.
    m_home.bridge->sim->clearRequests();
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestSmartScenesView::cleanup()
{
    // The model goes before the drain, so that events still queued at that point are handled now
    // and not in the middle of the next test.
    m_model.reset();
    testsupport::drainPostedEvents();
}

bool TestSmartScenesView::settle(const std::function<bool()> &done)
{
    // qWaitFor keeps handling events between checks, which lets the bridge's replies arrive. Every
    // check also moves the home's clock on by 20 ms, so clock time passes per check and not with
    // real time.
    return QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return done();
    });
}

void TestSmartScenesView::cardsFollowTheBridge()
{
    SmartScenesListView list(*m_model, *m_home.connection);
    list.resize(760, 560);
    list.show();
    QVERIFY(!list.showsEmptyState());
    const auto cards = list.cards();
    QCOMPARE(cards.size(), std::size_t(2));
    QCOMPARE(cards[0]->smartSceneID(), std::string("ss1")); // by name: "Natural light", "Smart scene"
    // ss2 is stored without a name, so its card shows the general one, and that name also places
    // it after "Natural light".
    QCOMPARE(cards[1]->findChild<QLabel *>(u"smartSceneName"_s)->text(), u"Smart scene"_s);
    QCOMPARE(cards[1]->findChild<QLabel *>(u"smartSceneGroup"_s)->text(), u"Attic"_s);
    QVERIFY(!cards[0]->toggle()->isOn());
    QVERIFY(cards[1]->toggle()->isOn());
    QCOMPARE(cards[0]->menuTitles().first(), u"Activate"_s);
    QCOMPARE(cards[1]->menuTitles(), (QStringList { u"Deactivate"_s, u"Edit\u2026"_s, u"-"_s, u"Delete\u2026"_s }));
    VERIFY_NO_CLIPPED_TEXT(list);
    vrktest::saveShot(list, u"smart-scenes-list"_s);

    // Switching on asks the bridge and says so at once; the card turns on with the bridge's event.
    emit cards[0]->toggle()->toggleRequested(true);
    QCOMPARE(m_model->banner(), u"Activated \u201CNatural light\u201D"_s);
    QVERIFY(!list.cards()[0]->toggle()->isOn());
    const QStringList writes = m_home.writesAfter(1);
    QCOMPARE(writes.first(), uR"(smart_scene/ss1 {"recall":{"action":"activate"}})"_s);
    // The cards are fetched anew on every check, and the test for an empty list comes first so
    // that a moment without cards counts as "not yet" instead of indexing past the end.
    QVERIFY(settle([&] { return !list.cards().empty() && list.cards()[0]->toggle()->isOn(); }));
    QCOMPARE(list.cards()[0]->menuTitles().first(), u"Deactivate"_s);

    // The menu entry is picked by its title and has to lead to the same kind of result as the
    // switch: the banner at once, the card's state after the bridge's event.
    list.cards()[0]->contextAction(u"Deactivate"_s);
    QCOMPARE(m_model->banner(), u"Deactivated \u201CNatural light\u201D"_s);
    QVERIFY(settle([&] { return !list.cards().empty() && !list.cards()[0]->toggle()->isOn(); }));
}

void TestSmartScenesView::cardActions()
{
    SmartScenesListView list(*m_model, *m_home.connection);
    list.resize(760, 560);
    list.show();
    SmartSceneCard *card = list.cards()[1];
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 4));
    QCOMPARE(m_model->path().back(), (SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "ss2", .file = {} }));
    card->contextAction(u"Edit\u2026"_s);
    QCOMPARE(m_model->path().back(), (SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = "ss2", .file = {} }));
    card->contextAction(u"Delete\u2026"_s);
    // The menu entry only records the id as pending and opens the question; the pending id must be
    // gone again once the question is dismissed.
    QCOMPARE(m_model->pendingSmartDelete(), std::optional<std::string>("ss2"));
    QVERIFY(list.confirmation());
    QCOMPARE(list.confirmation()->text(), u"Delete \u201CSmart scene\u201D?"_s);
    list.confirmation()->reject(); // dismissed: nothing is sent
    QVERIFY(settle([&] { return !m_model->pendingSmartDelete(); }));
    // The count began at init, so it also shows that opening the page and the editor sent nothing.
    QCOMPARE(m_home.bridge->sim->requests().size(), 0);
    QCOMPARE(list.cards().size(), std::size_t(2));
}

void TestSmartScenesView::timelineGeometryAndHelp()
{
    // A segment starts at its minute's share of the bar and leaves a point to the next; an empty one is a sliver.
    QCOMPARE(SmartSceneTimeline::segmentRect(1440, 26, 720, 1440), QRectF(720, 0, 719, 26));
    QCOMPARE(SmartSceneTimeline::segmentRect(1440, 8, 600, 600), QRectF(600, 0, 1, 8));

    SmartSceneTimeline timeline(*m_home.connection, false);
    // Reads the scene from the live connection, so ss1 must still exist when this test runs.
    const auto smart = m_home.connection->bucket(pellanor::ResourceType::smartScene).decoded<pellanor::SmartScene>("ss1");
    timeline.set(*smart->weekTimeslots, std::string("monday"), 1);
    // The label column takes 38 and the bar gets 1440, so an x of 38 + n points at minute n of the
    // day.
    timeline.resize(38 + 1440, timeline.sizeHint().height());
    // Monday's bar: the carry-over of Relax until 07:00, Concentrate, Relax at the sunset (18:32).
    const int monday = 12 + 6 + 13;
    // Minute 100 lies before the first slot at 07:00 (7 × 60 = 420), so the scene comes from
    // Sunday's last slot at 22:30. The help gives the segment's start on this day, 0, and not
    // 22:30.
    QCOMPARE(timeline.helpAt(QPoint(38 + 100, monday)), SmartSceneWeek::clock(0) + u" \u2013 Relax"_s);
    QCOMPARE(timeline.helpAt(QPoint(38 + 500, monday)), SmartSceneWeek::clock(420) + u" \u2013 Concentrate"_s);
    // Sunset at 18:32 is minute 18 × 60 + 32 = 1112 and the next slot is at 1350, so minute 1200
    // falls in the sunset segment.
    QCOMPARE(timeline.helpAt(QPoint(38 + 1200, monday)), SmartSceneWeek::clock(1112) + u" \u2013 Relax"_s);
    QCOMPARE(timeline.helpAt(QPoint(10, monday)), QString()); // the label column
}

void TestSmartScenesView::detailPage()
{
    SmartSceneDetailView page("ss2", *m_model, *m_home.connection);
    page.resize(900, 700);
    page.show();
    QVERIFY(!page.isNotFound());
    // The stored transition is 2500 ms; the subtitle shows whole seconds and drops the half.
    QCOMPARE(page.subtitle()->text(), u"Attic \u00B7 Active \u00B7 2 s transitions"_s);
    QCOMPARE(page.activateButton()->text(), u"Deactivate"_s);
    QStringList rows;
    for (QWidget *row : page.findChildren<QWidget *>(u"smartSceneSlot"_s)) {
        rows << row->findChild<QLabel *>(u"smartSceneSlotTime"_s)->text() + u" "_s
                + row->findChild<QLabel *>(u"smartSceneSlotScene"_s)->text();
    }
    // Stored order, and a scene that is gone keeps its row under the type's name.
    QCOMPARE(rows, (QStringList { SmartSceneWeek::clock(1140) + u" Scene"_s, SmartSceneWeek::clock(405) + u" Read"_s }));
    QCOMPARE(page.findChild<SceneEditorSection *>(u"smartSceneDays"_s)->titleLabel()->text(), u"Weekdays"_s);
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"smart-scene-page"_s);

    page.activateButton()->click();
    QCOMPARE(m_model->banner(), u"Deactivated \u201CSmart scene\u201D"_s);
    QCOMPARE(m_home.writesAfter(1).first(), uR"(smart_scene/ss2 {"recall":{"action":"deactivate"}})"_s);
    // A check made while the page has no subtitle label counts as "not yet" instead of
    // dereferencing null.
    QVERIFY(settle([&] { return page.subtitle() && page.subtitle()->text() == u"Attic \u00B7 Inactive \u00B7 2 s transitions"_s; }));
    QCOMPARE(page.activateButton()->text(), u"Activate"_s);

    // Not found still has its one way out, and it leaves the page.
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "nope", .file = {} } });
    SmartSceneDetailView missing("nope", *m_model, *m_home.connection);
    QVERIFY(missing.isNotFound());
    // With no scene to delete, no message box is created and the call returns null.
    QVERIFY(!missing.askToDelete());
    missing.resize(760, 480);
    missing.show();
    QToolButton *back = nullptr;
    for (QToolButton *button : missing.findChildren<QToolButton *>()) {
        // isVisible is true only once the window itself is shown, so the search has to come after
        // show().
        if (button->isVisible() && button->text() == u"Back"_s) {
            back = button;
        }
    }
    QVERIFY(back);
    VERIFY_NO_CLIPPED_TEXT(missing);
    vrktest::saveShot(missing, u"scenes-smart-not-found"_s);
    back->click();
    QVERIFY(m_model->path().empty());
}

void TestSmartScenesView::deleteFromThePage()
{
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "ss2", .file = {} } });
    SmartSceneDetailView page("ss2", *m_model, *m_home.connection);
    page.show();
    // A refused delete is reported and changes nothing.
    m_home.bridge->sim->refuseNextWrites(500);
    // The connection outlives the single tests and may hold earlier errors, so the check is for
    // one more than before and not for a total of one.
    const std::size_t errors = m_home.connection->recentErrors().size();
    QMessageBox *box = page.askToDelete();
    QCOMPARE(box->text(), u"Delete \u201CSmart scene\u201D?"_s);
    box->findChild<QPushButton *>(u"confirmSmartSceneDelete"_s)->click();
    QVERIFY(settle([&] { return m_home.connection->recentErrors().size() == errors + 1; }));
    QCOMPARE(m_home.connection->recentErrors().back().context, u"Delete smart scene"_s);
    // The model is new for this test, so an empty banner means that no success was announced.
    QCOMPARE(m_model->banner(), QString());
    QCOMPARE(m_model->path().size(), std::size_t(1));

    // Asking again on the same page must work after a refusal. The refusal was used up by the
    // first attempt, so this delete goes through, closes the route and then turns the page into
    // its not-found state.
    page.askToDelete()->findChild<QPushButton *>(u"confirmSmartSceneDelete"_s)->click();
    QVERIFY(settle([&] { return m_model->path().empty(); }));
    QCOMPARE(m_model->banner(), u"Deleted smart scene"_s);
    QVERIFY(settle([&] { return page.isNotFound(); }));
}

void TestSmartScenesView::deleteFromTheListUntilEmpty()
{
    SmartScenesListView list(*m_model, *m_home.connection);
    list.resize(760, 560);
    list.show();
    QVERIFY(settle([&] { return list.cards().size() == 1; })); // the previous case deleted one
    // The page of another smart scene stays on top.
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "other", .file = {} } });
    list.cards()[0]->contextAction(u"Delete\u2026"_s);
    QCOMPARE(list.confirmation()->text(), u"Delete \u201CNatural light\u201D?"_s);
    list.confirmation()->findChild<QPushButton *>(u"confirmSmartSceneDelete"_s)->click();
    QVERIFY(settle([&] { return list.showsEmptyState(); }));
    QCOMPARE(m_model->pendingSmartDelete(), std::nullopt);
    QCOMPARE(m_model->banner(), u"Deleted smart scene"_s);
    // Deleting ss1 leaves the route to "other" alone, whereas deleteFromThePage expects the route
    // to be removed when it shows the deleted scene itself.
    QCOMPARE(m_model->path().size(), std::size_t(1));
    QVERIFY(!m_home.connection->bucket(pellanor::ResourceType::smartScene).find("ss1"));

    // The example day is a picture: it paints its legend and has no parts a reader would step through.
    QWidget *example = list.findChild<QWidget *>(u"smartScenesExampleDay"_s);
    QVERIFY(example->findChildren<QWidget *>().isEmpty());
    QStringList legend;
    // The legend has no labels to query, so its words are collected from what the widget paints,
    // and the comparison below also fixes their order.
    for (const vrktest::PageText &text : vrktest::paintedTexts(*example)) {
        legend << text.text;
    }
    QCOMPARE(legend.join(u' '), u"07:00 Energise Sunset Relax 22:30 Nightlight"_s);
    auto *empty = list.findChild<SmartScenesEmptyState *>();
    QStringList shown;
    for (const vrktest::PageText &text : vrktest::pageTexts(*empty)) {
        shown << text.text;
    }
    for (const QString &text : { u"Lights that follow your day"_s,
             u"A smart scene moves a room between scenes at set times or at sunset. Once it's on, the bridge runs it "
             u"by itself, even when your computer is off."_s,
             u"New Smart Scene\u2026"_s }) {
        // Only the presence of each text is checked, so further texts and their order don't
        // matter; a failure names the missing one.
        QVERIFY2(shown.contains(text), qPrintable(text));
    }
    VERIFY_NO_CLIPPED_TEXT(list);
    vrktest::saveShot(list, u"smart-scenes-empty"_s);
    // Clears the leftover "other" route, so the last entry checked below can only come from the
    // button. The empty id asks the editor for a new scene, where editing a card passed "ss2".
    m_model->setPath({});
    list.findChild<SmartScenesEmptyState *>()->createButton()->click();
    QCOMPARE(m_model->path().back(), (SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = {}, .file = {} }));
}

// The moc file included after this is needed because the Q_OBJECT class is defined in a source
// file; without it the class's meta-object code would be missing at link time.
VRK_TEST_MAIN(TestSmartScenesView)
#include "TestSmartScenesView.moc"
