#include "features/scenes/SceneScreens.h"

#include "features/scenes/SceneSheets.h"
#include "features/scenes/ScenesView.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSceneScreens(ScreenRegistry &registry)
{
    registry.setSceneFlowSheet(makeSceneFlowSheet);
    registry.setSceneSheet(makeSceneSheetDialog);
    registry.addScreen(AppSection::scenes,
        [](const ScreenContext &context) -> QWidget * { return new ScenesView(context); });
}

}
