#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the scene editor's page.
void registerSceneEditorScreens(ScreenRegistry &registry);

}
