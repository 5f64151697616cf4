#pragma once

#include <atomic>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "bridge-sim/Certificate.h"

class QProcess;
class QSslServer;
class QSslSocket;
class QThread;
class QTimer;

namespace vantrelisk::hostile
{

// A TLS server on loopback that answers every request with one fault, to see that the client neither hangs nor
// takes a broken answer for a good one. Its certificate names the bridge id, like a bridge's.
class HostilePeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostilePeer)

public:
    enum class Fault
    {
        endlessLine, // 200 "text/event-stream", then one line that never ends, as fast as it goes
        endlessBody, // 200 with a chunked body that never ends, as fast as it goes
        slowBody, // 200 with a chunked body of one byte every `slowIntervalMs`, never ending
        htmlOk, // 200 with an HTML page
        invalidUtf8Ok, // 200 with JSON holding bytes that are not UTF-8
        deepNestingOk, // 200 with JSON nested far past any reader's limit
        emptyRedirect, // 302 with a Location and an empty body
        notModified, // 304 with an empty body
        negativeLength, // 200 with "Content-Length: -1" and an empty resource answer, then the connection closed
        conflictingLengths, // 200 with an empty resource answer and two Content-Length fields, the first its length
        // The floods below last `floodDurationMs`. The event faults answer "/eventstream/clip/v2" with a stream of
        // valid update events and every other request soundly: "/clip/v2/resource" with the lights the events
        // change, anything else with an empty resource answer. After the flood the stream ends cleanly.
        eventFlood, // events of one light each, as fast as the socket takes them
        largeEventFlood, // events of `largeEventItems` lights each, as fast as the socket takes them
        pacedEvents, // events of one light each, `eventsPerSecond` of them
        batchedEvents, // lines of `eventsPerLine` events of one light each, as fast as the socket takes them
        nearCapEvents, // events of as many lights as keep a line just under the parser's line cap, as fast as it goes
        // Events that keep a line just under the cap, as fast as it goes: of small items (a light's id and type, some
        // 70,000 of them), or of a "data" of some two million zeros.
        smallItemEvents,
        zeroEvents,
        nestedEvents, // events whose "data" is arrays nested to the reader's depth cap, the line just under its cap
        // "/clip/v2/resource": one valid answer, a JSON array of zeros, of `zeroAnswerBytes` (just under the answer
        // cap) or of 10 MB; the event stream stays open and quiet, anything else gets an empty resource answer.
        zeroAnswer,
        smallZeroAnswer,
        // "/clip/v2/resource" as the zero answers, of other shapes near the reader's caps: 8 MB of arrays nested to
        // its depth cap; 3,000,000 zeros (just under its budget) and 3,400,000 (just over, found only as the tree is
        // built); 30 MB of objects of one member under a key of 1,000 bytes; 40 MiB of strings of 1,000 bytes;
        // 2,000,000 objects {"a":0}; 4,000,000 empty objects.
        nestedAnswer,
        budgetZeroAnswer,
        overBudgetZeroAnswer,
        longKeyAnswer,
        longStringAnswer,
        smallObjectAnswer,
        emptyObjectAnswer,
        // "/clip/v2/resource": the file named by the environment's VRK_PEER_ANSWER (a large home, for a full sync);
        // otherwise as the zero answers.
        fileAnswer,
        bodyFlood, // every request: 200 with a chunked body that never ends a JSON value, as fast as it goes
        byteChunks, // every request: 200 with a chunked body of one-byte chunks that never ends, as fast as it goes
        // Every request: a sound answer naming the request's number ({"data":[{"id":"answer-<n>",…}]}); a moment
        // after the first, on the same connection, one more whole answer that nobody asked for.
        unaskedAnswer,
    };
    Q_ENUM(Fault)

    static inline const QString bridgeId = QStringLiteral("001788fffe0badee");
    static constexpr int largeEventItems = 200;
    static constexpr int eventsPerLine = 12'000;
    static constexpr qsizetype zeroAnswerBytes = 40 * 1024 * 1024 - 1;
    static constexpr qsizetype smallZeroAnswerBytes = 10'000'000 - 1;
    // The body of the answer nobody asked for.
    static inline const QByteArray unaskedBody = QByteArrayLiteral(R"({"errors":[],"data":[]})");

    explicit HostilePeer(Fault fault, QObject *parent = nullptr);
    ~HostilePeer() override;

    bool start(); // 127.0.0.1, an ephemeral port; false with `errorString()`
    QString errorString() const { return m_error; }
    QString hostAndPort() const;
    QString certificateSha256() const;
    int requestCount() const { return m_requests; }
    // Connections the client has made that neither side has closed yet.
    int openConnections() const;
    // Every connection the client has made.
    int connectionsMade() const { return int(m_sockets.size()); }
    void setSlowInterval(int ms) { m_slowIntervalMs = ms; }
    void setFloodDuration(int ms) { m_floodDurationMs = ms; }
    void setEventsPerSecond(int rate) { m_eventsPerSecond = rate; }

    // What the floods have written to their sockets so far; safe to read from any thread.
    qint64 eventsSent() const { return m_eventsSent; }
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    // The floods that have run their time (and ended their stream or connection).
    int floodsEnded() const { return m_floodsEnded; }
    // Answers sent that no request asked for.
    int unaskedSent() const { return m_unaskedSent; }
    // The id of the light the events of one light change, and of the lights a large event changes (0 and up).
    static QString floodLightId(int index);

    // The whole answer of the one-shot faults (for tests that check what is sent).
    static QByteArray answer(Fault fault);

