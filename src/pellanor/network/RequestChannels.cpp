#include "pellanor/network/RequestChannels.h"

#include <algorithm>

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include "pellanor/json/JSONValue.h"
#include "pellanor/network/AnswerReader.h"
#include "pellanor/network/BridgeSocket.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/LoopWaiter.h"

namespace pellanor
{

namespace
{

// Past this, an answer's buffer is reserved at the cap at once: grown by doubling, a large answer would be copied,
// its old buffer and the new one held together. The pages of a reservation are only held as they fill.
constexpr qint64 smallAnswerBytes = 1024 * 1024;

// The most of an answer one turn of the event loop reads: what the socket holds at most.
constexpr qint64 readStepBytes = HueClient::readBufferBytes;

}

ExchangeResult::ExchangeResult()
    : waiter(LoopWaiter::make())
{
}

// One request, from the moment it is sent until its answer is handed back.
class RequestChannels::Exchange final : public QObject
{
public:
    Exchange(RequestChannels *owner, Request request)
        : QObject(owner)
        , m_owner(owner)
        , m_request(std::move(request))
        , m_result(std::make_shared<ExchangeResult>())
        , m_budget(owner->m_budget)
    {
        m_idle.setSingleShot(true);
        m_idle.callOnTimeout(this, [this] { timedOut(); });
        m_idle.start(m_request.idleTimeout);
        // A peer that sends a byte now and then keeps the idle timer going for ever; this bounds the whole request.
        m_overall.setSingleShot(true);
        m_overall.callOnTimeout(this, [this] { timedOut(); });
        m_overall.start(m_request.deadline);
    }
    ~Exchange() override { release(); }

    const Request &request() const { return m_request; }
    const std::shared_ptr<ExchangeResult> &result() const { return m_result; }
    AnswerReader &reader() { return m_reader; }
    Channel *channel() const { return m_channel; }
    void setChannel(Channel *channel) { m_channel = channel; }
    bool retried() const { return m_retried; }
    // A kept connection ended before any of the answer came: the request goes out once more on a new one.
    void retry()
    {
        m_retried = true;
        m_reader = AnswerReader(m_request.method == "HEAD");
        m_admitted = false;
        m_channel = nullptr;
    }
    void stillAlive() { m_idle.start(); }

    // The answer's head has come: one that announces more than the cap is refused at once.
    bool admitHead()
    {
        if (m_admitted || m_result->oversized) {
            return m_admitted;
        }
        const std::optional<qint64> length = m_reader.declaredLength();
        if (length && *length > HueClient::maxAnswerBytes) {
            m_result->oversized = true;
            return false;
        }
        if (length && *length > m_result->body.capacity()) {
            m_result->body.reserve(*length);
        }
        m_admitted = true;
        return true;
    }

    // Moves a part of the body in; false, dropping the body, once the answer is past the cap, or would take the
    // answers of its client together past it.
    bool take(QByteArrayView part)
    {
        QByteArray &body = m_result->body;
        const qint64 size = body.size() + part.size();
        const qint64 others = m_budget->held - m_counted;
        if (size > HueClient::maxAnswerBytes || others + size > HueClient::maxAnswerBytes) {
            m_result->oversized = true;
            body = QByteArray();
            release();
            return false;
        }
        if (size > body.capacity()) {
            body.reserve(size > smallAnswerBytes ? HueClient::maxAnswerBytes
                                                 : std::min(smallAnswerBytes, std::max(size, 2 * body.capacity())));
        }
        body.append(part);
        m_budget->held += size - m_counted;
        m_counted = size;
        return true;
    }

    // Ends the request with what it has: its answer, or the failure in `error`.
    void finish(QNetworkReply::NetworkError error)
    {
        if (m_result->done) {
            return;
        }
        m_idle.stop();
        m_overall.stop();
        ExchangeResult &result = *m_result;
        result.done = true;
        result.error = error;
        result.malformed = result.malformed || (m_reader.isFailed() && !m_reader.isCutShort() && !result.oversized);
        if (m_reader.isDone()) {
            result.status = m_reader.status();
            result.headers = m_reader.headers();
        } else {
            result.body = QByteArray();
        }
        release();
        if (result.body.capacity() > result.body.size() + qsizetype(jsonReadPadding)) {
            // A reservation at the cap is given back, but for room the JSON reader may read past the end, so that
            // the answer is read where it lies rather than copied. Shrunk once, where it lies.
            const qsizetype size = result.body.size();
            result.body.resize(size + qsizetype(jsonReadPadding));
            result.body.squeeze();
            result.body.resize(size);
        }
        m_channel = nullptr;
        m_owner->forget(this);
        result.waiter->wake(); // from the event loop, so the caller may drop the client
        deleteLater();
    }

private:
    void timedOut();
    void release()
    {
        m_budget->held -= m_counted;
        m_counted = 0;
    }

