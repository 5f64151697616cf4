#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;

// The automation screens this folder offers: Rules, Switches and Schedules. Switch take-overs keep their records
// in the support folder's "SwitchTakeovers".
void registerAutomationScreens(ScreenRegistry &registry, const pellanor::AppSupport &support);

}
