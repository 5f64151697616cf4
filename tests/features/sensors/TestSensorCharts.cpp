/*
 * Checks the arithmetic behind the sensor charts, and the two widgets that draw them, on a handful
 * of made-up points and spans. SysChartLogic is called directly for values and motion under the
 * pointer, durations, axis marks and the thinning of points. The line chart is shown in a window
 * for its legend, while the timeline is only asked for its height and tooltip text. Times are
 * plain seconds, and the motion tests share one window, the hour from hourStart to end.
 */
#include <QLabel>
#include <QTest>

#include "features/sensors/SensorCharts.h"
#include "shared/DateFormat.h"
#include "shared/Theme.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace sensorchartstest
{
constexpr double end = 2'000'000;
constexpr double hourStart = end - 3600;

SysMotionSpan span(double start, double stop, int series = 0, bool ongoing = false)
{
    return { .series = series, .start = start, .end = stop, .ongoing = ongoing };
}
}

using namespace sensorchartstest;

// Qt Test runs the private slots as tests; one ending in _data supplies the rows for the test of
// the same name.
class TestSensorCharts : public QObject
{
    Q_OBJECT

private slots:
    void valueAtAHoveredTime();
    void motionUnderTheHoverWithinASixtieth_data();
    void motionUnderTheHoverWithinASixtieth();
    void durations_data();
    void durations();
    void timelineTooltipListsSixAtMost();
    void logAxisMarksAreDecades();
    void thinningKeepsEachColumnsEndsAndExtremes();
    void legendUnderThePlotAtItsLeadingEdge();
};

// With more than one series the names stand under the plot from its leading edge; one series needs none.
void TestSensorCharts::legendUnderThePlotAtItsLeadingEdge()
{
    const auto format = [](double v) { return QString::number(v); };
    SysLineChart one({ { 0, 100, 1 }, { 0, 200, 2 } }, { u"Hall"_s }, 0, 300, false, 160, format);
    QVERIFY(!one.findChild<QWidget *>(u"chartLegend"_s));
    SysLineChart two({ { 0, 100, 1 }, { 1, 150, 7 } }, { u"Hall"_s, u"Porch"_s }, 0, 300, false, 160, format);
    two.resize(500, 160);
    // Called through QWidget so that QWidget::show() is the one that runs. The legend's
    // isVisible() below can be true only once its window is shown.
    static_cast<QWidget &>(two).show();
    QVERIFY(QTest::qWaitForWindowExposed(&two));
    auto *legend = two.findChild<QWidget *>(u"chartLegend"_s);
    QVERIFY(legend && legend->isVisible());
    QCOMPARE(legend->x(), 0);
    QStringList names;
    for (const QLabel *label : legend->findChildren<QLabel *>()) {
        names << label->text();
    }
    QCOMPARE(names, (QStringList { u"Hall"_s, u"Porch"_s }));
    // In a chart 500 wide, a first name within 30 of the edge can't be centred.
    QVERIFY(legend->findChildren<QLabel *>().front()->x() < 30);
}

void TestSensorCharts::valueAtAHoveredTime()
{
    const std::vector<SysChartPoint> points { { 0, 100, 1 }, { 1, 150, 7 }, { 0, 200, 2 } };
    QCOMPARE(SysChartLogic::valueAt(points, 0, 99), std::nullopt); // before its first point: no row
    // A value holds until the next point of its own series: at 199 series 0 still has the 1 from
    // 100, and the 7 that series 1 gained at 150 doesn't count.
    QCOMPARE(SysChartLogic::valueAt(points, 0, 199), std::optional(1.0));
    QCOMPARE(SysChartLogic::valueAt(points, 0, 500), std::optional(2.0)); // after its last: the last value
    QCOMPARE(SysChartLogic::valueAt(points, 1, 149), std::nullopt);
}

void TestSensorCharts::motionUnderTheHoverWithinASixtieth_data()
{
    QTest::addColumn<double>("endedBefore");
    QTest::addColumn<bool>("touched");
    QTest::newRow("30 s before, on 1H") << 30.0 << true;
    // The window is 3600 s, so a sixtieth of it is 60 s, and the bound itself still counts.
    QTest::newRow("exactly a minute") << 60.0 << true;
    QTest::newRow("2 min before") << 120.0 << false;
}

void TestSensorCharts::motionUnderTheHoverWithinASixtieth()
{
    QFETCH(double, endedBefore);
    QFETCH(bool, touched);
    const double hover = end - 600;
    const std::vector<SysMotionSpan> spans { span(hover - 300, hover - endedBefore) };
    QCOMPARE(SysChartLogic::touched(spans, hover, hourStart, end).size(), touched ? std::size_t(1) : std::size_t(0));
}

void TestSensorCharts::durations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("ongoing");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 min 59 s") << 3599.0 << false << u"59m 59s"_s;
    // From an hour up, the seconds are left out.
    QTest::newRow("an hour") << 3600.0 << false << u"1h 0m"_s;
    QTest::newRow("seconds") << 9.0 << false << u"9s"_s;
    // An ongoing span reads "now" whatever its length, here 5 s.
    QTest::newRow("ongoing") << 5.0 << true << u"now"_s;
}

