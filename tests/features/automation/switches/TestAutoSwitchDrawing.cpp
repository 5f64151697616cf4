/*
 * Checks the switch pictures on two levels: the free functions that compute sizes, key frames,
 * quadrants, dots, dial angles and ripple values, and the AutoSwitchDrawing widget that shows
 * them. Expected values are literal numbers in natural coordinates, and the widget tests apply a
 * scale on top. A widget gets its model and button numbers first, then states, selection or rotary
 * report, and is read back through its size hint, keys, accessible texts and tapped signal.
 * Presses are told apart by their serial, so the tests choose serials deliberately. The last test
 * compares nothing and only saves one picture per switch shape.
 */
#include <QSignalSpy>
#include <QTest>

#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/switches/AutoSwitchPictures.h"
#include "symbols/SymbolTable.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::SwitchModel;
using Shape = SwitchModel::Shape;

namespace switchdrawingtest
{

// "button x y w h" per key, in the picture's natural coordinates.
QStringList keyLines(const AutoSwitchPicture &picture)
{
    // Frames become text with three decimals, so computed positions such as 112.513 compare
    // without floating point noise and a failing row shows readable values. The list keeps the
    // picture's key order, so a wrong order fails as well.
    QStringList lines;
    for (const AutoSwitchKey &key : picture.keys) {
        const QRectF f = key.frame;
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(key.button)
                     .arg(f.x(), 0, 'f', 3)
                     .arg(f.y(), 0, 'f', 3)
                     .arg(f.width(), 0, 'f', 3)
                     .arg(f.height(), 0, 'f', 3);
    }
    return lines;
}

SwitchModel modelOf(const char *modelID, int buttons)
{
    return SwitchModel::forModel(std::string(modelID), buttons);
}

// The serial is what marks a press as new: the ripple test passes 5, then 6 for a further press,
// then 6 again for the same one. An empty event stands for a press whose kind is not known.
AutoButtonPress press(std::optional<ButtonEventKind> event, std::int64_t serial)
{
    return AutoButtonPress { .event = event, .rawEvent = {}, .date = {}, .serial = serial };
}

}

using namespace switchdrawingtest;

// Qt Test stores data columns as QVariant, so addColumn and QFETCH need these types declared as
// metatypes. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::optional<ButtonEventKind>)

// The switch pictures: their frames and key tables, the key states, the dial and the keys' hit tests.
class TestAutoSwitchDrawing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data, which fills its rows
    // first. Renaming only one of the two breaks the pair.
    void naturalSizes_data();
    void naturalSizes();
    void keyTables_data();
    void keyTables();
    void quadrantsFillTheDisc();
    void dotRows();
    void pressStates_data();
    void pressStates();
    void dialTurnsFromItsKeptAngle();
    void ripple();
    void rippleAtEachFurtherPress();
    void keysHitOnTheirShapes();
    void drawn();
};

void TestAutoSwitchDrawing::naturalSizes_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("dimmer") << Shape::dimmer << 4 << QSizeF(147, 241);
    QTest::newRow("second dimmer") << Shape::dimmerV2 << 4 << QSizeF(168, 262);
    QTest::newRow("smart button") << Shape::smartButton << 1 << QSizeF(168, 168);
    QTest::newRow("tap") << Shape::tap << 4 << QSizeF(160, 160);
    QTest::newRow("tap dial") << Shape::tapDial << 4 << QSizeF(168, 168);
    QTest::newRow("wall module") << Shape::wallModule << 2 << QSizeF(168, 168);
    // Generic keys stand two to a row and each further row adds 62: three buttons need two rows,
    // 132 + 62 = 194, and eight need four, 132 + 3 × 62 = 318. No buttons still take the height of
    // one row.
    QTest::newRow("generic, none") << Shape::generic << 0 << QSizeF(168, 132);
    QTest::newRow("generic, 2") << Shape::generic << 2 << QSizeF(168, 132);
    QTest::newRow("generic, 3") << Shape::generic << 3 << QSizeF(168, 194);
    QTest::newRow("generic, 8") << Shape::generic << 8 << QSizeF(168, 318);
}

