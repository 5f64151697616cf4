#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class QPalette;

namespace pellanor
{
class BridgeConnection;
struct SmartScene;
}

namespace vantrelisk
{

class ScenesModel;

// The smart scene operations every smart scene screen shares.
namespace SmartSceneOps
{

bool isActive(const pellanor::SmartScene &smart); // exactly "active"
// The stored index of the running slot, only while active; the day whenever the record names one.
std::optional<int> activeSlot(const pellanor::SmartScene &smart);
std::optional<std::string> activeDay(const pellanor::SmartScene &smart);
// Queues the recall and flashes "Activated “name”" or "Deactivated “name”" at once; the screens follow the bridge.
void setActive(pellanor::BridgeConnection &bridge, ScenesModel &model, const pellanor::SmartScene &smart, bool on);
// Deletes on the bridge; "Deleted smart scene" and the smart scene's page closed when on top, or a
// "Delete smart scene" report. Runs to its end whoever goes first.
QCoro::Task<> remove(std::string id, QPointer<pellanor::BridgeConnection> bridge, QPointer<ScenesModel> model);
// "Delete “name”?" for the pending id, "smart scene" when it is not there.
QString deleteTitle(pellanor::BridgeConnection &bridge, const std::optional<std::string> &id);
// The colour of a name written on a timeline bar filled with these colours: the picture's dark or light text,
// whichever reads better on the weakest of them.
QColor nameOnColors(const std::vector<QColor> &colors, const QPalette &palette);

}

}
