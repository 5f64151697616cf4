#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <unordered_map>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask> // brings <coroutine>; moc cannot read that header itself

#include "pellanor/network/AnswerReader.h"
#include "pellanor/network/EventBacklog.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/network/LoopWaiter.h"
#include "pellanor/network/SSEParser.h"

class QSslSocket;
class QThreadPool;

namespace pellanor
{

class BridgeTrustEvaluator;
struct TrustAttempt;

// One opening of the bridge's event stream, on a connection of its own read on this thread: events arrive in the
// order the bridge sent them and wait until taken. The stream ends once, normally when the bridge ends it or with
// the error that ended it; more events waiting than its backlog's limit end it with HueError(EventBacklog),
// dropping them. Destroying the object cancels the request.
//
// While events stream in, what has arrived is read at most once every `pace`: each read wakes the reader, which on
// a stream of single events costs more than the events do. Until then what arrives stays with the system, which
// wakes the program only for a step's worth, the end or an error. The first event after a quiet spell is read at
// once, and what a read leaves waiting is read on without a pause.
//
// The stream is read in steps, one a turn of the event loop, so a reader is resumed between them however fast the
// bridge sends: a step reads at most `stepBytes`, parses about as many of a long line, or hands on at most
// `partEvents` of the events a line held. An event longer than a step is parsed on a worker thread while the loop
// turns, and the stream waits for it. What has not been read waits in the socket's bounded buffer, and the
// bridge's writes wait behind it. A reader that reads therefore never meets the backlog's limit, whatever the
// flood or however many events one line holds; one that has stopped does, and nothing more is parsed.
class EventStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventStream)

public:
    static constexpr qint64 stepBytes = 64 * 1024;
    static constexpr std::size_t partEvents = 256;
    static constexpr std::chrono::milliseconds pace { 16 };

    ~EventStream() override;

    // The next event; null once the stream has ended normally; throws the error it ended with (HueError,
    // TransportError) once every event before it has been taken.
    QCoro::Task<SharedEvent> next();
    // The events received and not yet taken, oldest first.
    std::vector<SharedEvent> takeAvailable();

    bool isFinished() const;
    // The error the stream ended with; null while open or after a normal end.
    std::exception_ptr error() const;

signals:
    void eventsAvailable();
    void finished();

private:
    friend class HueClient;

    struct State
    {
        EventBacklog events;
        bool finished = false;
        std::exception_ptr error;
        std::shared_ptr<LoopWaiter> waiter = LoopWaiter::make();
    };

    // Connects to `host` and `port`, judged by `trust`, and sends `request` (a whole request head) once accepted.
    EventStream(const QString &host, quint16 port, std::shared_ptr<BridgeTrustEvaluator> trust, QByteArray request,
        std::chrono::milliseconds idleTimeout, EventBacklog::Limit backlog, QObject *parent = nullptr);
    explicit EventStream(std::exception_ptr error, QObject *parent = nullptr);

    void encrypted();
    void readBody();
    // The connection has ended, with `error`; what it holds is still read.
    void socketEnded(QNetworkReply::NetworkError error);
    // Reads the next part of the answer into m_chunk; false once that ended the stream.
    bool readSocket();
    // Parses one step of what has arrived; the next step is queued while more waits, and the end comes after the
    // last byte.
    void step();
    void queueStep();
    void end();
    void finish(std::exception_ptr error);
    // Hands on the next part of the parsed events; false once that ended the stream.
    bool deliverPart();
    // Parses the parser's next element on a worker when it is longer than a step; false when there is none.
    bool parseAside();
    // The stream's own thread for long events, made on first use.
    QThreadPool &parsers();

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QPointer<QSslSocket> m_socket;
    std::shared_ptr<BridgeTrustEvaluator> m_trust;
    std::shared_ptr<TrustAttempt> m_attempt;
    QByteArray m_request;
    QTimer *m_idle = nullptr; // the longest wait for more of the stream
    QTimer *m_pace = nullptr; // the next read, while the last was less than `pace` ago
    QElapsedTimer m_lastRead;
    AnswerReader m_answer; // the head and the framing of the body
    SSEParser m_parser;
    QByteArray m_chunk; // of the body, taken by the parser up to m_chunkTaken
    qsizetype m_chunkTaken = 0;
    std::deque<HueEvent> m_parsed; // parsed, not yet handed on
    // The weights of the data of events read on the worker, by the address of their items, until they are handed on.
    std::unordered_map<const JSONValue *, std::size_t> m_weighed;
    QNetworkReply::NetworkError m_endError = QNetworkReply::NoError; // what ended the connection
    bool m_stepQueued = false;
    bool m_parsingAside = false; // an element is being parsed on a worker
    std::shared_ptr<QPointer<EventStream>> m_self; // how a worker's tree finds the stream, if it is still there
    // One thread of its own for the stream's long events, kept between them: each thread's allocator keeps what its
    // trees freed, and one thread reuses it rather than every thread of a pool holding some.
    std::unique_ptr<QThreadPool> m_parsers;
    bool m_socketDone = false; // the connection has ended; what it holds is still to be read
};

}
