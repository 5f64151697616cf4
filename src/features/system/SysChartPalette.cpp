#include "features/system/SysStatus.h"

#include <algorithm>

// Apart from the rest of the status helpers: resolving a role needs the theme, which the readers of events and
// statuses do without.
namespace vantrelisk
{

std::array<QColor, 8> SysChartPalette::colors(const QPalette &palette)
{
    std::array<QColor, 8> colors;
    std::ranges::transform(roles(), colors.begin(), [&palette](Theme::Role role) { return Theme::color(role, palette); });
    return colors;
}

QColor SysChartPalette::color(int series, const QPalette &palette)
{
    return Theme::color(role(series), palette);
}

}
