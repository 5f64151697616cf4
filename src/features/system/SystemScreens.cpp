#include "features/system/SystemScreens.h"

#include <memory>

#include "features/system/APIExplorerView.h"
#include "features/system/BridgeSettingsView.h"
#include "features/system/DevicesView.h"
#include "features/system/EventLogView.h"
#include "features/system/SysDeviceEditSheet.h"
#include "features/system/SysExplorerStore.h"
#include "pellanor/store/AppSupport.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSystemScreens(ScreenRegistry &registry, const pellanor::AppSupport &support)
{
    registry.setDeviceEditSheet([](QDialog &sheet, const pellanor::Device &device, std::optional<std::string> lightID,
                                    const ScreenContext &context) -> QWidget * {
        return new DeviceEditSheet(sheet, device, std::move(lightID), context.connection);
    });
    registry.addScreen(AppSection::devices,
        [](const ScreenContext &context) -> QWidget * { return new DevicesView(context); });
    registry.addScreen(AppSection::events,
        [](const ScreenContext &context) -> QWidget * { return new EventLogView(context); });
    registry.addScreen(AppSection::bridge, [](const ScreenContext &context) -> QWidget * {
        return new BridgeSettingsView(context);
    });
    // One store for the run, read when the explorer is first shown; a send that outlives its screen still
    // records its history here.
    auto store = std::make_shared<std::unique_ptr<SysExplorerStore>>();
    registry.addScreen(AppSection::explorer,
        [store, path = support.filePath(SysExplorerStore::fileName)](const ScreenContext &context) -> QWidget * {
            if (!*store) {
                *store = std::make_unique<SysExplorerStore>(path);
            }
            return new APIExplorerView(context, **store);
        });
}

}
