#pragma once

namespace pellanor
{
class AppSupport;
class RealtimeGrant;
}

namespace vantrelisk
{

class ScreenRegistry;
class SensorHistoryService;

// Every feature folder's screens, sheets and inspectors, registered as the program offers them; `realtime` is the
// streaming's grant of real-time priority, or none.
void registerFeatureScreens(ScreenRegistry &registry, const pellanor::AppSupport &support,
    SensorHistoryService &sensorHistory, pellanor::RealtimeGrant *realtime = nullptr);

}
