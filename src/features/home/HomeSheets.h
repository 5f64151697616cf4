#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Home folder's sheets: adding devices, and the replace-light wizard, whose journal lives in the
// application's folder.
void registerHomeSheets(ScreenRegistry &registry, const pellanor::AppSupport &support);

}
