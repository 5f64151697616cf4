/*
 * Tests the sheet that edits a daily light curve and the chart that draws it. Most tests build a
 * LightEffectConfig, hand it to a TimeOfDaySheet, act through its methods or child widgets, and
 * read the result back from sheet.curve(). Widgets are looked up by object name, so those names
 * are part of what is checked. Points are followed by id because their position changes when times
 * are edited. The chart is tested apart from the sheet, by sampling pixels of a rendered image.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "features/effects/EffectPanel.h"
#include "features/effects/TimeOfDaySheet.h"
#include "shared/TimeMenu.h"
#include "support/ClippedText.h"
#include "support/Shots.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

using Point = CircadianCurve::Point;

// Keeps the curve's own list order and does not sort, so a comparison with the result also checks
// the order of the points.
std::vector<int> minutes(const CircadianCurve &curve)
{
    std::vector<int> list;
    for (const Point &point : curve.points()) {
        list.push_back(point.minute);
    }
    return list;
}

// Ids tell a moved point from one whose values were rewritten in place, which comparing minutes
// alone could not.
std::vector<QUuid> ids(const CircadianCurve &curve)
{
    std::vector<QUuid> list;
    for (const Point &point : curve.points()) {
        list.push_back(point.id);
    }
    return list;
}

// The times are 07:00 and 22:00, already ascending. Tests that need a reorder must cause it with a
// time edit.
CircadianCurve unsortedPair()
{
    CircadianCurve curve;
    curve.points() = { Point(420, 5000, 90), Point(1320, 2200, 20) };
    return curve;
}

}

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row.
class TestTimeOfDaySheet final : public QObject
{
    Q_OBJECT

private slots:
    void addingAPoint_data();
    void addingAPoint();
    void timeEditsReorderRowsAndOtherEditsNever();
    void removingStopsAtTwoPoints();
    void showsWholeNumbersAndKeepsOutOfRangeValues();
    void slidersMoveByKeyboard();
    void saveHandsBackTheEditsAndCancelNothing();
    void chartMarksNowAndDraws();
};

void TestTimeOfDaySheet::addingAPoint_data()
{
    QTest::addColumn<std::vector<Point>>("points");
    QTest::addColumn<Point>("added");
    QTest::newRow("an hour after the last") << std::vector { Point(60, 4000, 50), Point(600, 3000, 70) }
                                            << Point(660, 3000, 70);
    // The new point follows the list's last entry, not the latest time: 300 + 60 = 360, although
    // 1200 is also present.
    QTest::newRow("last in list order, not the latest")
        << std::vector { Point(1200, 4000, 50), Point(300, 2500, 30) } << Point(360, 2500, 30);
    // 1410 + 60 would be 1470, past the end of the day, so the minute is capped at 1439.
    QTest::newRow("no later than 23:59") << std::vector { Point(1410, 2400, 15) } << Point(1439, 2400, 15);
    QTest::newRow("at 23:59 already") << std::vector { Point(1439, 2400, 15) } << Point(1439, 2400, 15);
    // With no point to copy from, the added point gets fixed values: 01:00, 2700 K and 60 %.
    QTest::newRow("empty curve") << std::vector<Point> {} << Point(60, 2700, 60);
}

void TestTimeOfDaySheet::addingAPoint()
{
    QFETCH(std::vector<Point>, points);
    QFETCH(Point, added);
    CircadianCurve curve;
    curve.points() = points;
    const CircadianCurve after = withAddedPoint(curve);
    QCOMPARE(after.points().size(), points.size() + 1);
    // The added point is expected at the back of the list even when an earlier entry has a later
    // time, as in the second row.
    const Point &last = after.points().back();
    QCOMPARE(last.minute, added.minute);
    QCOMPARE(last.kelvin, added.kelvin);
    QCOMPARE(last.brightness, added.brightness);
    // The sheet's setters and removePoint take an id, so a copied point must not share the id of
    // the one it came from.
    for (const Point &point : points) {
        QVERIFY(point.id != last.id);
    }

    // In the sheet: twice from 23:30 gives two points at 23:59, both kept, in the order added.
    LightEffectConfig config;
    config.curve.points() = { Point(420, 5000, 90), Point(1410, 2400, 15) };
    TimeOfDaySheet sheet(config);
    sheet.addPoint();
    sheet.addPoint();
    QCOMPARE(minutes(sheet.curve()), (std::vector { 420, 1410, 1439, 1439 }));
    QVERIFY(sheet.curve().points()[2].id != sheet.curve().points()[3].id);
}

void TestTimeOfDaySheet::timeEditsReorderRowsAndOtherEditsNever()
{
    LightEffectConfig config;
    config.curve = unsortedPair();
    TimeOfDaySheet sheet(config);
    sheet.resize(TimeOfDaySheet::sheetSize);
    sheet.show();
    // Taken before any edit, since the indexes stop matching these points once the rows swap.
    const auto [first, second] = std::pair(sheet.curve().points()[0].id, sheet.curve().points()[1].id);

    sheet.setKelvin(first, 2000);
    sheet.setBrightness(first, 1);
    QCOMPARE(ids(sheet.curve()), (std::vector { first, second }));

    // The first row's time past the second's: the rows swap at once, in the curve and on screen.
    QList<TimeMenu *> menus = sheet.findChildren<TimeMenu *>(u"pointTime"_s);
    QCOMPARE(menus.size(), 2);
    menus.front()->setMinutes(1380);
    // The signal is emitted by the test, so the sheet's handling of an edit runs without a menu
    // being opened.
    emit menus.front()->minutesEdited(1380);
    QCOMPARE(ids(sheet.curve()), (std::vector { second, first }));
    QCOMPARE(minutes(sheet.curve()), (std::vector { 1320, 1380 }));
    // Retries while the event loop runs, so replaced rows that are still waiting for deferred
    // deletion have time to go before the count must be two.
    QTRY_COMPARE(sheet.findChildren<TimeMenu *>(u"pointTime"_s).size(), 2);
    const QList<QLabel *> kelvins = sheet.findChildren<QLabel *>(u"pointKelvinText"_s);
    QStringList shown;
    for (QLabel *label : kelvins) {
        // isHidden() tells whether the label itself was hidden, so leftover labels of that kind do
        // not enter the list.
        if (!label->isHidden()) {
            shown << label->text();
        }
    }
    QCOMPARE(shown, (QStringList { u"2200 K"_s, u"2000 K"_s }));

    // Equal minutes keep their order.
    sheet.setMinute(first, 1320);
    QCOMPARE(ids(sheet.curve()), (std::vector { second, first }));
}

void TestTimeOfDaySheet::removingStopsAtTwoPoints()
{
    LightEffectConfig config;
    config.curve = unsortedPair();
    TimeOfDaySheet sheet(config);
    sheet.show();
    const auto enabledRemovers = [&] {
        QCoreApplication::processEvents(); // the new rows are shown by their layout
        int enabled = 0;
        int visible = 0;
        for (QToolButton *button : sheet.findChildren<QToolButton *>(u"removePoint"_s)) {
            if (!button->isHidden()) {
                ++visible;
                enabled += button->isEnabled();
            }
        }
        // The pair is (visible, enabled). Hidden buttons count towards neither.
        return std::pair(visible, enabled);
    };
    QCOMPARE(enabledRemovers(), std::pair(2, 0));
    // Calls the method directly, past the disabled button, to show that the two-point minimum is
    // kept by removePoint itself.
    sheet.removePoint(sheet.curve().points()[0].id);
    QCOMPARE(sheet.curve().points().size(), std::size_t(2));

    sheet.addPoint();
    QCOMPARE(enabledRemovers(), std::pair(3, 3));
    // The added point lies at 1380, an hour after 1320, so index 1 is the original 22:00 point.
    const QUuid middle = sheet.curve().points()[1].id;
    sheet.removePoint(middle);
    QCOMPARE(sheet.curve().points().size(), std::size_t(2));
    const std::vector<QUuid> left = ids(sheet.curve());
    QVERIFY(std::find(left.begin(), left.end(), middle) == left.end());
    QCOMPARE(enabledRemovers(), std::pair(2, 0));
}

void TestTimeOfDaySheet::showsWholeNumbersAndKeepsOutOfRangeValues()
{
    LightEffectConfig config;
    // Fractions are cut, not rounded: 2700.9 shows as 2700 and 99.9 as 99. The second point has
    // values beyond the slider ends, 9000 K and 0.5 %.
    config.curve.points() = { Point(420, 2700.9, 99.9), Point(1320, 9000, 0.5) };
    TimeOfDaySheet sheet(config);
    sheet.show();
    QStringList texts;
    // One search over all labels keeps the kelvin and brightness texts interleaved row by row. Two
    // searches by name would lose that order.
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        if (label->objectName() == u"pointKelvinText"_s || label->objectName() == u"pointBrightnessText"_s) {
            texts << label->text();
        }
    }
    QCOMPARE(texts, (QStringList { u"2700 K"_s, u"99%"_s, u"9000 K"_s, u"0%"_s }));
    // Shown at the slider's end, not written back until the user moves it.
    QCOMPARE(sheet.curve().points()[1].kelvin, 9000.0);
    QCOMPARE(sheet.curve().points()[1].brightness, 0.5);
    // Cutting towards zero must give a plain 0, with no minus sign and no step down to -1.
    QCOMPARE(wholeKelvinText(-0.5), u"0 K"_s);
}

void TestTimeOfDaySheet::slidersMoveByKeyboard()
{
    LightEffectConfig config;
    config.curve.points() = { Point(420, 2000, 1), Point(1320, 6500, 100) };
    TimeOfDaySheet sheet(config);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // An arrow key moves about 1 % of the range, a Page key about 10 %, and each is written.
    auto *kelvin = sheet.findChildren<QSlider *>(u"pointKelvin"_s).value(0);
    auto *level = sheet.findChildren<QSlider *>(u"pointBrightness"_s).value(0);
    QVERIFY(kelvin && level);
    kelvin->setFocus();
    QTest::keyClick(kelvin, Qt::Key_Right);
    // The range 2000 to 6500 spans 4500, so an arrow adds 45 and a Page key 450: 2000, 2045, 2495.
    QCOMPARE(sheet.curve().points()[0].kelvin, 2045.0);
    QTest::keyClick(kelvin, Qt::Key_PageUp);
    QCOMPARE(sheet.curve().points()[0].kelvin, 2495.0);
    level->setFocus();
    QTest::keyClick(level, Qt::Key_PageUp);
    // Brightness runs from 1 to 100, a span of 99: Page Up adds 9.9 to 1, and the left arrow then
    // takes off 0.99, leaving 9.91.
    QCOMPARE(sheet.curve().points()[0].brightness, 10.9);
    QTest::keyClick(level, Qt::Key_Left);
    QVERIFY(std::abs(sheet.curve().points()[0].brightness - 9.91) < 1e-9);
}

void TestTimeOfDaySheet::saveHandsBackTheEditsAndCancelNothing()
{
    LightEffectConfig config;
    config.curve = unsortedPair();
    config.onlyLightsThatAreOn = true;
    config.brightness = 42;
    TimeOfDaySheet sheet(config);
    sheet.resize(TimeOfDaySheet::sheetSize);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The stored curve and switch, not the standard preset.
    QCOMPARE(ids(sheet.curve()), ids(config.curve));
    QVERIFY(sheet.onlyOn());
    VERIFY_NO_CLIPPED_TEXT(sheet);
    vrktest::saveShot(sheet, u"effects-time-of-day"_s);

    std::vector<LightEffectConfig> saved;
    connect(&sheet, &TimeOfDaySheet::saved, this, [&](const LightEffectConfig &edited) { saved.push_back(edited); });
    QSignalSpy cancelled(&sheet, &TimeOfDaySheet::cancelled);
    // Replaces the curve first, so that Escape has an edit it must not report through saved. The
    // same sheet is used again below, and its edited curve is what gets saved.
    sheet.startFrom(CircadianCurve::focus());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(saved.empty());

    sheet.findChild<QCheckBox *>(u"sheetOnlyOn"_s)->setChecked(false);
    QTest::mouseClick(sheet.findChild<QPushButton *>(u"sheetSave"_s), Qt::LeftButton);
    QCOMPARE(saved.size(), std::size_t(1));
    const LightEffectConfig &stored = saved.front();
    QCOMPARE(stored.curve, CircadianCurve::focus());
    QVERIFY(!stored.onlyLightsThatAreOn);
    // Nothing here edits the effect's overall brightness, so it must come through from the config
    // given to the constructor.
    QCOMPARE(stored.brightness, 42.0);
}

void TestTimeOfDaySheet::chartMarksNowAndDraws()
{
    CurveChart chart;
    chart.resize(480, 120);
    // A fixed clock keeps the marker in place whenever the test runs: 18:00 is minute 1080 of
    // 1440, so x = 0.75 × 480 = 360.
    chart.setNow([] { return QDateTime(QDate(2026, 3, 14), QTime(18, 0)); });
    // One point: a uniform band and a flat brightness line.
    chart.setCurve(CircadianCurve({ Point(600, 4000, 50) }));
    const QImage image = vrktest::rendered(chart);
    const double scale = image.devicePixelRatio();
    // Coordinates are given in widget units and scaled to image pixels. At a ratio of 2, (360, 20)
    // reads the pixel at (720, 40).
    const auto pixel = [&](double x, double y) { return image.pixelColor(int(x * scale), int(y * scale)); };
    // The marker at six in the evening: three quarters of the width, red above the label.
    const QColor marker = pixel(360, 20);
    QVERIFY2(marker.red() > marker.green() + 60, qPrintable(marker.name()));
    const QColor band = pixel(100, 20);
    // The marker must also stand out from the band, since a reddish band alone could pass the
    // check above. A clear difference in either channel is enough.
    QVERIFY(qAbs(band.red() - marker.red()) > 30 || qAbs(band.green() - marker.green()) > 30);
    QCOMPARE(pixel(100, 20), pixel(250, 20));
    // The line lies at the same height across: y = 120 × (1 − 0.85 × 0.5) − 4 = 65.
    const QColor onLine = pixel(200, 65);
    // Being darker than the band shows that the sample hit the line. The same colour at x = 120
    // then shows that the line is level.
    QVERIFY(onLine.lightness() < band.lightness());
    QCOMPARE(pixel(120, 65), onLine);
}

// The moc file is included at the end because a class with Q_OBJECT is defined in this source
// file, and its generated code needs to see the full definition.
VRK_TEST_MAIN(TestTimeOfDaySheet)
#include "TestTimeOfDaySheet.moc"
