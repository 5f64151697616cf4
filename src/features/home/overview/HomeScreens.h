#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Home screens to the program: the Overview section.
void registerHomeScreens(ScreenRegistry &registry);

}
