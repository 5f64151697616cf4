/*
 * Hands the registry two factories, one for a single light's inspector and one for several
 * lights', so screens can open either without knowing the widget classes.
 */
#include "features/home/inspector/HomeInspectorScreens.h"

#include <algorithm>

#include "features/home/inspector/HomeBulkInspector.h"
#include "features/home/inspector/HomeLightInspector.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerLightInspectors(ScreenRegistry &registry)
{
    registry.setLightInspector([](const std::string &lightID, const ScreenContext &context) -> QWidget * {
        return new HomeLightInspector(lightID, context);
    });
    registry.setBulkLightInspector([](const std::vector<std::string> &lightIDs, const ScreenContext &context,
                                       ScreenRegistry::CreateZoneHandler onCreateZone) -> QWidget * {
        std::vector<std::string> ids = lightIDs;
        // The order of selection no longer matters from here on.
        std::ranges::sort(ids);
        auto *inspector = new HomeBulkInspector(std::move(ids), context);
        if (onCreateZone) {
            // With the inspector as context, the connection ends when it is destroyed.
            QObject::connect(inspector, &HomeBulkInspector::createZoneRequested, inspector, std::move(onCreateZone));
        }
        return inspector;
    });
}

}
