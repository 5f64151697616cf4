#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// The Schedules screen.
void registerSchedulesScreens(ScreenRegistry &registry);

}
