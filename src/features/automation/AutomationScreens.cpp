#include "features/automation/AutomationScreens.h"

#include "features/automation/RulesView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerAutomationScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::rules, [](const ScreenContext &context) { return new RulesView(context); });
}

}
