/*
 * Works the card for a single switch action, and then the view that edits a whole switch, through
 * their own widgets on an offline bridge state. The card tests start from a given action, use
 * pickers, sliders and row buttons, and compare what the card holds or what its actionEdited
 * signal told. The view test follows edits further, into the configuration, the cells, the time
 * slots, the warnings and the footer, and back again through revert(). Some choices take controls
 * away or bring them back, so the tests ask the card or view for most controls again after a
 * change instead of keeping pointers.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/V1Pickers.h"
#include "features/automation/switches/SwitchActionMetaType.h"
#include "features/automation/switches/SwitchConfigActionEditor.h"
#include "features/automation/switches/SwitchConfigReview.h"
#include "features/automation/switches/SwitchConfigView.h"
#include "pellanor/core/Text.h"
#include "support/ClippedText.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/KeySteps.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

namespace editorcase
{

// setCurrentIndex() does not emit activated(), which Qt keeps for picks by the user, so the signal
// is sent by hand. A failed QVERIFY2 returns only from this helper; the calling test goes on,
// already marked as failed.
void choose(QComboBox *popup, const QString &text)
{
    const int index = popup->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

// The card's group picker (it has no name of its own), set to `group` as a pick would.
testsupport::ControlUse pickGroup(const QString &group)
{
    // Captures the group by value, since the returned function runs later, when the data row that
    // made it is long finished. The group is found by its id in the item data, not by the name
    // shown.
    return [=](QWidget &editor) {
        V1GroupPicker *picker = static_cast<AutoSwitchActionEditor &>(editor).groupPicker();
        QVERIFY(picker);
        const int index = picker->popup()->findData(group);
        QVERIFY2(index >= 0, qPrintable(group));
        picker->popup()->setCurrentIndex(index);
        emit picker->popup()->activated(index);
    };
}

testsupport::ControlUse idleFor(int seconds)
{
    // The stepper is there only while the cycle has a restart time, hence the check. setValue()
    // emits its own change signal, so nothing needs sending by hand.
    return [=](QWidget &editor) {
        QSpinBox *idle = static_cast<AutoSwitchActionEditor &>(editor).idleSeconds();
        QVERIFY(idle);
        idle->setValue(seconds);
    };
}

// Compares the whole text and returns nullptr when no entry has it. Callers trigger the result
// directly, so the text they pass must match the menu's exactly.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

}

using namespace editorcase;

// The action card and the binding editor on an offline classic state: Kitchen (room 1, scene Relax) and the dimmer
// of sensor 5.
class TestSwitchConfigEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void kindPickerAndGroup();
    void slidersShowTruncatedPercentages();
    void keysMoveThePercentShown();
    void rawActionsUpToEight();
    void cycleRows();
    void bindingEditorSlots();
    void controlsActOnWhatStands_data();
    void controlsActOnWhatStands();
};

void TestSwitchConfigEditor::kindPickerAndGroup()
{
    editortest::OfflineHome home;
    AutoSwitchActionEditor card(home.context(), SwitchRecall { "1", "relax" }, ButtonEventKind::shortRelease);
    std::optional<SwitchAction> edited;
    // Records only what the signal carries, so the comparisons on `edited` prove that the change
    // was announced and not just stored in the card.
    connect(&card, &AutoSwitchActionEditor::actionEdited, &card, [&edited](const SwitchAction &action) { edited = action; });
    QVERIFY(card.groupPicker());
    choose(card.kindPicker(), u"Toggle room"_s);
    // Changing the kind keeps the group but not the recalled scene: a new toggle starts with none,
    // shown as "Previous state".
    QVERIFY(edited == SwitchAction(SwitchToggle { "1", std::nullopt }));
    QCOMPARE(card.onScenePicker()->currentText(), u"Previous state"_s);
    choose(card.onScenePicker(), u"Relax"_s);
    QVERIFY(edited == SwitchAction(SwitchToggle { "1", std::string("relax") }));

    // A scene the bridge lost stays listed under a fixed name.
    card.setAction(SwitchToggle { "2", std::string("gone") });
    // Relax belongs to room 1, so the list for group 2 holds just the fixed entry and the
    // placeholder for the missing scene.
    QStringList texts;
    for (int index = 0; index < card.onScenePicker()->count(); ++index) {
        texts << card.onScenePicker()->itemText(index);
    }
    QCOMPARE(texts, (QStringList { u"Previous state"_s, u"Deleted scene"_s }));

    choose(card.kindPicker(), u"All lights off"_s);
    QVERIFY(edited == SwitchAction(SwitchAllOff {}));
    // Switching everything off needs no group, so the picker goes and the earlier room is
    // forgotten. The next toggle therefore starts at group 0, not back at room 1.
    QVERIFY(!card.groupPicker());
    choose(card.kindPicker(), u"Toggle room"_s);
    QVERIFY(edited == SwitchAction(SwitchToggle { "0", std::nullopt }));
    QCOMPARE(card.groupPicker()->popup()->currentText(), u"All lights"_s);
    choose(card.kindPicker(), u"Custom API call (advanced)"_s);
    QVERIFY(!card.groupPicker());
    // std::get throws if the card announced another kind. A new custom call comes with one
    // ready-made action instead of an empty list.
    const auto &custom = std::get<SwitchCustom>(*edited);
    QCOMPARE(custom.actions.size(), std::size_t(1));
    QCOMPARE(custom.actions.front().address.str(), std::string("/groups/0/action"));
    QCOMPARE(custom.actions.front().body.compactString(), std::string(R"({"alert":"select"})"));

    QSignalSpy removed(&card, &AutoSwitchActionEditor::removeRequested);
    card.removeButton()->click();
    QCOMPARE(removed.count(), 1);
}

// The slider holds the size of a dimming step and the sign comes from the action already there,
// with 0 counting as upwards. Percentages are cut, not rounded: brightness 127 of 254 is 50%, and
// 1 of 254 is 0.39 and so 0%.
void TestSwitchConfigEditor::slidersShowTruncatedPercentages()
{
    editortest::OfflineHome home;
    AutoSwitchActionEditor dim(home.context(), SwitchDim { "1", 0 }, ButtonEventKind::shortRelease);
    QCOMPARE(dim.kindPicker()->currentText(), u"Brighten"_s);
    QCOMPARE(dim.valueLabel()->text(), u"0% per step"_s);
    QVERIFY(dim.dimTip());
    // The smallest step is 5, so one above the slider's minimum stores 6.
    dim.slider()->setValue(dim.slider()->minimum() + 1);
    QVERIFY(dim.action() == SwitchAction(SwitchDim { "1", 6 }));

    dim.setAction(SwitchDim { "1", -200 });
    dim.slider()->setValue(dim.slider()->minimum());
    QVERIFY(dim.action() == SwitchAction(SwitchDim { "1", -5 }));
    // A step of 5 is just under 2 percent of the full range, which is cut to 1%.
    QCOMPARE(dim.valueLabel()->text(), u"1% per step"_s);

    AutoSwitchActionEditor held(home.context(), SwitchDim { "1", 56 }, ButtonEventKind::repeat);
    // The tip depends on the gesture: it appears for a short release but not for the repeats of a
    // held button.
    QVERIFY(!held.dimTip());

    AutoSwitchActionEditor brightness(home.context(), SwitchBrightness { "1", 127 }, ButtonEventKind::shortRelease);
    QCOMPARE(brightness.valueLabel()->text(), u"50%"_s);
    brightness.slider()->setValue(1);
    QCOMPARE(brightness.valueLabel()->text(), u"0%"_s);
    brightness.slider()->setValue(254);
    QCOMPARE(brightness.valueLabel()->text(), u"100%"_s);
    QVERIFY(brightness.action() == SwitchAction(SwitchBrightness { "1", 254 }));
    // A stored value out of the slider's range is shown, not written back.
    brightness.setAction(SwitchBrightness { "1", 9000 });
    QVERIFY(brightness.action() == SwitchAction(SwitchBrightness { "1", 9000 }));
    // 9000 * 100 / 254 is 3543.3, cut to 3543. The slider cannot stand at 9000, so the label must
    // be worked out from the action and not from the slider.
    QCOMPARE(brightness.valueLabel()->text(), u"3543%"_s);
}

void TestSwitchConfigEditor::keysMoveThePercentShown()
{
    editortest::OfflineHome home;
    // Gives the raw number in the action as text, so it can be watched next to the percent label
    // while keys are pressed.
    const auto stored = [](const SwitchAction &action) {
        if (const auto *dim = std::get_if<SwitchDim>(&action)) {
            return QString::number(dim->step);
        }
        return QString::number(std::get<SwitchBrightness>(action).bri);
    };
    for (const SwitchAction &action : { SwitchAction(SwitchDim { "1", -100 }), SwitchAction(SwitchBrightness { "1", 127 }) }) {
        AutoSwitchActionEditor card(home.context(), action, ButtonEventKind::shortRelease);
        card.show();
        VERIFY_KEY_STEPS(*card.slider(),
            vrktest::KeyStepWatch { .shown = [&] { return card.valueLabel()->text(); },
                .written = [&] { return stored(card.action()); } });
    }
    AutoSwitchActionEditor brightness(home.context(), SwitchBrightness { "1", 127 }, ButtonEventKind::shortRelease);
    brightness.show();
    // One key press moves the label by one percent, not the value by one. 128 would still read
    // 50%, and so would 129, at 50.8; 130 is the lowest value that reads 51%.
    QTest::keyClick(brightness.slider(), Qt::Key_Right);
    QCOMPARE(brightness.valueLabel()->text(), u"51%"_s);
    QVERIFY(brightness.action() == SwitchAction(SwitchBrightness { "1", 130 }));
}

void TestSwitchConfigEditor::rawActionsUpToEight()
{
    editortest::OfflineHome home;
    SwitchCustom seven;
    // One below the limit of eight, so a single click on the add button reaches it.
    for (int index = 0; index < 7; ++index) {
        seven.actions.push_back(V1Action::make("/groups/1/action", "PUT", JSONObject {}));
    }
    AutoSwitchActionEditor card(home.context(), seven, ButtonEventKind::shortRelease);
    QVERIFY(card.addButton()->isEnabled());
    card.addButton()->click();
    QCOMPARE(std::get<SwitchCustom>(card.action()).actions.size(), std::size_t(8));
    const V1Action &added = std::get<SwitchCustom>(card.action()).actions.back();
    QCOMPARE(added.method, std::string("PUT"));
    QCOMPARE(added.body.compactString(), std::string(R"({"on":false})"));
    QVERIFY(!card.addButton()->isEnabled());
    // The front button removes the first row. The list is fetched again for each click because the
    // row it belonged to is gone by then.
    card.rowButtons().front()->click();
    QVERIFY(card.addButton()->isEnabled());
    // One of the eight is already removed, so seven clicks empty the list. A custom action with no
    // calls left is allowed.
    for (int index = 0; index < 7; ++index) {
        card.rowButtons().front()->click();
    }
    QVERIFY(std::get<SwitchCustom>(card.action()).actions.empty());
}

void TestSwitchConfigEditor::cycleRows()
{
    editortest::OfflineHome home;
    SceneCycle cycle { "1", { "a", "b", "c", "d", "e", "f", "g" }, true, 30, false, std::string("12") };
    AutoSwitchActionEditor card(home.context(), cycle, ButtonEventKind::shortRelease);
    // Switching off at the end counts as a step: seven scenes plus off make eight, which is the
    // limit. Unticking it frees the place that Relax then takes.
    QVERIFY(!card.addButton()->isEnabled());
    auto *thenOff = card.findChild<QCheckBox *>(u"thenOff"_s);
    QVERIFY(thenOff->isEnabled());
    thenOff->setChecked(false);
    QVERIFY(card.addButton()->isEnabled());
    card.addButton()->click(); // every scene of the room is unused but Relax: it comes first
    QCOMPARE(std::get<SceneCycle>(card.action()).scenes.back(), std::string("relax"));
    QVERIFY(!card.addButton()->isEnabled());

    // Up on the first row and down on the last are disabled; down on the first swaps it.
    const auto buttons = card.rowButtons();
    // The list runs row by row, and each row starts with up and then down, followed by one more
    // button. That puts the last row's down button second from the end.
    QVERIFY(!buttons[0]->isEnabled());
    QVERIFY(!buttons[buttons.size() - 2]->isEnabled());
    // Swaps the first two scenes, a and b. The sensor that keeps the cycle's state must survive
    // the reordering, as the check after the next shows.
    buttons[1]->click();
    QCOMPARE(std::get<SceneCycle>(card.action()).scenes[0], std::string("b"));
    QCOMPARE(std::get<SceneCycle>(card.action()).stateSensor, std::optional<std::string>("12"));

    QCOMPARE(card.idleSeconds()->value(), 30);
    // Unticking clears the time and takes the stepper away. Ticking again starts at 10 seconds;
    // the earlier 30 is not remembered.
    card.restartAfter()->setChecked(false);
    QVERIFY(!std::get<SceneCycle>(card.action()).resetAfter);
    QVERIFY(!card.idleSeconds());
    card.restartAfter()->setChecked(true);
    QCOMPARE(std::get<SceneCycle>(card.action()).resetAfter, std::optional<std::int64_t>(10));
}

void TestSwitchConfigEditor::controlsActOnWhatStands_data()
{
    using testsupport::click;
    using testsupport::moveTo;
    QTest::addColumn<SwitchAction>("start");
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<SwitchAction>("expected");
    // The restart time is set from the start, because idleFor() needs the stepper to be there.
    const SceneCycle cycle { "1", { "relax" }, false, 30, false, std::nullopt };
    // A slider or the idle stepper keeps the card in place; the card's other controls start from what it set.
    QTest::newRow("dimming step, then group") << SwitchAction(SwitchDim { "1", -56 }) << moveTo(u"actionSlider"_s, 100)
                                              << pickGroup(u"2"_s) << SwitchAction(SwitchDim { "2", -100 });
    QTest::newRow("brightness, then group")
        << SwitchAction(SwitchBrightness { "1", 127 }) << moveTo(u"actionSlider"_s, 200) << pickGroup(u"2"_s)
        << SwitchAction(SwitchBrightness { "2", 200 });
    // The same two edits the other way round: the slider is used after the group pick, so it must
    // already work on group 2.
    QTest::newRow("group, then brightness")
        << SwitchAction(SwitchBrightness { "1", 127 }) << pickGroup(u"2"_s) << moveTo(u"actionSlider"_s, 200)
        << SwitchAction(SwitchBrightness { "2", 200 });
    QTest::newRow("idle seconds, then off at the end")
        << SwitchAction(cycle) << idleFor(45) << click(u"thenOff"_s)
        << SwitchAction(SceneCycle { "1", { "relax" }, true, 45, false, std::nullopt });
    // Changing the group of a cycle keeps its scenes, so Relax of room 1 stays listed under group
    // 2.
    QTest::newRow("idle seconds, then group")
        << SwitchAction(cycle) << idleFor(45) << pickGroup(u"2"_s)
        << SwitchAction(SceneCycle { "2", { "relax" }, false, 45, false, std::nullopt });
}

// Uses two controls one after the other and expects both edits in the result. If the second
// started from the action the card was built with, the first would be lost: a pick of group 2
// would bring back the step of -56 instead of -100.
void TestSwitchConfigEditor::controlsActOnWhatStands()
{
    QFETCH(SwitchAction, start);
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(SwitchAction, expected);
    editortest::OfflineHome home;
    AutoSwitchActionEditor card(home.context(), start, ButtonEventKind::shortRelease);
    std::optional<SwitchAction> told;
    connect(&card, &AutoSwitchActionEditor::actionEdited, &card, [&](const SwitchAction &action) { told = action; });
    testsupport::useInTurn(card, first, second);
    // The binding is told, and so saves, both uses.
    QVERIFY(told);
    QVERIFY(*told == expected);
    QVERIFY(card.action() == expected);
}

void TestSwitchConfigEditor::bindingEditorSlots()
{
    editortest::OfflineHome home;
    SwitchConfiguratorInputs inputs;
    inputs.ctx = home.context();
    inputs.info.device.id = "dimmer";
    inputs.info.model = SwitchModel::forModel(std::string("RWL021"), 4);
    inputs.info.v1SensorID = "5";
    inputs.sensorID = "5";
    SwitchConfiguratorView view(std::move(inputs));
    // The size and show() also serve the last check, which looks for clipped text in the view as
    // laid out.
    view.resize(SwitchConfiguratorView::allButtonsSize);
    view.show();
    // This program's rule turns the kitchen on at button 1's press.
    QCOMPARE(view.cell(1, ButtonEventKind::shortRelease)->shownText(), u"On: Kitchen"_s);
    // The group comes from the rule already in the program.
    QCOMPARE(view.defaultGroup(), std::string("1"));

    view.select(1, ButtonEventKind::repeat);
    QVERIFY(view.emptyNote());
    view.timeSlotButton()->click(); // nothing to keep in a gesture without actions
    QVERIFY(view.emptyNote());
    // The click must leave nothing behind either, such as an empty binding that would count as an
    // edit.
    QCOMPARE(view.config(), view.original());

    // The first action added to an empty gesture brings its time slot with it.
    entry(view.addActionMenu(), u"Dim"_s)->trigger();
    QCOMPARE(view.slotTexts(), QStringList { u"Any time"_s });
    QVERIFY(!view.slotRemoveButton(0)); // a lone any-time slot
    // Dimming while the button is held needs an end, so the cell for letting go shows the
    // automatic stop, though nobody edited it.
    QCOMPARE(view.cell(1, ButtonEventKind::longRelease)->shownText(), u"stop dimming (auto)"_s);
    QCOMPARE(view.closeButton()->isVisible(), false); // opened without a close action

    // Moving the slider edits the cell at once, without remaking the card it is in.
    AutoSwitchActionEditor *card = view.actionEditors().front();
    // Dim starts with a downward step, so 200 on the slider is stored as -200.
    card->slider()->setValue(200);
    QCOMPARE(view.actionEditors().front(), card);
    QCOMPARE(view.config()->binding(1, ButtonEventKind::repeat)->timeSlots.front().actions.front(),
        SwitchAction(SwitchDim { "1", -200 }));

    // The first click splits the lone any-time slot into two timed ones that meet at 07:00 and
    // 20:00, the second running over midnight. The next click adds a third.
    view.timeSlotButton()->click();
    QCOMPARE(view.slotTexts(), (QStringList { u"07:00 to 20:00"_s, u"20:00 to 07:00 (overnight)"_s }));
    QCOMPARE(view.cell(1, ButtonEventKind::repeat)->content().timedSlots, 2);
    QVERIFY(view.warnings().isEmpty());
    view.timeSlotButton()->click();
    QCOMPARE(view.slotTexts().size(), 3);
    QVERIFY(view.slotRemoveButton(2));
    entry(view.slotMenu(2), u"Cycle through scenes"_s)->trigger();
    // The warning comes from the cycle just added to the third slot; dimming alone gave none.
    QCOMPARE(view.warnings().size(), 1);
    QVERIFY(view.warnings().first().startsWith(u"Cycling uses a CLIP status sensor"_s));

    // Index 0 both times, because the later slots move up after a removal. The slot with the cycle
    // is left, and as the only one it turns back into "Any time".
    view.slotRemoveButton(0)->click();
    view.slotRemoveButton(0)->click();
    QCOMPARE(view.slotTexts(), QStringList { u"Any time"_s });
    QCOMPARE(view.cell(1, ButtonEventKind::repeat)->shownText(), u"Cycle 1 scenes"_s);

    // Edits survive nothing but Revert.
    QVERIFY(view.hasUnappliedEdits());
    QCOMPARE(view.footerState().closeTitle, u"Cancel"_s);
    view.revert();
    QCOMPARE(view.config(), view.original());
    // The footer offers "Cancel" while there are edits to lose and "Done" when there are none.
    QCOMPARE(view.footerState().closeTitle, u"Done"_s);
    QVERIFY(!view.revertButton()->isEnabled());
    VERIFY_NO_CLIPPED_TEXT(view);
}

VRK_TEST_MAIN(TestSwitchConfigEditor)
#include "TestSwitchConfigEditor.moc"
