#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pellanor/json/JSONRecord.h"

namespace pellanor
{

// Hue in turns (0 up to 1), saturation and value.
struct HSV
{
    double h = 0;
    double s = 0;
    double v = 0;

    bool operator==(const HSV &) const = default;
};

// A display colour with gamma-encoded (sRGB curve) channels, nominally 0…1 but never clamped on construction.
struct RGB
{
    double r = 0;
    double g = 0;
    double b = 0;

    // JSON form {"r": …, "g": …, "b": …}, all required.
    static constexpr auto fields = pellanor::fields(field("r", &RGB::r), field("g", &RGB::g), field("b", &RGB::b));

    static const RGB white;
    static const RGB black;

    // "#ff8000", "FF8000", "+0A0B0": six hex digits after trimming tabs and space separators and one "#".
    static std::optional<RGB> fromHex(std::string_view text);
    // Only the fractional part of the hue counts; s and v are not clamped.
    static RGB fromHSV(double h, double s, double v) noexcept;

    std::string hex() const; // "#RRGGBB", channels clamped into 0…1
    HSV hsv() const noexcept;
    double luminance() const noexcept; // on the encoded channels as stored
    double maxComponent() const noexcept;
    RGB scaled(double factor) const noexcept;
    RGB mixed(const RGB &other, double t) const noexcept; // t = 0 gives this, t = 1 gives other; not clamped

    bool operator==(const RGB &) const = default;
};

inline constexpr RGB RGB::white { 1, 1, 1 };
inline constexpr RGB RGB::black { 0, 0, 0 };

}
