/*
 * Exercises the tab that lists trigger rules, from the suggestions it makes to a test run that
 * reaches a simulated bridge. TriggersWorld wires model, bridge connections, settings, action
 * runner and trigger centre together, and show() puts the tab on top. Clicks are checked by
 * reading the rules back from storage, and runs by reading the centre's history, which puts the
 * newest first. Rooms come from JSON built here or, in the last test, from a sync with the
 * simulator. Runs are recorded asynchronously, so those checks wait with QTRY macros.
 */
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "features/settings/HotkeyListPage.h"
#include "features/settings/HotkeyWorld.h"
#include "features/settings/MacTriggerApps.h"
#include "features/settings/MacTriggerRow.h"
#include "features/settings/MacTriggersTab.h"
#include "pellanor/model/HueGroup.h"
#include "shared/EmptyState.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

using Named = std::vector<std::pair<std::string, std::string>>; // room name, archetype
// The alias is required: the macro takes one argument, and the comma inside the pair type would
// split it.
Q_DECLARE_METATYPE(Named)

namespace
{

using Paired = std::vector<std::pair<std::string, std::string>>;

// Keeps the tab's rows independent of what happens to run on the machine.
class NoApps final : public RunningApplications
{
public:
    std::vector<RunningApp> list() const override { return {}; }
};

// Rooms by name and archetype; an empty archetype leaves the metadata without one.
pellanor::JSONArray rooms(const std::vector<std::pair<std::string, std::string>> &named)
{
    // Ids end in the room's position in the input, so the second room gets …0001, which
    // suggestionsStayOnTheirBridge relies on. One digit completes the last group, so ids stay well
    // formed for up to ten rooms. Names and archetypes are pasted in unescaped and must not
    // contain quotes or backslashes.
    pellanor::JSONArray made;
    int n = 0;
    for (const auto &[name, archetype] : named) {
        std::string room = R"({"id": "00000000-0000-4000-8000-00000000000)" + std::to_string(n++)
            + R"(", "type": "room", "metadata": {"name": ")" + name + "\"";
        if (!archetype.empty()) {
            room += R"(, "archetype": ")" + archetype + "\"";
        }
        // Closes the metadata object left open above, then adds empty children and services.
        made.push_back(vrktest::json(room + R"(}, "children": [], "services": []})"));
    }
    return made;
}

// The tab over the application model, the settings and a trigger centre that runs actions for real.
struct TriggersWorld : vrktest::HotkeyWorld
{
    // Declaration order follows dependency: settings and runner take the bridges, the centre takes
    // settings, runner and bridges, and the tab takes settings and centre. Construction follows
    // the same order.
    std::unique_ptr<AppModelConnections> bridges;
    std::unique_ptr<IntegrationSettings> settings;
    QObject context;
    // Declared after context, whose address it receives, so it is destroyed before that object.
    std::unique_ptr<MacActionRunner> runner;
    std::unique_ptr<MacTriggerCenter> center;
    std::unique_ptr<MacTriggersTab> tab;

    explicit TriggersWorld(const Paired &paired = {})
    {
        withBridges(paired);
        bridges = std::make_unique<AppModelConnections>(*model);
        settings = std::make_unique<IntegrationSettings>(ModelWorld::settings, *bridges);
        runner = std::make_unique<MacActionRunner>(
            *bridges, clock, [] { return 0; }, &context);
        center = std::make_unique<MacTriggerCenter>(*settings, *runner, *bridges, clock, [] { return 12 * 60; });
    }
    // The tab is created here and not in the constructor, so a test can load rooms or store rules
    // first. The fixed size gives the clipping check and the screenshots the same layout width
    // each time.
    MacTriggersTab &show()
    {
        tab = std::make_unique<MacTriggersTab>(*model, *settings, *center, std::make_shared<NoApps>());
        tab->resize(680, 440);
        tab->QWidget::show();
        return *tab;
    }
    // Takes down the tab before the centre it was given, and the centre before the runner and
    // settings it was given, while the model in the base is still alive.
    ~TriggersWorld()
    {
        tab.reset();
        center.reset();
    }
    QPushButton *emptyButton(const char *name) const
    {
        return tab->page()->emptyState()->findChild<QPushButton *>(QString::fromUtf8(name));
    }
    // Reads through a fresh settings object over the same store, so it sees what was really
    // written and not what the tab's own settings object holds in memory.
    std::vector<MacTriggerRule> stored() { return IntegrationSettings(ModelWorld::settings, *bridges).triggers(); }
    // at() throws for a row that does not exist, so a wrong index stops the test instead of
    // reading past the end.
    QLabel *lastRun(std::size_t row) const { return tab->rows().at(row)->findChild<QLabel *>(u"lastRunText"_s); }
};

}

