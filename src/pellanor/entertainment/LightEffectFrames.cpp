/*
 * Computes what one light should show at one tick of an effect and expresses it as a JSON body for
 * the bridge. `effectFrame` picks colour, brightness and transition time from the effect's kind,
 * then passes them to a body builder that adapts them to the light: xy for colour lights, mirek
 * for those with only colour temperature. Nothing is kept between calls; movement comes from the
 * tick, elapsed time and index in the input. `restoreBody` does the reverse job, turning a saved
 * light state into a body that brings it back.
 */
#include "pellanor/entertainment/LightEffectFrames.h"

#include <algorithm>
#include <cmath>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/LightEffects.h"
#include "pellanor/model/Light.h"

namespace pellanor
{

namespace
{

// A light is sent only the features it offers: a bridge refuses the whole body over one it lacks.
JSONValue baseBody(const Light &light, double brightness, std::int64_t ms)
{
    JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) },
        { "dynamics", JSONValue::object({ { "duration", ms } }) } });
    // The brightness is written as given; `colourBody` and `warmBody` clamp it to 1…100
    // beforehand, `dawnBody` relies on its step.
    if (light.isDimmable()) {
        body.set("dimming", JSONValue::object({ { "brightness", brightness } }));
    }
    return body;
}

std::optional<std::pair<std::int64_t, std::int64_t>> mirekRange(const Light &light)
{
    if (!light.colorTemperature || !light.colorTemperature->mirekSchema) {
        return std::nullopt;
    }
    return std::pair { light.colorTemperature->mirekSchema->mirekMinimum,
        light.colorTemperature->mirekSchema->mirekMaximum };
}

// The minimum is applied last, so a range whose ends are swapped still gives a defined result,
// which `std::clamp` doesn't promise.
std::int64_t clampMirek(std::int64_t mirek, std::pair<std::int64_t, std::int64_t> range)
{
    return std::max(std::min(mirek, range.second), range.first);
}

void addXY(JSONValue &body, const Light &light, const XY &xy)
{
    const XY clamped = HueColor::clamp(xy, light.gamut());
    body.set("color", JSONValue::object({ { "xy", clamped.json() } }));
}

void addMirek(JSONValue &body, std::int64_t mirek)
{
    body.set("color_temperature", JSONValue::object({ { "mirek", mirek } }));
}

// Mirek is a million divided by kelvin: 2700 K gives 370. The floor of 1 K rules out a division by
// zero.
std::int64_t roundedMirek(double kelvin)
{
    return std::llround(1'000'000.0 / std::max(kelvin, 1.0));
}

// Cuts toward zero, 2.9 to 2. The bound of 9e18 lies just under the largest 64-bit integer, beyond
// which the cast would be undefined.
std::int64_t truncated(double value)
{
    // Callers pass finite values; anything else reads as 0 rather than as undefined behaviour.
    return std::isfinite(value) && std::abs(value) < 9e18 ? std::int64_t(value) : 0;
}

}

JSONValue colourBody(const Light &light, const RGB &rgb, double brightness, std::int64_t ms)
{
    JSONValue body = baseBody(light, std::clamp(brightness, 1.0, 100.0), ms);
    if (light.supportsColor()) {
        addXY(body, light, HueColor::xy(rgb).xy);
    } else if (const auto range = mirekRange(light)) {
        // A white-only light approximates the hue by warmth: pure red gives 450 mirek, grey 300
        // and pure blue 150, each then fitted to the light's range.
        addMirek(body, clampMirek(truncated((rgb.r - rgb.b) * 150 + 300), *range));
    }
    return body;
}

JSONValue warmBody(const Light &light, double kelvin, double brightness, std::int64_t ms)
{
    JSONValue body = baseBody(light, std::clamp(brightness, 1.0, 100.0), ms);
    const auto range = mirekRange(light);
    // 2000 K equals 500 mirek. Below that a colour light is given the tone as xy, no lower than
    // 1700 K, and a white-only light gets 500 or its nearest limit. At 1900 K, then, the two kinds
    // receive different fields.
    if (range && kelvin >= 2000) {
        addMirek(body, clampMirek(roundedMirek(kelvin), *range));
    } else if (light.supportsColor()) {
        addXY(body, light, HueColor::xyFromKelvin(std::max(kelvin, 1700.0)));
    } else if (range) {
        addMirek(body, clampMirek(500, *range));
    }
    return body;
}

JSONValue dawnBody(const Light &light, const DawnSimulation::Step &step, std::int64_t ms)
{
    JSONValue body = baseBody(light, step.brightness, ms);
    // Colour comes first here, unlike in `warmBody`, because the step already carries its own xy.
    if (light.supportsColor()) {
        addXY(body, light, step.xy);
    } else if (const auto range = mirekRange(light)) {
        addMirek(body, clampMirek(step.kelvin >= 2000 ? roundedMirek(step.kelvin) : 500, *range));
    }
    return body;
}

