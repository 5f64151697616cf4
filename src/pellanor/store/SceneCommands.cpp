/*
 * Turns scene recalls into the JSON sent to the bridge and hands it to BridgeConnection::update
 * under the scene's id. The texts of the actions stand only in rawValue; reading one back compares
 * it with each listed action, so both directions agree.
 */
#include "pellanor/store/SceneCommands.h"

#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"

namespace pellanor
{

std::string_view rawValue(SceneRecallAction action)
{
    switch (action) {
    case SceneRecallAction::active:
        return "active";
    case SceneRecallAction::dynamicPalette:
        return "dynamic_palette";
    case SceneRecallAction::static_:
        return "static";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "active";
}

std::optional<SceneRecallAction> sceneRecallActionFromRaw(std::string_view raw)
{
    for (const SceneRecallAction action : allSceneRecallActions()) {
        if (rawValue(action) == raw) {
            return action;
        }
    }
    return std::nullopt;
}

const std::vector<SceneRecallAction> &allSceneRecallActions()
{
    // sceneRecallActionFromRaw finds only what is listed here, so a new enumerator has to be added
    // here too.
    static const std::vector<SceneRecallAction> all { SceneRecallAction::active, SceneRecallAction::dynamicPalette,
        SceneRecallAction::static_ };
    return all;
}

void recall(BridgeConnection &connection, const std::string &sceneID, SceneRecallAction action,
    std::optional<std::int64_t> durationMs, std::optional<double> brightness)
{
    // An active recall with 400 ms and 50 percent gives {"recall": {"action": "active",
    // "duration": 400, "dimming": {"brightness": 50}}}; an option not given leaves its key out.
    JSONValue inner = JSONValue::object({ { "action", rawValue(action) } });
    if (durationMs) {
        inner.set("duration", *durationMs);
    }
    if (brightness) {
        inner.set("dimming", JSONValue::object({ { "brightness", *brightness } }));
    }
    connection.update(ResourceType::scene, sceneID, JSONValue::object({ { "recall", std::move(inner) } }), JSONValue());
}

void recallSmartScene(BridgeConnection &connection, const std::string &smartSceneID, bool activate)
{
    connection.update(ResourceType::smartScene, smartSceneID,
        JSONValue::object(
            { { "recall", JSONValue::object({ { "action", std::string(activate ? "activate" : "deactivate") } }) } }),
        JSONValue());
}

}
