/*
 * Checks the gamut chart from its parts up to the whole widget. The first tests call the renderer
 * and the coordinate functions directly and compare pixels and points with values worked out here.
 * Later ones drive a GamutChart with mouse and key events and record its signals, using the same
 * coordinate functions to predict what a position should report. The image arrives some time after
 * the widget is shown, so tests that need it run the event loop until it is there.
 */
#include <QColorSpace>
#include <QSignalSpy>
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "shared/GamutChart.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::Gamut;
using pellanor::XY;
using vantrelisk::GamutChart;
using vantrelisk::GamutChartRanges;

namespace HueColor = pellanor::HueColor;

class TestGamutChart : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void imageMatchesTheSamples();
    void edgesAndCornersAreColoured();
    void rangesWithoutHeightRenderNothing_data();
    void rangesWithoutHeightRenderNothing();
    void chartCoordinates_data();
    void chartCoordinates();
    void chartKeepsItsAspect();
    void locusRunsFrom1700To9950();
    void imageOncePerDistinctGamut();
    void dragWritesClampedValues();
    void pressBesideTheChartDoesNothing();
    void keyboard_data();
    void keyboard();
    void roundedFrame();
    void shot();
};

void TestGamutChart::imageMatchesTheSamples()
{
    const std::optional<QImage> image = GamutChart::render(HueColor::gamutC);
    QVERIFY(image);
    // The default ranges, 0.75 by 0.85, come out at 400 pixels per unit in both directions.
    QCOMPARE(image->size(), QSize(300, 340));
    QCOMPARE(image->pixelColor(0, 0), QColor(Qt::transparent)); // (0, 0.85) is outside every bridge gamut
    QVERIFY(image->colorSpace() == QColorSpace(QColorSpace::SRgb));

    // Each pixel samples its top-left corner and truncates its channels, as the bytes show.
    int truncatedSomewhere = 0;
    // The steps of 37 and 29 give 9 rows and 10 columns, spread over the image so that samples
    // fall both inside and outside the gamut.
    for (int j = 20; j < 340; j += 37) {
        for (int i = 10; i < 300; i += 29) {
            // Row 0 is the largest y, so y falls as j grows. Pixel (126, 205) stands for x 0.315
            // and y 0.3375.
            const XY sample { .x = 0 + 0.75 * i / 300, .y = 0.85 - 0.85 * j / 340 };
            // Four bytes a pixel, in the order red, green, blue, alpha.
            const uchar *pixel = image->constScanLine(j) + 4 * i;
            if (!HueColor::isInside(sample, HueColor::gamutC)) {
                QCOMPARE(pixel[3], uchar(0));
                continue;
            }
            const pellanor::RGB rgb = HueColor::rgb(sample, 1, true);
            QCOMPARE(pixel[0], uchar(int(rgb.r * 255)));
            QCOMPARE(pixel[1], uchar(int(rgb.g * 255)));
            QCOMPARE(pixel[2], uchar(int(rgb.b * 255)));
            QCOMPARE(pixel[3], uchar(255));
            // Counts samples where rounding would give another green byte: 0.5 * 255 is 127.5,
            // which truncates to 127 and rounds to 128. Without at least one such sample the
            // comparisons above could not tell the two apart.
            truncatedSomewhere += std::round(rgb.g * 255) != std::floor(rgb.g * 255);
        }
    }
    QVERIFY(truncatedSomewhere > 0); // rounding would have shown
}

void TestGamutChart::edgesAndCornersAreColoured()
{
    // A triangle with a corner on the first sample and edges along the top row and the left column.
    const Gamut corner { .red = { .x = 0, .y = 0.85 }, .green = { .x = 0.3, .y = 0.85 }, .blue = { .x = 0, .y = 0.5 } };
    const std::optional<QImage> image = GamutChart::render(corner);
    QVERIFY(image);
    // All four samples lie exactly on the outline, which counts as inside. Column 120 is x = 0.75
    // * 120 / 300 = 0.3, the green corner itself.
    for (const QPoint p : { QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(120, 0) }) {
        QCOMPARE(image->constScanLine(p.y())[4 * p.x() + 3], uchar(255));
    }
    QCOMPARE(image->constScanLine(0)[4 * 121 + 3], uchar(0)); // x = 0.3025, past the green corner
}