void TestAutoSwitchDrawing::naturalSizes()
{
    QFETCH(Shape, shape);
    QFETCH(int, buttons);
    QFETCH(QSizeF, size);
    // The size is checked by two routes that must agree: from the button count alone, and from the
    // picture built with the actual numbers.
    QCOMPARE(autoSwitchNaturalSize(shape, buttons), size);
    std::vector<int> numbers;
    for (int i = 1; i <= buttons; ++i) {
        numbers.push_back(i);
    }
    QCOMPARE(autoSwitchPicture(shape, numbers).size, size);

    // The widget takes the scaled picture's room, rounded up to whole points.
    AutoSwitchDrawing drawing;
    // Only the shape is set here, so the row's shape is used directly without going through a
    // model ID.
    SwitchModel model;
    model.shape = shape;
    drawing.setModel(model, numbers);
    drawing.setScale(0.85);
    // For the 168 × 132 picture this is 142.8 × 112.2, so the hint is 143 × 113. Rounding down
    // would cut off the picture's last fraction of a point.
    QCOMPARE(drawing.sizeHint(), QSize(int(std::ceil(size.width() * 0.85)), int(std::ceil(size.height() * 0.85))));
}

// Several rows pass numbers that do not fit the shape, to pin down who decides the keys. The
// dimmers, smart button, tap and tap dial have fixed keys and ignore the list: the dimmer given {
// 7 } still has 1 to 4. The wall module and the generic switch take their numbers and order from
// the list.
void TestAutoSwitchDrawing::keyTables_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<std::vector<int>>("buttons");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("dimmer: four keys filling the body") << Shape::dimmer << std::vector<int> { 7 }
                                                       << QStringList { u"1 36.500 24.000 74.000 57.000"_s,
                                                              u"2 36.500 81.000 74.000 39.500"_s,
                                                              u"3 36.500 120.500 74.000 39.500"_s,
                                                              u"4 36.500 160.000 74.000 57.000"_s };
    QTest::newRow("second dimmer") << Shape::dimmerV2 << std::vector<int> {}
                                   << QStringList { u"1 46.000 34.500 76.000 84.000"_s, u"2 46.000 118.500 76.000 33.000"_s,
                                          u"3 46.000 151.500 76.000 33.000"_s, u"4 46.000 184.500 76.000 43.000"_s };
    QTest::newRow("smart button") << Shape::smartButton << std::vector<int> { 1, 2 }
                                  << QStringList { u"1 50.500 50.500 67.000 67.000"_s };
    // Small keys 50 from a point 6 below the centre, 52 degrees apart from -8 degrees.
    QTest::newRow("tap") << Shape::tap << std::vector<int> {}
                         << QStringList { u"1 22.000 20.000 92.000 92.000"_s, u"2 112.513 62.041 34.000 34.000"_s,
                                u"3 98.967 103.733 34.000 34.000"_s, u"4 57.774 118.726 34.000 34.000"_s };
    // All four keys share one 108 × 108 frame, centred in 168 with 30 on each side. The frame
    // alone therefore cannot tell which key a point belongs to; the quadrant paths do that.
    QTest::newRow("tap dial: four quarters of one field")
        << Shape::tapDial << std::vector<int> { 9 }
        << QStringList { u"1 30.000 30.000 108.000 108.000"_s, u"2 30.000 30.000 108.000 108.000"_s,
               u"3 30.000 30.000 108.000 108.000"_s, u"4 30.000 30.000 108.000 108.000"_s };
    // An empty list gives the wall module keys 1 and 2: 24 + 56 + 8 + 56 + 24 = 168.
    QTest::newRow("wall module without buttons") << Shape::wallModule << std::vector<int> {}
                                                 << QStringList { u"1 24.000 28.000 56.000 112.000"_s,
                                                        u"2 88.000 28.000 56.000 112.000"_s };
    // A single button gets a wider key of 96, centred with 36 on each side, and keeps its own
    // number 5.
    QTest::newRow("wall module, one") << Shape::wallModule << std::vector<int> { 5 }
                                      << QStringList { u"5 36.000 28.000 96.000 112.000"_s };
    // The row keeps its key width of 56 and gap of 8 instead of shrinking: three keys take 3 × 56
    // + 2 × 8 = 184, so they start at (168 - 184) / 2 = -8 and end at 176, past the 168 wide
    // picture.
    QTest::newRow("wall module, three past the plate")
        << Shape::wallModule << std::vector<int> { 2, 1, 3 }
        << QStringList { u"2 -8.000 28.000 56.000 112.000"_s, u"1 56.000 28.000 56.000 112.000"_s,
               u"3 120.000 28.000 56.000 112.000"_s };
    // Unlike the wall module, the generic switch has no default keys for an empty list.
    QTest::newRow("generic, none") << Shape::generic << std::vector<int> {} << QStringList {};
    // The columns start at 26 and 90, that is 52 of key plus 12 of gap. A lone last key stays in
    // the left column instead of being centred, and its row lies 62 lower.
    QTest::newRow("generic, three in two rows")
        << Shape::generic << std::vector<int> { 2, 1, 3 }
        << QStringList { u"2 26.000 40.000 52.000 52.000"_s, u"1 90.000 40.000 52.000 52.000"_s,
               u"3 26.000 102.000 52.000 52.000"_s };
}

