#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;

// The Switches screen and its configurator. Switch take-overs keep their records in the support folder's
// "SwitchTakeovers".
void registerSwitchesScreens(ScreenRegistry &registry, const pellanor::AppSupport &support);

}
