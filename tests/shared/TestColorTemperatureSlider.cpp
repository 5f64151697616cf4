/*
 * Checks a colour temperature bar that counts in mirek, one million divided by kelvin, so larger
 * numbers are warmer and lie at the leading end. Tables drive the free functions for position,
 * gradient stops, knob place and texts. The widget is then worked by mouse and keys while a spy
 * records mirekEdited and a slot reads the slider back during the signal. Edits are in whole
 * mirek, whereas accessibility speaks and counts in kelvin, which turns the order of the bounds
 * round.
 */
#include <limits>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shared/ColorTemperatureSlider.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::ColorTemperatureSlider;

class TestColorTemperatureSlider : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void mirekAt_data();
    void mirekAt();
    void stops_data();
    void stops();
    void knobStaysInsideTheBar_data();
    void knobStaysInsideTheBar();
    void texts_data();
    void texts();
    void dragWritesWholeMirekWithinRange();
    void equalBoundsWriteTheOneValue();
    void accessibility();
    void keyboard_data();
    void keyboard();
    void shot();
};

void TestColorTemperatureSlider::mirekAt_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("mirek");
    // The scale runs backwards: x = 0 gives the upper bound, and growing x lowers the mirek.
    QTest::newRow("leading edge is the warm end") << 0.0 << 153 << 500 << 500;
    QTest::newRow("trailing edge is the cool end") << 300.0 << 153 << 500 << 153;
    // Half of the span of 347 is 173.5, rounded to 174 before it is taken from 500, which gives
    // 326. Rounding the difference 326.5 instead would give 327.
    QTest::newRow("middle rounds 173.5 away from zero") << 150.0 << 153 << 500 << 326;
    QTest::newRow("before the bar") << -40.0 << 153 << 500 << 500;
    QTest::newRow("past the bar") << 900.0 << 153 << 500 << 153;
    // With a span of 0 each position has to give the one value, 250.
    QTest::newRow("equal bounds") << 120.0 << 250 << 250 << 250;
}

void TestColorTemperatureSlider::mirekAt()
{
    QFETCH(double, x);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, mirek);
    QCOMPARE(vantrelisk::mirekAt(x, 300, lower, upper), mirek);
    // A quotient of 1 is the trailing end, hence the lower bound.
    QCOMPARE(vantrelisk::mirekAt(0, 0, lower, upper), lower); // no width: the undefined quotient counts as 1
}

void TestColorTemperatureSlider::stops_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<QList<int>>("stops");
    // Stops go down from the upper bound in steps of 40. The next after 180 would be 140, below
    // 153, so the list ends there and 153 itself is not added.
    QTest::newRow("the usual range") << 153 << 500 << QList<int> { 500, 460, 420, 380, 340, 300, 260, 220, 180 };
    // 500 - 2 * 40 is exactly 420, so the bound counts as reached; a strict comparison would lose
    // the last stop.
    QTest::newRow("lower included on a multiple of 40") << 420 << 500 << QList<int> { 500, 460, 420 };
    QTest::newRow("equal bounds give one stop") << 300 << 300 << QList<int> { 300 };
}

void TestColorTemperatureSlider::stops()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(QList<int>, stops);
    QCOMPARE(vantrelisk::temperatureStops(lower, upper), stops);
}

void TestColorTemperatureSlider::knobStaysInsideTheBar_data()
{
    QTest::addColumn<int>("mirek");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<double>("knobX"); // bar 300 by 20
    // The knob is as wide as the bar is high, 20. Centred on position 0 it would start at -10, so
    // it is held at 0.
    QTest::newRow("warm end touches the leading edge") << 500 << 153 << 500 << 0.0;
    // Centred on x = 300 it would start at 290 and stick out by 10; the last place that fits is
    // 300 - 20 = 280.
    QTest::newRow("cool end touches the trailing edge") << 153 << 153 << 500 << 280.0;
    // 326 lies 173 above the lower bound, so the position is 1 - 173 / 347, about 0.501. That is x
    // = 150.4, and half a knob less is 140.4.
    QTest::newRow("centred on its position") << 326 << 153 << 500 << 300 * (1 - 173.0 / 347) - 10;
    QTest::newRow("warmer than the range") << 600 << 153 << 500 << 0.0;
    QTest::newRow("cooler than the range") << 100 << 153 << 500 << 280.0;
    // A span of 0 would mean 0 / 0; the expected place is that of position 1.
    QTest::newRow("equal bounds sit at the trailing end") << 250 << 250 << 250 << 280.0;
}

void TestColorTemperatureSlider::knobStaysInsideTheBar()
{
    QFETCH(int, mirek);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(double, knobX);
    // Chains the two functions, so a value outside the range has to be brought in by one of them
    // before the knob is placed.
    const double position = vantrelisk::temperaturePosition(mirek, lower, upper);
    QCOMPARE(vantrelisk::temperatureKnobX(position, 300, 20), knobX);
}

