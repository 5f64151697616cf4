/*
 * Turns a light's optional state blocks into plain answers with a fallback for each missing value.
 * Effects are read from the newer block first, and colour from the white value before the xy
 * point.
 */
#include "pellanor/model/Light.h"

#include <algorithm>

#include "pellanor/color/HueColor.h"

namespace pellanor
{

namespace
{

constexpr std::string_view noEffect = "no_effect";
// 1,000,000 / 366 is about 2732 K, a warm white.
constexpr std::int64_t defaultWhiteMirek = 366;

}

std::string Light::name() const
{
    return nameOr(metadata, "Light");
}

bool Light::isOn() const
{
    return on && on->on;
}

double Light::brightness() const
{
    return dimming && dimming->brightness ? *dimming->brightness : 100.0;
}

Gamut Light::gamut() const
{
    if (!color) {
        return HueColor::gamutC;
    }
    if (color->gamut) {
        return *color->gamut;
    }
    // The view refers to this light's own string, so no copy is made for the call.
    return HueColor::gamut(color->gamutType ? std::optional<std::string_view>(*color->gamutType) : std::nullopt);
}

std::optional<std::string> Light::activeEffect() const
{
    // A newer block that names an effect decides, "no_effect" included; the older block is only a fallback.
    std::optional<std::string> candidate;
    if (effectsV2 && effectsV2->status && effectsV2->status->effect) {
        candidate = effectsV2->status->effect;
    } else if (effects) {
        candidate = effects->status;
    }
    // An empty candidate does not equal the word and is returned below, still empty.
    if (candidate == noEffect) {
        return std::nullopt;
    }
    return candidate;
}

std::vector<std::string> Light::availableEffects() const
{
    std::vector<std::string> names;
    // A newer list that is present but empty still wins over the older one.
    if (effectsV2 && effectsV2->action && effectsV2->action->effectValues) {
        names = *effectsV2->action->effectValues;
    } else if (effects && effects->effectValues) {
        names = *effects->effectValues;
    }
    // Works on the copy, so the record keeps its full list: "no_effect", "candle" becomes
    // "candle".
    std::erase(names, noEffect);
    return names;
}

bool Light::isStreaming() const
{
    return mode == "streaming";
}

RGB Light::displayRGB() const
{
    // The comparison with true matters: an optional holding false would pass a bare test, and a
    // stale mirek would hide the xy colour. On state and dimming are not consulted, so a light
    // that is off still gives a colour.
    if (colorTemperature && colorTemperature->mirekValid == true && colorTemperature->mirek) {
        return HueColor::rgbFromMirek(*colorTemperature->mirek);
    }
    if (color && color->xy) {
        return HueColor::rgb(*color->xy, 1, true);
    }
    return HueColor::rgbFromMirek(defaultWhiteMirek);
}

bool GroupedLight::isOn() const
{
    return on && on->on;
}

double GroupedLight::brightness() const
{
    return dimming && dimming->brightness ? *dimming->brightness : 0.0;
}

}
