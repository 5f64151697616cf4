#pragma once

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Effects section; the effect engines, one per bridge, live as long as the registry.
void registerEffectScreens(ScreenRegistry &registry);

}