void TestAutoSwitchDrawing::keyTables()
{
    QFETCH(Shape, shape);
    QFETCH(std::vector<int>, buttons);
    QFETCH(QStringList, keys);
    const AutoSwitchPicture picture = autoSwitchPicture(shape, buttons);
    QCOMPARE(keyLines(picture), keys);
    // A symbol label must name an entry of the symbol table. A misspelled name fails here with the
    // label as its message.
    const auto table = symbolTable();
    for (const AutoSwitchKey &key : picture.keys) {
        if (key.label.kind == AutoKeyLabel::Kind::symbol) {
            QVERIFY2(std::any_of(table.begin(), table.end(),
                         [&](const SymbolFileEntry &entry) { return symbolTableText(entry.name) == key.label.text; }),
                qPrintable(key.label.text));
        }
    }
    if (picture.body) {
        // The dimmers' key columns cover their bodies exactly.
        if (shape == Shape::dimmer || shape == Shape::dimmerV2) {
            // A null rectangle adds nothing to a union, so this ends as the bounds of all keys:
            // for the dimmer 74 × 193 at (36.5, 24).
            QRectF keysTogether;
            for (const AutoSwitchKey &key : picture.keys) {
                keysTogether |= key.frame;
            }
            QCOMPARE(keysTogether, *picture.body);
        }
    }
}

void TestAutoSwitchDrawing::quadrantsFillTheDisc()
{
    // Index 1 in 100 × 60: the quarter of radius 30 about (50, 30) between the upward and the rightward radius.
    const QPainterPath topRight = autoQuadrantPath(1, QRectF(0, 0, 100, 60));
    QVERIFY(topRight.contains(QPointF(65, 20)));
    QVERIFY(!topRight.contains(QPointF(35, 20)));
    QVERIFY(!topRight.contains(QPointF(65, 40)));
    QVERIFY(!topRight.contains(QPointF(75, 8))); // beyond the radius
    // Indexes outside 0 to 3 give an empty path, which contains no point.
    QVERIFY(autoQuadrantPath(4, QRectF(0, 0, 10, 10)).isEmpty());
    QVERIFY(autoQuadrantPath(-1, QRectF(0, 0, 10, 10)).isEmpty());

    // Every point of the disc in exactly one quarter, none outside it.
    const QRectF rect(0, 0, 108, 108);
    // The centre is (54, 54). The grid steps by 7 from 1.5 and 2.5, so its nearest lines are x =
    // 50.5 and 57.5, y = 51.5 and 58.5. No sample falls on a dividing radius, where two quarters
    // meet and the count could be ambiguous.
    const QPointF c = rect.center();
    for (double x = 1.5; x < 108; x += 7) {
        for (double y = 2.5; y < 108; y += 7) {
            const QPointF point(x, y);
            int holding = 0;
            for (int index = 0; index < 4; ++index) {
                holding += autoQuadrantPath(index, rect).contains(point) ? 1 : 0;
            }
            // The radius is 54. Points between 53 and 55 are left out, because the path's arc is
            // made of curves that only approximate a circle.
            const double distance = std::hypot(x - c.x(), y - c.y());
            if (distance < 53) {
                QCOMPARE(holding, 1);
            } else if (distance > 55) {
                QCOMPARE(holding, 0);
            }
        }
    }
    // The quarters by index: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    QVERIFY(autoQuadrantPath(0, rect).contains(c + QPointF(-20, -20)));
    QVERIFY(autoQuadrantPath(2, rect).contains(c + QPointF(-20, 20)));
    QVERIFY(autoQuadrantPath(3, rect).contains(c + QPointF(20, 20)));
}

