#include "features/home/HomeScreens.h"

#include "features/home/OverviewView.h"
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
}

}
