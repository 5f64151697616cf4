#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Rules screen.
void registerRulesScreens(ScreenRegistry &registry);

}
