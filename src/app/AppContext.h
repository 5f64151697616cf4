#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QString>

#include <QCoro/QCoroTask>

#include "app/AppRequests.h"
#include "app/AppSection.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/network/PairingSession.h"

class QDialog;
class QWidget;

namespace pellanor
{
class BridgeConnection;
class Clock;
struct Device;
}

namespace vantrelisk
{

class AppModel;

// What the main window's views are handed: the application model, the clock of their timed work, how addresses
// are probed and bridges paired, and the screens and sheets that the later subsystems add. A section or sheet
// without a factory shows a plain placeholder naming it.
struct AppContext
{
    using Probe = std::function<QCoro::Task<pellanor::BridgeInfo>(QString host)>;
    using ScreenFactory = std::function<QWidget *(AppModel &model, pellanor::BridgeConnection &bridge)>;
    using AddDevicesFactory = std::function<QWidget *(
        QDialog &sheet, std::optional<std::string> roomID, pellanor::BridgeConnection &bridge)>;
    using DeviceEditFactory = std::function<QWidget *(QDialog &sheet, const pellanor::Device &device,
        std::optional<std::string> lightID, pellanor::BridgeConnection &bridge)>;
    using ReplaceLightFactory = std::function<QWidget *(
        QDialog &sheet, const ReplaceLightRequest &request, pellanor::BridgeConnection &bridge)>;

    AppContext(AppModel &model, pellanor::Clock &clock);

    AppModel &model;
    pellanor::Clock &clock;
    Probe probe; // HueClient::probe
    pellanor::PairingSession::Pair pair; // empty: HueClient::pair
    std::map<AppSection, ScreenFactory> screens;
    AddDevicesFactory addDevicesSheet;
    DeviceEditFactory deviceEditSheet;
    ReplaceLightFactory replaceLightSheet;
};

}
