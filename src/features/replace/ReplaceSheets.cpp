/*
 * Registers two factories with the screen registry, each building its sheet when called; the
 * replace-light one makes a fresh controller first and hands it to its sheet.
 */
#include "features/replace/ReplaceSheets.h"

#include <QDialog>

#include "features/replace/AddDevicesSheet.h"
#include "features/replace/ReplaceLightSheet.h"
#include "pellanor/store/AppSupport.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerReplaceSheets(ScreenRegistry &registry, const pellanor::AppSupport &support)
{
    // The journal is obtained once, at registration, and the lambda keeps it for every controller
    // it makes.
    registry.setReplaceLightSheet([journal = pellanor::ReplacementJournal::of(support)](QDialog &sheet,
                                      const ReplaceLightRequest &request, const ScreenContext &context) -> QWidget * {
        // Owned by the connection, so work the sheet starts finishes after it closes.
        auto *controller = new ReplaceLightController(context.connection, journal, request, false);
        // The false is `autoPlan`. No parent is passed.
        return new ReplaceLightSheet(sheet, *controller, false, context.settings);
    });
    registry.setAddDevicesSheet(
        [](QDialog &sheet, std::optional<std::string> roomID, const ScreenContext &context) -> QWidget * {
            return new AddDevicesSheet(sheet, context.connection, &context.model, std::move(roomID));
        });
}

}
