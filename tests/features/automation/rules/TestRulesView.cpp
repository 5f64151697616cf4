/*
 * Runs the Rules page against a simulated bridge and checks both what the page shows and what the
 * bridge received. init starts the bridge, then builds the app model and its connection; view()
 * makes the page only when first asked, so a test can seed rules beforehand. Tests act through the
 * page's state, its methods, buttons and keys, and the writes travel through the model's V1 store
 * to the bridge. Answers come back through the event loop, so results that depend on the bridge
 * are polled for, while plain state changes are checked at once.
 */
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include "bridge-sim/ClassicRuleEngine.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/rules/RuleInspector.h"
#include "features/automation/rules/RulesFilterBar.h"
#include "features/automation/rules/RulesTable.h"
#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/rules/RuleEditorSheet.h"
#include "features/automation/rules/RulesView.h"
#include "features/automation/V1LiveRefresh.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "shared/SidePanel.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/PageTexts.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

// The Rules section against the simulator: its states, its writes, its sheets and questions.
class TestRulesView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup round each test function, so each one gets its own bridge,
    // model and page.
    void init();
    void cleanup();
    void listsTheRulesAndSelectsTheFirst();
    void emptyBridgePage();
    void fullBridge();
    void quickTogglesEndAsTheBridgeDoes();
    void failedDisableKeepsTheRule();
    void writesOutliveThePage();
    void aFailedLoadShowsOnlyTheFailure();
    void deleteAsksThenDeletes();
    void deleteMessages();
    void repairWritesTheRepairedRule();
    void editorSheetPerRequest();
    void tableKeysAndMenu();
    void inspectorKeyAndFilters();
    void pressRunsARuleAndItsRowFollows();
    void drawn();

private:
    RulesView &view();
    V1Datastore &store();
    // Call this before view(), so that the page's first read already finds the seeded rules.
    void seedRules(const QJsonObject &rules);

    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<RulesView> m_view;
    // Borrowed from the model in m_world and set afresh by each init.
    BridgeConnection *m_connection = nullptr;
};

void TestRulesView::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    // A failed check in init makes Qt Test skip the test function, so tests may rely on the bridge
    // and m_connection.
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_world = std::make_unique<vrktest::ModelWorld>();
    const BridgeInfo info = m_bridge->info();
    // The bridge and its key are stored before loadModel, so that the model finds both when it
    // loads. The connection then appears under the same id.
    m_world->registry.upsert(info);
    m_world->credentials.save(m_bridge->bridgeCredentials(), toQString(info.id));
    m_world->loadModel();
    QTRY_VERIFY(m_world->model->connection(info.id));
    m_connection = m_world->model->connection(info.id);
}

