/*
 * Registers the factory for the edit route: it builds a SceneEditorView for the route's scene ID,
 * or gives no page when the route has none.
 */
#include "features/scenes/editor/SceneEditorScreens.h"

#include "features/scenes/ScenesModel.h"
#include "features/scenes/editor/SceneEditorView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSceneEditorScreens(ScreenRegistry &registry)
{
    registry.setScenePage(SceneRoute::Kind::edit,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            return route.id ? new SceneEditorView(*route.id, model, connection, model.splitSettings()) : nullptr;
        });
}

}
