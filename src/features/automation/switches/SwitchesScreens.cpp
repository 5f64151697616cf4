/*
 * Ties the switch list, its configurator and its take-over records together for the shell. The
 * records path is worked out once, at registration, and kept in the builder, while each run of the
 * builder makes a new view and gives it both.
 */
#include "features/automation/switches/SwitchesScreens.h"

#include "features/automation/switches/SwitchConfigView.h"
#include "features/automation/switches/SwitchesView.h"
#include "pellanor/store/AppSupport.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerSwitchesScreens(ScreenRegistry &registry, const pellanor::AppSupport &support)
{
    registry.addScreen(AppSection::switches,
        [records = support.filePath(QStringLiteral("SwitchTakeovers"))](const ScreenContext &context) {
            auto *view = new SwitchesView(context);
            view->setRecordsFolder(records);
            view->setConfiguratorFactory([](QDialog &sheet, const SwitchConfiguratorRequest &request) -> QWidget * {
                return new SwitchConfiguratorView(request, &sheet);
            });
            return view;
        });
}

}
