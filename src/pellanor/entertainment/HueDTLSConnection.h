#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class QThread;

namespace pellanor
{

class Clock;

// The entertainment stream's secure datagram channel: DTLS 1.2 over UDP with a pre-shared key (the client key)
// and its identity (the application id), one cipher suite only. One object serves one attempt.
//
// The socket lives on the I/O thread given at creation (the stream thread, so frames are sent without a hop).
// `send` must be called on that thread; the rest may be called from the thread that created the object.
// Callbacks run on whichever thread changed the state and must hop to their owners themselves.
class HueDTLSConnection final
{
public:
    class State
    {
    public:
        enum class Kind
        {
            idle,
            connecting,
            ready,
            failed,
            cancelled
        };
        static State idle() { return State(Kind::idle); }
        static State connecting() { return State(Kind::connecting); }
        static State ready() { return State(Kind::ready); }
        static State failed(QString text) { return State(Kind::failed, std::move(text)); }
        static State cancelled() { return State(Kind::cancelled); }

        Kind kind() const { return m_kind; }
        const QString &text() const { return m_text; } // of failed
        bool operator==(const State &) const = default;

    private:
        explicit State(Kind kind, QString text = {})
            : m_kind(kind)
            , m_text(std::move(text))
        {
        }
        Kind m_kind;
        QString m_text;
    };

    class ConnectError
    {
    public:
        struct InvalidClientKey
        {
            bool operator==(const InvalidClientKey &) const = default;
        };
        struct Timeout
        {
            bool operator==(const Timeout &) const = default;
        };
        struct Failed
        {
            QString text;
            bool operator==(const Failed &) const = default;
        };
        struct Cancelled
        {
            bool operator==(const Cancelled &) const = default;
        };
        using Case = std::variant<InvalidClientKey, Timeout, Failed, Cancelled>;

        explicit ConnectError(Case value)
            : m_case(std::move(value))
        {
        }
        const Case &value() const { return m_case; }
        QString description() const;
        bool operator==(const ConnectError &) const = default;

    private:
        Case m_case;
    };

    static inline const QString cipherName = QStringLiteral("PSK-AES128-GCM-SHA256");

    // `ioThread` null: the calling thread. `clock` times the handshake.
    HueDTLSConnection(const QString &host, quint16 port, QThread *ioThread = nullptr, Clock *clock = nullptr);
    ~HueDTLSConnection(); // closes the socket
    Q_DISABLE_COPY_MOVE(HueDTLSConnection)

    // Spaces and tabs trimmed, a ":port" suffix dropped (the stream has its own port), IPv6 brackets removed.
    static QString preparedHost(const QString &host);

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    // Completes when the handshake is done; throws ConnectError. Called once per object.
    QCoro::Task<> connect(QString identity, QString clientKeyHex, std::chrono::milliseconds timeout);
    // One datagram while ready, else nothing. On the I/O thread.
    void send(const QByteArray &datagram);
    void cancel();

    State state() const;
    void setOnStateChange(std::function<void(const State &)> callback);
    void setOnSendError(std::function<void(const QString &)> callback);

    struct Shared;

private:
    QString m_host;
    quint16 m_port;
    QThread *m_thread;
    Clock *m_clock;
    std::shared_ptr<Shared> m_shared;
};

}
