/*
 * Registers a factory for the motion section that creates a new MotionView from each context.
 */
#include "features/automation/motion/MotionScreens.h"

#include "features/automation/motion/MotionView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerMotionScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::motion, [](const ScreenContext &context) { return new MotionView(context); });
}

}
