#include "pellanor/network/EventStream.h"

#include <QNetworkReply>

#include "pellanor/network/AnswerFraming.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueError.h"

namespace pellanor
{

EventStream::EventStream(QNetworkReply *reply, std::shared_ptr<TrustAttempt> attempt,
    std::chrono::milliseconds idleTimeout, EventBacklog::Limit backlog, QObject *parent)
    : QObject(parent)
    , m_reply(reply)
    , m_idle(new QTimer(this))
    , m_pace(new QTimer(this))
    , m_attempt(std::move(attempt))
{
    m_pace->setSingleShot(true);
    // Queued rather than run: the loop fires its timers before the wake-ups the last step posted, and a step run
    // there would add its events to those the readers have not yet had their turn to take.
    m_pace->callOnTimeout(this, [this] { queueStep(); });
    m_state->events = EventBacklog(backlog);
    m_parser.setParseStep(std::size_t(stepBytes));
    m_idle->setSingleShot(true);
    m_idle->callOnTimeout(
        this, [this] { finish(std::make_exception_ptr(TransportError(QNetworkReply::TimeoutError))); });
    m_idle->start(idleTimeout);
    connect(reply, &QNetworkReply::metaDataChanged, this, &EventStream::readHead);
    connect(reply, &QNetworkReply::readyRead, this, &EventStream::readBody);
    connect(reply, &QNetworkReply::finished, this, &EventStream::replyFinished);
}

EventStream::EventStream(std::exception_ptr error, QObject *parent)
    : QObject(parent)
{
    m_state->finished = true;
    m_state->error = std::move(error);
}

EventStream::~EventStream()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (!m_state->finished) {
        m_state->finished = true;
        m_state->error = std::make_exception_ptr(TransportError(QNetworkReply::OperationCanceledError));
        m_state->waiter->wake();
    }
}

QCoro::Task<SharedEvent> EventStream::next()
{
    const std::shared_ptr<State> state = m_state; // the object may be gone when the wait ends
    // Woken only by a new event or the end, so an empty queue after the wait means the stream has ended.
    while (state->events.empty() && !state->finished) {
        co_await state->waiter->wait(false);
    }
    if (SharedEvent event = state->events.take()) {
        co_return event;
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    co_return SharedEvent();
}

std::vector<SharedEvent> EventStream::takeAvailable()
{
    return m_state->events.takeAll();
}

bool EventStream::isFinished() const
{
    return m_state->finished;
}

std::exception_ptr EventStream::error() const
{
    return m_state->error;
}

void EventStream::readHead()
{
    if (m_headChecked || !m_reply || m_state->finished) {
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return;
    }
    m_headChecked = true;
    if (status.toInt() >= 400) {
        finish(std::make_exception_ptr(HueError(HueError::Http { .status = status.toInt(), .messages = {} })));
    } else if (!hasSoundLength(*m_reply)) {
        finish(std::make_exception_ptr(HueError(HueError::InvalidResponse {})));
    }
}

void EventStream::readBody()
{
    if (m_idle) {
        m_idle->start();
    }
    readHead();
    if (m_stepQueued || m_pace->isActive()) {
        return; // the step already due reads this too, after the readers have had their turn
    }
    const qint64 since = m_lastRead.isValid() ? m_lastRead.elapsed() : pace.count();
    if (since < pace.count()) {
        m_pace->start(int(pace.count() - since));
        return;
    }
    queueStep(); // after the readers already woken, so one step's events wait at a time
}

void EventStream::step()
{
    if (!m_reply || m_state->finished) {
        return;
    }
    // One kind of work a step, the events of a line before more is parsed, so that what waits stays one line's.
    if (m_parsed.empty()) {
        if (m_parser.overflowed()) {
            // What came before the overflow has been handed on; nothing after it can be read reliably.
            finish(std::make_exception_ptr(HueError(HueError::InvalidResponse {})));
            return;
        }
        std::vector<HueEvent> events;
        if (m_parser.hasUnparsed()) {
            m_parser.parseSome(std::size_t(stepBytes), events);
        } else {
            if (m_chunkTaken >= m_chunk.size() && m_reply->bytesAvailable() > 0) {
                // The last bytes are read with readAll(): Qt refills the reply's buffer only after a read has found
                // it empty.
                const qint64 available = m_reply->bytesAvailable();
                m_lastRead.start();
                m_chunk = available > stepBytes ? m_reply->read(stepBytes) : m_reply->readAll();
                m_chunkTaken = 0;
            }
            if (m_chunkTaken < m_chunk.size()) {
                m_chunkTaken += qsizetype(m_parser.feedBytes(
                    std::string_view(m_chunk.constData() + m_chunkTaken, std::size_t(m_chunk.size() - m_chunkTaken)),
                    events));
            }
        }
        m_parsed.insert(m_parsed.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    if (!deliverPart() || !m_reply) {
        return;
    }
    if (!m_parsed.empty() || m_parser.hasUnparsed() || m_parser.overflowed() || m_chunkTaken < m_chunk.size()
        || m_reply->bytesAvailable() > 0) {
        queueStep();
    } else if (m_replyDone) {
        end();
    }
}

void EventStream::queueStep()
{
    if (m_stepQueued) {
        return;
    }
    m_stepQueued = true;
    // Queued after the readers that this step woke, so they take its events before the next is parsed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_stepQueued = false;
            step();
        },
        Qt::QueuedConnection);
}

void EventStream::replyFinished()
{
    if (!m_reply || m_state->finished) {
        return;
    }
    readHead();
    if (m_state->finished) {
        return;
    }
    m_replyDone = true; // what arrived before the end still counts
    queueStep(); // behind the readers' wake-ups, as every step
}

void EventStream::end()
{
    const QNetworkReply::NetworkError code = m_reply->error();
    if (code == QNetworkReply::NoError) {
        finish(nullptr); // a text still pending in the parser is dropped
    } else if (m_attempt && m_attempt->refusal) {
        finish(std::make_exception_ptr(*m_attempt->refusal));
    } else {
        finish(std::make_exception_ptr(TransportError(code)));
    }
}

bool EventStream::deliverPart()
{
    if (m_parsed.empty()) {
        return true;
    }
    for (std::size_t handed = 0; handed < partEvents && !m_parsed.empty(); ++handed) {
        auto event = std::make_shared<const HueEvent>(std::move(m_parsed.front()));
        m_parsed.pop_front();
        if (!m_state->events.push(std::move(event))) {
            // Nobody takes them: what waits is dropped with the stream, and its reader reads everything again.
            const HueError backlog(
                HueError::EventBacklog { .events = m_state->events.size(), .bytes = m_state->events.bytes() });
            m_state->events.clear();
            m_parsed.clear();
            finish(std::make_exception_ptr(backlog));
            return false;
        }
    }
    if (m_parsed.empty()) {
        m_parsed = {}; // a long line's part of the deque goes with it
    }
    QPointer self(this);
    m_state->waiter->wake();
    emit eventsAvailable();
    return self && !m_state->finished;
}

void EventStream::finish(std::exception_ptr error)
{
    if (m_state->finished) {
        return;
    }
    m_state->finished = true;
    m_state->error = std::move(error);
    if (m_idle) {
        m_idle->stop();
    }
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Aborted from the event loop: Qt may still be inside this reply's own error handling.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
    m_state->waiter->wake();
    emit finished();
}

}
