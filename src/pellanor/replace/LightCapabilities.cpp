#include "pellanor/replace/LightCapabilities.h"

#include <cmath>

#include "pellanor/color/HueColor.h"

namespace pellanor
{

namespace
{

const JSONValue *capMember(const JSONValue *value, std::string_view key)
{
    return value ? value->find(key) : nullptr;
}

std::optional<double> capNumber(const JSONValue *value)
{
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<std::int64_t> capInteger(const JSONValue *value)
{
    return value ? value->intValue() : std::nullopt;
}

const std::string *capString(const JSONValue *value)
{
    return value ? value->asString() : nullptr;
}

std::optional<XY> capPoint(const JSONValue *xy)
{
    auto x = capNumber(capMember(xy, "x"));
    auto y = capNumber(capMember(xy, "y"));
    if (!x || !y) {
        return std::nullopt;
    }
    return XY { *x, *y };
}

std::int64_t roundedAway(double value)
{
    // Values a bridge never sends (beyond 64 bits, not a number) land on a bound rather than stop the program.
    if (!(value == value)) {
        return 0;
    }
    const double rounded = std::round(value);
    if (rounded >= 9.2e18) {
        return INT64_MAX;
    }
    if (rounded <= -9.2e18) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(rounded);
}

JSONValue mirekBody(std::int64_t mirek)
{
    return JSONValue::object({ { "mirek", JSONValue(mirek) } });
}

JSONValue xyBody(const XY &point)
{
    return JSONValue::object({ { "xy", point.json() } });
}

void addEffectFrom(std::set<std::string, std::less<>> &effects, const JSONValue *values)
{
    if (const JSONArray *list = values ? values->asArray() : nullptr) {
        for (const JSONValue &value : *list) {
            if (const std::string *name = value.asString()) {
                effects.insert(*name);
            }
        }
    }
}

std::string effectNote(const std::string &name)
{
    return "Effect \u201C" + name + "\u201D isn't supported";
}

}

LightCapabilities LightCapabilities::read(const JSONValue &light)
{
    LightCapabilities caps;
    caps.dimmable = light.find("dimming") != nullptr;
    const JSONValue *color = light.find("color");
    caps.color = color != nullptr;
    if (color) {
        const JSONValue *gamut = color->find("gamut");
        std::optional<Gamut> decoded = gamut ? gamut->decode<Gamut>() : std::nullopt;
        if (decoded) {
            caps.gamut = *decoded;
        } else {
            const std::string *type = capString(color->find("gamut_type"));
            caps.gamut = HueColor::gamut(type ? std::optional<std::string_view>(*type) : std::nullopt);
        }
    }
    const JSONValue *schema = capMember(light.find("color_temperature"), "mirek_schema");
    const JSONValue *low = capMember(schema, "mirek_minimum");
    const JSONValue *high = capMember(schema, "mirek_maximum");
    if (low && high && low->doubleValue() && high->doubleValue()) {
        auto minimum = low->intValue();
        auto maximum = high->intValue();
        if (minimum && maximum && *maximum >= *minimum) {
            caps.mirekRange = MirekRange { *minimum, *maximum };
        }
    }
    caps.gradientPoints = capInteger(capMember(light.find("gradient"), "points_capable"));
    addEffectFrom(caps.effects, capMember(light.find("effects"), "effect_values"));
    addEffectFrom(caps.effects, capMember(capMember(light.find("effects_v2"), "action"), "effect_values"));
    return caps;
}

std::string LightCapabilities::summary() const
{
    std::string kind;
    if (color) {
        kind = mirekRange ? "Colour + white" : "Colour";
    } else if (mirekRange) {
        kind = "White ambiance";
    } else {
        kind = dimmable ? "Dimmable white" : "On/off";
    }
    if (gradientPoints) {
        kind += ", gradient (" + std::to_string(*gradientPoints) + " points)";
    }
    return kind;
}

std::vector<std::string> LightCapabilities::losses(const LightCapabilities &old) const
{
    std::vector<std::string> lost;
    if (old.color && !color) {
        lost.push_back(mirekRange ? "colour (converted to the nearest white)" : "colour");
    }
    if (old.mirekRange && !mirekRange) {
        lost.push_back(color ? "white temperature (converted to colour)" : "white temperature");
    }
    if (old.gradientPoints && !gradientPoints) {
        lost.push_back("gradient (uses its first colour)");
    }
    if (old.dimmable && !dimmable) {
        lost.push_back("dimming");
    }
    std::string missing;
    for (const std::string &effect : old.effects) { // a set: already in ascending order
        if (effect != "no_effect" && !effects.contains(effect)) {
            missing += (missing.empty() ? "" : ", ") + effect;
        }
    }
    if (!missing.empty()) {
        lost.push_back("effects: " + missing);
    }
    return lost;
}

AdaptedBody LightCapabilities::adapt(JSONValue body) const
{
    AdaptedBody result;
    if (!body.asObject()) {
        result.body = std::move(body);
        return result;
    }
    auto &notes = result.notes;

    if (const JSONValue *gradient = body.find("gradient")) {
        const JSONValue *pointsValue = gradient->find("points");
        JSONArray points = pointsValue && pointsValue->asArray() ? *pointsValue->asArray() : JSONArray {};
        if (!gradientPoints) {
            body.set("gradient", std::nullopt);
            if (!body.find("color") && !points.empty()) {
                if (const JSONValue *xy = capMember(points.front().find("color"), "xy")) {
                    body.set("color", JSONValue::object({ { "xy", *xy } }));
                }
            }
            notes.push_back("Gradient replaced by its first colour");
        } else if (std::int64_t(points.size()) > *gradientPoints) {
            points.resize(std::size_t(std::max<std::int64_t>(*gradientPoints, 0)));
            JSONValue cut = *gradient;
            cut.set("points", JSONValue(std::move(points)));
            body.set("gradient", std::move(cut));
            notes.push_back("Gradient reduced to " + std::to_string(*gradientPoints) + " points");
        }
    }

    if (auto point = capPoint(capMember(body.find("color"), "xy"))) {
        if (!color && !mirekRange) {
            body.set("color", std::nullopt);
            notes.push_back("Colour dropped (light is white only)");
        } else if (!color) {
            double kelvin = HueColor::kelvinFromXY(*point);
            if (!std::isfinite(kelvin)) {
                kelvin = 6500; // the point sits on the formula's pole: daylight white
            }
            const std::int64_t mirek = mirekRange->clamped(HueColor::mirekFromKelvin(kelvin));
            body.set("color", std::nullopt);
            body.set("color_temperature", mirekBody(mirek));
            notes.push_back("Colour converted to the nearest white");
        } else if (gamut && !HueColor::isInside(*point, *gamut)) {
            body.set("color", xyBody(HueColor::clamp(*point, *gamut)));
        }
    }

    if (const JSONValue *mirekValue = capMember(body.find("color_temperature"), "mirek"); mirekValue && mirekValue->doubleValue()) {
        const std::int64_t mirek = mirekValue->intValue().value_or(mirekValue->doubleValue().value() < 0 ? 0 : INT64_MAX);
        if (!mirekRange && !color) {
            body.set("color_temperature", std::nullopt);
            notes.push_back("White temperature dropped");
        } else if (!mirekRange) {
            body.set("color_temperature", std::nullopt);
            if (!body.find("color")) {
                XY xy = HueColor::xyFromKelvin(double(HueColor::kelvinFromMirek(mirek)));
                if (gamut) {
                    xy = HueColor::clamp(xy, *gamut);
                }
                body.set("color", xyBody(xy));
            }
            notes.push_back("White temperature converted to colour");
        } else if (const std::int64_t clamped = mirekRange->clamped(mirek); clamped != mirek) {
            body.set("color_temperature", mirekBody(clamped));
        }
    }

    if (!dimmable && body.find("dimming")) {
        body.set("dimming", std::nullopt);
        notes.push_back("Brightness dropped (light can't dim)");
    }

    auto unsupported = [this](const std::string *effect) {
        return effect && *effect != "no_effect" && !effects.contains(*effect);
    };
    if (const std::string *effect = capString(capMember(body.find("effects"), "effect")); unsupported(effect)) {
        notes.push_back(effectNote(*effect));
        body.set("effects", std::nullopt);
    }
    if (const std::string *effect = capString(capMember(capMember(body.find("effects_v2"), "action"), "effect"));
        unsupported(effect)) {
        notes.push_back(effectNote(*effect));
        body.set("effects_v2", std::nullopt);
    }
    result.body = std::move(body);
    return result;
}

AdaptedBody LightCapabilities::adaptPowerup(JSONValue powerup) const
{
    AdaptedBody result;
    if (!powerup.asObject()) {
        result.body = std::move(powerup);
        return result;
    }
    powerup.set("configured", std::nullopt);
    if (!dimmable) {
        powerup.set("dimming", std::nullopt);
    }
    const JSONValue *colorMember = powerup.find("color");
    if (!colorMember) {
        result.body = std::move(powerup);
        return result;
    }
    JSONValue c = *colorMember;
    const std::string *mode = capString(c.find("mode"));
    if (mode && *mode == "color") {
        if (color) {
            if (auto point = capPoint(capMember(c.find("color"), "xy")); point && gamut) {
                c.set("color", xyBody(HueColor::clamp(*point, *gamut)));
            }
        } else {
            const JSONValue *inner = c.find("color");
            AdaptedBody white = adapt(JSONValue::object({ { "color", inner ? *inner : JSONValue() } }));
            if (const JSONValue *temperature = white.body.find("color_temperature")) {
                c = JSONValue::object({ { "mode", "color_temperature" }, { "color_temperature", *temperature } });
            } else {
                c = JSONValue::object({ { "mode", "previous" } });
            }
            result.notes = std::move(white.notes);
        }
    } else if (mode && *mode == "color_temperature") {
        const JSONValue *mirekValue = capMember(c.find("color_temperature"), "mirek");
        if (mirekValue && mirekValue->doubleValue()) {
            const std::int64_t mirek
                = mirekValue->intValue().value_or(mirekValue->doubleValue().value() < 0 ? 0 : INT64_MAX);
            if (!mirekRange && color) {
                const XY xy = HueColor::xyFromKelvin(double(HueColor::kelvinFromMirek(mirek)));
                c = JSONValue::object({ { "mode", "color" }, { "color", xyBody(xy) } });
                result.notes.push_back("Power-on white converted to colour");
            } else if (!mirekRange) {
                c = JSONValue::object({ { "mode", "previous" } });
            } else {
                c.set("color_temperature", mirekBody(mirekRange->clamped(mirek)));
            }
        }
    }
    powerup.set("color", color || mirekRange ? c : JSONValue());
    result.body = std::move(powerup);
    return result;
}

namespace V1LightState
{

JSONValue toV2(const JSONValue &state)
{
    JSONValue body = JSONObject {};
    if (!state.asObject()) {
        return body;
    }
    if (const JSONValue *on = state.find("on"); on && on->boolValue()) {
        body.set("on", JSONValue::object({ { "on", *on } }));
    }
    if (auto bri = capNumber(state.find("bri"))) {
        body.set("dimming", JSONValue::object({ { "brightness", std::clamp(*bri / 254 * 100, 0.0, 100.0) } }));
    }
    const JSONValue *xyValue = state.find("xy");
    const JSONArray *xy = xyValue ? xyValue->asArray() : nullptr;
    if (xy && xy->size() == 2 && (*xy)[0].doubleValue() && (*xy)[1].doubleValue()) {
        body.set("color", xyBody(XY { *(*xy)[0].doubleValue(), *(*xy)[1].doubleValue() }));
    } else if (const JSONValue *ct = state.find("ct"); ct && ct->doubleValue()) {
        body.set("color_temperature", mirekBody(ct->intValue().value_or(0)));
    }
    if (const std::string *effect = capString(state.find("effect")); effect && *effect != "none") {
        body.set("effects", JSONValue::object({ { "effect", *effect } }));
    }
    return body;
}

AdaptedBody adapt(const JSONValue &state, const LightCapabilities &capabilities)
{
    AdaptedBody fitted = capabilities.adapt(toV2(state));
    const JSONValue &body = fitted.body;
    JSONValue classic = JSONObject {};
    if (const JSONValue *on = capMember(body.find("on"), "on")) {
        classic.set("on", *on);
    }
    if (auto brightness = capNumber(capMember(body.find("dimming"), "brightness"))) {
        classic.set("bri", std::clamp<std::int64_t>(roundedAway(*brightness * 254 / 100), 1, 254));
    }
    if (const JSONValue *xy = capMember(body.find("color"), "xy")) {
        classic.set("xy",
            JSONValue::array({ capNumber(xy->find("x")).value_or(0), capNumber(xy->find("y")).value_or(0) }));
    }
    if (const JSONValue *ct = capMember(body.find("color_temperature"), "mirek")) {
        classic.set("ct", *ct);
    }
    if (capabilities.color && state.asObject() && !state.find("xy") && state.find("hue") && state.find("sat")) {
        classic.set("hue", *state.find("hue"));
        classic.set("sat", *state.find("sat"));
    }
    if (const std::string *effect = capString(state.find("effect"))) {
        classic.set("effect", capabilities.color ? JSONValue(*effect) : JSONValue("none"));
    }
    return { std::move(classic), std::move(fitted.notes) };
}

}

}
