#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"

namespace pellanor
{

// An xy point with its luminance Y (1 for full brightness).
struct XYBrightness
{
    XY xy;
    double brightness = 0;

    bool operator==(const XYBrightness &) const = default;
};

// The one set of colour conversions. Pure functions, no allocation, callable from any thread; no gamut is
// applied unless a function says so.
namespace HueColor
{

// The bridge's gamut types A, B and C.
inline constexpr Gamut gamutA {
    .red = { .x = 0.704, .y = 0.296 },
    .green = { .x = 0.2151, .y = 0.7106 },
    .blue = { .x = 0.138, .y = 0.08 },
};
inline constexpr Gamut gamutB {
    .red = { .x = 0.675, .y = 0.322 },
    .green = { .x = 0.409, .y = 0.518 },
    .blue = { .x = 0.167, .y = 0.04 },
};
inline constexpr Gamut gamutC {
    .red = { .x = 0.6915, .y = 0.3083 },
    .green = { .x = 0.17, .y = 0.7 },
    .blue = { .x = 0.1532, .y = 0.0475 },
};

// Exactly "A" or "B"; anything else, no name included, is gamut C.
Gamut gamut(std::optional<std::string_view> name) noexcept;

// Black (or a sum that is no number) gives the D65 white point with brightness 0.
XYBrightness xy(const RGB &rgb) noexcept;
// brightness is the luminance Y; normalize scales the brightest encoded channel to 1.
RGB rgb(const XY &xy, double brightness, bool normalize) noexcept;

RGB rgbFromKelvin(double kelvin) noexcept; // no range imposed on kelvin
RGB rgbFromMirek(std::int64_t mirek) noexcept; // mirek floored at 1, kelvin not rounded
XY xyFromKelvin(double kelvin) noexcept; // kelvin clamped into 1667…25000
double kelvinFromXY(const XY &xy) noexcept; // not rounded; not finite at y = 0.1858

// Both floor their argument at 1, so the result stays within 0…1,000,000.
std::int64_t mirekFromKelvin(double kelvin) noexcept;
std::int64_t kelvinFromMirek(std::int64_t mirek) noexcept;

// Points on an edge or corner are inside, whichever way round the corners run.
bool isInside(const XY &point, const Gamut &gamut) noexcept;
// The point itself when inside, else the nearest point on the triangle's edges.
XY clamp(const XY &point, const Gamut &gamut) noexcept;
// The point of segment a–b nearest to p; a segment of zero length gives a.
XY closestPoint(const XY &a, const XY &b, const XY &p) noexcept;
XY lerp(const XY &a, const XY &b, double t) noexcept; // t is not clamped

}

}
