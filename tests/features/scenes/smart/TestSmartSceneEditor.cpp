/*
 * Tests the smart scene editor at three levels: the plain functions of SmartSceneEditing, the
 * controls of SmartSceneEditorView, and saving against a simulated bridge. A draft is seeded or
 * loaded, changed, checked by issues() and turned into a JSON body, and a SmartSceneSaveJob sends
 * that body and, where needed, a second write that recalls the scene. The tests read the recorded
 * writes, the model's banner and path, and the connection's errors. One bridge serves all tests,
 * so init() clears its requests each time, and waits go through settle(), which moves the home's
 * clock forward.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "bridge-sim/EventPacing.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/smart/SmartSceneDraft.h"
#include "features/scenes/smart/SmartSceneEditorView.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/SmartScene.h"
#include "shared/TimeMenu.h"
#include "support/ClippedText.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;

namespace
{

// Only id and name are filled in. The metadata has to be given a value before its name can be set.
pellanor::HueScene scene(const char *id, const char *name)
{
    pellanor::HueScene made;
    made.id = id;
    made.metadata = pellanor::HueMetadata {};
    made.metadata->name = std::string(name);
    return made;
}

std::vector<pellanor::HueScene> scenes(std::initializer_list<const char *> names)
{
    std::vector<pellanor::HueScene> made;
    for (const char *name : names) {
        made.push_back(scene(name, name)); // the name is the id, for reading the results
    }
    return made;
}

// Writes each slot as "when=scene", such as "1140=sb" or "sunset=sc", with a dash for no scene. A
// sunset slot's stored minutes do not show here, so tests that care about them read them directly.
QStringList slotTexts(const SmartSceneDaySet &day)
{
    QStringList texts;
    for (const SmartSceneSlot &slot : day.timeslots) {
        texts << (slot.sunset ? u"sunset"_s : QString::number(slot.minutes)) + u"="_s
                + QString::fromStdString(slot.sceneID.value_or("-"));
    }
    return texts;
}

// A set, so the order in which days were added or stored makes no difference when it is compared.
std::set<std::string> weekdays()
{
    return { "monday", "tuesday", "wednesday", "thursday", "friday" };
}

// The home with a smart scene "Evening" in the Bedroom: weekdays at 19:00 Relax, active, 1.5 s transitions.
QByteArray editorHome()
{
    QJsonArray resources = QJsonDocument::fromJson(scenestest::home).array();
    // Friday is listed twice and the second timeslot has no time on purpose: loading() checks that
    // the day is kept once and that the slot reads as 18:00.
    resources.append(QJsonDocument::fromJson(R"({"id": "se", "type": "smart_scene", "metadata": {"name": "Evening"},
        "group": {"rid": "rb", "rtype": "room"}, "transition_duration": 1500, "state": "active",
        "week_timeslots": [{"recurrence": ["monday", "tuesday", "wednesday", "thursday", "friday", "friday"],
          "timeslots": [{"start_time": {"kind": "time", "time": {"hour": 19, "minute": 0}},
                         "target": {"rid": "sb", "rtype": "scene"}},
                        {"start_time": {"kind": "time"}, "target": {"rid": "sc", "rtype": "scene"}}]}]})")
                         .object());
    return QJsonDocument(resources).toJson(QJsonDocument::Compact);
}

// The controls of the timeslot row at `index` (in the order drawn), used as a user would.
QWidget *slotRowAt(QWidget &page, int index)
{
    int seen = 0;
    for (QWidget *row : page.findChildren<QWidget *>(u"smartSceneSlotRow"_s)) {
        // The index moves on only for visible rows, as && skips seen++ for the others.
        // isVisibleTo() asks whether a row would show with its page, so the page itself need not
        // be on screen. Null means there are fewer rows than asked for.
        if (row->isVisibleTo(&page) && seen++ == index) {
            return row;
        }
    }
    return nullptr;
}

testsupport::ControlUse slotStartsAt(int index, int minutes)
{
    // The row is looked up when the use is carried out and not when it is made, so it finds the
    // row that stands then. The values are captured by copy, as the lambda outlives this call.
    return [=](QWidget &page) {
        QWidget *row = slotRowAt(page, index);
        // A failed QVERIFY leaves only this lambda; the failure is recorded, but the calling test
        // goes on.
        QVERIFY(row);
        auto *time = row->findChild<TimeMenu *>();
        QVERIFY(time);
        time->setMinutes(minutes);
        // Emitted by hand to report the new time as an edit by the user.
        emit time->minutesEdited(minutes);
    };
}

testsupport::ControlUse slotPicks(int index, const QString &popup, int entry)
{
    return [=](QWidget &page) {
        QWidget *row = slotRowAt(page, index);
        QVERIFY(row);
        auto *menu = row->findChild<QComboBox *>(popup);
        // An entry beyond the end would quietly select nothing, so the range is checked first.
        QVERIFY(menu && entry < menu->count());
        menu->setCurrentIndex(entry);
        // QComboBox sends activated() only for a user's choice and not for setCurrentIndex(), so
        // it is emitted here.
        emit menu->activated(entry);
    };
}

// The row's scene menu set to the room's other scene.
testsupport::ControlUse otherScene(int index)
{
    return [=](QWidget &page) {
        QWidget *row = slotRowAt(page, index);
        QVERIFY(row);
        auto *menu = row->findChild<QComboBox *>(u"slotScene"_s);
        QVERIFY(menu);
        for (int entry = 0; entry < menu->count(); ++entry) {
            // Entries without data are passed over, and so is the one already chosen. The first
            // that is left is picked, and the use fails if there is none.
            if (entry != menu->currentIndex() && menu->itemData(entry).isValid()) {
                menu->setCurrentIndex(entry);
                emit menu->activated(entry);
                return;
            }
        }
        QFAIL("no other scene");
    };
}
}

class TestSmartSceneEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void transitions();
    void seeding_data();
    void seeding();
    void issuesInOrder();
    void addingSlotsAndDays();
    void bodies();
    void loading();
    void createOnTheBridge();
    void updateRecallsOnlyWhenTheStateDiffers();
    void nameAndActivationAreReadWhenTheSaveEnds();
    void slotControlsActOnWhatStands_data();
    void slotControlsActOnWhatStands();
    void saveOutlivesItsPage_data();
    void saveOutlivesItsPage();
    void aSaveRefusedAfterThePageWentIsTold();

private:
    bool settle(const std::function<bool()> &done);
    JSONValue posted(const QString &prefix);

    scenestest::LiveHome m_home;
    // Kept as a member because start() is given a bare pointer into it, which thus stays valid
    // while the home runs.
    QByteArray m_seed;
    // Declared before the model, which is built on its settings, so it is destroyed after the
    // model.
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<ScenesModel> m_model;
};

void TestSmartSceneEditor::initTestCase()
{
    m_seed = editorHome();
    QVERIFY(m_home.start(m_seed.constData()));
}

void TestSmartSceneEditor::cleanupTestCase()
{
    m_home.stop();
}

void TestSmartSceneEditor::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_model = std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
    m_home.clock.advance(std::chrono::seconds(5));
    // The home is shared, so without this the writes of an earlier test would be counted in this
    // one.
    m_home.bridge->sim->clearRequests();
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestSmartSceneEditor::cleanup()
{
    // The profile stays until the next init() replaces it; by then the model that uses its
    // settings is gone.
    m_model.reset();
    testsupport::drainPostedEvents();
}

bool TestSmartSceneEditor::settle(const std::function<bool()> &done)
{
    // The clock stands still unless a test moves it, so each poll advances it by 20 ms before
    // asking. The result is false if the condition has not come true when the wait runs out.
    return QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return done();
    });
}

JSONValue TestSmartSceneEditor::posted(const QString &prefix)
{
    // A recorded write is its path, a space and the JSON body. The prefix "smart_scene " with its
    // space therefore finds a create and skips an update, which starts with "smart_scene/se ". The
    // first match counts, and an empty value means none was found.
    for (const QString &write : m_home.writesAfter(1)) {
        if (write.startsWith(prefix)) {
            return *JSONValue::parse(write.mid(prefix.size()).toStdString());
        }
    }
    return {};
}

void TestSmartSceneEditor::transitions()
{
    // Minutes are not carried into hours: 3600 s reads "60 min". Seconds follow the minutes only
    // when some are left over, as in 90 s.
    const std::vector<std::pair<int, QString>> labels { { 0, u"instant"_s }, { 45, u"45 s"_s }, { 60, u"1 min"_s },
        { 90, u"1 min 30 s"_s }, { 3600, u"60 min"_s } };
    for (const auto &[seconds, label] : labels) {
        QCOMPARE(SmartSceneEditing::transitionLabel(seconds), label);
    }
    // 5 s steps below a minute, 30 s from it, chosen from the value before each step.
    const std::vector<std::tuple<int, int, int>> steps { { 55, 1, 60 }, { 60, 1, 90 }, { 60, -1, 30 }, { 30, -1, 25 },
        { 0, -1, 0 }, { 3590, 1, 3600 }, { 50, 3, 90 } };
    for (const auto &[from, by, to] : steps) {
        QCOMPARE(SmartSceneEditing::steppedTransition(from, by), to);
    }
    SmartSceneTransitionBox box;
    box.setValue(55);
    box.stepBy(1);
    QCOMPARE(box.value(), 60);
    QCOMPARE(box.text(), u"Transition: 1 min"_s); // one label, as a stepper's
    // Up from 55 was a step of 5, but down from 60 is a step of 30, so the two do not cancel out.
    box.stepBy(-1);
    QCOMPARE(box.value(), 30);
}

void TestSmartSceneEditor::seeding_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // The three seeded slots are 420 (7:00), sunset and 1350 (22:30), each given the scene whose
    // name suits it.
    QTest::newRow("keywords") << QStringList { u"Bright"_s, u"Nightlight"_s, u"Relax"_s }
                              << QStringList { u"420=Bright"_s, u"sunset=Relax"_s, u"1350=Nightlight"_s };
    // "Bright" is taken for the morning although "Concentrate" stands first in the list.
    QTest::newRow("keyword priority over name order") << QStringList { u"Concentrate"_s, u"Bright"_s }
                                                      << QStringList { u"420=Bright"_s, u"sunset=Bright"_s,
                                                             u"1350=Bright"_s };
    QTest::newRow("one scene everywhere") << QStringList { u"Read"_s }
                                          << QStringList { u"420=Read"_s, u"sunset=Read"_s, u"1350=Read"_s };
    // With no telling names the first scene takes the morning and the second the other two slots.
    QTest::newRow("two scenes, fallbacks") << QStringList { u"Alpha"_s, u"Beta"_s }
                                           << QStringList { u"420=Alpha"_s, u"sunset=Beta"_s, u"1350=Beta"_s };
    QTest::newRow("energ in any case") << QStringList { u"ENERGIZE"_s, u"Warm glow"_s, u"Dim"_s }
                                       << QStringList { u"420=ENERGIZE"_s, u"sunset=Warm glow"_s, u"1350=Dim"_s };
    // The slots are made even with nothing to put in them; issues() then reports them as timeslots
    // without a scene.
    QTest::newRow("no scenes") << QStringList {} << QStringList { u"420=-"_s, u"sunset=-"_s, u"1350=-"_s };
}

void TestSmartSceneEditor::seeding()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    std::vector<pellanor::HueScene> list;
    for (const QString &name : names) {
        // Held in a local because scene() takes bare pointers, which must stay valid during the
        // call.
        const std::string text = name.toStdString();
        list.push_back(scene(text.c_str(), text.c_str()));
    }
    const auto days = SmartSceneEditing::seedDefaults(list);
    QCOMPARE(days.size(), std::size_t(1));
    // A seeded schedule takes all seven days, which leaves none for a second one.
    QCOMPARE(days[0].recurrence.size(), std::size_t(7));
    QCOMPARE(slotTexts(days[0]), expected);
    QCOMPARE(days[0].timeslots[1].minutes, 1080); // kept for "Time"
}

void TestSmartSceneEditor::issuesInOrder()
{
    SmartSceneDraft draft;
    // A space, a tab and a no-break space together still count as no name.
    draft.name = u" \t\u00A0"_s;
    draft.days = SmartSceneEditing::seedDefaults({});
    SmartSceneDaySet second;
    // Two sunset slots clash although their stored minutes, 600 and 700, differ. No days are set,
    // which gives this schedule its other issue.
    second.timeslots = { { .sunset = true, .minutes = 600, .sceneID = "a" }, { .sunset = true, .minutes = 700, .sceneID = "b" } };
    draft.days.push_back(second);
    // The second argument is the number of scenes to choose from. It is 0 here, yet the issue
    // about a room without scenes is not listed, as no group is chosen; it comes up below once one
    // is.
    QCOMPARE(SmartSceneEditing::issues(draft, 0),
        (QStringList { u"Choose a room or zone."_s, u"Give it a name."_s,
            u"Day schedule 1 has a timeslot without a scene."_s, u"Day schedule 2 has no days selected."_s,
            u"Day schedule 2 has two timeslots at the same time."_s }));
    draft.groupID = "rb";
    draft.name = u"\n"_s; // line breaks are not blank here
    draft.days = { second };
    draft.days[0].recurrence = { "monday" };
    draft.days[0].timeslots[1].sunset = false;
    draft.days[0].timeslots[1].minutes = 1080; // a clock time at the sunset is not the sunset
    QCOMPARE(SmartSceneEditing::issues(draft, 0), QStringList { u"This room has no scenes to schedule yet."_s });
    QCOMPARE(SmartSceneEditing::issues(draft, 2), QStringList {});
    // A draft with no day schedules at all raises no issue.
    draft.days.clear();
    QCOMPARE(SmartSceneEditing::issues(draft, 2), QStringList {});
}

void TestSmartSceneEditor::addingSlotsAndDays()
{
    const auto list = scenes({ "A", "B" });
    std::vector<SmartSceneDaySet> days = SmartSceneEditing::seedDefaults(list);
    // The seeded slots end at 1350 and no slot goes past 1410, so both new ones land there. Scenes
    // go by turns: with A and B the fourth slot gets B and the fifth A.
    SmartSceneEditing::addTimeslot(days[0], list);
    SmartSceneEditing::addTimeslot(days[0], list);
    QCOMPARE(slotTexts(days[0]).mid(3), (QStringList { u"1410=B"_s, u"1410=A"_s })); // capped at 23:30, scenes in turn
    SmartSceneDaySet empty;
    // The first slot of an empty schedule is at 540, 9:00, and has no scene when there is none to
    // choose.
    SmartSceneEditing::addTimeslot(empty, {});
    QCOMPARE(slotTexts(empty), QStringList { u"540=-"_s });

    days[0].recurrence = weekdays();
    // Weekdays and Saturday are now taken, so the schedule added next can only get Sunday.
    days.push_back({ .recurrence = { "saturday" }, .timeslots = {} });
    SmartSceneEditing::addDaySet(days, list);
    QCOMPARE(days.back().recurrence, std::set<std::string> { "sunday" });
    QCOMPARE(slotTexts(days.back()), QStringList { u"540=A"_s });
    QVERIFY(SmartSceneEditing::allDaysUsed(days));
    // The schedule's own day is left out: Saturday is missing from the result because days[1]
    // holds it.
    QCOMPARE(SmartSceneEditing::usedElsewhere(days, days[1].id),
        (std::set<std::string> { "monday", "tuesday", "wednesday", "thursday", "friday", "sunday" }));
}

void TestSmartSceneEditor::bodies()
{
    SmartSceneDraft draft;
    // Spaces around the name are removed first and the rest is then cut to 32 characters. The cut
    // can fall after a word, so the sent name ends in a space.
    draft.name = u"  A name that is far too long for the bridge  "_s;
    draft.transitionSeconds = 90;
    SmartSceneDaySet day;
    // "funday" is no day of the week and is left out of the body.
    day.recurrence = { "sunday", "monday", "funday" };
    // The slot without a scene is dropped. The sunset slot is placed by the sunset time passed in
    // and not by its own minutes, which are 0 here.
    day.timeslots = { { .sunset = false, .minutes = 1140, .sceneID = "s19" }, { .sunset = true, .minutes = 0, .sceneID = "sun" },
        { .sunset = false, .minutes = 0, .sceneID = std::nullopt }, { .sunset = false, .minutes = 1112, .sceneID = "same" } };
    draft.days = { day };
    const pellanor::ResourceRef room { .rid = "rb", .rtype = pellanor::ResourceType::room };

    // Sunset at 18:32: the sunset and the clock slot at 18:32 keep their order, both before 19:00.
    const JSONValue create = SmartSceneEditing::createBody(draft, room, 1112);
    // Parsed values are compared, so spacing does not matter. 90 s is sent as 90000 ms, and the
    // draft's unset activate becomes "deactivate".
    QCOMPARE(create, *JSONValue::parse(R"({
        "type": "smart_scene", "metadata": {"name": "A name that is far too long for "},
        "group": {"rid": "rb", "rtype": "room"}, "transition_duration": 90000, "recall": {"action": "deactivate"},
        "week_timeslots": [{"recurrence": ["monday", "sunday"], "timeslots": [
            {"start_time": {"kind": "sunset"}, "target": {"rid": "sun", "rtype": "scene"}},
            {"start_time": {"kind": "time", "time": {"hour": 18, "minute": 32, "second": 0}}, "target": {"rid": "same", "rtype": "scene"}},
            {"start_time": {"kind": "time", "time": {"hour": 19, "minute": 0, "second": 0}}, "target": {"rid": "s19", "rtype": "scene"}}]}]})"));
    // Sunset at 19:30: 19:00 goes first.
    draft.activate = true;
    // Line breaks alone pass issues() as a name, but the body carries "Scene" in their place.
    draft.name = u"\n\n"_s;
    draft.transitionSeconds = 0;
    const JSONValue update = SmartSceneEditing::updateBody(draft, 1170);
    // An update holds name, transition and week only. Type, group and recall are left to a create,
    // so a change of state needs a write of its own.
    QCOMPARE(update.asObject()->size(), std::size_t(3));
    QCOMPARE(*update.findPath("metadata/name"), JSONValue("Scene"));
    QCOMPARE(*update.findPath("transition_duration"), JSONValue(0));
    // With the sunset at 1170 the order is "same" at 1112, "s19" at 1140 and then the sunset,
    // which had been first above.
    QCOMPARE(*update.findPath("week_timeslots/0/timeslots/0/target/rid"), JSONValue("same"));
    QCOMPARE(*update.findPath("week_timeslots/0/timeslots/1/target/rid"), JSONValue("s19"));
    QCOMPARE(*SmartSceneEditing::createBody(draft, room, 1170).findPath("recall/action"), JSONValue("activate"));
    // The preview decodes what is sent.
    QVERIFY(update.find("week_timeslots")->decode<std::vector<pellanor::SmartScene::DayTimeslots>>());
}

void TestSmartSceneEditor::loading()
{
    const auto stored = m_home.connection->bucket(pellanor::ResourceType::smartScene).decoded<pellanor::SmartScene>("se");
    QVERIFY(stored);
    const SmartSceneDraft draft = SmartSceneEditing::load(*stored);
    QCOMPARE(draft.name, u"Evening"_s);
    QCOMPARE(draft.groupID, std::optional<std::string>("rb"));
    // The bridge holds 1500 ms; the draft counts whole seconds, and the half second is dropped.
    QCOMPARE(draft.transitionSeconds, 1);
    QVERIFY(draft.activate);
    QCOMPARE(draft.days.size(), std::size_t(1));
    QCOMPARE(draft.days[0].recurrence, weekdays());
    // Slots keep their stored order: 1140 stays ahead of 1080, as sorting is left to the body that
    // is sent.
    QCOMPARE(slotTexts(draft.days[0]), (QStringList { u"1140=sb"_s, u"1080=sc"_s })); // no time: 18:00

    SmartSceneEditorView page(std::string("se"), *m_model, *m_home.connection);
    QCOMPARE(page.draft().days.size(), std::size_t(1)); // never seeded
    QCOMPARE(page.transitionBox()->text(), u"Transition: 1 s"_s);
    QCOMPARE(page.saveButton()->text(), u"Save"_s);
}

void TestSmartSceneEditor::createOnTheBridge()
{
    m_model->setGroupFilter(std::string("zu"));
    {
        // A new smart scene starts with the group the gallery is filtered to. The block ends this
        // page before the next one is made.
        SmartSceneEditorView zoned(std::nullopt, *m_model, *m_home.connection);
        QCOMPARE(zoned.draft().groupID, std::optional<std::string>("zu"));
    }
    m_model->setGroupFilter(std::nullopt);
    // The editor's own route is on the path, so that the end of the save can be seen to replace
    // it.
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = {}, .file = {} } });
    SmartSceneEditorView page(std::nullopt, *m_model, *m_home.connection);
    page.resize(860, 760);
    page.show();
    // The day cards need not be there when the page is shown, so this waits for the one seeded
    // schedule.
    QVERIFY(settle([&] {
        const auto cards = page.findChildren<QWidget *>(u"smartSceneDaySet"_s);
        return cards.size() == 1 && cards.front()->isVisible();
    }));
    // The first room with scenes is the Attic: Read, then the nameless "Scene".
    QCOMPARE(page.draft().groupID, std::optional<std::string>("ra"));
    QCOMPARE(slotTexts(page.draft().days[0]), (QStringList { u"420=sa"_s, u"sunset=sn"_s, u"1350=sn"_s }));
    QVERIFY(page.issues().isEmpty());
    // The seeded schedule holds all seven days, so there is no day left to add.
    QVERIFY(!page.addDayButton()->isEnabled());
    testsupport::drainPostedEvents(); // the scroll area lays the new cards out
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"smart-scene-editor"_s);

    page.setGroupID(std::string("rb")); // a new smart scene is seeded for the room
    QCOMPARE(slotTexts(page.draft().days[0]), (QStringList { u"420=sc"_s, u"sunset=sb"_s, u"1350=sb"_s }));
    page.edit([](SmartSceneDraft &draft) { draft.activate = true; });
    // Made before the click and kept for both saves, so the refused one below brings its count to
    // 2.
    QSignalSpy finished(&page, &SmartSceneEditorView::saveFinished);
    QCOMPARE(page.findChild<QWidget *>(u"smartSceneForm"_s)->height(), 210);
    page.saveButton()->click();
    QVERIFY(page.isBusy());
    // While it saves the button shows the spinner alone, and takes no second click.
    QVERIFY(page.findChild<QWidget *>(u"smartSceneSaving"_s)->isVisible());
    QVERIFY(page.saveButton()->text().isEmpty());
    QVERIFY(!page.saveButton()->isEnabled());
    QVERIFY(settle([&] { return finished.count() == 1; }));
    QVERIFY(!page.findChild<QWidget *>(u"smartSceneSaving"_s)->isVisible());
    const JSONValue body = posted(u"smart_scene "_s);
    QCOMPARE(*body.findPath("recall/action"), JSONValue("activate"));
    QCOMPARE(*body.findPath("group/rid"), JSONValue("rb"));
    // Nobody has typed a name; this is the one a new draft comes with.
    QCOMPARE(*body.findPath("metadata/name"), JSONValue("Natural Light"));
    // The six are type, metadata, group, transition_duration, recall and week_timeslots. The
    // recall is part of the create, so no second write is needed.
    QCOMPARE(body.asObject()->size(), std::size_t(6));
    QCOMPARE(m_model->banner(), u"Created \u201CNatural Light\u201D"_s);
    QCOMPARE(m_model->tab(), ScenesTab::smart);
    // The path is still one page long, but that page is now the new smart scene, so leaving it
    // does not lead back into the editor.
    QCOMPARE(m_model->path().size(), std::size_t(1));
    QCOMPARE(m_model->path().front().kind, SceneRoute::Kind::smartScene);

    // A refused create is reported and leaves the editor as it was.
    m_home.bridge->sim->refuseNextWrites(400);
    // Other tests may have left errors on the shared connection, so the check is for one more and
    // not for a fixed number.
    const std::size_t errors = m_home.connection->recentErrors().size();
    page.save();
    QVERIFY(settle([&] { return finished.count() == 2; }));
    // The signal's argument tells whether the save worked.
    QCOMPARE(finished.last().first().toBool(), false);
    QCOMPARE(m_home.connection->recentErrors().size(), errors + 1);
    QCOMPARE(m_home.connection->recentErrors().back().context, u"Create smart scene"_s);
    QVERIFY(page.saveButton()->isEnabled());
}

void TestSmartSceneEditor::updateRecallsOnlyWhenTheStateDiffers()
{
    // The editor lies on top of the smart scene's page, and a save takes only the editor away: two
    // routes become one.
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "se", .file = {} },
        SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = "se", .file = {} } });
    SmartSceneEditorView page(std::string("se"), *m_model, *m_home.connection);
    QSignalSpy finished(&page, &SmartSceneEditorView::saveFinished);
    page.save(); // still active: the update alone
    QVERIFY(settle([&] { return finished.count() == 1; }));
    QStringList writes = m_home.writesAfter(1);
    // The draft wants the state the smart scene already has, so no recall follows.
    QCOMPARE(writes.size(), 1);
    QVERIFY2(writes[0].startsWith(u"smart_scene/se {"_s), qPrintable(writes[0]));
    // 15 is the length of "smart_scene/se " with its space, so what is left is the JSON body.
    QCOMPARE(JSONValue::parse(writes[0].mid(15).toStdString())->asObject()->size(), std::size_t(3));
    QCOMPARE(m_model->banner(), u"Saved \u201CEvening\u201D"_s);
    QCOMPARE(m_model->path().size(), std::size_t(1));

    m_home.bridge->sim->clearRequests();
    page.edit([](SmartSceneDraft &draft) { draft.activate = false; });
    // The same page can save again after its route has been popped, as this test owns the page.
    page.save();
    QVERIFY(settle([&] { return finished.count() == 2; }));
    writes = m_home.writesAfter(2);
    // The order matters: the new content is written first and the recall comes after it.
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[1], uR"(smart_scene/se {"recall":{"action":"deactivate"}})"_s);
}

void TestSmartSceneEditor::nameAndActivationAreReadWhenTheSaveEnds()
{
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "se", .file = {} },
        SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = "se", .file = {} } });
    SmartSceneEditorView page(std::string("se"), *m_model, *m_home.connection);
    QSignalSpy finished(&page, &SmartSceneEditorView::saveFinished);
    QCheckBox *activate = nullptr;
    // The box is found by its label, and a value that does not match leaves the earlier find in
    // place.
    for (QCheckBox *box : page.findChildren<QCheckBox *>()) {
        activate = box->text() == u"Activate after saving"_s ? box : activate;
    }
    auto *name = page.findChild<QLineEdit *>(u"smartSceneName"_s);
    QVERIFY(activate && name);
    QVERIFY(activate->isChecked()); // the smart scene is active
    // Holds the answer back, so there is time to use the controls while the job is running.
    m_home.bridge->sim->setResponseDelay(80);
    page.save(); // the body goes with "Evening"
    QVERIFY(page.job() && page.job()->isRunning());
    // While the bridge works: the box unticked and a word typed.
    activate->click();
    name->setFocus();
    // Puts the cursor at the end without selecting, so that the typed word is added and "Evening"
    // becomes "Evening light".
    name->end(false);
    QTest::keyClicks(name, u" light"_s);
    QVERIFY(settle([&] { return finished.count() == 1; }));
    m_home.bridge->sim->setResponseDelay(0);
    const QStringList writes = m_home.writesAfter(2);
    QCOMPARE(writes.size(), 2);
    // The body was fixed when the save began, so it has the old name. The recall and the banner
    // come at the end and follow the box and the field as they are by then.
    QVERIFY2(writes[0].contains(u"\"name\":\"Evening\""_s), qPrintable(writes[0]));
    QCOMPARE(writes[1], uR"(smart_scene/se {"recall":{"action":"deactivate"}})"_s);
    QCOMPARE(m_model->banner(), u"Saved \u201CEvening light\u201D"_s);
}

void TestSmartSceneEditor::slotControlsActOnWhatStands_data()
{
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<bool>("sunset");
    QTest::addColumn<int>("minutes"); // -1: as it was
    QTest::addColumn<bool>("otherScene");
    // 20 * 60 is 1200, so 20:00. This row and the next make the same two changes in either order,
    // as the second must not undo the first.
    QTest::newRow("time, then scene") << slotStartsAt(0, 20 * 60) << otherScene(0) << false << 1200 << true;
    QTest::newRow("scene, then time") << otherScene(0) << slotStartsAt(0, 20 * 60) << false << 1200 << true;
    QTest::newRow("scene, then sunset") << otherScene(0) << slotPicks(0, u"slotKind"_s, 1) << true << -1 << true;
    // The slot turns into a sunset one but keeps the 1200 set just before, ready for a change back
    // to a clock time.
    QTest::newRow("time, then sunset") << slotStartsAt(0, 20 * 60) << slotPicks(0, u"slotKind"_s, 1) << true << 1200
                                       << false;
}

void TestSmartSceneEditor::slotControlsActOnWhatStands()
{
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(bool, sunset);
    QFETCH(int, minutes);
    QFETCH(bool, otherScene);
    SmartSceneEditorView page(std::string("se"), *m_model, *m_home.connection);
    testsupport::drainPostedEvents(); // the day cards are drawn
    QVERIFY(!page.draft().days.empty() && !page.draft().days.front().timeslots.empty());
    // A copy and not a reference, as the uses below change the draft it comes from.
    const SmartSceneSlot before = page.draft().days.front().timeslots.front(); // drawn as the first row
    QVERIFY(!before.sunset);
    // The Bedroom's scenes here are "sb" and "sc", so the other scene is whichever of them the
    // slot did not have.
    const std::string scene = !otherScene ? *before.sceneID : before.sceneID == "sb" ? "sc" : "sb";
    testsupport::useInTurn(page, first, second);
    const auto &made = page.draft().days.front().timeslots;
    // Found by id, since a slot with a new time need not keep its place in the list.
    const auto found
        = std::find_if(made.begin(), made.end(), [&](const SmartSceneSlot &each) { return each.id == before.id; });
    QVERIFY(found != made.end());
    QCOMPARE(found->sunset, sunset);
    QCOMPARE(found->minutes, minutes < 0 ? before.minutes : minutes);
    QCOMPARE(found->sceneID, std::optional(scene));
    // What Save sends holds both.
    const JSONValue body = SmartSceneEditing::updateBody(page.draft(), 1112);
    const std::string week = body.findPath("week_timeslots")->compactString();
    // In the compact text a slot's start and its target stand side by side. One string across both
    // shows that they are in the same slot, which two separate searches would not.
    const std::string start = sunset ? R"({"kind":"sunset"},"target":{"rid":")" + scene
                                     : R"("hour":20,"minute":0,"second":0}},"target":{"rid":")" + scene;
    QVERIFY2(week.find(start) != std::string::npos, week.c_str());
}

void TestSmartSceneEditor::saveOutlivesItsPage_data()
{
    QTest::addColumn<bool>("modelToo");
    // With "Back" only the page goes while the save is running; in the other row the model it
    // would report to goes as well.
    QTest::newRow("Back") << false;
    QTest::newRow("section change") << true;
}

void TestSmartSceneEditor::saveOutlivesItsPage()
{
    QFETCH(bool, modelToo);
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "se", .file = {} },
        SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = "se", .file = {} } });
    auto page = std::make_unique<SmartSceneEditorView>(std::string("se"), *m_model, *m_home.connection);
    // Asks for the opposite of whatever state the smart scene has now, so a recall is needed in
    // either row, even if the row before changed it.
    const bool wanted = !page->draft().activate;
    page->edit([wanted](SmartSceneDraft &draft) { draft.activate = wanted; });
    m_home.bridge->sim->setResponseDelay(80);
    page->save();
    // A QPointer turns null when the job is deleted, which gives a way to see its end without the
    // page and its saveFinished signal.
    QPointer<SmartSceneSaveJob> job = page->job();
    QVERIFY(job && job->isRunning());
    page.reset(); // Back while the update is on its way
    if (modelToo) {
        // The job has to finish with nobody left to tell, so there is no banner or path to check
        // in this row.
        m_model.reset();
    }
    QVERIFY(settle([&] { return !job; }));
    m_home.bridge->sim->setResponseDelay(0);
    const QStringList writes = m_home.writesAfter(2);
    // Both writes still go out: the job carries on from the update to the recall with the page
    // gone.
    QCOMPARE(writes.size(), 2);
    QVERIFY2(writes[0].startsWith(u"smart_scene/se {"_s), qPrintable(writes[0]));
    QCOMPARE(writes[1],
        u"smart_scene/se {\"recall\":{\"action\":\""_s + (wanted ? u"activate"_s : u"deactivate"_s) + u"\"}}"_s);
    if (!modelToo) {
        QCOMPARE(m_model->banner(), u"Saved \u201CEvening\u201D"_s);
        QCOMPARE(m_model->path().size(), std::size_t(2)); // the page was left already: nothing more is popped
    }
}

void TestSmartSceneEditor::aSaveRefusedAfterThePageWentIsTold()
{
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "se", .file = {} },
        SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = "se", .file = {} } });
    auto page = std::make_unique<SmartSceneEditorView>(std::string("se"), *m_model, *m_home.connection);
    const bool wanted = !page->draft().activate;
    page->edit([wanted](SmartSceneDraft &draft) { draft.activate = wanted; });
    // Set before save(), so that it is the job's first write that is refused.
    m_home.bridge->sim->refuseNextWrites(400);
    const std::size_t errors = m_home.connection->recentErrors().size();
    page->save();
    QPointer<SmartSceneSaveJob> job = page->job();
    page.reset(); // Back before the bridge answers
    QVERIFY(settle([&] { return !job; }));
    // The error goes to the connection, which outlives the page, so the failure is still reported.
    // Its context says "Save" here, where a refused new smart scene says "Create".
    QCOMPARE(m_home.connection->recentErrors().size(), errors + 1);
    QCOMPARE(m_home.connection->recentErrors().back().context, u"Save smart scene"_s);
}

VRK_TEST_MAIN(TestSmartSceneEditor)
#include "TestSmartSceneEditor.moc"
