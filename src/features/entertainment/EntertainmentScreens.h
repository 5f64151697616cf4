#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Entertainment section; its controllers, one per bridge, live as long as the registry.
void registerEntertainmentScreens(ScreenRegistry &registry);

}
