/*
 * Checks the colour wheel, in which the angle is the hue and the distance from the centre the
 * saturation. The free functions that turn colours into points and back are tested first with a
 * plain disc of radius 100, and the widget tests then use them to predict what an event should
 * report. The widget works in two ways: without markers it edits a single colour through xyEdited,
 * and with markers it reports selections and moves by id instead. Expected colours go through the
 * gamut clamp, as the reported ones do.
 */
#include <QAccessible>
#include <QHBoxLayout>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "shared/HueColorWheel.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::RGB;
using pellanor::XY;
using vantrelisk::ColorMarker;
using vantrelisk::HueColorWheel;
using vantrelisk::WheelGeometry;

namespace HueColor = pellanor::HueColor;

class TestHueColorWheel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void geometryFitsTheSmallerSide();
    void huesRunClockwiseFromTheRight_data();
    void huesRunClockwiseFromTheRight();
    void pointToColour_data();
    void pointToColour();
    void nearestMarker_data();
    void nearestMarker();
    void markersHashLikeTheyCompare();
    void singlePointPressAndDrag();
    void pressOutsideTheDiscDoesNothing();
    void dragWithoutSelectionSelectsTheNearestOnce();
    void dragMovesTheSelectionEvenIfUnknown();
    void clickOnAKnobOnlySelects();
    void paintedHuesRunClockwise();
    void accessibility();
    void keyboard_data();
    void keyboard();
    void keysMoveTheSelectedOrFirstMarker();
    void shot();

private:
    // A fully saturated colour, which lies on the rim of the wheel.
    static XY xyOfHue(double hue) { return HueColor::xy(RGB::fromHSV(hue, 1, 1)).xy; }
    // The colour at a hue (in turns) and saturation, clamped into gamut C as every report is.
    static XY reported(double hue, double saturation)
    {
        return HueColor::clamp(HueColor::xy(RGB::fromHSV(hue, saturation, 1)).xy, HueColor::gamutC);
    }
    // Looser than a plain comparison, since a key step starts from a colour that was first turned
    // into a position.
    static bool near(const XY &a, const XY &b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; }
    static void moveTo(QWidget &widget, QPoint p)
    {
        // A move during a drag: no button changes, the left one is held. It is sent straight to
        // the widget, so positions outside it work as well.
        QMouseEvent move(QEvent::MouseMove, p, widget.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&widget, &move);
    }
};

void TestHueColorWheel::geometryFitsTheSmallerSide()
{
    // The bare geometry uses half the smaller side in full; the widget's own discGeometry() is
    // smaller, as it leaves room for the knobs.
    const WheelGeometry wide = vantrelisk::wheelGeometry(QSizeF(300, 200));
    QCOMPARE(wide.centre, QPointF(150, 100));
    QCOMPARE(wide.radius, 100.0);
    const WheelGeometry tall = vantrelisk::wheelGeometry(QSizeF(120, 400));
    QCOMPARE(tall.centre, QPointF(60, 200));
    QCOMPARE(tall.radius, 60.0);
}

void TestHueColorWheel::huesRunClockwiseFromTheRight_data()
{
    QTest::addColumn<double>("hue");
    QTest::addColumn<QPointF>("point"); // wheel of radius 100 centred at (100, 100)
    QTest::newRow("red to the right") << 0.0 << QPointF(200, 100);
    // Screen y grows downwards, so a rising angle runs clockwise: a quarter turn gives (100 + 0,
    // 100 + 100).
    QTest::newRow("a quarter turn below") << 0.25 << QPointF(100, 200);
    QTest::newRow("half a turn to the left") << 0.5 << QPointF(0, 100);
    QTest::newRow("three quarters above") << 0.75 << QPointF(100, 0);
}

void TestHueColorWheel::huesRunClockwiseFromTheRight()
{
    QFETCH(double, hue);
    QFETCH(QPointF, point);
    const QPointF p = vantrelisk::wheelPoint(xyOfHue(hue), { QPointF(100, 100), 100 });
    QVERIFY2(QLineF(p, point).length() < 0.01, qPrintable(u"%1, %2"_s.arg(p.x()).arg(p.y())));
    // white sits in the centre
    const QPointF white = vantrelisk::wheelPoint(HueColor::xy(RGB::white).xy, { QPointF(100, 100), 100 });
    QVERIFY(QLineF(white, QPointF(100, 100)).length() < 0.01);
}

