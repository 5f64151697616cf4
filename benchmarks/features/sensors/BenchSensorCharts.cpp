// A sensor chart at its largest: 5 series of 20,000 readings each over 30 days, in a chart as wide as a detail
// pane. Targets, printed from medians after the run: built and drawn under 30 ms, a hover (the rule and the
// tooltip's values) under 2 ms; a 60 Hz frame is 16.7 ms. The reference in the same run is QPainter drawing the
// same stepped lines, thinned alike, as plain polylines with the same pen into the same image.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "features/sensors/SensorCharts.h"
#include "support/MedianReporter.h"

namespace
{

using namespace vantrelisk;

constexpr double now = 1'750'000'000;
constexpr double month = 30 * 86400.0;
// names() lists its five names by hand and the heading in main spells out 5 and 20,000, so a
// change here has to reach both.
constexpr int seriesCount = 5;
constexpr int perSeries = 20'000;
constexpr int width = 900;
constexpr int height = 200;

// Made on the first call and then kept, ordered by series and within a series by time; the fixed
// seed gives the same readings in each run.
const std::vector<SysChartPoint> &points()
{
    static const std::vector<SysChartPoint> made = [] {
        std::vector<SysChartPoint> out;
        std::uint64_t seed = 7;
        for (int series = 0; series < seriesCount; ++series) {
            double v = 18 + series;
            for (int i = 0; i < perSeries; ++i) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                // The shift leaves 53 bits, as many as a double holds exactly, and dividing by
                // 2^53 gives 0 up to but not including 1; a step of the walk is thus from -0.2 to
                // just under 0.2.
                v += (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 0.4;
                // Readings lie 2,592,000 / 20,000 = 129.6 s apart. Only the stored value is
                // rounded to tenths; the walk goes on from the unrounded v, or steps under 0.05
                // would be lost.
                out.push_back({ .series = series, .t = now - month + month * i / perSeries, .v = std::round(v * 10) / 10 });
            }
        }
        return out;
    }();
    return made;
}

std::vector<QString> names()
{
    return { QStringLiteral("Hall"), QStringLiteral("Kitchen"), QStringLiteral("Bedroom"), QStringLiteral("Office"),
        QStringLiteral("Attic") };
}

QString format(double v)
{
    return QString::number(v, 'f', 1);
}

// A new chart in every iteration puts its construction, sizing and first drawing into the time;
// the image is allocated once, outside it.
void BM_ChartBuildAndDraw(benchmark::State &state)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        SysLineChart chart(points(), names(), now - month, now, false, height, format);
        chart.resize(width, height);
        image.fill(Qt::transparent);
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ChartRedraw(benchmark::State &state)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    SysLineChart chart(points(), names(), now - month, now, false, height, format);
    chart.resize(width, height);
    // The first drawing stays outside the loop, so work the chart does only once is not counted.
    chart.render(&image);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ChartHover(benchmark::State &state)
{
    SysLineChart chart(points(), names(), now - month, now, false, height, format);
    chart.resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    chart.render(&image);
    double t = now - month;
    for (auto _ : state) {
        chart.hoverAt(t);
        // One step is about 2,600 s, some 20 readings, so neighbouring hovers ask for different
        // moments. Past the end, t goes back by a month and stays in the window.
        t += month / 997;
        if (t > now) {
            t -= month;
        }
    }
}

// The same stepped lines as polylines, scaled into the image by hand, antialiased at the same width.
void BM_PlainPolylines(benchmark::State &state)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int series = 0; series < seriesCount; ++series) {
            QPolygonF line;
            line.reserve(perSeries * 2);
            std::optional<double> previous;
            // Picking the series out of all 100,000 points and thinning it happen inside the timed
            // loop, so they count in the reference.
            std::vector<SysChartPoint> own;
            for (const SysChartPoint &point : points()) {
                if (point.series == series) {
                    own.push_back(point);
                }
            }
            for (const SysChartPoint &point : SysChartLogic::thinned(own, now - month, now, SysLineChart::thinningColumns)) {
                const double x = (point.t - (now - month)) / month * width;
                // The scale runs from 14 at the bottom to 28 at the top: 14 gives y = 200, 21
                // gives 100 and 28 gives 0.
                const auto y = [](double v) { return height - (v - 14) / 14 * height; };
                // A step needs a corner at the new time with the old value; the first reading has
                // no predecessor and adds a single point.
                if (previous) {
                    line << QPointF(x, y(*previous));
                }
                line << QPointF(x, y(point.v));
                previous = point.v;
            }
            painter.setPen(QPen(Qt::blue, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.drawPolyline(line);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_ChartBuildAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPolylines)->Unit(benchmark::kMillisecond);

// The limit is in milliseconds and the reporter's figures are in seconds: 0.012 s against a limit
// of 30 prints 12.000 ms = 0.40x. A benchmark without a figure, such as one filtered out on the
// command line, gets a row that says so.
void target(const bench::MedianReporter &reporter, const char *name, const char *label, double limit)
{
    const std::optional<double> seconds = reporter.seconds(name);
    const std::optional<double> plain = reporter.seconds("BM_PlainPolylines");
    if (!seconds) {
        std::printf("%-44s not measured\n", label);
        return;
    }
    const double ms = *seconds * 1e3;
    std::printf("%-44s %8.3f ms = %.2fx the %g ms target %s", label, ms, ms / limit, limit, ms <= limit ? "(met)" : "(MISSED)");
    if (plain && *plain > 0) {
        std::printf("; %.2fx plain polylines (%.2f ms)", *seconds / *plain, *plain * 1e3);
    }
    std::printf("\n");
}

}

int main(int argc, char **argv)
{
    // QApplication chooses its platform plugin while it is constructed, so the variable has to be
    // set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTargets (medians when repeated), 5 series of 20,000 readings in %d x %d:\n", width, height);
    // The names must equal those of the registered benchmarks, or the row reads "not measured".
    target(reporter, "BM_ChartBuildAndDraw", "chart built and drawn", 30);
    target(reporter, "BM_ChartRedraw", "chart drawn again", 30);
    target(reporter, "BM_ChartHover", "hover: rule and tooltip", 2);
    benchmark::Shutdown();
    return 0;
}
