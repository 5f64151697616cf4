#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include <QCoro/QCoroTask>

#include "features/home/HomeMenus.h"
#include "features/home/HomePowerOn.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;

// What the Lights menu asks of its screen.
struct HomeLightsMenuActions
{
    std::function<void(std::vector<std::string> ids)> createZone {}; // opens the zone editor with them ticked
    std::function<void()> showInspector {};
};

// The context menu of the Lights list for a set of light ids: the light menu for one light that exists, nothing
// for none, else the bulk actions. The bulk commands run over the ids in ascending order.
HomeMenu homeLightsMenu(pellanor::BridgeConnection &connection, AppModel &model, const std::set<std::string> &ids,
    HomeLightsMenuActions actions);

// Writes a power-on preset to each light that can take it, one after another; a partial failure lands in the
// connection's recent errors in the bulk editor's words ("4 failed: Desk, Hall, Porch").
QCoro::Task<> applyPowerOnFromMenu(
    PowerOnSetting setting, std::vector<pellanor::Light> lights, QPointer<pellanor::BridgeConnection> bridge);

}
