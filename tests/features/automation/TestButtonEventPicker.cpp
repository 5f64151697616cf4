/*
 * Checks how a switch's button code is split into a button and a gesture, and how a pick in either
 * popup is written back as a new code. The free functions are tested from a table, and the picker
 * is then shown conditions on several sensors to see what its popups offer. The code is carried as
 * optional text throughout, so values that are missing or do not read as a number are ordinary
 * input here.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "features/automation/ButtonEventPicker.h"
#include "features/automation/ClassicEditorHome.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::V1Condition;
using pellanor::V1Operator;

Q_DECLARE_METATYPE(ButtonEventKind)

namespace buttontest
{

// Builds an equality condition on the sensor's buttonevent address. An empty optional gives a
// condition without a value, which is not the same as one with empty text.
V1Condition condition(const std::string &sensor, std::optional<std::string> value)
{
    return V1Condition("/sensors/" + sensor + "/state/buttonevent", V1Operator::eq, std::move(value));
}

// Collects the entries in popup order, so that one comparison covers both wording and sequence.
QStringList rows(const QComboBox &popup)
{
    QStringList list;
    for (int i = 0; i < popup.count(); ++i) {
        list.append(popup.itemText(i));
    }
    return list;
}

}

class TestButtonEventPicker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and data row, so events left behind by one case
    // do not run during the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void decodesAndWrites_data();
    void decodesAndWrites();
    void buttonsOfTheSwitch();
    void popupsWriteAndTheFieldPassesTextOn();
};

// A readable code is button * 1000 + gesture, where the rows use 0 for initialPress, 1 for repeat,
// 2 for shortRelease and 3 for longRelease. Picking button 3 on 1002 keeps the gesture and gives
// 3002; picking repeat keeps the button and gives 1001.
void TestButtonEventPicker::decodesAndWrites_data()
{
    QTest::addColumn<QString>("value"); // "-" for none
    QTest::addColumn<qint64>("button");
    QTest::addColumn<ButtonEventKind>("gesture");
    QTest::addColumn<qint64>("pickButton");
    QTest::addColumn<QString>("afterButton");
    QTest::addColumn<ButtonEventKind>("pickGesture");
    QTest::addColumn<QString>("afterGesture");
    QTest::newRow("short press") << u"1002"_s << qint64(1) << ButtonEventKind::shortRelease << qint64(3) << u"3002"_s
                                 << ButtonEventKind::repeat << u"1001"_s;
    QTest::newRow("long press") << u"1002"_s << qint64(1) << ButtonEventKind::shortRelease << qint64(1) << u"1002"_s
                                << ButtonEventKind::longRelease << u"1003"_s;
    // 34 is below 1000 yet stands for button 1 with initialPress, so picking button 2 writes 2000
    // and not 2002.
    QTest::newRow("tap code") << u"34"_s << qint64(1) << ButtonEventKind::initialPress << qint64(2) << u"2000"_s
                              << ButtonEventKind::shortRelease << u"1002"_s;
    // 999 also lies below 1000 but decodes to button 0. A gesture pick still has to name a real
    // button, so it writes 1001.
    QTest::newRow("no button") << u"999"_s << qint64(0) << ButtonEventKind::shortRelease << qint64(2) << u"2002"_s
                               << ButtonEventKind::repeat << u"1001"_s;
    // The 4 at the end is no gesture the picker knows. It is shown as shortRelease, and picking a
    // button writes that gesture, 2002, instead of carrying the 4 along.
    QTest::newRow("unknown gesture") << u"1004"_s << qint64(1) << ButtonEventKind::shortRelease << qint64(2)
                                     << u"2002"_s << ButtonEventKind::initialPress << u"1000"_s;
    // Text that is not a number, no value at all and a number too large for 64 bits all start from
    // button 1 with shortRelease, as if the code were 1002.
    QTest::newRow("not a number") << u"abc"_s << qint64(1) << ButtonEventKind::shortRelease << qint64(4) << u"4002"_s
                                  << ButtonEventKind::repeat << u"1001"_s;
    QTest::newRow("absent") << u"-"_s << qint64(1) << ButtonEventKind::shortRelease << qint64(2) << u"2002"_s
                            << ButtonEventKind::repeat << u"1001"_s;
    QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << qint64(1) << ButtonEventKind::shortRelease
                                    << qint64(2) << u"2002"_s << ButtonEventKind::repeat << u"1001"_s;
}

void TestButtonEventPicker::decodesAndWrites()
{
    QFETCH(QString, value);
    QFETCH(qint64, button);
    QFETCH(ButtonEventKind, gesture);
    QFETCH(qint64, pickButton);
    QFETCH(QString, afterButton);
    QFETCH(ButtonEventKind, pickGesture);
    QFETCH(QString, afterGesture);
    editortest::OfflineHome home;
    const auto stored = value == u"-"_s ? std::nullopt : std::optional(value.toStdString());
    const auto choice = vantrelisk::buttonEventChoice(home.context(), buttontest::condition("5", stored));
    QCOMPARE(choice.decoded.button, button);
    QCOMPARE(choice.gesture, gesture);
    // Both picks start from the same decoded code, so the second does not build on the result of
    // the first.
    QCOMPARE(QString::fromStdString(vantrelisk::buttonEventValueForButton(choice.code, pickButton)), afterButton);
    QCOMPARE(QString::fromStdString(vantrelisk::buttonEventValueForGesture(choice.code, pickGesture)), afterGesture);
}

void TestButtonEventPicker::buttonsOfTheSwitch()
{
    editortest::OfflineHome home;
    vantrelisk::ButtonEventPicker picker;
    const pellanor::SwitchModel dimmer = pellanor::SwitchModel::forModel("RWL021", 4);
    picker.showCondition(home.context(), buttontest::condition("5", "1002"));
    QCOMPARE(buttontest::rows(*picker.buttonPopup()).first(), u"1 · "_s + QString::fromStdString(dimmer.label(1)));
    QCOMPARE(picker.buttonPopup()->currentIndex(), 0);
    QCOMPARE(picker.gesturePopup()->currentText(), u"Press"_s);
    QCOMPARE(buttontest::rows(*picker.gesturePopup()),
        (QStringList { u"Press"_s, u"Press (instant)"_s, u"Hold"_s, u"Long press"_s }));

    // A button beyond the switch's own is added last and chosen.
    picker.showCondition(home.context(), buttontest::condition("5", "5002"));
    // Four buttons of the dimmer plus the added one make five. The added entry shows the bare
    // number, with no label after it.
    QCOMPARE(picker.buttonPopup()->count(), 5);
    QCOMPARE(picker.buttonPopup()->currentText(), u"5"_s);

    // The smart button has one button; a missing sensor is a generic switch of four.
    picker.showCondition(home.context(), buttontest::condition("9", "1002"));
    QCOMPARE(picker.buttonPopup()->count(), 1);
    picker.showCondition(home.context(), buttontest::condition("44", "1002"));
    QCOMPARE(buttontest::rows(*picker.buttonPopup()),
        (QStringList { u"1 · Button 1"_s, u"2 · Button 2"_s, u"3 · Button 3"_s, u"4 · Button 4"_s }));
}

void TestButtonEventPicker::popupsWriteAndTheFieldPassesTextOn()
{
    editortest::OfflineHome home;
    vantrelisk::ButtonEventPicker picker;
    QSignalSpy edited(&picker, &vantrelisk::ButtonEventPicker::valueEdited);
    picker.showCondition(home.context(), buttontest::condition("5", "abc"));
    QCOMPARE(picker.codeField()->text(), u"abc"_s);
    QCOMPARE(edited.count(), 0); // showing a value that does not read rewrites nothing

    // Index 2 is the third button. The text abc counts as 1002, so the pick gives 3002.
    emit picker.buttonPopup()->activated(2);
    QCOMPARE(edited.last().at(0).value<std::optional<std::string>>(), std::optional<std::string>("3002"));
    // The result is 1003 and not 3003: the picker reports an edit but keeps working from the
    // condition it was last shown. Its owner has to store the value and call showCondition again
    // before picks build on each other.
    emit picker.gesturePopup()->activated(3);
    QCOMPARE(edited.last().at(0).value<std::optional<std::string>>(), std::optional<std::string>("1003"));

    // The field still holds abc, as the picks did not rewrite it. Typed text is passed on as it
    // stands, without a check that it is a number.
    QTest::keyClick(picker.codeField(), Qt::Key_Backspace);
    QCOMPARE(edited.last().at(0).value<std::optional<std::string>>(), std::optional<std::string>("ab"));
}

VRK_TEST_MAIN(TestButtonEventPicker)
#include "TestButtonEventPicker.moc"
