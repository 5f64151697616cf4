#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pellanor/color/RGB.h"
#include "pellanor/json/JSONRecord.h"

namespace pellanor
{

// A named, ordered list of colours read by position. The constructors never leave `colors` empty (white takes
// its place); a decoded palette keeps what it decoded.
struct EntertainmentPalette
{
    std::string id;
    std::string name;
    std::vector<RGB> colors;

    static constexpr auto fields = pellanor::fields(field("id", &EntertainmentPalette::id),
        field("name", &EntertainmentPalette::name), field("colors", &EntertainmentPalette::colors));

    static EntertainmentPalette make(std::string id, std::string name, std::vector<RGB> colors);
    // Strings that are not six hex digits are skipped.
    static EntertainmentPalette fromHex(std::string id, std::string name, const std::vector<std::string> &hex);

    static const EntertainmentPalette &rainbow();
    static const EntertainmentPalette &sunset();
    static const EntertainmentPalette &ocean();
    static const EntertainmentPalette &forest();
    static const EntertainmentPalette &neon();
    static const EntertainmentPalette &fire();
    static const EntertainmentPalette &pastel();
    static const EntertainmentPalette &ice();
    static const EntertainmentPalette &aurora();
    static const EntertainmentPalette &synthwave();
    static const EntertainmentPalette &warmWhite(); // id "warm"
    static const std::vector<EntertainmentPalette> &all();
    // The built-in with that id; rainbow for any other.
    static const EntertainmentPalette &named(std::string_view id);

    // Cyclic blend: positions one apart give the same colour and the last colour blends into the first.
    RGB colorAt(double t) const noexcept;
    // Open blend over 0…1, clamped at both ends (NaN reads as 0).
    RGB ramp(double t) const noexcept;

    bool operator==(const EntertainmentPalette &) const = default;
};

// Each channel pulled towards (s < 1) or pushed away from (s > 1) the colour's luminance, then clamped to 0…1.
RGB withSaturation(const RGB &color, double s) noexcept;
// Channel-wise sum, each capped at 1.
RGB additiveBlend(const RGB &color, const RGB &other) noexcept;

// Seeded three-dimensional value noise. The constants are fixed: stored seeds reproduce their patterns only with
// exactly these.
namespace EffectNoise
{
double hash(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t seed) noexcept; // 0…1
double smooth(double t) noexcept;
double value(double x, double y, double z, std::int64_t seed) noexcept; // 0…1
double fbm(double x, double y, double z, std::int64_t seed) noexcept; // three octaves, 0…1
}

}
