#include "pellanor/scenes/SceneDraft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "pellanor/color/HueColor.h"
#include "pellanor/scenes/SceneJSON.h"
#include "pellanor/scenes/SceneTools.h"

namespace pellanor
{

using namespace scenejson;

namespace
{

constexpr std::array<std::pair<SceneLightMode, std::string_view>, 5> modeTexts { {
    { SceneLightMode::brightness, "brightness" },
    { SceneLightMode::color, "color" },
    { SceneLightMode::temperature, "temperature" },
    { SceneLightMode::gradient, "gradient" },
    { SceneLightMode::effect, "effect" },
} };

// The keys a light action's fields stand for; every other key is kept as an extra.
constexpr std::array<std::string_view, 7> modelledKeys {
    "on", "dimming", "color", "color_temperature", "gradient", "effects", "effects_v2"
};

const std::string noEffect = "no_effect";

JSONValue brightnessJSON(double brightness)
{
    return JSONValue::object({ { "brightness", brightness } });
}

std::string percentText(double brightness)
{
    return std::to_string(roundedWhole(brightness)) + "%";
}

}

std::string_view sceneLightModeText(SceneLightMode mode)
{
    return modeTexts[std::size_t(mode)].second;
}

std::optional<SceneLightMode> sceneLightModeFromText(std::string_view text)
{
    for (const auto &[mode, name] : modeTexts) {
        if (name == text) {
            return mode;
        }
    }
    return std::nullopt;
}

SceneLightDraft SceneLightDraft::read(std::string id, const JSONValue &action)
{
    static const JSONValue emptyObject = JSONObject {};
    const JSONValue &raw = action.asObject() ? action : emptyObject;

    SceneLightDraft draft;
    draft.id = std::move(id);
    draft.on = boolAt(raw, { "on", "on" }).value_or(true);
    draft.brightness = numberAt(raw, { "dimming", "brightness" }).value_or(100);
    // An action that switches its light off gets a brightness once an editor switches it on.
    draft.includeDimming = raw.find("dimming") ? true : !draft.on;

    if (auto xy = xyAt(raw, { "color", "xy" })) {
        draft.xy = *xy;
        draft.mode = SceneLightMode::color;
    }
    if (auto mirek = mirekAt(raw, { "color_temperature", "mirek" })) {
        draft.mirek = *mirek;
        draft.mode = SceneLightMode::temperature;
    }
    if (const JSONArray *points = arrayAt(raw, { "gradient", "points" }); points && !points->empty()) {
        for (const JSONValue &point : *points) {
            if (auto xy = xyAt(point, { "color", "xy" })) {
                draft.gradientPoints.push_back(*xy);
            }
        }
        if (const std::string *mode = textAt(raw, { "gradient", "mode" })) {
            draft.gradientMode = *mode;
        }
        if (!draft.gradientPoints.empty()) {
            draft.mode = SceneLightMode::gradient;
        }
    }
    const std::string *effect = textAt(raw, { "effects_v2", "action", "effect" });
    if (!effect) {
        effect = textAt(raw, { "effects", "effect" });
    }
    if (effect && *effect != noEffect) {
        draft.effect = *effect;
        draft.mode = SceneLightMode::effect;
    }
    if (const JSONValue *v2 = raw.find("effects_v2")) {
        draft.rawEffectsV2 = *v2;
    }
    for (const auto &[key, value] : *raw.asObject()) {
        if (std::find(modelledKeys.begin(), modelledKeys.end(), key) == modelledKeys.end()) {
            draft.extras.insert_or_assign(key, value);
        }
    }
    return draft;
}

SceneLightDraft SceneLightDraft::fresh(std::string id, double brightness)
{
    SceneLightDraft draft;
    draft.id = std::move(id);
    draft.brightness = brightness;
    return draft;
}

JSONValue SceneLightDraft::actionJSON() const
{
    if (!on) {
        return JSONValue::object({ { "on", JSONValue::object({ { "on", false } }) } });
    }
    JSONValue action = extras;
    action.set("on", JSONValue::object({ { "on", true } }));
    if (includeDimming) {
        const double written = brightness >= 100 ? 100.0 : roundedTo(std::max(brightness, 0.0), 2);
        action.set("dimming", brightnessJSON(written));
    }
    switch (mode) {
    case SceneLightMode::brightness:
        break;
    case SceneLightMode::color:
        action.set("color", JSONValue::object({ { "xy", SceneTools::xyJSON(xy) } }));
        break;
    case SceneLightMode::temperature:
        action.set("color_temperature", JSONValue::object({ { "mirek", mirek } }));
        break;
    case SceneLightMode::gradient:
        action.set("gradient", gradientJSON(gradientPoints, gradientMode));
        break;
    case SceneLightMode::effect: {
        const std::string *kept = rawEffectsV2 ? textAt(*rawEffectsV2, { "action", "effect" }) : nullptr;
        if (kept && *kept == effect) {
            action.set("effects_v2", *rawEffectsV2); // parameters and all
        } else {
            action.set("effects", JSONValue::object({ { "effect", effect } }));
        }
        break;
    }
    }
    return action;
}

std::string SceneLightDraft::summary() const
{
    if (!on) {
        return "Off";
    }
    const std::string percent = percentText(brightness);
    switch (mode) {
    case SceneLightMode::brightness:
        return percent;
    case SceneLightMode::color:
        return "Colour \u00b7 " + percent;
    case SceneLightMode::temperature: {
        const std::int64_t kelvin = roundedWhole(1'000'000.0 / double(std::max<std::int64_t>(mirek, 1)));
        return std::to_string(kelvin) + " K \u00b7 " + percent;
    }
    case SceneLightMode::gradient:
        return "Gradient (" + std::to_string(gradientPoints.size()) + ") \u00b7 " + percent;
    case SceneLightMode::effect:
        return SceneTools::effectName(effect) + " \u00b7 " + percent;
    }
    return percent;
}

std::optional<RGB> SceneLightDraft::displayRGB() const
{
    if (!on) {
        return std::nullopt;
    }
    switch (mode) {
    case SceneLightMode::brightness:
        return HueColor::rgbFromKelvin(1'000'000.0 / double(defaultMirek));
    case SceneLightMode::color:
        return HueColor::rgb(xy, 1, true);
    case SceneLightMode::temperature:
        return HueColor::rgbFromKelvin(1'000'000.0 / double(std::max<std::int64_t>(mirek, 1)));
    case SceneLightMode::gradient:
        return HueColor::rgb(gradientPoints.empty() ? xy : gradientPoints.front(), 1, true);
    case SceneLightMode::effect:
        return SceneTools::effectTint(effect);
    }
    return std::nullopt;
}

std::vector<RGB> SceneLightDraft::displayColors() const
{
    if (!on) {
        return {};
    }
    if (mode == SceneLightMode::gradient && !gradientPoints.empty()) {
        std::vector<RGB> colors;
        colors.reserve(gradientPoints.size());
        for (const XY &point : gradientPoints) {
            colors.push_back(HueColor::rgb(point, 1, true));
        }
        return colors;
    }
    return { *displayRGB() };
}

ScenePaletteDraft ScenePaletteDraft::read(const std::optional<JSONValue> &palette)
{
    ScenePaletteDraft draft;
    if (!palette) {
        return draft;
    }
    const JSONValue &raw = *palette;
    if (const JSONArray *colors = arrayAt(raw, { "color" })) {
        for (const JSONValue &element : *colors) {
            if (auto xy = xyAt(element, { "color", "xy" })) {
                draft.colors.push_back({ .xy = *xy,
                    .brightness = numberAt(element, { "dimming", "brightness" }).value_or(100) });
            }
        }
    }
    if (const JSONArray *whites = arrayAt(raw, { "color_temperature" })) {
        for (const JSONValue &element : *whites) {
            if (auto mirek = mirekAt(element, { "color_temperature", "mirek" })) {
                draft.temperatures.push_back({ .mirek = *mirek,
                    .brightness = numberAt(element, { "dimming", "brightness" }).value_or(100) });
            }
        }
    }
    if (const JSONArray *dimming = arrayAt(raw, { "dimming" })) {
        for (const JSONValue &element : *dimming) {
            if (auto brightness = numberAt(element, { "brightness" })) {
                draft.dimming.push_back(*brightness);
            }
        }
    }
    if (const JSONArray *effects = arrayAt(raw, { "effects" })) {
        for (const JSONValue &element : *effects) {
            if (const std::string *effect = textAt(element, { "effect" })) {
                draft.effects.push_back(*effect);
            }
        }
    }
    if (const JSONValue *v2 = raw.find("effects_v2")) {
        draft.rawEffectsV2 = *v2;
    }
    return draft;
}

ScenePaletteDraft ScenePaletteDraft::from(const std::vector<XY> &colors, double brightness)
{
    ScenePaletteDraft draft;
    std::vector<XY> kept;
    for (const XY &color : colors) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const XY &other) {
            return std::sqrt((color.x - other.x) * (color.x - other.x) + (color.y - other.y) * (color.y - other.y))
                < 0.01;
        });
        if (!near) {
            kept.push_back(color);
        }
    }
    for (std::size_t i = 0; i < kept.size() && i < 9; ++i) {
        draft.colors.push_back({ .xy = kept[i], .brightness = brightness });
    }
    draft.dimming = { brightness };
    return draft;
}