void TestHueColorWheel::pointToColour_data()
{
    QTest::addColumn<QPointF>("point"); // wheel of radius 100 centred at (100, 100), gamut C
    QTest::addColumn<XY>("unclamped");
    QTest::newRow("centre is white") << QPointF(100, 100) << HueColor::xy(RGB::white).xy;
    QTest::newRow("rim below") << QPointF(100, 200) << xyOfHue(0.25);
    // The point is 800 from the centre, but the saturation stops at 1, so the result equals that
    // of the row above.
    QTest::newRow("beyond the rim counts as the rim") << QPointF(100, 900) << xyOfHue(0.25);
    // 50 of 100 pixels from the centre is a saturation of 0.5.
    QTest::newRow("half way to the right") << QPointF(150, 100) << HueColor::xy(RGB::fromHSV(0, 0.5, 1)).xy;
    // 0.001 above the axis at radius 100 is an angle of -0.00001 radians. It has to wrap to just
    // under a full turn instead of becoming a negative hue.
    QTest::newRow("just above the right: hue near a full turn")
        << QPointF(200, 99.999) << HueColor::xy(RGB::fromHSV(1 - 0.00001 / (2 * M_PI), 1, 1)).xy;
}

void TestHueColorWheel::pointToColour()
{
    QFETCH(QPointF, point);
    QFETCH(XY, unclamped);
    const XY xy = vantrelisk::wheelColor(point, { QPointF(100, 100), 100 }, HueColor::gamutC);
    const XY expected = HueColor::clamp(unclamped, HueColor::gamutC);
    QVERIFY(std::abs(xy.x - expected.x) < 1e-9 && std::abs(xy.y - expected.y) < 1e-9);
    // A colour clamped onto an edge may miss isInside() by a rounding error, so one that clamp()
    // leaves as it is passes too.
    QVERIFY(HueColor::isInside(xy, HueColor::gamutC) || HueColor::clamp(xy, HueColor::gamutC) == xy);
}

void TestHueColorWheel::nearestMarker_data()
{
    QTest::addColumn<QList<ColorMarker>>("markers");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("nearest"); // empty: none
    const ColorMarker red { .id = u"red"_s, .xy = xyOfHue(0), .label = {} };
    const ColorMarker blue { .id = u"blue"_s, .xy = xyOfHue(2.0 / 3), .label = u"2"_s };
    const ColorMarker redAgain { .id = u"red2"_s, .xy = xyOfHue(0), .label = {} };
    QTest::newRow("no markers") << QList<ColorMarker> {} << QPointF(100, 100) << QString();
    // On this disc red sits at (200, 100) and blue at about (50, 13). The point is some 22 pixels
    // from red and far from blue.
    QTest::newRow("nearer one wins") << QList<ColorMarker> { red, blue } << QPointF(180, 110) << u"red"_s;
    QTest::newRow("a later one strictly nearer") << QList<ColorMarker> { red, blue } << QPointF(60, 30) << u"blue"_s;
    // Both are equally far away. The earlier one wins a tie, so a later marker has to be strictly
    // nearer to replace it.
    QTest::newRow("same colour: the first") << QList<ColorMarker> { red, redAgain } << QPointF(30, 30) << u"red"_s;
    // The point is outside the disc and about 239 pixels from the marker, which is found all the
    // same.
    QTest::newRow("no distance limit") << QList<ColorMarker> { blue } << QPointF(200, 200) << u"blue"_s;
}

void TestHueColorWheel::nearestMarker()
{
    QFETCH(QList<ColorMarker>, markers);
    QFETCH(QPointF, point);
    QFETCH(QString, nearest);
    const std::optional<QString> found = vantrelisk::nearestMarker(markers, point, QPointF(100, 100), 100);
    // The function answers with an empty optional when there are no markers; value_or() turns that
    // into the empty string of the table.
    QCOMPARE(found.value_or(QString()), nearest);
}

