#pragma once

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

class ScreenRegistry;

// Offers the replace folder's sheets: adding devices, and the replace-light wizard, whose journal lives in the
// application's folder.
void registerReplaceSheets(ScreenRegistry &registry, const pellanor::AppSupport &support);

}
