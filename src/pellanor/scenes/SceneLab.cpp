/*
 * Converts colours between sRGB and Lab, draws reproducible pseudo-random numbers and builds
 * colour lists from harmony rules. The constructor linearises the channels, goes through XYZ
 * relative to the white and applies f; rgb() undoes these steps in reverse order, so the constants
 * and both directions have to change together. The harmony functions look up names and hue offsets
 * by enum value, and colors() turns those offsets, or draws from a seeded generator, into RGB
 * values.
 */
#include "pellanor/scenes/SceneLab.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace pellanor
{

namespace
{

constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;
constexpr double epsilon = 0.008856; // (6/29)^3, the classic approximation
constexpr double kappa = 7.787; // (29/6)^2 / 3

double within01(double c) noexcept
{
    return c > 0 ? (c < 1 ? c : 1.0) : 0.0; // NaN fails the first test
}

// The sRGB curve's power segment, ((c + 0.055) / 1.055)^2.4, as one cubic per 1/1024 of 0…1 (Hermite, from the
// exact values and slopes at both ends): within about 1e-13 of std::pow at a small fraction of its cost, and exact
// at every node, 0 and 1 included.
class PowerSegmentTable
{
public:
    static constexpr int intervals = 1024;

    PowerSegmentTable() noexcept
    {
        const auto value = [](double c) { return std::pow((c + 0.055) / 1.055, 2.4); };
        const auto slope = [](double c) { return 2.4 / 1.055 * std::pow((c + 0.055) / 1.055, 1.4); };
        const double h = 1.0 / intervals;
        for (int i = 0; i < intervals; ++i) {
            const double c0 = double(i) / intervals;
            const double c1 = double(i + 1) / intervals;
            const double p0 = value(c0);
            const double p1 = value(c1);
            const double m0 = slope(c0) * h;
            const double m1 = slope(c1) * h;
            // The slopes were scaled by h because u runs over 0…1 inside each interval. The
            // coefficients make the cubic equal p0 at u = 0 and p1 at u = 1, with slopes m0 and m1
            // there, so neighbouring cubics join smoothly.
            m_cubics[std::size_t(i)] = { p0, m0, 3 * (p1 - p0) - 2 * m0 - m1, 2 * (p0 - p1) + m0 + m1 };
        }
    }

    // c within 0…1.
    double operator()(double c) const noexcept
    {
        // At c = 1 the index below would be 1024, one past the last cubic.
        if (c >= 1) {
            return 1.0;
        }
        // The whole part picks the cubic and the fraction is the position in it: c = 0.25025 gives
        // t = 256.256, so cubic 256 at u = 0.256.
        const double t = c * intervals;
        const int i = int(t);
        const double u = t - double(i);
        const Cubic &k = m_cubics[std::size_t(i)];
        return ((k.c3 * u + k.c2) * u + k.c1) * u + k.c0;
    }

private:
    struct Cubic
    {
        double c0, c1, c2, c3;
    };
    std::array<Cubic, intervals> m_cubics {};
};

double linear(double c) noexcept
{
    // Built once, on the first call; later calls only read it.
    static const PowerSegmentTable power;
    return c <= 0.04045 ? c / 12.92 : power(c);
}

// The cube root of a positive normal double without a library call: a seed from the exponent bits (within 3.3 %)
// and two Halley steps (cubic convergence: 2e-5, then within 1e-14 of std::cbrt).
double cubeRoot(double t) noexcept
{
    // Dividing the bit pattern by three divides the exponent by three, its bias included; the
    // added constant puts the bias back. This holds only for positive normal input, which f
    // ensures by calling it above epsilon only.
    double y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(t) / 3 + 0x2A9F7893782DA1CEull);
    for (int step = 0; step < 2; ++step) {
        const double y3 = y * y * y;
        y = y * (y3 + 2 * t) / (2 * y3 + t);
    }
    return y;
}

double f(double t) noexcept
{
    // The straight piece replaces the cube root near zero, where the root's slope grows without
    // bound. At t = 0 it gives 16/116, which the constructor turns into a lightness of 0.
    return t > epsilon ? cubeRoot(t) : kappa * t + 16.0 / 116.0;
}

double inverseF(double t) noexcept
{
    // Cubing first lets the same epsilon as in f choose the piece. For t = 16/116 the cube is
    // about 0.0026, so the straight piece applies and returns 0.
    const double cube = t * t * t;
    return cube > epsilon ? cube : (t - 16.0 / 116.0) / kappa;
}

double encoded(double c) noexcept
{
    // Lab colours outside sRGB can give negative channels, and std::pow of a negative base with
    // this exponent would be NaN. NaN itself also becomes 0 here.
    c = c > 0 ? c : 0.0;
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return std::min(c, 1.0);
}

}

SceneLab::SceneLab(const RGB &rgb) noexcept
{
    const double r = linear(within01(rgb.r));
    const double g = linear(within01(rgb.g));
    const double bl = linear(within01(rgb.b));
    // Multiplying by the white's reciprocals: a division each costs more than the rest of a row.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) * (1 / whiteX);
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * bl) * (1 / whiteY);
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) * (1 / whiteZ);
    const double fx = f(x);
    const double fy = f(y);
    const double fz = f(z);
    // White (1, 1, 1) gives y = 1 and l = 100, while a and b come out near 0 but not exactly,
    // since the rounded matrix rows do not sum exactly to the white.
    l = 116 * fy - 16;
    a = 500 * (fx - fy);
    b = 200 * (fy - fz);
}

