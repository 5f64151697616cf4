#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;

// Offers the System screens and sheets to the program: the device edit sheet and the API explorer, whose
// history and saved requests live in the profile's support folder for the run.
void registerSystemScreens(ScreenRegistry &registry, const pellanor::AppSupport &support);

}
