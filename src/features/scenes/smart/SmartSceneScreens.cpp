/*
 * Gives the registry a factory for the tab and one for each of two routed pages, so a view is
 * built from the model and connection of the moment a factory is called.
 */
#include "features/scenes/smart/SmartSceneScreens.h"

#include "features/scenes/ScenesModel.h"
#include "features/scenes/smart/SmartSceneEditorView.h"
#include "features/scenes/smart/SmartScenesView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSmartSceneScreens(ScreenRegistry &registry)
{
    registry.setSmartScenesTab([](ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
        return new SmartScenesListView(model, connection);
    });
    registry.setScenePage(SceneRoute::Kind::smartScene,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            // The page needs an id to look up, so a route without one gives no widget.
            return route.id ? new SmartSceneDetailView(*route.id, model, connection) : nullptr;
        });
    registry.setScenePage(SceneRoute::Kind::smartEditor,
        [](const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection) -> QWidget * {
            return new SmartSceneEditorView(route.id, model, connection);
        });
}

}
