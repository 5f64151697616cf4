#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Lights section.
void registerLightScreens(ScreenRegistry &registry);

}