// The Computer Triggers tab: the suggested rules and the room they pick, adding and removing, each rule's last
// run, and a test run that switches a simulated bridge's room.
class TestMacTriggersTab final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void suggestedRoom_data();
    void suggestedRoom();
    void suggestionsStayOnTheirBridge();
    void withoutRoomsOnlyTheDefaultRule();
    void lastRunIsTheNewestFiring();
    void testSwitchesTheSimulatorsRoom();
};

void TestMacTriggersTab::suggestedRoom_data()
{
    QTest::addColumn<Named>("named");
    QTest::addColumn<QString>("room");
    // Both office and studio count as matches, so the name decides: Den comes before Office
    // although it is listed second.
    QTest::newRow("the first of the matching rooms by name")
        << Named { { "Office", "office" }, { "Den", "studio" } } << u"Den"_s;
    // The fallback also goes by name, not by input order, so Kitchen wins over Lounge.
    QTest::newRow("none matches: the first room")
        << Named { { "Lounge", "living_room" }, { "Kitchen", "kitchen" } } << u"Kitchen"_s;
    // "Office" with a capital is no match, and neither is a missing archetype. Nook is chosen
    // although Attic and Box come before it by name.
    QTest::newRow("case counts, no archetype is other")
        << Named { { "Attic", "Office" }, { "Box", "" }, { "Nook", "computer" } } << u"Nook"_s;
}

void TestMacTriggersTab::suggestedRoom()
{
    QFETCH(Named, named);
    QFETCH(QString, room);
    TriggersWorld w(Paired { { "AAA", "Attic" } });
    w.loadHome("AAA", rooms(named));
    // The namespace is spelled out because the test slot of the same name would otherwise hide the
    // function. The result is dereferenced directly, so the data rows must each hold at least one
    // room.
    QCOMPARE(QString::fromStdString(vantrelisk::suggestedRoom(*w.model->current())->name()), room);
}

void TestMacTriggersTab::suggestionsStayOnTheirBridge()
{
    TriggersWorld w(Paired { { "AAA", "Attic" }, { "BBB", "Basement" } });
    // Kitchen would be first by name, but Study has the matching archetype, so the suggestions
    // must aim at Study. The other bridge is left without rooms.
    w.loadHome("AAA", rooms({ { "Kitchen", "kitchen" }, { "Study", "office" } }));
    w.show();
    QVERIFY(w.emptyButton("secondary")->isEnabled());
    w.emptyButton("secondary")->click();
    const MacActionTarget study { .type = "room", .id = "00000000-0000-4000-8000-000000000001" };
    std::vector<std::tuple<MacTriggerEvent, MacAction::Kind, double>> made;
    for (const MacTriggerRule &rule : w.stored()) {
        QCOMPARE(rule.action.bridgeID, std::optional<std::string>("AAA"));
        QCOMPARE(rule.action.target, std::optional(study));
        // Suggested rules start enabled, with no time window and no application tied to them.
        QVERIFY(rule.enabled && !rule.activeFromMinute && !rule.appBundleID);
        made.emplace_back(rule.event, rule.action.kind, rule.delaySeconds);
    }
    // The order is part of the check. Of the three, the lock rule alone waits, which leaves 30 s
    // to come back before the lights go off.
    QCOMPARE(made,
        (std::vector<std::tuple<MacTriggerEvent, MacAction::Kind, double>> {
            { MacTriggerEvent::screenLocked, MacAction::Kind::turnOff, 30 },
            { MacTriggerEvent::willSleep, MacAction::Kind::turnOff, 0 },
            { MacTriggerEvent::screenUnlocked, MacAction::Kind::turnOn, 0 } }));

    // Changing the selected bridge must not redirect rules already stored: the front rule stays on
    // AAA and the new one is appended at the back.
    w.model->chooseBridge("BBB");
    w.tab->page()->addButton()->click();
    QCOMPARE(w.stored().size(), std::size_t(4));
    QCOMPARE(w.stored().front().action.bridgeID, std::optional<std::string>("AAA"));
    QCOMPARE(w.stored().back().action, MacAction { .kind = MacAction::Kind::turnOff }); // BBB has no rooms
    QCOMPARE(w.tab->rows().size(), std::size_t(4));

    // rows() is asked again on each pass because the list shrinks with each removal. Clicking the
    // front one four times empties it.
    for (int i = 0; i < 4; ++i) {
        w.tab->rows().front()->findChild<QToolButton *>(u"remove"_s)->click();
    }
    QVERIFY(w.stored().empty());
    QVERIFY(w.tab->page()->emptyState()->isVisible());
    QVERIFY(!w.emptyButton("secondary")->isEnabled()); // Basement, selected now, has no rooms
}

