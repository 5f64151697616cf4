/*
 * Fills one screen registry by calling each feature folder's own registration function in turn,
 * passing on the few shared objects that some of them need.
 */
#include "app/FeatureScreens.h"

#include "features/automation/motion/MotionScreens.h"
#include "features/automation/rules/RulesScreens.h"
#include "features/automation/schedules/SchedulesScreens.h"
#include "features/automation/switches/SwitchesScreens.h"
#include "features/effects/EffectScreens.h"
#include "features/entertainment/areas/AreasScreens.h"
#include "features/entertainment/play/EntertainmentScreens.h"
#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/lights/LightScreens.h"
#include "features/home/overview/HomeScreens.h"
#include "features/replace/ReplaceSheets.h"
#include "features/rooms/RoomScreens.h"
#include "features/scenes/SceneScreens.h"
#include "features/scenes/compare/SceneCompareScreens.h"
#include "features/scenes/create/SceneCreateScreens.h"
#include "features/scenes/editor/SceneEditorScreens.h"
#include "features/scenes/gallery/SceneGalleryScreens.h"
#include "features/scenes/smart/SmartSceneScreens.h"
#include "features/sensors/SensorsView.h"
#include "features/system/bridge/BridgeScreens.h"
#include "features/system/devices/DevicesScreens.h"
#include "features/system/events/EventsScreens.h"
#include "features/system/explorer/ExplorerScreens.h"

namespace vantrelisk
{

// Holds no state and makes no choice of its own: what a feature offers is decided in its own
// function. A new feature folder needs both its include above and a call here, or its screens are
// not registered by this function.
void registerFeatureScreens(ScreenRegistry &registry, const pellanor::AppSupport &support,
    SensorHistoryService &sensorHistory, pellanor::RealtimeGrant *realtime)
{
    registerDevicesScreens(registry);
    registerEventsScreens(registry);
    registerBridgeScreens(registry);
    // The explorer, the replace sheets and the switches are the ones that are also given
    // `support`.
    registerExplorerScreens(registry, support);
    registerHomeScreens(registry);
    registerReplaceSheets(registry, support);
    registerLightInspectors(registry);
    registerRoomScreens(registry);
    registerSceneScreens(registry);
    registerSceneGalleryScreens(registry);
    registerSceneEditorScreens(registry);
    registerSmartSceneScreens(registry);
    registerSceneCreateScreens(registry);
    registerSceneCompareScreens(registry);
    registerLightScreens(registry);
    // `realtime` may be null, which is the header's default, and is passed on unchecked.
    registerEntertainmentScreens(registry, realtime);
    registerAreasScreens(registry);
    registerEffectScreens(registry);
    registerRulesScreens(registry);
    registerSwitchesScreens(registry, support);
    registerSchedulesScreens(registry);
    registerMotionScreens(registry);
    // The history service is passed by reference, so the caller has to supply one even though just
    // the sensor screens use it.
    registerSensorScreens(registry, sensorHistory);
}

}