void TestAutoSwitchDrawing::dotRows()
{
    // Measures from the first dot's left edge to the last one's right edge, so it relies on the
    // dots running left to right. The empty case is caught first because front() and back() need
    // an element.
    const auto width = [](const std::vector<QRectF> &dots) {
        return dots.empty() ? 0.0 : dots.back().right() - dots.front().left();
    };
    const std::vector<QRectF> four = autoDotRects(QPointF(50, 20), 4, 4);
    QCOMPARE(four.size(), std::size_t(4));
    QCOMPARE(width(four), 26.8); // 4 × 4 + 3 × 3.6
    QCOMPARE((four.front().left() + four.back().right()) / 2, 50.0);
    QCOMPARE(four.front().center().y(), 20.0);
    // A count of zero or less still gives one dot.
    QCOMPARE(autoDotRects(QPointF(0, 0), 0, 3).size(), std::size_t(1));
    QCOMPARE(autoDotRects(QPointF(0, 0), -2, 3).size(), std::size_t(1));
}

// A key counts as down for the initial press, the hold and the long press, and as up after any of
// the releases. Long press and long release share one text, so only the down state tells them
// apart.
void TestAutoSwitchDrawing::pressStates_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<std::optional<ButtonEventKind>>("event");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("value");
    QTest::newRow("initial press") << true << std::optional(ButtonEventKind::initialPress) << true << u"Press (instant)"_s;
    QTest::newRow("hold") << true << std::optional(ButtonEventKind::repeat) << true << u"Hold"_s;
    QTest::newRow("short release") << true << std::optional(ButtonEventKind::shortRelease) << false << u"Press"_s;
    QTest::newRow("long press") << true << std::optional(ButtonEventKind::longPress) << true << u"Long press"_s;
    QTest::newRow("long release") << true << std::optional(ButtonEventKind::longRelease) << false << u"Long press"_s;
    QTest::newRow("double press") << true << std::optional(ButtonEventKind::doubleShortRelease) << false
                                  << u"Double press"_s;
    // Here a press exists but its kind is unknown, while in the next row there is no press at all.
    // Both must leave the key up and without text.
    QTest::newRow("unknown kind") << true << std::optional<ButtonEventKind>() << false << u""_s;
    QTest::newRow("no press") << false << std::optional<ButtonEventKind>() << false << u""_s;
}

void TestAutoSwitchDrawing::pressStates()
{
    QFETCH(bool, pressed);
    QFETCH(std::optional<ButtonEventKind>, event);
    QFETCH(bool, down);
    QFETCH(QString, value);
    const std::optional<AutoButtonPress> state = pressed ? std::optional(press(event, 5)) : std::nullopt;
    QCOMPARE(autoKeyIsDown(state), down);
    QCOMPARE(autoKeyAccessibleValue(state), value);

    // The key says it: the model's label and " button", the press as its description.
    AutoSwitchDrawing drawing;
    drawing.setModel(modelOf("RWL021", 4), { 1, 2, 3, 4 });
    if (pressed) {
        drawing.setStates({ { 3, *state } });
    }
    QCOMPARE(drawing.key(3)->accessibleName(), QStringLiteral("Dimmer button"));
    QCOMPARE(drawing.key(3)->accessibleDescription(), value);
    // The state belongs to button 3 alone, so its neighbour must stay without a description.
    QCOMPARE(drawing.key(2)->accessibleDescription(), QString());
}

