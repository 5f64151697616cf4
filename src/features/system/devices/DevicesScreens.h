#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Devices screen, and the device edit sheet other screens open.
void registerDevicesScreens(ScreenRegistry &registry);

}
