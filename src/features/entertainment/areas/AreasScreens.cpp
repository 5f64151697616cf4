/*
 * Registers openAreaEditor with the given screen registry as the way to edit an area.
 */
#include "features/entertainment/areas/AreasScreens.h"

#include "features/entertainment/areas/EntertainmentAreaEditor.h"
#include "shell/ScreenRegistry.h"

namespace vantrelisk
{

void registerAreasScreens(ScreenRegistry &registry)
{
    registry.setAreaEditor(openAreaEditor);
}

}
