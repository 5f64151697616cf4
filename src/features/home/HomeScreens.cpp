#include "features/home/HomeScreens.h"

#include <algorithm>

#include "features/home/OverviewView.h"
#include "features/home/inspector/HomeBulkInspector.h"
#include "features/home/inspector/HomeLightInspector.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerHomeScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::overview, [](const ScreenContext &context) { return new OverviewView(context); });
    registry.setLightInspector([](const std::string &lightID, const ScreenContext &context) -> QWidget * {
        return new HomeLightInspector(lightID, context);
    });
    registry.setBulkLightInspector([](const std::vector<std::string> &lightIDs, const ScreenContext &context) -> QWidget * {
        std::vector<std::string> ids = lightIDs;
        std::ranges::sort(ids);
        return new HomeBulkInspector(std::move(ids), context);
    });
}

}