Frame effectFrame(const FrameInput &input, const Light &light)
{
    const LightEffectConfig &config = input.config;
    const std::int64_t ms = truncated(input.step * 1000);
    const double b = std::clamp(config.brightness, 1.0, 100.0);
    // At least 1, so that dividing the index by it is defined even for a count of zero.
    const double n = double(std::max<std::size_t>(input.lightCount, 1));
    const EntertainmentPalette &palette = EntertainmentPalette::named(config.paletteID);
    const double speed = config.speed;
    const double index = double(input.index);
    const double tick = double(input.tick);
    // Ends the transition 50 ms before the next step, but never makes it shorter than 150 ms: a
    // 0.5 s step gives 450, a 0.1 s step gives 150.
    const std::int64_t flickerMs = std::max<std::int64_t>(ms - 50, 150);
    switch (config.kind) {
    case LightEffectKind::colorLoop:
        // The transition lasts one step, so the colour is taken one step ahead: the light arrives
        // at it when that moment comes.
        return { colourBody(light, palette.colorAt(input.elapsed * speed / 40 + input.step * speed / 40), b, ms), {} };
    case LightEffectKind::colorWave:
        // The index spreads the lights evenly over the palette: four lights sit at offsets 0,
        // 0.25, 0.5 and 0.75.
        return { colourBody(light, palette.colorAt(input.elapsed * speed / 30 + index / n), b, ms), {} };
    case LightEffectKind::candle: {
        const double noise = EffectNoise::fbm(index * 7.1, tick * 0.9, 0.5, 3);
        // One noise value drives both warmth and brightness, so the flame whitens as it brightens:
        // 0.5 gives 2100 K at 77.5% of the set brightness.
        return { warmBody(light, 1900 + 400 * noise, b * (0.55 + 0.45 * noise), flickerMs), {} };
    }
    case LightEffectKind::fireplace: {
        const double noise = EffectNoise::fbm(index * 3.3, tick * 1.3, 2.5, 11);
        return { colourBody(light, EntertainmentPalette::fire().ramp(0.45 + 0.5 * noise), b * (0.4 + 0.6 * noise),
                     flickerMs),
            {} };
    }
    case LightEffectKind::breathe: {
        // Ticks alternate between full and 12%, and the light's own transition makes the ramp. A
        // brightness of 50 dips to 6; 5 would dip to 0.6 and is held at 1.
        const double level = input.tick % 2 == 0 ? b : std::max(b * 0.12, 1.0);
        return { colourBody(light, palette.colorAt(index * 0.02 + input.elapsed * speed / 120), level, ms), {} };
    }
    case LightEffectKind::disco:
        return { colourBody(light, palette.colorAt(EffectNoise::hash(std::int64_t(input.index), input.tick, 5, 0)), b,
                     100),
            {} };
    case LightEffectKind::sunrise:
        return { dawnBody(light, DawnSimulation::sunrise(input.progress.value_or(0), 4000, b), ms), {} };
    case LightEffectKind::sunset:
        return { dawnBody(light, DawnSimulation::sunset(input.progress.value_or(0), 3000, b), ms), {} };
    case LightEffectKind::circadian: {
        if (config.onlyLightsThatAreOn && !light.isOn()) {
            return {};
        }
        const CircadianCurve::Value value = config.curve.value(input.now);
        // A point at 0 K makes the blend infinite or NaN: such a light is left alone rather than sent nonsense.
        if (!std::isfinite(value.kelvin) || !std::isfinite(value.brightness)) {
            return {};
        }
        const QString detail = QString::number(truncated(value.kelvin)) + QStringLiteral(" K · ")
            + QString::number(truncated(value.brightness)) + QStringLiteral("%");
        // The first frame moves to the curve within two seconds; later ones drift over twenty, so
        // the changes are gradual.
        return { warmBody(light, value.kelvin, value.brightness, input.tick == 0 ? 2000 : 20000), detail };
    }
    }
    return {};
}

std::optional<JSONValue> restoreBody(const JSONValue &saved)
{
    const JSONValue *on = saved.findPath("on/on");
    // Without a boolean on/off value there is no state to restore. The check also ensures that
    // `boolValue` holds a value when it is dereferenced below.
    if (!on || on->kind() != JSONValue::Kind::boolean) {
        return std::nullopt;
    }
    JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", *on } }) } });
    // A light that was off is only switched off again, without brightness, colour or duration.
    if (!*on->boolValue()) {
        return body;
    }
    if (const JSONValue *brightness = saved.findPath("dimming/brightness")) {
        body.set("dimming", JSONValue::object({ { "brightness", *brightness } }));
    }
    const JSONValue *mirekValid = saved.findPath("color_temperature/mirek_valid");
    const JSONValue *mirek = saved.findPath("color_temperature/mirek");
    const JSONValue *xy = saved.findPath("color/xy");
    // Just one of the two is sent. The mirek counts only when marked valid; otherwise the light
    // was showing a colour and xy is used.
    if (mirekValid && mirekValid->boolValue() == true && mirek) {
        body.set("color_temperature", JSONValue::object({ { "mirek", *mirek } }));
    } else if (xy) {
        body.set("color", JSONValue::object({ { "xy", *xy } }));
    }
    body.set("dynamics", JSONValue::object({ { "duration", 400 } }));
    return body;
}

}
