#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the System screens and sheets to the program: today the device edit sheet.
void registerSystemScreens(ScreenRegistry &registry);

}