void TestGamutChart::rangesWithoutHeightRenderNothing_data()
{
    QTest::addColumn<GamutChartRanges>("ranges");
    QTest::newRow("x range of zero width") << GamutChartRanges { .xMin = 0.3, .xMax = 0.3, .yMin = 0, .yMax = 0.85 };
    // At the 400 pixels per unit of the default image, a height of 0.001 is 0.4 of a pixel.
    QTest::newRow("y range below a pixel") << GamutChartRanges { .xMin = 0, .xMax = 0.75, .yMin = 0.5, .yMax = 0.501 };
    // The height comes out negative, which must give no image rather than a flipped one.
    QTest::newRow("reversed y range") << GamutChartRanges { .xMin = 0, .xMax = 0.75, .yMin = 0.85, .yMax = 0 };
}

void TestGamutChart::rangesWithoutHeightRenderNothing()
{
    QFETCH(GamutChartRanges, ranges);
    QVERIFY(!GamutChart::render(HueColor::gamutC, ranges));
}

void TestGamutChart::chartCoordinates_data()
{
    QTest::addColumn<XY>("xy");
    QTest::addColumn<QPointF>("point"); // chart 150 by 170
    QTest::newRow("top-left corner") << XY { .x = 0, .y = 0.85 } << QPointF(0, 0);
    QTest::newRow("bottom-right corner") << XY { .x = 0.75, .y = 0 } << QPointF(150, 170);
    // At this size one unit is 200 pixels: 0.375 * 200 = 75 across and (0.85 - 0.65) * 200 = 40
    // down.
    QTest::newRow("y grows upwards") << XY { .x = 0.375, .y = 0.65 } << QPointF(75, 40);
    // Neither direction clamps. A drag off the chart relies on this to reach the gamut clamp with
    // its real position.
    QTest::newRow("outside the ranges") << XY { .x = 0.9, .y = -0.085 } << QPointF(180, 187);
}

void TestGamutChart::chartCoordinates()
{
    QFETCH(XY, xy);
    QFETCH(QPointF, point);
    const QPointF p = vantrelisk::gamutChartPoint(xy, QSizeF(150, 170));
    // Compared by distance with a small tolerance, since the scaling is done in floating point.
    QVERIFY(QLineF(p, point).length() < 1e-9);
    const XY back = vantrelisk::gamutChartXY(point, QSizeF(150, 170));
    QVERIFY(std::abs(back.x - xy.x) < 1e-12 && std::abs(back.y - xy.y) < 1e-12);
}

void TestGamutChart::chartKeepsItsAspect()
{
    QCOMPARE(vantrelisk::gamutChartSize(QSizeF(300, 340)), QSizeF(300, 340));
    // The width is the limit here: 150 * 340 / 300 = 170. In the wide case below, the height of
    // 170 is the limit and gives back a width of 150.
    const QSizeF tall = vantrelisk::gamutChartSize(QSizeF(150, 400));
    QCOMPARE(tall.width(), 150.0);
    QVERIFY(std::abs(tall.height() - 170) < 1e-9);
    const QSizeF wide = vantrelisk::gamutChartSize(QSizeF(600, 170));
    QVERIFY(std::abs(wide.width() - 150) < 1e-9);
    QCOMPARE(wide.height(), 170.0);
}

void TestGamutChart::locusRunsFrom1700To9950()
{
    const std::vector<XY> locus = vantrelisk::planckianLocus();
    // 56 points fit steps of 150 K, as 1700 + 55 * 150 = 9950.
    QCOMPARE(locus.size(), std::size_t(56));
    QCOMPARE(locus.front(), HueColor::xyFromKelvin(1700));
    QCOMPARE(locus.back(), HueColor::xyFromKelvin(9950));
}

void TestGamutChart::imageOncePerDistinctGamut()
{
    GamutChart chart;
    chart.resize(150, 170);
    QSignalSpy rendered(&chart, &GamutChart::imageRendered);
    chart.show();
    // Checked before the event loop runs again, so show() must not wait for the image.
    QVERIFY(!chart.hasImage()); // the first frame has only outline, locus and marker
    QTRY_COMPARE(rendered.count(), 1);
    QVERIFY(chart.hasImage());

    // No gamut was set before this, so the line also shows that a new chart starts with gamut C.
    chart.setGamut(HueColor::gamutC); // equal: nothing new
    chart.resize(300, 340); // a new size stretches the image
    // Gives an unwanted render time to finish and be counted; comparing at once would pass too
    // early.
    QTest::qWait(20);
    QCOMPARE(rendered.count(), 1);

    chart.setGamut(HueColor::gamutA);
    QVERIFY(chart.hasImage()); // the previous image stays until the new one is there
    QTRY_COMPARE(rendered.count(), 2);
    chart.setGamut(HueColor::gamutB);
    // Both calls happen without a return to the event loop. The gamut wanted in the end is the one
    // the present image was made for, so the count stays at 2.
    chart.setGamut(HueColor::gamutA); // back before the task ran: nothing to render
    QTest::qWait(20);
    QCOMPARE(rendered.count(), 2);
}

