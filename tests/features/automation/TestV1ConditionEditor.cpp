/*
 * Drives the editor of a single rule condition: an address, an operator and an optional value. A
 * test builds the editor on an OfflineHome's context, makes a choice in one of its pop-ups or
 * fields, and reads condition() back, mostly as one line of text. The central rule is that the
 * three parts must fit together: a new subject or operator keeps what still fits and replaces the
 * rest with a default. Other tests call the functions that fill the pop-ups directly, using the
 * home's snapshot. Loading a condition leaves its value untouched, even one the controls cannot
 * show, until the user changes something.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/ButtonEventPicker.h"
#include "features/automation/ClassicEditorHome.h"
#include "features/automation/V1ConditionEditor.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using pellanor::V1Address;
using pellanor::V1Condition;
using pellanor::V1Operator;
using vantrelisk::AutoConditionSubjectKind;
using vantrelisk::V1ConditionEditor;

// The data tables below use both enums as column types, and QTest stores column values by their
// meta type.
Q_DECLARE_METATYPE(AutoConditionSubjectKind)
Q_DECLARE_METATYPE(V1Operator)

namespace conditiontest
{

// "address op value", the value "-" when absent, as a row reads it.
QString text(const V1Condition &condition)
{
    // The stored operator text is used, not the pop-up's label, so a result reads "eq" or "not in"
    // where the user sees words such as "greater than".
    return QString::fromStdString(
        condition.address.str() + " " + condition.rawOperator() + " " + condition.value.value_or("-"));
}

// The reverse of text(): "-" stands for no value at all, which differs from an empty string. A
// condition whose value really is "-" cannot be written in these tables.
V1Condition make(const QString &address, V1Operator op, const QString &value)
{
    return V1Condition(address.toStdString(), op, value == u"-"_s ? std::nullopt : std::optional(value.toStdString()));
}

QStringList values(const std::vector<vantrelisk::PopupEntry> &entries)
{
    QStringList list;
    for (const auto &entry : entries) {
        // Brackets set section headers apart from entries that can be picked, so one string list
        // checks both order and grouping.
        list.append(entry.kind == vantrelisk::PopupEntry::Kind::header ? u"["_s + entry.text + u"]"_s : entry.text);
    }
    return list;
}

// Imitates a user's pick. Setting the index alone does not emit activated(), so it is sent as
// well.
void choose(QComboBox *popup, const QString &text)
{
    const int index = popup->findText(text);
    // A failed check normally returns from this helper only: the failure is recorded, but the
    // calling test goes on with the pop-up unchanged.
    QVERIFY2(index >= 0, qPrintable(text));
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

}

// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row.
class TestV1ConditionEditor : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, so events posted by one editor do not reach
    // into the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void subjectOfAnAddress_data();
    void subjectOfAnAddress();
    void choosingASubject_data();
    void choosingASubject();
    void choosingAnOperator_data();
    void choosingAnOperator();
    void attributeRows();
    void sensorAndOperatorRows();
    void valueEditorFollowsOperatorAndAddress();
    void timeRangeRow();
    void rawAddressIsTypedAsIs();
    void drawn();
};

void TestV1ConditionEditor::subjectOfAnAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<AutoConditionSubjectKind>("kind");
    QTest::newRow("sensor") << u"/sensors/5/state/buttonevent"_s << AutoConditionSubjectKind::sensor;
    QTest::newRow("all lights") << u"/groups/0/state/any_on"_s << AutoConditionSubjectKind::group;
    QTest::newRow("light") << u"/lights/2/state/on"_s << AutoConditionSubjectKind::light;
    // Only localtime makes a config address a time subject; the row after it shows another config
    // attribute falling back to raw.
    QTest::newRow("local time") << u"/config/localtime"_s << AutoConditionSubjectKind::time;
    QTest::newRow("other config") << u"/config/UTC"_s << AutoConditionSubjectKind::raw;
    // The collection decides before the attribute does: this localtime belongs to a schedule and
    // must not be taken for the bridge's own.
    QTest::newRow("schedule") << u"/schedules/1/localtime"_s << AutoConditionSubjectKind::schedule;
    QTest::newRow("scene") << u"/scenes/1/state"_s << AutoConditionSubjectKind::raw;
    QTest::newRow("empty") << QString() << AutoConditionSubjectKind::raw;
}

void TestV1ConditionEditor::subjectOfAnAddress()
{
    QFETCH(QString, address);
    QFETCH(AutoConditionSubjectKind, kind);
    // The kind is checked twice, first from the function and then as the text the editor's pop-up
    // shows, so the two cannot drift apart.
    QCOMPARE(vantrelisk::conditionSubjectKind(V1Address(address.toStdString())), kind);
    editortest::OfflineHome home;
    V1ConditionEditor editor(home.context(), V1Condition(address.toStdString(), V1Operator::eq, "1"));
    QCOMPARE(editor.subjectPopup()->currentText(), vantrelisk::rawValue(kind));
}

void TestV1ConditionEditor::choosingASubject_data()
{
    QTest::addColumn<QString>("start"); // address
    QTest::addColumn<V1Operator>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<AutoConditionSubjectKind>("kind");
    QTest::addColumn<bool>("emptyHome");
    QTest::addColumn<QString>("result");
    const QString button = u"/sensors/5/state/buttonevent"_s;
    // The operator eq is allowed for the new attribute and stays, while 1002 is no bool and is
    // replaced by true. Both parts are judged separately.
    QTest::newRow("group keeps eq, value to bool")
        << button << V1Operator::eq << u"1002"_s << AutoConditionSubjectKind::group << false
        << u"/groups/1/state/any_on eq true"_s;
    // The new address allows in and not in, so eq gives way to in, and the value becomes the
    // default range from 7:00 to 22:00.
    QTest::newRow("time: eq is not allowed") << button << V1Operator::eq << u"1002"_s << AutoConditionSubjectKind::time
                                             << false << u"/config/localtime in T07:00:00/T22:00:00"_s;
    // The operator dx takes no value, so 1002 is removed and not just ignored.
    QTest::newRow("schedule: changes, no value")
        << button << V1Operator::eq << u"1002"_s << AutoConditionSubjectKind::schedule << false
        << u"/schedules/1/localtime dx -"_s;
    // The home also has a motion sensor with id 2. The default is sensor 5 all the same, so a
    // switch is preferred to the lowest id.
    QTest::newRow("sensor: the switch before a lower motion id")
        << u"/lights/1/state/on"_s << V1Operator::eq << u"true"_s << AutoConditionSubjectKind::sensor << false
        << u"/sensors/5/state/buttonevent eq 1002"_s;
    // Neither part survives: gt becomes eq, and 7 becomes true.
    QTest::newRow("light: greater than is not allowed")
        << button << V1Operator::gt << u"7"_s << AutoConditionSubjectKind::light << false
        << u"/lights/1/state/on eq true"_s;
    // With no sensor to pick, the address still has to be complete: it gets id 1 and the attribute
    // lastupdated, paired with dx so that no value is needed.
    QTest::newRow("sensor on an empty bridge")
        << u"/lights/1/state/on"_s << V1Operator::eq << u"true"_s << AutoConditionSubjectKind::sensor << true
        << u"/sensors/1/state/lastupdated dx -"_s;
    // Group 0 stands in when the home lists no groups; with the usual home the first choice is
    // group 1.
    QTest::newRow("group on an empty bridge")
        << u"/lights/1/state/on"_s << V1Operator::eq << u"true"_s << AutoConditionSubjectKind::group << true
        << u"/groups/0/state/any_on eq true"_s;
    // The subject is a sensor already, and choosing it again still moves from sensor 3 to the
    // default sensor 5. The old value has digits only, but does not fit 64 bits, so it does not
    // count as a number to keep.
    QTest::newRow("a number beyond 64 bits is replaced")
        << u"/sensors/3/state/lightlevel"_s << V1Operator::eq << u"99999999999999999999"_s
        << AutoConditionSubjectKind::sensor << false << u"/sensors/5/state/buttonevent eq 1002"_s;
    QTest::newRow("raw keeps everything") << button << V1Operator::eq << u"1002"_s << AutoConditionSubjectKind::raw
                                          << false << u"/sensors/5/state/buttonevent eq 1002"_s;
}

void TestV1ConditionEditor::choosingASubject()
{
    QFETCH(QString, start);
    QFETCH(V1Operator, op);
    QFETCH(QString, value);
    QFETCH(AutoConditionSubjectKind, kind);
    QFETCH(bool, emptyHome);
    QFETCH(QString, result);
    // An empty JSON object gives a home without lights, groups or sensors, which brings out the
    // ids used when there is nothing to choose from.
    editortest::OfflineHome home(emptyHome ? "{}" : editortest::classicHome);
    V1ConditionEditor editor(home.context(), conditiontest::make(start, op, value));
    QSignalSpy edited(&editor, &V1ConditionEditor::conditionEdited);
    conditiontest::choose(editor.subjectPopup(), vantrelisk::rawValue(kind));
    // Address, operator and value may all change in one choice, yet the owner must hear of it
    // once, with the finished condition.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(conditiontest::text(editor.condition()), result);
    QCOMPARE(editor.shownKind(), kind);
    // The editor is not shown on screen, so visibility is asked relative to it; isVisible() would
    // be false throughout.
    QCOMPARE(editor.rawField()->isVisibleTo(&editor), kind == AutoConditionSubjectKind::raw);
}

void TestV1ConditionEditor::choosingAnOperator_data()
{
    QTest::addColumn<QString>("start"); // "address op value"
    QTest::addColumn<V1Operator>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<V1Operator>("to");
    QTest::addColumn<QString>("result");
    const QString presence = u"/sensors/2/state/presence"_s;
    const QString button = u"/sensors/5/state/buttonevent"_s;
    // "true" is no duration, so the operator brings its default of ten seconds.
    QTest::newRow("eq to stable") << presence << V1Operator::eq << u"true"_s << V1Operator::stable
                                  << presence + u" stable PT00:00:10"_s;
    // The other way round, a duration is no button event and gives way to 1002. A value is judged
    // by whether it fits the new operator and address, not by where it came from.
    QTest::newRow("stable back to eq on a button")
        << button << V1Operator::stable << u"PT00:00:10"_s << V1Operator::eq << button + u" eq 1002"_s;
    QTest::newRow("eq to lt keeps a number") << u"/sensors/3/state/lightlevel"_s << V1Operator::eq << u"25"_s
                                             << V1Operator::lt << u"/sensors/3/state/lightlevel lt 25"_s;
    QTest::newRow("to changes drops the value")
        << presence << V1Operator::eq << u"true"_s << V1Operator::dx << presence + u" dx -"_s;
    // With no value left to keep, the attribute's type supplies one: true for a bool.
    QTest::newRow("changes back to eq on a bool")
        << presence << V1Operator::dx << u"-"_s << V1Operator::eq << presence + u" eq true"_s;
    // Both operators take a duration, so five minutes must not be reset to the ten-second default.
    QTest::newRow("a duration stays") << presence << V1Operator::stable << u"PT00:05:00"_s << V1Operator::ddx
                                      << presence + u" ddx PT00:05:00"_s;
    // The start is a pair the address does not allow. It can still be loaded, and choosing an
    // allowed operator repairs the value as well.
    QTest::newRow("a time range from a number")
        << u"/config/localtime"_s << V1Operator::eq << u"3"_s << V1Operator::notIn
        << u"/config/localtime not in T07:00:00/T22:00:00"_s;
}

void TestV1ConditionEditor::choosingAnOperator()
{
    QFETCH(QString, start);
    QFETCH(V1Operator, op);
    QFETCH(QString, value);
    QFETCH(V1Operator, to);
    QFETCH(QString, result);
    editortest::OfflineHome home;
    V1ConditionEditor editor(home.context(), conditiontest::make(start, op, value));
    // The pop-up is searched by the operator's label, so the test also fails if the address does
    // not offer that operator.
    conditiontest::choose(editor.operatorPopup(), QString::fromUtf8(pellanor::label(to).data()));
    QCOMPARE(conditiontest::text(editor.condition()), result);
}

void TestV1ConditionEditor::attributeRows()
{
    editortest::OfflineHome home;
    const pellanor::V1Snapshot &snapshot = home.store.snapshot();
    const V1Address bri("/lights/1/state/bri");
    // Order matters in this comparison. Rows leave out the "state/" part of an attribute but keep
    // "config/", which tells the sensor's config/on below from a state key.
    QCOMPARE(conditiontest::values(vantrelisk::conditionAttributeEntries(bri.attribute,
                 vantrelisk::conditionAttributesOffered(snapshot, AutoConditionSubjectKind::light, bri))),
        (QStringList { u"bri"_s, u"on"_s, u"ct"_s, u"hue"_s, u"sat"_s, u"reachable"_s }));

    // The motion sensor's own state keys follow the catalog's; those it already lists show once.
    const V1Address presence("/sensors/2/state/presence");
    QCOMPARE(conditiontest::values(vantrelisk::conditionAttributeEntries(presence.attribute,
                 vantrelisk::conditionAttributesOffered(snapshot, AutoConditionSubjectKind::sensor, presence))),
        (QStringList { u"presence"_s, u"lastupdated"_s, u"config/on"_s, u"config/reachable"_s, u"config/battery"_s }));

    // Picking another sensor keeps an attribute its type has, else takes the type's first.
    QCOMPARE(vantrelisk::conditionAttributeForSensor(snapshot, "9", "state/buttonevent"), "state/buttonevent");
    // Sensor 3 has no buttonevent and takes lightlevel. Sensor 44 is not in the home, so its type
    // is unknown and lastupdated is used, as on an empty bridge.
    QCOMPARE(vantrelisk::conditionAttributeForSensor(snapshot, "3", "state/buttonevent"), "state/lightlevel");
    QCOMPARE(vantrelisk::conditionAttributeForSensor(snapshot, "44", "state/buttonevent"), "state/lastupdated");
}

void TestV1ConditionEditor::sensorAndOperatorRows()
{
    editortest::OfflineHome home;
    const pellanor::V1Snapshot &snapshot = home.store.snapshot();
    // Sensors are grouped under headers by what they do, with switches first, and not listed by
    // id.
    const QStringList sections { u"[Switches]"_s, u"Dimmer"_s, u"Button"_s, u"[Motion & light]"_s, u"Daylight"_s,
        u"Hall motion"_s, u"Hall light"_s, u"[CLIP sensors]"_s, u"VRK: Flag"_s, u"VRK: Status"_s };
    QCOMPARE(
        conditiontest::values(vantrelisk::conditionSensorEntries(snapshot, V1Address("/sensors/5/state/x"))), sections);
    // A sensor the home does not know gets a row of its own before the first header, so the pop-up
    // can show the current condition without changing it. An address with no id at all gets "?" in
    // its place.
    QCOMPARE(conditiontest::values(vantrelisk::conditionSensorEntries(snapshot, V1Address("/sensors/44/state/x"))),
        QStringList { u"Sensor 44 (missing)"_s } + sections);
    QCOMPARE(conditiontest::values(vantrelisk::conditionSensorEntries(snapshot, V1Address("/sensors"))).first(),
        u"Sensor ? (missing)"_s);

    // An operator the address does not allow stays shown, in front.
    const auto rows = vantrelisk::conditionOperatorRows(V1Condition("/config/localtime", V1Operator::eq, "x"));
    // A plain list of allowed operators would be just in and notIn; eq is put in front because the
    // condition holds it.
    QCOMPARE(rows, (std::vector { V1Operator::eq, V1Operator::in, V1Operator::notIn }));
}

void TestV1ConditionEditor::valueEditorFollowsOperatorAndAddress()
{
    editortest::OfflineHome home;
    V1ConditionEditor editor(home.context(), V1Condition("/sensors/5/state/buttonevent", V1Operator::eq, "1002"));
    QCOMPARE(editor.sensorPopup()->currentText(), u"Dimmer"_s);
    QCOMPARE(editor.attributePopup()->itemText(0), u"buttonevent"_s);
    // With eq the event is chosen from a picker. Other comparisons need a free number, so the next
    // step swaps it for the text field and carries 1002 over.
    QVERIFY(editor.buttonEventPicker()->isVisibleTo(&editor));
    QVERIFY(!editor.textValue()->isVisibleTo(&editor));

    conditiontest::choose(editor.operatorPopup(), u"greater than"_s);
    QVERIFY(editor.textValue()->isVisibleTo(&editor));
    QCOMPARE(editor.textValue()->text(), u"1002"_s);
    QTest::keyClick(editor.textValue(), Qt::Key_Backspace);
    // The condition follows each key press: removing the last digit of 1002 stores 100 at once,
    // without waiting for the field to lose focus.
    QCOMPARE(editor.condition().value, std::optional<std::string>("100"));

    conditiontest::choose(editor.operatorPopup(), u"stable for"_s);
    QVERIFY(editor.durationValue()->isVisibleTo(&editor));
    // The 100 typed before is no duration, so the default of ten seconds takes its place.
    QCOMPARE(editor.durationValue()->duration().seconds, 10);
    QCOMPARE(plainText(editor.phrase()->phrases()).empty(), false);

    // A bool shown with eq: the stored word, or no segment for another word.
    editor.setCondition(V1Condition("/sensors/2/state/presence", V1Operator::eq, "maybe"));
    QVERIFY(editor.boolValue()->isVisibleTo(&editor));
    QCOMPARE(editor.boolValue()->value(), u"maybe"_s);
    // An unknown word must not look like true or false, so neither segment is checked while
    // value() still returns the word. The click that follows replaces it.
    QVERIFY(!editor.boolValue()->segment(0)->isChecked() && !editor.boolValue()->segment(1)->isChecked());
    editor.boolValue()->segment(1)->click();
    QCOMPARE(editor.condition().value, std::optional<std::string>("false"));

    // A deleted sensor keeps its id and is shown as missing.
    editor.setCondition(V1Condition("/sensors/44/state/presence", V1Operator::eq, "true"));
    QCOMPARE(editor.sensorPopup()->currentText(), u"Sensor 44 (missing)"_s);
}

void TestV1ConditionEditor::timeRangeRow()
{
    editortest::OfflineHome home;
    V1ConditionEditor editor(
        home.context(), V1Condition("/config/localtime", V1Operator::in, "W124/T07:00:00/T22:00:00"));
    QVERIFY(editor.timeRange()->isVisibleTo(&editor));
    // The box is ticked because the value starts with a day part, W124. Unticking removes that
    // part and leaves the times as they were.
    QVERIFY(editor.daysBox()->isChecked());
    QVERIFY(editor.dayToggles()->isVisibleTo(&editor));

    editor.daysBox()->click();
    QCOMPARE(editor.condition().value, std::optional<std::string>("T07:00:00/T22:00:00"));
    QVERIFY(!editor.dayToggles()->isVisibleTo(&editor));

    editor.setCondition(V1Condition("/config/localtime", V1Operator::in, "W127/T07:00:00/T22:00:00"));
    // 127 has all seven low bits set, so no day is left out and the range counts as having no day
    // limit. Ticking the box then has to write a real limit, W124, or it would appear unticked
    // again.
    QVERIFY(!editor.daysBox()->isChecked());
    editor.daysBox()->click();
    QCOMPARE(editor.condition().value, std::optional<std::string>("W124/T07:00:00/T22:00:00"));

    // A value that does not read shows the default range and is left alone until a change.
    editor.setCondition(V1Condition("/config/localtime", V1Operator::in, "soon"));
    QCOMPARE(editor.rangeStart()->time().hour, 7);
    QCOMPARE(editor.rangeEnd()->time().hour, 22);
    // Showing 7:00 to 22:00 is display only. If the editor wrote it back here, merely opening a
    // rule would change it.
    QCOMPARE(editor.condition().value, std::optional<std::string>("soon"));
    // Only the hour is given, so minute and second are zero. The edit writes the whole range, with
    // the default start that was on display: "soon" becomes T07:00:00/T23:00:00.
    emit editor.rangeEnd()->timeEdited({ .hour = 23 });
    QCOMPARE(editor.condition().value, std::optional<std::string>("T07:00:00/T23:00:00"));
}

void TestV1ConditionEditor::rawAddressIsTypedAsIs()
{
    editortest::OfflineHome home;
    V1ConditionEditor editor(home.context(), V1Condition("/scenes/1/state", V1Operator::eq, "x"));
    QVERIFY(editor.rawField()->isVisibleTo(&editor));
    editor.rawField()->clear();
    // The characters arrive one by one, so the editor meets each unfinished address on the way to
    // the full one.
    QTest::keyClicks(editor.rawField(), u"/lights/2/state/on"_s);
    // The typed address fits a light: the pop-ups take over; operator and value stay as they were.
    QCOMPARE(editor.shownKind(), AutoConditionSubjectKind::light);
    QCOMPARE(conditiontest::text(editor.condition()), u"/lights/2/state/on eq x"_s);
    QCOMPARE(editor.lightPopup()->currentText(), u"Ceiling"_s);

    // Chosen as raw, the field stays whatever is typed.
    conditiontest::choose(editor.subjectPopup(), u"Raw address"_s);
    // The address still fits a light, as it did a moment ago, but an explicit choice of raw
    // outranks the kind read from the address.
    QCOMPARE(editor.shownKind(), AutoConditionSubjectKind::raw);
    QCOMPARE(editor.rawField()->text(), u"/lights/2/state/on"_s);
    QSignalSpy removed(&editor, &V1ConditionEditor::removeRequested);
    editor.removeButton()->click();
    // The button only has to announce the wish. The editor is a local variable here, so nothing
    // may delete it in response.
    QCOMPARE(removed.count(), 1);
}

void TestV1ConditionEditor::drawn()
{
    editortest::OfflineHome home;
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    // Each condition calls for a different value control: button picker, bool segments, duration,
    // time range with days, and a raw address. The range runs past midnight, from 22:00 to 6:00.
    for (const V1Condition &condition : { V1Condition("/sensors/5/state/buttonevent", V1Operator::eq, "1002"),
             V1Condition("/groups/1/state/any_on", V1Operator::eq, "false"),
             V1Condition("/sensors/2/state/presence", V1Operator::stable, "PT00:05:00"),
             V1Condition("/config/localtime", V1Operator::in, "W124/T22:00:00/T06:00:00"),
             V1Condition("/scenes/1/state", V1Operator::eq, "x") }) {
        // The page is the parent and deletes the editors. It is declared after the home, so they
        // are gone before the home is.
        column->addWidget(new V1ConditionEditor(home.context(), condition, &page));
    }
    page.resize(720, 640);
    page.show();
    // Text is measured and the picture taken only once the window is exposed, when the layout has
    // its final sizes.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"automation-condition-editors"_s);
}

// The test class has Q_OBJECT and is declared in this source file, which is why its moc file is
// included below.
VRK_TEST_MAIN(TestV1ConditionEditor)
#include "TestV1ConditionEditor.moc"