RGB SceneLab::rgb() const noexcept
{
    // Solves the constructor's three formulas backwards: l alone fixes fy, then a and b give fx
    // and fz as distances from it.
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    const double x = inverseF(fx) * whiteX;
    const double y = inverseF(fy);
    const double z = inverseF(fz) * whiteZ;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double bl = 0.0557 * x - 0.204 * y + 1.057 * z;
    // Each channel is limited by itself, so a colour outside sRGB comes back changed and does not
    // survive a round trip.
    return { encoded(r), encoded(g), encoded(bl) };
}

double SceneLab::chroma() const noexcept
{
    return std::hypot(a, b);
}

// Leaves out the square root, which does not change which of two colours is nearer. Thresholds
// have to be squared too: a distance of 10 is 100 here.
double SceneLab::distanceSquared(const SceneLab &other) const noexcept
{
    const double dl = l - other.l;
    const double da = a - other.a;
    const double db = b - other.b;
    return dl * dl + da * da + db * db;
}

std::uint64_t SplitMix64::next() noexcept
{
    // The state moves by a fixed odd step and wraps modulo 2^64; the mixing below works on a copy,
    // so it never feeds back into the state.
    m_state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace SceneHarmonies
{

namespace
{

struct Row
{
    std::string_view raw;
    std::string_view title;
};

// Indexed by the enum's numeric value, so the rows have to stay in the order of SceneHarmony.
constexpr Row rows[] = {
    { "complementary", "Complementary" },
    { "analogous", "Analogous" },
    { "triadic", "Triadic" },
    { "splitComplementary", "Split Complementary" },
    { "tetradic", "Tetradic" },
    { "monochromatic", "Monochromatic" },
    { "random", "Random" },
};

// Offsets are fractions of a full turn: 1/12 is 30°, 5/12 is 150°.
constexpr double complementaryOffsets[] = { 0, 1.0 / 2 };
constexpr double analogousOffsets[] = { -1.0 / 12, 0, 1.0 / 12, 1.0 / 6 };
constexpr double triadicOffsets[] = { 0, 1.0 / 3, 2.0 / 3 };
constexpr double splitOffsets[] = { 0, 5.0 / 12, 7.0 / 12 };
constexpr double tetradicOffsets[] = { 0, 1.0 / 4, 1.0 / 2, 3.0 / 4 };

}

std::string_view rawValue(SceneHarmony harmony)
{
    return rows[std::size_t(harmony)].raw;
}

std::string_view title(SceneHarmony harmony)
{
    return rows[std::size_t(harmony)].title;
}

std::optional<SceneHarmony> fromRawValue(std::string_view text)
{
    // The match is exact, case included: "triadic" is found, "Triadic" is not.
    for (SceneHarmony harmony : allCases) {
        if (rawValue(harmony) == text) {
            return harmony;
        }
    }
    return std::nullopt;
}

std::span<const double> offsets(SceneHarmony harmony)
{
    switch (harmony) {
    case SceneHarmony::complementary:
        return complementaryOffsets;
    case SceneHarmony::analogous:
        return analogousOffsets;
    case SceneHarmony::triadic:
        return triadicOffsets;
    case SceneHarmony::splitComplementary:
        return splitOffsets;
    case SceneHarmony::tetradic:
        return tetradicOffsets;
    case SceneHarmony::monochromatic:
    case SceneHarmony::random:
        break;
    }
    return {};
}

std::vector<RGB> colors(SceneHarmony harmony, double baseHue, double saturation, std::int64_t count,
    std::uint64_t seed)
{
    const std::int64_t n = std::max<std::int64_t>(count, 1);
    std::vector<RGB> result;
    // Caps only the memory reserved up front, at 65536 elements; a larger count still yields all
    // its colours as the vector grows.
    result.reserve(std::size_t(std::min<std::int64_t>(n, 1 << 16)));
    if (harmony == SceneHarmony::random) {
        SplitMix64 generator(seed);
        for (std::int64_t i = 0; i < n; ++i) {
            // Two draws per colour, hue first: changing their number or order changes the colours
            // a given seed yields. baseHue plays no part here.
            const double hue = double(generator.next() % 1000) / 1000;
            // The draw lowers saturation by 0 to 0.29, so 1.0 ends between 0.71 and 1.0. std::fmax
            // ignores a NaN operand, so a NaN saturation becomes 0.35.
            const double s = std::fmin(std::fmax(saturation - double(generator.next() % 30) / 100, 0.35), 1.0);
            result.push_back(RGB::fromHSV(hue, s, 1.0));
        }
        return result;
    }
    if (harmony == SceneHarmony::monochromatic) {
        for (std::int64_t i = 0; i < n; ++i) {
            // t runs from 0 to 1 over the list; a single colour takes 0, which avoids dividing 0
            // by 0. Over that run the hue drifts from 0.015 turns below the base to 0.015 above,
            // and saturation falls to 40 %, though not under 0.15.
            const double t = count < 2 ? 0.0 : double(i) / double(n - 1);
            result.push_back(RGB::fromHSV(baseHue + (t - 0.5) * 0.03, std::fmax(saturation * (1 - 0.6 * t), 0.15), 1.0));
        }
        return result;
    }
    // Both harmonies with an empty offset list have returned by now, so m is not zero in the
    // divisions below.
    const std::span<const double> list = offsets(harmony);
    const auto m = std::int64_t(list.size());
    for (std::int64_t i = 0; i < n; ++i) {
        // Once the offsets run out they repeat, shifted and paler. Triadic with i = 4 gives pass 1
        // and offset 1/3, so the hue is baseHue + 1/3 + 0.025 at 75 % of the saturation.
        const std::int64_t pass = i / m;
        const double hue = baseHue + list[std::size_t(i % m)] + 0.025 * double(pass);
        const double s = std::fmax(saturation * (1 - 0.25 * double(pass)), 0.2);
        result.push_back(RGB::fromHSV(hue, s, 1.0));
    }
    return result;
}

}

}