void TestSensorCharts::durations()
{
    QFETCH(double, seconds);
    QFETCH(bool, ongoing);
    QFETCH(QString, text);
    QCOMPARE(SysChartLogic::duration(span(0, seconds, 0, ongoing)), text);
}

void TestSensorCharts::timelineTooltipListsSixAtMost()
{
    std::vector<SysMotionSpan> spans;
    std::vector<QString> rows;
    for (int i = 0; i < 7; ++i) {
        // The seven spans cover the same time in seven rows, so the pointer at end - 500 meets all
        // of them, and only the limit of six can leave out Row 6, the seventh.
        spans.push_back(span(end - 1000, end - 100, i));
        rows.push_back(u"Row %1"_s.arg(i));
    }
    SysMotionTimeline timeline(spans, rows, hourStart, end, vantrelisk::Theme::orange);
    QCOMPARE(timeline.height(), 26 * 7 + 34);
    const QString text = timeline.tooltipText(end - 500);
    QVERIFY(text.contains(u"Row 5"_s));
    QVERIFY(!text.contains(u"Row 6"_s));
    // Where nothing moved, the line is a caption in the secondary colour.
    const QString quiet = timeline.tooltipText(hourStart + 10);
    // The pointer at hourStart + 10 is 2590 s before the spans begin, far outside the 60 s within
    // which motion still counts.
    QVERIFY2(quiet.endsWith(
                 u"<br><span style=\"font-size:%1px; color:%2\">No motion</span>"_s
                     .arg(vantrelisk::textFont(vantrelisk::TextStyle::caption).pixelSize())
                     .arg(vantrelisk::Theme::color(vantrelisk::Theme::secondaryLabel, timeline.palette()).name())),
        qPrintable(quiet));
    // The header is the locale's abbreviated date and shortened time, as the line chart's.
    const QDateTime hovered = QDateTime::fromMSecsSinceEpoch(qint64(end - 500) * 1000);
    QVERIFY2(text.startsWith(u"<b>"_s
                 + vantrelisk::DateFormat::abbreviatedDateTime(hovered, QTimeZone::systemTimeZone()).toHtmlEscaped()
                 + u"</b>"_s),
        qPrintable(text));
}

void TestSensorCharts::logAxisMarksAreDecades()
{
    QCOMPARE(SysChartLogic::ticks(0.1, 325, true), (std::vector<double> { 0.1, 1, 10, 100 })); // the axis runs on to 325
    QCOMPARE(SysChartLogic::ticks(0.01, 0.05, true).front(), 0.1); // nothing below the 0.1 floor
    // Linear marks must reach both ends of the range, here 20 and 22. A range that runs backwards,
    // such as 5 to 1, gives no marks.
    const auto linear = SysChartLogic::ticks(20, 22, false);
    QVERIFY(linear.front() <= 20 && linear.back() >= 22 && linear.size() >= 3);
    QVERIFY(SysChartLogic::ticks(5, 1, false).empty());
}

void TestSensorCharts::thinningKeepsEachColumnsEndsAndExtremes()
{
    // Two columns of 10 s: the first holds six readings, the second three.
    std::vector<SysChartPoint> points;
    for (const auto &[t, v] : std::vector<std::pair<double, double>> {
             { 0, 5 }, { 1, 9 }, { 2, 3 }, { 3, 7 }, { 4, 1 }, { 5, 6 }, { 12, 4 }, { 13, 8 }, { 14, 2 } }) {
        points.push_back({ .series = 0, .t = t, .v = v });
    }
    std::vector<std::pair<double, double>> kept;
    // Two columns may keep 8 points and there are 9, so the fuller column is thinned: its six lose
    // those at 2 and 3. Three columns may keep 12, so the call further down returns all nine, even
    // though six of them still share a column.
    for (const SysChartPoint &point : SysChartLogic::thinned(points, 0, 20, 2)) {
        kept.emplace_back(point.t, point.v);
    }
    // First, the highest and the lowest in their order, last; a column of three keeps all three.
    QCOMPARE(kept, (std::vector<std::pair<double, double>> { { 0, 5 }, { 1, 9 }, { 4, 1 }, { 5, 6 }, { 12, 4 }, { 13, 8 },
                       { 14, 2 } }));
    // No more than four a column: left as it is.
    QCOMPARE(SysChartLogic::thinned(points, 0, 20, 3).size(), points.size());
    // A lowest that is also the last is kept once.
    const std::vector<SysChartPoint> falling { { 0, 0, 9 }, { 0, 1, 8 }, { 0, 2, 7 }, { 0, 3, 6 }, { 0, 4, 5 } };
    // The first of the five is also the highest and the last is also the lowest, which leaves two
    // points.
    QCOMPARE(SysChartLogic::thinned(falling, 0, 10, 1).size(), std::size_t(2));
}

VRK_TEST_MAIN(TestSensorCharts)
#include "TestSensorCharts.moc"
