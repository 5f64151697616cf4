#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Rules screen, and the rule editor sheet other screens open.
void registerRulesScreens(ScreenRegistry &registry);

}
