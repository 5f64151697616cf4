#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Bridge page.
void registerBridgeScreens(ScreenRegistry &registry);

}
