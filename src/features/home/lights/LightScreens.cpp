/*
 * Registers a factory for the Lights section that makes a new LightsView from the given context.
 */
#include "features/home/lights/LightScreens.h"

#include "features/home/lights/LightsView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerLightScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::lights, [](const ScreenContext &context) { return new LightsView(context); });
}

}
