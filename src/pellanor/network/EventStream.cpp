#include "pellanor/network/EventStream.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QThreadPool>

#include "pellanor/network/BridgeSocket.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"

namespace pellanor
{

EventStream::EventStream(const QString &host, quint16 port, std::shared_ptr<BridgeTrustEvaluator> trust,
    QByteArray request, std::chrono::milliseconds idleTimeout, EventBacklog::Limit backlog, QObject *parent)
    : QObject(parent)
    , m_socket(new QSslSocket(this))
    , m_trust(std::move(trust))
    , m_attempt(std::make_shared<TrustAttempt>())
    , m_request(std::move(request))
    , m_idle(new QTimer(this))
    , m_pace(new QTimer(this))
{
    m_pace->setSingleShot(true);
    // Queued rather than run: the loop fires its timers before the wake-ups the last step posted, and a step run
    // there would add its events to those the readers have not yet had their turn to take.
    m_pace->callOnTimeout(this, [this] {
        if (m_socket) {
            setWakeThreshold(*m_socket, 1);
        }
        queueStep();
    });
    m_state->events = EventBacklog(backlog);
    m_parser.setParseStep(std::size_t(stepBytes));
    m_idle->setSingleShot(true);
    m_idle->callOnTimeout(
        this, [this] { finish(std::make_exception_ptr(TransportError(QNetworkReply::TimeoutError))); });
    m_idle->start(idleTimeout);

    setUpBridgeSocket(*m_socket, HueClient::streamBufferBytes);
    m_trust->watch(m_socket, m_attempt, m_trust);
    connect(m_socket, &QSslSocket::encrypted, this, &EventStream::encrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &EventStream::readBody);
    connect(m_socket, &QSslSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) { socketEnded(transportCode(error)); });
    connect(m_socket, &QSslSocket::disconnected, this, [this] { socketEnded(QNetworkReply::RemoteHostClosedError); });
    m_socket->connectToHostEncrypted(host, port);
}

EventStream::EventStream(std::exception_ptr error, QObject *parent)
    : QObject(parent)
{
    m_state->finished = true;
    m_state->error = std::move(error);
}

EventStream::~EventStream()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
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

void EventStream::encrypted()
{
    if (!m_socket || m_state->finished) {
        return;
    }
    if (!m_trust->acceptsHandshake(*m_socket, *m_attempt)) {
        // Nothing has been sent, the key included.
        finish(m_attempt->refusal ? std::make_exception_ptr(*m_attempt->refusal)
                                  : std::make_exception_ptr(TransportError(QNetworkReply::SslHandshakeFailedError)));
        return;
    }
    m_socket->write(m_request);
}

void EventStream::readBody()
{
    if (!m_socket || m_state->finished) {
        return;
    }
    m_idle->start();
    if (m_stepQueued || m_pace->isActive()) {
        return; // the step already due reads this too, after the readers have had their turn
    }
    const qint64 since = m_lastRead.isValid() ? m_lastRead.elapsed() : pace.count();
    if (since < pace.count()) {
        // What comes until then stays with the system: waking for each arrival cost more than the events did.
        setWakeThreshold(*m_socket, int(stepBytes));
        m_pace->start(int(pace.count() - since));
        return;
    }
    queueStep(); // after the readers already woken, so one step's events wait at a time
}

void EventStream::socketEnded(QNetworkReply::NetworkError error)
{
    if (!m_socket || m_state->finished || m_socketDone) {
        return;
    }
    m_socketDone = true; // what arrived before the end still counts
    m_endError = error;
    queueStep(); // behind the readers' wake-ups, as every step
}

bool EventStream::readSocket()
{
    m_lastRead.start();
    const QByteArray bytes = m_socket->read(stepBytes);
    m_chunk.resize(0);
    m_chunkTaken = 0;
    const bool headWasRead = m_answer.headRead();
    m_answer.feed(bytes, [this](QByteArrayView part) {
        m_chunk.append(part);
        return true;
    });
    if (!headWasRead && m_answer.headRead() && m_answer.status() >= 400) {
        finish(std::make_exception_ptr(HueError(HueError::Http { .status = m_answer.status(), .messages = {} })));
        return false;
    }
    if (m_answer.isFailed()) {
        // A head that cannot be read, or a length that leaves the end of the body to a guess.
        finish(std::make_exception_ptr(HueError(HueError::InvalidResponse {})));
        return false;
    }
    return true;
}

