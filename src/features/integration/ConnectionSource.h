#pragma once

#include <string>
#include <vector>

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;

// The paired bridges as the desktop drivers see them: in registry order, with the one the user works on.
class ConnectionSource
{
public:
    virtual ~ConnectionSource() = default;
    virtual std::vector<pellanor::BridgeConnection *> connections() const = 0;
    // The selected bridge's connection, else the first, else none.
    virtual pellanor::BridgeConnection *current() const = 0;
    // Exactly that bridge id, case-sensitive.
    pellanor::BridgeConnection *connection(const std::string &bridgeID) const;
};

// The application model's bridges.
class AppModelConnections final : public ConnectionSource
{
public:
    explicit AppModelConnections(AppModel &model)
        : m_model(model)
    {
    }
    std::vector<pellanor::BridgeConnection *> connections() const override;
    pellanor::BridgeConnection *current() const override;

private:
    AppModel &m_model;
};

}
