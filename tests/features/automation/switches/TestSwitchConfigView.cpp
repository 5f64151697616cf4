/*
 * Drives the switch configurator's sheet from edit to applied rules against a simulated bridge.
 * Before each test init() starts a new bridge and model, finds the switch on classic sensor 8 and
 * waits until the store has been refreshed; open() then puts the sheet up for that switch. The
 * tests edit through cells and menus, go through the review to apply, and check the view, the
 * store's snapshot and the simulator's own state. Replies arrive through the event loop, so
 * results of a write are waited for, while states checked straight after a click must already hold
 * at that moment.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "bridge-sim/ClassicRuleEngine.h"
#include "bridge-sim/OlderInterface.h"
#include "features/automation/V1Pickers.h"
#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/switches/SwitchConfigActionEditor.h"
#include "features/automation/switches/SwitchConfigApply.h"
#include "features/automation/switches/SwitchConfigReview.h"
#include "features/automation/switches/SwitchConfigView.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/SheetDialog.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

namespace viewtest
{

// The first entry with exactly this text, or null. Callers trigger the result directly, so the
// text must match the menu's wording to the letter.
QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

}

using namespace viewtest;

// Qt Test runs init() and cleanup() around each test slot on one and the same object, so what the
// members hold has to be rebuilt there and not in a constructor.
class TestSwitchConfigView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void applyWritesTheRulesAndAPressRunsThem();
    void failingSecondRuleRollsBackAndStaysOpen();
    void applyOutlivesTheSheet();
    void aFailureAfterTheSheetWentIsTold();
    void refreshFollowsOnlyAnUneditedScreen();
    void oneButtonMode();
    void drawn();

private:
    // The view belongs to the sheet and dies with it. A focus button opens the one-button form,
    // and a starting configuration takes the place of what the bridge holds.
    SwitchConfiguratorView *open(std::optional<int> focus = std::nullopt,
        std::optional<SwitchConfiguration> starting = std::nullopt);
    // Looked up by the connection's id at each call, so it works only once init() has found the
    // connection.
    V1Datastore &store() { return m_world->model->v1Stores().store(m_connection->id()); }
    bool lightsOn(const std::string &group);

    // The bridge, the model that talks to it and the window are released in the reverse of this
    // order.
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<QWidget> m_window;
    // Borrowed from the model: it dangles once m_world is reset, and init() fetches it again.
    BridgeConnection *m_connection = nullptr;
    // Turns null by itself when the sheet is deleted, whether a test does that or the sheet goes
    // after a clean apply, so it can be tested at any time.
    QPointer<SheetDialog> m_sheet;
    std::string m_dimmer;
};

void TestSwitchConfigView::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    m_bridge->consequences = true; // group actions reach the lights
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_world = std::make_unique<vrktest::ModelWorld>();
    const BridgeInfo info = m_bridge->info();
    // The bridge and its credentials must be stored before the model loads, as the model makes its
    // connection from them.
    m_world->registry.upsert(info);
    m_world->credentials.save(m_bridge->bridgeCredentials(), toQString(info.id));
    m_world->loadModel();
    QTRY_VERIFY(m_world->model->connection(info.id));
    m_connection = m_world->model->connection(info.id);
    // The list of switches fills some time after the connection exists, hence the separate and
    // longer wait.
    QTRY_VERIFY_WITH_TIMEOUT(!AutoSwitchInfo::all(*m_connection).empty(), 10'000);
    for (const AutoSwitchInfo &one : AutoSwitchInfo::all(*m_connection)) {
        // Compared as optionals, so a switch without a classic sensor simply doesn't match.
        if (one.v1SensorID == std::optional<std::string>("8")) {
            m_dimmer = one.id();
        }
    }
    QVERIFY(!m_dimmer.empty());
    // Plans are worked out against the store's snapshot. Without this wait a test could start from
    // an empty one and take no account of rules already on the bridge.
    store().refresh();
    QTRY_VERIFY(store().lastRefresh().has_value());
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 760);
    m_window->show();
}

void TestSwitchConfigView::cleanup()
{
    // The sheet goes first, while the window, model and connection it was opened with still exist.
    if (m_sheet) {
        delete m_sheet;
    }
    m_window.reset();
    m_world.reset();
    m_bridge.reset();
    // Work posted during the teardown is run here and so can't spill into the next test.
    testsupport::drainPostedEvents();
}

SwitchConfiguratorView *TestSwitchConfigView::open(
    std::optional<int> focus, std::optional<SwitchConfiguration> starting)
{
    const ScreenContext context { *m_connection, *m_world->model, m_world->clock, m_world->settings };
    m_sheet = openSwitchConfigurator(context, m_dimmer, m_window.get(), focus, std::move(starting));
    // Null when no sheet was opened or its content is another kind of widget; each test checks
    // this before going on.
    return m_sheet ? qobject_cast<SwitchConfiguratorView *>(m_sheet->content()) : nullptr;
}

bool TestSwitchConfigView::lightsOn(const std::string &group)
{
    const V1Group *found = store().snapshot().group(group);
    // An unknown group or one without lights counts as not on. The loop below would otherwise find
    // nothing wrong and answer true.
    if (!found || found->lights.empty()) {
        return false;
    }
    // Read from the simulator itself, so that no reload races the check.
    const QJsonArray resources = m_bridge->sim->resources();
    for (const std::string &light : found->lights) {
        // Ties the classic light number to the newer resource: light "3" is the one whose id_v1 is
        // "/lights/3". The type is checked as well, because a device can carry the same id_v1 as
        // its light.
        const QString path = u"/lights/"_s + toQString(light);
        const auto resource = std::find_if(resources.begin(), resources.end(), [&path](const QJsonValue &value) {
            return value[u"type"_s] == u"light"_s && value[u"id_v1"_s] == path;
        });
        // One missing or dark light settles the answer. A resource without an "on" member reads as
        // off.
        if (resource == resources.end() || !(*resource)[u"on"_s][u"on"_s].toBool()) {
            return false;
        }
    }
    return true;
}

void TestSwitchConfigView::applyWritesTheRulesAndAPressRunsThem()
{
    auto &sim = m_bridge->sim.simulator();
    // Group 0 is all lights. They start dark so that a lit room at the end can only come from the
    // press.
    sim.classicRules().groupAction(u"0"_s, QJsonObject { { u"on"_s, false } });
    SwitchConfiguratorView *view = open();
    QVERIFY(view);
    QCOMPARE(m_sheet->size(), SwitchConfiguratorView::allButtonsSize);
    // Nothing is edited yet, so the shown configuration equals the one read from the bridge and
    // the close button says Done.
    QCOMPARE(view->config(), view->original());
    QCOMPARE(view->closeButton()->text(), u"Done"_s);

    // Button 3's press turns its room on (another app already serves button 1); the switch is in the living room.
    view->cell(3, ButtonEventKind::shortRelease)->click();
    QCOMPARE(view->selEvent(), ButtonEventKind::shortRelease);
    QCOMPARE(view->defaultGroup(), std::string("1"));
    // The new action takes the default group, here group 1, which is why the cell then names the
    // living room.
    menuEntry(view->addActionMenu(), u"Turn on"_s)->trigger();
    QCOMPARE(view->cell(3, ButtonEventKind::shortRelease)->shownText(), u"On: Living room"_s);
    QCOMPARE(view->slotTexts(), QStringList { u"Any time"_s });
    QVERIFY(view->hasUnappliedEdits());
    QCOMPARE(view->closeButton()->text(), u"Cancel"_s);
    // The other application's rule for button 1 is not counted, not even as unchanged.
    QCOMPARE(view->statusLabel()->text(), u"1 to add · 0 to remove · 0 unchanged"_s);
    QVERIFY(view->reviewButton()->isEnabled());

    view->reviewButton()->click();
    QVERIFY(view->reviewing());
    AutoPlanReview *review = view->reviewContent();
    QVERIFY(review);
    QCOMPARE(review->sectionTitles(), QStringList { u"Create 1 rule"_s });
    // Forgets the requests made while loading, so that the list read below holds the apply's
    // writes alone.
    m_bridge->sim->clearRequests();
    review->applyButton()->click();
    // Applying has begun but no reply can have been handled yet, as the event loop hasn't run. The
    // button is disabled at once, so a second click can't start a second apply.
    QVERIFY(view->isApplying());
    QVERIFY(!review->applyButton()->isEnabled());
    QVERIFY(review->applyingLabel()->isVisibleTo(review));
    // A clean apply closes the configurator.
    QTRY_VERIFY_WITH_TIMEOUT(!m_sheet || !m_sheet->isVisible(), 10'000);

    const QStringList writes = vrktest::recordedWrites(m_bridge->sim, 3);
    QCOMPARE(writes.size(), 1);
    QVERIFY2(writes.first().startsWith(u"rules {"_s), qPrintable(writes.first()));
    // The event code is the button times 1000 plus the gesture, and 2 is the short release: 3 ×
    // 1000 + 2 = 3002.
    QVERIFY2(writes.first().contains(u"\"value\":\"3002\""_s), qPrintable(writes.first()));
    QVERIFY2(writes.first().contains(u"\"address\":\"/groups/1/action\",\"body\":{\"on\":true}"_s),
        qPrintable(writes.first()));
    QCOMPARE(SwitchCompiler::existing("8", store().snapshot()).rules.size(), std::size_t(1));

    // Creating the rule must not switch anything by itself; only the press that follows does.
    QVERIFY(!lightsOn("1"));
    QVERIFY(sim.classicRules().press(u"8"_s, 3, u"short_release"_s));
    QTRY_VERIFY_WITH_TIMEOUT(lightsOn("1"), 5'000);
}

void TestSwitchConfigView::failingSecondRuleRollsBackAndStaysOpen()
{
    SwitchConfiguratorView *view = open();
    QVERIFY(view);
    // Selects the gesture without a click on its cell; the action menu then works on this
    // selection.
    view->select(1, ButtonEventKind::shortRelease);
    menuEntry(view->addActionMenu(), u"Turn on"_s)->trigger();
    view->select(4, ButtonEventKind::shortRelease);
    menuEntry(view->addActionMenu(), u"Turn off"_s)->trigger();
    QCOMPARE(view->plan().create.size(), std::size_t(2));
    const std::size_t rulesBefore = store().snapshot().rules.size();

    // The 2 lets the first POST to /rules through and fails the second, so there is a created rule
    // to roll back.
    m_bridge->sim->older().failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s, 2);
    view->reviewButton()->click();
    view->reviewContent()->applyButton()->click();
    // The report comes only when the apply has ended, rollback included, so the checks after it
    // see the final state.
    QTRY_VERIFY_WITH_TIMEOUT(view->report().has_value(), 10'000);
    QVERIFY(!view->isApplying());
    QVERIFY(!view->reviewing());
    QVERIFY(m_sheet && m_sheet->isVisible()); // errors keep it open
    QVERIFY(view->reportCard());
    const QStringList lines = view->reportLines();
    QCOMPARE(lines.size(), 3);
    // The counts give the net result: the rule that was made and taken back is not counted as
    // created.
    QCOMPARE(lines[0], u"Created 0 rules and 0 sensors, removed 0 rules and 0 sensors, kept 0."_s);
    QVERIFY2(lines[1].contains(u"Rule engine full"_s), qPrintable(lines[1]));
    QCOMPARE(lines[2], u"Nothing was removed and new rules were rolled back, so your previous setup is intact."_s);
    // The first rule was made and taken back again; the screen shows what the bridge holds now.
    QCOMPARE(store().snapshot().rules.size(), rulesBefore);
    // The edits are gone as well: the screen was read anew from the bridge and both bindings with
    // them.
    QVERIFY(view->config()->bindings.empty());
    QCOMPARE(view->config(), view->original());

    // Revert clears the card.
    view->revert();
    QVERIFY(!view->reportCard());
    QVERIFY(!view->report());
}

void TestSwitchConfigView::applyOutlivesTheSheet()
{
    SwitchConfiguratorView *view = open();
    QVERIFY(view);
    view->select(2, ButtonEventKind::shortRelease);
    menuEntry(view->addActionMenu(), u"All lights off"_s)->trigger();
    view->reviewButton()->click();
    view->reviewContent()->applyButton()->click();
    // The applier is reached through the store and not through the view, which is what lets it
    // finish once the view is gone.
    SwitchConfigApplier &applier = SwitchConfigApplier::of(store());
    QCOMPARE(applier.running(), 1);
    delete m_sheet; // closed while the bridge is still answering
    QTRY_COMPARE_WITH_TIMEOUT(applier.running(), 0, 10'000);
    // Asking again gives the same object, so one applier serves the store throughout.
    QCOMPARE(&SwitchConfigApplier::of(store()), &applier);
    QCOMPARE(SwitchCompiler::existing("8", store().snapshot()).rules.size(), std::size_t(1));
}

void TestSwitchConfigView::aFailureAfterTheSheetWentIsTold()
{
    SwitchConfiguratorView *view = open();
    QVERIFY(view);
    view->select(2, ButtonEventKind::shortRelease);
    menuEntry(view->addActionMenu(), u"All lights off"_s)->trigger();
    // Without a number the next matching request fails. It must be set up before the click that
    // sends it.
    m_bridge->sim->older().failNext(601, u"Rule engine full"_s, u"/rules"_s, u"POST"_s);
    // The connection may already hold errors, so the test counts from here. With no sheet left to
    // show a report card, the failure has to end up in this list.
    const std::size_t before = m_connection->recentErrors().size();
    view->reviewButton()->click();
    view->reviewContent()->applyButton()->click();
    delete m_sheet; // closed while the bridge is still answering
    QTRY_COMPARE_WITH_TIMEOUT(m_connection->recentErrors().size(), before + 1, 10'000);
    const auto &entry = m_connection->recentErrors().back();
    QVERIFY2(entry.context.startsWith(u"Switch set-up of "_s), qPrintable(entry.context));
    QVERIFY2(entry.message.contains(u"Rule engine full"_s), qPrintable(entry.message));
    // Gives a second report, if one were posted, the chance to arrive before the count is checked
    // again.
    testsupport::drainPostedEvents();
    QCOMPARE(m_connection->recentErrors().size(), before + 1); // told once
}

void TestSwitchConfigView::refreshFollowsOnlyAnUneditedScreen()
{
    SwitchConfiguratorView *view = open();
    QVERIFY(view);
    QVERIFY(view->config()->bindings.empty());
    // With no rules of the program's own on the switch there is nothing to remove.
    QVERIFY(!view->removeButton()->isEnabled());

    // Rules written elsewhere show on an unedited screen at the next refresh.
    SwitchConfiguration elsewhere = *view->config();
    // Holding button 2 raises group 1 by 56 per step. The empty interval means the whole day.
    elsewhere.setBinding(SwitchBinding { .button = 2,
        .event = ButtonEventKind::repeat,
        .timeSlots = { SwitchTimeSlot { .id = randomUuid(), .interval = {}, .actions = { SwitchDim { "1", 56 } } } } });
    const std::size_t rulesBefore = store().snapshot().rules.size();
    for (const V1Rule &rule : SwitchCompiler::compile(elsewhere).rules) {
        store().createRule(rule);
    }
    // The new rules reach the snapshot after the bridge has answered. How many there are is left
    // to the compiler, so the wait asks only for more than before.
    QTRY_VERIFY(store().snapshot().rules.size() > rulesBefore);
    m_world->clock.advance(std::chrono::seconds(1)); // a refresh stamps the clock's time
    store().refresh();
    QTRY_COMPARE(view->config()->bindings.size(), std::size_t(1));
    // Both sides moved to the new state together, so the screen still counts as unedited.
    QCOMPARE(view->config(), view->original());
    QCOMPARE(view->cell(2, ButtonEventKind::repeat)->shownText(), u"Brighten"_s);
    // This cell has no binding of its own, as the count of 1 above shows. Its text follows from
    // the hold: letting go has to end the dimming.
    QCOMPARE(view->cell(2, ButtonEventKind::longRelease)->shownText(), u"stop dimming (auto)"_s);
    QVERIFY(view->removeButton()->isEnabled());
    QCOMPARE(view->statusLabel()->text(), u"In sync with the bridge"_s);

    // An edit survives a refresh; Clear Everything plans the same removal as the footer's button.
    view->clearEverything();
    // Kept so that the plan behind the footer's button can be compared with it as a whole.
    const SwitchPlan cleared = view->plan();
    const std::size_t ours = SwitchCompiler::existing("8", store().snapshot()).rules.size();
    QCOMPARE(cleared.deleteRules.size(), ours);
    // A copy of the old stamp. The clock is moved on before refreshing, as two refreshes at the
    // same time couldn't be told apart.
    const QDateTime refreshed = *store().lastRefresh();
    m_world->clock.advance(std::chrono::seconds(1));
    store().refresh();
    QTRY_VERIFY(*store().lastRefresh() != refreshed);
    // The bridge still holds the rules, yet the refresh didn't bring them back over the user's
    // clearing.
    QVERIFY(view->config()->bindings.empty());
    QVERIFY(view->hasUnappliedEdits());
    view->removeButton()->click();
    QCOMPARE(view->reviewing(), std::optional(cleared));
    QCOMPARE(view->reviewContent()->sectionTitles(), QStringList { u"Remove %1 Vantrelisk rules"_s.arg(ours) });
    view->reviewContent()->cancelButton()->click();
    QVERIFY(!view->reviewing());
    QVERIFY(!view->reviewSheet());

    // The other switch with a classic sensor can be copied from; the tap dial's rules give no gestures.
    QStringList entries;
    for (QAction *action : view->quickSetups()->actions()) {
        // Section headings are separators with a text and are written in brackets; a plain
        // separator becomes an empty string. One list can then check order, grouping and wording
        // together.
        entries << (action->isSeparator() && !action->text().isEmpty() ? u"["_s + action->text() + u"]"_s : action->text());
    }
    QCOMPARE(entries,
        (QStringList { u"[Quick setups]"_s, u"Classic dimmer: on cycles scenes, hold to dim, off"_s,
            u"Toggle + hold to dim"_s, u"A scene per button"_s, u"Smart button: toggle, hold to dim"_s,
            u"[Copy From Another Switch]"_s, u"Bedroom tap dial"_s, QString(), u"Clear Everything"_s }));
    // Only the entry that throws the bindings away is drawn as destructive.
    for (QAction *entry : view->quickSetups()->actions()) {
        QCOMPARE(vantrelisk::isDestructive(entry), entry->text() == u"Clear Everything"_s);
    }
    view->revert();
    QCOMPARE(view->config()->bindings.size(), std::size_t(1));
    // Copying replaces the bindings, here with none, but the target stays this switch: the sensor
    // remains 8.
    menuEntry(view->quickSetups(), u"Bedroom tap dial"_s)->trigger();
    QVERIFY(view->config()->bindings.empty());
    QCOMPARE(view->config()->sensorID, std::string("8"));
}

void TestSwitchConfigView::oneButtonMode()
{
    // Stands for a configuration handed in by the caller. It differs from what the bridge holds,
    // so the view has unapplied edits from the start.
    SwitchConfiguration starting { .sensorID = "8", .switchName = "Living dimmer", .bindings = {} };
    starting.setBinding(SwitchBinding { .button = 3,
        .event = ButtonEventKind::repeat,
        .timeSlots = { SwitchTimeSlot { .id = randomUuid(), .interval = {}, .actions = { SwitchDim { "1", -56 } } } } });
    SwitchConfiguratorView *view = open(3, starting);
    QVERIFY(view);
    QCOMPARE(m_sheet->size(), SwitchConfiguratorView::oneButtonSize);
    QCOMPARE(view->selButton(), 3);
    // The selection goes to the gesture that has a binding and not to Press, the first segment.
    QCOMPARE(view->selEvent(), ButtonEventKind::repeat);
    QVERIFY(view->hasUnappliedEdits());
    QVERIFY(!view->drawing());
    QVERIFY(!view->quickSetups());
    QVERIFY(view->focusPicker());
    // The dot marks a gesture that has actions. Press has none, so its text stays bare.
    QCOMPARE(view->focusPicker()->segment(1)->text(), u"Hold •"_s);
    QCOMPARE(view->focusPicker()->segment(0)->text(), u"Press"_s);
    QCOMPARE(view->actionEditors().size(), std::size_t(1));
    QVERIFY(view->actionEditors().front()->dimTip() == nullptr); // no tip on hold
    view->focusPicker()->segment(0)->click();
    QCOMPARE(view->selEvent(), ButtonEventKind::shortRelease);
    QVERIFY(view->emptyNote());
}

void TestSwitchConfigView::drawn()
{
    SwitchConfiguratorView *view = open();
    QVERIFY(view);
    view->applyTemplate(ConfigTemplate::classic);
    view->cell(1, ButtonEventKind::shortRelease)->click();
    menuEntry(view->addActionMenu(), u"Set brightness"_s)->trigger();
    // Splits the day into two slots that together cover all 24 hours; the second runs past
    // midnight and is marked as overnight.
    view->timeSlotButton()->click();
    QCOMPARE(view->slotTexts(), (QStringList { u"07:00 to 20:00"_s, u"20:00 to 07:00 (overnight)"_s }));
    QVERIFY(view->callout()); // another app recalls a scene on button 1's press
    testsupport::drainPostedEvents();
    QVERIFY(view->drawing()->isVisible());
    vrktest::saveShot(*m_sheet, u"switch-configurator"_s);
    vrktest::saveShot(*view->bindingEditor(), u"switch-configurator-actions"_s);
    VERIFY_NO_CLIPPED_TEXT(*m_sheet);

    view->reviewButton()->click();
    QVERIFY(view->reviewSheet());
    testsupport::drainPostedEvents();
    vrktest::saveShot(*view->reviewSheet(), u"switch-configurator-review"_s);
    VERIFY_NO_CLIPPED_TEXT(*view->reviewSheet());
    view->cancelReview();

    // A narrow sheet leaves the drawing out.
    m_sheet->resize(700, 600);
    testsupport::drainPostedEvents();
    // The drawing is only hidden and still exists, so it can be asked here.
    QVERIFY(!view->drawing()->isVisible());

    // The first sheet has to go before open() points m_sheet at another one, since cleanup()
    // deletes only the sheet held there.
    delete m_sheet;
    SwitchConfiguratorView *focused = open(2);
    QVERIFY(focused);
    testsupport::drainPostedEvents();
    vrktest::saveShot(*m_sheet, u"switch-configurator-button"_s);
    VERIFY_NO_CLIPPED_TEXT(*m_sheet);
}

// The class is declared in this source file, so its meta-object code has to be included after it
// for the signals and slots to link.
VRK_TEST_MAIN(TestSwitchConfigView)
#include "TestSwitchConfigView.moc"
