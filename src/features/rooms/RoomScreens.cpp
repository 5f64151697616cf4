#include "features/rooms/RoomScreens.h"

#include "features/rooms/HomeGroupBrowser.h"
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
}

}
