/*
 * Repeats pairing attempts until one yields credentials, one fails or the deadline passes. Control
 * goes round from step to attempt to answered, which schedules the next step. Each run carries the
 * generation number it started with; starting again or cancelling raises the number, so whatever
 * still arrives from an older run is dropped.
 */
#include "pellanor/network/PairingSession.h"

#include <QPointer>

#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/ComputerName.h"
#include "pellanor/network/HueClient.h"

namespace pellanor
{

PairingSession::PairingSession(BridgeInfo bridge, Clock &clock, Pair pair, QObject *parent)
    : QObject(parent)
    , m_bridge(std::move(bridge))
    , m_clock(clock)
    , m_pair(std::move(pair))
{
    // A caller may supply its own pairing function; an empty one falls back to the real client.
    if (!m_pair) {
        m_pair = [](BridgeInfo bridge, QString deviceType) {
            return HueClient::pair(std::move(bridge), std::move(deviceType));
        };
    }
}

QString PairingSession::defaultDeviceType(const ComputerNameSource &names)
{
    const QString name = userVisibleComputerName(names);
    return QStringLiteral("vantrelisk#") + (name.isEmpty() ? QStringLiteral("computer") : name);
}

void PairingSession::start(
    QString deviceType, int timeoutSeconds, std::function<void(const BridgeCredentials &)> onPaired)
{
    const quint64 generation = ++m_generation;
    m_deadline = m_clock.now() + std::chrono::seconds(timeoutSeconds);
    m_deviceType = std::move(deviceType);
    m_onPaired = std::move(onPaired);
    step(generation);
}

void PairingSession::cancel()
{
    // An attempt already under way is not stopped; its answer no longer matches the generation and
    // is ignored.
    ++m_generation;
    setState(Idle {});
}

void PairingSession::step(quint64 generation)
{
    if (generation != m_generation) {
        return;
    }
    const auto left = m_deadline - m_clock.now();
    // Rounded up, so 0.2 seconds left still counts as 1 and allows another attempt; only at zero
    // or below does the run fail.
    const auto secondsLeft = std::chrono::ceil<std::chrono::seconds>(left).count();
    if (secondsLeft <= 0) {
        setState(Failed { QStringLiteral("Timed out waiting for the link button.") });
        return;
    }
    setState(WaitingForButton { int(secondsLeft) });
    // The coroutine gets copies and a guarded pointer, because the session may be destroyed while
    // the attempt is awaited.
    attempt(QPointer(this), generation, m_pair, m_bridge, m_deviceType);
}

QCoro::Task<> PairingSession::attempt(
    QPointer<PairingSession> self, quint64 generation, Pair pair, BridgeInfo bridge, QString deviceType)
{
    std::optional<BridgeCredentials> credentials;
    std::exception_ptr error;
    try {
        credentials = co_await pair(std::move(bridge), std::move(deviceType));
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->answered(generation, std::move(credentials), error);
    }
}

void PairingSession::answered(
    quint64 generation, std::optional<BridgeCredentials> credentials, std::exception_ptr error)
{
    if (generation != m_generation) {
        return; // cancelled or restarted meanwhile
    }
    if (error) {
        setState(Failed { describeError(error) });
        return;
    }
    if (credentials) {
        // The deadline is not checked here, so credentials that arrive after it still count.
        setState(Paired {});
        if (m_onPaired) {
            m_onPaired(*credentials);
        }
        return;
    }
    // Scheduled only once an answer is in, so attempts of one run never overlap.
    m_clock.callAt(m_clock.now() + pollInterval, this, [this, generation] { step(generation); });
}

void PairingSession::setState(State state)
{
    // Two steps that round to the same number of seconds signal only once.
    if (state != m_state) {
        m_state = std::move(state);
        emit stateChanged();
    }
}

}