private:
    void serve(QSslSocket *socket);
    void respond(QSslSocket *socket, const QByteArray &path);
    void flood(QSslSocket *socket);
    QByteArray events(qint64 first, qint64 count) const;

    Fault m_fault;
    QString m_error;
    QSslServer *m_server = nullptr;
    quint16 m_port = 0;
    sim::TlsIdentity m_identity;
    QList<QPointer<QSslSocket>> m_sockets;
    std::atomic<int> m_requests = 0;
    int m_slowIntervalMs = 250;
    int m_floodDurationMs = 3000;
    int m_eventsPerSecond = 1000;
    std::atomic<qint64> m_eventsSent = 0;
    std::atomic<qint64> m_bodyBytesSent = 0;
    std::atomic<int> m_floodsEnded = 0;
    std::atomic<int> m_unaskedSent = 0;
};

// A peer on a thread of its own, so that it writes as fast as its sockets take the bytes whatever the client's
// thread is doing. Set the peer up before start(); after it, only its thread-safe getters (address, certificate,
// counters) may be used.
// A peer in a process of its own (the hostile-peer program), so that none of its buffers count in the memory of
// the process under test. start() waits until it listens; its counters are polled while the event loop turns, and
// refresh() waits for their present values.
class PeerProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeerProcess)

public:
    explicit PeerProcess(HostilePeer::Fault fault, QObject *parent = nullptr);
    ~PeerProcess() override;

    void setSlowInterval(int ms) { m_slowIntervalMs = ms; }
    void setFloodDuration(int ms) { m_floodDurationMs = ms; }
    void setEventsPerSecond(int rate) { m_eventsPerSecond = rate; }
    bool start(); // false with `errorString()`

    QString errorString() const { return m_error; }
    QString hostAndPort() const { return m_hostAndPort; }
    QString certificateSha256() const { return m_sha256; }
    int requestCount() const { return m_counters.value(0); }
    qint64 eventsSent() const { return m_counters.value(1); }
    qint64 bodyBytesSent() const { return m_counters.value(2); }
    int floodsEnded() const { return int(m_counters.value(3)); }
    int openConnections() const { return int(m_counters.value(4)); }
    int unaskedSent() const { return int(m_counters.value(5)); }
    bool refresh();

private:
    void readReports();
    bool waitForLine(const QByteArray &prefix);

    HostilePeer::Fault m_fault;
    QProcess *m_process;
    QTimer *m_poll;
    QString m_error;
    QString m_hostAndPort;
    QString m_sha256;
    QList<qint64> m_counters;
    QByteArray m_received;
    int m_reports = 0;
    int m_slowIntervalMs = 250;
    int m_floodDurationMs = 3000;
    int m_eventsPerSecond = 1000;
};

class PeerThread final
{
public:
    explicit PeerThread(HostilePeer::Fault fault);
    ~PeerThread();
    PeerThread(const PeerThread &) = delete;
    PeerThread &operator=(const PeerThread &) = delete;

    HostilePeer &peer() { return *m_peer; }
    bool start(); // false with the peer's `errorString()`

private:
    QThread *m_thread;
    HostilePeer *m_peer;
};

}
