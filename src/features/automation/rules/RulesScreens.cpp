#include "features/automation/rules/RulesScreens.h"

#include "features/automation/rules/RuleEditorSheet.h"
#include "features/automation/rules/RulesView.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerRulesScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::rules, [](const ScreenContext &context) { return new RulesView(context); });
    // Other screens' rules (Sunrise & Sunset) open here; a save refreshes the datastore, which redraws them.
    registry.setRuleEditorSheet(
        [](QWidget &window, RulesViewState &state, const std::function<AutomationContext()> &context) -> QObject * {
            return new RuleEditorSheetPresenter(&window, state, context, [](const auto &) {});
        });
}

}
