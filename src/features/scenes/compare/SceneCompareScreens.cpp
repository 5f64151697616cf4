#include "features/scenes/compare/SceneCompareScreens.h"

#include "features/scenes/ScenesModel.h"
#include "features/scenes/compare/SceneDiffView.h"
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