void TestColorTemperatureSlider::texts_data()
{
    QTest::addColumn<int>("mirek");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("250 mirek") << 250 << u"4000 K"_s << u"4000 kelvin"_s;
    // 1000000 / 153 is about 6535.95; truncating would give 6535.
    QTest::newRow("153 rounds 6535.9") << 153 << u"6536 K"_s << u"6536 kelvin"_s;
    // Taking 0 as 1 avoids a division by zero, and the same rule keeps negative values from giving
    // negative kelvin.
    QTest::newRow("0 counts as 1") << 0 << u"1000000 K"_s << u"1000000 kelvin"_s;
    QTest::newRow("negative counts as 1") << -4 << u"1000000 K"_s << u"1000000 kelvin"_s;
}

void TestColorTemperatureSlider::texts()
{
    QFETCH(int, mirek);
    QFETCH(QString, label);
    QFETCH(QString, spoken);
    QCOMPARE(vantrelisk::kelvinText(mirek), label);
    QCOMPARE(vantrelisk::kelvinAccessibleValue(mirek), spoken);
}

void TestColorTemperatureSlider::dragWritesWholeMirekWithinRange()
{
    ColorTemperatureSlider slider;
    slider.setRange(153, 500);
    slider.setBarHeight(20);
    slider.setMirek(700); // the caller may hold a value outside the range
    slider.resize(300, 20);
    QList<int> seenInSlot;
    connect(&slider, &ColorTemperatureSlider::mirekEdited, this, [&](int) { seenInSlot.append(slider.mirek()); });
    QSignalSpy edited(&slider, &ColorTemperatureSlider::mirekEdited);

    // x = 150 of 300 gives 326, as in the table above, and the value of 700 held before has no
    // influence on it.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 10));
    QTest::mouseMove(&slider, QPoint(150, 10));
    // Above and below the bar the drag still follows x: -50 is held at the warm end, 500, and the
    // next move to 320 at the cool end, 153.
    QTest::mouseMove(&slider, QPoint(-50, 30));
    QTest::mouseMove(&slider, QPoint(320, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(320, 0));

    QList<int> reported;
    for (const QList<QVariant> &call : edited) {
        reported.append(call.at(0).toInt());
    }
    QCOMPARE(reported, (QList<int> { 326, 326, 500, 153 }));
    // Equal lists mean the slider held each value by the time it reported it.
    QCOMPARE(seenInSlot, reported);
}

void TestColorTemperatureSlider::equalBoundsWriteTheOneValue()
{
    ColorTemperatureSlider slider;
    slider.setRange(300, 300);
    slider.resize(200, 22);
    QSignalSpy edited(&slider, &ColorTemperatureSlider::mirekEdited);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(30, 11));
    // The second click can't change the value, yet it is reported as well, so two reports are
    // expected.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(180, 11));
    QCOMPARE(edited.count(), 2);
    QCOMPARE(edited.at(0).at(0).toInt(), 300);
    QCOMPARE(edited.at(1).at(0).toInt(), 300);
}

void TestColorTemperatureSlider::accessibility()
{
    ColorTemperatureSlider slider;
    slider.setRange(153, 500);
    slider.setMirek(250);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&slider);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::Slider);
    QCOMPARE(element->text(QAccessible::Name), u"Colour temperature"_s);
    QCOMPARE(element->text(QAccessible::Value), u"4000 kelvin"_s);
    QCOMPARE(element->valueInterface()->currentValue().toDouble(), 4000.0);
    // Kelvin falls as mirek rises, so the minimum comes from the upper mirek bound: 1000000 / 500
    // = 2000.
    QCOMPARE(element->valueInterface()->minimumValue().toDouble(), 2000.0); // 500 mirek
    QCOMPARE(element->valueInterface()->maximumValue().toDouble(), 6536.0); // 153 mirek
    QCOMPARE(element->childCount(), 0);
    // Unlike the brightness bar, this one offers no actions, though it still hands out an action
    // interface.
    QVERIFY(element->actionInterface()->actionNames().isEmpty());

    QSignalSpy edited(&slider, &ColorTemperatureSlider::mirekEdited);
    // An action that is not offered can still be requested; it must leave the value alone and
    // report nothing.
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(edited.count(), 0);
    QCOMPARE(slider.mirek(), 250);
}

