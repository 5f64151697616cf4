/*
 * Puts the scene sheet makers into the registry, which is passed on to them so that sheets can ask
 * it for their contents.
 */
#include "features/scenes/SceneScreens.h"

#include "features/scenes/SceneSheets.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSceneScreens(ScreenRegistry &registry)
{
    registry.setSceneFlowSheet(makeSceneFlowSheet);
    registry.setSceneSheet([](QWidget *window, const SceneSheet &which, ScenesModel &model,
                               pellanor::BridgeConnection &connection, const ScreenRegistry &pages) {
        return makeSceneSheetDialog(window, which, model, connection, &pages);
    });
}

}