void TestMacTriggersTab::withoutRoomsOnlyTheDefaultRule()
{
    TriggersWorld w;
    w.show();
    // What the empty page reads, top to bottom, with the help of the suggestions and the note of the bar.
    EmptyState *empty = w.tab->page()->emptyState();
    // Compared as one list, so the expected wording reads here in page order. The suggestions
    // button must carry its help text even while it is disabled.
    QCOMPARE((QStringList { empty->findChild<QLabel *>(u"title"_s)->text(),
                 empty->findChild<QLabel *>(u"message"_s)->text(), w.emptyButton("primary")->text(),
                 w.emptyButton("secondary")->text(), w.emptyButton("secondary")->toolTip(),
                 w.tab->page()->findChild<QLabel *>(u"note"_s)->text() }),
        (QStringList { u"No Computer Triggers"_s,
            u"Let your computer drive the lights: turn the office off when you lock the screen or the computer "
            u"sleeps, bring it back when you return, or set a scene when a video-call app opens."_s,
            u"Add Trigger"_s, u"Add Suggested Triggers"_s,
            u"Lock the screen \u2192 office off after 30 s, sleep \u2192 office off, unlock \u2192 office on"_s,
            u"Before sleep, Vantrelisk holds the computer awake for up to 4 s so the command gets through."_s }));
    // The note and its divider stay visible without any rules, since they belong to the page and
    // not to the list.
    QVERIFY(w.tab->page()->findChild<QLabel *>(u"note"_s)->isVisible());
    QVERIFY(w.tab->page()->findChild<QWidget *>(u"divider"_s)->isVisible());
    vrktest::saveShot(*w.tab, u"settings-computer-triggers-empty"_s);
    // "Add Trigger" on its accent fill and the other buttons, in every state.
    const QStringList unread = vrktest::buttonsThatDoNotRead(*w.tab);
    // The joined names become the failure message, so a failing run tells which buttons are hard
    // to read.
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));
    QVERIFY(!w.emptyButton("secondary")->isEnabled());
    // While the list is empty, adding is offered by the empty page alone; the bar's own button
    // appears once a rule exists.
    QVERIFY(!w.tab->page()->addButton()->isVisible());
    w.emptyButton("primary")->click();
    const MacTriggerRule added = w.stored().front();
    QCOMPARE(added.event, MacTriggerEvent::screenLocked);
    QCOMPARE(added.action, MacAction { .kind = MacAction::Kind::turnOff });
    // Unlike the suggested lock rule with its 30 s, a plainly added one acts without delay.
    QCOMPARE(added.delaySeconds, 0.0);
    QVERIFY(added.enabled);
    QVERIFY(w.tab->page()->addButton()->isVisible());
}

