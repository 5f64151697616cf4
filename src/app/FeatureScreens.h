#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;
class SensorHistoryService;

// Every feature folder's screens, sheets and inspectors, registered as the program offers them.
void registerFeatureScreens(
    ScreenRegistry &registry, const pellanor::AppSupport &support, SensorHistoryService &sensorHistory);

}
