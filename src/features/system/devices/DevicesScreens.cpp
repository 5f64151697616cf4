/*
 * Hands the screen registry the factories for the device edit sheet, the delete sheet and the
 * Devices screen. They run later, when the registry calls them, and build each widget from the
 * context passed in then.
 */
#include "features/system/devices/DevicesScreens.h"

#include "features/system/devices/DevicesView.h"
#include "features/system/devices/SysDeleteDeviceSheet.h"
#include "features/system/devices/SysDeviceEditSheet.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerDevicesScreens(ScreenRegistry &registry)
{
    registry.setDeviceEditSheet([](QDialog &sheet, const pellanor::Device &device, std::optional<std::string> lightID,
                                    const ScreenContext &context) -> QWidget * {
        return new DeviceEditSheet(sheet, device, std::move(lightID), context.connection);
    });
    registry.setDeleteDeviceSheet(
        [](QDialog &sheet, const pellanor::Device &device, const ScreenContext &context) -> QWidget * {
            // The callback is empty because no selection is held here that the device would have
            // to leave.
            return new SysDeleteDeviceSheet(sheet, device, [] {}, context.connection, &sheet);
        });
    registry.addScreen(AppSection::devices,
        [](const ScreenContext &context) -> QWidget * { return new DevicesView(context); });
}

}
