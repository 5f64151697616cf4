#pragma once

#include <functional>

#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/network/BridgeInfo.h"
#include "pellanor/network/PairingSession.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class AppModel;

// What the main window's views are handed: the application model, the clock of their timed work, how addresses
// are probed and bridges paired, and the screens and sheets the feature folders registered.
struct AppContext
{
    using Probe = std::function<QCoro::Task<pellanor::BridgeInfo>(QString host)>;

    AppContext(AppModel &model, pellanor::Clock &clock);

    // What a screen or sheet for `bridge` is handed.
    ScreenContext screenContext(pellanor::BridgeConnection &bridge) const;

    AppModel &model;
    pellanor::Clock &clock;
    Probe probe; // HueClient::probe
    pellanor::PairingSession::Pair pair; // empty: HueClient::pair
    ScreenRegistry registry;
};

}
