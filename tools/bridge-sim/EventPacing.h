#pragma once

#include <functional>
#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

class QTimer;

namespace vantrelisk::sim
{

// What the bridge does with its events before they reach the streams. Batching (off by default) sends one message
// a second carrying that second's changes, events of one kind in a row merged into one, as a busy bridge does. A
// hold-back (0 by default) keeps every event back that many milliseconds, so a client meets the answer to its
// write before the event that reports it.
class EventPacing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventPacing)

public:
    static constexpr int batchWindowMs = 1000;

    using Send = std::function<void(const QJsonArray &events)>; // one message of the stream
    explicit EventPacing(Send send, QObject *parent = nullptr);

    bool isBatching() const { return m_batching; }
    void setBatching(bool on); // switching off sends what was gathered
    int holdBackMs() const { return m_holdBackMs; }
    void setHoldBackMs(int ms); // for the events published from now on

    void push(const QJsonObject &event);
    int waitingCount() const { return m_held + int(m_batch.size()); }

    // Consecutive events of one type become one event carrying all their data, in order.
    static QJsonArray merged(const QJsonArray &events);

    // The control port's "batchEvents" {"on"} and "holdEvents" {"ms"}; none for any other command.
    std::optional<QJsonObject> control(const QJsonObject &command);

private:
    void release(const QJsonObject &event);
    void sendBatch();

    Send m_send;
    bool m_batching = false;
    int m_holdBackMs = 0;
    int m_held = 0;
    QJsonArray m_batch;
    QTimer *m_window;
};

}
