#pragma once

#include <string>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/scenes/SceneDraft.h"

namespace pellanor
{

class BridgeConnection;
struct HueScene;
struct Light;

// A scene set light by light beside what its lights do now. Reads the store at each call; main thread only.
namespace SceneDiff
{

struct Row
{
    std::string id; // the light
    SceneLightDraft scene;
    std::optional<SceneLightDraft> live; // none when the store holds no such light
    std::vector<std::string> notes; // empty when the light matches

    bool matches() const { return notes.empty(); }
    bool operator==(const Row &) const = default;
};

// One row per light action, ordered by the live light's name as the store sorts names; missing lights first.
std::vector<Row> rows(const JSONValue &scene, BridgeConnection &bridge);
// At most two notes: brightness first, then an effect or colour difference.
std::vector<std::string> compare(const SceneLightDraft &scene, const std::optional<SceneLightDraft> &live,
    const Light *light);
// CIE 1976 ΔE between what the two drafts show at full brightness.
double colorDistance(const SceneLightDraft &a, const SceneLightDraft &b);
// The share of the scene's lights that match, 0 for a scene the store lacks or one without actions.
double score(const HueScene &scene, BridgeConnection &bridge);

}

}
