/*
 * Registers a factory that makes a fresh OverviewView for the overview section each time it is
 * called.
 */
#include "features/home/overview/HomeScreens.h"

#include "features/home/overview/OverviewView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerHomeScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::overview, [](const ScreenContext &context) { return new OverviewView(context); });
}

}
