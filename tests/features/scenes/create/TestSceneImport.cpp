/*
 * Takes scene import from a parsed transfer file, through the choice of a target group for each
 * entry, to the scenes posted to a simulated bridge. The first cases call the SceneImport
 * functions directly on small JSON texts; the later ones drive a SceneImportView and check the
 * recorded writes, the model's path and its banner. One home with its connection is started once
 * and shared by the cases, while profile and model are new for each, so errors and scenes are
 * counted against what was there before. Waiting goes through settle, which moves the home's clock
 * while events are processed.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "bridge-sim/EventPacing.h"
#include "features/scenes/SceneImportPlan.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneImportView.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/scenes/SceneDraft.h"
#include "shared/DateFormat.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::SceneTransferFile;

namespace
{

// Takes the scenes array alone and wraps it with the format and a bridge name, so a file made here
// has the bridge "Old bridge" and no export date. The text must be valid JSON, because the parse
// result is dereferenced at once.
SceneTransferFile file(const char *scenes)
{
    return SceneTransferFile::read(*JSONValue::parse(
        std::string(R"({"format": "tessaloom.scenes", "bridge": "Old bridge", "scenes": )") + scenes + "}"));
}

// "entry: group" for each plan, "-" without a target.
QStringList targets(const SceneTransferFile &made, const SceneImportPlans &plans)
{
    QStringList shown;
    // Walks the entries of the file, not the plans, so the list comes out in file order however
    // the plans are keyed.
    for (const auto &entry : made.scenes) {
        const auto plan = plans.at(entry.id);
        shown << QString::fromStdString(entry.name) + u": "_s + QString::fromStdString(plan.groupID.value_or("-"));
    }
    return shown;
}

}

// Qt Test runs the private slots in the order they are declared. init and cleanup surround each
// test function, and each data row of importOutlivesItsPage.
class TestSceneImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void autoPlanAndBestGroup();
    void readyCountAndLabels();
    void draftsFromEntries();
    void importOneAtATime();
    void everyCreationFails();
    void importOutlivesItsPage_data();
    void importOutlivesItsPage();

private:
    bool settle(const std::function<bool()> &done);

    // Members are destroyed in reverse order. The model is built from the profile's settings and
    // the home's clock, so it comes last here and goes first.
    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<ScenesModel> m_model;
};

void TestSceneImport::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneImport::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneImport::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_model = std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
    // The clock moves before the record is cleared, so requests the jump brings out at once are
    // not counted as the case's own.
    m_home.clock.advance(std::chrono::seconds(5));
    m_home.bridge->sim->clearRequests();
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestSceneImport::cleanup()
{
    // The model goes first, so events posted by its destruction are handled here and not in the
    // middle of the next case.
    m_model.reset();
    testsupport::drainPostedEvents();
}

bool TestSceneImport::settle(const std::function<bool()> &done)
{
    // Each poll moves the home's clock by 20 ms and then asks done, while qWaitFor keeps real
    // events running. It gives up after its default five seconds and returns false, so callers
    // wrap the result in QVERIFY.
    return QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return done();
    });
}

void TestSceneImport::autoPlanAndBestGroup()
{
    // Attic holds Desk and Strip, Bedroom the Ceiling, the zone Upstairs the Desk.
    const SceneTransferFile made = file(R"([
        {"name": "Zone by type", "group": {"name": "UPSTAIRS", "type": "zone"}, "lights": []},
        {"name": "Room by name", "group": {"name": "bedroom", "type": "zone"}, "lights": []},
        {"name": "By lights", "group": {"name": "Gone", "type": "room"},
         "lights": [{"name": "desk", "action": {}}, {"name": "STRIP", "action": {}}, {"name": "Ceiling", "action": {}}]},
        {"name": "Tie goes to the room", "lights": [{"name": "Desk", "action": {}}]},
        {"name": "Nothing", "group": {"name": "Gone"}, "lights": [{"name": "Lamp", "action": {}}]}])");
    // Name and type together come first, ignoring case, so "UPSTAIRS" finds the zone. "bedroom" is
    // no zone, so its name alone picks the room. "Gone" matches no group and the lights decide:
    // the Attic has two of the three (Desk, Strip), Bedroom and Upstairs one each. Desk alone is
    // one match for both Attic and Upstairs, and the room wins. Lamp is in none of them, so that
    // plan has no target.
    const SceneImportPlans plans = SceneImport::autoPlan(made, *m_home.connection);
    QCOMPARE(targets(made, plans), (QStringList { u"Zone by type: zu"_s, u"Room by name: rb"_s, u"By lights: ra"_s,
                                       u"Tie goes to the room: ra"_s, u"Nothing: -"_s }));
    // Even the entry without a target is included; having a target is a separate condition, which
    // readyCount tests below.
    QVERIFY(std::all_of(plans.begin(), plans.end(), [](const auto &plan) { return plan.second.include; }));
    QCOMPARE(plans.at(made.scenes[0].id).name, std::string("Zone by type"));
    QCOMPARE(SceneImport::bestGroup(made.scenes[4], SceneImport::candidateGroups(*m_home.connection), *m_home.connection),
        std::nullopt);
}

void TestSceneImport::readyCountAndLabels()
{
    const SceneTransferFile made = file(R"([{"name": "A", "lights": [{"name": "Desk", "action": {}}]},
        {"name": "B", "lights": []}, {"name": "C", "lights": []}])");
    SceneImportPlans plans;
    QCOMPARE(SceneImport::readyCount(made, plans), 0); // shown defaults do not count
    plans[made.scenes[0].id] = { .include = true, .groupID = "gone", .name = "A" };
    plans[made.scenes[1].id] = { .include = false, .groupID = "ra", .name = "B" };
    plans[made.scenes[2].id] = { .include = true, .groupID = std::nullopt, .name = "C" };
    // Only A counts: B is switched off and C has no target. The group "gone" is enough for A,
    // because readyCount is handed no connection to look the id up in.
    QCOMPARE(SceneImport::readyCount(made, plans), 1);

    const auto &entry = made.scenes[0];
    // Without a source index, or with one past the entry's single light (5), the label is
    // "Default" whatever the reason says. With index 0 the light is named, and only the reasons
    // "name" and "type" add a remark; "spread" leaves the name bare.
    QCOMPARE(SceneImport::sourceLabel(entry, std::nullopt, "default"), u"Default"_s);
    QCOMPARE(SceneImport::sourceLabel(entry, 5, "name"), u"Default"_s);
    QCOMPARE(SceneImport::sourceLabel(entry, 0, "name"), u"\u2190 Desk (same name)"_s);
    QCOMPARE(SceneImport::sourceLabel(entry, 0, "type"), u"\u2190 Desk (same type)"_s);
    QCOMPARE(SceneImport::sourceLabel(entry, 0, "spread"), u"\u2190 Desk"_s);

    QCOMPARE(lightCount(1), u"1 light"_s);
    QCOMPARE(lightCount(0), u"0 lights"_s);
    QCOMPARE(lightCount(2), u"2 lights"_s);
    QCOMPARE(SceneImport::title(1), u"Import 1 scene"_s);
    QCOMPARE(SceneImport::title(3), u"Import 3 scenes"_s);
    SceneTransferFile bare = made;
    // With neither bridge nor date the subtitle is the fixed sentence alone. The untouched file
    // still has its bridge name, which goes in front.
    bare.bridgeName.reset();
    bare.exported.reset();
    QCOMPARE(SceneImport::subtitle(bare), u"Lights are matched by name, then type; the rest are spread across the room."_s);
    QVERIFY(SceneImport::subtitle(made).startsWith(u"From \u201COld bridge\u201D. Lights"_s));
    // The export date in the abbreviated date with its shortened time.
    SceneTransferFile dated = bare;
    // The expected text is built with the same formatter and the system's time zone, so the
    // comparison holds whatever zone or locale the machine uses.
    dated.exported = QDateTime(QDate(2026, 3, 6), QTime(14, 5), QTimeZone::systemTimeZone());
    QCOMPARE(SceneImport::subtitle(dated),
        DateFormat::abbreviatedDateTime(*dated.exported, QTimeZone::systemTimeZone())
            + u". Lights are matched by name, then type; the rest are spread across the room."_s);
}

void TestSceneImport::draftsFromEntries()
{
    const SceneTransferFile made = file(R"([
        {"name": "Bare", "lights": [{"name": "Ceiling", "action": {"on": {"on": true}, "dimming": {"brightness": 30}}}]},
        {"name": "Full", "speed": 0.25, "auto_dynamic": true,
         "palette": {"color": [{"color": {"xy": {"x": 0.3, "y": 0.3}}}]}, "lights": []}])");
    const auto attic = m_home.connection->room("ra");
    // The entry gives no speed, auto_dynamic or palette, so 0.6, false and the empty palette are
    // defaults. It lists only the Ceiling while the Attic holds Desk and Strip, so the two lights
    // below come from the target and not from the file.
    const pellanor::SceneDraft bare = SceneImport::draft(made.scenes[0], *attic, "Bare", *m_home.connection);
    QCOMPARE(bare.speed, 0.6);
    QCOMPARE(bare.autoDynamic, false);
    QVERIFY(bare.palette.isEmpty());
    QCOMPARE(bare.lights.size(), std::size_t(2)); // one action per light of the target
    const JSONValue body = bare.createBody();
    // The defaulted speed and auto_dynamic must be in the body too. Passing the key as the message
    // tells which one is absent.
    for (const char *key : { "type", "metadata", "group", "actions", "speed", "auto_dynamic" }) {
        QVERIFY2(body.find(key), key);
    }
    const pellanor::SceneDraft full = SceneImport::draft(made.scenes[1], *attic, "Full", *m_home.connection);
    QCOMPARE(full.speed, 0.25);
    QCOMPARE(full.autoDynamic, true);
    QCOMPARE(full.palette.colors.size(), std::size_t(1));
}

void TestSceneImport::importOneAtATime()
{
    auto made = std::make_shared<const SceneTransferFile>(file(R"([
        {"name": "Glow", "group": {"name": "Bedroom", "type": "room"},
         "lights": [{"name": "Ceiling", "action": {"on": {"on": true}, "dimming": {"brightness": 30}}}]},
        {"name": "Glow", "group": {"name": "Bedroom", "type": "room"}, "lights": []},
        {"name": "Skipped", "group": {"name": "Attic", "type": "room"}, "lights": []}])"));
    // The route goes in first, as the page would have it when opened from the model; the end of
    // the import is then seen by this path becoming empty.
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::importFile, .id = {}, .file = made } });
    SceneImportView page(made, *m_model, *m_home.connection);
    page.resize(900, 600);
    page.show();
    // The parts read below sit in the cards, and findChild returns null for a widget that does not
    // exist yet, so one card per entry is awaited first.
    QVERIFY(settle([&] { return page.findChildren<QWidget *>(u"sceneImportCard"_s).size() == 3; }));
    testsupport::drainPostedEvents();
    QCOMPARE(page.importButton()->text(), u"Import 3"_s);
    QVERIFY(page.findChild<QWidget *>(u"importInto"_s)->width() <= 260); // the picker with its label
    QCOMPARE(page.findChild<QLabel *>(u"importSource"_s)->text(), u"\u2190 Ceiling (same name)"_s);
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"scenes-import"_s);

    // skip is a copy of the entry's plan; switching it off has no effect on the page until setPlan
    // hands it back.
    SceneImportPlan skip = SceneImport::planFor(page.plans(), made->scenes[2]);
    skip.include = false;
    page.setPlan(made->scenes[2], skip);
    QCOMPARE(page.importButton()->text(), u"Import 2"_s);
    // The spy has to listen before the click, or a signal sent early would be missed. The busy
    // state is then checked before events run again, so no reply can have ended the import.
    QSignalSpy finished(&page, &SceneImportView::importFinished);
    page.importButton()->click();
    QVERIFY(page.isBusy());
    // While it imports, a small spinner stands in place of the label.
    QVERIFY(page.importButton()->text().isEmpty());
    QVERIFY(page.findChild<QWidget *>(u"importingScenes"_s)->isVisible());
    QCOMPARE(page.importButton()->accessibleName(), u"Importing\u2026"_s);
    QVERIFY(settle([&] { return finished.count() == 1; }));
    QCOMPARE(finished.first().first().toInt(), 2);
    QStringList names;
    // A recorded creation reads "scene " followed by its JSON, so dropping six characters leaves
    // the body. The writes come in order, which shows which Glow was created first.
    for (const QString &write : m_home.writesAfter(2)) {
        const auto body = JSONValue::parse(write.mid(6).toStdString());
        names << QString::fromStdString(*body->findPath("metadata/name")->asString());
    }
    QCOMPARE(names, (QStringList { u"Glow"_s, u"Glow 2"_s })); // the second named against the first
    QVERIFY(m_model->path().empty());
    QCOMPARE(m_model->banner(), u"Imported 2 scenes"_s);
}

void TestSceneImport::everyCreationFails()
{
    auto made = std::make_shared<const SceneTransferFile>(
        file(R"([{"name": "Lonely", "group": {"name": "Attic", "type": "room"}, "lights": []}])"));
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::importFile, .id = {}, .file = made } });
    SceneImportView page(made, *m_model, *m_home.connection);
    // Refusal is set up before the import starts, so its only creation is answered with status
    // 500.
    m_home.bridge->sim->refuseNextWrites(500);
    // The connection outlives the single case and may hold earlier errors, so only the increase by
    // one is tested.
    const std::size_t errors = m_home.connection->recentErrors().size();
    QSignalSpy finished(&page, &SceneImportView::importFinished);
    page.importAll();
    QVERIFY(settle([&] { return finished.count() == 1; }));
    // importFinished comes with 0 as well, so a listener must look at the count. The route stays,
    // no banner appears and the button works again, which leaves the user on the page to retry.
    QCOMPARE(finished.first().first().toInt(), 0);
    QCOMPARE(m_home.connection->recentErrors().size(), errors + 1);
    QCOMPARE(m_home.connection->recentErrors().back().context, u"Create scene"_s);
    QCOMPARE(m_model->path().size(), std::size_t(1));
    QCOMPARE(m_model->banner(), QString());
    QVERIFY(page.importButton()->isEnabled());
}

void TestSceneImport::importOutlivesItsPage_data()
{
    QTest::addColumn<bool>("modelToo");
    QTest::newRow("Back") << false;
    QTest::newRow("section change") << true;
}

void TestSceneImport::importOutlivesItsPage()
{
    QFETCH(bool, modelToo);
    auto made = std::make_shared<const SceneTransferFile>(file(R"([
        {"name": "Dawn", "group": {"name": "Bedroom", "type": "room"}, "lights": []},
        {"name": "Dusk", "group": {"name": "Attic", "type": "room"}, "lights": []},
        {"name": "Noon", "group": {"name": "Bedroom", "type": "room"}, "lights": []}])"));
    const std::size_t before = m_home.connection->scenes()->size();
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::importFile, .id = {}, .file = made } });
    auto page = std::make_unique<SceneImportView>(made, *m_model, *m_home.connection);
    // A reply takes 80 ms, which keeps the first creation open while the page, and in one row the
    // model, is destroyed.
    m_home.bridge->sim->setResponseDelay(80);
    page->importAll();
    // The page cannot be asked once it is gone. A QPointer turns null when its object is
    // destroyed, so it shows the end of the job without keeping it alive.
    QPointer<SceneImportJob> job = page->job();
    QVERIFY(job && job->isRunning());
    page.reset(); // the first create is on its way
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = "elsewhere", .file = nullptr } });
    if (modelToo) {
        m_model.reset();
    }
    QVERIFY(settle([&] { return !job; })); // released, it goes once the last create is in
    m_home.bridge->sim->setResponseDelay(0);
    QVERIFY(settle([&] { return m_home.connection->scenes()->size() == before + 3; }));
    QCOMPARE(m_home.writesAfter(3).size(), 3);
    // With the model alive the banner still reports the three scenes, but the path is left alone,
    // unlike an import whose page is still open. In the other row there is no model left to ask,
    // and the three writes alone show that the job went on.
    if (!modelToo) {
        QCOMPARE(m_model->banner(), u"Imported 3 scenes"_s);
        QCOMPARE(m_model->path().size(), std::size_t(1)); // the page the user went on to stays
    }
}

VRK_TEST_MAIN(TestSceneImport)
#include "TestSceneImport.moc"
