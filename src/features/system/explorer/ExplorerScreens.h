#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;

// The API explorer, whose history and saved requests live in the profile's support folder for the run.
void registerExplorerScreens(ScreenRegistry &registry, const pellanor::AppSupport &support);

}
