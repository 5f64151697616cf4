#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pellanor/color/RGB.h"
#include "pellanor/scenes/SceneLab.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// A drawn sample bitmap: RGBA, 8 bits a channel, colour premultiplied by alpha; rows `bytesPerLine` apart.
struct ScenePixels
{
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;
};

struct SceneExtractedColor
{
    std::int64_t id = 0; // position in the result, 0 for the largest cluster
    RGB rgb;
    double share = 0; // of the samples clustered; the shares of one result add up to 1

    bool operator==(const SceneExtractedColor &) const = default;
    auto hashedFields() const { return std::tie(id, rgb, share); }
};

// The dominant colours of a picture: samples in CIELAB, clustered by a seeded, weighted k-means. Pure and
// reentrant: the same pixels and options always give the same result.
namespace ScenePaletteMath
{

struct Options
{
    std::int64_t count = 5;
    bool ignoreExtremes = true; // leave near-black, near-white and grey out
    bool preferVivid = true; // saturated samples weigh more

    bool operator==(const Options &) const = default;
    auto hashedFields() const { return std::tie(count, ignoreExtremes, preferVivid); }
};

struct GridSize
{
    int width = 1;
    int height = 1;
    bool operator==(const GridSize &) const = default;
};

inline constexpr int gridSide = 96;

// The bitmap a picture is drawn into: its longest side 96 (or just under), never enlarged.
GridSize sampleGrid(int width, int height);
// Opaque pixels (alpha above 127) in memory order, un-premultiplied; with the filter, extremes left out.
std::vector<SceneLab> samples(const ScenePixels &pixels, bool ignoreExtremes);
std::vector<SceneExtractedColor> extract(const ScenePixels &pixels, const Options &options);

}

}
