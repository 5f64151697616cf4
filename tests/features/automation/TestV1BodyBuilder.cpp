/*
 * Exercises the form that edits a JSON body member by member, from the rows offered for a target
 * address to the numbers its controls write. A test takes a context from an OfflineHome, gives the
 * builder a target and then a body, works a row's box or control, and reads the result back
 * through body(). The bodytest helpers turn rows and bodies into plain text, so expectations can
 * be literal strings. Some tests also call the free functions that read or write a single member,
 * with no widget involved. Homes and builders are locals, so no state passes from one test to the
 * next.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/V1BodyBuilder.h"
#include "features/automation/V1Pickers.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/HueColorWheel.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/KeySteps.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::V1Address;
using vantrelisk::V1BodyBuilder;

namespace bodytest
{

// Members come out in alphabetical order, not in the order they were added: "bri" added to
// {"hue":10000} gives {"bri":254,"hue":10000}. Expected strings must be written in that order too.
QString compact(const JSONValue &value)
{
    return QString::fromStdString(value.compactString());
}

// The builder's rows for a target and body, each as "label" or "label ✓" when ticked.
QStringList rows(V1BodyBuilder &builder)
{
    QStringList list;
    for (const QString &label : builder.rowLabels()) {
        // A tick means the member is present, whatever its value: a schedule with "status":
        // "disabled" still reads as "Status ✓". The box is used without a null check because the
        // label has just come from the same builder.
        list.append(builder.rowBox(label)->isChecked() ? label + u" ✓"_s : label);
    }
    return list;
}

// Finds the first child widget of type T in the row, at any depth. The result is null when the row
// is not there or holds no such widget; callers use it at once, so they ask for rows the current
// target shows.
template <class T> T *in(V1BodyBuilder &builder, const QString &row)
{
    QWidget *content = builder.rowContent(row);
    return content ? content->findChild<T *>() : nullptr;
}

}

// QTest pairs a slot with the one of the same name ending in _data and runs it once for each row
// that one adds.
class TestV1BodyBuilder : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after each test function and each data row, so events left by one builder
    // are handled before the next is made.
    void cleanup() { testsupport::drainPostedEvents(); }
    void rowsOfATarget_data();
    void rowsOfATarget();
    void tickingAddsAndRemovesOneMember();
    void aBodyThatIsNotAnObject();
    void readsAndWrites_data();
    void readsAndWrites();
    void controlsWriteWholeNumbers();
    void keysMoveTheBrightnessAsShown();
    void drawn();
};

void TestV1BodyBuilder::rowsOfATarget_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("rows");
    // The eight rows of a light, in display order. A group gets the same list with "Scene" put in
    // front, so a change to the light rows has to show up in both.
    const QStringList light { u"On / off"_s, u"Brightness"_s, u"Brightness change"_s, u"Colour temperature"_s,
        u"Colour"_s, u"Transition"_s, u"Alert"_s, u"Effect"_s };
    QTest::newRow("light") << u"/lights/1/state"_s << u"{}"_s << light;
    QTest::newRow("group: scene first") << u"/groups/1/action"_s << u"{}"_s << QStringList { u"Scene"_s } + light;
    QTest::newRow("group, attribute not looked at")
        << u"/groups/1/other"_s << u"{}"_s << QStringList { u"Scene"_s } + light;
    QTest::newRow("members without a row kept, unticked")
        << u"/lights/1/state"_s << u"{\"hue\": 10000, \"on\": true}"_s
        << QStringList { u"On / off ✓"_s, u"Brightness"_s, u"Brightness change"_s, u"Colour temperature"_s, u"Colour"_s,
               u"Transition"_s, u"Alert"_s, u"Effect"_s };
    QTest::newRow("config of a flag sensor") << u"/sensors/7/config"_s << u"{}"_s << QStringList { u"Enabled"_s };
    QTest::newRow("flag sensor") << u"/sensors/7/state"_s << u"{}"_s << QStringList { u"Flag"_s };
    // The flag member decides the row here, and its value 1 is not a bool: being present is enough
    // for both the row and its tick. "presence" gets no row.
    QTest::newRow("flag in the body wins")
        << u"/sensors/44/state"_s << u"{\"flag\": 1, \"presence\": true}"_s << QStringList { u"Flag ✓"_s };
    QTest::newRow("status sensor") << u"/sensors/8/state"_s << u"{}"_s << QStringList { u"Status"_s };
    QTest::newRow("sensor without an id") << u"/sensors"_s << u"{}"_s << QStringList { u"Status"_s };
    QTest::newRow("schedule") << u"/schedules/1"_s << u"{\"status\": \"disabled\"}"_s << QStringList { u"Status ✓"_s };
    // An empty list is a result in its own right: the target offers no rows and the builder shows
    // its JSON-only note instead.
    QTest::newRow("scene: JSON only") << u"/scenes/relax/lightstates/1"_s << u"{}"_s << QStringList();
    QTest::newRow("config: JSON only") << u"/config"_s << u"{}"_s << QStringList();
    QTest::newRow("unknown collection") << u"/things/1"_s << u"{}"_s << QStringList();
}

void TestV1BodyBuilder::rowsOfATarget()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QStringList, rows);
    // Declared before the builder, so it is destroyed after it: the builder works on a context
    // taken from this home.
    editortest::OfflineHome home;
    V1BodyBuilder builder(home.context());
    builder.setTarget(V1Address(address.toStdString()));
    builder.setBody(vrktest::json(body.toStdString()));
    QCOMPARE(bodytest::rows(builder), rows);
    // The builder is never shown, so isVisible() would be false for the note in all cases.
    // isVisibleTo() asks whether it would appear if the builder did.
    QCOMPARE(builder.jsonOnlyNote()->isVisibleTo(&builder), rows.isEmpty());
}

void TestV1BodyBuilder::tickingAddsAndRemovesOneMember()
{
    editortest::OfflineHome home;
    V1BodyBuilder builder(home.context());
    // Counts edits over the whole test, the change of target in the middle included.
    QSignalSpy edited(&builder, &V1BodyBuilder::bodyEdited);
    builder.setTarget(V1Address("/groups/1/action"));
    builder.setBody(vrktest::json(R"({"hue": 10000})"));
    QVERIFY(!builder.rowContent(u"Brightness"_s)->isEnabled()); // dimmed while absent

    builder.rowBox(u"Brightness"_s)->click();
    // A ticked member gets a default at once: 254, the top of the brightness range, which the
    // label below shows as 100%.
    QCOMPARE(bodytest::compact(builder.body()), u"{\"bri\":254,\"hue\":10000}"_s);
    QVERIFY(builder.rowContent(u"Brightness"_s)->isEnabled());
    QCOMPARE(bodytest::in<QLabel>(builder, u"Brightness"_s)->text(), u"100%"_s);
    builder.rowBox(u"Brightness"_s)->click();
    // Unticking takes out just this member. "hue" has no row, yet it comes through both clicks
    // unchanged.
    QCOMPARE(bodytest::compact(builder.body()), u"{\"hue\":10000}"_s);

    builder.rowBox(u"Colour"_s)->click(); // the default differs from the point shown while absent
    QCOMPARE(bodytest::compact(builder.body()), u"{\"hue\":10000,\"xy\":[0.4573,0.41]}"_s);
    builder.rowBox(u"Scene"_s)->click(); // the group's first scene
    QCOMPARE(bodytest::compact(builder.body()), u"{\"hue\":10000,\"scene\":\"relax\",\"xy\":[0.4573,0.41]}"_s);

    // A group without scenes gets the member all the same, empty.
    builder.setTarget(V1Address("/groups/2/action"));
    builder.setBody(JSONValue(pellanor::JSONObject {}));
    builder.rowBox(u"Scene"_s)->click();
    QCOMPARE(bodytest::compact(builder.body()), u"{\"scene\":\"\"}"_s);
    // Five clicks, five signals: Brightness on and off, Colour, and Scene twice. The calls to
    // setTarget and setBody are not counted as edits, so loading a body does not report back to
    // its owner.
    QCOMPARE(edited.count(), 5);
}

void TestV1BodyBuilder::aBodyThatIsNotAnObject()
{
    editortest::OfflineHome home;
    V1BodyBuilder builder(home.context());
    builder.setTarget(V1Address("/lights/1/state"));
    builder.setBody(vrktest::json("[1, 2]"));
    // The rows are filtered for ticks because they are still offered for this target; an array has
    // no members that could tick them.
    QCOMPARE(bodytest::rows(builder).filter(u"✓"_s), QStringList());
    builder.rowBox(u"On / off"_s)->click(); // first click: an empty object, still unticked
    // The array [1, 2] is dropped at this point, as an object is needed before a member can be
    // set.
    QCOMPARE(bodytest::compact(builder.body()), u"{}"_s);
    QVERIFY(!builder.rowBox(u"On / off"_s)->isChecked());
    builder.rowBox(u"On / off"_s)->click();
    QCOMPARE(bodytest::compact(builder.body()), u"{\"on\":true}"_s);
}

void TestV1BodyBuilder::readsAndWrites_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("brightness");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("transition");
    QTest::addColumn<qint64>("mirek");
    QTest::newRow("empty") << u"{}"_s << u"0%"_s << u"+0"_s << u"x 0.450  y 0.410"_s << u"0 s"_s << qint64(366);
    // Each value is formatted in its own way: 127 of 254 is 50%, a transition of 4 is 0.4 s
    // because it counts tenths of a second, colour is shown to three decimals, and a "ct" of 200.9
    // is cut to 200, not rounded to 201.
    QTest::newRow("set")
        << u"{\"bri\": 127, \"bri_inc\": -30, \"xy\": [0.4573, 0.41], \"transitiontime\": 4, \"ct\": 200.9}"_s
        << u"50%"_s << u"-30"_s << u"x 0.457  y 0.410"_s << u"0.4 s"_s << qint64(200);
    // Fallbacks apply to each coordinate separately: "a" gives x its fallback of 0.450 while y
    // keeps 0.3. The valid 6000 is 600 seconds, shown as 10 min.
    QTest::newRow("wrong types read as their fallbacks")
        << u"{\"bri\": \"high\", \"xy\": [\"a\", 0.3], \"transitiontime\": 6000, \"ct\": \"warm\"}"_s << u"0%"_s
        << u"+0"_s << u"x 0.450  y 0.300"_s << u"10 min"_s << qint64(366);
    // Numbers too large for a 64-bit integer are treated like a wrong type, not clamped: 1e300
    // reads as 0%, not 100%, and 1e40 as 366.
    QTest::newRow("beyond 64 bits") << u"{\"bri\": 1e300, \"transitiontime\": -1e30, \"ct\": 1e40}"_s << u"0%"_s
                                    << u"+0"_s << u"x 0.450  y 0.410"_s << u"0 s"_s << qint64(366);
    // A missing second coordinate falls back alone, so x stays 0.200 and y becomes 0.410.
    QTest::newRow("short array") << u"{\"xy\": [0.2]}"_s << u"0%"_s << u"+0"_s << u"x 0.200  y 0.410"_s << u"0 s"_s
                                 << qint64(366);
}

void TestV1BodyBuilder::readsAndWrites()
{
    QFETCH(QString, body);
    QFETCH(QString, brightness);
    QFETCH(QString, change);
    QFETCH(QString, color);
    QFETCH(QString, transition);
    QFETCH(qint64, mirek);
    // One parsed body goes to all five readers, so a row also shows that a bad member does not
    // disturb its neighbours.
    const JSONValue value = vrktest::json(body.toStdString());
    QCOMPARE(vantrelisk::bodyBrightnessText(value), brightness);
    QCOMPARE(vantrelisk::bodyBrightnessChangeText(value), change);
    QCOMPARE(vantrelisk::bodyColorText(value), color);
    QCOMPARE(vantrelisk::bodyTransitionText(value), transition);
    QCOMPARE(vantrelisk::bodyMirek(value), mirek);
}

void TestV1BodyBuilder::controlsWriteWholeNumbers()
{
    JSONValue body = pellanor::JSONObject {};
    // The last two arguments are the limits. The number is rounded and kept within them: 127.6
    // becomes 128, -300 becomes -254, and 2,000,000 becomes 1,000,000.
    vantrelisk::setBodyNumber(body, "bri", 127.6, 1, 254);
    vantrelisk::setBodyNumber(body, "bri_inc", -300, -254, 254);
    vantrelisk::setBodyInteger(body, "status", 2'000'000, -1'000'000, 1'000'000);
    QCOMPARE(bodytest::compact(body), u"{\"bri\":128,\"bri_inc\":-254,\"status\":1000000}"_s);
    // Colour points are rounded to four decimals, so 0.123456 becomes 0.1235.
    const pellanor::XY rounded = vantrelisk::roundedColorPoint({ .x = 0.123456, .y = 0.65435 });
    QCOMPARE(rounded.x, 0.1235);
    QCOMPARE(rounded.y, 0.6544);

    editortest::OfflineHome home;
    V1BodyBuilder builder(home.context());
    builder.setTarget(V1Address("/lights/1/state"));
    builder.setBody(vrktest::json(R"({"bri": "high", "transitiontime": 5999, "alert": "select"})"));
    QVERIFY(builder.rowBox(u"Brightness"_s)->isChecked()); // a value of the wrong type is still there
    // 1276 stands for 127.6, which is written as 128. The untouched members keep their values, and
    // "high" is replaced by a number.
    bodytest::in<QSlider>(builder, u"Brightness"_s)->setValue(1276); // the slider moves in tenths
    QCOMPARE(bodytest::compact(builder.body()), u"{\"alert\":\"select\",\"bri\":128,\"transitiontime\":5999}"_s);

    QWidget *transition = builder.rowContent(u"Transition"_s);
    // The first click goes from 5999 to 6000; the second has to leave the upper limit as it is.
    transition->findChild<QToolButton *>(u"up"_s)->click();
    transition->findChild<QToolButton *>(u"up"_s)->click(); // stops at 6000
    QCOMPARE(vantrelisk::bodyInteger(builder.body(), "transitiontime"), 6000);
    QCOMPARE(bodytest::in<QLabel>(builder, u"Transition"_s)->text(), u"10 min"_s);

    auto *alert = bodytest::in<QComboBox>(builder, u"Alert"_s);
    QCOMPARE(alert->currentText(), u"Blink once"_s);
    alert->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice, not for setCurrentIndex(), so the test
    // sends it by hand.
    emit alert->activated(1);
    QCOMPARE(vantrelisk::bodyString(builder.body(), "alert"), "lselect");

    // The sensor status field keeps typed numbers within its range.
    builder.setTarget(V1Address("/sensors/8/state"));
    builder.setBody(vrktest::json(R"({"status": 3})"));
    auto *field = bodytest::in<QLineEdit>(builder, u"Status"_s);
    field->setText(u"2000000"_s);
    // setText() does not emit editingFinished() either, so leaving the field is imitated here.
    emit field->editingFinished();
    QCOMPARE(vantrelisk::bodyInteger(builder.body(), "status"), 1'000'000);
    // Too long for a 64-bit integer, but unlike an oversized number in a loaded body it ends at
    // the nearer limit, -1,000,000, and not at a fallback.
    field->setText(u"-99999999999999999999999"_s);
    emit field->editingFinished();
    QCOMPARE(vantrelisk::bodyInteger(builder.body(), "status"), -1'000'000);

    builder.setTarget(V1Address("/rules/1"));
    builder.setBody(vrktest::json(R"({"status": "disabled"})"));
    // The same row label names a different control for this target: a segmented choice of words,
    // where a status sensor had a text field.
    auto *status = bodytest::in<vantrelisk::AutoSegmented>(builder, u"Status"_s);
    QCOMPARE(status->value(), u"disabled"_s);
    status->segment(0)->click();
    QCOMPARE(bodytest::compact(builder.body()), u"{\"status\":\"enabled\"}"_s);
}

void TestV1BodyBuilder::keysMoveTheBrightnessAsShown()
{
    editortest::OfflineHome home;
    V1BodyBuilder builder(home.context());
    builder.setTarget(V1Address("/lights/1/state"));
    builder.setBody(vrktest::json(R"({"bri": 127})"));
    builder.show();
    auto *slider = bodytest::in<QSlider>(builder, u"Brightness"_s);
    QTest::keyClick(slider, Qt::Key_Right);
    // One key press moves the shown percentage by one: 51% of 254 is 129.54, written as 130. A
    // single slider unit would only reach 127.1, which rounds back to 127 and would leave the
    // label at 50%.
    QCOMPARE(vantrelisk::bodyInteger(builder.body(), "bri"), 130);
    QCOMPARE(bodytest::in<QLabel>(builder, u"Brightness"_s)->text(), u"51%"_s);
    // Both lambdas look up the current text when called, so label and body can be compared as the
    // slider moves.
    VERIFY_KEY_STEPS(*slider,
        vrktest::KeyStepWatch { .shown = [&] { return bodytest::in<QLabel>(builder, u"Brightness"_s)->text(); },
            .written = [&] { return bodytest::compact(builder.body()); } });
}

void TestV1BodyBuilder::drawn()
{
    editortest::OfflineHome home;
    V1BodyBuilder builder(home.context());
    builder.setTarget(V1Address("/groups/1/action"));
    builder.setBody(
        vrktest::json(R"({"scene": "relax", "on": true, "bri": 127, "xy": [0.3, 0.3], "transitiontime": 4})"));
    // The height is taken after target and body are set, because they decide which rows need room.
    builder.resize(640, builder.sizeHint().height());
    builder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&builder));
    VERIFY_NO_CLIPPED_TEXT(builder);
    // The transition's duration is its stepper's label: it stands before the arrows.
    QWidget *transition = builder.rowContent(u"Transition"_s);
    const auto *duration = bodytest::in<QLabel>(builder, u"Transition"_s);
    const auto *up = transition->findChild<QToolButton *>(u"up"_s);
    // Both points are mapped into the row's content, since label and button may have different
    // parents. The label's right edge may touch the button's left edge but not pass it.
    QVERIFY(duration->mapTo(transition, QPoint(duration->width(), 0)).x() <= up->mapTo(transition, QPoint()).x());
    vrktest::saveShot(builder, u"automation-body-builder"_s);
}

// The Q_OBJECT class is declared in this source file, so its moc file has to be included below it.
VRK_TEST_MAIN(TestV1BodyBuilder)
#include "TestV1BodyBuilder.moc"
