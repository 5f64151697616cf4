#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include "pellanor/network/HueError.h"

class QSslSocket;

namespace pellanor
{

// What one connection learnt about the certificate of its handshake. A refusal is kept per connection so that a
// later plain network failure is never mistaken for a certificate problem.
struct TrustAttempt
{
    bool decided = false; // the handshake has been judged
    bool accepted = false; // and accepted
    std::optional<HueError> refusal;
};

// Decides whether one bridge's self-signed certificate is accepted. Bridge mode pins the SHA-256 of the leaf
// certificate, learning it on first contact from a certificate whose common name is the bridge id; probe mode
// accepts anything and records what it saw. Shared by every connection of one client.
class BridgeTrustEvaluator final
{
public:
    struct BridgeMode
    {
        QString id;
        std::optional<QString> pinnedSHA256;
        bool operator==(const BridgeMode &) const = default;
    };
    struct ProbeMode
    {
        bool operator==(const ProbeMode &) const = default;
    };
    using Mode = std::variant<BridgeMode, ProbeMode>;

    enum class Disposition
    {
        useCredential,
        performDefaultHandling,
        cancel
    };
    struct Decision
    {
        Disposition disposition = Disposition::performDefaultHandling;
        std::optional<HueError> refusal; // set exactly when the disposition is cancel
    };

    explicit BridgeTrustEvaluator(Mode mode);
    BridgeTrustEvaluator(const BridgeTrustEvaluator &) = delete;
    BridgeTrustEvaluator &operator=(const BridgeTrustEvaluator &) = delete;

    Mode mode() const;
    std::optional<QString> observedCommonName() const;
    std::optional<QString> observedSHA256() const;
    // The latest refusal of any request; never cleared.
    std::optional<HueError> lastFailure() const;

    // Told the fingerprint each time a pin is learnt; set before the first request.
    void setOnPinLearned(std::function<void(const QString &)> callback);
    // Bridge mode only: replaces the pin (none: the next certificate is checked by common name and learnt again).
    void updatePin(std::optional<QString> pin);

    // Judges the chain a server presented, leaf first. An empty chain is left to default handling.
    Decision evaluate(const QList<QSslCertificate> &chain);

    // Judges the handshake of this socket in sslErrors, setting the platform's complaints aside once it passes.
    void watch(QSslSocket *socket, const std::shared_ptr<TrustAttempt> &attempt,
        const std::shared_ptr<BridgeTrustEvaluator> &self);
    // For the socket's encrypted(), before anything is sent on it: whether its handshake was accepted, judging now
    // a handshake that raised no sslErrors.
    bool acceptsHandshake(const QSslSocket &socket, TrustAttempt &attempt);

    // An empty CA list, so every handshake with a bridge reaches sslErrors, and no session reuse, so every new
    // connection is judged.
    static QSslConfiguration sslConfiguration();

    // Lower-case hexadecimal SHA-256 of the DER encoding: 64 characters.
    static QString pinForm(const QSslCertificate &certificate);
    // The subject common name, or the empty string without one.
    static QString commonName(const QSslCertificate &certificate);

private:
    mutable std::mutex m_lock;
    Mode m_mode;
    std::optional<QString> m_observedCommonName;
    std::optional<QString> m_observedSHA256;
    std::optional<HueError> m_lastFailure;
    std::function<void(const QString &)> m_onPinLearned;
};

}
