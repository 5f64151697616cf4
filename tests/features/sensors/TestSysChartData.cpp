#include <QTest>

#include "features/sensors/history/SysChartData.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Points = std::vector<SysHistoryPoint>;
using ChartPoints = std::vector<SysChartPoint>;
using Spans = std::vector<SysMotionSpan>;

namespace chartdatatest
{
constexpr double now = 1'000'000;
constexpr double hour = 3600;
}

using namespace chartdatatest;

class TestSysChartData : public QObject
{
    Q_OBJECT

private slots:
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
    const double from = now - hour;
    QTest::newRow("empty") << Points {} << ChartPoints {};
    QTest::newRow("one sample before the window")
        << Points { { now - 2 * hour, 5 } } << ChartPoints { { 0, from, 5 }, { 0, now, 5 } };
    QTest::newRow("three before, one inside")
        << Points { { now - 4 * hour, 1 }, { now - 3 * hour, 2 }, { now - 2 * hour, 3 }, { now - 60, 4 } }
        << ChartPoints { { 0, from, 3 }, { 0, now - 60, 4 }, { 0, now, 4 } };
    QTest::newRow("sample exactly at the start replaces the one before")
        << Points { { now - 2 * hour, 1 }, { from, 2 }, { now - 10, 3 } }
        << ChartPoints { { 0, from, 2 }, { 0, now - 10, 3 }, { 0, now, 3 } };
    QTest::newRow("last sample at now: no extension")
        << Points { { now - 10, 1 }, { now, 2 } } << ChartPoints { { 0, now - 10, 1 }, { 0, now, 2 } };
}

void TestSysChartData::points()
{
    QFETCH(Points, samples);
    QFETCH(ChartPoints, expected);
    QCOMPARE(SysChartData::points(samples, 0, now - hour, now), expected);
}

void TestSysChartData::pointsTransformTheValues()
{
    const Points samples { { now - 10, 0 }, { now - 5, 20 } };
    const auto got = SysChartData::points(samples, 3, now - hour, now, [](double v) { return std::max(v, 0.1); });
    QCOMPARE(got, (ChartPoints { { 3, now - 10, 0.1 }, { 3, now - 5, 20 }, { 3, now, 20 } }));
}

void TestSysChartData::spans_data()
{
    QTest::addColumn<Points>("samples");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<Spans>("expected");
    const double t = now - 600;
    const double from = now - hour;
    QTest::newRow("1, 1, 0") << Points { { t, 1 }, { t + 5, 1 }, { t + 60, 0 } } << 1.0
                             << Spans { { 0, t, t + 60, false } };
    QTest::newRow("short motion widened") << Points { { t, 1 }, { t + 1, 0 } } << 9.0 << Spans { { 0, t, t + 9, false } };
    QTest::newRow("ongoing to now") << Points { { t, 1 } } << 9.0 << Spans { { 0, t, now, true } };
    QTest::newRow("ongoing, minimum later than now") << Points { { now - 2, 1 } } << 9.0
                                                     << Spans { { 0, now - 2, now + 7, true } };
    QTest::newRow("ended before the window") << Points { { from - 100, 1 }, { from - 50, 0 } } << 1.0 << Spans {};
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
    QCOMPARE(SysChartData::spans(samples, 0, now - hour, now, minimum), expected);
}

void TestSysChartData::countsMotionInTheWindow()
{
    const double from = now - hour;
    QCOMPARE(SysChartData::motionCount(Points { { from - 1, 1 }, { from, 1 }, { from + 1, 0 }, { from + 2, 1 } }, from), 2);
    QCOMPARE(SysChartData::motionCount(Points {}, from), 0);
}

void TestSysChartData::rangesByStoredString()
{
    QCOMPARE(SysHistoryRanges::fromStored(u"7D"), SysHistoryRange::week);
    QCOMPARE(SysHistoryRanges::seconds(*SysHistoryRanges::fromStored(u"30D")), 2592000.0);
    QVERIFY(!SysHistoryRanges::fromStored(u"24h"));
    QVERIFY(!SysHistoryRanges::fromStored(u""));
    QStringList labels;
    for (const SysHistoryRange range : SysHistoryRanges::all()) {
        labels << SysHistoryRanges::label(range).toString();
    }
    QCOMPARE(labels, (QStringList { u"1H"_s, u"6H"_s, u"24H"_s, u"7D"_s, u"30D"_s }));
}

VRK_TEST_GUILESS_MAIN(TestSysChartData)
#include "TestSysChartData.moc"
