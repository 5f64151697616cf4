#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include "pellanor/network/HueError.h"

namespace pellanor
{

class BridgeTrustEvaluator;
class LoopWaiter;
struct AnswerBudget;

// What one request ended with, once `done`.
struct ExchangeResult
{
    ExchangeResult();

    bool done = false;
    bool oversized = false; // past the cap, alone or with the client's other answers
    bool malformed = false; // the head, or the framing of the body, could not be read soundly
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    std::optional<HueError> refusal; // the certificate refusal that ended the connection
    std::optional<int> status;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::shared_ptr<LoopWaiter> waiter; // woken from the event loop once done
};

// HTTP is framed here rather than by Qt's network manager for three reasons. The read buffers are bounded: an
// answer past the cap is refused as it arrives, and each connection holds at most one read buffer, so a peer that
// sends faster is slowed by TCP instead of held in memory. Stale answers are refused: a kept connection that
// receives bytes nobody asked for is dropped, so they never reach a later request as its answer. And there are
// fewer wake-ups: a turn of the event loop reads at most a step of an answer (measured against the manager).
//
// The kept-alive HTTPS connections of one client to its bridge, each carrying one request at a time. A connection
// is kept only while it is quiet between requests: bytes that reach it with no request waiting on it, or that
// follow an answer's end, end it, so nothing a peer sends unasked is read as a later answer. Every connection's
// certificate is judged by the client's trust evaluator before a request goes out on it. A request that finds
// every connection busy waits for the first that frees.
class RequestChannels final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestChannels)

public:
    static constexpr int maxConnections = 6;

    struct Request
    {
        QByteArray method;
        QByteArray target; // the path and query, encoded
        QList<std::pair<QByteArray, QByteArray>> fields;
        std::optional<QByteArray> body;
        std::chrono::milliseconds idleTimeout;
        std::chrono::milliseconds deadline;
    };

    RequestChannels(QString host, quint16 port, std::shared_ptr<BridgeTrustEvaluator> trust,
        std::shared_ptr<AnswerBudget> budget, QObject *parent = nullptr);
    ~RequestChannels() override;

    std::shared_ptr<ExchangeResult> send(Request request);
    // Ends every request as cancelled and closes every connection.
    void cancelAll();

    int openConnections() const { return int(m_channels.size()); }

private:
    class Channel;
    class Exchange;
    friend class Channel;
    friend class Exchange;

    void dispatch();
    void queueDispatch();
    void drop(Channel *channel);
    void forget(Exchange *exchange);

    QString m_host;
    quint16 m_port;
    std::shared_ptr<BridgeTrustEvaluator> m_trust;
    std::shared_ptr<AnswerBudget> m_budget;
    std::deque<Exchange *> m_waiting;
    std::deque<Channel *> m_channels;
    bool m_dispatching = false;
};

}
