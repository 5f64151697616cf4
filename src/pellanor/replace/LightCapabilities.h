#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pellanor/color/Gamut.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// A body fitted to a light, with a line for each thing that had to give.
struct AdaptedBody
{
    JSONValue body;
    std::vector<std::string> notes;
};

// What one light can do, read from its resource. Everything a replacement writes for the new light passes through
// it, so nothing the light cannot show is sent; what is dropped is named in a note instead.
struct LightCapabilities
{
    struct MirekRange
    {
        std::int64_t minimum = 0;
        std::int64_t maximum = 0;
        bool operator==(const MirekRange &) const = default;
        auto hashedFields() const { return std::tie(minimum, maximum); }
        std::int64_t clamped(std::int64_t mirek) const { return std::min(std::max(mirek, minimum), maximum); }
    };

    bool dimmable = false;
    bool color = false;
    std::optional<Gamut> gamut;
    std::optional<MirekRange> mirekRange;
    std::optional<std::int64_t> gradientPoints;
    std::set<std::string, std::less<>> effects;

    bool operator==(const LightCapabilities &) const = default;
    auto hashedFields() const { return std::tie(dimmable, color, gamut, mirekRange, gradientPoints, effects); }

    static LightCapabilities read(const JSONValue &light);
    bool supportsColorTemperature() const { return mirekRange.has_value(); }
    // "Colour + white", "White ambiance", … with ", gradient (N points)" for a gradient light.
    std::string summary() const;
    // What this (new) light cannot do that `old` could, most visible first.
    std::vector<std::string> losses(const LightCapabilities &old) const;

    // A light body (a scene action's state) fitted to this light. A body that is not an object comes back as is.
    AdaptedBody adapt(JSONValue body) const;
    // The light's "powerup" object fitted to this light.
    AdaptedBody adaptPowerup(JSONValue powerup) const;
};

// Light states of the older interface's scenes ("on", "bri", "xy", "ct" …).
namespace V1LightState
{
JSONValue toV2(const JSONValue &state);
AdaptedBody adapt(const JSONValue &state, const LightCapabilities &capabilities);
}

}
