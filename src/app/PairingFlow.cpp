#include "app/PairingFlow.h"

#include "app/AppContext.h"
#include "platform/HostnameService.h"
#include "shell/AppModel.h"

namespace vantrelisk
{

PairingFlow::PairingFlow(AppContext &context, QObject &owner)
    : m_context(context)
    , m_owner(&owner)
{
}

PairingFlow::~PairingFlow()
{
    stop();
}

pellanor::PairingSession &PairingFlow::prepare(const pellanor::BridgeInfo &bridge)
{
    stop();
    m_session.reset(new pellanor::PairingSession(bridge, m_context.clock, m_context.pair));
    return *m_session;
}

void PairingFlow::begin(std::function<void()> paired)
{
    if (!m_session) {
        return;
    }
    const QPointer<QObject> owner = m_owner;
    AppModel *model = &m_context.model;
    m_session->start(pellanor::PairingSession::defaultDeviceType(HostnameService()), linkButtonSeconds,
        [owner, model, bridge = m_session->bridge(), paired = std::move(paired)](
            const pellanor::BridgeCredentials &credentials) {
            if (!owner) {
                return;
            }
            // Adding the bridge may close the owner: check again before telling it.
            model->addPairedBridge(bridge, credentials);
            if (owner && paired) {
                paired();
            }
        });
}

void PairingFlow::stop()
{
    if (m_session) {
        m_session->cancel();
        m_session.reset(); // deleted later: its own callback may be running
    }
}

}