void TestHueColorWheel::markersHashLikeTheyCompare()
{
    const ColorMarker a { .id = u"a"_s, .xy = { .x = 0.0, .y = 0.3 }, .label = {} };
    // 0.0 and -0.0 compare equal although their bits differ, so a hash over the raw bits would
    // break the rule that equal values hash alike.
    const ColorMarker negativeZero { .id = u"a"_s, .xy = { .x = -0.0, .y = 0.3 }, .label = {} };
    // Here the label is present but empty, while {} above means that there is none.
    const ColorMarker labelled { .id = u"a"_s, .xy = { .x = 0.0, .y = 0.3 }, .label = QString() };
    QCOMPARE(a, negativeZero);
    QCOMPARE(qHash(a), qHash(negativeZero));
    QVERIFY(!(a == labelled)); // an empty label is a label
    // The set merges the two equal markers and keeps the labelled one apart.
    QCOMPARE(QSet<ColorMarker>({ a, negativeZero, labelled }).size(), 2);
}

void TestHueColorWheel::singlePointPressAndDrag()
{
    HueColorWheel wheel;
    wheel.setGamut(HueColor::gamutB);
    wheel.resize(300, 200);
    const WheelGeometry g = wheel.discGeometry();
    QCOMPARE(g.centre, QPointF(150, 100));
    // Half the smaller side is 100, less a margin of 15.
    QCOMPARE(g.radius, 85.0); // room for half a selected knob on every side
    QVERIFY(!wheel.xy());
    QList<XY> seenInSlot;
    // Reads the wheel from inside the slot, so the colour must be stored before the signal is
    // sent.
    connect(&wheel, &HueColorWheel::xyEdited, this, [&](const XY &) { seenInSlot.append(*wheel.xy()); });
    QSignalSpy edited(&wheel, &HueColorWheel::xyEdited);

    QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(150, 100));
    moveTo(wheel, QPoint(150, 100));
    // 90 below the centre is already past the radius of 85, so this position and the next one give
    // the same rim colour.
    moveTo(wheel, QPoint(150, 190)); // towards green, outside gamut B
    moveTo(wheel, QPoint(150, 900)); // off the disc: the rim
    QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(150, 900));

    // The press counts as well as the three moves, even the first one, which doesn't change the
    // position. The release reports nothing.
    QCOMPARE(edited.count(), 4);
    const QList<XY> expected { HueColor::clamp(HueColor::xy(RGB::white).xy, HueColor::gamutB),
        HueColor::clamp(HueColor::xy(RGB::white).xy, HueColor::gamutB),
        vantrelisk::wheelColor(QPointF(150, 190), g, HueColor::gamutB),
        vantrelisk::wheelColor(QPointF(150, 100 + g.radius), g, HueColor::gamutB) };
    QList<XY> reported;
    for (const QList<QVariant> &call : edited) {
        reported.append(call.at(0).value<XY>());
    }
    QCOMPARE(reported, expected);
    QCOMPARE(seenInSlot, expected);
    for (const XY &xy : reported) {
        QVERIFY(HueColor::clamp(xy, HueColor::gamutB) == xy);
    }
}

void TestHueColorWheel::pressOutsideTheDiscDoesNothing()
{
    HueColorWheel wheel;
    wheel.resize(300, 200);
    QSignalSpy edited(&wheel, &HueColorWheel::xyEdited);
    // About 166 pixels from the centre, well outside the radius of 85.
    QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(10, 10));
    // Over the disc now, but the press started no drag, so the move is ignored.
    moveTo(wheel, QPoint(150, 100));
    QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(150, 100));
    QCOMPARE(edited.count(), 0);
    QVERIFY(!wheel.xy());
}

