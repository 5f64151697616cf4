#pragma once

#include <QTimeZone>

namespace pellanor
{
class BridgeConnection;
class JSONValue;
}

namespace vantrelisk
{

// The zone the bridge keeps its local times in: the bridge resource's, else the classic configuration's "timezone"
// (`classicConfig`, else the connection's as last read). The computer's zone only when the bridge names none
// ("none", empty, or a name this system does not know).
QTimeZone bridgeTimeZone(pellanor::BridgeConnection &bridge, const pellanor::JSONValue *classicConfig = nullptr);

}
