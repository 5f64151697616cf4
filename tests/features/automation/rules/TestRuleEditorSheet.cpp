/*
 * Drives the rule editor sheet through its shared state: a request set on RulesViewState makes the
 * sheet show a matching editor, and saving or cancelling there ends the request and reports
 * through a callback. The callback gets a rule id after a save and an empty optional after a
 * cancel. Tests without network use an offline home; those about late answers run a simulated
 * bridge, so that a cancel can overtake a save still in progress. Tokens tell one request from the
 * next, which keeps a late answer from closing a newer editor. The presenter tests add the
 * window-modal dialog and its deletion.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/ClassicEditorHome.h"
#include "features/automation/rules/RuleEditorSheet.h"
#include "features/automation/RulesViewState.h"
#include "shared/SheetDialog.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::V1Rule;
using vantrelisk::RuleEditorSheet;
using vantrelisk::RulesEditing;

namespace sheettest
{

using Saved = std::vector<std::optional<std::string>>;

// Builds an advanced request with no original, so the editor treats the draft as a rule to create.
// The draft already has a condition and an action, so the tests can press Save without filling
// anything in.
RulesEditing newRule(std::string name)
{
    V1Rule draft = V1Rule::make({}, std::move(name), "enabled", false,
        { pellanor::V1Condition("/config/localtime", pellanor::V1Operator::in, "T18:00:00/T23:00:00") },
        { pellanor::V1Action::make("/groups/0/action", "PUT", vrktest::json(R"({"on": true})")) });
    return { .request = RulesEditing::Advanced { .original = std::nullopt, .draft = std::move(draft) } };
}

}

class TestRuleEditorSheet : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void everyRequestGetsAFreshEditor();
    void guidedRequestsOpenTheGuidedEditor();
    void cancelClosesWithNoID();
    void aLateSaveAfterCancel();
    void aLateGuidedSaveAfterCancel();
    void aSaveThatFailsAfterCancelIsAToast();
    void presenterOpensAndClosesTheSheet();
    void aSaveHeardAfterItsSheetWent();
};

void TestRuleEditorSheet::everyRequestGetsAFreshEditor()
{
    editortest::OfflineHome home;
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    RuleEditorSheet sheet(home.context(), state, {});
    QVERIFY(!sheet.editor()); // no request, no content

    const V1Rule hallway = *home.store.snapshot().rule("2");
    // Setting a request updates the sheet within the call, so the editor can be inspected on the
    // next line without running the event loop.
    state.edit(hallway);
    QVERIFY(sheet.editor());
    QVERIFY(!sheet.editor()->isNew());
    sheet.editor()->nameField()->setText(u"Half edited"_s);
    // QLineEdit::setText does not emit textEdited, which Qt keeps for changes by the user.
    // Emitting it by hand makes the editor take the text as typed.
    emit sheet.editor()->nameField()->textEdited(u"Half edited"_s);

    state.edit(hallway); // the same rule again: a new token and a new editor
    QCOMPARE(sheet.shownToken(), std::optional(state.editing()->token));
    // The draft has the stored name again, so "Half edited" went away with the replaced editor.
    QCOMPARE(sheet.editor()->draft().name, hallway.name);
}

void TestRuleEditorSheet::guidedRequestsOpenTheGuidedEditor()
{
    editortest::OfflineHome home;
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    RuleEditorSheet sheet(home.context(), state, {});

    const V1Rule dimmer = *home.store.snapshot().rule("1");
    state.edit(dimmer);
    QVERIFY(state.editing()->isGuided());
    QVERIFY(!sheet.editor());
    QVERIFY(sheet.guidedEditor());
    QVERIFY(!sheet.guidedEditor()->isNew()); // an edit of the stored rule
    // The guided form is built from the stored rule, so reading it back untouched must give the
    // same logic. A loss in that round trip would alter a rule that was merely opened and saved.
    QVERIFY(sheet.guidedEditor()->currentRule().hasSameLogic(dimmer));

    // This replaces the open guided editor directly, with no cancel in between.
    state.newRule(home.context());
    QVERIFY(sheet.guidedEditor()->isNew());
    QCOMPARE(sheet.guidedEditor()->templateCards().size(), std::size_t(5));

    // "Advanced…" hands over what was written, still bound to the stored rule.
    state.edit(dimmer);
    // Kept before the click, because "Advanced…" puts a new request in place of this one and its
    // token could not be read afterwards.
    const QUuid guided = state.editing()->token;
    sheet.guidedEditor()->nameField()->setText(u"VRK: Renamed"_s);
    emit sheet.guidedEditor()->nameField()->textEdited(u"VRK: Renamed"_s);
    sheet.guidedEditor()->advancedButton()->click();
    QVERIFY(state.editing() && !state.editing()->isGuided());
    QVERIFY(state.editing()->token != guided);
    QVERIFY(!sheet.guidedEditor());
    QVERIFY(sheet.editor());
    QCOMPARE(sheet.editor()->draft().name, "VRK: Renamed");
    QVERIFY(!sheet.editor()->isNew());
    // The draft carries the new name while the original keeps the stored id and name. That pairing
    // makes a later save an update of the stored rule and not a second rule.
    QCOMPARE(state.editing()->original()->id, dimmer.id);
    QCOMPARE(state.editing()->original()->name, dimmer.name);
}

void TestRuleEditorSheet::cancelClosesWithNoID()
{
    editortest::OfflineHome home;
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    sheettest::Saved saved;
    RuleEditorSheet sheet(home.context(), state, [&](const auto &id) { saved.push_back(id); });
    state.duplicate(*home.store.snapshot().rule("2"));
    sheet.editor()->cancelButton()->click();
    QVERIFY(!state.editing());
    // The cancel is reported exactly once, as an empty optional. A missing or doubled report would
    // change the length of this list.
    QCOMPARE(saved, (sheettest::Saved { std::nullopt }));
    QVERIFY(!sheet.editor());
}

void TestRuleEditorSheet::aLateSaveAfterCancel()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    sheettest::Saved saved;
    RuleEditorSheet sheet({ connection.get(), &store, {} }, state, [&](const auto &id) { saved.push_back(id); });

    // Cancel while the bridge is still answering: closed at once; the save then reports its rule again.
    state.setEditing(sheettest::newRule("VRK: First"));
    // Saving sends the request and returns before the answer. No events are processed between the
    // clicks, so the cancel below reaches an editor that is still saving.
    sheet.editor()->saveButton()->click();
    QVERIFY(sheet.editor()->isSaving());
    sheet.editor()->cancelButton()->click();
    QVERIFY(!state.editing());
    // The first entry is the cancel, the second comes from the save once the event loop delivers
    // the bridge's answer. The wait is what lets that answer in.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), std::size_t(2), 10'000);
    QCOMPARE(saved.front(), std::nullopt);
    QVERIFY(saved.back());
    QVERIFY(!state.editing());

    // A request made after the cancel is not closed by the late save.
    saved.clear();
    state.setEditing(sheettest::newRule("VRK: Second"));
    sheet.editor()->saveButton()->click();
    sheet.editor()->cancelButton()->click();
    // Set before the event loop runs again, so the answer for "VRK: Second" arrives while this
    // request is the current one.
    state.setEditing(sheettest::newRule("VRK: Third"));
    const QUuid third = state.editing()->token;
    // Both entries belong to "VRK: Second": its cancel and its late save. "VRK: Third" stays open
    // and reports nothing, so the token, the shown editor and the draft must still be its own.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), std::size_t(2), 10'000);
    QVERIFY(saved.back());
    QVERIFY(state.editing());
    QCOMPARE(state.editing()->token, third);
    QCOMPARE(sheet.shownToken(), std::optional(third));
    QCOMPARE(sheet.editor()->draft().name, "VRK: Third");
}

void TestRuleEditorSheet::aLateGuidedSaveAfterCancel()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    sheettest::Saved saved;
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    RuleEditorSheet sheet(ctx, state, [&](const auto &id) { saved.push_back(id); });

    // An untouched new guided rule can be saved as it stands, since the next line presses Save and
    // the editor goes into its saving state.
    state.newRule(ctx);
    sheet.guidedEditor()->saveButton()->click();
    QVERIFY(sheet.guidedEditor()->isSaving());
    sheet.guidedEditor()->cancelButton()->click();
    state.newRule(ctx); // opened while the first save still runs
    const QUuid second = state.editing()->token;
    // As in the advanced case, the count reaches two through the first editor's cancel and then
    // its save. The second editor has added nothing, and its token must survive the late answer.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), std::size_t(2), 10'000);
    QVERIFY(saved.back());
    QVERIFY(state.editing());
    QCOMPARE(state.editing()->token, second);
    QCOMPARE(sheet.shownToken(), std::optional(second));
    QVERIFY(sheet.guidedEditor());
}

// The bridge refuses the rule only after Cancel: the failure is in the connection's recent errors (the toasts).
void TestRuleEditorSheet::aSaveThatFailsAfterCancelIsAToast()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    sheettest::Saved saved;
    RuleEditorSheet sheet({ connection.get(), &store, {} }, state, [&](const auto &id) { saved.push_back(id); });
    // Slows the answer so that the save is still pending when Cancel is pressed.
    bridge.sim->setResponseDelay(40);
    // Set up after the refresh, so loading the store is unaffected and the failure meets the POST
    // that creates the rule. 503 is the HTTP status for an unavailable service.
    bridge.sim->failRequest("POST", u"/api/"_s, 1, 503);
    state.setEditing(sheettest::newRule("VRK: Refused"));
    sheet.editor()->saveButton()->click();
    QVERIFY(sheet.editor()->isSaving());
    sheet.editor()->cancelButton()->click();
    // The wait is on the error list because a failed save adds nothing to saved, so there would be
    // no second entry to wait for.
    QTRY_COMPARE_WITH_TIMEOUT(connection->recentErrors().size(), std::size_t(1), 10'000);
    QCOMPARE(connection->recentErrors().front().context, u"Create rule"_s);
    QCOMPARE(saved, sheettest::Saved { std::nullopt }); // only the Cancel
}

void TestRuleEditorSheet::presenterOpensAndClosesTheSheet()
{
    editortest::OfflineHome home;
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    sheettest::Saved saved;
    // The context is passed as a callable, so the presenter can ask for it when it needs one. The
    // presenter starts with no sheet and makes one when a request appears.
    vantrelisk::RuleEditorSheetPresenter presenter(
        &window, state, [&] { return home.context(); }, [&](const auto &id) { saved.push_back(id); });
    QVERIFY(!presenter.sheet());

    state.edit(*home.store.snapshot().rule("2"));
    QVERIFY(presenter.sheet());
    QTRY_VERIFY(presenter.sheet()->isVisible());
    QCOMPARE(presenter.sheet()->windowModality(), Qt::WindowModal);
    QVERIFY(presenter.sheet()->width() >= RuleEditorSheet::minimumSheetSize.width());
    QVERIFY(QTest::qWaitForWindowExposed(presenter.sheet()));
    QTRY_VERIFY2(vrktest::clippedTexts(*presenter.sheet()).isEmpty(),
        qPrintable(vrktest::clippedTexts(*presenter.sheet()).join(u'\n'))); // once the sheet's layout settles
    vrktest::saveShot(*presenter.sheet(), u"automation-rule-editor-sheet"_s);

    // A new request keeps the sheet and replaces its editor.
    QPointer<vantrelisk::SheetDialog> first = presenter.sheet();
    state.duplicate(*home.store.snapshot().rule("2"));
    QCOMPARE(presenter.sheet(), first.data());
    QVERIFY(presenter.content()->editor()->isNew());

    // Escape cancels: the request ends and the sheet goes.
    QTest::keyClick(presenter.content()->editor()->nameField(), Qt::Key_Escape);
    QVERIFY(!state.editing());
    QVERIFY(!presenter.sheet());
    // The presenter drops its pointer at once, but the dialog itself is deleted later from the
    // event loop, so this check has to wait.
    QTRY_VERIFY(!first);
    // Three steps led here: edit, duplicate and Escape. A single entry shows that replacing one
    // request with another does not count as a cancel.
    QCOMPARE(saved, (sheettest::Saved { std::nullopt }));

    // Closing the sheet some other way ends the request too.
    state.edit(*home.store.snapshot().rule("2"));
    QTRY_VERIFY(presenter.sheet() && presenter.sheet()->isVisible());
    // Rejecting the dialog bypasses the editor's Cancel button. If the request outlived it, the
    // state would claim an open editor with no sheet on screen.
    presenter.sheet()->reject();
    QVERIFY(!state.editing());
}

VRK_TEST_MAIN(TestRuleEditorSheet)
#include "TestRuleEditorSheet.moc"

void TestRuleEditorSheet::aSaveHeardAfterItsSheetWent()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    vrktest::TemporaryProfile profile;
    vantrelisk::RulesViewState state(profile.settings);
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    sheettest::Saved saved;
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    vantrelisk::RuleEditorSheetPresenter presenter(
        &window, state, [&] { return ctx; }, [&](const auto &id) { saved.push_back(id); });

    // Each editor: save, then Cancel while the bridge answers; the sheet and its editor are deleted at once, and
    // the rule still comes to the screen when the bridge has made it.
    for (const bool guided : { false, true }) {
        // Both rounds share the list, so it is emptied to let each one count its own cancel and
        // save from zero.
        saved.clear();
        QPointer<vantrelisk::RuleEditorSheet> content;
        if (guided) {
            state.newRule(ctx);
            presenter.content()->guidedEditor()->saveButton()->click();
            QVERIFY(presenter.content()->guidedEditor()->isSaving());
            // Taken before the cancel, because the presenter lets go of the sheet during that
            // click and the content could not be reached through it afterwards.
            content = presenter.content();
            presenter.content()->guidedEditor()->cancelButton()->click();
        } else {
            state.setEditing(sheettest::newRule("VRK: Mid-flight"));
            presenter.content()->editor()->saveButton()->click();
            QVERIFY(presenter.content()->editor()->isSaving());
            content = presenter.content();
            presenter.content()->editor()->cancelButton()->click();
        }
        // The content still exists right after the click: deleting it inside its own button's
        // signal would destroy objects that are still on the call stack.
        QVERIFY(content);
        QVERIFY(!presenter.sheet());
        // Runs the pending deletion now, which fixes the order the test is about: first the editor
        // goes, then the answer comes.
        testsupport::drainPostedEvents();
        QVERIFY(!content); // deleted before the answer
        // The second entry arrives although the editor that started the save no longer exists, so
        // the report cannot depend on that object being alive.
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), std::size_t(2), 10'000);
        QCOMPARE(saved.front(), std::nullopt);
        QVERIFY(saved.back());
        // The reported id must already resolve in the store, so whoever receives it can look the
        // rule up straight away.
        QVERIFY(store.snapshot().rule(*saved.back()));
        QVERIFY(!state.editing());
    }
}
