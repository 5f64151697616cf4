#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Event Log.
void registerEventsScreens(ScreenRegistry &registry);

}
