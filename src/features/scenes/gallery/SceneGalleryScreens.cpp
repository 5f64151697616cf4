/*
 * Hands the registry a factory without captured state, which builds a new ScenesView from the
 * context of each call.
 */
#include "features/scenes/gallery/SceneGalleryScreens.h"

#include "features/scenes/gallery/ScenesView.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSceneGalleryScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::scenes,
        [](const ScreenContext &context) -> QWidget * { return new ScenesView(context); });
}

}
