#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pellanor/color/RGB.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// A CIELAB colour against the D65 white, from and to sRGB with the four-digit matrices, so a round trip comes
// back within about 3e-4 per channel. Pure arithmetic, no allocation.
struct SceneLab
{
    double l = 0;
    double a = 0;
    double b = 0;

    SceneLab() = default;
    SceneLab(double l, double a, double b)
        : l(l)
        , a(a)
        , b(b)
    {
    }
    // Channels are read within 0…1; NaN reads as 0.
    explicit SceneLab(const RGB &rgb) noexcept;

    RGB rgb() const noexcept; // each channel within 0…1
    double chroma() const noexcept;
    double distanceSquared(const SceneLab &other) const noexcept;

    bool operator==(const SceneLab &) const = default;
    auto hashedFields() const { return std::tie(l, a, b); }
};

// SplitMix64: reproducible draws from a 64-bit state.
class SplitMix64 final
{
public:
    explicit SplitMix64(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next() noexcept;

private:
    std::uint64_t m_state;
};

enum class SceneHarmony : std::uint8_t
{
    complementary,
    analogous,
    triadic,
    splitComplementary,
    tetradic,
    monochromatic,
    random,
};

namespace SceneHarmonies
{

inline constexpr std::array<SceneHarmony, 7> allCases { SceneHarmony::complementary, SceneHarmony::analogous,
    SceneHarmony::triadic, SceneHarmony::splitComplementary, SceneHarmony::tetradic, SceneHarmony::monochromatic,
    SceneHarmony::random };

std::string_view rawValue(SceneHarmony harmony);
std::string_view title(SceneHarmony harmony);
std::optional<SceneHarmony> fromRawValue(std::string_view text);
// Hue offsets in turns; empty for monochromatic and random.
std::span<const double> offsets(SceneHarmony harmony);

// max(count, 1) colours at value 1; baseHue in turns (only its fraction counts).
std::vector<RGB> colors(SceneHarmony harmony, double baseHue, double saturation, std::int64_t count,
    std::uint64_t seed);

}

}