void TestHueColorWheel::dragWithoutSelectionSelectsTheNearestOnce()
{
    HueColorWheel wheel;
    wheel.resize(200, 200);
    wheel.setXY(XY { .x = 0.3, .y = 0.3 });
    // Having markers puts the wheel into marker mode. The colour set above should then neither
    // change nor be reported.
    wheel.setMarkers({ { .id = u"red"_s, .xy = xyOfHue(0), .label = u"1"_s },
        { .id = u"blue"_s, .xy = xyOfHue(2.0 / 3), .label = u"2"_s } });
    // Plays the part of the owner, who answers the signal by setting the selection. It is
    // connected first, so the selection is in place before the call is logged.
    connect(&wheel, &HueColorWheel::markerSelected, &wheel, [&](const QString &id) { wheel.setSelection(id); });
    QStringList calls;
    connect(&wheel, &HueColorWheel::markerSelected, this, [&](const QString &id) { calls.append(u"select "_s + id); });
    connect(&wheel, &HueColorWheel::markerMoved, this,
        [&](const QString &id, const XY &) { calls.append(u"move "_s + id); });
    QSignalSpy edited(&wheel, &HueColorWheel::xyEdited);

    // The red knob is at (185, 100), about 36 pixels away, and the blue one near (58, 26), about
    // 125 away.
    QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(150, 110)); // nearer red, not on its knob
    moveTo(wheel, QPoint(60, 40)); // now nearer blue
    QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(60, 40));

    // The press selects red and moves it, and the drag moves it again. Blue is nearer by then, but
    // the marker is chosen once, at the press.
    QCOMPARE(calls, (QStringList { u"select red"_s, u"move red"_s, u"move red"_s }));
    QCOMPARE(edited.count(), 0);
    QCOMPARE(*wheel.xy(), (XY { .x = 0.3, .y = 0.3 })); // marker mode leaves the binding alone
}

void TestHueColorWheel::dragMovesTheSelectionEvenIfUnknown()
{
    HueColorWheel wheel;
    wheel.resize(200, 200);
    wheel.setMarkers({ { .id = u"a"_s, .xy = xyOfHue(0), .label = {} } });
    // No marker has this id. A selection still counts as one, so the press must not pick the
    // nearest marker in its place.
    wheel.setSelection(u"gone"_s);
    QSignalSpy moved(&wheel, &HueColorWheel::markerMoved);
    QSignalSpy selected(&wheel, &HueColorWheel::markerSelected);
    // 50 pixels below the centre, on the disc but away from the marker's knob on the right.
    QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(100, 150));
    QCOMPARE(selected.count(), 0);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toString(), u"gone"_s);
    QCOMPARE(moved.at(0).at(1).value<XY>(),
        vantrelisk::wheelColor(QPointF(100, 150), wheel.discGeometry(), HueColor::gamutC));
}

void TestHueColorWheel::clickOnAKnobOnlySelects()
{
    HueColorWheel wheel;
    wheel.resize(200, 200);
    const XY red = xyOfHue(0);
    wheel.setMarkers({ { .id = u"under"_s, .xy = red, .label = {} }, { .id = u"over"_s, .xy = red, .label = {} },
        { .id = u"blue"_s, .xy = xyOfHue(2.0 / 3), .label = {} } });
    QSignalSpy moved(&wheel, &HueColorWheel::markerMoved);
    QSignalSpy selected(&wheel, &HueColorWheel::markerSelected);
    // The knob's centre is (185, 100), so this clicks at (180, 100). Being 5 pixels off centre
    // matters: if the press also moved the marker, its colour would change and be reported.
    const QPoint knob = vantrelisk::wheelPoint(red, wheel.discGeometry()).toPoint() - QPoint(5, 0);
    QTest::mouseClick(&wheel, Qt::LeftButton, {}, knob);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(selected.count(), 1);
    // Two knobs share the spot, and the click goes to the one that is seen. This is the reverse of
    // nearestMarker(), where the first one wins a tie.
    QCOMPARE(selected.at(0).at(0).toString(), u"over"_s); // the later knob is drawn on top
}

