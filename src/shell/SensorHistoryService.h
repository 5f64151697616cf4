#pragma once

#include <string>

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class SensorHistoryRecorder;

// One sensor history recorder per bridge id. The application model starts a bridge's recorder when it connects it
// and stops it when the bridge goes.
class SensorHistoryService
{
public:
    virtual ~SensorHistoryService() = default;
    // Creates, registers and starts a recorder for the connection's bridge unless one is registered.
    virtual void ensureRecorder(pellanor::BridgeConnection &connection) = 0;
    // Stops the bridge's recorder (its pending samples are written) and forgets it; nothing when there is none.
    virtual void stop(const std::string &bridgeID) = 0;
    // The running recorder of a bridge, for the Sensors screen; null when there is none.
    virtual SensorHistoryRecorder *recorder(const std::string &bridgeID)
    {
        (void)bridgeID;
        return nullptr;
    }
};

}
