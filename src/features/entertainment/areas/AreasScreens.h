#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the entertainment area editor, which the Entertainment screen opens for a new area or the one shown.
void registerAreasScreens(ScreenRegistry &registry);

}
