#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QStringView>

#include "features/sensors/history/SensorSample.h"
#include "pellanor/core/Hashing.h"

namespace vantrelisk
{

// The span of history the charts show, ending now.
enum class SysHistoryRange
{
    hour,
    sixHours,
    day,
    week,
    month,
};

namespace SysHistoryRanges
{
std::span<const SysHistoryRange> all();
QStringView label(SysHistoryRange range); // "1H", "6H", "24H", "7D", "30D"; also the stored string
double seconds(SysHistoryRange range);
std::optional<SysHistoryRange> fromStored(QStringView text);
}

// A point of a line: its series (as the legend names it), time in seconds since 1970 and value.
struct SysChartPoint
{
    int series = 0;
    double t = 0;
    double v = 0;
    bool operator==(const SysChartPoint &) const = default;
    auto hashedFields() const { return std::tie(series, t, v); }
};

// An interval with motion in one row of a motion timeline.
struct SysMotionSpan
{
    int series = 0;
    double start = 0;
    double end = 0;
    bool ongoing = false;
    bool operator==(const SysMotionSpan &) const = default;
    auto hashedFields() const { return std::tie(series, start, end, ongoing); }
};

// What the charts draw for a window [from, now], from a series as SensorHistoryRecorder::samples gives it (the
// first sample may lie before the window, carrying the value in).
namespace SysChartData
{

// One point per sample in the window, the value in force at `from` placed there, and the last value carried on
// to `now`. Appends to `out`, so that several series share one list.
void points(std::span<const SysHistoryPoint> samples, int series, double from, double now,
    std::vector<SysChartPoint> &out, const std::function<double(double)> &transform = {});
std::vector<SysChartPoint> points(std::span<const SysHistoryPoint> samples, int series, double from, double now,
    const std::function<double(double)> &transform = {});

// The intervals with motion; each at least `minimum` seconds wide so that a short one shows.
std::vector<SysMotionSpan> spans(
    std::span<const SysHistoryPoint> samples, int series, double from, double now, double minimum);

// Motion samples at or after `from`.
int motionCount(std::span<const SysHistoryPoint> samples, double from);

}

}