void TestMacTriggersTab::lastRunIsTheNewestFiring()
{
    TriggersWorld w; // no bridge: every run fails at once
    // Both rules have default contents. The id tells them apart and decides which row a run
    // belongs to.
    MacTriggerRule first;
    MacTriggerRule second;
    w.settings->setTriggers({ first, second });
    w.show();
    // A rule that has not run shows no last-run text.
    QVERIFY(!w.lastRun(0)->isVisibleTo(w.tab.get()));
    w.tab->rows().at(0)->findChild<QPushButton *>(u"test"_s)->click();
    QTRY_COMPARE(w.center->history().size(), std::size_t(1));
    QVERIFY(w.lastRun(0)->isVisibleTo(w.tab.get()));
    // The message is the tooltip of the label's parent, not of the label itself.
    QCOMPARE(w.lastRun(0)->parentWidget()->toolTip(), w.center->history().front().message);
    QVERIFY(!w.center->history().front().ok);
    QVERIFY(!w.lastRun(1)->isVisibleTo(w.tab.get()));

    // With the first rule's run this makes 31, one more than is kept, so the oldest drops out.
    for (int i = 0; i < 30; ++i) {
        w.center->test(w.settings->triggers().at(1));
    }
    // This can already hold after one of the thirty runs, so the wait on the next line is what
    // covers the rest.
    QTRY_COMPARE(w.center->history().front().rule, second.id);
    QTRY_VERIFY(!w.lastRun(0)->isVisibleTo(w.tab.get())); // its run fell out of the thirty kept
    QVERIFY(w.lastRun(1)->isVisibleTo(w.tab.get()));
}

void TestMacTriggersTab::testSwitchesTheSimulatorsRoom()
{
    // Declared before the world, so the simulator outlives the model connected to it.
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    TriggersWorld w;
    w.model->addPairedBridge(live.info(), live.bridgeCredentials());
    // The rule picks its room at the moment of the click, so the first full sync has to finish
    // before the button is pressed.
    QTRY_VERIFY(w.model->current() && w.model->current()->lastFullSync());
    w.show();
    w.emptyButton("primary")->click(); // the first room, Bedroom, goes off
    // Drops the requests made so far, so the count below covers the test run alone.
    live.sim->clearRequests();
    w.tab->rows().front()->findChild<QPushButton *>(u"test"_s)->click();
    QTRY_COMPARE(w.center->history().size(), std::size_t(1));
    QVERIFY2(w.center->history().front().ok, qPrintable(w.center->history().front().message));
    const QStringList writes = vrktest::recordedWrites(live.sim, 4);
    QCOMPARE(writes.size(), 1);
    // Switching a room goes through its grouped light. Just the resource type and the body are
    // compared; the id in between is left open.
    QVERIFY2(writes.front().startsWith(u"grouped_light/"_s) && writes.front().endsWith(uR"( {"on":{"on":false}})"_s),
        qPrintable(writes.front()));
    QVERIFY(w.lastRun(0)->isVisibleTo(w.tab.get()));

    // The layout check below needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.tab.get()));
    std::vector<MacTriggerRule> list = w.settings->triggers();
    // Added for the clipping check and the picture: a named application with a colour and a window
    // from 18:00 to 07:00, and below it a disabled rule, so rows of different shapes stand side by
    // side.
    MacTriggerRule app;
    app.event = MacTriggerEvent::appLaunched;
    app.appBundleID = "us.zoom.Zoom";
    app.appName = "Zoom Workplace";
    app.action = MacAction { .kind = MacAction::Kind::setColor, .color = "Daylight" };
    app.activeFromMinute = 1080;
    app.activeToMinute = 420;
    MacTriggerRule sleep;
    sleep.event = MacTriggerEvent::willSleep;
    sleep.enabled = false;
    sleep.action = MacAction { .kind = MacAction::Kind::allOff };
    list.push_back(app);
    list.push_back(sleep);
    w.settings->setTriggers(list);
    testsupport::drainPostedEvents(); // the rows' layouts settle
    VERIFY_NO_CLIPPED_TEXT(*w.tab);
    vrktest::saveShot(*w.tab, u"settings-computer-triggers"_s);
}

VRK_TEST_MAIN(TestMacTriggersTab)
#include "TestMacTriggersTab.moc"
