#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The automation screens this folder offers: the Rules section.
void registerAutomationScreens(ScreenRegistry &registry);

}