void TestColorTemperatureSlider::keyboard_data()
{
    QTest::addColumn<int>("start"); // range 153…500
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("reported"); // 0: the key is left to others, nothing reported
    const Qt::KeyboardModifiers none;
    // Right follows the picture and not the number: cooler lies to the right, so 250 drops by 10
    // to 240.
    QTest::newRow("right moves towards the cool end") << 250 << int(Qt::Key_Right) << none << 240;
    QTest::newRow("up like right") << 250 << int(Qt::Key_Up) << none << 240;
    QTest::newRow("left towards the warm end") << 250 << int(Qt::Key_Left) << none << 260;
    QTest::newRow("down like left") << 250 << int(Qt::Key_Down) << none << 260;
    // Page keys move by 40, the distance between two gradient stops: 250 - 40 = 210.
    QTest::newRow("page up: one gradient stop cooler") << 250 << int(Qt::Key_PageUp) << none << 210;
    QTest::newRow("page down: one stop warmer") << 250 << int(Qt::Key_PageDown) << none << 290;
    QTest::newRow("home is the warm leading end") << 250 << int(Qt::Key_Home) << none << 500;
    QTest::newRow("end is the cool trailing end") << 250 << int(Qt::Key_End) << none << 153;
    // 158 - 10 is 148, which is held at the bound of 153.
    QTest::newRow("stops at the cool end") << 158 << int(Qt::Key_Right) << none << 153;
    QTest::newRow("stops at the warm end") << 480 << int(Qt::Key_PageDown) << none << 500;
    // 700 - 10 is 690, still too warm, so a single key press lands on the bound of 500.
    QTest::newRow("a caller's value beyond the range comes back into it") << 700 << int(Qt::Key_Right) << none << 500;
    // 100 + 10 is 110, still below the range, so the result is 153.
    QTest::newRow("a caller's value below the range") << 100 << int(Qt::Key_Left) << none << 153;
    // Adding 40 to the largest int would be signed overflow, which is undefined in C++, so the
    // value has to be limited or widened before the step.
    QTest::newRow("the largest int does not overflow")
        << std::numeric_limits<int>::max() << int(Qt::Key_PageDown) << none << 500;
    QTest::newRow("the keypad's arrows") << 250 << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                         << 260;
    QTest::newRow("with a modifier it is a shortcut")
        << 250 << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
    QTest::newRow("other keys") << 250 << int(Qt::Key_Space) << none << 0;
}

void TestColorTemperatureSlider::keyboard()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, reported);

    ColorTemperatureSlider slider;
    slider.setRange(153, 500);
    slider.setMirek(start);
    QCOMPARE(slider.focusPolicy(), Qt::StrongFocus);
    QList<int> seenInSlot;
    connect(&slider, &ColorTemperatureSlider::mirekEdited, this, [&](int) { seenInSlot.append(slider.mirek()); });
    QSignalSpy edited(&slider, &ColorTemperatureSlider::mirekEdited);
    QTest::keyClick(&slider, Qt::Key(key), modifiers);
    // 0 lies outside the range of 153 to 500 and so can serve as the marker for no report.
    if (reported == 0) {
        QCOMPARE(edited.count(), 0);
        QCOMPARE(slider.mirek(), start);
        return;
    }
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), reported);
    QCOMPARE(seenInSlot, QList<int> { reported });
}

void TestColorTemperatureSlider::shot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&sheet);
    struct Row
    {
        int mirek, lower, upper;
        double height;
    };
    // The samples cover both ends, the middle, a narrower range, equal bounds and a value below
    // its range.
    const Row rows[] = { { 500, 153, 500, 22 }, { 153, 153, 500, 22 }, { 326, 153, 500, 30 }, { 366, 153, 454, 30 },
        { 250, 250, 250, 24 }, { 100, 153, 500, 24 } };
    for (const Row &row : rows) {
        auto *slider = new ColorTemperatureSlider(&sheet);
        slider->setRange(row.lower, row.upper);
        slider->setMirek(row.mirek);
        slider->setBarHeight(row.height);
        column->addWidget(slider);
    }
    sheet.resize(320, 220);
    sheet.show();
    saveShot(sheet, u"color-temperature-slider"_s);

    // Warm whites lead, cool whites trail.
    ColorTemperatureSlider slider;
    slider.setRange(153, 500);
    slider.setMirek(153); // knob at the trailing end, out of the way of the leading colour
    slider.resize(300, 22);
    const QImage image = rendered(slider);
    // On this scale x = 20 stands for about 477 mirek and x = 200 for about 269, well apart on the
    // gradient.
    const QColor warm = image.pixelColor(20, 11);
    const QColor cool = image.pixelColor(200, 11);
    // The margin of 60 asks for a plain difference in tint; a nearly neutral bar would fail.
    QVERIFY(warm.blue() < warm.red() - 60);
    QVERIFY(cool.blue() > warm.blue() + 60);
}

VRK_TEST_MAIN(TestColorTemperatureSlider)
#include "TestColorTemperatureSlider.moc"
