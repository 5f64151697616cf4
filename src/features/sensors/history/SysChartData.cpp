#include "features/sensors/history/SysChartData.h"

#include <algorithm>
#include <array>

#include <QStringView>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace SysHistoryRanges
{

namespace
{
constexpr std::array<SysHistoryRange, 5> ranges { SysHistoryRange::hour, SysHistoryRange::sixHours,
    SysHistoryRange::day, SysHistoryRange::week, SysHistoryRange::month };
}

std::span<const SysHistoryRange> all()
{
    return ranges;
}

QStringView label(SysHistoryRange range)
{
    switch (range) {
    case SysHistoryRange::hour:
        return u"1H";
    case SysHistoryRange::sixHours:
        return u"6H";
    case SysHistoryRange::day:
        return u"24H";
    case SysHistoryRange::week:
        return u"7D";
    case SysHistoryRange::month:
        return u"30D";
    }
    return u"24H";
}

double seconds(SysHistoryRange range)
{
    switch (range) {
    case SysHistoryRange::hour:
        return 3600;
    case SysHistoryRange::sixHours:
        return 21600;
    case SysHistoryRange::day:
        return 86400;
    case SysHistoryRange::week:
        return 604800;
    case SysHistoryRange::month:
        return 2592000;
    }
    return 86400;
}

std::optional<SysHistoryRange> fromStored(QStringView text)
{
    for (const SysHistoryRange range : ranges) {
        if (label(range) == text) {
            return range;
        }
    }
    return std::nullopt;
}

}

namespace SysChartData
{

void points(std::span<const SysHistoryPoint> samples, int series, double from, double now,
    std::vector<SysChartPoint> &out, const std::function<double(double)> &transform)
{
    if (samples.empty()) {
        return;
    }
    // Of the samples at or before the window's start only the last counts, placed at the start.
    std::size_t first = 0;
    while (first + 1 < samples.size() && samples[first + 1].t <= from) {
        ++first;
    }
    out.reserve(out.size() + samples.size() - first + 1);
    for (std::size_t i = first; i < samples.size(); ++i) {
        const double value = transform ? transform(samples[i].v) : samples[i].v;
        out.push_back(SysChartPoint { .series = series, .t = std::max(samples[i].t, from), .v = value });
    }
    if (out.back().t < now) {
        out.push_back(SysChartPoint { .series = series, .t = now, .v = out.back().v });
    }
}

std::vector<SysChartPoint> points(std::span<const SysHistoryPoint> samples, int series, double from, double now,
    const std::function<double(double)> &transform)
{
    std::vector<SysChartPoint> out;
    points(samples, series, from, now, out, transform);
    return out;
}

std::vector<SysMotionSpan> spans(
    std::span<const SysHistoryPoint> samples, int series, double from, double now, double minimum)
{
    std::vector<SysMotionSpan> result;
    std::optional<double> open;
    const auto add = [&](double start, double end, bool ongoing) {
        if (end >= from) {
            result.push_back(
                SysMotionSpan { .series = series, .start = std::max(start, from), .end = end, .ongoing = ongoing });
        }
    };
    for (const SysHistoryPoint &sample : samples) {
        if (sample.v <= 0) {
            if (open) {
                add(*open, std::max(sample.t, *open + minimum), false);
                open.reset();
            }
        } else if (!open) {
            open = sample.t;
        }
    }
    if (open) {
        add(*open, std::max(now, *open + minimum), true);
    }
    return result;
}

int motionCount(std::span<const SysHistoryPoint> samples, double from)
{
    return static_cast<int>(std::count_if(
        samples.begin(), samples.end(), [from](const SysHistoryPoint &sample) { return sample.v > 0 && sample.t >= from; }));
}

}

}
