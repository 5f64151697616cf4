/*
 * Holds the built-in colour palettes, reads colours out of a palette by position, and supplies the
 * colour arithmetic and seeded noise that go with them. The built-ins are made once, on the first
 * call of all(), and both the named accessors and the lookup by id return references into that one
 * list. colorAt treats the colours as a ring and ramp as an open line; both blend linearly between
 * two neighbours. The noise is built in layers: hash gives a number per lattice point, value
 * blends the eight points around a position, and fbm sums three scales of value.
 */
#include "pellanor/entertainment/EntertainmentPalette.h"

#include <algorithm>
#include <cmath>

#include "pellanor/color/HueColor.h"

namespace pellanor
{

EntertainmentPalette EntertainmentPalette::make(std::string id, std::string name, std::vector<RGB> colors)
{
    if (colors.empty()) {
        colors.push_back(RGB::white);
    }
    return { .id = std::move(id), .name = std::move(name), .colors = std::move(colors) };
}

EntertainmentPalette EntertainmentPalette::fromHex(std::string id, std::string name, const std::vector<std::string> &hex)
{
    std::vector<RGB> colors;
    for (const std::string &text : hex) {
        if (const std::optional<RGB> color = RGB::fromHex(text)) {
            colors.push_back(*color);
        }
    }
    // When no string could be read, make still puts white in, so the result has at least one
    // colour.
    return make(std::move(id), std::move(name), std::move(colors));
}

// Twelve fully saturated hues, evenly spaced round the colour wheel. p is the hue in sixths of the
// wheel: its whole part picks the pair of primaries, its fraction f the mix. For k = 1, p is 0.5,
// so sector 0 gives { 1, 0.5, 0 }, an orange.
static std::vector<RGB> rainbowColors()
{
    std::vector<RGB> colors;
    for (int k = 0; k < 12; ++k) {
        const double h = k * (1.0 / 12);
        const double p = 6 * (h - std::floor(h));
        const int sector = int(std::floor(p)) % 6;
        const double f = p - std::floor(p);
        switch (sector) {
        case 0:
            colors.push_back({ 1, f, 0 });
            break;
        case 1:
            colors.push_back({ 1 - f, 1, 0 });
            break;
        case 2:
            colors.push_back({ 0, 1, f });
            break;
        case 3:
            colors.push_back({ 0, 1 - f, 1 });
            break;
        case 4:
            colors.push_back({ f, 0, 1 });
            break;
        default:
            colors.push_back({ 1, 0, 1 - f });
            break;
        }
    }
    return colors;
}

const std::vector<EntertainmentPalette> &EntertainmentPalette::all()
{
    // The order is part of the contract: the accessors below index this list by number, so an
    // entry inserted or moved here means renumbering them. The list lives until the program ends,
    // which keeps the returned references valid.
    static const std::vector<EntertainmentPalette> palettes {
        make("rainbow", "Rainbow", rainbowColors()),
        fromHex("sunset", "Sunset", { "FF5E3A", "FF9500", "FFCC00", "FF2D55", "8E44AD" }),
        fromHex("ocean", "Ocean", { "003B73", "0074B7", "00B4D8", "48CAE4", "0096C7" }),
        fromHex("forest", "Forest", { "1B5E20", "4CAF50", "8BC34A", "CDDC39", "2E7D32" }),
        fromHex("neon", "Neon", { "FF00FF", "00FFFF", "FF0080", "8000FF", "00FF80" }),
        fromHex("fire", "Fire", { "000000", "800000", "FF2000", "FF7000", "FFC040", "FFF0C0" }),
        fromHex("pastel", "Pastel", { "FFB3BA", "FFDFBA", "FFFFBA", "BAFFC9", "BAE1FF", "E0BBE4" }),
        fromHex("ice", "Ice", { "E0F7FA", "80DEEA", "26C6DA", "B3E5FC", "FFFFFF" }),
        fromHex("aurora", "Aurora", { "00FF87", "00C9A7", "3A86FF", "8338EC", "00F5D4" }),
        fromHex("synthwave", "Synthwave", { "F72585", "7209B7", "3A0CA3", "4361EE", "4CC9F0" }),
        make("warm", "Warm white",
            { HueColor::rgbFromKelvin(2200), HueColor::rgbFromKelvin(2700), HueColor::rgbFromKelvin(3000) }),
    };
    return palettes;
}

const EntertainmentPalette &EntertainmentPalette::rainbow()
{
    return all()[0];
}
const EntertainmentPalette &EntertainmentPalette::sunset()
{
    return all()[1];
}
const EntertainmentPalette &EntertainmentPalette::ocean()
{
    return all()[2];
}
const EntertainmentPalette &EntertainmentPalette::forest()
{
    return all()[3];
}
const EntertainmentPalette &EntertainmentPalette::neon()
{
    return all()[4];
}
const EntertainmentPalette &EntertainmentPalette::fire()
{
    return all()[5];
}
const EntertainmentPalette &EntertainmentPalette::pastel()
{
    return all()[6];
}
const EntertainmentPalette &EntertainmentPalette::ice()
{
    return all()[7];
}
const EntertainmentPalette &EntertainmentPalette::aurora()
{
    return all()[8];
}
const EntertainmentPalette &EntertainmentPalette::synthwave()
{
    return all()[9];
}
const EntertainmentPalette &EntertainmentPalette::warmWhite()
{
    return all()[10];
}

const EntertainmentPalette &EntertainmentPalette::named(std::string_view id)
{
    for (const EntertainmentPalette &palette : all()) {
        if (palette.id == id) {
            return palette;
        }
    }
    return rainbow();
}

static RGB blend(const RGB &from, const RGB &to, double f) noexcept
{
    return { from.r + (to.r - from.r) * f, from.g + (to.g - from.g) * f, from.b + (to.b - from.b) * f };
}

RGB EntertainmentPalette::colorAt(double t) const noexcept
{
    const std::size_t n = colors.size();
    if (n == 0) {
        return RGB::white;
    }
    if (n == 1) {
        return colors[0];
    }
    // Subtracting the floor also wraps negative positions: with five colours, t = -0.1 and t = 0.9
    // both give x = 4.5, halfway from the last colour to the first.
    const double x = (t - std::floor(t)) * double(n);
    // An infinite or NaN t ends up here as NaN, and converting that to an integer would be
    // undefined.
    if (!std::isfinite(x)) {
        return colors[0];
    }
    // For a tiny negative t the fraction rounds up to exactly 1, so x equals n; the remainder
    // brings the index back to 0.
    const std::size_t i = std::size_t(x) % n;
    const std::size_t j = (i + 1) % n;
    return blend(colors[i], colors[j], x - std::floor(x));
}

RGB EntertainmentPalette::ramp(double t) const noexcept
{
    const std::size_t n = colors.size();
    if (n == 0) {
        return RGB::white;
    }
    if (n == 1) {
        return colors[0];
    }
    // The comparison is false for NaN, which therefore takes the 0 branch.
    const double u = t >= 0 ? std::min(t, 1.0) : 0.0;
    const double x = u * double(n - 1);
    // n is at least 2 here, so n - 2 cannot wrap. The cap matters at u = 1: with five colours x is
    // 4, i stays 3 and the blend factor is 1, which yields the last colour without reading past
    // it.
    const std::size_t i = std::min(n - 2, std::size_t(x));
    return blend(colors[i], colors[i + 1], x - double(i));
}

// s = 0 gives a grey of the same luminance and s = 1 leaves a colour within 0…1 as it is. Pure red
// has l = 0.2126, so s = 0.5 turns it into about { 0.606, 0.106, 0.106 }.
RGB withSaturation(const RGB &color, double s) noexcept
{
    const double l = 0.2126 * color.r + 0.7152 * color.g + 0.0722 * color.b;
    auto channel = [&](double c) { return std::clamp(l + s * (c - l), 0.0, 1.0); };
    return { channel(color.r), channel(color.g), channel(color.b) };
}

RGB additiveBlend(const RGB &color, const RGB &other) noexcept
{
    return { std::min(color.r + other.r, 1.0), std::min(color.g + other.g, 1.0), std::min(color.b + other.b, 1.0) };
}

namespace EffectNoise
{

double hash(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t seed) noexcept
{
    // Unsigned arithmetic wraps modulo 2^64, as the pattern requires.
    std::uint64_t h = std::uint64_t(x) * 374761393u + std::uint64_t(y) * 668265263u
        + std::uint64_t(z) * 2147483647u + std::uint64_t(seed) * 144665u;
    h ^= h >> 13;
    h *= 1274126177u;
    // Keeps 24 bits, at most 16777215, so the quotient below covers 0…1 with both ends included.
    const std::uint64_t m = (h ^ (h >> 16)) & 0xFFFFFFu;
    return double(m) / 16777215.0;
}

// Maps 0, 0.5 and 1 to themselves with a slope of zero at both ends, so the noise shows no creases
// where two lattice cells meet.
double smooth(double t) noexcept
{
    return t * t * (3 - 2 * t);
}

static std::int64_t lattice(double v) noexcept
{
    const double f = std::floor(v);
    // Outside the 64-bit range (or NaN) the cell is taken as 0; callers pass modest, finite coordinates.
    if (!(f >= -9.2e18 && f <= 9.2e18)) {
        return 0;
    }
    return std::int64_t(f);
}

// Hashes the eight corners of the cell around the point and blends them along x, then y, then z.
// The weights are the eased fractions within the cell: x = 2.25 lies in cell 2 and gives u =
// 0.15625 rather than 0.25.
double value(double x, double y, double z, std::int64_t seed) noexcept
{
    const std::int64_t x0 = lattice(x), y0 = lattice(y), z0 = lattice(z);
    const std::int64_t x1 = x0 + 1, y1 = y0 + 1, z1 = z0 + 1;
    const double u = smooth(x - double(x0));
    const double v = smooth(y - double(y0));
    const double w = smooth(z - double(z0));
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double c000 = hash(x0, y0, z0, seed), c100 = hash(x1, y0, z0, seed);
    const double c010 = hash(x0, y1, z0, seed), c110 = hash(x1, y1, z0, seed);
    const double c001 = hash(x0, y0, z1, seed), c101 = hash(x1, y0, z1, seed);
    const double c011 = hash(x0, y1, z1, seed), c111 = hash(x1, y1, z1, seed);
    const double near0 = lerp(c000, c100, u), far0 = lerp(c010, c110, u);
    const double near1 = lerp(c001, c101, u), far1 = lerp(c011, c111, u);
    return lerp(lerp(near0, far0, v), lerp(near1, far1, v), w);
}

double fbm(double x, double y, double z, std::int64_t seed) noexcept
{
    // Each octave gets its own seed, so the three do not repeat the same lattice values. Adding as
    // unsigned makes a seed near the upper limit wrap instead of overflowing a signed integer.
    const auto offset = [seed](std::uint64_t by) { return std::int64_t(std::uint64_t(seed) + by); };
    double sum = 0;
    sum += 0.5 * value(x, y, z, seed);
    sum += 0.25 * value(2 * x, 2 * y, 2 * z, offset(17));
    sum += 0.125 * value(4 * x, 4 * y, 4 * z, offset(34));
    // The weights 0.5, 0.25 and 0.125 add up to 0.875; dividing by that restores the full 0…1
    // range.
    return sum / 0.875;
}

}

}
