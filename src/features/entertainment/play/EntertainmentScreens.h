#pragma once

namespace pellanor
{
class RealtimeGrant;
}

namespace vantrelisk
{

class ScreenRegistry;

// Offers the Entertainment section; its controllers, one per bridge, live as long as the registry. Their streams
// ask `realtime` (the desktop's RealtimeKit, which outlives the registry) for real-time scheduling where the
// scheduler refuses it.
void registerEntertainmentScreens(ScreenRegistry &registry, pellanor::RealtimeGrant *realtime = nullptr);

}
