#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QScopedPointer>

#include "pellanor/network/BridgeInfo.h"
#include "pellanor/network/PairingSession.h"

class QObject;

namespace vantrelisk
{

struct AppContext;

// One pairing with a bridge, as onboarding and the pair-again sheet run it: a session that waits for the link
// button, and on success the bridge handed to the application model. Starting again, or stopping, cancels the
// running session, which goes once the event loop is back, since its own callback may be what asked.
class PairingFlow final
{
public:
    // How long the link button is waited for.
    static constexpr int linkButtonSeconds = 60;

    // `owner` is the view the flow belongs to: once it is gone, a late success adds nothing.
    PairingFlow(AppContext &context, QObject &owner);
    ~PairingFlow();
    PairingFlow(const PairingFlow &) = delete;
    PairingFlow &operator=(const PairingFlow &) = delete;

    // The new session, not yet started: the caller makes its view, then calls `begin`.
    pellanor::PairingSession &prepare(const pellanor::BridgeInfo &bridge);
    // Starts the prepared session; `paired` runs after the model has the bridge, when the owner still exists.
    void begin(std::function<void()> paired);
    void stop();

    pellanor::PairingSession *session() const { return m_session.get(); }
    // The certificate (pin form) the bridge presented when the session's pairing failed because it was not the
    // pinned one; none otherwise.
    std::optional<std::string> refusedCertificate() const;

private:
    AppContext &m_context;
    std::shared_ptr<std::optional<std::string>> m_refused; // shared with the session's requests
    QPointer<QObject> m_owner;
    std::unique_ptr<pellanor::PairingSession, QScopedPointerDeleteLater> m_session;
};

}