void TestAutoSwitchDrawing::dialTurnsFromItsKeptAngle()
{
    // Each new report turns the ring 12 degrees its way from where it stood, however high the screen's count.
    struct Step
    {
        std::optional<AutoRotary> rotary;
        double angle;
    };
    // The first report after none already counts as one turn, even with a count of 7. The jump
    // from 8 to 1000 is also a single turn, back from 24 to 12. Losing the report returns the ring
    // to 0, and the angle may go below zero.
    const std::vector<Step> steps {
        { std::nullopt, 0 },
        { AutoRotary { 7, true }, 12 },
        { AutoRotary { 8, true }, 24 },
        { AutoRotary { 8, true }, 24 }, // the same report again
        { AutoRotary { 1000, false }, 12 },
        { AutoRotary { 1001, false }, 0 },
        { AutoRotary { 1002, false }, -12 },
        { std::nullopt, 0 },
        { AutoRotary { 1003, true }, 12 },
    };
    AutoSwitchDrawing drawing;
    drawing.setModel(modelOf("RDM002", 4), { 1, 2, 3, 4 });
    double kept = 0;
    std::optional<AutoRotary> before;
    for (const Step &step : steps) {
        // The free function gets the kept angle and the previous report from this loop, while the
        // widget keeps its own. Setting before ahead of this call would make every report look
        // like a repeat.
        kept = autoDialAngle(kept, before, step.rotary);
        before = step.rotary;
        drawing.setRotary(step.rotary);
        QCOMPARE(kept, step.angle);
        QCOMPARE(drawing.dialAngle(), step.angle);
    }
}

void TestAutoSwitchDrawing::ripple()
{
    // Outside the ripple's time the result is the default value, both before it starts and at
    // 0.56. In between the opacity falls from 0.9 to nearly nothing while the scale grows; 0.285
    // is the midpoint of 0.01 and 0.56.
    QCOMPARE(autoRippleAt(-1), AutoRippleValue {});
    QCOMPARE(autoRippleAt(0.01).opacity, 0.9);
    QCOMPARE(autoRippleAt(0.01).scale, 1.0);
    QCOMPARE(autoRippleAt(0.285).scale, 1.09);
    QVERIFY(autoRippleAt(0.5).opacity < 0.05 && autoRippleAt(0.5).scale > 1.17);
    QCOMPARE(autoRippleAt(0.56), AutoRippleValue {});
}

void TestAutoSwitchDrawing::rippleAtEachFurtherPress()
{
    AutoSwitchDrawing drawing;
    drawing.setModel(modelOf("RWL021", 4), { 1, 2, 3, 4 });
    // A first press has nothing to ripple from; the release that follows ripples, the other keys stay still.
    drawing.setStates({ { 3, press(ButtonEventKind::initialPress, 5) } });
    QVERIFY(!drawing.isRippling(3));
    drawing.setStates({ { 3, press(ButtonEventKind::shortRelease, 6) } });
    QVERIFY(drawing.isRippling(3));
    QVERIFY(!drawing.isRippling(2));
    // The same press again is no new press; once the press is cleared the key is at rest.
    drawing.setStates({ { 3, press(ButtonEventKind::shortRelease, 6) }, { 9, press(ButtonEventKind::initialPress, 7) } });
    // The ripple begun by serial 6 is still running, and setting the same serial again does not
    // end it. The state for button 9, which this model has no key for, does not disturb key 3.
    QVERIFY(drawing.isRippling(3));
    drawing.setStates({});
    QVERIFY(!drawing.isRippling(3));
    QCOMPARE(drawing.key(3)->accessibleDescription(), QString());
}

