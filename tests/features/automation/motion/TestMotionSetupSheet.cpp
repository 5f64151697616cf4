/*
 * Tests the sheet that sets up what a motion sensor does, from its pure rules to the requests it
 * sends. MotionSheetLogic is called directly with made-up plans and slots to check wording, when
 * saving is allowed and how slots change. Sheets built on a MotionHome then show that the controls
 * edit one shared set-up, from which the plan line and the buttons follow. Tests with a
 * MotionWorld run against a simulated bridge: they present the sheet in a dialog, save or remove,
 * wait for the write to end and compare the requests the bridge received, or the set-up read back
 * from it.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "MotionFixture.h"
#include "features/automation/AutomationTimeControls.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "features/automation/motion/MotionSetupSheet.h"
#include "pellanor/core/Text.h"
#include "shared/SheetDialog.h"
#include "shared/Theme.h"
#include "support/Awaiting.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;
using motiontest::MotionHome;
using motiontest::MotionWorld;

// The test data tables hold lists of slots, which QVariant has to know as a type. These macros
// belong at global scope, with the types fully qualified.
Q_DECLARE_METATYPE(pellanor::MotionSetup)
Q_DECLARE_METATYPE(std::vector<pellanor::MotionSetup::Slot>)

namespace
{

// A rule told apart by its id and name alone, since the tests that use it look at how many rules a
// plan has and not at what they do.
V1Rule fillerRule(int id)
{
    return V1Rule::make(std::to_string(id), "Rule " + std::to_string(id), "enabled", false, {}, {});
}

// Builds a plan from five counts. Rule ids start at 0, 100 and 200 for created, kept and deleted
// rules, so with fewer than 100 of each no id is in two lists. Sensors share one key or id, as
// just their number matters here.
SwitchPlan planOf(int create, int keep, int remove, int createSensors, int removeSensors)
{
    SwitchPlan plan;
    for (int index = 0; index < create; ++index) {
        plan.create.push_back(fillerRule(index));
    }
    for (int index = 0; index < keep; ++index) {
        plan.keep.push_back(fillerRule(100 + index));
    }
    for (int index = 0; index < remove; ++index) {
        plan.deleteRules.push_back(fillerRule(200 + index));
    }
    for (int index = 0; index < createSensors; ++index) {
        plan.createSensors.push_back(PlannedSensor { .key = "s", .name = "VRK: s", .body = JSONObject {} });
    }
    for (int index = 0; index < removeSensors; ++index) {
        V1Sensor sensor;
        sensor.id = "9";
        plan.deleteSensors.push_back(sensor);
    }
    return plan;
}

// Makes a slot, by default from 07:00 to 22:00. Slots made separately compare equal when times and
// action match: slotEdits finds nextSlot() equal to a slot made here and yet expects it to bring
// an id of its own. Tests that care about the id compare it explicitly.
MotionSetup::Slot makeSlot(MotionSetup::Action action, V1TimeOfDay from = { 7, 0, 0 }, V1TimeOfDay to = { 22, 0, 0 })
{
    MotionSetup::Slot made;
    made.from = from;
    made.to = to;
    made.action = std::move(action);
    return made;
}

V1Scene makeScene(std::string id)
{
    V1Scene made;
    made.id = id;
    made.name = id;
    return made;
}

// A control of the row of time slot `index`, used as the user would.
testsupport::ControlUse slotBrightness(std::size_t index, int percent)
{
    // Captures by value, because the function is stored in a test data row and runs long after
    // slotBrightness() has returned. The row is looked up when the control is used, since an
    // earlier edit may have rebuilt the rows. A failed QVERIFY leaves just this lambda, not the
    // test that called it.
    return [=](QWidget &sheet) {
        QWidget *row = static_cast<MotionSetupSheet &>(sheet).slotRow(index);
        QVERIFY(row);
        auto *slider = row->findChild<QSlider *>(u"slotBrightness"_s);
        QVERIFY(slider);
        // QSlider reports a change when the value differs from the present one, so `percent`
        // should not be what the slot already has.
        slider->setValue(percent);
    };
}

testsupport::ControlUse slotTime(std::size_t index, bool from, V1TimeOfDay time)
{
    return [=](QWidget &sheet) {
        QWidget *row = static_cast<MotionSetupSheet &>(sheet).slotRow(index);
        QVERIFY(row);
        auto *picker = row->findChild<AutoTimeOfDayPicker *>(from ? u"slotFrom"_s : u"slotTo"_s);
        QVERIFY(picker);
        // The picker's signal is sent by hand, which gives the sheet the new time as if the user
        // had entered it, without going through the picker's own fields.
        emit picker->timeEdited(time);
    };
}

testsupport::ControlUse slotAction(std::size_t index, int choice)
{
    return [=](QWidget &sheet) {
        QWidget *row = static_cast<MotionSetupSheet &>(sheet).slotRow(index);
        QVERIFY(row);
        auto *kind = row->findChild<QComboBox *>(u"slotAction"_s);
        QVERIFY(kind);
        kind->setCurrentIndex(choice);
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent here as well. Choice 0 is the scene and 2 is nothing.
        emit kind->activated(choice);
    };
}

testsupport::ControlUse removeSlot(std::size_t index)
{
    return [=](QWidget &sheet) {
        QWidget *row = static_cast<MotionSetupSheet &>(sheet).slotRow(index);
        QVERIFY(row);
        row->findChild<QToolButton *>(u"removeTimeOfDay"_s)->click();
    };
}

// Replaces the document's rules with `count` blank ones, with ids from 300 on. They have no
// conditions or actions, so they take up room in the bridge's rule count without belonging to a
// sensor.
QJsonObject withRuleCount(QJsonObject document, int count)
{
    QJsonObject rules;
    for (int index = 0; index < count; ++index) {
        rules.insert(QString::number(300 + index),
            QJsonObject { { u"name"_s, u"Filler"_s }, { u"status"_s, u"enabled"_s },
                { u"conditions"_s, QJsonArray {} }, { u"actions"_s, QJsonArray {} } });
    }
    document.insert(u"rules"_s, rules);
    return document;
}

}

class TestMotionSetupSheet : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void planText_data();
    void planText();
    void canSave_data();
    void canSave();
    void fixScenes_data();
    void fixScenes();
    void slotEdits();
    void slotControlsActOnWhatStands_data();
    void slotControlsActOnWhatStands();
    void newAndExistingSheets();
    void slotLimitsAndToggles();
    void groupChangeRepairsScenes();
    void planLineAtTheLimit();
    void setUpWritesSensorsThenRules();
    void failedWriteKeepsTheSheetWithEveryLine();
    void closedSheetReportsItsFailure();
    void removal();
    void writesNeverCross();
    void drawn();

private:
    SheetDialog *present(MotionSetupSheet *sheet);

    // Owns the dialog made by present() and, through it, the sheet. Tests that put the sheet on
    // the stack leave it null.
    std::unique_ptr<QWidget> m_window;
};

void TestMotionSetupSheet::cleanup()
{
    m_window.reset();
    // Runs deletions that closing a dialog has posted, so that they don't fall into the next test.
    testsupport::drainPostedEvents();
}

// Shows `sheet` in a dialog over a new window and hands its ownership over, so it has to be made
// with new. The tests use the returned dialog to see whether a save has closed the sheet.
SheetDialog *TestMotionSetupSheet::present(MotionSetupSheet *sheet)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 800);
    m_window->show();
    auto *dialog = new SheetDialog(m_window.get());
    dialog->setContent(sheet);
    dialog->open();
    return dialog;
}

void TestMotionSetupSheet::planText_data()
{
    QTest::addColumn<int>("create");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("remove");
    QTest::addColumn<int>("createSensors");
    QTest::addColumn<int>("removeSensors");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("text");
    // The three kept rules need no write, so the plan counts as empty, and the usual part about
    // rules used is left out too.
    QTest::newRow("empty, kept rules do not count") << 0 << 3 << 0 << 0 << 0 << 3 << "No changes to the bridge.";
    QTest::newRow("one rule") << 1 << 0 << 0 << 0 << 0 << 12 << "Will add 1 rule · 12 of 250 rules used.";
    // The second part drops its noun, "remove 4", as "rules" has been said just before it.
    QTest::newRow("replaces four") << 4 << 0 << 4 << 0 << 0 << 40 << "Will add 4 rules, remove 4 · 40 of 250 rules used.";
    // Status sensors are told without a number: two new ones still read "add a status sensor".
    // When some are added, the one that is removed is not mentioned.
    QTest::newRow("everything") << 3 << 1 << 2 << 2 << 1 << 41
                                << "Will add 3 rules, remove 2, add a status sensor · 41 of 250 rules used.";
    QTest::newRow("only status sensors go") << 0 << 0 << 0 << 0 << 2 << 7
                                            << "Will remove a status sensor · 7 of 250 rules used.";
    // The text stays the same beyond the limit. Stopping the save is left to canSave().
    QTest::newRow("over the limit") << 5 << 0 << 0 << 0 << 0 << 251 << "Will add 5 rules · 251 of 250 rules used.";
}

void TestMotionSetupSheet::planText()
{
    QFETCH(int, create);
    QFETCH(int, keep);
    QFETCH(int, remove);
    QFETCH(int, createSensors);
    QFETCH(int, removeSensors);
    QFETCH(int, after);
    QFETCH(QString, text);
    QCOMPARE(MotionSheetLogic::planText(planOf(create, keep, remove, createSensors, removeSensors), after), text);
}

void TestMotionSetupSheet::canSave_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("emptyPlan");
    QTest::addColumn<QString>("actions"); // one letter per slot: s scene, b brightness, n nothing
    QTest::addColumn<bool>("enabled");
    // A new set-up may be saved although nothing needs writing, while an existing one needs a
    // change first, as the next row shows. "bn" also shows that one slot that does something is
    // enough.
    QTest::newRow("new, empty plan") << false << 10 << true << true << "bn" << true;
    QTest::newRow("existing, empty plan") << false << 10 << false << true << "bn" << false;
    QTest::newRow("existing, changed") << false << 10 << false << false << "s" << true;
    QTest::newRow("busy") << true << 10 << true << false << "b" << false;
    // `after` counts the rules that would be on the bridge once the plan is written, so 250 still
    // fits and 251 does not.
    QTest::newRow("exactly 250") << false << 250 << true << false << "b" << true;
    QTest::newRow("251") << false << 251 << true << false << "b" << false;
    QTest::newRow("all do nothing") << false << 10 << true << false << "nn" << false;
    // With no slots there is none that does something, so this is refused for the same reason as
    // the row where both slots do nothing.
    QTest::newRow("no slots") << false << 10 << true << false << "" << false;
}

void TestMotionSetupSheet::canSave()
{
    QFETCH(bool, busy);
    QFETCH(int, after);
    QFETCH(bool, isNew);
    QFETCH(bool, emptyPlan);
    QFETCH(QString, actions);
    QFETCH(bool, enabled);
    MotionSetup setup;
    for (const QChar kind : actions) {
        // The first two branches convert to MotionSetup::Action by hand, because both sides of a
        // conditional expression need one common type and the three action types differ. Any
        // letter other than s or b gives a slot that does nothing.
        setup.timeSlots.push_back(makeSlot(kind == u's' ? MotionSetup::Action(MotionScene { "a" })
                : kind == u'b'                      ? MotionSetup::Action(MotionBrightness { 40 })
                                                    : MotionSetup::Action(MotionNothing {})));
    }
    QCOMPARE(MotionSheetLogic::canSave(busy, after, isNew, planOf(emptyPlan ? 0 : 1, 0, 0, 0, 0), setup), enabled);
}

void TestMotionSetupSheet::fixScenes_data()
{
    QTest::addColumn<QStringList>("groupScenes");
    QTest::addColumn<QString>("expected"); // per slot: s:<id>, b:<percent>, n
    // The slots are: scene "kept", scene "gone", 30 %, nothing.
    QTest::newRow("scenes of the new group") << QStringList { u"first"_s, u"kept"_s } << "s:kept s:first b:30 n";
    // With no scene to fall back on, both scene slots become full brightness. In the row above,
    // "gone" turned into the group's first scene, while "kept" stayed although it is not the
    // first.
    QTest::newRow("group without scenes") << QStringList {} << "b:100 b:100 b:30 n";
}

void TestMotionSetupSheet::fixScenes()
{
    QFETCH(QStringList, groupScenes);
    QFETCH(QString, expected);
    MotionSetup setup;
    setup.timeSlots = { makeSlot(MotionScene { "kept" }), makeSlot(MotionScene { "gone" }, { 22, 0, 0 }, { 7, 0, 0 }),
        makeSlot(MotionBrightness { 30 }), makeSlot(MotionNothing {}) };
    std::vector<V1Scene> scenes;
    for (const QString &id : groupScenes) {
        scenes.push_back(makeScene(toStdString(id)));
    }
    // Moves a set-up over to another group's scenes. Slots that name no scene come through as they
    // were, here 30 % and nothing.
    const MotionSetup fixed = MotionSheetLogic::fixScenes(setup, scenes);
    QStringList found;
    for (std::size_t index = 0; index < fixed.timeSlots.size(); ++index) {
        const MotionSetup::Slot &each = fixed.timeSlots[index];
        // Actions alone may change. The id and the start time of each slot must survive, and so
        // must the order, which the comparison by index depends on.
        QCOMPARE(each.id, setup.timeSlots[index].id);
        QCOMPARE(each.from, setup.timeSlots[index].from);
        if (const auto *s = std::get_if<MotionScene>(&each.action)) {
            found << u"s:"_s + toQString(s->scene);
        } else if (const auto *b = std::get_if<MotionBrightness>(&each.action)) {
            found << u"b:"_s + QString::number(b->percent);
        } else {
            found << u"n"_s;
        }
    }
    QCOMPARE(found.join(u' '), expected);
}

// New slots swap the last one's times at 50 %; the action picker's choices.
void TestMotionSetupSheet::slotEdits()
{
    MotionSetup setup;
    // With no slot to go by, the first one gets the day's times, 07:00 to 22:00.
    MotionSetup::Slot first = MotionSheetLogic::nextSlot(setup);
    QCOMPARE(first, makeSlot(MotionBrightness { 50 }, { 7, 0, 0 }, { 22, 0, 0 }));
    setup.timeSlots.push_back(first);
    // The new slot starts where the last one ends and ends where it starts. After 07:00 to 22:00
    // comes 22:00 to 07:00, so the two together fill the day.
    QCOMPARE(MotionSheetLogic::nextSlot(setup), makeSlot(MotionBrightness { 50 }, { 22, 0, 0 }, { 7, 0, 0 }));
    // Equal times are the edge case: swapping 08:00 and 08:00 gives the same pair, and the new
    // slot is still told apart by its id.
    setup.timeSlots = { makeSlot(MotionNothing {}, { 8, 0, 0 }, { 8, 0, 0 }) };
    QCOMPARE(MotionSheetLogic::nextSlot(setup), makeSlot(MotionBrightness { 50 }, { 8, 0, 0 }, { 8, 0, 0 }));
    QVERIFY(MotionSheetLogic::nextSlot(setup).id != setup.timeSlots[0].id);

    const std::vector<V1Scene> scenes { makeScene("Bright"), makeScene("Relax") };
    QCOMPARE(MotionSheetLogic::actionFor(MotionActionChoice::scene, scenes), MotionSetup::Action(MotionScene { "Bright" }));
    // Choosing a scene in a group without any gives 100 % instead of a scene that doesn't exist,
    // the same stand-by that fixScenes() uses. Choosing brightness starts at 60 %.
    QCOMPARE(MotionSheetLogic::actionFor(MotionActionChoice::scene, {}), MotionSetup::Action(MotionBrightness { 100 }));
    QCOMPARE(MotionSheetLogic::actionFor(MotionActionChoice::brightness, scenes),
        MotionSetup::Action(MotionBrightness { 60 }));
    QCOMPARE(MotionSheetLogic::actionFor(MotionActionChoice::nothing, scenes), MotionSetup::Action(MotionNothing {}));
    QCOMPARE(MotionSheetLogic::offEntry(1), u"After 1 minute"_s);
    QCOMPARE(MotionSheetLogic::offEntry(2), u"After 2 minutes"_s);
}

void TestMotionSetupSheet::slotControlsActOnWhatStands_data()
{
    // The columns hold functions that work a control, so each row is a pair of user actions and
    // the slots that must come out of them.
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<std::vector<MotionSetup::Slot>>("expected");
    const MotionSetup::Slot night = makeSlot(MotionBrightness { 20 }, { 22, 0, 0 }, { 7, 0, 0 });
    // The slider keeps its row; the row's other controls, and the rows made anew, start from what it set.
    QTest::newRow("brightness, then from")
        << slotBrightness(0, 80) << slotTime(0, true, { 6, 30, 0 })
        << std::vector { makeSlot(MotionBrightness { 80 }, { 6, 30, 0 }, { 22, 0, 0 }), night };
    QTest::newRow("until, then brightness")
        << slotTime(0, false, { 23, 0, 0 }) << slotBrightness(0, 80)
        << std::vector { makeSlot(MotionBrightness { 80 }, { 7, 0, 0 }, { 23, 0, 0 }), night };
    QTest::newRow("brightness, then another row's brightness")
        << slotBrightness(0, 80) << slotBrightness(1, 5)
        << std::vector { makeSlot(MotionBrightness { 80 }, { 7, 0, 0 }, { 22, 0, 0 }),
               makeSlot(MotionBrightness { 5 }, { 22, 0, 0 }, { 7, 0, 0 }) };
    // The slider sets slot 1 to 5 %, then slot 0 is removed. The slot that moves up to index 0
    // must show 5 % and not the 20 % the sheet was opened with.
    QTest::newRow("brightness, then the other row removed") << slotBrightness(
        1, 5) << removeSlot(0) << std::vector { makeSlot(MotionBrightness { 5 }, { 22, 0, 0 }, { 7, 0, 0 }) };
    // Choosing nothing replaces the 80 % just set but leaves the slot's times as they were.
    QTest::newRow("brightness, then nothing") << slotBrightness(
        0, 80) << slotAction(0, 2) << std::vector { makeSlot(MotionNothing {}, { 7, 0, 0 }, { 22, 0, 0 }), night };
}

void TestMotionSetupSheet::slotControlsActOnWhatStands()
{
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(std::vector<MotionSetup::Slot>, expected);
    MotionHome home;
    MotionSetup setup = MotionSetup::suggested("12", "Hall presence", std::nullopt, "4", "read");
    // Replaces the suggested slots with two known ones, 50 % by day and 20 % by night. The rows
    // above use other percentages, so each slider move is a real change.
    setup.timeSlots = { makeSlot(MotionBrightness { 50 }, { 7, 0, 0 }, { 22, 0, 0 }),
        makeSlot(MotionBrightness { 20 }, { 22, 0, 0 }, { 7, 0, 0 }) };
    MotionSetupSheet sheet(home.ctx(), "Hall sensor", setup, true);
    testsupport::useInTurn(sheet, first, second);
    // What Set Up writes is made from these slots.
    QVERIFY(sheet.setup().timeSlots == expected);
}

void TestMotionSetupSheet::newAndExistingSheets()
{
    // The same set-up is opened twice, once as new and once as existing. It already stands on the
    // bridge, so the plan is empty in both sheets, and what differs comes from the last argument.
    MotionHome home(motiontest::withSetup(motiontest::classicDocument(),
        MotionSetup::suggested("12", "Hall presence", "13", "4", "read")));
    const MotionSensorInfo info = home.info("d-hall");
    const MotionSetup existing = *MotionSensorPage::existingSetup(home.ctx(), info);

    MotionSetupSheet fresh(home.ctx(), "Hall sensor", existing, true);
    QCOMPARE(fresh.title()->text(), u"Set Up Hall sensor"_s);
    QCOMPARE(fresh.primaryButton()->text(), u"Set Up"_s);
    QVERIFY(!fresh.removeButton());
    QVERIFY(fresh.plan().isEmpty());
    // The same rule as in canSave(): a new set-up can be saved with an empty plan, whereas the
    // existing one below stays disabled until a toggle gives it something to write.
    QVERIFY(fresh.primaryButton()->isEnabled());

    MotionSetupSheet change(home.ctx(), "Hall sensor", existing, false);
    QCOMPARE(change.title()->text(), u"Change Hall sensor"_s);
    QCOMPARE(change.primaryButton()->text(), u"Save"_s);
    QVERIFY(change.removeButton());
    QCOMPARE(change.planLabel()->text(), u"No changes to the bridge."_s);
    QVERIFY(!change.primaryButton()->isEnabled());
    change.dimToggle()->click();
    QVERIFY(!change.plan().isEmpty());
    QVERIFY(change.primaryButton()->isEnabled());
}

void TestMotionSetupSheet::slotLimitsAndToggles()
{
    MotionHome home;
    MotionSetup setup = MotionSetup::suggested("12", "Hall presence", std::nullopt, "4", "read");
    // The dark condition is switched on although there is no light sensor, so that the checks
    // further down can see whether the sheet keeps a setting its user can't change.
    setup.onlyWhenDark = true;
    // Cut down to one slot, to test that the last slot can't be removed and to leave room for
    // three more below the limit of four.
    setup.timeSlots.resize(1);
    MotionSetupSheet sheet(home.ctx(), "Hall sensor", setup, true);
    QToolButton *remove = sheet.slotRow(0)->findChild<QToolButton *>(u"removeTimeOfDay"_s);
    QVERIFY(!remove->isEnabled());
    for (int added = 0; added < 3; ++added) {
        QVERIFY(sheet.addSlotButton()->isEnabled());
        sheet.addSlotButton()->click();
    }
    QCOMPARE(sheet.setup().timeSlots.size(), 4u);
    QVERIFY(!sheet.addSlotButton()->isEnabled());
    // Each added slot swaps the times of the one before it, so slot 1 runs from 22:00 to 07:00
    // after slot 0's 07:00 to 22:00.
    QCOMPARE(sheet.setup().timeSlots[1], makeSlot(MotionBrightness { 50 }, { 22, 0, 0 }, { 7, 0, 0 }));
    sheet.slotRow(0)->findChild<QToolButton *>(u"removeTimeOfDay"_s)->click();
    // Waited for rather than checked at once. Going from four slots to three makes room, so the
    // add button has to come back.
    QTRY_COMPARE(sheet.setup().timeSlots.size(), 3u);
    QVERIFY(sheet.addSlotButton()->isEnabled());

    // No light sensor: the dark toggle can't be changed, and keeps what the set-up had.
    QVERIFY(!sheet.darkToggle()->isEnabled());
    QVERIFY(sheet.darkToggle()->isChecked());
    QCOMPARE(sheet.darkToggle()->toolTip(), u"This sensor has no light sensor"_s);

    QVERIFY(sheet.dimToggle()->isEnabled());
    // Without switching off there is nothing to dim before, so the toggle is disabled. The set-up
    // still keeps dimFirst, and the choice is there again if a time is picked later.
    sheet.offPicker()->setCurrentIndex(sheet.offPicker()->findText(u"Never"_s));
    QCOMPARE(sheet.setup().offAfterMinutes, std::nullopt);
    QVERIFY(!sheet.dimToggle()->isEnabled());
    QVERIFY(sheet.setup().dimFirst);
    QCOMPARE(sheet.shortRows().back(), u"Never turns the lights off"_s);
}

void TestMotionSetupSheet::groupChangeRepairsScenes()
{
    MotionHome home;
    MotionSetupSheet sheet(home.ctx(), "Hall sensor",
        MotionSetup::suggested("12", "Hall presence", "13", "4", "read"), true);
    // The scene "read" belongs to group 4 and the Attic has no scenes, so the first slot falls
    // back to 100 %. The second slot, 10 % brightness, is not touched by the change of group.
    sheet.groupPicker()->setCurrentIndex(sheet.groupPicker()->findText(u"Attic"_s));
    QCOMPARE(sheet.setup().groupID, "5");
    QCOMPARE(sheet.setup().timeSlots[0].action, MotionSetup::Action(MotionBrightness { 100 }));
    QCOMPARE(sheet.setup().timeSlots[1].action, MotionSetup::Action(MotionBrightness { 10 }));
    auto *kind = sheet.slotRow(0)->findChild<QComboBox *>(u"slotAction"_s);
    auto *model = qobject_cast<QStandardItemModel *>(kind->model());
    // Item 0 of the action picker is the scene. It can't be chosen in a group that has none.
    QVERIFY(!model->item(0)->isEnabled());
}

void TestMotionSetupSheet::planLineAtTheLimit()
{
    const MotionSetup setup = MotionSetup::suggested("12", "Hall presence", "13", "4", "read");
    std::int64_t created = 0;
    {
        MotionHome empty(withRuleCount(motiontest::classicDocument(), 0));
        // On a bridge with no rules, the count after saving is the number of rules this set-up
        // adds. Measuring it spares the test a fixed number that would have to follow each change
        // in how rules are built.
        created = MotionSetupSheet(empty.ctx(), "Hall sensor", setup, true).ruleCountAfter();
    }
    for (const std::int64_t after : { 250, 251 }) {
        // Fills the bridge so that the save lands exactly on `after`. If the set-up adds 5 rules,
        // for example, 245 fillers give 250 and 246 give 251.
        MotionHome home(withRuleCount(motiontest::classicDocument(), static_cast<int>(after - created)));
        MotionSetupSheet sheet(home.ctx(), "Hall sensor", setup, true);
        QCOMPARE(sheet.ruleCountAfter(), after);
        QVERIFY(sheet.planLabel()->text().endsWith(QString::number(after) + u" of 250 rules used."_s));
        // The button and the colour change at the same count: 250 can still be saved and is shown
        // in the plain secondary colour, 251 can't and is shown in red.
        QCOMPARE(sheet.primaryButton()->isEnabled(), after == 250);
        const QColor shown = sheet.planLabel()->palette().color(QPalette::Active, QPalette::WindowText);
        QCOMPARE(shown, Theme::color(after == 250 ? Theme::secondaryLabel : Theme::red, sheet.planLabel()->palette()));
    }
}

void TestMotionSetupSheet::setUpWritesSensorsThenRules()
{
    MotionWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    const MotionSensorInfo info = world.hallway();
    const MotionSetup setup = MotionSensorPage::suggested(world.ctx(), info);
    auto *sheet = new MotionSetupSheet(world.ctx(), info.device.name(), setup, true);
    SheetDialog *dialog = present(sheet);
    // Read before the click, because the plan is what is still to be written and would no longer
    // hold these rules after a save.
    const std::size_t rules = sheet->plan().create.size();
    QVERIFY(rules >= 3);
    // Forgets the requests made while loading, so that the list compared below holds the writes of
    // this save alone.
    world.bridge->sim->clearRequests();
    sheet->primaryButton()->click();
    // The click starts the write at once and blocks a second one. The dialog closes by itself when
    // the write has succeeded.
    QVERIFY(!sheet->primaryButton()->isEnabled());
    QTRY_VERIFY(!dialog->isVisible());

    // The status sensor has to be posted first, because the bridge gives it its id and the rules
    // that use it can't be written without that id.
    QStringList expected { u"POST sensors"_s };
    for (std::size_t index = 0; index < rules; ++index) {
        expected << u"POST rules"_s;
    }
    QCOMPARE(world.classicWrites(), expected);
    // The bridge is where a set-up is kept: it is worked out again from the rules and sensors
    // there, and has to give the same slots that were saved.
    const std::optional<MotionSetup> written = MotionSensorPage::existingSetup(world.ctx(), info);
    QVERIFY(written);
    QCOMPARE(written->timeSlots, setup.timeSlots);
    QCOMPARE(MotionSensorPage::whatItDoesShort(world.ctx(), info), u"Lights Hallway"_s);
}

void TestMotionSetupSheet::failedWriteKeepsTheSheetWithEveryLine()
{
    MotionWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    const MotionSensorInfo info = world.hallway();
    auto *sheet = new MotionSetupSheet(world.ctx(), info.device.name(), MotionSensorPage::suggested(world.ctx(), info), true);
    SheetDialog *dialog = present(sheet);
    // The status sensor is refused, so every rule that needs it fails too.
    world.bridge->sim->older().failNext(7, u"invalid value"_s, u"/sensors"_s, u"POST"_s);
    sheet->primaryButton()->click();
    // error() is set when the write has ended, so this waits for it. The sheet must then be usable
    // again and still open, so that the user can read what failed.
    QTRY_VERIFY(sheet->error().has_value());
    QVERIFY(!sheet->isBusy());
    QVERIFY(dialog->isVisible());
    // One line for each thing that failed, in the order of writing: first the refused sensor, then
    // the rules that depended on it.
    const QStringList lines = sheet->errorLabel()->text().split(u'\n');
    QVERIFY2(lines.size() >= 2, qPrintable(sheet->errorLabel()->text()));
    QVERIFY(lines[0].startsWith(u"Sensor “"_s));
    QVERIFY(lines[1].startsWith(u"Rule “"_s));
    QVERIFY(sheet->errorLabel()->isVisibleTo(sheet));
    QVERIFY(!MotionSensorPage::existingSetup(world.ctx(), info));

    // The refusal was set for the next matching request and is used up by now, so a second try
    // from the same sheet, with one setting changed, goes through and closes it.
    sheet->leaveToggle()->click();
    sheet->primaryButton()->click();
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(MotionSensorPage::existingSetup(world.ctx(), info));
}

// Closing the sheet does not stop the write; a failure it then meets lands in the connection's recent errors.
void TestMotionSetupSheet::closedSheetReportsItsFailure()
{
    MotionWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    const MotionSensorInfo info = world.hallway();
    auto *sheet = new MotionSetupSheet(world.ctx(), info.device.name(), MotionSensorPage::suggested(world.ctx(), info), true);
    SheetDialog *dialog = present(sheet);
    // With this attribute the dialog and its sheet are deleted on closing, so the failure arrives
    // when the sheet is already gone and has to be reported from elsewhere.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    world.bridge->sim->older().failNext(7, u"invalid value"_s, u"/sensors"_s, u"POST"_s);
    // The delay keeps the refusal from arriving before Cancel has been clicked, which is the order
    // this test is about.
    world.bridge->sim->setResponseDelay(200);
    const std::size_t before = world.connection->recentErrors().size();
    sheet->primaryButton()->click();
    QVERIFY(sheet->cancelButton()->isEnabled());
    sheet->cancelButton()->click();
    QTRY_COMPARE(world.connection->recentErrors().size(), before + 1);
    const auto &entry = world.connection->recentErrors().back();
    QCOMPARE(entry.context, u"Motion set-up of Hallway sensor"_s);
    QVERIFY2(entry.message.startsWith(u"Sensor “"_s), qPrintable(entry.message));
    // Lets late events run before counting again, so that a second report of the same failure
    // would be seen.
    testsupport::drainPostedEvents();
    QCOMPARE(world.connection->recentErrors().size(), before + 1); // told once
}

void TestMotionSetupSheet::removal()
{
    MotionWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    const MotionSensorInfo info = world.hallway();
    // Writes the set-up straight through the datastore instead of a sheet. The report lists the
    // ids the bridge gave out, which the removal below is checked against.
    const V1Datastore::ApplyReport written = vrktest::finish(world.store().apply(
        MotionCompiler::plan(MotionSensorPage::suggested(world.ctx(), info), world.store().snapshot())));
    QVERIFY(written.errors.empty());
    const MotionSetup existing = *MotionSensorPage::existingSetup(world.ctx(), info);

    auto *sheet = new MotionSetupSheet(world.ctx(), info.device.name(), existing, false);
    SheetDialog *dialog = present(sheet);
    world.bridge->sim->clearRequests();
    sheet->removeButton()->click();
    // The remove button only asks. Nothing is deleted until the question is confirmed.
    QTRY_VERIFY(sheet->removeQuestion());
    QCOMPARE(sheet->removeQuestion()->text(), u"Remove what Hallway sensor does?"_s);
    sheet->removeQuestion()->findChild<QPushButton *>(u"confirmRemove"_s)->click();
    QTRY_VERIFY(!dialog->isVisible());
    const QStringList writes = world.classicWrites();
    // The removal has to delete the status sensor once and as many rules as were created, and post
    // nothing.
    QCOMPARE(writes.count(u"DELETE sensors/"_s + toQString(written.createdSensors.front())), 1);
    QCOMPARE(writes.filter(u"DELETE rules/"_s).size(), qsizetype(written.createdRules.size()));
    QCOMPARE(writes.filter(u"POST"_s).size(), 0);
    QVERIFY(!MotionSensorPage::existingSetup(world.ctx(), info));
    // The other app's rule on the same sensor is not part of the set-up and must still be there
    // afterwards.
    QCOMPARE(MotionSensorPage::whatItDoesShort(world.ctx(), info), u"1 rule from other apps"_s);
}

// While a save writes, nothing else on the sheet can start a write; and two plans handed to the datastore at
// once are written one after the other.
void TestMotionSetupSheet::writesNeverCross()
{
    MotionWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    const MotionSensorInfo info = world.hallway();
    QVERIFY(vrktest::finish(world.store().apply(MotionCompiler::plan(
                                MotionSensorPage::suggested(world.ctx(), info), world.store().snapshot())))
            .errors.empty());
    const MotionSetup existing = *MotionSensorPage::existingSetup(world.ctx(), info);
    auto *sheet = new MotionSetupSheet(world.ctx(), info.device.name(), existing, false);
    present(sheet);
    // Slows the bridge down so that the sheet is still writing when the checks after the click
    // look at it.
    world.bridge->sim->setResponseDelay(100);
    sheet->dimToggle()->click();
    sheet->primaryButton()->click();
    QVERIFY(sheet->isBusy());
    QVERIFY(!sheet->removeButton()->isEnabled());
    QVERIFY(!sheet->primaryButton()->isEnabled());
    // Writing takes a number of delayed requests, so the wait gets more time than QTRY_VERIFY
    // gives by default.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), 20'000);

    // Two plans at once: a new set-up for the sensor and, queued behind it, the removal of the one now there.
    world.bridge->sim->clearRequests();
    V1Datastore &store = world.store();
    MotionSetup other = existing;
    // A different time until the lights go off makes this plan differ from what is on the bridge,
    // so that it has both rules to post and old ones to delete.
    other.offAfterMinutes = 10;
    bool firstDone = false;
    bool secondDone = false;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named variable that outlives the task. The test waits for both flags before it leaves the
    // scope.
    auto first = [&]() -> QCoro::Task<> {
        co_await store.apply(MotionCompiler::plan(other, store.snapshot()));
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<> {
        co_await store.apply(MotionCompiler::removal(existing.sensorID, store.snapshot()));
        secondDone = true;
    };
    first();
    // Started while the first is still waiting for the slowed bridge, so the removal is planned
    // and handed over before the first plan is through. The datastore has to queue it.
    second();
    QVERIFY(store.isApplying());
    QTRY_VERIFY_WITH_TIMEOUT(firstDone && secondDone, 30'000);
    // The first plan writes its rules before it deletes anything; the removal only deletes, so a delete before
    // the first plan's last post is the removal cutting in.
    const auto requests = world.bridge->sim->requests();
    // -1 means not seen yet. The loop keeps the last POST and the first DELETE, the two positions
    // that show whether the plans overlapped.
    qsizetype lastPost = -1;
    qsizetype firstDelete = -1;
    for (qsizetype index = 0; index < requests.size(); ++index) {
        if (requests[index].method == u"POST") {
            lastPost = index;
        }
        if (requests[index].method == u"DELETE" && firstDelete < 0) {
            firstDelete = index;
        }
    }
    // Without this check an empty log of posts would leave -1 here, and the comparison below would
    // pass on any delete.
    QVERIFY(lastPost >= 0);
    QVERIFY(firstDelete > lastPost);
}

void TestMotionSetupSheet::drawn()
{
    MotionHome home;
    MotionSetup setup = MotionSetup::suggested("12", "Hall presence", "13", "4", "read");
    // Opened as an existing set-up, so that the picture includes the remove button, which a new
    // one doesn't have.
    auto *sheet = new MotionSetupSheet(home.ctx(), "Hall sensor", setup, false);
    present(sheet);
    sheet->resize(700, 900);
    vrktest::saveShot(*sheet, u"motion-setup-sheet"_s);
}

VRK_TEST_MAIN(TestMotionSetupSheet)
#include "TestMotionSetupSheet.moc"
