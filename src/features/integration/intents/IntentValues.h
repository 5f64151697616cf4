#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrelisk
{

// The fixed choices the scripted actions take, each with the raw value callers send and the title people read.

enum class LightPowerState
{
    on,
    off,
    toggle
};

enum class BrightnessDirection
{
    brighter,
    dimmer
};

// The raw values are the bridge's own effect names, sent unchanged ("fire" is titled "Fireplace").
enum class LightEffectChoice
{
    none,
    candle,
    fire,
    prism,
    sparkle,
    opal,
    glisten,
    underwater,
    cosmos,
    sunbeam,
    enchant
};

template<typename Enum>
struct IntentValue
{
    Enum value;
    std::string_view raw;
    std::string_view title;
};

const std::vector<IntentValue<LightPowerState>> &allLightPowerStates();
const std::vector<IntentValue<BrightnessDirection>> &allBrightnessDirections();
const std::vector<IntentValue<LightEffectChoice>> &allLightEffectChoices();

// Exact, case-sensitive raw values.
template<typename Enum>
std::optional<Enum> intentValueFromRaw(const std::vector<IntentValue<Enum>> &all, std::string_view raw)
{
    for (const IntentValue<Enum> &entry : all) {
        if (entry.raw == raw) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template<typename Enum>
std::string_view intentRaw(const std::vector<IntentValue<Enum>> &all, Enum value)
{
    for (const IntentValue<Enum> &entry : all) {
        if (entry.value == value) {
            return entry.raw;
        }
    }
    return {};
}

// The raw values as a caller sends them, each with its title where the title is not the same word:
// "no_effect (No effect), candle, fire (Fireplace), …".
template<typename Enum>
std::string intentChoices(const std::vector<IntentValue<Enum>> &all)
{
    std::string text;
    for (const IntentValue<Enum> &entry : all) {
        if (!text.empty()) {
            text += ", ";
        }
        text += entry.raw;
        std::string folded(entry.title);
        for (char &c : folded) {
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        if (folded != entry.raw) {
            text += " (";
            text += entry.title;
            text += ")";
        }
    }
    return text;
}

// The names of the colour table, in its order.
std::vector<std::string> colorNameOptions();

}
