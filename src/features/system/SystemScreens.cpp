#include "features/system/SystemScreens.h"

#include "features/system/BridgeSettingsView.h"
#include "features/system/SysDeviceEditSheet.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSystemScreens(ScreenRegistry &registry)
{
    registry.setDeviceEditSheet([](QDialog &sheet, const pellanor::Device &device, std::optional<std::string> lightID,
                                    const ScreenContext &context) -> QWidget * {
        return new DeviceEditSheet(sheet, device, std::move(lightID), context.connection);
    });
    registry.addScreen(AppSection::bridge, [](const ScreenContext &context) -> QWidget * {
        return new BridgeSettingsView(context);
    });
}

}