void TestHueColorWheel::paintedHuesRunClockwise()
{
    HueColorWheel wheel;
    wheel.resize(200, 200);
    const QImage image = rendered(wheel);
    QCOMPARE(wheel.discGeometry().radius, 85.0);
    // 80 pixels from the centre of a disc with radius 85, so the saturation is about 0.94. The
    // four samples use the directions of the wheelPoint() test, which ties the painted hues to the
    // mapping used for the pointer.
    const QColor right = image.pixelColor(180, 100); // near the rim the white has faded out
    const QColor below = image.pixelColor(100, 180);
    const QColor left = image.pixelColor(20, 100);
    const QColor above = image.pixelColor(100, 20);
    QVERIFY(right.red() > 200 && right.green() < 60 && right.blue() < 60);
    // The hue 0.25 is half red, full green and no blue. The gap of 60 keeps red clearly above blue
    // without fixing exact values.
    QVERIFY(below.green() > below.red() && below.red() > below.blue() + 60); // chartreuse
    QVERIFY(left.red() < 60 && left.green() > 200 && left.blue() > 200); // cyan
    // The hue 0.75 is half red, no green and full blue.
    QVERIFY(above.blue() > above.red() && above.red() > above.green() + 60); // violet
    const QColor centre = image.pixelColor(100, 100);
    QVERIFY(centre.red() > 245 && centre.green() > 245 && centre.blue() > 245);
}

void TestHueColorWheel::accessibility()
{
    HueColorWheel wheel;
    // Asks through Qt's accessibility layer, so the test sees what an assistive tool would be
    // told. The wheel needn't be shown for it.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&wheel);
    QCOMPARE(element->text(QAccessible::Name), u"Colour wheel"_s);
    QCOMPARE(element->role(), QAccessible::ColorChooser);
}

void TestHueColorWheel::keyboard_data()
{
    QTest::addColumn<std::optional<XY>>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<std::optional<XY>>("result"); // none: the key is left to others
    const std::optional<XY> none;
    const XY halfBelow = HueColor::xy(RGB::fromHSV(0.25, 0.5, 1)).xy;
    // Each arrow moves the knob a twentieth of the radius the way it points on screen.
    QTest::newRow("from no colour, right: from the centre towards red")
        << none << int(Qt::Key_Right) << std::optional(reported(0, 0.05));
    QTest::newRow("down: a quarter turn") << none << int(Qt::Key_Down) << std::optional(reported(0.25, 0.05));
    QTest::newRow("left: half a turn") << none << int(Qt::Key_Left) << std::optional(reported(0.5, 0.05));
    QTest::newRow("up: three quarters") << none << int(Qt::Key_Up) << std::optional(reported(0.75, 0.05));
    // In units of the radius the knob goes from (0, 0.5) to (0.05, 0.5). That is a hue of about
    // 0.234 turns and a saturation of about 0.502, so one arrow key changes both.
    QTest::newRow("from a colour half way down, right")
        << std::optional(halfBelow) << int(Qt::Key_Right)
        << std::optional(reported(std::atan2(0.5, 0.05) / (2 * M_PI), std::hypot(0.5, 0.05)));
    // Upwards leads straight to the centre: 0.5 - 0.05 = 0.45, with the hue unchanged.
    QTest::newRow("from a colour half way down, up: less saturated")
        << std::optional(halfBelow) << int(Qt::Key_Up) << std::optional(reported(0.25, 0.45));
    // The step would reach 1.05 and is held at the rim. The colour is reported even though the
    // knob stays where it was.
    QTest::newRow("beyond the rim stays on it")
        << std::optional(xyOfHue(0)) << int(Qt::Key_Right) << std::optional(reported(0, 1));
    QTest::newRow("page keys: the wheel has no range") << none << int(Qt::Key_PageUp) << none;
    QTest::newRow("other keys") << std::optional(halfBelow) << int(Qt::Key_Space) << none;
}

