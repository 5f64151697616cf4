#include "features/sensors/SensorOverviewModel.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

#include "features/sensors/SensorWidgets.h"
#include "features/sensors/history/SensorHistoryRecorder.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::SysSensorOverview
{

double displayTemperature(double celsius)
{
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? celsius * 9 / 5 + 32 : celsius;
}

QString temperatureUnitSymbol()
{
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? u"\u00B0F"_s : u"\u00B0C"_s;
}

QString luxAxisText(double value)
{
    if (value < 10) {
        return QString::number(value, 'f', 1);
    }
    return QString::number(std::trunc(value), 'f', 0);
}

QString motionPeriods(SysHistoryRange range, std::size_t periods)
{
    return SysHistoryRanges::label(range).toString() + u" \u00B7 "_s + QString::number(periods)
        + (periods == 1 ? u" period of motion"_s : u" periods of motion"_s);
}

std::vector<SysStatFigure> summary(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas)
{
    std::vector<SysStatFigure> figures;
    figures.push_back({ .title = u"Sensors"_s,
        .value = QString::number(units.size()),
        .detail = areas.empty() ? std::nullopt : std::optional(u"+ %1 MotionAware"_s.arg(areas.size())),
        .symbol = u"sensor"_s,
        .highlight = std::nullopt });

    QStringList moving;
    std::vector<double> readings;
    QStringList low;
    int disabled = 0;
    for (const SysSensorUnit &unit : units) {
        const QString name = pellanor::toQString(unit.device.name());
        if (unit.motion && unit.motion->isMotion()) {
            moving << name;
        }
        if (unit.motion && unit.motion->enabled == false) {
            ++disabled;
        }
        if (unit.temperature) {
            if (const auto celsius = unit.temperature->celsius()) {
                readings.push_back(*celsius);
            }
        }
        if (unit.lowBattery()) {
            low << name;
        }
    }
    figures.push_back({ .title = u"Motion now"_s,
        .value = QString::number(moving.size()),
        .detail = moving.isEmpty() ? u"All quiet"_s : moving.join(u", "_s),
        .symbol = u"figure.walk.motion"_s,
        .highlight = moving.isEmpty() ? std::nullopt : std::optional(Theme::orange) });
    if (readings.empty()) {
        figures.push_back({ .title = u"Temperature"_s,
            .value = SysFormat::dash,
            .detail = std::nullopt,
            .symbol = u"thermometer.medium"_s,
            .highlight = std::nullopt });
    } else {
        double sum = 0;
        for (const double reading : readings) {
            sum += reading;
        }
        const auto [lowest, highest] = std::minmax_element(readings.begin(), readings.end());
        figures.push_back({ .title = u"Temperature"_s,
            .value = SysFormat::temperature(*lowest) + u"\u2013"_s + SysFormat::temperature(*highest),
            .detail = u"avg "_s + SysFormat::temperature(sum / static_cast<double>(readings.size())),
            .symbol = u"thermometer.medium"_s,
            .highlight = std::nullopt });
    }
    QString batteryDetail = low.join(u", "_s);
    if (disabled > 0) {
        batteryDetail = QString::number(disabled) + (disabled == 1 ? u" sensor disabled"_s : u" sensors disabled"_s);
    }
    figures.push_back({ .title = u"Batteries"_s,
        .value = low.isEmpty() ? u"OK"_s : QString::number(low.size()) + u" low"_s,
        .detail = batteryDetail,
        .symbol = u"battery.75percent"_s,
        .highlight = low.isEmpty() ? std::nullopt : std::optional(Theme::red) });
    return figures;
}

SysSensorOverviewData data(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas,
    const SensorHistoryRecorder *recorder, SysHistoryRange range, double now, bool lines)
{
    SysSensorOverviewData data;
    data.summary = summary(units, areas);
    data.labels = sysUnitLabels(units);
    const double from = now - SysHistoryRanges::seconds(range);
    const double minimum = SysHistoryRanges::seconds(range) / 400;
    const auto samples = [&](const std::string &id, SysHistorySample::Kind kind) {
        return recorder ? recorder->samples(id, kind, from) : std::span<const SysHistoryPoint> {};
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const SysSensorUnit &unit = units[i];
        const int series = static_cast<int>(i);
        if (unit.temperature && lines) {
            SysChartData::points(samples(unit.temperature->id, SysHistorySample::Kind::temperature), series, from, now,
                data.temperatures, displayTemperature);
        }
        if (unit.light && lines) {
            SysChartData::points(samples(unit.light->id, SysHistorySample::Kind::lux), series, from, now, data.light,
                [](double v) { return std::max(v, 0.1); });
        }
        if (unit.motion) {
            const int row = static_cast<int>(data.motionRows.size());
            data.motionRows.push_back(data.labels[i]);
            const auto spans
                = SysChartData::spans(samples(unit.motion->id, SysHistorySample::Kind::motion), row, from, now, minimum);
            data.spans.insert(data.spans.end(), spans.begin(), spans.end());
        }
    }
    for (const SysMotionArea &area : areas) {
        const int row = static_cast<int>(data.motionRows.size());
        data.motionRows.push_back(area.label());
        if (area.convenience) {
            const auto spans = SysChartData::spans(
                samples(area.convenience->id, SysHistorySample::Kind::motion), row, from, now, minimum);
            data.spans.insert(data.spans.end(), spans.begin(), spans.end());
        }
    }
    return data;
}

}

namespace vantrelisk::SysSensorTileText
{

MotionStatus motion(const pellanor::MotionSensor &motion, double now)
{
    if (motion.enabled == false) {
        return { .text = u"Motion detection off"_s, .role = Theme::orange };
    }
    if (motion.motion && motion.motion->motionValid == false) {
        return { .text = u"Motion unavailable"_s, .role = Theme::red, .warning = true };
    }
    if (motion.isMotion()) {
        return { .text = u"Motion now"_s, .role = Theme::orange, .bold = true };
    }
    const auto &state = motion.motion;
    return { .text = u"Last motion "_s
            + SensorUI::relativeStamp(state && state->motionReport ? state->motionReport->changed : std::nullopt, now),
        .role = Theme::secondaryLabel };
}

QString count(int motions)
{
    return motions >= 1 ? QString::number(motions) + u"\u00D7"_s : QString();
}

QString place(const SysSensorUnit &unit)
{
    if (unit.room) {
        return pellanor::toQString(unit.room->name());
    }
    const auto &product = unit.device.productData;
    return product && product->productName ? pellanor::toQString(*product->productName) : QString();
}

}
