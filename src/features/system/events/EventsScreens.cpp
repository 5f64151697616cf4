/*
 * Ties the events section to a factory that builds a new, parentless EventLogView from the given
 * context at each call.
 */
#include "features/system/events/EventsScreens.h"

#include "features/system/events/EventLogView.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerEventsScreens(ScreenRegistry &registry)
{
    registry.addScreen(AppSection::events,
        [](const ScreenContext &context) -> QWidget * { return new EventLogView(context); });
}

}