void TestGamutChart::dragWritesClampedValues()
{
    GamutChart chart;
    chart.setGamut(HueColor::gamutB);
    chart.resize(150, 170);
    QVERIFY(!chart.xy());
    QSignalSpy edited(&chart, &GamutChart::xyEdited);
    QList<XY> seenInSlot;
    // Reads the chart from inside the slot, which shows that the new value is stored before the
    // signal goes out. Were it stored later, the first call would dereference an empty optional.
    connect(&chart, &GamutChart::xyEdited, this, [&](const XY &) { seenInSlot.append(*chart.xy()); });

    // Comes to (80, 100): 0.4 * 200 across and (0.85 - 0.35) * 200 down.
    const QPoint inside = vantrelisk::gamutChartPoint(XY { .x = 0.4, .y = 0.35 }, QSizeF(150, 170)).toPoint();
    QTest::mousePress(&chart, Qt::LeftButton, {}, inside);
    for (const QPoint p : { inside, QPoint(0, 0), QPoint(-400, 900) }) {
        // Built by hand because a move during a drag names no button of its own but has the left
        // one held. Sending it straight to the chart also allows positions far outside the widget.
        QMouseEvent move(QEvent::MouseMove, p, chart.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&chart, &move);
    }
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(-400, 900));

    // One from the press and one from each of the three moves. The first move repeats the position
    // of the press and is still reported; the release adds nothing.
    QCOMPARE(edited.count(), 4);
    QList<XY> reported;
    for (const QList<QVariant> &call : edited) {
        reported.append(call.at(0).value<XY>());
    }
    const XY atInside = vantrelisk::gamutChartXY(inside, QSizeF(150, 170));
    QVERIFY(HueColor::isInside(atInside, HueColor::gamutB));
    QCOMPARE(reported.at(0), atInside);
    QCOMPARE(reported.at(1), atInside);
    QCOMPARE(reported.at(2), HueColor::clamp(XY { .x = 0, .y = 0.85 }, HueColor::gamutB));
    // The position becomes x = -2 and y = -3.65 and goes into the gamut clamp like that. Limiting
    // it to the edge of the chart first could end at another colour.
    QCOMPARE(reported.at(3),
        HueColor::clamp(vantrelisk::gamutChartXY(QPointF(-400, 900), QSizeF(150, 170)), HueColor::gamutB));
    QCOMPARE(seenInSlot, reported);
}

void TestGamutChart::pressBesideTheChartDoesNothing()
{
    GamutChart chart;
    // That puts the chart between x 125 and 275, so x 20 falls beside it and x 200 on it.
    chart.resize(400, 170); // the chart is 150 wide, centred
    QSignalSpy edited(&chart, &GamutChart::xyEdited);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(20, 80));
    QCOMPARE(edited.count(), 0);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(200, 80));
    QCOMPARE(edited.count(), 1);
}

void TestGamutChart::keyboard_data()
{
    QTest::addColumn<std::optional<XY>>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<std::optional<XY>>("result"); // none: the key is left to others
    const std::optional<XY> none;
    const XY inside { .x = 0.4, .y = 0.35 };
    const XY white = HueColor::xy(pellanor::RGB::white).xy;
    // An arrow key moves the colour by 0.01 along one axis.
    QTest::newRow("right: larger x") << std::optional(inside) << int(Qt::Key_Right) << std::optional(XY { 0.41, 0.35 });
    QTest::newRow("left: smaller x") << std::optional(inside) << int(Qt::Key_Left) << std::optional(XY { 0.39, 0.35 });
    QTest::newRow("up: larger y, as the chart draws it")
        << std::optional(inside) << int(Qt::Key_Up) << std::optional(XY { 0.4, 0.36 });
    QTest::newRow("down: smaller y") << std::optional(inside) << int(Qt::Key_Down) << std::optional(XY { 0.4, 0.34 });
    QTest::newRow("without a colour: from white")
        << none << int(Qt::Key_Right) << std::optional(XY { white.x + 0.01, white.y });
    // The step goes to a point right of the corner and is then clamped, so the colour reported is
    // the clamped one and not the raw sum.
    QTest::newRow("past the red corner: clamped into the gamut")
        << std::optional(HueColor::gamutC.red) << int(Qt::Key_Right)
        << std::optional(
               HueColor::clamp(XY { HueColor::gamutC.red.x + 0.01, HueColor::gamutC.red.y }, HueColor::gamutC));
    QTest::newRow("page keys: the chart has no range") << std::optional(inside) << int(Qt::Key_PageDown) << none;
    QTest::newRow("other keys") << std::optional(inside) << int(Qt::Key_Return) << none;
}

