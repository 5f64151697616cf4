#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Motion screen: motion sensors and daylight.
void registerMotionScreens(ScreenRegistry &registry);

}
