#pragma once

#include <optional>

#include <QString>

#include "pellanor/network/HueEvent.h"

namespace pellanor
{
class BridgeConnection;
class JSONValue;
struct ResourceRef;
}

namespace vantrelisk::SysEventSummary
{

// The one line the event log shows for one resource object of an event. Wording depends on the data alone.
QString describe(const pellanor::JSONValue &data, pellanor::HueEvent::Kind kind);
// What the object's fields say as short phrases joined by ", "; absent when nothing is said. Also the live status
// line of a device's service.
std::optional<QString> detail(const pellanor::JSONValue &data);
// The resource's name as the live store knows it; a button adds its control id, the bridge home reads "Home".
QString name(const pellanor::ResourceRef &ref, pellanor::BridgeConnection &bridge);

}