void TestHueColorWheel::keyboard()
{
    QFETCH(std::optional<XY>, start);
    QFETCH(int, key);
    QFETCH(std::optional<XY>, result);

    HueColorWheel wheel;
    wheel.resize(200, 200);
    wheel.setXY(start);
    QCOMPARE(wheel.focusPolicy(), Qt::StrongFocus);
    QList<XY> seenInSlot;
    connect(&wheel, &HueColorWheel::xyEdited, this, [&](const XY &) { seenInSlot.append(*wheel.xy()); });
    QSignalSpy edited(&wheel, &HueColorWheel::xyEdited);
    QTest::keyClick(&wheel, Qt::Key(key));
    // An unused key must neither send a signal nor change the colour, including the case of no
    // colour at all.
    if (!result) {
        QCOMPARE(edited.count(), 0);
        QCOMPARE(wheel.xy(), start);
        return;
    }
    QCOMPARE(edited.count(), 1);
    const XY xy = edited.at(0).at(0).value<XY>();
    QVERIFY2(near(xy, *result), qPrintable(u"%1, %2"_s.arg(xy.x).arg(xy.y)));
    QCOMPARE(seenInSlot, QList<XY> { xy });
}

void TestHueColorWheel::keysMoveTheSelectedOrFirstMarker()
{
    HueColorWheel wheel;
    wheel.resize(200, 200);
    const XY halfBelow = HueColor::xy(RGB::fromHSV(0.25, 0.5, 1)).xy;
    wheel.setMarkers(
        { { .id = u"a"_s, .xy = halfBelow, .label = {} }, { .id = u"b"_s, .xy = xyOfHue(0), .label = {} } });
    QStringList calls;
    QList<XY> moves;
    connect(&wheel, &HueColorWheel::markerSelected, this, [&](const QString &id) { calls.append(u"select "_s + id); });
    connect(&wheel, &HueColorWheel::markerMoved, this, [&](const QString &id, const XY &xy) {
        calls.append(u"move "_s + id);
        moves.append(xy);
    });

    // Nothing selected: the first marker is selected, then moved, as a drag would.
    QTest::keyClick(&wheel, Qt::Key_Up);
    // The order counts: a listener learns which marker is meant before it is told to move it.
    QCOMPARE(calls, (QStringList { u"select a"_s, u"move a"_s }));
    QVERIFY(near(moves.last(), reported(0.25, 0.45)));

    wheel.setSelection(u"b"_s);
    // Marker b sits on the rim to the right, so a step to the left takes its saturation from 1 to
    // 0.95.
    QTest::keyClick(&wheel, Qt::Key_Left);
    // mid(2) skips the two calls of the first key. No new select may appear, as a selection was
    // already there.
    QCOMPARE(calls.mid(2), (QStringList { u"move b"_s }));
    QVERIFY(near(moves.last(), reported(0, 0.95)));

    wheel.setSelection(u"gone"_s); // a selection without a marker moves from the centre
    QTest::keyClick(&wheel, Qt::Key_Down);
    QCOMPARE(calls.mid(3), (QStringList { u"move gone"_s }));
    // One step down from the centre: a quarter turn at a saturation of 0.05.
    QVERIFY(near(moves.last(), reported(0.25, 0.05)));
}

void TestHueColorWheel::shot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *row = new QHBoxLayout(&sheet);
    auto *single = new HueColorWheel(&sheet);
    single->setXY(HueColor::xy(RGB { 1, 0.6, 0.1 }).xy);
    auto *markers = new HueColorWheel(&sheet);
    markers->setMarkers({ { .id = u"1"_s, .xy = xyOfHue(0.02), .label = u"1"_s },
        { .id = u"2"_s, .xy = HueColor::xy(RGB::fromHSV(0.3, 0.6, 1)).xy, .label = u"2"_s },
        { .id = u"3"_s, .xy = xyOfHue(0.62), .label = u"3"_s } });
    markers->setSelection(u"2"_s);
    // Gets neither a colour nor markers, so the picture also has an empty wheel next to the other
    // two.
    auto *bare = new HueColorWheel(&sheet);
    for (HueColorWheel *wheel : { single, markers, bare }) {
        wheel->setFixedSize(220, 220);
        row->addWidget(wheel);
    }
    sheet.show();
    saveShot(sheet, u"color-wheel"_s);
}

VRK_TEST_MAIN(TestHueColorWheel)
#include "TestHueColorWheel.moc"
