#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the scene flow sheet and the sheets that make a scene, which show the pages and sheet contents the scenes
// folders offer through the registry.
void registerSceneScreens(ScreenRegistry &registry);

}
