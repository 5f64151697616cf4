#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask> // brings <coroutine>; moc cannot read that header itself

#include "pellanor/network/EventBacklog.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/network/LoopWaiter.h"
#include "pellanor/network/SSEParser.h"

class QNetworkReply;

namespace pellanor
{

struct TrustAttempt;

// One opening of the bridge's event stream: events arrive in the order the bridge sent them and wait until taken.
// The stream ends once, normally when the bridge closes it or with the error that ended it; more events waiting
// than its backlog's limit end it with HueError(EventBacklog), dropping them. Destroying the object cancels the
// request.
//
// While events stream in, what has arrived is read at most once every `pace`: each read wakes the reader and tells
// the network thread of the room it freed, which on a stream of single events costs more than the events do. The
// first event after a quiet spell is read at once, and what a read leaves waiting is read on without a pause.
//
// The stream is read in steps, one a turn of the event loop, so a reader is resumed between them however fast the
// bridge sends: a step reads at most `stepBytes`, parses about as many of a long line, or hands on at most
// `partEvents` of the events a line held. What has not been read waits in the reply's bounded buffer, and the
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

    EventStream(QNetworkReply *reply, std::shared_ptr<TrustAttempt> attempt, std::chrono::milliseconds idleTimeout,
        EventBacklog::Limit backlog, QObject *parent = nullptr);
    explicit EventStream(std::exception_ptr error, QObject *parent = nullptr);

    void readHead();
    void readBody();
    // Parses one step of what has arrived; the next step is queued while more waits, and the end comes after the
    // last byte.
    void step();
    void queueStep();
    void replyFinished();
    void end();
    void finish(std::exception_ptr error);
    // Hands on the next part of the parsed events; false once that ended the stream.
    bool deliverPart();

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QPointer<QNetworkReply> m_reply;
    QTimer *m_idle = nullptr; // the longest wait for more of the stream
    QTimer *m_pace = nullptr; // the next read, while the last was less than `pace` ago
    QElapsedTimer m_lastRead;
    std::shared_ptr<TrustAttempt> m_attempt;
    SSEParser m_parser;
    QByteArray m_chunk; // read from the reply, taken by the parser up to m_chunkTaken
    qsizetype m_chunkTaken = 0;
    std::deque<HueEvent> m_parsed; // parsed, not yet handed on
    bool m_headChecked = false;
    bool m_stepQueued = false;
    bool m_replyDone = false; // the reply has finished; what it holds is still to be read
};

}