JSONValue ScenePaletteDraft::json() const
{
    JSONArray colorArray;
    for (const ColorEntry &entry : colors) {
        colorArray.push_back(JSONValue::object({
            { "color", JSONValue::object({ { "xy", SceneTools::xyJSON(entry.xy) } }) },
            { "dimming", brightnessJSON(roundedTo(entry.brightness, 2)) },
        }));
    }
    JSONArray whiteArray;
    for (const TempEntry &entry : temperatures) {
        whiteArray.push_back(JSONValue::object({
            { "color_temperature", JSONValue::object({ { "mirek", entry.mirek } }) },
            { "dimming", brightnessJSON(roundedTo(entry.brightness, 2)) },
        }));
    }
    JSONArray dimmingArray;
    for (double brightness : dimming) {
        dimmingArray.push_back(brightnessJSON(roundedTo(brightness, 2)));
    }
    JSONValue palette = JSONValue::object({
        { "color", std::move(colorArray) },
        { "color_temperature", std::move(whiteArray) },
        { "dimming", std::move(dimmingArray) },
    });
    const JSONArray *v2 = rawEffectsV2.asArray();
    if (!effects.empty()) {
        JSONArray effectArray;
        for (const std::string &effect : effects) {
            effectArray.push_back(JSONValue::object({ { "effect", effect } }));
        }
        palette.set("effects", JSONValue(std::move(effectArray)));
    } else if (v2 && !v2->empty()) {
        palette.set("effects_v2", rawEffectsV2);
    } else {
        palette.set("effects", JSONValue(JSONArray {}));
    }
    return palette;
}

