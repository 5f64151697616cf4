#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{

struct Light;
enum class SceneLightMode : std::uint8_t;

// Rounds to `decimals` places, halves away from zero. A value too large to carry decimals is returned as it is.
double roundedTo(double value, int decimals) noexcept;
// The nearest whole number, halves away from zero, limited to the 64-bit range; NaN gives 0.
std::int64_t roundedWhole(double value) noexcept;

// The small operations every scene screen shares. Pure and reentrant.
namespace SceneTools
{

// Trimmed of white space and line breaks, "Scene" when nothing is left, at most 32 user-perceived characters.
std::string clampName(std::string_view name);
// {"x": …, "y": …}, each rounded to 4 decimals.
JSONValue xyJSON(const XY &xy);
RGB effectTint(std::string_view effect);
// "no_effect" gives "No Effect"; empty pieces between underscores vanish.
std::string effectName(std::string_view effect);
// Resamples the points along the list to `count` points; the ends stay where they are.
std::vector<XY> fitGradient(const std::vector<XY> &points, std::int64_t count);
// The white nearest to the colour (McCamy), within the light's mirek schema or 153…500.
std::int64_t mirekNearest(const XY &xy, const Light *light);
std::vector<SceneLightMode> modes(const Light *light);
std::string capabilities(const Light &light);

}

}
