#include "app/FeatureScreens.h"

#include "features/automation/AutomationScreens.h"
#include "features/effects/EffectScreens.h"
#include "features/entertainment/EntertainmentScreens.h"
#include "features/home/HomeScreens.h"
#include "features/home/HomeSheets.h"
#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/lights/LightScreens.h"
#include "features/rooms/RoomScreens.h"
#include "features/scenes/SceneScreens.h"
#include "features/sensors/SensorsView.h"
#include "features/system/SystemScreens.h"

namespace vantrelisk
{

void registerFeatureScreens(
    ScreenRegistry &registry, const pellanor::AppSupport &support, SensorHistoryService &sensorHistory)
{
    registerSystemScreens(registry, support);
    registerHomeScreens(registry);
    registerHomeSheets(registry, support);
    registerLightInspectors(registry);
    registerRoomScreens(registry);
    registerSceneScreens(registry);
    registerLightScreens(registry);
    registerEntertainmentScreens(registry);
    registerEffectScreens(registry);
    registerAutomationScreens(registry, support);
    registerSensorScreens(registry, sensorHistory);
}

}
