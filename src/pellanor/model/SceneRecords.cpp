/*
 * Chooses one colour to stand for a scene light, the first present of white temperature, xy colour
 * and first gradient point, with a default white when none is given.
 */
#include "pellanor/model/SceneRecords.h"

#include "pellanor/color/HueColor.h"

namespace pellanor
{

namespace
{

constexpr std::int64_t sceneDefaultWhiteMirek = 366;

}

std::optional<RGB> SceneLightAction::displayRGB() const
{
    if (on && !on->on) {
        return std::nullopt;
    }
    // An empty mirek object falls through to the colour, so both levels are tested.
    if (colorTemperature && colorTemperature->mirek) {
        return HueColor::rgbFromMirek(*colorTemperature->mirek);
    }
    if (color) {
        return HueColor::rgb(color->xy, 1, true);
    }
    if (gradient && gradient->points && !gradient->points->empty()) {
        return HueColor::rgb(gradient->points->front().color.xy, 1, true);
    }
    return HueColor::rgbFromMirek(sceneDefaultWhiteMirek);
}

bool ScenePalette::isEmpty() const
{
    return (!color || color->empty()) && (!colorTemperature || colorTemperature->empty());
}

}
