#pragma once

#include <string>

#include <QCoro/QCoroTask>

#include "pellanor/model/ResourceType.h"

namespace pellanor
{

class BridgeConnection;

void identify(BridgeConnection &connection, const std::string &deviceID);
// Waits for the bridge and throws its error; the new name arrives with the bridge's event. The connection is only
// used before the first suspension.
QCoro::Task<> rename(BridgeConnection &connection, ResourceType type, std::string id, std::string name);

}
