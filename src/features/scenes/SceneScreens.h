#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Scenes section.
void registerSceneScreens(ScreenRegistry &registry);

}
