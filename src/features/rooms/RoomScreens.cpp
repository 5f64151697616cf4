/*
 * Tells the registry how to build the room and zone screens and the sheet for a zone's editor. The
 * registry gets factories, so a widget is only created when one of them is called.
 */
#include "features/rooms/RoomScreens.h"

#include <QDialog>

#include "features/rooms/HomeGroupBrowser.h"
#include "features/rooms/HomeGroupEditor.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerRoomScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::rooms, [](const ScreenContext &context) -> QWidget * {
        return new HomeGroupBrowser(pellanor::ResourceType::room, context);
    });
    registry.addScreen(AppSection::zones, [](const ScreenContext &context) -> QWidget * {
        return new HomeGroupBrowser(pellanor::ResourceType::zone, context);
    });
    registry.setZoneEditorSheet(
        [](QDialog &sheet, std::vector<std::string> lightIDs, const ScreenContext &context) -> QWidget * {
            // The request names no group, only the lights to preselect. Title and editor are both
            // made from it, and the two callbacks are empty, so nothing here reacts to the
            // editor's results.
            const HomeGroupEditorRequest request { .kind = pellanor::ResourceType::zone,
                .group = std::nullopt,
                .preselected = std::move(lightIDs) };
            sheet.setWindowTitle(homeGroupEditorTitle(request));
            return new HomeGroupEditor(
                sheet, request, context.connection, [](std::optional<std::string>) {}, [](const pellanor::HueGroup &) {},
                &sheet);
        });
}

}
