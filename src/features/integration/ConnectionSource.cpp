/*
 * Finds a paired bridge's connection by exact id, walking whatever list the subclass supplies and
 * answering null when none matches. The application-model subclass forwards both of its queries to
 * the model unchanged.
 */
#include "features/integration/ConnectionSource.h"

#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"

namespace vantrelisk
{

pellanor::BridgeConnection *ConnectionSource::connection(const std::string &bridgeID) const
{
    for (pellanor::BridgeConnection *connection : connections()) {
        if (connection->id() == bridgeID) {
            return connection;
        }
    }
    return nullptr;
}

std::vector<pellanor::BridgeConnection *> AppModelConnections::connections() const
{
    return m_model.connections();
}

pellanor::BridgeConnection *AppModelConnections::current() const
{
    return m_model.current();
}

}
