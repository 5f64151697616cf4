/*
 * Tests the guided rule editor at two levels: the free functions that list sensors, propose names
 * and change a recipe, and the widget that joins them in its When, Only if and Do cards. Tests of
 * editing alone build the editor on an offline home made from JSON text; those that save, try or
 * reload use a simulated bridge with a store refreshed first. The helpers find controls by object
 * name and work them as a user would, and the outcome is mostly read back from the editor's recipe
 * or from the rule it would send. Rows are often rebuilt after an edit, so widgets are looked up
 * again between steps.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/ClassicEditorHome.h"
#include "features/automation/RuleGuidedModel.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Rule;
using pellanor::V1RuleRecipe;
using vantrelisk::AutoRuleGuidedEditor;
using vantrelisk::RuleTemplate;
namespace guided = vantrelisk::guided;

namespace guidedtest
{

// One line per template: its id, trigger, checks and step, for a table to compare.
QString shape(const RuleTemplate &item)
{
    const V1RuleRecipe &recipe = item.recipe;
    QString text = item.id + u": "_s;
    // The visitor has a branch for each trigger type but the last: the final else takes what
    // remains and reads its sunset field. A new trigger type without that field stops the build
    // here instead of printing a wrong line.
    text += std::visit(
        [](const auto &trigger) -> QString {
            using T = std::decay_t<decltype(trigger)>;
            if constexpr (std::is_same_v<T, V1RuleRecipe::ButtonTrigger>) {
                return u"button %1/%2"_s.arg(toQString(trigger.sensorID)).arg(trigger.button);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::MotionTrigger>) {
                return u"motion %1"_s.arg(toQString(trigger.sensorID));
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::NoMotionTrigger>) {
                // The sensor and the minutes share one slash form, so "nomotion 2/5" means sensor
                // 2 after 5 minutes, just as "button 5/1" means switch 5, button 1.
                return u"nomotion %1/%2"_s.arg(toQString(trigger.sensorID)).arg(trigger.minutes);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::RoomTrigger>) {
                return u"room %1/%2"_s.arg(toQString(trigger.groupID), trigger.turnsOn ? u"on"_s : u"off"_s);
            } else {
                return trigger.sunset ? u"sunset"_s : u"sunrise"_s;
            }
        },
        recipe.trigger);
    for (const V1RuleRecipe::Check &check : recipe.checks) {
        // Only darkness checks are written out. Any other kind of check leaves the line unchanged,
        // so the tables compare no more than this about a template's conditions.
        if (const auto *dark = std::get_if<V1RuleRecipe::DarkCheck>(&check)) {
            text += u" if dark %1"_s.arg(toQString(dark->sensorID));
        }
    }
    for (const V1RuleRecipe::Step &step : recipe.steps) {
        // Scene and power steps are the two kinds with a text form, written in recipe order after
        // the trigger and checks, as in "motion: motion 2 if dark 3 > on 1".
        if (const auto *scene = std::get_if<V1RuleRecipe::SceneStep>(&step)) {
            text += u" > scene %1/%2"_s.arg(toQString(scene->groupID), toQString(scene->scene));
        } else if (const auto *power = std::get_if<V1RuleRecipe::PowerStep>(&step)) {
            text += u" > %1 %2"_s.arg(power->on ? u"on"_s : u"off"_s, toQString(power->groupID));
        }
    }
    return text;
}

// Builds an offline home from the JSON text and gives one line per template, in the order the
// templates are offered. That order is part of what the table compares.
QStringList shapes(const char *classic)
{
    editortest::OfflineHome home(classic);
    QStringList lines;
    for (const RuleTemplate &item : RuleTemplate::all(home.context())) {
        lines << shape(item);
        // QVERIFY leaves with a bare return, which a function returning a list cannot contain. The
        // small lambda takes that return: a failure is still recorded and the loop goes on.
        // Templates must leave the name empty, since it is the editor that proposes one.
        [&] { QVERIFY(item.recipe.name.empty()); }();
    }
    return lines;
}

// Makes a nameless recipe with no checks. Without steps it gets one that turns group 1 on, because
// a recipe must keep at least one step.
V1RuleRecipe recipe(V1RuleRecipe::Trigger trigger, std::vector<V1RuleRecipe::Step> steps = {})
{
    if (steps.empty()) {
        steps.emplace_back(V1RuleRecipe::PowerStep { "1", true });
    }
    return { .name = {}, .trigger = std::move(trigger), .checks = {}, .steps = std::move(steps) };
}

void settle(AutoRuleGuidedEditor &editor)
{
    // The wait runs the event loop, which the save needs in order to finish. On a timeout the
    // macro returns from this helper only, so the caller carries on and its own checks fail too.
    QTRY_VERIFY_WITH_TIMEOUT(!editor.isSaving(), 10'000);
}

// Used as the failure text when Save is unexpectedly disabled, so the log says which issues block
// the recipe.
QStringList messages(const AutoRuleGuidedEditor &editor)
{
    QStringList list;
    for (const pellanor::V1Issue &issue : editor.issuesList()->issues()) {
        list << toQString(issue.message);
    }
    return list;
}

template <class T> T *child(QWidget *parent, const QString &name)
{
    // Both the type and the object name must match, at any depth below the parent. A miss gives
    // null, which most callers use directly, so a renamed control shows up as a crash in the test.
    return parent->findChild<T *>(name);
}

void choose(QComboBox *popup, const QString &text)
{
    const int index = popup->findText(text);
    // An index of -1 stops here with the wanted text as the message. Passed on, it would clear the
    // popup's selection instead.
    QVERIFY2(index >= 0, qPrintable(text));
    popup->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand to reach what listens for a real choice.
    emit popup->activated(index);
}

// A home with two of everything a row can choose between: rooms, presence sensors, light sensors.
const char *twoOfEach = R"({
  "groups": {
    "1": {"name": "Kitchen", "type": "Room", "lights": ["1"]},
    "2": {"name": "Hall", "type": "Room", "lights": ["2"]}
  },
  "lights": {
    "1": {"name": "Spot", "type": "Extended color light"},
    "2": {"name": "Ceiling", "type": "Extended color light"}
  },
  "sensors": {
    "2": {"name": "Hall motion", "type": "ZLLPresence", "state": {}},
    "3": {"name": "Hall light", "type": "ZLLLightLevel", "state": {}},
    "4": {"name": "Porch motion", "type": "ZLLPresence", "state": {}},
    "5": {"name": "Porch light", "type": "ZLLLightLevel", "state": {}},
    "6": {"name": "Dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {}}
  },
  "scenes": {
    "relax": {"name": "Relax", "type": "GroupScene", "group": "1", "lights": ["1"]},
    "read": {"name": "Read", "type": "GroupScene", "group": "1", "lights": ["1"]}
  }
})";

// One use of one control of a row, the row found afresh by its name in the card (rows are made anew on most edits).
using RowUse = std::function<void(AutoRuleGuidedEditor &)>;

QWidget *liveRow(AutoRuleGuidedEditor &editor, const QString &row)
{
    // The row's name alone decides the card: "triggerRow" lies in When, "check-0" and its like in
    // Only if, and any other name, such as "step-0", is looked for in Do. A row that is not there
    // gives null, which the callers check.
    QWidget *card = row == u"triggerRow"_s ? editor.whenCard()
        : row.startsWith(u"check-"_s)      ? editor.ifCard()
                                           : editor.doCard();
    return card->findChild<QWidget *>(row);
}

// Returns the use instead of performing it, so a table row can hold it until an editor exists. The
// strings and the value are captured by copy because the call that made them is long over by then.
RowUse slide(const QString &row, const QString &name, int value)
{
    return [=](AutoRuleGuidedEditor &editor) {
        QWidget *line = liveRow(editor, row);
        QVERIFY2(line, qPrintable(row));
        if (auto *slider = line->findChild<QSlider *>(name)) {
            // Setting a value from code sends valueChanged just as dragging does, so no signal is
            // added here. It is sent only when the value differs, which is why the table always
            // moves to a new number, such as 60 to 80.
            slider->setValue(value);
        } else {
            auto *box = line->findChild<QSpinBox *>(name);
            QVERIFY2(box, qPrintable(name));
            box->setValue(value);
        }
    };
}

// Chooses by the value stored with an entry, such as group "2", not by the text shown. The tables
// therefore stay independent of room and sensor names.
RowUse pick(const QString &row, const QString &name, const QString &value)
{
    return [=](AutoRuleGuidedEditor &editor) {
        QWidget *line = liveRow(editor, row);
        QVERIFY2(line, qPrintable(row));
        QComboBox *popup = nullptr;
        // A group choice is wrapped in a picker that owns the popup, and the object name sits on
        // the picker. Other choices carry the name on the combo box itself.
        if (auto *group = line->findChild<vantrelisk::V1GroupPicker *>(name)) {
            popup = group->popup();
        } else {
            popup = line->findChild<QComboBox *>(name);
        }
        QVERIFY2(popup, qPrintable(name));
        for (int index = 0; index < popup->count(); ++index) {
            if (vantrelisk::popupValue(*popup, index) == value) {
                popup->setCurrentIndex(index);
                emit popup->activated(index);
                // Leaves at once, because the edit may have had the row made anew and this popup
                // with it. Nothing may touch the popup after the signal.
                return;
            }
        }
        // Reached only when the loop found no match, so a value missing from the popup fails with
        // its name rather than leaving the recipe as it was.
        QFAIL(qPrintable(u"no entry "_s + value + u" in "_s + name));
    };
}

// Index 0 is the first side of a two-way control. In these tables that is brighter, on or dark,
// and index 1 is dimmer, off or not dark.
RowUse segment(const QString &row, const QString &name, int index)
{
    return [=](AutoRuleGuidedEditor &editor) {
        QWidget *line = liveRow(editor, row);
        QVERIFY2(line, qPrintable(row));
        auto *segments = line->findChild<vantrelisk::AutoSegmented *>(name);
        QVERIFY2(segments, qPrintable(name));
        segments->segment(index)->click();
    };
}

}

// Lets the data tables carry whole recipes and functions as columns. The macro has to stand
// outside every namespace and give the type's full name.
Q_DECLARE_METATYPE(guidedtest::RowUse)
Q_DECLARE_METATYPE(pellanor::V1RuleRecipe)

class TestAutoRuleGuidedEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and after every data row, so work that one
    // editor left in the event queue is not carried into the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void templates_data();
    void templates();
    void proposedNames_data();
    void proposedNames();
    void triggerChoices();
    void positionsNoLongerInTheList();
    void valuesKeptInRange();
    void newAndExistingRules();
    void nameFollowsUntilTyped();
    void cardsEditTheRecipe();
    void controlsOfARowActOnWhatStands_data();
    void controlsOfARowActOnWhatStands();
    void savesANewRuleAsSent();
    void aRefusedSaveStaysOpen();
    void tryItCountsFailures();
    void followsAReloadUnderAnOpenList();
    void screenshots();
};

// Each row pairs a home with the exact templates it should offer. A template whose device is
// absent is left out, while sunset and follow need no sensor and appear in every row.
void TestAutoRuleGuidedEditor::templates_data()
{
    QTest::addColumn<QString>("classic");
    QTest::addColumn<QStringList>("expected");
    // With two rooms, follow watches the first and switches the second: room 1 going off turns off
    // 2. The button template shows a scene because this home has one for room 1.
    QTest::newRow("full home") << QString::fromUtf8(editortest::classicHome)
                               << QStringList { u"button: button 5/1 > scene 1/relax"_s,
                                      u"motion: motion 2 if dark 3 > on 1"_s, u"nomotion: nomotion 2/5 > off 1"_s,
                                      u"sunset: sunset > on 1"_s, u"follow: room 1/off > off 2"_s };
    // With no rooms at all, group 0 takes their place. It stands for all lights, the name it is
    // given in the proposed names below.
    QTest::newRow("nothing") << u"{}"_s << QStringList { u"sunset: sunset > on 0"_s, u"follow: room 0/off > off 0"_s };
    // CLIP sensors are software sensors, so the button and motion templates vanish although a
    // presence sensor is listed. With a single room, follow has to use it on both sides: room 3
    // off, then off 3.
    QTest::newRow("clip sensors are not chosen")
        << uR"({"sensors": {"4": {"name": "P", "type": "CLIPPresence", "state": {}},
                            "6": {"name": "L", "type": "CLIPLightLevel", "state": {}}},
                "groups": {"3": {"name": "Den", "type": "Room", "lights": []}}})"_s
        << QStringList { u"sunset: sunset > on 3"_s, u"follow: room 3/off > off 3"_s };
    // Switch 2 wins over switch 10 although its name, Z, sorts after A, and although "10" comes
    // before "2" as text: the ids are compared as numbers. No light sensor means no dark check, no
    // scene means plain on, and the zone serves as the second group for follow.
    QTest::newRow("presence without light level, switches 10 and 2")
        << uR"({"sensors": {"10": {"name": "A", "type": "ZLLSwitch", "modelid": "RWL021", "state": {}},
                            "2": {"name": "Z", "type": "ZLLSwitch", "modelid": "RWL021", "state": {}},
                            "7": {"name": "M", "type": "ZLLPresence", "state": {}}},
                "groups": {"8": {"name": "Den", "type": "Room", "lights": []},
                           "9": {"name": "Up", "type": "Zone", "lights": []}}})"_s
        << QStringList { u"button: button 2/1 > on 8"_s, u"motion: motion 7 > on 8"_s,
               u"nomotion: nomotion 7/5 > off 8"_s, u"sunset: sunset > on 8"_s, u"follow: room 8/off > off 9"_s };
}

void TestAutoRuleGuidedEditor::templates()
{
    QFETCH(QString, classic);
    QFETCH(QStringList, expected);
    const QByteArray text = classic.toUtf8();
    QCOMPARE(guidedtest::shapes(text.constData()), expected);
}

void TestAutoRuleGuidedEditor::proposedNames_data()
{
    // The row column is an index into the trigger array of the test function. The two lists must
    // be changed together and kept in the same order.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dimmer button") << 0 << u"Dimmer Off"_s;
    // Switch 77 does not exist, so the name falls back to the word Switch. The 3 is the button
    // number, not the sensor's id.
    QTest::newRow("missing switch") << 1 << u"Switch 3"_s;
    QTest::newRow("motion") << 2 << u"Hall motion on"_s;
    QTest::newRow("no motion") << 3 << u"Hall motion off 5m"_s;
    QTest::newRow("missing motion") << 4 << u"Motion on"_s;
    QTest::newRow("room") << 5 << u"Kitchen turns off"_s;
    QTest::newRow("all lights") << 6 << u"All lights turns on"_s;
    QTest::newRow("sunrise") << 7 << u"At sunrise"_s;
    // The sensor name has 31 characters and " on" adds 3, making 34. The cut comes at 32, which
    // leaves the space at the end of the expected text.
    QTest::newRow("long name cut") << 8 << u"A sensor name thirty chars long "_s;
}

void TestAutoRuleGuidedEditor::proposedNames()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    // The long-named sensor 4 is put in by replacing text just before sensor 9. The pattern has to
    // match the home's text exactly: a replacement that finds nothing changes nothing, and the
    // last row would then not see this name.
    const QByteArray home
        = QByteArray(editortest::classicHome)
              .replace(R"("4": {)", "")
              .replace(R"("9": {"name": "Button")",
                  R"("4": {"name": "A sensor name thirty chars long", "type": "ZLLPresence", "state": {}},
    "9": {"name": "Button")");
    editortest::OfflineHome offline(home.constData());
    const V1RuleRecipe::Trigger triggers[] = {
        V1RuleRecipe::ButtonTrigger { "5", 4, pellanor::ButtonEventKind::longRelease },
        V1RuleRecipe::ButtonTrigger { "77", 3, pellanor::ButtonEventKind::shortRelease },
        V1RuleRecipe::MotionTrigger { "2" },
        V1RuleRecipe::NoMotionTrigger { "2", 5 },
        V1RuleRecipe::MotionTrigger { "77" },
        V1RuleRecipe::RoomTrigger { "1", false },
        V1RuleRecipe::RoomTrigger { "0", true },
        V1RuleRecipe::DaylightTrigger { false },
        V1RuleRecipe::MotionTrigger { "4" },
    };
    // Each row has the same step, turning group 1 on, yet the no-motion name says off. The
    // proposal therefore follows the trigger, not the step.
    QCOMPARE(toQString(guided::suggestedName(guidedtest::recipe(triggers[row]), offline.context())), expected);
}

void TestAutoRuleGuidedEditor::triggerChoices()
{
    // The names are picked to tell the sort orders apart: a number inside a name, a lower-case
    // initial beside capitals, and one CLIP sensor among the presence sensors.
    editortest::OfflineHome home(R"({"sensors": {
        "2": {"name": "Switch 2", "type": "ZLLSwitch", "modelid": "ROM001", "state": {}},
        "3": {"name": "Switch 10", "type": "ZLLSwitch", "modelid": "RWL021", "state": {}},
        "4": {"name": "hall", "type": "ZLLPresence", "state": {}},
        "5": {"name": "Kitchen", "type": "ZLLPresence", "state": {}},
        "6": {"name": "Hall 2", "type": "CLIPPresence", "state": {}},
        "7": {"name": "hall", "type": "ZLLLightLevel", "state": {}},
        "8": {"name": "Stairs", "type": "ZLLLightLevel", "state": {}}}})");
    const auto ctx = home.context();
    const auto ids = [](const std::vector<pellanor::V1Sensor> &sensors) {
        QStringList list;
        for (const auto &sensor : sensors) {
            list << toQString(sensor.id);
        }
        return list;
    };
    const auto &snapshot = home.store.snapshot();
    QCOMPARE(ids(guided::switches(snapshot)), (QStringList { u"2"_s, u"3"_s })); // 2 before 10
    // The order is Hall 2, Kitchen, hall, so it follows the names and not the ids. The CLIP sensor
    // is listed here: the user may pick it, although no template starts from it.
    QCOMPARE(ids(guided::motionSensors(snapshot)), (QStringList { u"6"_s, u"5"_s, u"4"_s })); // capitals first
    QCOMPARE(ids(guided::lightSensors(snapshot)), (QStringList { u"8"_s, u"7"_s }));
    // A new button trigger starts on the first switch of the list, at button 1 with a short
    // release.
    QCOMPARE(guided::startingTrigger(guided::TriggerKind::button, ctx),
        V1RuleRecipe::Trigger(V1RuleRecipe::ButtonTrigger { "2", 1, pellanor::ButtonEventKind::shortRelease }));
    // This home has no rooms, so a room trigger starts on group 0, and on turning off.
    QCOMPARE(guided::startingTrigger(guided::TriggerKind::room, ctx),
        V1RuleRecipe::Trigger(V1RuleRecipe::RoomTrigger { "0", false }));

    // Button 4 of a dimmer onto a one-button switch and back: button 1, the press kept throughout.
    V1RuleRecipe::ButtonTrigger trigger { "3", 4, pellanor::ButtonEventKind::repeat };
    // ROM001 has a single button, so button 4 cannot stand there and drops to 1.
    trigger = guided::withSwitch(trigger, "2", snapshot);
    QCOMPARE(trigger, (V1RuleRecipe::ButtonTrigger { "2", 1, pellanor::ButtonEventKind::repeat }));
    trigger = guided::withSwitch(trigger, "3", snapshot);
    // The earlier button 4 is not remembered. Button 1 exists on both switches and so it stays.
    QCOMPARE(trigger.button, 1);
    QCOMPARE(guided::buttons(snapshot, "3").size(), std::size_t(4));
    // An unknown switch still yields one button, so the list for it is not empty.
    QCOMPARE(guided::buttons(snapshot, "99"), (std::vector<std::pair<std::int64_t, QString>> { { 1, u"Button 1"_s } }));

    // A picker keeps a selection it does not offer, named for what it is.
    QCOMPARE(guided::sensorEntries({}, "").front().first, u"None on this bridge"_s);
    // Sensor 12 is not among the light sensors, so an entry for it is put in front and the picker
    // can show what the recipe really holds.
    QCOMPARE(guided::sensorEntries(guided::lightSensors(snapshot), "12").front().first, u"Sensor 12 (missing)"_s);
    // Sensor 8 is on offer already, so nothing is added: two light sensors, two entries.
    QCOMPARE(guided::sensorEntries(guided::lightSensors(snapshot), "8").size(), std::size_t(2));
}

void TestAutoRuleGuidedEditor::positionsNoLongerInTheList()
{
    // Two steps and one check, so the valid positions are steps 0 and 1 and check 0. The calls
    // below aim at the first position past the end or beyond it.
    V1RuleRecipe recipe = guidedtest::recipe(V1RuleRecipe::DaylightTrigger { true },
        { V1RuleRecipe::PowerStep { "1", true }, V1RuleRecipe::PowerStep { "2", false } });
    recipe.checks = { V1RuleRecipe::DaylightCheck { true } };
    const V1RuleRecipe before = recipe;
    QVERIFY(!guided::replaceCheck(recipe, 1, V1RuleRecipe::DaylightCheck { false }));
    QVERIFY(!guided::removeCheck(recipe, 1));
    QVERIFY(!guided::replaceStep(recipe, 2, V1RuleRecipe::PowerStep { "3", true }));
    QVERIFY(!guided::removeStep(recipe, 5));
    // A refused call must do more than return false: the recipe has to be exactly as it was.
    QCOMPARE(recipe, before);

    QVERIFY(guided::removeStep(recipe, 0));
    QVERIFY(!guided::removeStep(recipe, 0)); // the last step stays
    // One step is left after the removal, and seven more bring it to the limit of eight. The ninth
    // is refused.
    for (int i = 0; i < 7; ++i) {
        QVERIFY(guided::appendStep(recipe, V1RuleRecipe::PowerStep { "0", false }));
    }
    QVERIFY(!guided::appendStep(recipe, V1RuleRecipe::PowerStep { "0", false }));
    QCOMPARE(recipe.steps.size(), std::size_t(8));

    // A row drawn for a check that has gone since writes nothing.
    editortest::OfflineHome home;
    V1RuleRecipe withChecks = before;
    withChecks.checks.push_back(V1RuleRecipe::DaylightCheck { false });
    AutoRuleGuidedEditor editor(home.context(), std::nullopt, withChecks, {}, {});
    QWidget *second = guidedtest::child<QWidget>(editor.ifCard(), u"check-1"_s);
    // The control is fetched before its row is removed and used afterwards, as when a click is
    // already on its way while the row goes.
    auto *stale = guidedtest::child<vantrelisk::AutoSegmented>(second, u"isDay"_s);
    guidedtest::child<QToolButton>(second, u"remove"_s)->click();
    QCOMPARE(editor.recipe().checks.size(), std::size_t(1));
    // No events are processed between the two clicks, because the old row's widgets have to be
    // alive for this one. The row still stands for position 1, which the list of one check no
    // longer has.
    stale->segment(0)->click();
    QCOMPARE(editor.recipe().checks, before.checks);
}

void TestAutoRuleGuidedEditor::valuesKeptInRange()
{
    // Minutes count from midnight: 1439 is 23 * 60 + 59. 1500 is 25 * 60, so the hour is held at
    // 23 and the remainder of 0 minutes is kept, giving 23:00 rather than 1:00 or 23:59. Negative
    // values become midnight.
    const std::vector<std::pair<std::int64_t, pellanor::V1TimeOfDay>> times { { 1439, { 23, 59, 0 } },
        { 1500, { 23, 0, 0 } }, { -5, { 0, 0, 0 } }, { 1080, { 18, 0, 0 } } };
    for (const auto &[minute, time] : times) {
        QCOMPARE(guided::timeOfMinute(minute), time);
    }
    // The extreme values check that the limit is applied without the arithmetic overflowing on the
    // way.
    QCOMPARE(guided::timeOfMinute(INT64_MIN).hour, 0);
    // No-motion minutes are held between 1 and 120.
    QCOMPARE(guided::noMotionMinutes(0), 1);
    QCOMPARE(guided::noMotionMinutes(INT64_MAX), 120);
    QCOMPARE(guided::tryResultText(1, 0), u"Ran 1 step"_s);
    QCOMPARE(guided::tryResultText(3, 0), u"Ran 3 steps"_s);
    // The first number is the steps run and the second the failures. Once anything failed, only
    // the failures are reported.
    QCOMPARE(guided::tryResultText(3, 1), u"1 step failed"_s);
    QCOMPARE(guided::tryResultText(8, 2), u"2 steps failed"_s);
}

void TestAutoRuleGuidedEditor::newAndExistingRules()
{
    editortest::OfflineHome home;
    // An empty optional in place of a rule makes this a new rule, with template cards and a
    // proposed name. A rule in that place makes it an edit.
    AutoRuleGuidedEditor fresh(home.context(), std::nullopt, RuleTemplate::all(home.context()).front().recipe, {}, {});
    QVERIFY(fresh.templateStrip());
    QCOMPARE(fresh.templateCards().size(), std::size_t(5));
    QCOMPARE(fresh.heading()->text(), u"New rule"_s);
    QCOMPARE(fresh.saveButton()->text(), u"Create Rule"_s);
    QCOMPARE(fresh.nameField()->text(), u"Dimmer On"_s);
    QVERIFY(fresh.ownershipWarning()->text().isEmpty());

    V1RuleRecipe read = guidedtest::recipe(V1RuleRecipe::MotionTrigger { "2" });
    read.name = "Hallway";
    // The recipe is written onto stored rule 2. That rule's owner has to carry over, as the
    // warning checked further down names the app that made it.
    const V1Rule hallway = read.rule(*home.store.snapshot().rule("2")); // another app's rule, as a recipe
    AutoRuleGuidedEditor other(home.context(), hallway, read, {}, {});
    QVERIFY(!other.templateStrip());
    QCOMPARE(other.heading()->text(), u"Edit rule"_s);
    QCOMPARE(other.saveButton()->text(), u"Save"_s);
    QCOMPARE(other.nameField()->text(), u"Hallway"_s); // kept, not proposed
    QCOMPARE(
        other.ownershipWarning()->text(), u"Created by Hue app (iPhone). Changing it here may confuse that app."_s);

    const V1Rule own = *home.store.snapshot().rule("1");
    // Rule 1 has to be one that a recipe can express, since the result of fromRule is used without
    // a check. It counts as the user's own, so no warning appears.
    AutoRuleGuidedEditor mine(home.context(), own, *V1RuleRecipe::fromRule(own), {}, {});
    QVERIFY(mine.ownershipWarning()->text().isEmpty());
    V1Rule stranger = hallway;
    // An owner the bridge does not list has no app name to show, so the warning speaks of another
    // app in general.
    stranger.owner = "notregistered";
    QCOMPARE(guided::ownershipWarning(stranger, home.store.snapshot()),
        std::optional(u"Created by another app. Changing it here may confuse that app."_s));
}

void TestAutoRuleGuidedEditor::nameFollowsUntilTyped()
{
    editortest::OfflineHome home;
    AutoRuleGuidedEditor editor(home.context(), std::nullopt, RuleTemplate::all(home.context()).front().recipe, {}, {});
    // The name is still the proposed one, so a change of trigger rewrites it. The minutes box is
    // looked up only after this, because the When card has new controls by then.
    guidedtest::choose(guidedtest::child<QComboBox>(editor.whenCard(), u"triggerKind"_s), u"There's no motion"_s);
    QCOMPARE(editor.recipe().name, "Hall motion off 5m");
    auto *minutes = guidedtest::child<QSpinBox>(editor.whenCard(), u"minutes"_s);
    minutes->setValue(12);
    QCOMPARE(editor.recipe().name, "Hall motion off 12m");

    editor.nameField()->setText(u"Mine"_s);
    // Qt sends textEdited for typing but not for setText. This signal is what marks the name as
    // the user's own, and from then on the trigger no longer changes it.
    emit editor.nameField()->textEdited(u"Mine"_s);
    guidedtest::choose(guidedtest::child<QComboBox>(editor.whenCard(), u"triggerKind"_s), u"Sunset or sunrise"_s);
    QCOMPARE(editor.recipe().name, "Mine");
    QCOMPARE(editor.currentRule().name, "Mine");

    // The card at position 1 is the motion template. Choosing it drops the typed name and lets the
    // name follow the trigger again.
    editor.templateCards().at(1)->click(); // a template proposes again
    QVERIFY(!editor.nameTouched());
    QCOMPARE(editor.recipe().name, "Hall motion on");
    QCOMPARE(editor.nameField()->text(), u"Hall motion on"_s);

    editor.nameField()->setText({});
    // An empty name counts as typed when the user emptied it. It differs from the empty name a
    // recipe starts with, which is filled by a proposal.
    emit editor.nameField()->textEdited({}); // emptied by hand: left empty
    guidedtest::choose(guidedtest::child<QComboBox>(editor.whenCard(), u"triggerKind"_s), u"Motion is detected"_s);
    QVERIFY(editor.recipe().name.empty());
}

void TestAutoRuleGuidedEditor::cardsEditTheRecipe()
{
    editortest::OfflineHome home;
    V1RuleRecipe start = guidedtest::recipe(V1RuleRecipe::DaylightTrigger { true });
    AutoRuleGuidedEditor editor(home.context(), std::nullopt, start, {}, {});
    QCOMPARE(editor.checksNote()->text(), u"optional"_s);
    QVERIFY(!editor.checksHint()->isHidden());

    // "Only if": the menu offers "It's dark" first on a bridge with a light sensor.
    QMenu *checks = editor.addCheckButton()->menu();
    // The menu is not opened on screen, so the signal Qt sends on opening is given by hand. Its
    // entries are then what a user would see.
    emit checks->aboutToShow();
    QCOMPARE(checks->actions().size(), 6);
    QCOMPARE(checks->actions().front()->text(), u"It's dark"_s);
    checks->actions().at(1)->trigger();
    // The starting period of 18:00 to 7:00 runs over midnight, so its end is earlier in the day
    // than its start.
    QCOMPARE(editor.recipe().checks.back(), V1RuleRecipe::Check(V1RuleRecipe::TimeCheck { { 18, 0, 0 }, { 7, 0, 0 } }));
    QCOMPARE(editor.checksNote()->text(), u"all must be true"_s);
    QVERIFY(editor.checksHint()->isHidden());

    // "Do": a scene step on the last step's group, then "dimmer" keeps the size.
    QMenu *steps = editor.addStepButton()->menu();
    steps->actions().at(0)->trigger(); // Show a scene
    QCOMPARE(editor.recipe().steps.back(), V1RuleRecipe::Step(V1RuleRecipe::SceneStep { "1", "relax" }));
    QWidget *second = guidedtest::child<QWidget>(editor.doCard(), u"step-1"_s);
    guidedtest::choose(guidedtest::child<QComboBox>(second, u"kind"_s), u"Change brightness"_s);
    // The change of kind makes the row anew, so the earlier pointer must not be used again. The
    // same holds after the click on the direction.
    second = guidedtest::child<QWidget>(editor.doCard(), u"step-1"_s);
    guidedtest::child<vantrelisk::AutoSegmented>(second, u"direction"_s)->segment(1)->click();
    QCOMPARE(editor.recipe().steps.back(), V1RuleRecipe::Step(V1RuleRecipe::AdjustStep { "1", -20 }));
    second = guidedtest::child<QWidget>(editor.doCard(), u"step-1"_s);
    guidedtest::child<QSpinBox>(second, u"amount"_s)->setValue(35);
    // The box holds only the size and the direction holds the sign. Entering 35 while dimmer is
    // chosen therefore gives -35, not 35.
    QCOMPARE(editor.recipe().steps.back(), V1RuleRecipe::Step(V1RuleRecipe::AdjustStep { "1", -35 }));
    // The rule carries the bridge's own brightness units, not the percentage of the recipe: -35 is
    // sent as a bri_inc of -89, with the sign kept.
    QCOMPARE(editor.currentRule().actions.back().body.compactString(), R"({"bri_inc":-89,"transitiontime":9})");

    // Eight steps: no more can be added; with one, it cannot be removed.
    while (editor.recipe().steps.size() < 8) {
        // The loop relies on this entry adding a step each time, taking the recipe from two steps
        // to eight.
        steps->actions().last()->trigger(); // Turn everything off
    }
    QVERIFY(!editor.addStepButton()->isEnabled());
    QCOMPARE(editor.recipe().steps.back(), V1RuleRecipe::Step(V1RuleRecipe::PowerStep { "0", false }));
    // Going back to a recipe with one step has to refresh both limits at once: adding is possible
    // again, and the only step cannot be removed.
    editor.setRecipe(start);
    QVERIFY(editor.addStepButton()->isEnabled());
    QVERIFY(!guidedtest::child<QToolButton>(guidedtest::child<QWidget>(editor.doCard(), u"step-0"_s), u"remove"_s)
                 ->isEnabled());
}

// Every row uses two controls of one row in turn. The second must start from the recipe as it
// stands, not from the values the row was drawn with: brightness 60 is moved to 80, then group 2
// is chosen, and the result must be 80 on group 2, not 60.
void TestAutoRuleGuidedEditor::controlsOfARowActOnWhatStands_data()
{
    using guidedtest::pick;
    using guidedtest::segment;
    using guidedtest::slide;
    using NoMotion = V1RuleRecipe::NoMotionTrigger;
    QTest::addColumn<V1RuleRecipe>("start");
    QTest::addColumn<guidedtest::RowUse>("first");
    QTest::addColumn<guidedtest::RowUse>("second");
    QTest::addColumn<V1RuleRecipe>("expected");
    // The rows about steps and checks share this trigger. It uses no sensor or room, so it plays
    // no part in their result.
    const V1RuleRecipe::Trigger sunset = V1RuleRecipe::DaylightTrigger { true };
    const auto steps = [&](V1RuleRecipe::Step step) { return guidedtest::recipe(sunset, { std::move(step) }); };
    const auto trigger = [&](V1RuleRecipe::Trigger first) { return guidedtest::recipe(std::move(first)); };
    const auto check = [&](V1RuleRecipe::Check first) {
        V1RuleRecipe made = guidedtest::recipe(sunset);
        made.checks.push_back(std::move(first));
        return made;
    };
    const V1RuleRecipe::BrightnessStep bright { "1", 60 };
    const V1RuleRecipe::AdjustStep adjust { "1", 20 };

    // "Do": a slider or stepper keeps its row; the row's other controls then start from what it set.
    QTest::newRow("brightness, then group")
        << steps(bright) << slide(u"step-0"_s, u"brightness"_s, 80) << pick(u"step-0"_s, u"group"_s, u"2"_s)
        << steps(V1RuleRecipe::BrightnessStep { "2", 80 });
    QTest::newRow("group, then brightness")
        << steps(bright) << pick(u"step-0"_s, u"group"_s, u"2"_s) << slide(u"step-0"_s, u"brightness"_s, 80)
        << steps(V1RuleRecipe::BrightnessStep { "2", 80 });
    QTest::newRow("amount, then dimmer") << steps(adjust) << slide(u"step-0"_s, u"amount"_s, 35)
                                         << segment(u"step-0"_s, u"direction"_s, 1)
                                         << steps(V1RuleRecipe::AdjustStep { "1", -35 });
    // The amount first turns -20 into -35, then brighter flips only the sign and gives 35.
    QTest::newRow("dimming amount, then brighter")
        << steps(V1RuleRecipe::AdjustStep { "1", -20 }) << slide(u"step-0"_s, u"amount"_s, 35)
        << segment(u"step-0"_s, u"direction"_s, 0) << steps(V1RuleRecipe::AdjustStep { "1", 35 });
    QTest::newRow("amount, then group") << steps(V1RuleRecipe::AdjustStep { "1", -20 })
                                        << slide(u"step-0"_s, u"amount"_s, 35) << pick(u"step-0"_s, u"group"_s, u"2"_s)
                                        << steps(V1RuleRecipe::AdjustStep { "2", -35 });
    QTest::newRow("dimmer, then amount") << steps(adjust) << segment(u"step-0"_s, u"direction"_s, 1)
                                         << slide(u"step-0"_s, u"amount"_s, 35)
                                         << steps(V1RuleRecipe::AdjustStep { "1", -35 });
    // Another kind keeps the group and drops the value that has no meaning for it.
    QTest::newRow("brightness, then kind")
        << steps(bright) << slide(u"step-0"_s, u"brightness"_s, 80) << pick(u"step-0"_s, u"kind"_s, u"Turn off"_s)
        << steps(V1RuleRecipe::PowerStep { "1", false });
    // Scenes belong to a group. Both scenes of this home are for group 1, so moving to group 2
    // leaves the scene empty instead of keeping one that does not fit.
    QTest::newRow("scene, then group") << steps(V1RuleRecipe::SceneStep { "1", "relax" })
                                       << pick(u"step-0"_s, u"scene"_s, u"read"_s)
                                       << pick(u"step-0"_s, u"group"_s, u"2"_s)
                                       << steps(V1RuleRecipe::SceneStep { "2", "" });

    // "When": the minutes stay with another sensor, the sensor with other minutes.
    QTest::newRow("minutes, then sensor")
        << trigger(NoMotion { "2", 5 }) << slide(u"triggerRow"_s, u"minutes"_s, 12)
        << pick(u"triggerRow"_s, u"sensor"_s, u"4"_s) << trigger(NoMotion { "4", 12 });
    QTest::newRow("sensor, then minutes") << trigger(NoMotion { "2", 5 }) << pick(u"triggerRow"_s, u"sensor"_s, u"4"_s)
                                          << slide(u"triggerRow"_s, u"minutes"_s, 12) << trigger(NoMotion { "4", 12 });
    QTest::newRow("room, then turns on") << trigger(V1RuleRecipe::RoomTrigger { "1", false })
                                         << pick(u"triggerRow"_s, u"group"_s, u"2"_s)
                                         << segment(u"triggerRow"_s, u"turns"_s, 0)
                                         << trigger(V1RuleRecipe::RoomTrigger { "2", true });
    // The press is chosen by its stored value, "repeat", and must not put the button back to 1.
    QTest::newRow("button, then press")
        << trigger(V1RuleRecipe::ButtonTrigger { "6", 1, pellanor::ButtonEventKind::shortRelease })
        << pick(u"triggerRow"_s, u"button"_s, u"3"_s) << pick(u"triggerRow"_s, u"press"_s, u"repeat"_s)
        << trigger(V1RuleRecipe::ButtonTrigger { "6", 3, pellanor::ButtonEventKind::repeat });

    // "Only if": each control keeps what the other set.
    QTest::newRow("light, then sensor") << check(V1RuleRecipe::DarkCheck { "3", true })
                                        << segment(u"check-0"_s, u"dark"_s, 1)
                                        << pick(u"check-0"_s, u"sensor"_s, u"5"_s)
                                        << check(V1RuleRecipe::DarkCheck { "5", false });
    QTest::newRow("room, then off") << check(V1RuleRecipe::RoomCheck { "1", true })
                                    << pick(u"check-0"_s, u"group"_s, u"2"_s) << segment(u"check-0"_s, u"isOn"_s, 1)
                                    << check(V1RuleRecipe::RoomCheck { "2", false });
}

void TestAutoRuleGuidedEditor::controlsOfARowActOnWhatStands()
{
    QFETCH(V1RuleRecipe, start);
    QFETCH(guidedtest::RowUse, first);
    QFETCH(guidedtest::RowUse, second);
    QFETCH(V1RuleRecipe, expected);
    editortest::OfflineHome home(guidedtest::twoOfEach);
    AutoRuleGuidedEditor editor(home.context(), std::nullopt, start, {}, {});
    first(editor);
    testsupport::drainPostedEvents(); // rows made anew replace the old ones
    second(editor);
    testsupport::drainPostedEvents();
    // The parts are compared one by one because the editor has filled in a proposed name, while
    // the expected recipe has none.
    QCOMPARE(editor.recipe().trigger, expected.trigger);
    QCOMPARE(editor.recipe().checks, expected.checks);
    QCOMPARE(editor.recipe().steps, expected.steps);
    // What Save sends holds both uses.
    const V1Rule sent = editor.currentRule();
    // The expected recipe is turned into a rule by the same conversion, so an edit that reached
    // the recipe but not the rule to be sent would show here.
    const V1Rule wanted = expected.rule(std::nullopt);
    QCOMPARE(sent.conditions, wanted.conditions);
    QCOMPARE(sent.actions, wanted.actions);
}

void TestAutoRuleGuidedEditor::savesANewRuleAsSent()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    // The store has to be filled before the editor is built, since the editor reads rooms, sensors
    // and rules from it.
    vrktest::finish(store.refresh());
    // The context holds plain pointers. Connection and store are declared before the editor, so
    // they are destroyed after it.
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    std::vector<std::optional<std::string>> closed;
    // The callback records what the editor closes with: the id of the saved rule, or an empty
    // optional if there is none. A list is used so that a second call would be noticed.
    AutoRuleGuidedEditor editor(ctx, std::nullopt,
        guidedtest::recipe(V1RuleRecipe::DaylightTrigger { false }, { V1RuleRecipe::PowerStep { "0", false } }),
        [&](const auto &id) { closed.push_back(id); }, {});
    QVERIFY2(editor.saveButton()->isEnabled(), qPrintable(guidedtest::messages(editor).join(u"; "_s)));
    // Clears what the refresh left in the log, so that the writes counted at the end come from the
    // save alone.
    bridge.sim->clearRequests();
    // The width is taken while the button still shows its text, to compare with the spinner state,
    // when the text is gone.
    const int width = editor.saveButton()->sizeHint().width();
    editor.saveButton()->click();
    QVERIFY(!editor.saveButton()->isEnabled());
    // While it saves the button shows a small spinner alone, at the width it had, and is named for it.
    auto *spinner = editor.saveButton()->findChild<QWidget *>(u"saving"_s);
    QVERIFY(spinner && !spinner->isHidden());
    QCOMPARE(editor.saveButton()->text(), QString());
    QCOMPARE(editor.saveButton()->accessibleName(), u"Saving\u2026"_s);
    // The old width may be held by the size hint or by a minimum width, so the larger of the two
    // is compared.
    QVERIFY(std::max(editor.saveButton()->sizeHint().width(), editor.saveButton()->minimumWidth()) >= width);
    editor.resize(880, 700);
    // The picture has to be taken before the wait below, which hides the spinner again.
    vrktest::saveShot(editor, u"automation-guided-rule-editor-saving"_s);
    guidedtest::settle(editor);
    QVERIFY(spinner->isHidden());
    QCOMPARE(closed.size(), std::size_t(1));
    QVERIFY(closed.front());
    // The rule must be in the store by the time the editor closes, so whoever receives the id can
    // look it up at once.
    const V1Rule *saved = store.snapshot().rule(*closed.front());
    QVERIFY(saved);
    QCOMPARE(saved->name, "At sunrise"); // the proposed name, no prefix
    const QStringList writes = vrktest::recordedWrites(bridge.sim, 3);
    // A single write shows that creating the rule sends nothing else to the bridge.
    QCOMPARE(writes.size(), 1);
    QVERIFY2(writes.front().startsWith(u"rules {"_s) && writes.front().contains(u"\"name\":\"At sunrise\""_s)
            && writes.front().contains(u"\"status\":\"enabled\""_s),
        qPrintable(writes.front()));
}

void TestAutoRuleGuidedEditor::aRefusedSaveStaysOpen()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    std::vector<std::optional<std::string>> closed;
    AutoRuleGuidedEditor editor(ctx, std::nullopt,
        guidedtest::recipe(V1RuleRecipe::DaylightTrigger { true }, { V1RuleRecipe::PowerStep { "0", true } }),
        [&](const auto &id) { closed.push_back(id); }, {});
    // Only the next request to the rules path is refused. The second save in this test then goes
    // through without any change to the simulator.
    bridge.sim->older().failNext(7, u"invalid value, 99, for parameter, lights"_s, u"/rules"_s);
    const V1RuleRecipe before = editor.recipe();
    editor.saveButton()->click();
    guidedtest::settle(editor);
    QVERIFY(closed.empty());
    QVERIFY(!editor.errorLabel()->isHidden());
    QVERIFY2(editor.errorLabel()->text().contains(u"invalid value"_s), qPrintable(editor.errorLabel()->text()));
    QVERIFY(editor.saveButton()->isEnabled());
    // A refusal must cost the user nothing: the editor stays open, the recipe is unchanged and
    // Save can be pressed again.
    QCOMPARE(editor.recipe(), before);
    editor.saveButton()->click();
    guidedtest::settle(editor);
    QCOMPARE(closed.size(), std::size_t(1));
}

void TestAutoRuleGuidedEditor::tryItCountsFailures()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    // Takes the first room offered, or group 0 on a bridge without rooms.
    const std::string group = ctx.pickerGroups().empty() ? "0" : ctx.pickerGroups().front().id;
    AutoRuleGuidedEditor editor(ctx, std::nullopt,
        guidedtest::recipe(V1RuleRecipe::DaylightTrigger { true },
            { V1RuleRecipe::PowerStep { group, true }, V1RuleRecipe::BrightnessStep { group, 40 },
                V1RuleRecipe::PowerStep { "0", false } }),
        {}, {});
    const std::size_t rulesBefore = store.rules().size();
    bridge.sim->clearRequests();
    // The second step, on the same group as the first, is refused.
    const QString address = u"/groups/"_s + toQString(group) + u"/action"_s;
    // Answers are queued by path. The first two steps go to the same group, so they use this
    // success and then the error queued next, while the last step has its own answer on group 0.
    bridge.sim->older().answerNext(QJsonArray { QJsonObject { { u"success"_s, QJsonObject {} } } }, address);
    bridge.sim->older().failNext(901, u"Internal error"_s, address);
    bridge.sim->older().answerNext(
        QJsonArray { QJsonObject { { u"success"_s, QJsonObject {} } } }, u"/groups/0/action"_s);
    editor.tryButton()->click();
    // The result has no value until the whole run is over, so its presence marks the end.
    QTRY_VERIFY_WITH_TIMEOUT(editor.tryResult().has_value(), 10'000);
    QCOMPARE(*editor.tryResult(), u"1 step failed"_s); // the steps after the failure still ran
    // Three writes show that the third step was sent although the second had failed.
    QCOMPARE(vrktest::recordedWrites(bridge.sim, 3).size(), 3);
    // Trying runs the steps directly and must not leave a rule in the store.
    QCOMPARE(store.rules().size(), rulesBefore);

    for (const QString &path : { address, address, u"/groups/0/action"_s }) {
        bridge.sim->older().answerNext(QJsonArray { QJsonObject { { u"success"_s, QJsonObject {} } } }, path);
    }
    editor.tryButton()->click();
    // Checked right after the click: the old "1 step failed" must go before the new run ends, or
    // the wait below could be looking at a stale result.
    QVERIFY(!editor.tryResult()); // cleared while a run goes
    QTRY_COMPARE_WITH_TIMEOUT(editor.tryResult().value_or(QString()), u"Ran 3 steps"_s, 10'000);
    QVERIFY(!editor.tryResultLabel()->isHidden());
}

// A reload brings a new motion sensor: the sensor picker lists it, but not under the list the user holds open.
void TestAutoRuleGuidedEditor::followsAReloadUnderAnOpenList()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    pellanor::V1Datastore store(connection.get());
    vrktest::finish(store.refresh());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    // The trigger names no sensor, so the picker has to cope with an empty selection when the
    // reload comes.
    AutoRuleGuidedEditor editor(ctx, std::nullopt,
        guidedtest::recipe(V1RuleRecipe::MotionTrigger {}, { V1RuleRecipe::PowerStep { "0", true } }), {}, {});
    editor.resize(880, 700);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The picker is searched for on every call, because it may be another object once the editor
    // has caught up with the reload.
    const auto sensorNames = [&] {
        QStringList names;
        if (auto *picker = editor.whenCard()->findChild<QComboBox *>(u"sensor"_s)) {
            for (int i = 0; i < picker->count(); ++i) {
                names << picker->itemText(i);
            }
        }
        return names;
    };
    QVERIFY(!sensorNames().contains(u"Hall presence"_s));

    QComboBox *open = editor.whenCard()->findChild<QComboBox *>(u"sensor"_s);
    QVERIFY(open);
    open->showPopup();
    // The popup has to be really open before the reload, otherwise the test would not cover the
    // case of a list in use.
    QTRY_VERIFY(QApplication::activePopupWidget());
    QJsonObject state = bridge.sim->older().ownState();
    // This is a copy, as Qt's JSON values are, so the enlarged object has to be put back into the
    // state before the state is given to the simulator.
    QJsonObject sensors = state.value(u"sensors"_s).toObject();
    sensors.insert(u"90"_s,
        QJsonObject { { u"name"_s, u"Hall presence"_s }, { u"type"_s, u"CLIPPresence"_s },
            { u"modelid"_s, u"PHA_STATE"_s }, { u"manufacturername"_s, u"Philips"_s },
            { u"uniqueid"_s, u"hall-presence"_s }, { u"swversion"_s, u"1.0"_s },
            { u"state"_s, QJsonObject { { u"presence"_s, false }, { u"lastupdated"_s, u"none"_s } } },
            { u"config"_s, QJsonObject { { u"on"_s, true }, { u"reachable"_s, true } } } });
    state.insert(u"sensors"_s, sensors);
    QVERIFY(bridge.sim->older().seed(state));
    vrktest::finish(store.refresh());
    // Confirms that the new sensor reached the store. From here on, its absence from the picker
    // can only come from the editor holding back.
    QVERIFY(store.snapshot().sensor("90"));
    // That something does not happen cannot be waited for with a condition, so a fixed time is
    // left in which a wrong rebuild would show.
    QTest::qWait(400);
    QVERIFY(open->view()->isVisible()); // the open list stays, and its picker with it
    // The pointer must be the same: a replaced picker would take the open list away from under the
    // user.
    QCOMPARE(editor.whenCard()->findChild<QComboBox *>(u"sensor"_s), open);

    open->hidePopup();
    // Closing the list releases the update that was held back. It may come a little later, hence
    // the repeated check.
    QTRY_VERIFY(sensorNames().contains(u"Hall presence"_s));
}

void TestAutoRuleGuidedEditor::screenshots()
{
    editortest::OfflineHome home;
    // The motion template already has a dark check and one step. With the additions below the
    // editor shows two checks and three steps of different kinds, which puts many controls into
    // one picture.
    V1RuleRecipe recipe = RuleTemplate::all(home.context()).at(1).recipe;
    recipe.checks.push_back(V1RuleRecipe::TimeCheck { { 18, 0, 0 }, { 7, 0, 0 } });
    recipe.steps.push_back(V1RuleRecipe::BrightnessStep { "2", 60 });
    recipe.steps.push_back(V1RuleRecipe::AdjustStep { "1", -20 });
    AutoRuleGuidedEditor editor(home.context(), std::nullopt, recipe, {}, {});
    editor.resize(880, 1100);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Layout goes on for a moment after the window appears, so the check is repeated. The message
    // lists the texts that are still cut off.
    QTRY_VERIFY2(vrktest::clippedTexts(editor).isEmpty(), qPrintable(vrktest::clippedTexts(editor).join(u'\n')));
    vrktest::saveShot(editor, u"automation-guided-rule-editor"_s);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it for its slots to be known to Qt.
VRK_TEST_MAIN(TestAutoRuleGuidedEditor)
#include "TestAutoRuleGuidedEditor.moc"
