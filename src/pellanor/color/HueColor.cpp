/*
 * Converts colours between gamma-encoded RGB, xy with luminance, and temperature in kelvin or
 * mirek, and fits xy points into a triangle of primaries. RGB reaches xy through linear light and
 * XYZ; the way back runs the inverse matrix, then the encoding. Temperature has separate fits for
 * RGB and for xy, so the two routes need not agree exactly. Clamping measures edges only for a
 * point found outside.
 */
#include "pellanor/color/HueColor.h"

#include <cmath>
#include <limits>

namespace pellanor::HueColor
{
namespace
{

constexpr XY d65 { .x = 0.3127, .y = 0.329 };

// Undoes the sRGB curve: 0.5 becomes about 0.214.
double linearised(double c)
{
    if (!(c >= 0)) {
        c = 0; // below 0 or NaN
    } else if (c >= 1) {
        c = 1;
    }
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double gammaEncoded(double c)
{
    // Inverse of linearised() with exponent 1 / 2.4, but without its cap: input above 1 encodes
    // above 1.
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
}

double floorAtZero(double c)
{
    return c < 0 || std::isnan(c) ? 0 : c;
}

double largest(double a, double b, double c)
{
    double max = a;
    if (b > max) {
        max = b;
    }
    if (c > max) {
        max = c;
    }
    return max;
}

double clampedChannel(double value)
{
    return std::min(std::max(value, 0.0), 255.0) / 255;
}

// round(1,000,000 / value) with value floored at 1; NaN counts as floored too.
std::int64_t reciprocalMillion(double value)
{
    const double divisor = value > 1 ? value : 1;
    return static_cast<std::int64_t>(std::round(1'000'000 / divisor)); // within 0…1,000,000
}

}

Gamut gamut(std::optional<std::string_view> name) noexcept
{
    if (name == "A") {
        return gamutA;
    }
    if (name == "B") {
        return gamutB;
    }
    return gamutC;
}

XYBrightness xy(const RGB &rgb) noexcept
{
    const double r = linearised(rgb.r);
    const double g = linearised(rgb.g);
    const double b = linearised(rgb.b);
    const double x = 0.664511 * r + 0.154324 * g + 0.162028 * b;
    const double y = 0.283881 * r + 0.668433 * g + 0.047685 * b;
    const double z = 0.000088 * r + 0.07231 * g + 0.986039 * b;
    const double sum = z + (x + y);
    // Guards the divisions below; NaN fails the test too. White sums to about 3.039 and lands near
    // (0.3227, 0.3290), close to d65 but not on it.
    if (!(sum > 0)) {
        return { .xy = d65, .brightness = 0 };
    }
    return { .xy = { .x = x / sum, .y = y / sum }, .brightness = y };
}

RGB rgb(const XY &xy, double brightness, bool normalize) noexcept
{
    // Keeps the division finite when y is zero or negative.
    const double yFloored = xy.y <= 0.0001 ? 0.0001 : xy.y;
    const double k = brightness / yFloored;
    const double bigX = xy.x * k;
    const double bigY = brightness;
    const double bigZ = ((1 - xy.x) - xy.y) * k; // the unfloored y
    double r = floorAtZero(1.656492 * bigX - 0.354851 * bigY - 0.255038 * bigZ);
    double g = floorAtZero(-0.707196 * bigX + 1.655397 * bigY + 0.036152 * bigZ);
    double b = floorAtZero(0.051713 * bigX - 0.121364 * bigY + 1.01153 * bigZ);
    const double m = largest(r, g, b);
    // Dividing all three by the largest keeps their ratios, where capping each alone would shift
    // the hue. This must happen in linear light, before the encoding.
    if (m > 1) {
        r = r / m;
        g = g / m;
        b = b / m;
    }
    r = gammaEncoded(r);
    g = gammaEncoded(g);
    b = gammaEncoded(b);
    if (normalize) {
        const double m2 = largest(r, g, b);
        // Black has nothing to scale and would divide by zero. Otherwise (0.2, 0.4, 0.8) becomes
        // (0.25, 0.5, 1).
        if (m2 > 0) {
            const double scale = 1 / m2;
            r = r * scale;
            g = g * scale;
            b = b * scale;
        }
    }
    return { r, g, b };
}

RGB rgbFromKelvin(double kelvin) noexcept
{
    const double t = kelvin / 100;
    double red = 0;
    double green = 0;
    double blue = 0;
    // The fits yield 0…255 and may overshoot, so the final clamp matters: 6600 K gives t = 66 and
    // green about 255.6, cut to 255, with blue about 252.5, returned as 0.990.
    if (t <= 66) {
        red = 255;
        green = 99.4708025861 * std::log(t) - 161.1195681661;
        blue = t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
    } else {
        red = 329.698727446 * std::pow(t - 60, -0.1332047592);
        green = 288.1221695283 * std::pow(t - 60, -0.0755148492);
        blue = 255;
    }
    return { clampedChannel(red), clampedChannel(green), clampedChannel(blue) };
}

RGB rgbFromMirek(std::int64_t mirek) noexcept
{
    const std::int64_t m = mirek < 1 ? 1 : mirek;
    return rgbFromKelvin(1'000'000 / double(m));
}

XY xyFromKelvin(double kelvin) noexcept
{
    double t = kelvin;
    if (kelvin <= 1667) {
        t = 1667;
    } else if (kelvin > 25000) {
        t = 25000;
    }
    const double t2 = t * t;
    const double t3 = t * t2;
    double x = 0;
    if (t <= 4000) {
        x = (877.6956 / t + (-266123900 / t3 - 234358.9 / t2)) + 0.17991;
    } else {
        x = (222.6347 / t + (-3025846900 / t3 + 2107037.9 / t2)) + 0.24039;
    }
    // These coefficients serve t above 4000 and are replaced below that. y is a cubic in the x
    // just found, with a2 subtracted: 6500 K gives about (0.3135, 0.3237).
    double a3 = 3.081758;
    double a2 = 5.8733867;
    double a1 = 3.75112997;
    double a0 = -0.37001483;
    if (t <= 2222) {
        a3 = -1.1063814;
        a2 = 1.3481102;
        a1 = 2.18555832;
        a0 = -0.20219683;
    } else if (t <= 4000) {
        a3 = -0.9549476;
        a2 = 1.37418593;
        a1 = 2.09137015;
        a0 = -0.16748867;
    }
    const double x2 = x * x;
    const double x3 = x * x2;
    const double y = (a1 * x + (a3 * x3 - a2 * x2)) + a0;
    return { .x = x, .y = y };
}

double kelvinFromXY(const XY &xy) noexcept
{
    // McCamy's approximation: n is the inverse slope of the line from (0.332, 0.1858) to the
    // point. D65 gives n of about 0.135 and 6505 K.
    const double n = (xy.x - 0.332) / (0.1858 - xy.y);
    const double n2 = n * n;
    const double n3 = n * n2;
    return (6823.3 * n + (3525 * n2 + 449 * n3)) + 5520.33;
}

std::int64_t mirekFromKelvin(double kelvin) noexcept
{
    // Rounding makes the round trip inexact: 2700 K gives 370 mirek, which gives 2703 K.
    return reciprocalMillion(kelvin);
}

std::int64_t kelvinFromMirek(std::int64_t mirek) noexcept
{
    return reciprocalMillion(mirek > 1 ? double(mirek) : 1.0);
}

bool isInside(const XY &p, const Gamut &gamut) noexcept
{
    const XY &r = gamut.red;
    const XY &g = gamut.green;
    const XY &b = gamut.blue;
    const double d1 = (p.x - g.x) * (r.y - g.y) - (r.x - g.x) * (p.y - g.y);
    const double d2 = (p.x - b.x) * (g.y - b.y) - (g.x - b.x) * (p.y - b.y);
    const double d3 = (p.x - r.x) * (b.y - r.y) - (p.y - r.y) * (b.x - r.x);
    // Each cross product tells which side of one edge p is on; mixed signs mean outside. Zero
    // counts for neither side, which lets edge points in. A NaN coordinate sets neither flag, so
    // clamp() returns such a point unchanged.
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

XY closestPoint(const XY &a, const XY &b, const XY &p) noexcept
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // This is the squared length, so t is the projection as a fraction of the segment. With equal
    // ends the floor makes t 0 / 1e-12 = 0.
    double length = dx * dx + dy * dy;
    if (length <= 1e-12) {
        length = 1e-12;
    }
    double t = (dx * (p.x - a.x) + dy * (p.y - a.y)) / length;
    if (std::isnan(t)) {
        t = 1;
    } else if (t < 0) {
        t = 0;
    } else if (t > 1) {
        t = 1;
    }
    return { .x = a.x + dx * t, .y = a.y + dy * t };
}

XY clamp(const XY &point, const Gamut &gamut) noexcept
{
    if (isInside(point, gamut)) {
        return point;
    }
    // Beyond a corner both adjoining edges yield that corner: (0, 0) against gamutC gives blue.
    const XY candidates[] = {
        closestPoint(gamut.red, gamut.green, point),
        closestPoint(gamut.green, gamut.blue, point),
        closestPoint(gamut.blue, gamut.red, point),
    };
    XY best = candidates[0];
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const XY &candidate : candidates) {
        const double distance = std::hypot(candidate.x - point.x, candidate.y - point.y);
        if (distance < bestDistance) { // on a tie the earlier edge stays
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

XY lerp(const XY &a, const XY &b, double t) noexcept
{
    return { .x = a.x + (b.x - a.x) * t, .y = a.y + (b.y - a.y) * t };
}

}