void TestRulesView::cleanup()
{
    // Torn down in the reverse order of building: the page uses the model, and the model talks to
    // the bridge. Draining afterwards keeps leftover posted events out of the next test.
    m_view.reset();
    m_world.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

RulesView &TestRulesView::view()
{
    if (!m_view) {
        m_view = std::make_unique<RulesView>(
            ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
        m_view->resize(1180, 640);
        // Showing the page starts the first read. The result of the wait below is dropped, so a
        // time-out surfaces only in the caller's own checks. The store belongs to the model and
        // keeps its lastRefresh, so a second page made in the same test doesn't wait.
        m_view->show();
        (void)QTest::qWaitFor([this] { return store().lastRefresh().has_value(); }, 10'000);
    }
    return *m_view;
}

V1Datastore &TestRulesView::store()
{
    return m_world->model->v1Stores().store(m_connection->id());
}

void TestRulesView::seedRules(const QJsonObject &rules)
{
    // Starts from the simulator's own state and swaps only the rules, so the sensors, groups and
    // lights that rules refer to stay. A failed seed marks the test as failed but returns only
    // from this helper.
    QJsonObject state = m_bridge->sim->older().ownState();
    state.insert(u"rules"_s, rules);
    QVERIFY(m_bridge->sim->older().seed(state));
}

void TestRulesView::listsTheRulesAndSelectsTheFirst()
{
    RulesView &screen = view();
    // Page 1 holds the list, page 0 the invitation of a bridge without rules.
    QCOMPARE(screen.pages()->currentIndex(), 1);
    QTRY_COMPARE(screen.table()->rulesModel().shownIDs().size(), store().rules().size());
    QVERIFY(!screen.rows().empty());
    QCOMPARE(screen.state().selection(), std::optional<std::string>()); // the rules came after it appeared
    // Appearing is what picks a first rule, so the page is hidden and shown again now that the
    // rules are there.
    screen.hide();
    screen.show();
    QCOMPARE(screen.state().selection(), std::optional<std::string>("1")); // smallest id first
    QVERIFY(screen.inspector());
    QCOMPARE(screen.inspector()->rule().id, std::string("1"));
    QCOMPARE(screen.searchField()->placeholderText(), u"Names, rooms, scenes, sensors"_s);
    QCOMPARE(screen.newRuleButton()->toolTip(), u"New rule (Ctrl+Alt+N)"_s);
    QVERIFY(screen.newRuleButton()->isEnabled());

    // Nothing is polled from here on: the list and the inspector must follow the state within the
    // call.
    screen.state().setSearch(u"no rule is called this"_s);
    QCOMPARE(screen.listContent()->currentIndex(), 2); // "No matching rules"
    screen.state().setSearch({});
    screen.state().setSelection(std::nullopt);
    QVERIFY(!screen.inspector()); // "No rule selected"
}

void TestRulesView::emptyBridgePage()
{
    seedRules({});
    RulesView &screen = view();
    QTRY_COMPARE(screen.pages()->currentIndex(), 0);
    QPushButton *setUp = nullptr;
    // setUp stays null if no button bears this exact text, and the check after the loop then
    // fails.
    for (QPushButton *button : screen.pages()->widget(0)->findChildren<QPushButton *>()) {
        setUp = button->text() == u"Set Up a Switch\u2026"_s ? button : setUp;
    }
    QVERIFY(setUp);
    setUp->click();
    // The button changes the section in the app model; the Rules page itself doesn't navigate.
    QCOMPARE(m_world->model->selectedSection(), std::optional(AppSection::switches));
}

void TestRulesView::fullBridge()
{
    QJsonObject rules;
    // Ids "1" to "250" fill the bridge to the limit that the tooltip names, which must turn the
    // new rule button off.
    for (int i = 1; i <= 250; ++i) {
        rules.insert(QString::number(i),
            QJsonObject { { u"name"_s, u"Rule %1"_s.arg(i) }, { u"status"_s, u"enabled"_s },
                { u"conditions"_s,
                    QJsonArray { QJsonObject { { u"address"_s, u"/config/localtime"_s }, { u"operator"_s, u"in"_s },
                        { u"value"_s, u"T08:00:00/T09:00:00"_s } } } },
                { u"actions"_s,
                    QJsonArray { QJsonObject { { u"address"_s, u"/groups/0/action"_s }, { u"method"_s, u"PUT"_s },
                        { u"body"_s, QJsonObject { { u"on"_s, true } } } } } } });
    }
    seedRules(rules);
    RulesView &screen = view();
    QTRY_COMPARE(store().rules().size(), std::size_t(250));
    QVERIFY(!screen.newRuleButton()->isEnabled());
    QCOMPARE(screen.newRuleButton()->toolTip(), u"The bridge is full (250 rules)"_s);
    // All 250 rules are shown, so the count takes its total over capacity form.
    QCOMPARE(screen.filterBar()->compactCount()->text(), u"250/250"_s);
}

void TestRulesView::quickTogglesEndAsTheBridgeDoes()
{
    RulesView &screen = view();
    // A copy, since the store's rule changes as the writes are answered. Both toggles get this
    // copy, whose status stays "enabled", so the second must not be skipped as already done.
    const V1Rule rule = *store().snapshot().rule("1");
    QCOMPARE(rule.status, std::string("enabled"));
    m_bridge->sim->clearRequests();
    // The slow answers make sure that the second toggle comes while the first write is still open.
    m_bridge->sim->setResponseDelay(60);
    screen.toggle(rule, false);
    screen.toggle(rule, true);
    QTRY_COMPARE(m_bridge->count(u"PUT"_s, u"/api/"_s), 2);
    QTRY_COMPARE(store().snapshot().rule("1")->status, std::string("enabled"));
    const QStringList writes = vrktest::recordedWrites(m_bridge->sim);
    QCOMPARE(writes.size(), 2);
    QVERIFY2(writes.at(0).endsWith(u"{\"status\":\"disabled\"}"_s), qPrintable(writes.join(u'\n')));
    QVERIFY2(writes.at(1).endsWith(u"{\"status\":\"enabled\"}"_s), qPrintable(writes.join(u'\n')));
    // The second write was sent only after the first was answered (reads of a reload may come between or after).
    QList<qint64> writeArrivals;
    for (const auto &request : m_bridge->sim->requests()) {
        if (request.method == u"PUT"_s) {
            writeArrivals.append(request.arrivalMs);
        }
    }
    QCOMPARE(writeArrivals.size(), 2);
    // Sent together, the two writes would arrive almost at once; sent one after the other, they
    // lie about 60 ms apart. Asking for 50 leaves 10 ms of slack.
    QVERIFY(writeArrivals.at(1) - writeArrivals.at(0) >= 50);
}

// Disable and quickly enable again, then leave the section before the bridge answers: both writes go, in order,
// and a failure after the page went is an error toast.
void TestRulesView::writesOutliveThePage()
{
    view();
    // Copied because it has to outlive the page; its name is needed again for the toast's text.
    const V1Rule rule = *store().snapshot().rule("1");
    m_bridge->sim->clearRequests();
    m_bridge->sim->setResponseDelay(60);
    m_view->toggle(rule, false);
    m_view->toggle(rule, true);
    // Destroyed before control returns to the event loop, so neither answer can have been handled
    // yet.
    m_view.reset();
    QTRY_COMPARE(m_bridge->count(u"PUT"_s, u"/api/"_s), 2);
    const QStringList writes = vrktest::recordedWrites(m_bridge->sim);
    QVERIFY2(
        writes.size() == 2 && writes.at(1).endsWith(u"{\"status\":\"enabled\"}"_s), qPrintable(writes.join(u'\n')));
    QTRY_COMPARE(store().snapshot().rule("1")->status, std::string("enabled"));
    // Writes that succeed after the page has gone leave no toast.
    QVERIFY(m_connection->recentErrors().empty());

    // A write that fails once its page went is told as an error toast.
    view();
    m_bridge->sim->clearRequests();
    // Only a PUT is made to fail, so reads by the new page still succeed.
    m_bridge->sim->older().failNext(901, u"internal error, 404"_s, {}, u"PUT"_s);
    m_view->toggle(*store().snapshot().rule("1"), false);
    m_view.reset();
    QTRY_COMPARE(m_connection->recentErrors().size(), std::size_t(1));
    const BridgeConnection::ErrorEntry &error = m_connection->recentErrors().front();
    QCOMPARE(error.context, u"Turn off rule \u201C"_s + toQString(rule.name.view()) + u"\u201D"_s);
    QVERIFY2(error.message.contains(u"internal error, 404"_s), qPrintable(error.message));
    // The refused write must not leave the store showing the rule as turned off.
    QCOMPARE(store().snapshot().rule("1")->status, std::string("enabled"));
}

void TestRulesView::failedDisableKeepsTheRule()
{
    RulesView &screen = view();
    m_bridge->sim->older().failNext(901, u"internal error, 404"_s, {}, u"PUT"_s);
    screen.toggle(*store().snapshot().rule("1"), false);
    // While the page is alive, a failed write is told in its own alert and not as a toast.
    QTRY_VERIFY(screen.errorAlert());
    QCOMPARE(screen.errorAlert()->text(), u"Couldn't update the rule"_s);
    QVERIFY(screen.errorAlert()->informativeText().contains(u"internal error, 404"_s));
    QCOMPARE(store().snapshot().rule("1")->status, std::string("enabled"));
    // Dismissing the alert must also clear the error in the state, or the two would disagree.
    screen.errorAlert()->button(QMessageBox::Ok)->click();
    QTRY_COMPARE(screen.state().actionError(), std::nullopt);
}

// The rules were never read: the failure line with Retry stands alone, with no "No matching rules" under it.
void TestRulesView::aFailedLoadShowsOnlyTheFailure()
{
    constexpr int failing = 3;
    m_bridge->sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, failing);
    // Made here and not by view(), which would wait up to 10 s for a successful read that can't
    // come yet.
    RulesView screen(ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
    screen.resize(1180, 640);
    QVERIFY(!store().lastRefresh()); // the screen's showing makes the first read
    screen.show();
    // Both are needed: an error alone could be seen while the load is still running.
    QTRY_VERIFY_WITH_TIMEOUT(store().lastError() && !store().isLoading(), 10'000);
    QCOMPARE(screen.pages()->currentIndex(), 1);
    // isVisibleTo asks whether the widget would show if the screen did, so the answer doesn't hang
    // on the window's own state.
    QVERIFY(screen.loadFailure()->isVisibleTo(&screen));
    QVERIFY(screen.loadFailure()->textLabel()->text().startsWith(u"The rules couldn't be read. "_s));
    QCOMPARE(screen.listContent()->currentIndex(), 4); // blank
    // The label may well exist on a hidden page of the stack, so only a visible one counts as
    // wrong.
    for (const QLabel *label : screen.findChildren<QLabel *>()) {
        QVERIFY2(!label->isVisibleTo(&screen) || label->text() != u"No matching rules"_s, "the no-match state shows");
    }
    vrktest::saveShot(screen, u"automation-rules-load-failed"_s);

    // One load may use up more than one of the 3 failures, so the number of clicks isn't fixed. If
    // each load uses one, the first load and two retries fail and the third retry succeeds, within
    // the 4 tries allowed.
    for (int tries = 0; tries <= failing && store().lastError(); ++tries) {
        QTRY_VERIFY(screen.loadFailure()->retryButton()->isEnabled());
        screen.loadFailure()->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!store().isLoading(), 10'000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!store().lastError(), 10'000);
    QTRY_COMPARE(screen.listContent()->currentIndex(), 3); // the table
    QVERIFY(!screen.loadFailure()->isVisibleTo(&screen));
}

void TestRulesView::deleteAsksThenDeletes()
{
    RulesView &screen = view();
    screen.state().setSelection("2");
    screen.state().setConfirmDelete(*store().snapshot().rule("2"));
    QTRY_VERIFY(screen.deleteQuestion());
    QCOMPARE(screen.deleteQuestion()->text(),
        u"Delete rule \u201C"_s + toQString(store().snapshot().rule("2")->name.view()) + u"\u201D?"_s);
    // The rule's owner is another app's key; one made with this connection's own key is this program's.
    QVERIFY(screen.deleteQuestion()->informativeText().contains(u"may stop working"_s));
    V1Rule ours = *store().snapshot().rule("2");
    ours.owner = V1Text(m_connection->credentials().appKey);
    // The question is still open for the same rule with its real owner. Setting the changed copy
    // must bring the new wording without a cancel in between.
    screen.state().setConfirmDelete(ours);
    QTRY_COMPARE(screen.deleteQuestion()->informativeText(), u"This removes it from the bridge."_s);
    screen.deleteQuestion()->findChild<QPushButton *>(u"ruleDeleteConfirm"_s)->click();
    QTRY_VERIFY(!store().snapshot().rule("2"));
    // Rule 2 was the selected one, so its deletion has to clear the selection along with the
    // question.
    QCOMPARE(screen.state().selection(), std::nullopt);
    QCOMPARE(screen.state().confirmDelete(), std::nullopt);

    // Deleting another rule keeps the selection.
    screen.state().setSelection("1");
    screen.state().setConfirmDelete(*store().snapshot().rule("3"));
    QTRY_VERIFY(screen.deleteQuestion());
    screen.deleteQuestion()->findChild<QPushButton *>(u"ruleDeleteConfirm"_s)->click();
    QTRY_VERIFY(!store().snapshot().rule("3"));
    QCOMPARE(screen.state().selection(), std::optional<std::string>("1"));

    // Cancelled: nothing is written.
    m_bridge->sim->clearRequests();
    screen.state().setConfirmDelete(*store().snapshot().rule("1"));
    QTRY_VERIFY(screen.deleteQuestion());
    screen.deleteQuestion()->button(QMessageBox::Cancel)->click();
    QTRY_COMPARE(screen.state().confirmDelete(), std::nullopt);
    // A request that must not come can't be polled for, so a wrong DELETE gets 50 ms to arrive
    // before the count.
    QTest::qWait(50);
    QCOMPARE(m_bridge->count(u"DELETE"_s, u"/"_s), 0);
}

void TestRulesView::deleteMessages()
{
    // No simulator data is used here: the snapshot is parsed from a whitelist with one key, which
    // is all the message needs.
    V1Snapshot snapshot = V1Snapshot::fromFull(*JSONValue::parse(
        R"({"config": {"whitelist": {"k1": {"name": "Hue Essentials#Phone"}}}})"));
    V1Rule rule = V1Rule::make("1", "Hall", "enabled", false, {}, {});
    rule.owner = V1Text("k1");
    // The expected name comes from ownerName too, so this checks the wording and not how the
    // whitelist entry is turned into a name.
    QVERIFY(ruleDeleteMessage(rule, snapshot, "ourkey").startsWith(
        u"It was created by "_s + toQString(*snapshot.ownerName("k1")) + u" \u2014 that app may stop"_s));
    // A key that isn't in the whitelist has no name, so the text falls back to "another app".
    rule.owner = V1Text("unknown");
    QCOMPARE(ruleDeleteMessage(rule, snapshot, "ourkey"),
        u"It was created by another app \u2014 that app may stop working as expected. This can't be undone."_s);
    // The owner is still "unknown", so the "KX: " at the start of the name is enough by itself to
    // make the rule count as ours.
    rule.name = V1Text("KX: Hall");
    QCOMPARE(ruleDeleteMessage(rule, snapshot, "ourkey"), u"This removes it from the bridge."_s);
    // The plain name is put back, so that in the last case only the owner equal to the given key
    // decides.
    rule.name = V1Text("Hall");
    rule.owner = V1Text("ourkey");
    QCOMPARE(ruleDeleteMessage(rule, snapshot, "ourkey"), u"This removes it from the bridge."_s);
}

void TestRulesView::repairWritesTheRepairedRule()
{
    RulesView &screen = view();
    V1Rule original = *store().snapshot().rule("1");
    V1Rule repaired = original;
    // Dropping the last condition gives a difference that can be seen in the store once the write
    // is through.
    repaired.conditions.pop_back();
    m_bridge->sim->clearRequests();
    screen.repair(original, std::nullopt); // nothing to write
    screen.repair(original, repaired);
    QTRY_COMPARE(store().snapshot().rule("1")->conditions.size(), repaired.conditions.size());
    // One PUT for two calls shows that the call without a repaired rule sent nothing.
    QCOMPARE(m_bridge->count(u"PUT"_s, u"/api/"_s), 1);
}

void TestRulesView::editorSheetPerRequest()
{
    RulesView &screen = view();
    // The editor the sheet shows: a new rule opens the guided one, an existing rule may open either.
    const auto shownEditor = [&screen]() -> QWidget * {
        // There may be no content yet while the sheet is being built, so callers poll until this
        // gives an editor.
        RuleEditorSheet *content = screen.editorPresenter()->content();
        if (!content) {
            return nullptr;
        }
        // The content has one of two editors of unrelated types; the cast gives both branches the
        // common type QWidget.
        return content->editor() ? static_cast<QWidget *>(content->editor()) : content->guidedEditor();
    };
    screen.state().newRule(screen.ctx());
    QTRY_VERIFY(screen.editorSheet());
    QPointer<QDialog> sheet = screen.editorSheet();
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    // A QPointer turns null when its widget is deleted. The later comparison therefore holds even
    // if the new editor is allocated at the old one's address.
    QPointer<QWidget> first = shownEditor();
    QVERIFY(first);

    // A new request keeps the sheet and shows a fresh editor for it.
    screen.openEditor("1");
    // The token tells requests apart, and the sheet must end up showing the editor for this one.
    const QUuid token = screen.state().editing()->token;
    QTRY_VERIFY(shownEditor() && shownEditor() != first);
    QCOMPARE(screen.editorSheet(), sheet.data());
    QCOMPARE(screen.editorPresenter()->content()->shownToken(), std::optional<QUuid>(token));

    RuleEditorSheet *content = screen.editorPresenter()->content();
    QPushButton *cancel = content->editor() ? content->editor()->cancelButton() : content->guidedEditor()->cancelButton();
    cancel->click();
    // Cancel first ends the request in the state; the sheet then closes because of that, hence the
    // second wait.
    QTRY_COMPARE(screen.state().editing(), std::nullopt);
    QTRY_VERIFY(!screen.editorSheet());
}

void TestRulesView::tableKeysAndMenu()
{
    RulesView &screen = view();
    QTRY_VERIFY(!screen.table()->rulesModel().shownIDs().empty());
    screen.state().setSelection("2");
    screen.table()->setFocus();
    // The key goes to the table and acts on the selected rule. The state changes at once, while
    // the question box may come later and is polled for.
    QTest::keyClick(screen.table(), Qt::Key_Delete);
    QVERIFY(screen.state().confirmDelete());
    QCOMPARE(screen.state().confirmDelete()->id, std::string("2"));
    QTRY_VERIFY(screen.deleteQuestion());
    screen.deleteQuestion()->button(QMessageBox::Cancel)->click();
    QTRY_COMPARE(screen.state().confirmDelete(), std::nullopt);

    QTest::keyClick(screen.table(), Qt::Key_Return);
    QVERIFY(screen.state().editing());
    QCOMPARE(screen.state().editing()->original()->id, std::string("2"));
    screen.state().setEditing(std::nullopt);

    // A click in the table selects through the screen's state.
    const QModelIndex first = screen.table()->rulesModel().indexOf("1");
    // visualRect is in viewport coordinates, so the click is sent to the viewport and not to the
    // table.
    QTest::mouseClick(screen.table()->viewport(), Qt::LeftButton, {}, screen.table()->visualRect(first).center());
    QCOMPARE(screen.state().selection(), std::optional<std::string>("1"));
    QCOMPARE(screen.inspector()->rule().id, std::string("1"));
}

void TestRulesView::inspectorKeyAndFilters()
{
    RulesView &screen = view();
    QVERIFY(screen.sidePanel()->isPresented());
    // Shortcuts work only in the active window. With the focus in the search field, the test also
    // shows that typing there doesn't swallow the key.
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    screen.searchField()->setFocus();
    QTest::keySequence(&screen, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    QVERIFY(!screen.state().showInspector());
    QVERIFY(!screen.sidePanel()->isPresented());
    // A second state on the same settings stands for the next visit and must read back the hidden
    // inspector.
    RulesViewState again(m_world->settings);
    QVERIFY(!again.showInspector()); // kept for the next visit
    screen.state().setShowInspector(true);

    screen.state().setFilter(RulesFilter::problems);
    screen.state().setSearch(u"no such rule"_s);
    // Filter and search both leave nothing to show here; the problems filter wins over "No
    // matching rules", which is index 2.
    QCOMPARE(screen.listContent()->currentIndex(), 1); // "Nothing needs fixing"
    // One click has to reset the filter and the search, and the field's text must follow the
    // state.
    screen.filterBar()->clearButton()->click();
    QCOMPARE(screen.state().filter(), RulesFilter::all);
    QCOMPARE(screen.state().search(), QString());
    QCOMPARE(screen.searchField()->text(), QString());
}

void TestRulesView::pressRunsARuleAndItsRowFollows()
{
    auto &sim = m_bridge->sim.simulator();
    sim.consequences().setEnabled(true); // lights follow their groups
    sim.classicRules().setTime(QDateTime(QDate(2026, 12, 14), QTime(23, 0))); // 22:00 UTC, the bridge in Amsterdam
    // 1002 is a short release of button 1, matching the press sent below. The event value stays
    // after the release, so the second condition, "dx" on lastupdated, is what ties the rule to a
    // new press.
    const QJsonObject condition { { u"address"_s, u"/sensors/8/state/buttonevent"_s }, { u"operator"_s, u"eq"_s },
        { u"value"_s, u"1002"_s } };
    const QJsonObject pressed { { u"address"_s, u"/sensors/8/state/lastupdated"_s }, { u"operator"_s, u"dx"_s } };
    const auto put = [](const char *address, bool on) {
        return QJsonObject { { u"address"_s, QString::fromLatin1(address) }, { u"method"_s, u"PUT"_s },
            { u"body"_s, QJsonObject { { u"on"_s, on } } } };
    };
    // The only rule, seeded as never run: a count of 0 and "none" as its last time, so that the
    // row starts without a last run.
    seedRules(QJsonObject { { u"7"_s,
        QJsonObject { { u"name"_s, u"Kitchen and bedside off"_s }, { u"status"_s, u"enabled"_s },
            { u"conditions"_s, QJsonArray { condition, pressed } },
            { u"actions"_s, QJsonArray { put("/groups/3/action", false), put("/lights/4/state", false) } },
            { u"timestriggered"_s, 0 }, { u"lasttriggered"_s, u"none"_s } } } });
    RulesView &screen = view();
    // Looked up anew on each call, because a re-read may replace the rows and leave a kept pointer
    // dangling.
    const auto row = [&]() -> const RuleTableRow * {
        for (const RuleTableRow &candidate : screen.rows()) {
            if (candidate.rule.id == "7") {
                return &candidate;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY(row());
    QCOMPARE(row()->rule.timesTriggered, std::int64_t(0));
    QVERIFY(!row()->lastRun);
    // The page learns of the press through the event stream, so a stream must be open before the
    // button is pressed.
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    const auto lit = [&](const char *classicLight) {
        for (const QJsonValue &light : sim.store().ofType(u"light"_s)) {
            if (light[u"id_v1"_s] == QString::fromLatin1(classicLight)) {
                return light[u"on"_s][u"on"_s].toBool();
            }
        }
        return false;
    };
    // lit gives false for an unknown light too. Checking that all three start lit keeps the later
    // negative checks from passing on a wrong id.
    QVERIFY(lit("/lights/6") && lit("/lights/7") && lit("/lights/4"));

    QVERIFY(sim.classicRules().press(u"8"_s, 1, u"short_release"_s));
    // Light 4 goes off by its own action, 6 and 7 through the action on group 3.
    QVERIFY(!lit("/lights/6") && !lit("/lights/7") && !lit("/lights/4"));
    QVERIFY(lit("/lights/1")); // the living room is no part of it

    // The press event starts the re-read's wait; the row follows once the 0.9 s have passed.
    QTRY_VERIFY(screen.liveRefresh()->isScheduled());
    // The event came over a real connection, but the wait runs on the test's clock, so the spy can
    // be set up before any of that time passes.
    QSignalSpy reReads(screen.liveRefresh(), &V1LiveRefresh::reReadStarted);
    m_world->clock.advance(std::chrono::milliseconds(899));
    QCOMPARE(reReads.count(), 0);
    QCOMPARE(row()->rule.timesTriggered, std::int64_t(0));
    // 899 + 1 = 900 ms: the re-read must start exactly at the limit and not a millisecond earlier.
    // Its answer is real traffic again, so the row is polled for.
    m_world->clock.advance(std::chrono::milliseconds(1));
    QCOMPARE(reReads.count(), 1);
    QTRY_COMPARE(row()->rule.timesTriggered, std::int64_t(1));
    QVERIFY(row()->lastRun);
    // The simulator's 23:00 is local time, one hour ahead of UTC in December.
    QCOMPARE(row()->lastRun->toUTC(), QDateTime(QDate(2026, 12, 14), QTime(22, 0), QTimeZone::utc()));
}

void TestRulesView::drawn()
{
    RulesView &screen = view();
    QTRY_VERIFY(!screen.rows().empty());
    screen.state().setSelection("1");
    QTRY_VERIFY(screen.inspector());
    // Lets pending layout and paint events run, so that texts are measured at their final sizes.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(screen);
    vrktest::saveShot(screen, u"rules"_s);
    screen.state().setGrouped(false);
    vrktest::saveShot(screen, u"rules-flat"_s);

    // Narrowed step by step, the "Does" column shows each rule's phrases whole or ends them with an ellipsis, never
    // dropping the rest unsaid, and the ellipsis is drawn inside the cell, not cut by its edge.
    RulesTable *table = screen.table();
    // Found by its header text, so the test doesn't depend on the order of the columns.
    int does = -1;
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        if (table->model()->headerData(column, Qt::Horizontal).toString() == u"Does"_s) {
            does = column;
        }
    }
    QVERIFY(does >= 0);
    int cut = 0;
    // From 150 down to 30 px in steps of 3 makes 41 widths, enough to cut the phrases at many
    // different places.
    for (int width = 150; width >= 30; width -= 3) {
        table->header()->resizeSection(does, width);
        testsupport::drainPostedEvents();
        for (const vrktest::PageText &text : vrktest::paintedTexts(*table->viewport())) {
            // The middle of a painted text tells which cell it belongs to; texts outside the
            // "Does" column are passed over.
            const QModelIndex index = table->indexAt(text.box.center().toPoint());
            if (!index.isValid() || index.column() != does) {
                continue;
            }
            // The role hands out an untyped pointer, so this cast must name the very type that the
            // model stores. Null counts as no phrases and leaves the whole text empty.
            const auto *phrases = static_cast<const pellanor::V1Phrases *>(
                index.data(RulesTableModel::phrasesRole).value<const void *>());
            QString whole;
            for (const pellanor::V1Phrase &phrase : phrases ? *phrases : pellanor::V1Phrases()) {
                whole += toQString(phrase.string);
            }
            cut += text.text != whole;
            QVERIFY2(text.text == whole || text.text.endsWith(u'\u2026'),
                qPrintable(u"%1 px: \u201C%2\u201D of \u201C%3\u201D"_s.arg(width).arg(text.text, whole)));
            const QRect cell = table->visualRect(index);
            // QRect::right() is the last pixel inside, so a cell from 0 with a width of 100 gives
            // 99 while its edge lies at 100. The added 1.0 makes up for that.
            QVERIFY2(text.box.right() <= cell.right() + 1.0,
                qPrintable(u"%1 px: \u201C%2\u201D ends at %3, its cell at %4"_s.arg(width)
                               .arg(text.text)
                               .arg(text.box.right())
                               .arg(cell.right())));
        }
    }
    // If no text had been shortened, the loop would have proved nothing about the ellipsis.
    QVERIFY(cut > 0);
}

VRK_TEST_MAIN(TestRulesView)
#include "TestRulesView.moc"
