/*
 * Holds the tables that tie each choice's enum value to the word callers send and the title people
 * read, and collects the colour names. The usage text, the service's checks and its refusal
 * sentences read the same tables, so a changed row changes them together. Each table is built on
 * its first use and lives until the program ends, so the returned references stay valid.
 */
#include "features/integration/intents/IntentValues.h"

#include "pellanor/integration/ColorSpec.h"

namespace vantrelisk
{

const std::vector<IntentValue<LightPowerState>> &allLightPowerStates()
{
    static const std::vector<IntentValue<LightPowerState>> all {
        { LightPowerState::on, "on", "On" },
        { LightPowerState::off, "off", "Off" },
        { LightPowerState::toggle, "toggle", "Toggle" },
    };
    return all;
}

const std::vector<IntentValue<BrightnessDirection>> &allBrightnessDirections()
{
    static const std::vector<IntentValue<BrightnessDirection>> all {
        { BrightnessDirection::brighter, "brighter", "Brighter" },
        { BrightnessDirection::dimmer, "dimmer", "Dimmer" },
    };
    return all;
}

const std::vector<IntentValue<LightEffectChoice>> &allLightEffectChoices()
{
    // Row order is the order in which choices are listed to the user.
    static const std::vector<IntentValue<LightEffectChoice>> all {
        { LightEffectChoice::none, "no_effect", "No effect" },
        { LightEffectChoice::candle, "candle", "Candle" },
        { LightEffectChoice::fire, "fire", "Fireplace" },
        { LightEffectChoice::prism, "prism", "Prism" },
        { LightEffectChoice::sparkle, "sparkle", "Sparkle" },
        { LightEffectChoice::opal, "opal", "Opal" },
        { LightEffectChoice::glisten, "glisten", "Glisten" },
        { LightEffectChoice::underwater, "underwater", "Underwater" },
        { LightEffectChoice::cosmos, "cosmos", "Cosmos" },
        { LightEffectChoice::sunbeam, "sunbeam", "Sunbeam" },
        { LightEffectChoice::enchant, "enchant", "Enchant" },
    };
    return all;
}

// Builds a new list of copies on each call, which the caller owns.
std::vector<std::string> colorNameOptions()
{
    std::vector<std::string> names;
    for (const pellanor::NamedColor &row : pellanor::ColorSpec::named()) {
        names.emplace_back(row.name);
    }
    return names;
}

}
