/*
 * Maps the bridge section to a factory, so the registry can build a BridgeSettingsView from a
 * given ScreenContext.
 */
#include "features/system/bridge/BridgeScreens.h"

#include "features/system/bridge/BridgeSettingsView.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerBridgeScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::bridge, [](const ScreenContext &context) -> QWidget * {
        return new BridgeSettingsView(context);
    });
}

}