void EventStream::step()
{
    if (!m_socket || m_state->finished) {
        return;
    }
    // One kind of work a step, the events of a line before more is parsed, so that what waits stays one line's.
    if (m_parsed.empty()) {
        if (m_parser.overflowed()) {
            // What came before the overflow has been handed on; nothing after it can be read reliably. The long
            // text it dropped here is given back to the system on the parsers' thread.
            parsers().start([] { releaseReaderMemory(); });
            finish(std::make_exception_ptr(
                HueError(HueError::InvalidResponse { .reason = QString::fromStdString(m_parser.refusal()) })));
            return;
        }
        std::vector<HueEvent> events;
        if (m_parsingAside) {
            return; // the worker's tree queues the next step
        }
        if (m_parser.hasUnparsed()) {
            if (parseAside()) {
                return;
            }
            m_parser.parseSome(std::size_t(stepBytes), events);
        } else {
            if (m_chunkTaken >= m_chunk.size() && !m_answer.isDone() && m_socket->bytesAvailable() > 0
                && !readSocket()) {
                return;
            }
            if (m_chunkTaken < m_chunk.size()) {
                m_chunkTaken += qsizetype(m_parser.feedBytes(
                    std::string_view(m_chunk.constData() + m_chunkTaken, std::size_t(m_chunk.size() - m_chunkTaken)),
                    events));
            }
        }
        m_parsed.insert(m_parsed.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    if (!deliverPart() || !m_socket) {
        return;
    }
    if (!m_parsed.empty() || m_parser.hasUnparsed() || m_parser.overflowed() || m_chunkTaken < m_chunk.size()
        || (!m_answer.isDone() && m_socket->bytesAvailable() > 0)) {
        queueStep();
    } else if (m_answer.isDone() || m_socketDone) {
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

void EventStream::end()
{
    if (!m_answer.isDone()) {
        m_answer.endOfInput(); // a body that runs to the connection's end is complete
    }
    if (m_answer.isDone()) {
        finish(nullptr); // a text still pending in the parser is dropped
    } else if (m_attempt->refusal) {
        finish(std::make_exception_ptr(*m_attempt->refusal));
    } else if (m_answer.isFailed() && !m_answer.isCutShort()) {
        finish(std::make_exception_ptr(HueError(HueError::InvalidResponse {})));
    } else {
        const QNetworkReply::NetworkError error
            = m_endError == QNetworkReply::NoError ? QNetworkReply::RemoteHostClosedError : m_endError;
        finish(std::make_exception_ptr(TransportError(error)));
    }
}

QThreadPool &EventStream::parsers()
{
    if (!m_parsers) {
        m_parsers = std::make_unique<QThreadPool>();
        m_parsers->setMaxThreadCount(1);
        m_parsers->setExpiryTimeout(-1);
    }
    return *m_parsers;
}

bool EventStream::parseAside()
{
    std::string element = m_parser.largeElement(std::size_t(stepBytes));
    if (element.empty()) {
        return false;
    }
    if (!m_self) {
        m_self = std::make_shared<QPointer<EventStream>>(this);
    }
    m_parsingAside = true;
    // The worker holds its own copy and a handle that only this thread reads, so the stream may go meanwhile.
    parsers().start([element = std::move(element), budget = m_parser.elementBudget(), self = m_self]() mutable {
        const std::size_t size = element.size();
        element.append(jsonReadPadding, ' ');
        auto error = std::make_shared<JSONError>();
        auto tree = std::make_shared<std::optional<JSONValue>>(
            JSONValue::parse(std::string_view(element).substr(0, size), element.size(), budget, error.get()));
        // The trees of the events before this one were freed into this thread's heap: what they left goes back.
        element = std::string();
        releaseReaderMemory();
        // Weighed here too, so the window's thread never walks a large tree.
        auto weights = std::make_shared<std::vector<std::pair<const JSONValue *, std::size_t>>>();
        if (const JSONValue *data = *tree ? (*tree)->find("data") : nullptr) { // the element is one event
            if (const JSONArray *items = data->asArray(); items && !items->empty()) {
                weights->emplace_back(items->data(), heldBytes(*items));
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tree, error, weights, budget] {
                EventStream *stream = *self;
                if (!stream || !stream->m_parsingAside) {
                    return; // the tree goes with the lambda
                }
                stream->m_parsingAside = false;
                std::vector<HueEvent> events;
                stream->m_parser.takeElement(std::move(*tree), *error, budget, events);
                // Only the weight of an event made: the items of any other went with the tree.
                const std::unordered_map<const JSONValue *, std::size_t> byItems(weights->begin(), weights->end());
                for (const HueEvent &event : events) {
                    const auto found = event.data.empty() ? byItems.end() : byItems.find(event.data.data());
                    if (found != byItems.end()) {
                        stream->m_weighed.insert(*found);
                    }
                }
                stream->m_parsed.insert(stream->m_parsed.end(), std::make_move_iterator(events.begin()),
                    std::make_move_iterator(events.end()));
                stream->queueStep();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool EventStream::deliverPart()
{
    if (m_parsed.empty()) {
        return true;
    }
    for (std::size_t handed = 0; handed < partEvents && !m_parsed.empty(); ++handed) {
        std::optional<std::size_t> weighed;
        if (!m_weighed.empty() && !m_parsed.front().data.empty()) {
            if (const auto found = m_weighed.find(m_parsed.front().data.data()); found != m_weighed.end()) {
                weighed = found->second;
                m_weighed.erase(found);
            }
        }
        SharedEvent event = shareEvent(std::move(m_parsed.front()), weighed);
        m_parsed.pop_front();
        if (!m_state->events.push(std::move(event))) {
            // Nobody takes them: what waits is dropped with the stream, and its reader reads everything again.
            const HueError backlog(
                HueError::EventBacklog { .events = m_state->events.size(), .bytes = m_state->events.bytes() });
            m_state->events.clear();
            m_parsed.clear();
            m_weighed.clear();
            finish(std::make_exception_ptr(backlog));
            return false;
        }
    }
    if (m_parsed.empty()) {
        m_parsed = {}; // a long line's part of the deque goes with it
        m_weighed.clear();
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
    if (m_pace) {
        m_pace->stop();
    }
    if (QSslSocket *socket = m_socket) {
        m_socket = nullptr;
        socket->disconnect(this);
        // Closed from the event loop: this may run inside one of the socket's own signals.
        QMetaObject::invokeMethod(
            socket,
            [socket] {
                socket->abort();
                socket->deleteLater();
            },
            Qt::QueuedConnection);
    }
    m_state->waiter->wake();
    emit finished();
}

}
