#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/LightState.h"
#include "pellanor/model/OptionalBox.h"
#include "pellanor/model/ResourceRef.h"

// The two parts of a scene: what each light takes, and the palette played dynamically. All can be written back.
namespace pellanor
{

// The state one light takes when the scene is recalled.
struct SceneLightAction
{
    // {"mirek": …}; an empty object leaves the mirek absent.
    struct Mirek
    {
        std::optional<std::int64_t> mirek;

        static constexpr auto fields = pellanor::fields(field("mirek", &Mirek::mirek));
        bool operator==(const Mirek &) const = default;
    };

    struct XYColor
    {
        XY xy;

        static constexpr auto fields = pellanor::fields(field("xy", &XYColor::xy));
        bool operator==(const XYColor &) const = default;
    };

    // {"effect": "candle"}; not the light's own effect block.
    struct Effect
    {
        std::optional<std::string> effect;

        static constexpr auto fields = pellanor::fields(field("effect", &Effect::effect));
        bool operator==(const Effect &) const = default;
    };

    struct DynamicsAction
    {
        std::optional<std::int64_t> duration; // milliseconds
        std::optional<double> speed;

        static constexpr auto fields
            = pellanor::fields(field("duration", &DynamicsAction::duration), field("speed", &DynamicsAction::speed));
        bool operator==(const DynamicsAction &) const = default;
    };

    std::optional<OnState> on;
    std::optional<Dimming> dimming;
    std::optional<XYColor> color;
    std::optional<Mirek> colorTemperature;
    // A scene holds tens of thousands of actions and few of them carry these, so each costs a pointer when absent.
    OptionalBox<LightGradient> gradient;
    OptionalBox<Effect> effects;
    OptionalBox<JSONValue> effectsV2; // any kind, kept whole
    OptionalBox<DynamicsAction> dynamics;

    static constexpr auto fields
        = pellanor::fields(field("on", &SceneLightAction::on), field("dimming", &SceneLightAction::dimming),
            field("color", &SceneLightAction::color), field("colorTemperature", &SceneLightAction::colorTemperature),
            field("gradient", &SceneLightAction::gradient), field("effects", &SceneLightAction::effects),
            field("effectsV2", &SceneLightAction::effectsV2), field("dynamics", &SceneLightAction::dynamics));
    bool operator==(const SceneLightAction &) const = default;

    // The colour to show for this light: absent only for a light the scene switches off. Always at full
    // brightness: dimming, effects and dynamics never change it.
    std::optional<RGB> displayRGB() const;
};

// One light's entry in a scene.
struct SceneAction
{
    ResourceRef target;
    SceneLightAction action;

    static constexpr auto fields
        = pellanor::fields(field("target", &SceneAction::target), field("action", &SceneAction::action));
    bool operator==(const SceneAction &) const = default;
};

struct ScenePalette
{
    struct PColor
    {
        SceneLightAction::XYColor color;
        std::optional<Dimming> dimming;

        static constexpr auto fields
            = pellanor::fields(field("color", &PColor::color), field("dimming", &PColor::dimming));
        bool operator==(const PColor &) const = default;
    };

    struct PTemp
    {
        SceneLightAction::Mirek colorTemperature; // the mirek inside may still be absent
        std::optional<Dimming> dimming;

        static constexpr auto fields
            = pellanor::fields(field("colorTemperature", &PTemp::colorTemperature), field("dimming", &PTemp::dimming));
        bool operator==(const PTemp &) const = default;
    };

    std::optional<std::vector<PColor>> color;
    std::optional<std::vector<Dimming>> dimming;
    std::optional<std::vector<PTemp>> colorTemperature;
    std::optional<std::vector<JSONValue>> effects;
    std::optional<std::vector<JSONValue>> effectsV2;

    static constexpr auto fields = pellanor::fields(field("color", &ScenePalette::color),
        field("dimming", &ScenePalette::dimming), field("colorTemperature", &ScenePalette::colorTemperature),
        field("effects", &ScenePalette::effects), field("effectsV2", &ScenePalette::effectsV2));
    bool operator==(const ScenePalette &) const = default;

    // No colour and no white to play; dimming and effect entries do not count, an entry without a mirek does.
    bool isEmpty() const;
};

}
