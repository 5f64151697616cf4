/*
 * Checks how stored sensor samples become chart points and motion spans, and how stored text maps
 * to a time range. The points and spans checks run once per data row: a _data slot builds the
 * samples and the expected result, then the slot it belongs to fetches them and makes one call.
 * The chart cases share a fixed now and a one-hour window, so no result depends on the clock.
 */
#include <QTest>

#include "features/sensors/history/SysChartData.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Points = std::vector<SysHistoryPoint>;
using ChartPoints = std::vector<SysChartPoint>;
using Spans = std::vector<SysMotionSpan>;

namespace chartdatatest
{
// Whole seconds of this size are exact in a double, so sums such as chartNow - hour = 996400
// compare without rounding error.
constexpr double chartNow = 1'000'000;
constexpr double hour = 3600;
}

using namespace chartdatatest;

class TestSysChartData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with points() through the _data suffix, so the two must be renamed
    // together.
    void points_data();
    void points();
    void pointsTransformTheValues();
    void spans_data();
    void spans();
    void countsMotionInTheWindow();
    void rangesByStoredString();
};

void TestSysChartData::points_data()
{
    QTest::addColumn<Points>("samples");
    QTest::addColumn<ChartPoints>("expected");
    const double from = chartNow - hour;
    QTest::newRow("empty") << Points {} << ChartPoints {};
    // The line has to start at the left edge: the value 5 from two hours ago is placed at the
    // window start, 996400, and repeated at now.
    QTest::newRow("one sample before the window")
        << Points { { chartNow - 2 * hour, 5 } } << ChartPoints { { 0, from, 5 }, { 0, chartNow, 5 } };
    // Only the newest of the earlier samples, value 3, is carried to the start; 1 and 2 leave no
    // trace.
    QTest::newRow("three before, one inside") << Points {
        { chartNow - 4 * hour, 1 }, { chartNow - 3 * hour, 2 }, { chartNow - 2 * hour, 3 }, { chartNow - 60, 4 }
    } << ChartPoints { { 0, from, 3 }, { 0, chartNow - 60, 4 }, { 0, chartNow, 4 } };
    QTest::newRow("sample exactly at the start replaces the one before")
        << Points { { chartNow - 2 * hour, 1 }, { from, 2 }, { chartNow - 10, 3 } }
        << ChartPoints { { 0, from, 2 }, { 0, chartNow - 10, 3 }, { 0, chartNow, 3 } };
    // Nothing precedes the window, so no point is made up at its start.
    QTest::newRow("last sample at now: no extension") << Points { { chartNow - 10, 1 }, { chartNow, 2 } }
                                                      << ChartPoints { { 0, chartNow - 10, 1 }, { 0, chartNow, 2 } };
}

void TestSysChartData::points()
{
    QFETCH(Points, samples);
    QFETCH(ChartPoints, expected);
    QCOMPARE(SysChartData::points(samples, 0, chartNow - hour, chartNow), expected);
}

void TestSysChartData::pointsTransformTheValues()
{
    const Points samples { { chartNow - 10, 0 }, { chartNow - 5, 20 } };
    // The 3 comes back as the first member of each point. The lambda lifts 0 to 0.1 and leaves 20
    // alone, and the point added at now repeats that 20.
    const auto got
        = SysChartData::points(samples, 3, chartNow - hour, chartNow, [](double v) { return std::max(v, 0.1); });
    QCOMPARE(got, (ChartPoints { { 3, chartNow - 10, 0.1 }, { 3, chartNow - 5, 20 }, { 3, chartNow, 20 } }));
}

void TestSysChartData::spans_data()
{
    QTest::addColumn<Points>("samples");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<Spans>("expected");
    const double t = chartNow - 600;
    const double from = chartNow - hour;
    QTest::newRow("1, 1, 0") << Points { { t, 1 }, { t + 5, 1 }, { t + 60, 0 } } << 1.0
                             << Spans { { 0, t, t + 60, false } };
    // The motion lasts 1 s, less than the minimum of 9, so its end moves from t + 1 to t + 9 while
    // its start stays.
    QTest::newRow("short motion widened") << Points { { t, 1 }, { t + 1, 0 } } << 9.0 << Spans { { 0, t, t + 9, false } };
    QTest::newRow("ongoing to now") << Points { { t, 1 } } << 9.0 << Spans { { 0, t, chartNow, true } };
    // The minimum wins over now as the end: chartNow - 2 + 9 = chartNow + 7. The flag is true
    // because no 0 has followed.
    QTest::newRow("ongoing, minimum later than now")
        << Points { { chartNow - 2, 1 } } << 9.0 << Spans { { 0, chartNow - 2, chartNow + 7, true } };
    QTest::newRow("ended before the window") << Points { { from - 100, 1 }, { from - 50, 0 } } << 1.0 << Spans {};
    // The start is clipped to the window, and the 50 s left inside exceed the minimum, so the end
    // stays as recorded.
    QTest::newRow("began before, ended inside") << Points { { from - 100, 1 }, { from + 50, 0 } } << 1.0
                                                << Spans { { 0, from, from + 50, false } };
    QTest::newRow("no motion at all") << Points { { t, 0 }, { t + 1, 0 }, { t + 2, 0 } } << 1.0 << Spans {};
    QTest::newRow("empty") << Points {} << 1.0 << Spans {};
}

void TestSysChartData::spans()
{
    QFETCH(Points, samples);
    QFETCH(double, minimum);
    QFETCH(Spans, expected);
    QCOMPARE(SysChartData::spans(samples, 0, chartNow - hour, chartNow, minimum), expected);
}

void TestSysChartData::countsMotionInTheWindow()
{
    const double from = chartNow - hour;
    // The bound is inclusive: the samples of value 1 at from and from + 2 count, the one at from -
    // 1 does not. The one at from counts even though the value was already 1 before it.
    QCOMPARE(SysChartData::motionCount(Points { { from - 1, 1 }, { from, 1 }, { from + 1, 0 }, { from + 2, 1 } }, from), 2);
    QCOMPARE(SysChartData::motionCount(Points {}, from), 0);
}

void TestSysChartData::rangesByStoredString()
{
    QCOMPARE(SysHistoryRanges::fromStored(u"7D"), SysHistoryRange::week);
    // 30 days of 86400 s make 2592000.
    QCOMPARE(SysHistoryRanges::seconds(*SysHistoryRanges::fromStored(u"30D")), 2592000.0);
    // The lookup minds letter case: the label is 24H, so 24h finds nothing.
    QVERIFY(!SysHistoryRanges::fromStored(u"24h"));
    QVERIFY(!SysHistoryRanges::fromStored(u""));
    QStringList labels;
    for (const SysHistoryRange range : SysHistoryRanges::all()) {
        labels << SysHistoryRanges::label(range).toString();
    }
    // Order is part of the check: all() has to run from the shortest range to the longest.
    QCOMPARE(labels, (QStringList { u"1H"_s, u"6H"_s, u"24H"_s, u"7D"_s, u"30D"_s }));
}

VRK_TEST_GUILESS_MAIN(TestSysChartData)
#include "TestSysChartData.moc"
