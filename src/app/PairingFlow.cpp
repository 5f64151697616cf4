/*
 * Runs one link-button pairing at a time and hands the bridge to the application model when it
 * succeeds. `prepare` makes a session whose requests go through a wrapper that records a refused
 * certificate, `begin` starts that session, and `stop` cancels and drops it. `begin` must follow
 * `prepare`: without a session it returns without calling back.
 */
#include "app/PairingFlow.h"

#include "app/AppContext.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"
#include "platform/HostnameService.h"
#include "shell/AppModel.h"

namespace vantrelisk
{

namespace
{

// The pairing request, noting the certificate of a refusal by pin: the user is then asked about that one.
QCoro::Task<std::optional<pellanor::BridgeCredentials>> notingRefusals(pellanor::PairingSession::Pair pair,
    std::shared_ptr<std::optional<std::string>> refused, pellanor::BridgeInfo bridge, QString deviceType)
{
    // An empty function in the context selects the client's own pairing request.
    if (!pair) {
        pair = &pellanor::HueClient::pair;
    }
    std::optional<pellanor::BridgeCredentials> credentials;
    try {
        credentials = co_await pair(std::move(bridge), std::move(deviceType));
    } catch (const pellanor::HueError &error) {
        if (const auto *changed = error.as<pellanor::HueError::CertificateChanged>()) {
            *refused = pellanor::toStdString(changed->actual);
        }
        // Noting the pin doesn't handle the error: it goes on to the session, which still has to
        // see the failure.
        throw;
    }
    co_return credentials;
}

}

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
    // Each session gets its own slot, so a cancelled request that fails late can't write its pin
    // into the new session's.
    auto refused = std::make_shared<std::optional<std::string>>();
    m_refused = refused;
    m_session.reset(new pellanor::PairingSession(
        bridge, m_context.clock, [pair = m_context.pair, refused](pellanor::BridgeInfo info, QString deviceType) {
            return notingRefusals(pair, refused, std::move(info), std::move(deviceType));
        }));
    return *m_session;
}

void PairingFlow::begin(std::function<void()> paired)
{
    if (!m_session) {
        return;
    }
    // The callback captures the guarded owner and the model but not `this`, so it doesn't depend
    // on the flow still existing.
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

std::optional<std::string> PairingFlow::refusedCertificate() const
{
    // `stop` leaves the slot in place, so the pin can still be read after the session has gone.
    return m_refused ? *m_refused : std::nullopt;
}

void PairingFlow::stop()
{
    if (m_session) {
        m_session->cancel();
        m_session.reset(); // deleted later: its own callback may be running
    }
}

}