void TestAutoSwitchDrawing::keysHitOnTheirShapes()
{
    AutoSwitchDrawing dial;
    dial.setModel(modelOf("RDM002", 4), { 1, 2, 3, 4 });
    // The widget gets exactly its hinted size, 168 × 168, so the picture's centre lies at (84, 84)
    // and the click offsets below are natural coordinates.
    dial.resize(dial.sizeHint());
    dial.show();
    QSignalSpy taps(&dial, &AutoSwitchDrawing::tapped);
    const QPoint centre(84, 84);
    QTest::mouseClick(&dial, Qt::LeftButton, {}, centre + QPoint(25, -25)); // top right: button 2
    QTest::mouseClick(&dial, Qt::LeftButton, {}, centre + QPoint(-25, 25)); // bottom left: button 3
    QTest::mouseClick(&dial, Qt::LeftButton, {}, centre + QPoint(0, -62)); // the ring
    QTest::mouseClick(&dial, Qt::LeftButton, {}, QPoint(4, 4)); // the plate
    QTest::mouseClick(&dial, Qt::LeftButton, {}, centre + QPoint(45, 45)); // inside the square, outside the field
    // The field has a radius of 54. The first two clicks lie about 35 from the centre and count;
    // the ring click at 62 and the corner click at about 64 lie outside and must send nothing.
    QCOMPARE(taps.count(), 2);
    QCOMPARE(taps.at(0).at(0).toInt(), 2);
    QCOMPARE(taps.at(1).at(0).toInt(), 3);

    // The second dimmer's rocker outline takes no clicks: the brightness key beneath gets them.
    AutoSwitchDrawing dimmer;
    dimmer.setModel(modelOf("RWL022", 4), { 1, 2, 3, 4 });
    // The scale has to be set before the size hint is read, as the hint depends on it.
    dimmer.setScale(1.3);
    dimmer.resize(dimmer.sizeHint());
    dimmer.show();
    QSignalSpy dimmerTaps(&dimmer, &AutoSwitchDrawing::tapped);
    // Points are given in natural coordinates and scaled to the widget: (51.2, 125) lies in key
    // 2's frame, which spans y 118.5 to 151.5, and (84, 182.5) lies in key 3's, which ends at
    // 184.5.
    QTest::mouseClick(&dimmer, Qt::LeftButton, {}, QPointF(QPointF(51.2, 125) * 1.3).toPoint());
    QTest::mouseClick(&dimmer, Qt::LeftButton, {}, QPointF(QPointF(84, 182.5) * 1.3).toPoint());
    QCOMPARE(dimmerTaps.count(), 2);
    QCOMPARE(dimmerTaps.at(0).at(0).toInt(), 2);
    QCOMPARE(dimmerTaps.at(1).at(0).toInt(), 3);
}

void TestAutoSwitchDrawing::drawn()
{
    struct Shot
    {
        const char *name;
        const char *model;
        std::vector<int> buttons;
        std::map<int, AutoButtonPress> states;
        std::optional<int> selected;
        std::optional<AutoRotary> rotary;
    };
    const std::vector<Shot> shots {
        { "dimmer", "RWL021", { 1, 2, 3, 4 }, { { 1, press(ButtonEventKind::initialPress, 1) } }, 4, std::nullopt },
        { "dimmer-v2", "RWL022", { 1, 2, 3, 4 }, { { 2, press(ButtonEventKind::repeat, 1) } }, 1, std::nullopt },
        { "smart-button", "ROM001", { 1 }, { { 1, press(ButtonEventKind::initialPress, 1) } }, std::nullopt,
            std::nullopt },
        { "tap", "ZGPSWITCH", { 1, 2, 3, 4 }, { { 3, press(ButtonEventKind::initialPress, 1) } }, 1, std::nullopt },
        { "tap-dial", "RDM002", { 1, 2, 3, 4 }, { { 2, press(ButtonEventKind::longPress, 1) } }, 3,
            AutoRotary { 3, true } },
        { "wall-module", "RDM001", { 1, 2 }, { { 2, press(ButtonEventKind::initialPress, 1) } }, 1, std::nullopt },
        { "generic", "XYZ", { 1, 2, 3 }, { { 3, press(ButtonEventKind::initialPress, 1) } }, 1, std::nullopt },
    };
    // Each shot shows a pressed key, and where one is selected it is a different key, so both
    // looks appear in one picture.
    for (const Shot &shot : shots) {
        AutoSwitchDrawing drawing;
        drawing.setModel(modelOf(shot.model, int(shot.buttons.size())), shot.buttons);
        drawing.setStates(shot.states);
        drawing.setSelected(shot.selected);
        drawing.setRotary(shot.rotary);
        drawing.setScale(1.3);
        // The widget is made 24 larger each way than its hint, so the shots also show how the
        // picture sits in spare room.
        drawing.resize(drawing.sizeHint() + QSize(24, 24));
        drawing.show();
        QTest::qWait(200); // the held-down tint eases in over 0.12 s
        vrktest::saveShot(drawing, QStringLiteral("switch-drawing-") + QLatin1StringView(shot.name));
    }
}

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
VRK_TEST_MAIN(TestAutoSwitchDrawing)
#include "TestAutoSwitchDrawing.moc"
