#include "pellanor/scenes/SceneDiff.h"

#include <algorithm>
#include <cmath>

#include <QCollator>

#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneLab.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/BridgeConnection.h"

namespace pellanor::SceneDiff
{

namespace
{

constexpr double brightnessTolerance = 3; // percentage points
constexpr double colorTolerance = 8; // ΔE

double labDistance(const RGB &a, const RGB &b)
{
    return std::sqrt(SceneLab(a).distanceSquared(SceneLab(b)));
}

}

std::vector<Row> rows(const JSONValue &scene, BridgeConnection &bridge)
{
    const std::optional<SceneDraft> draft = SceneDraft::read(scene);
    if (!draft) {
        return {};
    }
    std::vector<Row> result;
    std::vector<QString> keys;
    result.reserve(draft->lights.size());
    for (const SceneLightDraft &action : draft->lights) {
        const std::shared_ptr<const Light> light = bridge.light(action.id);
        std::optional<SceneLightDraft> live;
        if (light) {
            live = SceneLightDraft::capturing(*light);
        }
        std::vector<std::string> notes = compare(action, live, light.get());
        result.push_back({ .id = action.id, .scene = action, .live = std::move(live), .notes = std::move(notes) });
        keys.push_back(light ? toQString(light->name()) : QString());
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::size_t> order(result.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t x, std::size_t y) { return collator.compare(keys[x], keys[y]) < 0; });
    std::vector<Row> sorted;
    sorted.reserve(result.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(result[i]));
    }
    return sorted;
}

std::vector<std::string> compare(const SceneLightDraft &scene, const std::optional<SceneLightDraft> &live,
    const Light *light)
{
    if (!live) {
        return { "Light unavailable" };
    }
    if (scene.on != live->on) {
        return { scene.on ? "Should be on" : "Should be off" };
    }
    if (!scene.on) {
        return {}; // an off light matches whatever else its fields hold
    }
    std::vector<std::string> notes;
    const bool canDim = !light || light->dimming;
    if (canDim && std::abs(scene.brightness - live->brightness) > brightnessTolerance) {
        notes.push_back("Brightness " + std::to_string(roundedWhole(scene.brightness)) + "% \u2192 "
            + std::to_string(roundedWhole(live->brightness)) + "%");
    }
    const bool sceneEffect = scene.mode == SceneLightMode::effect;
    const bool liveEffect = live->mode == SceneLightMode::effect;
    if (sceneEffect || liveEffect) {
        if (sceneEffect && liveEffect && scene.effect == live->effect) {
            return notes;
        }
        if (!sceneEffect) {
            notes.push_back("Effect \u201c" + SceneTools::effectName(live->effect) + "\u201d running");
        } else {
            notes.push_back("Effect \u201c" + SceneTools::effectName(scene.effect) + "\u201d not running");
        }
        return notes;
    }
    if (scene.mode == SceneLightMode::brightness) {
        return notes;
    }
    const double distance = colorDistance(scene, *live);
    if (distance > colorTolerance) {
        notes.push_back("Colour differs (\u0394E " + std::to_string(roundedWhole(distance)) + ")");
    }
    return notes;
}

double colorDistance(const SceneLightDraft &a, const SceneLightDraft &b)
{
    if (a.mode == SceneLightMode::gradient && b.mode == SceneLightMode::gradient && !a.gradientPoints.empty()
        && !b.gradientPoints.empty()) {
        const std::size_t n = std::max(a.gradientPoints.size(), b.gradientPoints.size());
        const std::vector<XY> left = SceneTools::fitGradient(a.gradientPoints, std::int64_t(n));
        const std::vector<XY> right = SceneTools::fitGradient(b.gradientPoints, std::int64_t(n));
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += labDistance(HueColor::rgb(left[i], 1, true), HueColor::rgb(right[i], 1, true));
        }
        return sum / double(n);
    }
    const std::optional<RGB> left = a.displayRGB();
    const std::optional<RGB> right = b.displayRGB();
    if (!left || !right) {
        return 0;
    }
    return labDistance(*left, *right);
}

double score(const HueScene &scene, BridgeConnection &bridge)
{
    const JSONValue *raw = bridge.bucket(ResourceType::scene).find(scene.id);
    if (!raw) {
        return 0;
    }
    const std::vector<Row> compared = rows(*raw, bridge);
    if (compared.empty()) {
        return 0;
    }
    const auto matching = std::count_if(compared.begin(), compared.end(), [](const Row &row) { return row.matches(); });
    return double(matching) / double(compared.size());
}

}
