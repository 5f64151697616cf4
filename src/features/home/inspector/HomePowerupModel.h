#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QString>

#include "pellanor/color/RGB.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{
struct Light;
}

namespace vantrelisk
{

// What the single-light power-on editor holds. Unlike the bulk setting it passes any on mode through, sends its
// own mirek unchanged and can send an xy colour.
struct HomePowerupState
{
    std::string preset = "safety";
    std::string onChoice = "on";
    std::string dimMode = "dimming";
    double brightness = 100;
    std::string colorMode = "color_temperature";
    std::int64_t mirek = 366;
    pellanor::RGB color = defaultColor();

    static pellanor::RGB defaultColor(); // the white of 366 mirek
    bool operator==(const HomePowerupState &) const = default;
};

struct HomePowerupChoice
{
    std::string value;
    QString label;
    QString help; // presets only
};
std::span<const HomePowerupChoice> homePowerupPresets();
std::span<const HomePowerupChoice> homePowerupOnChoices();
std::span<const HomePowerupChoice> homePowerupDimModes();
// "White" only for a light with a mirek range, "Colour" only for a colour light, then "Previous".
std::vector<HomePowerupChoice> homePowerupColorModes(const pellanor::Light &light);
QString homePowerupHelp(const std::string &preset); // empty for a preset the editor does not offer

// The PUT body for the state on that light.
pellanor::JSONValue homePowerupBody(const HomePowerupState &state, const pellanor::Light &light);
// The state read from the light's powerup object (missing or mistyped members give fixed fallbacks; the colour
// stays unless the object holds an xy); nullopt when the light has none.
std::optional<HomePowerupState> homePowerupLoaded(const HomePowerupState &current, const pellanor::Light &light);
// The slider's range: the light's mirek schema (at least one mirek wide), else 153…500.
std::pair<int, int> homePowerupMirekRange(const pellanor::Light &light);
// The bridge has not yet confirmed the last write ("configured": false).
bool homePowerupWaiting(const pellanor::Light &light);

}
