#include "features/automation/rules/RulesScreens.h"

#include "features/automation/rules/RulesView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerRulesScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::rules, [](const ScreenContext &context) { return new RulesView(context); });
}

}
