#include "features/automation/AutomationScreens.h"

#include "features/automation/MotionView.h"
#include "features/automation/RulesView.h"
#include "features/automation/SchedulesView.h"
#include "features/automation/SwitchesView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerAutomationScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::rules, [](const ScreenContext &context) { return new RulesView(context); });
    registry.addScreen(AppSection::switches, [](const ScreenContext &context) { return new SwitchesView(context); });
    registry.addScreen(AppSection::schedules, [](const ScreenContext &context) { return new SchedulesView(context); });
    registry.addScreen(AppSection::motion, [](const ScreenContext &context) { return new MotionView(context); });
}

}
