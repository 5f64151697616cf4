#pragma once

#include <cstddef>
#include <optional>

#include <QDateTime>
#include <QString>

#include "pellanor/entertainment/LightingCurves.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{

struct Light;
struct LightEffectConfig;
struct RGB;

// What one light's state in one cycle of an animated effect depends on.
struct FrameInput
{
    const LightEffectConfig &config;
    std::size_t lightCount = 1; // of the effect, unknown lights included
    std::optional<double> progress; // sunrise and sunset, 0…1
    std::size_t index = 0; // the light's position in the effect
    std::int64_t tick = 0; // cycles completed before this one
    double elapsed = 0; // seconds since the effect started
    double step = 1; // the interval in seconds, also the transition
    QDateTime now; // the time of day the circadian curve is read at
};

struct Frame
{
    std::optional<JSONValue> body; // nothing for this light in this cycle
    std::optional<QString> detail; // the circadian status line, when it made one
};

// The body one light gets: "on", "dimming", "dynamics", and "color" (xy in its gamut) or "color_temperature"
// (mirek in its range) where the light has them.
Frame effectFrame(const FrameInput &input, const Light &light);

// Bodies shaped to what the light can show. Brightness is clamped into 1…100; transitions in milliseconds.
JSONValue colourBody(const Light &light, const RGB &rgb, double brightness, std::int64_t ms);
JSONValue warmBody(const Light &light, double kelvin, double brightness, std::int64_t ms);
JSONValue dawnBody(const Light &light, const DawnSimulation::Step &step, std::int64_t ms);

// The body that puts a saved light resource back: on/off, then brightness and colour temperature (when valid) or
// colour, with a 400 ms transition. nullopt when the saved state has no Boolean "on/on".
std::optional<JSONValue> restoreBody(const JSONValue &saved);

}
