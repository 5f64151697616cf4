#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellanor
{

class BridgeConnection;

// How a scene is recalled.
enum class SceneRecallAction
{
    active,
    dynamicPalette,
    static_
};

std::string_view rawValue(SceneRecallAction action);
// Exactly "active", "dynamic_palette" or "static"; nullopt for anything else.
std::optional<SceneRecallAction> sceneRecallActionFromRaw(std::string_view raw);
const std::vector<SceneRecallAction> &allSceneRecallActions();

// Duration in milliseconds, brightness in percent.
void recall(BridgeConnection &connection, const std::string &sceneID, SceneRecallAction action,
    std::optional<std::int64_t> durationMs = std::nullopt, std::optional<double> brightness = std::nullopt);
void recallSmartScene(BridgeConnection &connection, const std::string &smartSceneID, bool activate);

}