std::vector<RGB> ScenePaletteDraft::previewColors() const
{
    std::vector<RGB> result;
    result.reserve(colors.size() + temperatures.size());
    for (const ColorEntry &entry : colors) {
        result.push_back(HueColor::rgb(entry.xy, 1, true));
    }
    for (const TempEntry &entry : temperatures) {
        result.push_back(HueColor::rgbFromKelvin(1'000'000.0 / double(std::max<std::int64_t>(entry.mirek, 1))));
    }
    return result;
}

std::optional<SceneDraft> SceneDraft::read(const JSONValue &scene)
{
    const std::string *rid = textAt(scene, { "group", "rid" });
    const std::string *rtype = textAt(scene, { "group", "rtype" });
    if (!rid || !rtype) {
        return std::nullopt;
    }
    SceneDraft draft;
    const std::string *name = textAt(scene, { "metadata", "name" });
    draft.name = name ? *name : "Scene";
    draft.group = ResourceRef { .rid = *rid, .rtype = ResourceType::fromRawValue(*rtype) };
    if (const JSONArray *actions = arrayAt(scene, { "actions" })) {
        static const JSONValue emptyObject = JSONObject {};
        for (const JSONValue &element : *actions) {
            const std::string *target = textAt(element, { "target", "rid" });
            if (!target) {
                continue;
            }
            const JSONValue *action = element.find("action");
            draft.lights.push_back(SceneLightDraft::read(*target, action ? *action : emptyObject));
        }
    }
    const JSONValue *palette = scene.find("palette");
    draft.palette = ScenePaletteDraft::read(palette ? std::optional<JSONValue>(*palette) : std::nullopt);
    draft.speed = numberAt(scene, { "speed" }).value_or(0.6);
    draft.autoDynamic = boolAt(scene, { "auto_dynamic" }).value_or(false);
    return draft;
}

JSONValue SceneDraft::actionsJSON() const
{
    JSONArray actions;
    actions.reserve(lights.size());
    for (const SceneLightDraft &light : lights) {
        actions.push_back(JSONValue::object({
            { "target", JSONValue::object({ { "rid", light.id }, { "rtype", "light" } }) },
            { "action", light.actionJSON() },
        }));
    }
    return actions;
}

JSONValue SceneDraft::createBody() const
{
    JSONValue body = updateBody();
    body.set("type", JSONValue("scene"));
    body.set("group", group.json());
    const JSONArray *v2 = palette.rawEffectsV2.asArray();
    if (palette.isEmpty() && (!v2 || v2->empty())) {
        body.set("palette", std::nullopt); // nothing to create a palette of
    }
    return body;
}

JSONValue SceneDraft::updateBody() const
{
    return JSONValue::object({
        { "metadata", JSONValue::object({ { "name", SceneTools::clampName(name) } }) },
        { "actions", actionsJSON() },
        { "palette", palette.json() },
        { "speed", roundedTo(speed, 4) },
        { "auto_dynamic", autoDynamic && palette.hasColorsOrWhites() },
    });
}

}
