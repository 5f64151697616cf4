#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/LightEffects.h"
#include "pellanor/model/LightState.h"
#include "pellanor/model/OptionalBox.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// One light service ("light").
struct Light
{
    std::string id;
    std::optional<std::string> idV1;
    ResourceRef owner; // the device; the light's room is found through it
    std::optional<HueMetadata> metadata;
    std::optional<OnState> on;
    std::optional<Dimming> dimming;
    std::optional<ColorTemperature> colorTemperature;
    std::optional<ColorState> color;
    std::optional<Dynamics> dynamics;
    std::optional<AlertState> alert;
    std::optional<Signaling> signaling;
    std::optional<std::string> mode; // "streaming" while an entertainment stream drives it
    // Large blocks that only some lights carry: each costs a pointer when absent.
    OptionalBox<Effects> effects;
    OptionalBox<EffectsV2> effectsV2;
    OptionalBox<TimedEffects> timedEffects;
    OptionalBox<LightGradient> gradient;
    std::optional<JSONValue> powerup; // edited as a tree by the power-on section
    std::optional<std::int64_t> serviceId;

    static constexpr auto fields = pellanor::fields(field("id", &Light::id), field("idV1", &Light::idV1),
        field("owner", &Light::owner), field("metadata", &Light::metadata), field("on", &Light::on),
        field("dimming", &Light::dimming), field("colorTemperature", &Light::colorTemperature),
        field("color", &Light::color), field("dynamics", &Light::dynamics), field("alert", &Light::alert),
        field("signaling", &Light::signaling), field("mode", &Light::mode), field("effects", &Light::effects),
        field("effectsV2", &Light::effectsV2), field("timedEffects", &Light::timedEffects),
        field("gradient", &Light::gradient), field("powerup", &Light::powerup), field("serviceId", &Light::serviceId));
    bool operator==(const Light &) const = default;

    std::string name() const; // "Light" without a name
    bool isOn() const;
    double brightness() const; // percent; 100 when not reported
    bool isDimmable() const { return dimming.has_value(); }
    bool supportsColor() const { return color.has_value(); }
    bool supportsColorTemperature() const { return colorTemperature && colorTemperature->mirekSchema; }
    bool supportsGradient() const { return gradient.has_value(); }
    Gamut gamut() const;
    std::optional<std::string> activeEffect() const; // never "no_effect"
    std::vector<std::string> availableEffects() const; // without "no_effect"
    bool isStreaming() const;
    RGB displayRGB() const;
};

// The light service of a room, zone or the home ("grouped_light").
struct GroupedLight
{
    std::string id;
    std::optional<std::string> idV1;
    ResourceRef owner;
    std::optional<OnState> on;
    std::optional<Dimming> dimming;
    std::optional<AlertState> alert;
    std::optional<Signaling> signaling;

    static constexpr auto fields = pellanor::fields(field("id", &GroupedLight::id), field("idV1", &GroupedLight::idV1),
        field("owner", &GroupedLight::owner), field("on", &GroupedLight::on), field("dimming", &GroupedLight::dimming),
        field("alert", &GroupedLight::alert), field("signaling", &GroupedLight::signaling));
    bool operator==(const GroupedLight &) const = default;

    bool isOn() const;
    double brightness() const; // percent; 0 when not reported, unlike a light
};

}
