#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "features/sensors/SensorUnits.h"
#include "features/sensors/history/SysChartData.h"

namespace vantrelisk
{

class SensorHistoryRecorder;

// A figure of the overview's summary strip, and of a device's live readings.
struct SysStatFigure
{
    QString title;
    QString value;
    std::optional<QString> detail;
    QString symbol;
    std::optional<Theme::Role> highlight;
    bool operator==(const SysStatFigure &) const = default;
};

// Everything the overview draws for one window, derived from the units, the areas and the recorder's series.
struct SysSensorOverviewData
{
    std::vector<SysStatFigure> summary; // Sensors, Motion now, Temperature, Batteries
    std::vector<QString> labels; // per unit: the series and tile names, told apart
    std::vector<QString> motionRows; // units with motion, then areas
    std::vector<SysMotionSpan> spans; // series = the row
    std::vector<SysChartPoint> temperatures; // series = the unit's index; values in the locale's unit
    std::vector<SysChartPoint> light; // series = the unit's index; at least 0.1 lux
};

namespace SysSensorOverview
{
// The units' temperature in the locale's unit (°F where it measures in US units).
double displayTemperature(double celsius);
QString temperatureUnitSymbol();
std::vector<SysStatFigure> summary(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas);
// Without `lines` the temperature and light-level points are left empty.
SysSensorOverviewData data(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas,
    const SensorHistoryRecorder *recorder, SysHistoryRange range, double now, bool lines = true);
// "%.1f" below 10, else the whole part: the light-level axis and tooltips.
QString luxAxisText(double value);
// The motion card's accessory: "24H · 3 periods of motion", "… · 1 period of motion".
QString motionPeriods(SysHistoryRange range, std::size_t periods);
}

// The texts of a unit's tile in the overview.
namespace SysSensorTileText
{
struct MotionStatus
{
    QString text;
    Theme::Role role;
    bool bold = false;
    bool warning = false; // the triangle before it
    bool operator==(const MotionStatus &) const = default;
};
// The first that applies: detection off, state not valid, in motion, else when motion was last reported.
MotionStatus motion(const pellanor::MotionSensor &motion, double now);
// "3×" for motions in the range; empty for none.
QString count(int motions);
// The room's name, else the product's, else nothing.
QString place(const SysSensorUnit &unit);
}

}
