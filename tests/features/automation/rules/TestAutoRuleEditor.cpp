/*
 * Checks the editor for classic rules, from the free functions that apply JSON, move actions and
 * word the ownership warning up to saving on a bridge. The editor gets a context, the stored rule
 * or nullopt for a new one, the draft to edit, and a callback that receives the saved id, or
 * nullopt when the user gives up. Most slots work on an OfflineHome and compare the draft, the
 * issues and the buttons; the saving slots read a simulated bridge into a store and look at what
 * was written. A save runs on after the click, so settle() has to come before its outcome is
 * checked.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "features/automation/AutoJSONEditor.h"
#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/ClassicEditorHome.h"
#include "features/automation/V1ConditionEditor.h"
#include "features/automation/V1Pickers.h"
#include "shared/PowerToggle.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::V1Action;
using pellanor::V1Condition;
using pellanor::V1Operator;
using pellanor::V1Rule;
using vantrelisk::AutoRuleEditor;

namespace ruleeditortest
{

// The first condition is dx without a value, the others compare with "true". The actions alternate
// between groups 1 and 2, so with three of them the first and third are alike and can be told
// apart by their ids alone.
V1Rule rule(std::string id, std::string name, std::size_t conditions = 1, std::size_t actions = 1)
{
    std::vector<V1Condition> list;
    for (std::size_t i = 0; i < conditions; ++i) {
        list.emplace_back("/sensors/2/state/presence", i == 0 ? V1Operator::dx : V1Operator::eq,
            i == 0 ? std::nullopt : std::optional<std::string>("true"));
    }
    std::vector<V1Action> actionList;
    for (std::size_t i = 0; i < actions; ++i) {
        actionList.push_back(V1Action::make(
            "/groups/" + std::to_string(i % 2 + 1) + "/action", "PUT", vrktest::json(R"({"on": true})")));
    }
    return V1Rule::make(std::move(id), std::move(name), "enabled", false, std::move(list), std::move(actionList));
}

// The texts of the current issues, so a slot can look for one message without depending on the
// others.
QStringList messages(const AutoRuleEditor &editor)
{
    QStringList list;
    for (const auto &issue : editor.issuesList()->issues()) {
        list.append(QString::fromStdString(issue.message));
    }
    return list;
}

// Ends the editor's save; the test fails when it takes too long.
void settle(AutoRuleEditor &editor)
{
    // On a timeout the macro returns from this helper alone: the test is marked as failed, but the
    // calling slot goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!editor.isSaving(), 10'000);
}

}

// There are no members: stores and editors are locals of their slot, gone before cleanup()
// delivers the events they left behind.
class TestAutoRuleEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void applyingJSON_data();
    void applyingJSON();
    void movingActions();
    void ownershipWarning();
    void nameAndLimits();
    void listsFollowTheDraft();
    void jsonModeRoundTrip();
    void savesANewRule();
    void updatesAStoredRule();
    void aRefusedSaveStaysOpen();
    void theBridgesRuleLimit();
    void keys();
    void drawn();
};

void TestAutoRuleEditor::applyingJSON_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("conditions");
    // The whole text replaces the draft, two conditions becoming one. The owner in it does no
    // harm.
    QTest::newRow("whole rule") << u"{\"name\": \"Evening\", \"status\": \"disabled\", \"conditions\": "
                                   u"[{\"address\": \"/config/localtime\", \"operator\": \"in\", \"value\": "
                                   u"\"T18:00:00/T23:00:00\"}], \"actions\": [], \"owner\": \"x\"}"_s
                                << true << u"Evening"_s << u"disabled"_s << 1;
    // A missing status keeps the draft's, but missing conditions empty the list: 2 becomes 0.
    QTest::newRow("no status keeps the draft's") << u"{\"name\": \"A\"}"_s << true << u"A"_s << u"weird"_s << 0;
    // Without a name the rule is called after its id, here 12.
    QTest::newRow("no name") << u"{\"status\": \"enabled\"}"_s << true << u"Rule 12"_s << u"enabled"_s << 0;
    // A status of the wrong type is not treated like a missing one: it becomes "enabled" and not
    // the draft's "weird".
    QTest::newRow("a status that is not text")
        << u"{\"name\": \"A\", \"status\": 3}"_s << true << u"A"_s << u"enabled"_s << 0;
    // Text that is refused must leave the draft as it was, so this row and the next expect the
    // starting values.
    QTest::newRow("not an object") << u"[1]"_s << false << u"Kept"_s << u"weird"_s << 2;
    QTest::newRow("does not parse") << u"{\"name\": "_s << false << u"Kept"_s << u"weird"_s << 2;
}

void TestAutoRuleEditor::applyingJSON()
{
    QFETCH(QString, text);
    QFETCH(bool, applied);
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(int, conditions);
    // Starting values that differ from what the rows read: 2 conditions means untouched, 1 means
    // read and 0 means emptied.
    V1Rule draft = ruleeditortest::rule("12", "Kept", 2);
    draft.status = "weird";
    QCOMPARE(vantrelisk::applyRuleJSON(draft, text), applied);
    QCOMPARE(QString::fromStdString(draft.name), name);
    QCOMPARE(QString::fromStdString(draft.status), status);
    QCOMPARE(int(draft.conditions.size()), conditions);
    // The id belongs to the stored rule, and the JSON has no say in it.
    QCOMPARE(draft.id, "12");
}

void TestAutoRuleEditor::movingActions()
{
    V1Rule draft = ruleeditortest::rule("1", "R", 1, 3);
    // The first and third actions have the same content, so the id is what shows where an action
    // went.
    const auto first = draft.actions[0].id;
    // A move past either end is refused: index 0 can't go up, and index 2 is the last of three.
    QVERIFY(!vantrelisk::moveRuleAction(draft, 0, -1));
    QVERIFY(!vantrelisk::moveRuleAction(draft, 2, 1));
    // From a, b, c to b, a, c, and back again with the opposite move from index 1.
    QVERIFY(vantrelisk::moveRuleAction(draft, 0, 1));
    QCOMPARE(draft.actions[1].id, first);
    QVERIFY(vantrelisk::moveRuleAction(draft, 1, -1));
    QCOMPARE(draft.actions[0].id, first);
}

void TestAutoRuleEditor::ownershipWarning()
{
    editortest::OfflineHome home;
    const pellanor::V1Snapshot &snapshot = home.store.snapshot();
    // The owner of rule 2 is found among the bridge's apps, so the warning can name it.
    QCOMPARE(vantrelisk::ruleOwnershipWarning(*snapshot.rule("2"), snapshot, "ourkey"),
        std::optional(u"This rule was created by Hue app (iPhone). Editing it here may confuse that app."_s));
    QCOMPARE(vantrelisk::ruleOwnershipWarning(*snapshot.rule("1"), snapshot, "ourkey"), std::nullopt);
    // A copy, so changing the owner leaves the home's own rule alone.
    V1Rule unknown = *snapshot.rule("2");
    // An owner that isn't in the whitelist still brings a warning, worded without a name.
    unknown.owner = "notlisted";
    QCOMPARE(vantrelisk::ruleOwnershipWarning(unknown, snapshot, "ourkey"),
        std::optional(u"This rule was created by another app. Editing it here may confuse that app."_s));
    // A new rule has no stored one behind it and so no other owner.
    QCOMPARE(vantrelisk::ruleOwnershipWarning(std::nullopt, snapshot, "ourkey"), std::nullopt);
    // A rule made in this program with the name the user typed is made with its own key: no warning about itself.
    unknown.owner = "ourkey";
    QCOMPARE(vantrelisk::ruleOwnershipWarning(unknown, snapshot, "ourkey"), std::nullopt);
    QVERIFY(vantrelisk::ruleOwnershipWarning(unknown, snapshot, "").has_value());

    // The stored rule decides: a prefix typed into the draft does not hide it.
    AutoRuleEditor editor(home.context(), *snapshot.rule("2"), *snapshot.rule("2"), {});
    QVERIFY(!editor.ownershipWarning()->text().isEmpty());
    // setText() doesn't send textEdited, which Qt keeps for typing, so the signal is sent by hand
    // to let the editor take the name over.
    editor.nameField()->setText(u"VRK: Hallway"_s);
    emit editor.nameField()->textEdited(editor.nameField()->text());
    // The label sits in a container that is shown or hidden as a whole, so it is the container
    // that is asked.
    QVERIFY(editor.ownershipWarning()->parentWidget()->isVisibleTo(&editor));
}

void TestAutoRuleEditor::nameAndLimits()
{
    editortest::OfflineHome home;
    AutoRuleEditor editor(home.context(), std::nullopt, ruleeditortest::rule({}, "Evening"), {});
    // "Evening" has 7 characters.
    QCOMPARE(editor.nameCounter()->text(), u"7/32"_s);
    QVERIFY(editor.saveButton()->isEnabled());

    // Typing the 26 left after mid(7) behind the 7 already there makes 33, one more than the
    // bridge allows. Real key presses send textEdited themselves.
    const QString longName(33, u'x');
    QTest::keyClicks(editor.nameField(), longName.mid(7));
    QCOMPARE(editor.nameField()->text().size(), 33); // nothing cut
    QCOMPARE(editor.nameCounter()->text(), u"33/32"_s);
    // The colour is worked out from the editor's own palette, so the check holds in light and dark
    // themes alike.
    QCOMPARE(editor.nameCounter()->palette().color(QPalette::WindowText),
        vantrelisk::Theme::color(vantrelisk::Theme::red, editor.palette()));
    QVERIFY(ruleeditortest::messages(editor).contains(u"Name is 33 characters; the bridge allows 32."_s));
    QVERIFY(!editor.saveButton()->isEnabled());

    // Not empty but only spaces, which counts as no name.
    editor.nameField()->setText(u"   "_s);
    emit editor.nameField()->textEdited(editor.nameField()->text());
    QVERIFY(ruleeditortest::messages(editor).contains(u"Give the rule a name."_s));
    QVERIFY(!editor.saveButton()->isEnabled());
}

void TestAutoRuleEditor::listsFollowTheDraft()
{
    editortest::OfflineHome home;
    // Eight conditions are exactly the limit: still valid, but with no room for another. Three
    // actions give a first, a middle and a last one.
    V1Rule draft = ruleeditortest::rule({}, "Eight", 8, 3);
    draft.status = "weird";
    AutoRuleEditor editor(home.context(), std::nullopt, draft, {});
    QVERIFY(editor.enabledSwitch()->isOn()); // anything but "disabled" reads as on
    QVERIFY(!editor.draft().body(true).find("status")); // and is not sent
    QCOMPARE(editor.conditionCount()->text(), u"all must be true · 8/8"_s);
    QVERIFY(!editor.addConditionButton()->isEnabled());
    QCOMPARE(editor.conditionEditors().size(), std::size_t(8));
    // The first action can't go up and the last can't go down, as in moveRuleAction().
    QVERIFY(!editor.moveUpButton(0)->isEnabled());
    QVERIFY(editor.moveDownButton(0)->isEnabled());
    QVERIFY(!editor.moveDownButton(2)->isEnabled());

    // Followed by its id: a, b, c becomes a, c, b, and removing index 1 then takes out c, leaving
    // a and b.
    const auto third = editor.draft().actions[2].id;
    editor.moveUpButton(2)->click();
    QCOMPARE(editor.draft().actions[1].id, third);
    editor.removeActionButton(1)->click();
    QCOMPARE(editor.draft().actions.size(), std::size_t(2));
    QVERIFY(std::ranges::none_of(editor.draft().actions, [&](const V1Action &a) { return a.id == third; }));

    // One fewer makes 7, below the limit, so adding is possible again.
    editor.conditionEditors().front()->removeButton()->click();
    QCOMPARE(editor.draft().conditions.size(), std::size_t(7));
    QVERIFY(editor.addConditionButton()->isEnabled());
    // Presets append; two at once may pass the limit, which the validator then reports.
    editor.addConditionButton()->menu()->actions().front()->trigger(); // "Button press"
    // The preset brings two conditions, 7 + 2 = 9. The button checks the room there is before
    // adding, not after, so the limit is left to the validator.
    QCOMPARE(editor.draft().conditions.size(), std::size_t(9));
    QCOMPARE(editor.conditionCount()->text(), u"all must be true · 9/8"_s);
    QVERIFY(ruleeditortest::messages(editor).contains(u"9 conditions — the bridge allows 8."_s));
    QVERIFY(!editor.saveButton()->isEnabled());

    // A condition edited in its editor lands in the draft.
    vantrelisk::V1ConditionEditor *first = editor.conditionEditors().front();
    // QComboBox sends activated for a user's choice and not for one made in code, so it is sent by
    // hand with the index found.
    const int time = first->subjectPopup()->findText(u"Time of day"_s);
    emit first->subjectPopup()->activated(time);
    QCOMPARE(editor.draft().conditions.front().address, "/config/localtime");

    editor.enabledSwitch()->setOn(false);
    emit editor.enabledSwitch()->toggled(false);
    // Switching off writes the plain word over the unusual status the draft came with.
    QCOMPARE(editor.draft().status, "disabled");
}

void TestAutoRuleEditor::jsonModeRoundTrip()
{
    editortest::OfflineHome home;
    AutoRuleEditor editor(home.context(), std::nullopt, ruleeditortest::rule({}, "Evening"), {});
    // Segment 1 is the JSON and segment 0 the form. The text is written from the draft on
    // entering.
    editor.modePicker()->segment(1)->click();
    QCOMPARE(editor.jsonEditor()->text(), QString::fromStdString(editor.draft().body(true).prettyString()));

    QPlainTextEdit *text = editor.jsonEditor()->editor();
    text->setPlainText(u"{\"name\": \"Night\", \"conditions\": [], \"actions\": []}"_s);
    // The text is applied as it changes, without leaving the JSON mode, and the form's condition
    // editors follow at once.
    QCOMPARE(editor.draft().name, "Night");
    QCOMPARE(editor.conditionEditors().size(), std::size_t(0));
    text->setPlainText(u"{\"name\": "_s); // does not read: the draft keeps the last that did
    QCOMPARE(editor.draft().name, "Night");

    // A name typed in the header changes the draft, not the text.
    editor.nameField()->setText(u"Typed"_s);
    emit editor.nameField()->textEdited(u"Typed"_s);
    QCOMPARE(editor.draft().name, "Typed");
    // Rewriting the text here would throw away what the user is in the middle of typing.
    QCOMPARE(text->toPlainText(), u"{\"name\": "_s);

    editor.modePicker()->segment(0)->click();
    editor.modePicker()->segment(1)->click(); // made afresh; the unreadable text is gone
    QCOMPARE(editor.jsonEditor()->text(), QString::fromStdString(editor.draft().body(true).prettyString()));
}

void TestAutoRuleEditor::savesANewRule()
{
    // The order of these locals matters: the last is destroyed first, so the editor goes before
    // the store, and the store before the connection and the bridge.
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    // Waits for the first read, without which the number of rules taken below would mean nothing.
    vrktest::finish(store.refresh());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    const std::size_t before = store.rules().size();

    // Gathers the calls of the callback: the size tells how often the editor closed, the entry
    // whether it was with an id.
    std::vector<std::optional<std::string>> closed;
    // The id is empty because the bridge gives one on creation, and the callback passes it on.
    V1Rule draft = V1Rule::make({}, "VRK: Evening", "disabled", false,
        { V1Condition("/config/localtime", V1Operator::in, "T18:00:00/T23:00:00") },
        { V1Action::make("/groups/0/action", "PUT", vrktest::json(R"({"on": true})")) });
    AutoRuleEditor editor(ctx, std::nullopt, draft, [&](const auto &id) { closed.push_back(id); });
    QCOMPARE(editor.saveButton()->text(), u"Create Rule"_s);
    QVERIFY2(editor.saveButton()->isEnabled(), qPrintable(ruleeditortest::messages(editor).join(u"; "_s)));
    // Forgets the requests of the first read, so that what is recorded belongs to the save.
    bridge.sim->clearRequests();
    editor.saveButton()->click();
    // Checked before the event loop runs again, so the save must have begun within the click.
    QVERIFY(editor.isSaving());
    QVERIFY(!editor.saveButton()->isEnabled()); // no second save while one runs
    ruleeditortest::settle(editor);

    QCOMPARE(closed.size(), std::size_t(1));
    QVERIFY(closed.front());
    QCOMPARE(store.rules().size(), before + 1); // re-read after the creation
    const V1Rule *saved = store.snapshot().rule(*closed.front());
    QVERIFY(saved);
    QCOMPARE(saved->status, "disabled");
    // One single write. The path has no id, which makes it a creation, and neither id nor owner is
    // sent.
    QCOMPARE(vrktest::recordedWrites(bridge.sim, 3),
        QStringList {
            u"rules {\"actions\":[{\"address\":\"/groups/0/action\",\"body\":{\"on\":true},\"method\":\"PUT\"}],"
            u"\"conditions\":[{\"address\":\"/config/localtime\",\"operator\":\"in\",\"value\":"
            u"\"T18:00:00/T23:00:00\"}],\"name\":\"VRK: Evening\",\"status\":\"disabled\"}"_s });
}

void TestAutoRuleEditor::updatesAStoredRule()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    QVERIFY(!store.rules().empty());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    // A copy and not a reference, since the store reads its rules again after the save.
    const V1Rule stored = store.rules().front();

    std::vector<std::optional<std::string>> closed;
    V1Rule draft = stored;
    draft.id = "ignored"; // the stored rule's id is the one written
    AutoRuleEditor editor(ctx, stored, draft, [&](const auto &id) { closed.push_back(id); });
    QCOMPARE(editor.saveButton()->text(), u"Save"_s);
    editor.nameField()->setText(u"VRK: Renamed"_s);
    emit editor.nameField()->textEdited(u"VRK: Renamed"_s);
    bridge.sim->clearRequests();
    editor.saveButton()->click();
    ruleeditortest::settle(editor);
    // Closed once, with the id of the stored rule and not the draft's "ignored".
    QCOMPARE(closed, (std::vector<std::optional<std::string>> { stored.id }));
    QCOMPARE(store.snapshot().rule(stored.id)->name, "VRK: Renamed");
    // A single write whose path carries the id, so the stored rule is changed and no second one is
    // made.
    const QStringList writes = vrktest::recordedWrites(bridge.sim, 3);
    QCOMPARE(writes.size(), 1);
    QVERIFY2(writes.front().startsWith(u"rules/"_s + QString::fromStdString(stored.id) + u" "_s),
        qPrintable(writes.front()));
}

void TestAutoRuleEditor::aRefusedSaveStaysOpen()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };

    std::vector<std::optional<std::string>> closed;
    V1Rule draft = V1Rule::make({}, "VRK: Refused", "enabled", false,
        { V1Condition("/config/localtime", V1Operator::in, "T18:00:00/T23:00:00") },
        { V1Action::make("/groups/0/action", "PUT", vrktest::json(R"({"on": true})")) });
    AutoRuleEditor editor(ctx, std::nullopt, draft, [&](const auto &id) { closed.push_back(id); });
    // Refuses the next request to the rules once, as a bridge does with a value it won't take.
    bridge.sim->older().failNext(7, u"invalid value, 99, for parameter, lights"_s, u"/rules"_s);
    const std::size_t before = store.rules().size();
    editor.saveButton()->click();
    ruleeditortest::settle(editor);
    // A failed save must not call the callback, or the user's draft would be gone with the editor.
    QVERIFY(closed.empty());
    QVERIFY(editor.errorLabel()->isVisibleTo(&editor));
    QVERIFY2(editor.errorLabel()->text().contains(u"invalid value"_s), qPrintable(editor.errorLabel()->text()));
    // Enabled again once the save has ended, so the same draft can be tried anew.
    QVERIFY(editor.saveButton()->isEnabled());
    QCOMPARE(editor.draft().name, "VRK: Refused");
    QCOMPARE(store.rules().size(), before);

    editor.saveButton()->click(); // the next try goes through
    ruleeditortest::settle(editor);
    QCOMPARE(closed.size(), std::size_t(1));
    QVERIFY(closed.front());
}

void TestAutoRuleEditor::theBridgesRuleLimit()
{
    QString full = u"{\"rules\": {"_s;
    for (int i = 1; i <= 250; ++i) {
        // The call to arg() binds to the literal before it and not to the whole sum. It fills in
        // both places of %1, the key and the name, so the ids run from 1 to 250.
        full += (i > 1 ? u","_s : QString())
            + u"\"%1\": {\"name\": \"VRK: %1\", \"conditions\": "
              u"[{\"address\": \"/config/localtime\", \"operator\": \"in\", \"value\": \"T18:00:00/T23:00:00\"}], "
              u"\"actions\": [{\"address\": \"/groups/0/action\", \"method\": \"PUT\", \"body\": {\"on\": true}}]}"_s
                  .arg(i);
    }
    full += u"}}"_s;
    // Kept in a variable because the pointer from constData() lives no longer than the bytes it
    // points to.
    const QByteArray text = full.toUtf8();
    editortest::OfflineHome home(text.constData());
    const V1Rule stored = home.store.rules().front();
    // A new rule would be the 251st, so it is blocked although the draft itself has no fault.
    AutoRuleEditor fresh(home.context(), std::nullopt, ruleeditortest::rule({}, "VRK: One more"), {});
    QVERIFY(ruleeditortest::messages(fresh).contains(u"The bridge already has 250 rules (limit 250)."_s));
    QVERIFY(!fresh.saveButton()->isEnabled());
    // Editing a stored rule adds none, so a full bridge is no reason to refuse it.
    AutoRuleEditor edit(home.context(), stored, stored, {});
    QVERIFY(!ruleeditortest::messages(edit).join(u" "_s).contains(u"already has"_s));
}

void TestAutoRuleEditor::keys()
{
    editortest::OfflineHome home;
    std::vector<std::optional<std::string>> closed;
    AutoRuleEditor editor(home.context(), std::nullopt, ruleeditortest::rule({}, "VRK: Keys"),
        [&](const auto &id) { closed.push_back(id); });
    editor.resize(880, 700);
    editor.show();
    // Keys and focus need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // Return in the JSON text is a new line, not a save.
    editor.modePicker()->segment(1)->click();
    editor.jsonEditor()->editor()->setFocus();
    QTest::keyClick(editor.jsonEditor()->editor(), Qt::Key_Return);
    QVERIFY(!editor.isSaving());

    // Return in the name field saves: the offline store refuses, and the editor stays open.
    editor.nameField()->setFocus();
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
    ruleeditortest::settle(editor);
    // The refused save has not closed the editor, so the list is still empty when Escape is
    // pressed.
    QVERIFY(closed.empty());
    QVERIFY(editor.error().has_value());

    QTest::keyClick(editor.nameField(), Qt::Key_Escape);
    // Escape closes without an id. That this is the one entry shows that the failed save before it
    // reported nothing.
    QCOMPARE(closed, (std::vector<std::optional<std::string>> { std::nullopt }));
}

void TestAutoRuleEditor::drawn()
{
    editortest::OfflineHome home;
    // Rule 2 belongs to another app, so the picture also shows the ownership warning.
    const V1Rule stored = *home.store.snapshot().rule("2");
    V1Rule draft = stored;
    // One condition more than the stored rule has, so the form is drawn with a further row to lay
    // out.
    draft.conditions.emplace_back("/sensors/5/state/buttonevent", V1Operator::eq, "1002");
    AutoRuleEditor editor(home.context(), stored, draft, {});
    editor.resize(880, 900);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    VERIFY_NO_CLIPPED_TEXT(editor);
    vrktest::saveShot(editor, u"automation-rule-editor"_s);

    editor.modePicker()->segment(1)->click();
    // The JSON side must be showing before its text is measured and its picture taken.
    QTRY_VERIFY(editor.jsonEditor()->isVisible());
    VERIFY_NO_CLIPPED_TEXT(editor);
    vrktest::saveShot(editor, u"automation-rule-editor-json"_s);
}

VRK_TEST_MAIN(TestAutoRuleEditor)
#include "TestAutoRuleEditor.moc"
