/*
 * Sends two device-level writes: identify goes through the connection's update() with nothing to
 * show locally, while rename awaits put() so its caller learns the outcome.
 */
#include "pellanor/store/DeviceCommands.h"

#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"

namespace pellanor
{

void identify(BridgeConnection &connection, const std::string &deviceID)
{
    connection.update(ResourceType::device, deviceID,
        JSONValue::object({ { "identify", JSONValue::object({ { "action", "identify" } }) } }), JSONValue());
}

// Strings come by value because a coroutine's reference parameters could dangle once it suspends.
QCoro::Task<> rename(BridgeConnection &connection, ResourceType type, std::string id, std::string name)
{
    // Built outside the co_await: g++ 12 miscompiles brace lists there.
    JSONValue body = JSONValue::object({ { "metadata", JSONValue::object({ { "name", std::move(name) } }) } });
    co_await connection.put(std::move(type), std::move(id), std::move(body));
}

}
