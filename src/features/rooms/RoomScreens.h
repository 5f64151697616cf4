#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Rooms and Zones sections.
void registerRoomScreens(ScreenRegistry &registry);

}
