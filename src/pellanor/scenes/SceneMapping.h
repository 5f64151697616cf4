#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/color/XY.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"

namespace pellanor
{

// A light action and the light it was made for.
struct SceneSourceAction
{
    std::string name;
    std::optional<std::string> archetype;
    SceneLightDraft draft;

    bool operator==(const SceneSourceAction &) const = default;
};

// The action chosen for one target light, and how it was chosen: "same light", "name", "type", "spread" or
// "default".
struct SceneMappedAction
{
    std::optional<std::size_t> source; // position in the source list; none for a default
    std::string how;
    SceneLightDraft draft;

    bool operator==(const SceneMappedAction &) const = default;
};

namespace SceneTools
{

// One element per target light, in the lights' order, each fitted to its light.
std::vector<SceneMappedAction> mapWithSources(const std::vector<SceneSourceAction> &actions,
    const std::vector<Light> &lights);
std::vector<SceneLightDraft> map(const std::vector<SceneSourceAction> &actions, const std::vector<Light> &lights);

// Spreads the colours over the lights, the list rotated by `offset` (0 or more).
std::vector<SceneLightDraft> distribute(const std::vector<XY> &colors, const std::vector<Light> &lights,
    double brightness, std::int64_t offset);

}

}