    RequestChannels *m_owner;
    Request m_request;
    std::shared_ptr<ExchangeResult> m_result;
    std::shared_ptr<AnswerBudget> m_budget;
    AnswerReader m_reader { m_request.method == "HEAD" };
    Channel *m_channel = nullptr;
    QTimer m_idle;
    QTimer m_overall;
    qint64 m_counted = 0; // of the body, in the budget
    bool m_retried = false;
    bool m_admitted = false; // the head's length was judged
};

// One kept-alive connection.
class RequestChannels::Channel final : public QObject
{
public:
    explicit Channel(RequestChannels *owner)
        : QObject(owner)
        , m_owner(owner)
        , m_socket(new QSslSocket(this))
    {
        // The socket stops reading once a step's worth waits, so one turn never decrypts more than a step (an answer
        // in one-byte chunks comes as a record for each few bytes).
        setUpBridgeSocket(*m_socket, readStepBytes);
        m_owner->m_trust->watch(m_socket, m_attempt, m_owner->m_trust);
        connect(m_socket, &QSslSocket::encrypted, this, [this] { encrypted(); });
        connect(m_socket, &QSslSocket::readyRead, this, [this] { readAnswer(); });
        connect(m_socket, &QSslSocket::bytesWritten, this, [this] {
            if (m_exchange) {
                m_exchange->stillAlive();
            }
        });
        connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // The waits of a quiet check report a timeout; the requests keep their own.
            if (error != QAbstractSocket::SocketTimeoutError) {
                ended(transportCode(error));
            }
        });
        connect(m_socket, &QSslSocket::disconnected, this, [this] { ended(QNetworkReply::RemoteHostClosedError); });
        m_socket->connectToHostEncrypted(m_owner->m_host, m_owner->m_port);
    }

    bool isIdle() const { return m_ready && !m_exchange && !m_gone && !m_ending; }
    bool isBusy() const { return m_exchange != nullptr; }

    // Whether the kept connection is still quiet: whatever has reached it since its last answer ends it.
    bool stillQuiet()
    {
        if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) {
            m_socket->waitForReadyRead(0); // reads what the system holds for it, at once
        }
        return isIdle() && m_socket->bytesAvailable() == 0;
    }

    // Takes a request: at once on a connection that is ready, after its handshake on a new one.
    void carry(Exchange *exchange)
    {
        m_exchange = exchange;
        exchange->setChannel(this);
        if (m_ready) {
            write();
        }
    }

    // The connection goes, ending the request still on it with `error` (a lost connection, unless told).
    void close(std::optional<QNetworkReply::NetworkError> error)
    {
        if (m_gone) {
            return;
        }
        m_gone = true;
        if (Exchange *exchange = m_exchange) {
            error = error.value_or(QNetworkReply::RemoteHostClosedError);
            if (m_attempt->refusal) {
                exchange->result()->refusal = m_attempt->refusal;
            }
            m_exchange = nullptr;
            exchange->finish(*error);
        }
        m_exchange = nullptr;
        m_socket->abort();
        m_owner->drop(this);
    }

    void release(Exchange *exchange)
    {
        if (m_exchange == exchange) {
            m_exchange = nullptr;
        }
    }

