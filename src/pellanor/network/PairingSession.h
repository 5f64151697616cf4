#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/core/Clock.h"
#include "pellanor/network/BridgeInfo.h"

namespace pellanor
{
class ComputerNameSource;

// Waits for the link button of one bridge: sends the pairing request again and again until the bridge hands out
// credentials, another error ends the wait, or the deadline passes. Lives on the main thread.
class PairingSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PairingSession)

public:
    struct Idle
    {
        bool operator==(const Idle &) const = default;
    };
    struct WaitingForButton
    {
        int secondsLeft = 0; // rounded up
        bool operator==(const WaitingForButton &) const = default;
    };
    struct Paired
    {
        bool operator==(const Paired &) const = default;
    };
    struct Failed
    {
        QString message;
        bool operator==(const Failed &) const = default;
    };
    using State = std::variant<Idle, WaitingForButton, Paired, Failed>;
    using Pair = std::function<QCoro::Task<std::optional<BridgeCredentials>>(BridgeInfo bridge, QString deviceType)>;

    // The pause after each answer that says the button has not been pressed.
    static constexpr std::chrono::milliseconds pollInterval { 1500 };

    // Defaults: HueClient::pair.
    explicit PairingSession(
        BridgeInfo bridge, Clock &clock = Clock::system(), Pair pair = {}, QObject *parent = nullptr);

    // "vantrelisk#" and the name the user knows the computer by ("computer" when it has none), whole.
    static QString defaultDeviceType(const ComputerNameSource &names);

    const State &state() const { return m_state; }
    const BridgeInfo &bridge() const { return m_bridge; }

    // Restarts the wait; `onPaired` is called once the state is paired.
    void start(QString deviceType, int timeoutSeconds, std::function<void(const BridgeCredentials &)> onPaired);
    void cancel();

signals:
    void stateChanged();

private:
    void step(quint64 generation);
    static QCoro::Task<> attempt(
        QPointer<PairingSession> self, quint64 generation, Pair pair, BridgeInfo bridge, QString deviceType);
    void answered(quint64 generation, std::optional<BridgeCredentials> credentials, std::exception_ptr error);
    void setState(State state);

    BridgeInfo m_bridge;
    Clock &m_clock;
    Pair m_pair;
    State m_state = Idle {};
    // Each start() or cancel() begins a new generation; the outcome of an older loop changes nothing.
    quint64 m_generation = 0;
    Clock::Instant m_deadline {};
    QString m_deviceType;
    std::function<void(const BridgeCredentials &)> m_onPaired;
};

}
