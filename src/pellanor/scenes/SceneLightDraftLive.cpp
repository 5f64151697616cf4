// The light drafts set against real lights: capturing a light, the preview body, and fitting a draft to a light.
#include <algorithm>

#include "pellanor/color/HueColor.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneJSON.h"
#include "pellanor/scenes/SceneTools.h"

namespace pellanor
{

namespace
{

constexpr std::int64_t fallbackMirekLow = 153;
constexpr std::int64_t fallbackMirekHigh = 500;
constexpr double fallbackMinimumBrightness = 0.4;

// Without a light, gamut C stands in, so colours are still limited to something.
Gamut gamutOf(const Light *light)
{
    return light ? light->gamut() : HueColor::gamutC;
}

// The light's own range when it is a real one, else 153…500.
std::int64_t limitMirek(std::int64_t mirek, const MirekSchema *schema)
{
    std::int64_t low = fallbackMirekLow;
    std::int64_t high = fallbackMirekHigh;
    // An empty or reversed range falls back to the defaults; std::clamp is undefined when low
    // exceeds high.
    if (schema && schema->mirekMinimum < schema->mirekMaximum) {
        low = schema->mirekMinimum;
        high = schema->mirekMaximum;
    }
    return std::clamp(mirek, low, high);
}

std::int64_t gradientPointCount(const Light &light)
{
    const auto capable = light.gradient ? light.gradient->pointsCapable : std::nullopt;
    // An unstated capacity counts as 5 points, and a stated one is held within 2…5: 1 becomes 2, 7
    // becomes 5.
    return capable ? std::clamp<std::int64_t>(*capable, 2, 5) : 5;
}

JSONValue colorJSON(const XY &xy)
{
    return JSONValue::object({ { "xy", SceneTools::xyJSON(xy) } });
}

// The newer form nests the effect under "action". Callers have to store the result under the key
// that fits the flag: "effects_v2" when newer, else "effects".
JSONValue effectJSON(bool newer, const std::string &effect)
{
    if (newer) {
        return JSONValue::object({ { "action", JSONValue::object({ { "effect", effect } }) } });
    }
    return JSONValue::object({ { "effect", effect } });
}

}

// Copies the light's values first, whatever its mode, then picks one mode by the first match: a
// running effect, a valid colour temperature, a gradient, a plain colour. The order matters
// because a light can report several of these at once. If none matches, the draft keeps its
// default mode.
SceneLightDraft SceneLightDraft::capturing(const Light &light)
{
    SceneLightDraft draft;
    draft.id = light.id;
    draft.on = light.on && light.on->on;
    draft.brightness = light.dimming && light.dimming->brightness ? *light.dimming->brightness : 100;
    draft.includeDimming = light.dimming.has_value();
    if (light.color && light.color->xy) {
        draft.xy = *light.color->xy;
    }
    if (light.colorTemperature && light.colorTemperature->mirek) {
        draft.mirek = *light.colorTemperature->mirek;
    }

    // Points into the light to avoid a copy; null when the light has no gradient or reports no
    // points.
    const std::vector<GradientPoint> *gradientPoints
        = light.gradient && light.gradient->points ? &*light.gradient->points : nullptr;
    if (auto effect = light.activeEffect()) {
        draft.mode = SceneLightMode::effect;
        draft.effect = *effect;
    } else if (light.colorTemperature && light.colorTemperature->mirekValid == true
        && light.colorTemperature->mirek) {
        // Reached only when the light marks its mirek as valid; an absent flag does not equal
        // true. This comes before the colour test, so a light that also reports xy is still
        // captured as white.
        draft.mode = SceneLightMode::temperature;
    } else if (gradientPoints && gradientPoints->size() >= 2) {
        // A gradient needs two points; with fewer, the light falls through to the plain colour
        // test.
        draft.mode = SceneLightMode::gradient;
        for (const GradientPoint &point : *gradientPoints) {
            draft.gradientPoints.push_back(point.color.xy);
        }
        draft.gradientMode = light.gradient->mode;
    } else if (light.color && light.color->xy) {
        draft.mode = SceneLightMode::color;
    }
    return draft;
}

// Builds the request body for this draft. A null light means its abilities are unknown: defaults
// are used for the limits, and dimming, colour and temperature are taken as supported. With a
// known light, dimming, colour and temperature are left out when it lacks them.
JSONValue SceneLightDraft::lightBody(const Light *light, std::optional<std::int64_t> transitionMs) const
{
    JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", on } }) } });
    if (transitionMs) {
        body.set("dynamics", JSONValue::object({ { "duration", *transitionMs } }));
    }
    // For a light being switched off, the body holds only the on state and the optional duration.
    if (!on) {
        return body;
    }
    if (!light || light->dimming) {
        // The floor is applied after the cap at 100, so brightness 0 is sent as the light's
        // minimum, or as 0.4 when none is known.
        const auto minimum = light && light->dimming->minDimLevel ? *light->dimming->minDimLevel
                                                                  : fallbackMinimumBrightness;
        body.set("dimming", JSONValue::object({ { "brightness", std::max(std::min(brightness, 100.0), minimum) } }));
    }
    const Gamut gamut = gamutOf(light);
    const bool canColor = !light || light->color;
    switch (mode) {
    case SceneLightMode::brightness:
        break;
    case SceneLightMode::color:
        if (canColor) {
            body.set("color", colorJSON(HueColor::clamp(xy, gamut)));
        }
        break;
    case SceneLightMode::temperature:
        if (!light) {
            body.set("color_temperature", JSONValue::object({ { "mirek", limitMirek(mirek, nullptr) } }));
        } else if (light->supportsColorTemperature()) {
            // Relies on supportsColorTemperature() to guarantee that both the colour temperature
            // and its schema are present.
            const MirekSchema &schema = *light->colorTemperature->mirekSchema;
            body.set("color_temperature", JSONValue::object({ { "mirek", limitMirek(mirek, &schema) } }));
        }
        break;
    case SceneLightMode::gradient:
        // A gradient goes out only to a light known to have one, with at least two points.
        // Otherwise the first point is sent as a single colour, where colour is possible.
        if (light && light->gradient && gradientPoints.size() >= 2) {
            std::vector<XY> clamped;
            for (const XY &point : gradientPoints) {
                clamped.push_back(HueColor::clamp(point, gamut));
            }
            body.set("gradient", scenejson::gradientJSON(clamped, gradientMode));
        } else if (!gradientPoints.empty() && canColor) {
            body.set("color", colorJSON(HueColor::clamp(gradientPoints.front(), gamut)));
        }
        break;
    case SceneLightMode::effect: {
        // A light with the newer effects object gets the newer form; an unknown light gets the
        // older one.
        const bool newer = light && light->effectsV2;
        body.set(newer ? "effects_v2" : "effects", effectJSON(newer, effect));
        break;
    }
    }
    // Other modes do not mention effects, so a running effect has to be ended explicitly with
    // "no_effect".
    if (mode != SceneLightMode::effect && light && light->activeEffect()) {
        const bool newer = light->effectsV2.has_value();
        body.set(newer ? "effects_v2" : "effects", effectJSON(newer, "no_effect"));
    }
    return body;
}

// Fits a copy of this draft to another light and leaves the original untouched. When the light
// cannot show the mode, the switch steps down to the closest one it can, ending at plain
// brightness. The cases read mode, xy, mirek and gradientPoints from the original, so changes
// already made to the copy do not affect them.
SceneLightDraft SceneLightDraft::adapted(const Light &light) const
{
    SceneLightDraft draft = *this;
    draft.id = light.id;
    // A light that cannot dim is recorded at full brightness, with dimming left out.
    if (!light.dimming) {
        draft.brightness = 100;
    }
    draft.includeDimming = light.dimming.has_value();
    draft.extras.clear();
    draft.rawEffectsV2.reset();

    const Gamut gamut = light.gamut();
    // Null when the light has no colour temperature; the cases below use it as the test for that
    // ability.
    const MirekSchema *schema = light.supportsColorTemperature() ? &*light.colorTemperature->mirekSchema : nullptr;
    switch (mode) {
    case SceneLightMode::brightness:
        break;
    case SceneLightMode::color:
        // Gradient is tested before colour, so a gradient light gets the colour as a gradient of
        // equal points, one for each point it can show.
        if (light.gradient) {
            draft.mode = SceneLightMode::gradient;
            draft.gradientPoints.assign(std::size_t(gradientPointCount(light)), HueColor::clamp(xy, gamut));
            draft.gradientMode.reset();
        } else if (light.color) {
            draft.xy = HueColor::clamp(xy, gamut);
        } else if (schema) {
            draft.mode = SceneLightMode::temperature;
            draft.mirek = SceneTools::mirekNearest(xy, &light);
        } else {
            draft.mode = SceneLightMode::brightness;
        }
        break;
    case SceneLightMode::temperature:
        if (schema) {
            draft.mirek = limitMirek(mirek, schema);
        } else if (light.color) {
            draft.mode = SceneLightMode::color;
            // Mirek is a million divided by kelvin, so 250 gives 4000 K. The lower bound of 1
            // prevents a division by zero.
            const std::int64_t kelvin = roundedWhole(1'000'000.0 / double(std::max<std::int64_t>(mirek, 1)));
            draft.xy = HueColor::clamp(HueColor::xyFromKelvin(double(kelvin)), gamut);
        } else {
            draft.mode = SceneLightMode::brightness;
        }
        break;
    case SceneLightMode::gradient:
        if (light.gradient) {
            // The points are first brought to the light's point count, then each is limited to its
            // gamut, so points the fitting computes are limited too.
            draft.gradientPoints = SceneTools::fitGradient(gradientPoints, gradientPointCount(light));
            for (XY &point : draft.gradientPoints) {
                point = HueColor::clamp(point, gamut);
            }
            const auto &offered = light.gradient->modeValues;
            // The gradient mode survives only if the light lists it; a light without a list gets
            // none.
            if (!gradientMode || !offered
                || std::find(offered->begin(), offered->end(), *gradientMode) == offered->end()) {
                draft.gradientMode.reset();
            }
        } else if (light.color && !gradientPoints.empty()) {
            // Without a gradient, the first point stands for the whole; a draft with no points
            // drops to brightness instead.
            draft.mode = SceneLightMode::color;
            draft.xy = HueColor::clamp(gradientPoints.front(), gamut);
        } else if (schema && !gradientPoints.empty()) {
            draft.mode = SceneLightMode::temperature;
            draft.mirek = SceneTools::mirekNearest(gradientPoints.front(), &light);
        } else {
            draft.mode = SceneLightMode::brightness;
        }
        break;
    case SceneLightMode::effect: {
        // An effect the light does not offer becomes temperature or brightness. The effect name
        // stays in the draft, but lightBody reads it only in effect mode.
        const std::vector<std::string> offered = light.availableEffects();
        if (std::find(offered.begin(), offered.end(), effect) != offered.end()) {
            break;
        }
        draft.mode = schema ? SceneLightMode::temperature : SceneLightMode::brightness;
        break;
    }
    }
    return draft;
}

}
