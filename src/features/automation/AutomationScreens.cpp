/*
 * Tells the registry how to build each automation screen, as a function that makes a new view from
 * the context it is given.
 */
#include "features/automation/AutomationScreens.h"

#include "features/automation/MotionView.h"
#include "features/automation/RulesView.h"
#include "features/automation/SchedulesView.h"
#include "features/automation/SwitchConfigView.h"
#include "features/automation/SwitchesView.h"
#include "pellanor/store/AppSupport.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerAutomationScreens(ScreenRegistry &registry, const pellanor::AppSupport &support)
{
    registry.addScreen(AppSection::rules, [](const ScreenContext &context) { return new RulesView(context); });
    // The records path is worked out once, here, and copied into the function, so the support
    // object isn't needed when a screen is built later. Each new switches view gets the folder and
    // the configurator factory before it is handed back.
    registry.addScreen(AppSection::switches,
        [records = support.filePath(QStringLiteral("SwitchTakeovers"))](const ScreenContext &context) {
            auto *view = new SwitchesView(context);
            view->setRecordsFolder(records);
            view->setConfiguratorFactory([](QDialog &sheet, const SwitchConfiguratorRequest &request) -> QWidget * {
                return new SwitchConfiguratorView(request, &sheet);
            });
            return view;
        });
    registry.addScreen(AppSection::schedules, [](const ScreenContext &context) { return new SchedulesView(context); });
    registry.addScreen(AppSection::motion, [](const ScreenContext &context) { return new MotionView(context); });
}

}
