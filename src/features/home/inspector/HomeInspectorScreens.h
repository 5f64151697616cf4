#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the light inspectors to the program: one light's (also the Home row's popover) and several lights'.
void registerLightInspectors(ScreenRegistry &registry);

}
