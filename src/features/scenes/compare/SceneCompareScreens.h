#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the page that compares a scene with what its lights do now.
void registerSceneCompareScreens(ScreenRegistry &registry);

}
