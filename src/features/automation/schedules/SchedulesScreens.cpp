/*
 * Ties the schedules section of the registry to a factory that makes a new SchedulesView for each
 * context.
 */
#include "features/automation/schedules/SchedulesScreens.h"

#include "features/automation/schedules/SchedulesView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSchedulesScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::schedules, [](const ScreenContext &context) { return new SchedulesView(context); });
}

}
