#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"
#include "pellanor/entertainment/HueStreamPacket.h"

class QThread;

namespace pellanor
{

class BridgeConnection;
class Clock;
class HueDTLSConnection;
struct EntertainmentConfiguration;
class RealtimeGrant;

// One streaming run to one entertainment area of one bridge: asks the bridge to start the area, opens the DTLS
// stream, runs the streamer with the given renderer, watches the area while it streams, reopens a lost stream and
// releases the area at the end. Main thread only. Every step that comes back after an await, a sleep or a
// callback carries the generation of its run and does nothing once a newer run (or a stop) has begun.
class EntertainmentSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntertainmentSession)

public:
    class Phase
    {
    public:
        enum class Kind
        {
            idle,
            activating,
            handshaking,
            streaming,
            reconnecting,
            stopping,
            failed
        };
        static Phase idle() { return Phase(Kind::idle); }
        static Phase activating() { return Phase(Kind::activating); }
        static Phase handshaking() { return Phase(Kind::handshaking); }
        static Phase streaming() { return Phase(Kind::streaming); }
        static Phase reconnecting(int attempt, QString reason) { return Phase(Kind::reconnecting, attempt, std::move(reason)); }
        static Phase stopping() { return Phase(Kind::stopping); }
        static Phase failed(QString text) { return Phase(Kind::failed, 0, std::move(text)); }

        Kind kind() const { return m_kind; }
        int attempt() const { return m_attempt; } // of reconnecting
        const QString &text() const { return m_text; } // the reason of reconnecting, the failure of failed
        QString label() const;
        bool isActive() const;
        std::optional<QString> failureMessage() const;
        bool operator==(const Phase &) const = default;

    private:
        explicit Phase(Kind kind, int attempt = 0, QString text = {})
            : m_kind(kind)
            , m_attempt(attempt)
            , m_text(std::move(text))
        {
        }
        Kind m_kind;
        int m_attempt;
        QString m_text;
    };

    // The session's own errors.
    class Failure
    {
    public:
        struct AlreadyStreaming
        {
            QString streamer;
            bool operator==(const AlreadyStreaming &) const = default;
        };
        struct MissingClientKey
        {
            bool operator==(const MissingClientKey &) const = default;
        };
        struct NoChannels
        {
            bool operator==(const NoChannels &) const = default;
        };
        using Case = std::variant<AlreadyStreaming, MissingClientKey, NoChannels>;

        explicit Failure(Case value)
            : m_case(std::move(value))
        {
        }
        const Case &value() const { return m_case; }
        QString description() const;
        bool operator==(const Failure &) const = default;

    private:
        Case m_case;
    };

    static constexpr quint16 defaultStreamPort = 2100;
    static constexpr std::chrono::milliseconds handshakeTimeout { 6000 };
    static inline const QString takeoverMessage = QStringLiteral("Another app took over this entertainment area.");
    static inline const QString bridgeEndedMessage = QStringLiteral("The bridge ended the streaming session.");

    // `clock` paces the watchdog, the pauses between reconnection attempts and the handshake's time limit.
    // `realtime`, when given, is asked for real-time scheduling of the stream thread where the scheduler refuses
    // it; it must outlive the session.
    explicit EntertainmentSession(
        BridgeConnection &bridge, Clock *clock = nullptr, QObject *parent = nullptr, RealtimeGrant *realtime = nullptr);
    // Stops the stream thread; tells the bridge nothing.
    ~EntertainmentSession() override;

    const Phase &phase() const { return m_phase; }
    bool isStreaming() const { return m_phase.kind() == Phase::Kind::streaming; }
    const std::optional<std::string> &configurationID() const { return m_configurationID; }
    const std::vector<EntertainmentChannelGeometry> &channels() const { return m_channels; }
    const EntertainmentStreamStats &stats() const { return m_stats; }
    const std::map<std::int64_t, RGB> &liveColors() const { return m_liveColors; }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    std::optional<double> handshakeMs() const { return m_handshakeMs; }
    int reconnects() const { return m_reconnects; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    BridgeConnection &bridge() const { return *m_bridge; }

    double brightnessCap() const { return m_brightnessCap; }
    void setBrightnessCap(double cap); // also the running streamer's, which clamps it
    double streamRate() const { return m_streamRate; }
    void setStreamRate(double rate); // for the next stream
    HueStreamColorSpace colorSpace() const { return m_colorSpace; }
    void setColorSpace(HueStreamColorSpace colorSpace); // for the next stream
    // The bridge's stream port; another one only for a simulated bridge.
    void setStreamPort(quint16 port) { m_streamPort = port; }

    // Starts streaming the area, swaps the renderer when that area already streams, or stops another area
    // first. Never throws: the outcome is in phase() and lastError().
    QCoro::Task<> start(EntertainmentConfiguration configuration, std::shared_ptr<EntertainmentRenderer> renderer);
    // Ends the run and releases the area; ends idle.
    QCoro::Task<> stop();
    // For quitting: ends the run at once and blocks until the bridge has answered the release or the timeout
    // has passed.
    void stopSynchronously(std::chrono::milliseconds timeout);
    void setRenderer(std::shared_ptr<EntertainmentRenderer> renderer);
    void setLatencyProbe(EntertainmentStreamer::LatencyProbe probe);

    struct TaskHandle; // a running watchdog or reconnection

signals:
    void changed(); // a published value really changed

private:
    void setPhase(Phase phase);
    void setLastError(std::optional<QString> text);
    void setLiveColors(std::map<std::int64_t, RGB> colors);
    void setStats(const EntertainmentStreamStats &stats);
    void setStartedAt(std::optional<QDateTime> date);
    template <class T> void assign(T &field, T value);

    static QCoro::Task<> open(QPointer<EntertainmentSession> self, std::uint64_t gen, QString clientKey);
    // `gen` is the generation of the caller; the assignments after the release request are skipped once a newer
    // run has begun.
    static QCoro::Task<> teardown(QPointer<EntertainmentSession> self, bool sendStop, std::uint64_t gen);
    static QCoro::Task<> runStart(QPointer<EntertainmentSession> self, EntertainmentConfiguration configuration,
        std::shared_ptr<EntertainmentRenderer> renderer);
    static QCoro::Task<> runStop(QPointer<EntertainmentSession> self);
    static QCoro::Task<> watchdog(
        QPointer<EntertainmentSession> self, std::uint64_t gen, std::shared_ptr<TaskHandle> handle);
    static QCoro::Task<> reconnect(QPointer<EntertainmentSession> self, std::uint64_t gen, QString reason,
        QString clientKey, std::shared_ptr<TaskHandle> handle);
    void startWatchdog(std::uint64_t gen);
    void scheduleReconnect(std::uint64_t gen, const QString &reason);
    void stateChanged(std::uint64_t gen, const QString &failure);
    void stopStreamer();
    static QString describe(const std::exception_ptr &error);

    BridgeConnection *m_bridge;
    Clock *m_clock;
    QThread *m_streamThread;
    quint16 m_streamPort = defaultStreamPort;

    Phase m_phase = Phase::idle();
    std::optional<std::string> m_configurationID;
    std::vector<EntertainmentChannelGeometry> m_channels;
    EntertainmentStreamStats m_stats;
    std::map<std::int64_t, RGB> m_liveColors;
    std::optional<QDateTime> m_startedAt;
    std::optional<double> m_handshakeMs;
    int m_reconnects = 0;
    std::optional<QString> m_lastError;
    double m_brightnessCap = 0.5;
    double m_streamRate = 50;
    HueStreamColorSpace m_colorSpace = HueStreamColorSpace::rgb;

    std::unique_ptr<EntertainmentStreamer> m_streamer;
    std::shared_ptr<HueDTLSConnection> m_connection;
    std::optional<QString> m_applicationID;
    std::shared_ptr<TaskHandle> m_reconnectTask;
    std::shared_ptr<TaskHandle> m_watchdogTask;
    std::uint64_t m_generation = 0;
};

}
