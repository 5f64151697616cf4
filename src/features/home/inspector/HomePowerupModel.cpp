/*
 * Translates between a light's powerup JSON and the editable HomePowerupState, and supplies the
 * choices and limits offered for editing it. homePowerupLoaded turns the light's object into a
 * state, and homePowerupBody turns a state back into a request body, so the mode strings in the
 * choice tables have to match those the two functions compare. What the light supports decides
 * which colour modes are offered, which sections are written and how the mirek range is found.
 * Nothing is kept between calls except the constant choice tables.
 */
#include "features/home/inspector/HomePowerupModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "features/home/HomePowerupJSON.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/model/Light.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::Light;
using namespace vantrelisk::powerup_json;

namespace vantrelisk
{

namespace
{

// Narrows a 64-bit JSON integer by pinning it to the nearest int limit; a plain cast could turn a
// huge value into an unrelated or negative one.
int clampedInt(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}

pellanor::RGB HomePowerupState::defaultColor()
{
    // Kelvin is one million divided by mirek, so 366 mirek is about 2732 K.
    return pellanor::HueColor::rgbFromKelvin(1'000'000.0 / 366.0);
}

std::span<const HomePowerupChoice> homePowerupPresets()
{
    // Static storage keeps the returned span valid after the call; a local array would leave it
    // dangling.
    static const std::array<HomePowerupChoice, 4> presets { {
        { "safety", u"Bright white"_s, u"Turns on in Hue’s default bright warm white (safety preset)."_s },
        { "powerfail", u"Power-loss recovery"_s,
            u"Goes back to exactly how it was before the power cut — including staying off."_s },
        { "last_on_state", u"Last on state"_s,
            u"Always turns on, using the last colour and brightness it had while on."_s },
        { "custom", u"Custom"_s, u"Choose exactly what the light does when power returns."_s },
    } };
    return presets;
}

std::span<const HomePowerupChoice> homePowerupOnChoices()
{
    static const std::array<HomePowerupChoice, 4> choices { {
        { "on", u"On"_s, {} },
        { "off", u"Off"_s, {} },
        { "toggle", u"Toggle"_s, {} },
        { "previous", u"Previous"_s, {} },
    } };
    return choices;
}

std::span<const HomePowerupChoice> homePowerupDimModes()
{
    static const std::array<HomePowerupChoice, 2> choices { {
        { "dimming", u"Fixed"_s, {} },
        { "previous", u"Previous"_s, {} },
    } };
    return choices;
}

std::vector<HomePowerupChoice> homePowerupColorModes(const Light &light)
{
    std::vector<HomePowerupChoice> choices;
    if (light.supportsColorTemperature()) {
        choices.push_back({ "color_temperature", u"White"_s, {} });
    }
    if (light.supportsColor()) {
        choices.push_back({ "color", u"Colour"_s, {} });
    }
    // Added for every light, so the list is never empty.
    choices.push_back({ "previous", u"Previous"_s, {} });
    return choices;
}

QString homePowerupHelp(const std::string &preset)
{
    for (const HomePowerupChoice &choice : homePowerupPresets()) {
        if (choice.value == preset) {
            return choice.help;
        }
    }
    return {};
}

JSONValue homePowerupBody(const HomePowerupState &state, const Light &light)
{
    JSONValue powerup = object({ { "preset", state.preset } });
    // The other presets send nothing but their name, so the remaining fields of the state have no
    // effect on the body.
    if (state.preset != "custom") {
        return object({ { "powerup", powerup } });
    }
    // On and off share the mode "on" and differ in the nested boolean: "off" becomes mode "on"
    // with on false. Other choices are themselves the mode.
    if (state.onChoice == "on" || state.onChoice == "off") {
        powerup.set("on", object({ { "mode", "on" }, { "on", object({ { "on", state.onChoice == "on" } }) } }));
    } else {
        powerup.set("on", object({ { "mode", state.onChoice } }));
    }
    // Brightness and colour are written only for a light that is to turn on; off, toggle and
    // previous leave both out.
    if (state.onChoice == "on") {
        if (light.dimming) {
            // Brightness goes out as a whole number, so 49.6 is sent as 50.
            powerup.set("dimming",
                state.dimMode == "dimming" ? object({ { "mode", "dimming" },
                    { "dimming", object({ { "brightness", std::round(state.brightness) } }) } })
                                           : object({ { "mode", "previous" } }));
        }
        if (light.supportsColor() || light.supportsColorTemperature()) {
            if (state.colorMode == "color_temperature") {
                powerup.set("color",
                    object({ { "mode", "color_temperature" },
                        { "color_temperature", object({ { "mirek", state.mirek } }) } }));
            } else if (state.colorMode == "color") {
                // The picked colour may lie outside what the lamp can show, so its xy is clamped
                // to the light's gamut before sending.
                const pellanor::XY xy
                    = pellanor::HueColor::clamp(pellanor::HueColor::xy(state.color).xy, light.gamut());
                powerup.set("color",
                    object({ { "mode", "color" },
                        { "color", object({ { "xy", object({ { "x", xy.x }, { "y", xy.y } }) } }) } }));
            } else {
                powerup.set("color", object({ { "mode", "previous" } }));
            }
        }
    }
    return object({ { "powerup", powerup } });
}

std::optional<HomePowerupState> homePowerupLoaded(const HomePowerupState &current, const Light &light)
{
    if (!light.powerup) {
        return std::nullopt;
    }
    const JSONValue &powerup = *light.powerup;
    // Starting from the current state is what lets the colour survive when the object has no xy.
    HomePowerupState state = current;
    state.preset = textAt(powerup, "preset").value_or("safety");
    const std::string onMode = textAt(powerup, "on/mode").value_or("on");
    if (onMode == "on") {
        const JSONValue *on = powerup.findPath("on/on/on");
        // Only an explicit false reads as off; a missing value counts as on. This reverses the
        // nesting homePowerupBody writes.
        state.onChoice = on && on->boolValue() == false ? "off" : "on";
    } else {
        state.onChoice = onMode;
    }
    state.dimMode = textAt(powerup, "dimming/mode").value_or("dimming");
    state.brightness = numberAt(powerup, "dimming/dimming/brightness").value_or(100);
    // Either fallback is a mode that homePowerupColorModes offers for this light.
    state.colorMode
        = textAt(powerup, "color/mode").value_or(light.supportsColorTemperature() ? "color_temperature" : "previous");
    const JSONValue *mirek = powerup.findPath("color/color_temperature/mirek");
    state.mirek = mirek && mirek->intValue() ? *mirek->intValue() : 366;
    const std::optional<double> x = numberAt(powerup, "color/color/xy/x");
    const std::optional<double> y = numberAt(powerup, "color/color/xy/y");
    // One coordinate alone does not define a colour, so both must be present.
    if (x && y) {
        state.color = pellanor::HueColor::rgb(pellanor::XY { .x = *x, .y = *y }, 1, true);
    }
    return state;
}

std::pair<int, int> homePowerupMirekRange(const Light &light)
{
    // This return also guards the dereferences of the colour temperature and its schema below.
    if (!light.supportsColorTemperature()) {
        return { 153, 500 };
    }
    const auto &schema = *light.colorTemperature->mirekSchema;
    const int lowest = clampedInt(schema.mirekMinimum);
    // Keeps the upper end above the lower: a schema of 250 to 250 gives 250 to 251, and 300 to 200
    // gives 300 to 301. At the largest int the ends stay equal, because adding one would overflow.
    const int highest
        = std::max(clampedInt(schema.mirekMaximum), lowest == std::numeric_limits<int>::max() ? lowest : lowest + 1);
    return { lowest, highest };
}

bool homePowerupWaiting(const Light &light)
{
    if (!light.powerup) {
        return false;
    }
    const JSONValue *configured = light.powerup->find("configured");
    // An object without "configured" counts as confirmed.
    return configured && configured->boolValue() == false;
}

}
