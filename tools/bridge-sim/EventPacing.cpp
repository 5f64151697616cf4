#include "bridge-sim/EventPacing.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

EventPacing::EventPacing(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_window(new QTimer(this))
{
    m_window->setSingleShot(true);
    m_window->setInterval(batchWindowMs);
    connect(m_window, &QTimer::timeout, this, [this] { sendBatch(); });
}

void EventPacing::setBatching(bool on)
{
    m_batching = on;
    if (!on) {
        m_window->stop();
        sendBatch();
    }
}

void EventPacing::setHoldBackMs(int ms)
{
    m_holdBackMs = std::max(ms, 0);
}

void EventPacing::push(const QJsonObject &event)
{
    if (m_holdBackMs <= 0) {
        release(event);
        return;
    }
    ++m_held;
    // Timers of one length fire in the order they were started, so held events keep their order.
    QTimer::singleShot(m_holdBackMs, this, [this, event] {
        --m_held;
        release(event);
    });
}

void EventPacing::release(const QJsonObject &event)
{
    if (!m_batching) {
        m_send(QJsonArray { event });
        return;
    }
    m_batch.append(event);
    if (!m_window->isActive()) {
        m_window->start(); // the second that this change opens
    }
}

void EventPacing::sendBatch()
{
    if (m_batch.isEmpty()) {
        return;
    }
    const QJsonArray batch = merged(m_batch);
    m_batch = {};
    m_send(batch);
}

QJsonArray EventPacing::merged(const QJsonArray &events)
{
    QJsonArray out;
    for (const QJsonValue &value : events) {
        const QJsonObject event = value.toObject();
        if (!out.isEmpty()) {
            QJsonObject last = out.last().toObject();
            if (last.value(u"type"_s) == event.value(u"type"_s)) {
                QJsonArray data = last.value(u"data"_s).toArray();
                for (const QJsonValue &item : event.value(u"data"_s).toArray()) {
                    data.append(item);
                }
                last.insert(u"data"_s, data);
                out.replace(out.size() - 1, last);
                continue;
            }
        }
        out.append(event);
    }
    return out;
}

std::optional<QJsonObject> EventPacing::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    if (name == u"batchEvents"_s) {
        setBatching(command.value(u"on"_s).toBool(true));
    } else if (name == u"holdEvents"_s) {
        setHoldBackMs(command.value(u"ms"_s).toInt());
    } else {
        return std::nullopt;
    }
    return QJsonObject { { u"ok"_s, true }, { u"batching"_s, m_batching }, { u"holdBackMs"_s, m_holdBackMs } };
}

}