private:
    void encrypted()
    {
        if (!m_owner->m_trust->acceptsHandshake(*m_socket, *m_attempt)) {
            close(QNetworkReply::SslHandshakeFailedError);
            return;
        }
        m_ready = true;
        if (m_exchange) {
            write();
        } else {
            m_owner->queueDispatch();
        }
    }

    void write()
    {
        const Request &request = m_exchange->request();
        m_socket->write(requestHead(request.method, request.target, m_owner->m_host, m_owner->m_port, request.fields,
            request.body ? std::optional(request.body->size()) : std::nullopt));
        if (request.body) {
            m_socket->write(*request.body);
        }
        ++m_sent;
    }

    void readAnswer()
    {
        if (m_gone) {
            return;
        }
        if (!m_exchange) {
            close(std::nullopt); // nobody asked for these bytes
            return;
        }
        Exchange *exchange = m_exchange;
        exchange->stillAlive();
        // A step at a time, so that an answer in many small chunks never holds the event loop for long; the socket
        // signals nothing for what it holds already, so the rest is read at the next turn.
        const QByteArray bytes = m_socket->read(readStepBytes);
        if (m_socket->bytesAvailable() > 0 && !m_readQueued) {
            m_readQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_readQueued = false;
                    if (m_socket->bytesAvailable() > 0) {
                        readAnswer();
                    }
                },
                Qt::QueuedConnection);
        }
        AnswerReader &reader = exchange->reader();
        const auto sink = [exchange](QByteArrayView part) { return exchange->admitHead() && exchange->take(part); };
        const qsizetype taken = reader.feed(bytes, sink);
        if (reader.headRead() && !exchange->admitHead()) {
            close(QNetworkReply::NoError); // announced past the cap
            return;
        }
        if (reader.isFailed()) {
            close(QNetworkReply::NoError); // refused for its size or its form; the result says which
            return;
        }
        if (!reader.isDone()) {
            return;
        }
        const bool keep = reader.keepsConnection() && taken == bytes.size() && m_socket->bytesAvailable() == 0;
        m_exchange = nullptr;
        exchange->finish(QNetworkReply::NoError);
        if (keep) {
            m_owner->queueDispatch(); // not from inside the socket's own signal
        } else {
            close(std::nullopt);
        }
    }

    void ended(QNetworkReply::NetworkError error)
    {
        if (m_gone) {
            return;
        }
        Exchange *exchange = m_exchange;
        if (!exchange) {
            close(std::nullopt);
            return;
        }
        m_ending = true; // no request is given to it from here on
        if (error == QNetworkReply::RemoteHostClosedError) {
            // What is still buffered belongs to the answer; then the end may be the end of its body.
            while (m_socket->bytesAvailable() > 0 && !m_gone && m_exchange == exchange) {
                readAnswer();
            }
            if (m_gone || m_exchange != exchange) {
                if (!m_gone) {
                    close(std::nullopt);
                }
                return;
            }
            AnswerReader &reader = exchange->reader();
            reader.endOfInput();
            if (reader.isDone()) {
                m_exchange = nullptr;
                exchange->finish(QNetworkReply::NoError);
                close(std::nullopt);
                return;
            }
            if (m_sent > 1 && !reader.hasStarted() && !exchange->retried()) {
                // The peer closed a kept connection as the request went out: it goes again on a new one.
                m_exchange = nullptr;
                exchange->retry();
                m_owner->m_waiting.push_front(exchange);
                close(std::nullopt);
                return;
            }
        }
        close(error);
    }

    RequestChannels *m_owner;
    QSslSocket *m_socket;
    QPointer<Exchange> m_exchange;
    std::shared_ptr<TrustAttempt> m_attempt = std::make_shared<TrustAttempt>();
    int m_sent = 0; // requests written on this connection
    bool m_ready = false; // encrypted and accepted
    bool m_gone = false;
    bool m_ending = false; // the peer has closed it
    bool m_readQueued = false;
};

void RequestChannels::Exchange::timedOut()
{
    if (Channel *channel = m_channel) {
        channel->release(this);
        channel->close(std::nullopt);
    }
    finish(QNetworkReply::TimeoutError);
}

RequestChannels::RequestChannels(QString host, quint16 port, std::shared_ptr<BridgeTrustEvaluator> trust,
    std::shared_ptr<AnswerBudget> budget, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_port(port)
    , m_trust(std::move(trust))
    , m_budget(std::move(budget))
{
}

RequestChannels::~RequestChannels()
{
    cancelAll();
}

std::shared_ptr<ExchangeResult> RequestChannels::send(Request request)
{
    auto *exchange = new Exchange(this, std::move(request));
    std::shared_ptr<ExchangeResult> result = exchange->result();
    m_waiting.push_back(exchange);
    dispatch();
    return result;
}

void RequestChannels::cancelAll()
{
    const std::deque<Exchange *> waiting = std::exchange(m_waiting, {});
    for (Exchange *exchange : waiting) {
        exchange->finish(QNetworkReply::OperationCanceledError);
    }
    const std::deque<Channel *> channels = m_channels;
    for (Channel *channel : channels) {
        channel->close(QNetworkReply::OperationCanceledError);
    }
}

void RequestChannels::dispatch()
{
    // A connection that closes while being checked calls back here; the loop below picks up from where it is.
    if (m_dispatching) {
        return;
    }
    m_dispatching = true;
    while (!m_waiting.empty()) {
        Channel *idle = nullptr;
        const std::deque<Channel *> channels = m_channels;
        for (Channel *channel : channels) {
            if (channel->isIdle() && channel->stillQuiet()) {
                idle = channel;
                break;
            }
            if (channel->isIdle()) {
                channel->close(std::nullopt);
            }
        }
        if (!idle) {
            if (int(m_channels.size()) >= maxConnections) {
                break; // the first connection that frees takes the next request
            }
            idle = new Channel(this);
            m_channels.push_back(idle);
        }
        Exchange *exchange = m_waiting.front();
        m_waiting.pop_front();
        idle->carry(exchange);
    }
    m_dispatching = false;
}

void RequestChannels::drop(Channel *channel)
{
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
    channel->deleteLater();
    queueDispatch();
}

void RequestChannels::queueDispatch()
{
    QMetaObject::invokeMethod(
        this, [this] { dispatch(); }, Qt::QueuedConnection);
}

void RequestChannels::forget(Exchange *exchange)
{
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), exchange), m_waiting.end());
    if (Channel *channel = exchange->channel()) {
        channel->release(exchange);
    }
}

}
