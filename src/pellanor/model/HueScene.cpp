/*
 * Answers display questions about a scene: its name, whether it is active, whether it can play
 * dynamically, and which colours to preview.
 */
#include "pellanor/model/HueScene.h"

#include "pellanor/color/HueColor.h"

namespace pellanor
{

std::string HueScene::name() const
{
    return nameOr(metadata, "Scene");
}

bool HueScene::isActive() const
{
    // Any word but "inactive" counts, so "static" and words not known here give true, while a
    // missing word gives false.
    return status && status->active && *status->active != "inactive";
}

bool HueScene::supportsDynamic() const
{
    return palette && !palette->isEmpty();
}

std::vector<RGB> HueScene::previewColors() const
{
    std::vector<RGB> colors;
    if (palette && palette->color) {
        for (const ScenePalette::PColor &entry : *palette->color) {
            colors.push_back(HueColor::rgb(entry.color.xy, 1, true));
        }
    }
    if (palette && palette->colorTemperature) {
        for (const ScenePalette::PTemp &entry : *palette->colorTemperature) {
            // Entries without a mirek value add no colour.
            if (entry.colorTemperature.mirek) {
                colors.push_back(HueColor::rgbFromMirek(*entry.colorTemperature.mirek));
            }
        }
    }
    // Tests the colours collected, not the palette's presence: a palette whose white entries all
    // lack a mirek still falls through to the actions.
    if (!colors.empty()) {
        return colors;
    }
    for (const SceneAction &entry : actions) {
        if (const std::optional<RGB> rgb = entry.action.displayRGB()) {
            colors.push_back(*rgb);
        }
    }
    return colors;
}

}