void TestGamutChart::keyboard()
{
    QFETCH(std::optional<XY>, start);
    QFETCH(int, key);
    QFETCH(std::optional<XY>, result);

    GamutChart chart;
    chart.resize(150, 170);
    chart.setXY(start);
    QCOMPARE(chart.focusPolicy(), Qt::StrongFocus);
    QList<XY> seenInSlot;
    connect(&chart, &GamutChart::xyEdited, this, [&](const XY &) { seenInSlot.append(*chart.xy()); });
    QSignalSpy edited(&chart, &GamutChart::xyEdited);
    QTest::keyClick(&chart, Qt::Key(key));
    if (!result) {
        QCOMPARE(edited.count(), 0);
        // A key the chart does not use must leave the colour as it was, besides sending no signal.
        QCOMPARE(chart.xy(), start);
        return;
    }
    QCOMPARE(edited.count(), 1);
    const XY xy = edited.at(0).at(0).value<XY>();
    QVERIFY2(std::abs(xy.x - result->x) < 1e-12 && std::abs(xy.y - result->y) < 1e-12,
        qPrintable(u"%1, %2"_s.arg(xy.x).arg(xy.y)));
    // A colour within the gamut comes out of clamp() unchanged, so this holds for every row that
    // reports one.
    QVERIFY(HueColor::clamp(xy, HueColor::gamutC) == xy);
    QCOMPARE(seenInSlot, QList<XY> { xy });
}

void TestGamutChart::roundedFrame()
{
    QWidget face;
    face.setAutoFillBackground(true);
    face.setPalette(QColor(240, 240, 240));
    auto *chart = new GamutChart(&face);
    chart->setCornerRadius(8);
    chart->setGeometry(0, 0, 225, 255);
    face.resize(225, 255);
    face.show();
    // The picture is grabbed once the image is in, so the corner is tested with the image drawn
    // and not just the outline.
    QTRY_VERIFY(chart->hasImage());
    const QSizeF size = vantrelisk::gamutChartSize(QSizeF(225, 255));
    // Works out the centred rectangle of the chart. 225 by 255 has the proportions of 150 by 170,
    // so here it fills the widget and the corner is the widget's own first pixel.
    const QRectF drawn((225 - size.width()) / 2, (255 - size.height()) / 2, size.width(), size.height());
    const QImage image = chart->grab().toImage();
    const QColor topEdge = image.pixelColor(QPoint(int(drawn.center().x()), int(drawn.top())));
    const QColor corner = image.pixelColor(drawn.topLeft().toPoint());
    // The hairline runs along the straight edge and leaves the corner, cut by the rounding, to the face.
    QVERIFY2(topEdge.lightness() < 240, qPrintable(topEdge.name()));
    QCOMPARE(corner, QColor(240, 240, 240));
}

void TestGamutChart::shot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.setPalette(QColor(60, 60, 64));
    auto *withMarker = new GamutChart(&sheet);
    withMarker->setGamut(HueColor::gamutC);
    withMarker->setXY(XY { .x = 0.5, .y = 0.4 });
    withMarker->setGeometry(10, 10, 225, 255);
    auto *gamutA = new GamutChart(&sheet);
    gamutA->setGamut(HueColor::gamutA);
    gamutA->setGeometry(245, 10, 225, 255);
    auto *gamutB = new GamutChart(&sheet);
    gamutB->setGamut(HueColor::gamutB);
    gamutB->setXY(XY { .x = 0.2, .y = 0.6 }); // outside B: drawn where it is
    gamutB->setGeometry(480, 10, 225, 255);
    // The spy is in place before the sheet is shown, so the render that follows can't be missed.
    QSignalSpy rendered(gamutB, &GamutChart::imageRendered);
    sheet.resize(715, 275);
    sheet.show();
    QTRY_COMPARE(rendered.count(), 1);
    saveShot(sheet, u"gamut-chart"_s);
}

VRK_TEST_MAIN(TestGamutChart)
#include "TestGamutChart.moc"
