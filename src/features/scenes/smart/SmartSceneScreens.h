#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Smart Scenes tab, a smart scene's page and the smart scene editor.
void registerSmartSceneScreens(ScreenRegistry &registry);

}
