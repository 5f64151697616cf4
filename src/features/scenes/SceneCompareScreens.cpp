/*
 * Registers the page for the diff route: a SceneDiffView for the scene the route names, or null
 * when the route has no id.
 */
#include "features/scenes/SceneCompareScreens.h"

#include "features/scenes/SceneDiffView.h"
#include "features/scenes/ScenesModel.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSceneCompareScreens(ScreenRegistry &registry)
{
    registry.setScenePage(SceneRoute::Kind::diff,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            return route.id ? new SceneDiffView(*route.id, model, connection) : nullptr;
        });
}

}
