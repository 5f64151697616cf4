#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUuid>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

struct Light;

// What a light's action in a scene sets.
enum class SceneLightMode : std::uint8_t
{
    brightness,
    color,
    temperature,
    gradient,
    effect,
};

std::string_view sceneLightModeText(SceneLightMode mode);
std::optional<SceneLightMode> sceneLightModeFromText(std::string_view text);

// The editable action of one light in a scene. The fields of the modes not selected keep their values, so an
// editor can switch modes back and forth; only the selected mode is written.
struct SceneLightDraft
{
    static inline const XY defaultXY { .x = 0.4573, .y = 0.41 };
    static constexpr std::int64_t defaultMirek = 366;
    static inline const std::string defaultEffect = "candle";

    std::string id; // the target light
    bool on = true;
    double brightness = 100; // percent
    SceneLightMode mode = SceneLightMode::brightness;
    XY xy = defaultXY;
    std::int64_t mirek = defaultMirek;
    std::vector<XY> gradientPoints;
    std::optional<std::string> gradientMode;
    std::string effect = defaultEffect;
    bool includeDimming = true;
    JSONObject extras; // the action's other keys, written back verbatim
    std::optional<JSONValue> rawEffectsV2; // "effects_v2" exactly as read

    // A scene action object; anything that is not an object reads as {}. Never fails.
    static SceneLightDraft read(std::string id, const JSONValue &action);
    // What the light shows now.
    static SceneLightDraft capturing(const Light &light);
    // On, brightness mode, the defaults, with a dimming block.
    static SceneLightDraft fresh(std::string id, double brightness);

    JSONValue actionJSON() const;
    std::string summary() const; // "Colour · 50%"
    std::optional<RGB> displayRGB() const; // none while off
    std::vector<RGB> displayColors() const;

    // The PUT body that shows the draft on `light` at once; a null light stands for a light that can do anything.
    JSONValue lightBody(const Light *light, std::optional<std::int64_t> transitionMs = std::nullopt) const;
    // The draft fitted to another light's abilities, carrying that light's id and no extra keys.
    SceneLightDraft adapted(const Light &light) const;

    bool operator==(const SceneLightDraft &) const = default;
    auto hashedFields() const
    {
        return std::tie(id, on, brightness, mode, xy, mirek, gradientPoints, gradientMode, effect, includeDimming, extras, rawEffectsV2);
    }
};

// A scene's palette. Entries get a fresh id whenever they are made, so two reads of one palette differ.
struct ScenePaletteDraft
{
    struct ColorEntry
    {
        QUuid id = QUuid::createUuid();
        XY xy;
        double brightness = 100;
        bool operator==(const ColorEntry &) const = default;
        auto hashedFields() const { return std::tie(id, xy, brightness); }
    };
    struct TempEntry
    {
        QUuid id = QUuid::createUuid();
        std::int64_t mirek = 0;
        double brightness = 100;
        bool operator==(const TempEntry &) const = default;
        auto hashedFields() const { return std::tie(id, mirek, brightness); }
    };

    std::vector<ColorEntry> colors;
    std::vector<TempEntry> temperatures;
    std::vector<double> dimming;
    std::vector<std::string> effects;
    JSONValue rawEffectsV2 = JSONArray {};

    // Never fails; a missing palette is an empty one.
    static ScenePaletteDraft read(const std::optional<JSONValue> &palette);
    // Colours at least 0.01 apart in xy, at most 9, each at `brightness`; the brightness once as dimming.
    static ScenePaletteDraft from(const std::vector<XY> &colors, double brightness);

    bool hasColorsOrWhites() const { return !colors.empty() || !temperatures.empty(); }
    bool isEmpty() const { return colors.empty() && temperatures.empty() && dimming.empty() && effects.empty(); }
    JSONValue json() const;
    std::vector<RGB> previewColors() const;

    bool operator==(const ScenePaletteDraft &) const = default;
    auto hashedFields() const { return std::tie(colors, temperatures, dimming, effects, rawEffectsV2); }
};

// An editable scene.
struct SceneDraft
{
    std::string name;
    ResourceRef group;
    std::vector<SceneLightDraft> lights;
    ScenePaletteDraft palette;
    double speed = 0.6;
    bool autoDynamic = false;

    // nullopt when the scene has no group with a text "rid" and "rtype".
    static std::optional<SceneDraft> read(const JSONValue &scene);

    JSONValue actionsJSON() const;
    JSONValue createBody() const; // POST on "scene"
    JSONValue updateBody() const; // PUT on the scene; never moves it to another group

    bool operator==(const SceneDraft &) const = default;
    auto hashedFields() const { return std::tie(name, group, lights, palette, speed, autoDynamic); }
};

}
