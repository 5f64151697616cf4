/*
 * Judges a TLS peer by its leaf certificate alone, either by digest or, while no pin is held, by
 * common name. Both watch() and acceptsHandshake() go through evaluate() and record the outcome in
 * the connection's TrustAttempt, so a handshake judged in sslErrors is not judged again at
 * encrypted(). The mode, the pin and the observations are shared between connections and guarded
 * by one mutex. A connection must pass acceptsHandshake() before its first write.
 */
#include "pellanor/network/BridgeTrustEvaluator.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QSslError>

namespace pellanor
{

BridgeTrustEvaluator::BridgeTrustEvaluator(Mode mode)
    : m_mode(std::move(mode))
{
}

BridgeTrustEvaluator::Mode BridgeTrustEvaluator::mode() const
{
    std::lock_guard guard(m_lock);
    return m_mode;
}

std::optional<QString> BridgeTrustEvaluator::observedCommonName() const
{
    std::lock_guard guard(m_lock);
    return m_observedCommonName;
}

std::optional<QString> BridgeTrustEvaluator::observedSHA256() const
{
    std::lock_guard guard(m_lock);
    return m_observedSHA256;
}

std::optional<HueError> BridgeTrustEvaluator::lastFailure() const
{
    std::lock_guard guard(m_lock);
    return m_lastFailure;
}

void BridgeTrustEvaluator::setOnPinLearned(std::function<void(const QString &)> callback)
{
    std::lock_guard guard(m_lock);
    m_onPinLearned = std::move(callback);
}

void BridgeTrustEvaluator::updatePin(std::optional<QString> pin)
{
    std::lock_guard guard(m_lock);
    // Probe mode holds no pin, so the call changes nothing there.
    if (auto *bridge = std::get_if<BridgeMode>(&m_mode)) {
        bridge->pinnedSHA256 = std::move(pin);
    }
}

QString BridgeTrustEvaluator::pinForm(const QSslCertificate &certificate)
{
    const QByteArray digest = QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString BridgeTrustEvaluator::commonName(const QSslCertificate &certificate)
{
    const QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? QStringLiteral("") : names.first();
}

BridgeTrustEvaluator::Decision BridgeTrustEvaluator::evaluate(const QList<QSslCertificate> &chain)
{
    // The default Decision carries no refusal, yet callers treat it as not accepted, since only
    // useCredential accepts. The observed values keep what an earlier certificate left.
    if (chain.isEmpty() || chain.first().isNull()) {
        return {};
    }
    const QSslCertificate &leaf = chain.first();
    const QString digest = pinForm(leaf);
    const QString name = commonName(leaf);

    // The decision works on copies taken under the lock, so a pin replaced meanwhile counts from
    // the next evaluation.
    Mode mode;
    std::function<void(const QString &)> onPinLearned;
    {
        std::lock_guard guard(m_lock);
        m_observedCommonName = name;
        m_observedSHA256 = digest;
        mode = m_mode;
        onPinLearned = m_onPinLearned;
    }

    const auto *bridge = std::get_if<BridgeMode>(&mode);
    if (!bridge) {
        return { .disposition = Disposition::useCredential, .refusal = std::nullopt };
    }
    // Once a pin is held the common name is no longer compared. The digest is already lower case,
    // so only the stored pin is folded: a pin saved as "AB12..." matches "ab12...". A mismatch
    // leaves the pin in place, so the new certificate stays refused until updatePin() changes it.
    if (bridge->pinnedSHA256) {
        if (bridge->pinnedSHA256->toLower() == digest) {
            return { .disposition = Disposition::useCredential, .refusal = std::nullopt };
        }
        HueError refusal(HueError::CertificateChanged { .expected = *bridge->pinnedSHA256, .actual = digest });
        std::lock_guard guard(m_lock);
        m_lastFailure = refusal;
        return { .disposition = Disposition::cancel, .refusal = refusal };
    }
    // A certificate without a common name gives an empty name here and is refused for any
    // non-empty id.
    if (name.toLower() != bridge->id.toLower()) {
        HueError refusal(HueError::CertificateMismatch { .expectedID = bridge->id, .commonName = name });
        std::lock_guard guard(m_lock);
        m_lastFailure = refusal;
        return { .disposition = Disposition::cancel, .refusal = refusal };
    }
    {
        std::lock_guard guard(m_lock);
        // The pin goes into the shared mode, not the local copy, so later connections compare
        // against it.
        if (auto *current = std::get_if<BridgeMode>(&m_mode)) {
            current->pinnedSHA256 = digest;
        }
    }
    // Called with the lock released: the mutex is not recursive, so a callback that used mode() or
    // updatePin() would otherwise deadlock.
    if (onPinLearned) {
        onPinLearned(digest);
    }
    return { .disposition = Disposition::useCredential, .refusal = std::nullopt };
}

void BridgeTrustEvaluator::watch(QSslSocket *socket, const std::shared_ptr<TrustAttempt> &attempt,
    const std::shared_ptr<BridgeTrustEvaluator> &self)
{
    // The socket is the context object, so the connection ends with it, while the captured
    // pointers keep the evaluator and the attempt alive until then. The slot must run directly,
    // because ignoreSslErrors() has effect only before the signal returns.
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [socket, attempt, self](const QList<QSslError> &errors) {
        QList<QSslCertificate> chain = socket->peerCertificateChain();
        // Without a peer chain, the first certificate named by an error stands in; one is enough,
        // as evaluate() reads only the leaf.
        if (chain.isEmpty()) {
            for (const QSslError &error : errors) {
                if (!error.certificate().isNull()) {
                    chain.append(error.certificate());
                    break;
                }
            }
        }
        const Decision decision = self->evaluate(chain);
        attempt->decided = true;
        attempt->accepted = decision.disposition == Disposition::useCredential;
        if (decision.refusal) {
            attempt->refusal = decision.refusal;
        }
        // The pin (or the common name on first contact) is the whole test, so the platform's own complaints
        // about a self-signed certificate are set aside once it passes.
        if (attempt->accepted) {
            socket->ignoreSslErrors();
        }
    });
}

bool BridgeTrustEvaluator::acceptsHandshake(const QSslSocket &socket, TrustAttempt &attempt)
{
    if (!attempt.decided) {
        const Decision decision = evaluate(socket.peerCertificateChain());
        attempt.decided = true;
        attempt.accepted = decision.disposition == Disposition::useCredential;
        if (decision.refusal) {
            attempt.refusal = decision.refusal;
        }
    }
    return attempt.accepted;
}

QSslConfiguration BridgeTrustEvaluator::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({});
    // With VerifyPeer, errors that watch() does not set aside end the connection before
    // encrypted() is emitted.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    return configuration;
}

}
