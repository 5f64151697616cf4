#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QString>

#include "shared/Theme.h"

namespace vantrelisk
{

// Text and colour of a device's Zigbee connectivity status word.
namespace SysZigbeeStatusStyle
{
QString label(const std::optional<QString> &status);
QString shortLabel(const std::optional<QString> &status);
Theme::Role tint(const std::optional<QString> &status);
}

// Text, colour and explanation of a device's firmware update state word.
namespace SysUpdateState
{
QString label(const std::optional<QString> &state);
Theme::Role tint(const std::optional<QString> &state);
QString explanation(const std::optional<QString> &state);
}

// The colour of a request method, whatever its letter case.
namespace SysMethodStyle
{
Theme::Role tint(const QString &method);
}

// Eight opaque colours for chart series, theme roles held on the chart's card; series i takes entry i modulo 8.
namespace SysChartPalette
{
const std::array<Theme::Role, 8> &roles();
Theme::Role role(int series);
std::array<QColor, 8> colors(const QPalette &palette);
QColor color(int series, const QPalette &palette);
}

// The battery of a device as the bridge reports it.
namespace SysBatteryStyle
{
QString symbol(int level);
Theme::Role tint(int level, const std::optional<QString> &state);
QString help(int level, const std::optional<QString> &state); // "Battery 20% (low)"
}

}
