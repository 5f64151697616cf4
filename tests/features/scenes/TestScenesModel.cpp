/*
 * Drives the scenes model against a simulated bridge: its stored settings, recalling, creating,
 * saving, deleting and importing scenes, and the banner that reports each result. The cases read
 * both ends, the model's own state and the exact writes the bridge received. Time comes from a
 * manual clock, so a case must advance it for a banner to expire or a waiting task to go on. Each
 * case starts with a new profile and an empty request record, but the home is shared, so changes
 * to its scenes carry over.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ScenesFixture.h"
#include "bridge-sim/EventPacing.h"
#include "features/scenes/SceneBanner.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneDraft.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::SceneRecallAction;

class TestScenesModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void settings_data();
    void settings();
    void recall_data();
    // Has to stay ahead of the saving and deleting cases, as Qt Test runs slots in the order
    // declared: they rename "sc" and delete "sn", and the rows here expect both as the home
    // started with them.
    void recall();
    void newerBannerStaysItsFullTime();
    void createSelectsRevealsAndRecalls();
    void createWaitsForALateScene();
    void failedCreateIsReported();
    void saveAndFailedSave();
    void deleteClearsTheSelection();
    void importFile_data();
    void importFile();

private:
    // Turns the loop and the manual clock until the writes since the last clear number `count`.
    std::unique_ptr<ScenesModel> model();

    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
};

void TestScenesModel::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestScenesModel::cleanupTestCase()
{
    m_home.stop();
}

void TestScenesModel::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_home.clock.advance(std::chrono::seconds(5)); // past the pacing of the previous case
    // Writes are counted from this point, so a case sees its own and not those of the one before.
    m_home.bridge->sim->clearRequests();
    // Also clears the delay left behind if the late-scene case stops at a failed check before it
    // gets to do so itself.
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

std::unique_ptr<ScenesModel> TestScenesModel::model()
{
    // Each call gives a new model over the same settings, which lets a case check that a value
    // survives into the next model.
    return std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
}

void TestScenesModel::settings_data()
{
    QTest::addColumn<QVariant>("sort");
    QTest::addColumn<QVariant>("action");
    QTest::addColumn<QVariant>("transition");
    QTest::addColumn<SceneSort>("wantSort");
    QTest::addColumn<SceneRecallAction>("wantAction");
    QTest::addColumn<int>("wantTransition");
    // An invalid QVariant means that the key isn't written at all, so this row shows the defaults.
    QTest::newRow("missing") << QVariant() << QVariant() << QVariant() << SceneSort::name << SceneRecallAction::active
                             << 0;
    QTest::newRow("stored") << QVariant(u"recent"_s) << QVariant(u"dynamic_palette"_s) << QVariant(400)
                            << SceneSort::recent << SceneRecallAction::dynamicPalette << 400;
    // A negative transition is kept as it is here; the recall rows show what becomes of one when
    // it is sent.
    QTest::newRow("static") << QVariant(u"name"_s) << QVariant(u"static"_s) << QVariant(-5) << SceneSort::name
                            << SceneRecallAction::static_ << -5;
    // Words are matched with their case, and a text that is no number reads as 0, so all three
    // settings fall back to their defaults.
    QTest::newRow("exact words only") << QVariant(u"Recent"_s) << QVariant(u"Static"_s) << QVariant(u"soon"_s)
                                      << SceneSort::name << SceneRecallAction::active << 0;
}

void TestScenesModel::settings()
{
    QFETCH(QVariant, sort);
    QFETCH(QVariant, action);
    QFETCH(QVariant, transition);
    QFETCH(SceneSort, wantSort);
    QFETCH(SceneRecallAction, wantAction);
    QFETCH(int, wantTransition);
    QSettings &store = m_profile->settings;
    for (const auto &[key, value] : { std::pair { u"scenes.sort"_s, sort },
             std::pair { u"scenes.recallAction"_s, action }, std::pair { u"scenes.transitionMs"_s, transition } }) {
        if (value.isValid()) {
            store.setValue(key, value);
        }
    }
    auto made = model();
    QCOMPARE(made->sort(), wantSort);
    QCOMPARE(made->recallAction(), wantAction);
    QCOMPARE(made->transitionMs(), wantTransition);

    // Written on every assignment, the same value included.
    store.clear();
    QSignalSpy sortSignals(made.get(), &ScenesModel::sortChanged);
    made->setSort(wantSort);
    made->setRecallAction(wantAction);
    made->setTransitionMs(wantTransition);
    // The values were equal, so nothing is announced, yet they are back in the store that was
    // emptied just before.
    QCOMPARE(sortSignals.count(), 0);
    QCOMPARE(store.value(u"scenes.sort"_s).toString(), rawValue(wantSort));
    QCOMPARE(store.value(u"scenes.recallAction"_s).toString(),
        QString::fromStdString(std::string(pellanor::rawValue(wantAction))));
    QCOMPARE(store.value(u"scenes.transitionMs"_s).toInt(), wantTransition);
    // A second model reads the value back from the settings, not from the first one's memory.
    QCOMPARE(model()->transitionMs(), wantTransition);
}

void TestScenesModel::recall_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<SceneRecallAction>("stored");
    QTest::addColumn<std::optional<SceneRecallAction>>("given");
    QTest::addColumn<int>("transition");
    QTest::addColumn<std::optional<double>>("brightness");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("banner");
    // The rows need the column's exact type, so a bare std::nullopt wouldn't do.
    const auto none = std::optional<SceneRecallAction>();
    // The body is compared as text, so key order and spacing count. A transition of 0 leaves the
    // duration out altogether.
    QTest::newRow("stored action, no transition")
        << u"sa"_s << SceneRecallAction::static_ << none << 0 << std::optional<double>()
        << uR"(scene/sa {"recall":{"action":"static"}})"_s << u"Recalled \u201CRead\u201D"_s;
    QTest::newRow("dynamic with a palette, transition and brightness")
        << u"sb"_s << SceneRecallAction::dynamicPalette << none << 400 << std::optional<double>(25)
        << uR"(scene/sb {"recall":{"action":"dynamic_palette","dimming":{"brightness":25},"duration":400}})"_s
        << u"Recalled \u201CRelax\u201D"_s;
    // The stored action asks for a dynamic palette, but this scene has no palette colours to move
    // through, so "active" is sent. The transition of 1 shows that the smallest positive value is
    // still sent.
    QTest::newRow("dynamic without palette colours is active")
        << u"sc"_s << SceneRecallAction::dynamicPalette << none << 1 << std::optional<double>()
        << uR"(scene/sc {"recall":{"action":"active","duration":1}})"_s << u"Recalled \u201CConcentrate\u201D"_s;
    // The action passed in beats the stored one, and a transition of -3 is left out just like 0.
    QTest::newRow("the given action wins; no name is Scene")
        << u"sn"_s << SceneRecallAction::active << std::optional(SceneRecallAction::static_) << -3
        << std::optional<double>() << uR"(scene/sn {"recall":{"action":"static"}})"_s
        << u"Recalled \u201CScene\u201D"_s;
}

void TestScenesModel::recall()
{
    QFETCH(QString, scene);
    QFETCH(SceneRecallAction, stored);
    QFETCH(std::optional<SceneRecallAction>, given);
    QFETCH(int, transition);
    QFETCH(std::optional<double>, brightness);
    QFETCH(QString, body);
    QFETCH(QString, banner);
    auto made = model();
    made->setRecallAction(stored);
    made->setTransitionMs(transition);
    made->recall(*m_home.connection->scene(scene.toStdString()), *m_home.connection, given, brightness);
    // Read before the loop turns again: the banner is up as soon as recall returns, without
    // waiting for the bridge.
    QCOMPARE(made->banner(), banner);
    // The whole list is compared, so a second write would fail the case as well.
    QCOMPARE(m_home.writesAfter(1), QStringList { body });
}

void TestScenesModel::newerBannerStaysItsFullTime()
{
    auto made = model();
    made->flash(u"First"_s);
    m_home.clock.advance(std::chrono::seconds(2));
    QCOMPARE(made->banner(), u"First"_s);
    // A banner lasts 3 s. The first would end at 3 s; this one starts at 2 s and must last until 5
    // s. The check at 4.9 s lies past the first one's end, so an expiry still pending from it
    // would show up as a cleared banner.
    made->flash(u"Second"_s);
    m_home.clock.advance(std::chrono::milliseconds(2900)); // the first one's time is long over
    QCOMPARE(made->banner(), u"Second"_s);
    m_home.clock.advance(std::chrono::milliseconds(100));
    QCOMPARE(made->banner(), QString());
}

void TestScenesModel::createSelectsRevealsAndRecalls()
{
    auto made = model();
    // Starts on the other tab, so the switch to the scenes tab after creating can be seen.
    made->setTab(ScenesTab::smart);
    made->setTransitionMs(300);
    pellanor::SceneDraft draft;
    // Only spaces, which counts as no name: both the banner and the body sent then say "Scene".
    draft.name = "   ";
    draft.group = { .rid = "ra", .rtype = pellanor::ResourceType::room };
    draft.lights = { pellanor::SceneLightDraft::fresh("l1", 40) };
    QSignalSpy reveals(made.get(), &ScenesModel::revealChanged);
    // Launched and not simply awaited, because the task may wait on the manual clock and somebody
    // has to advance it, which the polling below does.
    auto outcome = vrktest::launch(made->create(draft, m_home.connection.get(), true));
    QVERIFY(QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return outcome->done;
    }));
    // Two layers: the outer optional says that the task returned, the inner one that it returned
    // an id.
    QVERIFY(outcome->value && *outcome->value);
    const std::string id = **outcome->value;
    QVERIFY(m_home.connection->scene(id)); // waited for the event
    QCOMPARE(made->selection(), std::optional(id));
    QCOMPARE(made->reveal(), std::optional(id));
    QCOMPARE(reveals.count(), 1);
    QCOMPARE(made->tab(), ScenesTab::scenes);
    QCOMPARE(made->banner(), u"Created \u201CScene\u201D"_s);
    const QStringList writes = m_home.writesAfter(2);
    // Keys are written in alphabetical order, so the actions come first and the name is looked for
    // separately.
    QVERIFY2(writes[0].startsWith(uR"(scene {"actions":[{"action":)"_s), qPrintable(writes[0]));
    QVERIFY2(writes[0].contains(uR"("metadata":{"name":"Scene"})"_s), qPrintable(writes[0]));
    // The recall asked for with the last argument, sent once the id is known, with the default
    // action and the transition set above.
    QCOMPARE(
        writes[1], u"scene/"_s + QString::fromStdString(id) + uR"( {"recall":{"action":"active","duration":300}})"_s);
}

void TestScenesModel::createWaitsForALateScene()
{
    // The bridge answers the POST at once but reports the new scene 600 ms later.
    m_home.bridge->sim->eventPacing().setHoldBackMs(600);
    auto made = model();
    pellanor::SceneDraft draft;
    draft.name = "Late";
    draft.group = { .rid = "rb", .rtype = pellanor::ResourceType::room };
    draft.lights = { pellanor::SceneLightDraft::fresh("l4", 70) };
    auto outcome = vrktest::launch(made->create(draft, m_home.connection.get(), false));
    const pellanor::Clock::Instant started = m_home.clock.now();
    // Filled in the very poll that first sees the task done. Looked up any later, the scene might
    // have arrived in the meantime and hidden a task that returned too early.
    bool inStoreWhenDone = false;
    QVERIFY(QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(10));
        if (outcome->done) {
            inStoreWhenDone = outcome->value && *outcome->value && m_home.connection->scene(**outcome->value);
        }
        return outcome->done;
    }));
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
    QVERIFY(inStoreWhenDone);
    QVERIFY(m_home.clock.now() - started >= std::chrono::milliseconds(100)); // at least one check waited
    QCOMPARE(made->selection(), *outcome->value);
    QCOMPARE(made->banner(), u"Created \u201CLate\u201D"_s);
}

void TestScenesModel::failedCreateIsReported()
{
    auto made = model();
    // Answers the next POST for a scene with status 500, once.
    m_home.bridge->sim->failRequest("POST", u"/clip/v2/resource/scene"_s, 1, 500);
    pellanor::SceneDraft draft;
    draft.name = "Evening";
    draft.group = { .rid = "ra", .rtype = pellanor::ResourceType::room };
    // The connection is shared with the other cases and its list may already hold errors, so the
    // growth is checked and not the total.
    const std::size_t errors = m_home.connection->recentErrors().size();
    auto outcome = vrktest::awaitTask(made->create(draft, m_home.connection.get(), true));
    QVERIFY(outcome.done && outcome.value);
    // The task does finish and gives a result, which is an empty id.
    QCOMPARE(*outcome.value, std::nullopt);
    QCOMPARE(m_home.connection->recentErrors().size(), errors + 1);
    QCOMPARE(m_home.connection->recentErrors().back().context, u"Create scene"_s);
    // A failed create goes to the connection's error list under its context and leaves banner and
    // selection alone.
    QCOMPARE(made->banner(), QString());
    QCOMPARE(made->selection(), std::nullopt);
}

void TestScenesModel::saveAndFailedSave()
{
    auto made = model();
    // Read from the scene as stored, so the draft carries everything else along and only the name
    // changes.
    pellanor::SceneDraft draft
        = *pellanor::SceneDraft::read(*m_home.connection->bucket(pellanor::ResourceType::scene).find("sc"));
    draft.name = "Focus";
    auto saved = vrktest::awaitTask(made->update("sc", draft, m_home.connection.get()));
    QCOMPARE(saved.value, std::optional(true));
    QCOMPARE(made->banner(), u"Saved \u201CFocus\u201D"_s);
    QVERIFY(m_home.writesAfter(1).front().startsWith(u"scene/sc {"_s));

    // A second model with no banner yet: the "Saved" message of the first can't be mistaken for
    // one from the failed write.
    auto other = model();
    m_home.bridge->sim->failRequest("PUT", u"/clip/v2/resource/scene/sc"_s, 1, 500);
    const std::size_t errors = m_home.connection->recentErrors().size();
    auto refused = vrktest::awaitTask(other->update("sc", draft, m_home.connection.get()));
    // A false result, as opposed to none, shows that the task ran to its end and reported the
    // refusal.
    QCOMPARE(refused.value, std::optional(false));
    QCOMPARE(other->banner(), QString());
    QCOMPARE(m_home.connection->recentErrors().size(), errors + 1);
    QCOMPARE(m_home.connection->recentErrors().back().context, u"Save scene"_s);
}

void TestScenesModel::deleteClearsTheSelection()
{
    auto made = model();
    made->setSelection(std::string("sx"));
    auto kept = vrktest::awaitTask(made->deleteScene("sn", m_home.connection.get()));
    QVERIFY(kept.done);
    QCOMPARE(made->selection(), std::optional<std::string>("sx")); // another scene stays selected
    // This scene has no name, so the fallback is used here as well.
    QCOMPARE(made->banner(), u"Deleted \u201CScene\u201D"_s);
    auto cleared = vrktest::awaitTask(made->deleteScene("sx", m_home.connection.get()));
    QVERIFY(cleared.done);
    // The selection is dropped only when the deleted scene is the one selected.
    QCOMPARE(made->selection(), std::nullopt);
    QCOMPARE(made->banner(), u"Deleted \u201CLost\u201D"_s);
}

void TestScenesModel::importFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("pushed");
    QTest::newRow("portable file") << QByteArray(
        R"({"format": "tessaloom.scenes", "version": 1, "scenes": [{"name": "Glow",
            "group": {"name": "Attic", "type": "room"}, "lights": [{"name": "Desk", "action": {"on": {"on": true}}}]}]})")
                                   << true;
    QTest::newRow("not JSON") << QByteArray("hello") << false;
    // Well-formed JSON isn't enough: with no scenes in it, the file ends in the same message as
    // one that isn't JSON.
    QTest::newRow("JSON without scenes") << QByteArray(R"({"data": []})") << false;
}

void TestScenesModel::importFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, pushed);
    // Lies in the profile's own folder, so every row writes its own copy.
    QFile file(m_profile->folder.filePath(u"in.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    auto made = model();
    QWidget page;
    page.resize(560, 140);
    // Made before the import so that it is already following the model when the message comes. The
    // page is declared after the model and so goes first.
    SceneBanner *banner = SceneBanner::following(*made, page);
    page.show();
    made->importFile(file.fileName());
    // A readable file adds one step to the path, and an unreadable one leaves the path empty.
    QCOMPARE(made->path().size(), std::size_t(pushed ? 1 : 0));
    if (pushed) {
        QCOMPARE(made->path()[0].kind, SceneRoute::Kind::importFile);
        // The route carries the parsed file along, so the page it leads to has no need to read it
        // again.
        QCOMPARE(made->path()[0].file->scenes.at(0).name, std::string("Glow"));
        QCOMPARE(made->banner(), QString());
    } else {
        // A failure, drawn as one: a warning sign, not the tick of a success.
        QCOMPARE(made->banner(), u"That file doesn\u2019t contain any scenes."_s);
        QVERIFY(made->bannerIsFailure());
        QVERIFY(banner->isVisible() && banner->isFailure());
        QCOMPARE(banner->text(), made->banner());
        // Ends the banner's animation, so the saved picture shows it at rest.
        banner->finishMotion();
        vrktest::saveShot(page, u"scenes-banner-failure"_s);
        // A plain message after a failure has to clear the mark in the model and in the widget, or
        // a success would be drawn with a warning sign.
        made->flash(u"Imported 1 scene"_s);
        QVERIFY(!made->bannerIsFailure() && !banner->isFailure());
    }
}

VRK_TEST_MAIN(TestScenesModel)
#include "TestScenesModel.moc"
