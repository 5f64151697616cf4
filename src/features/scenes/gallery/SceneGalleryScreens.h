#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Scenes section: the gallery and the Scenes home over the stack of scene pages.
void registerSceneGalleryScreens(ScreenRegistry &registry);

}
