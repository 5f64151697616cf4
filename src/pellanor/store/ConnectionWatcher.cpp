#include "pellanor/store/ConnectionWatcher.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ResourceBucket.h"

namespace pellanor
{

ConnectionWatcher::ConnectionWatcher(
    BridgeConnection &connection, const std::vector<ResourceType> &types, Aspects aspects, QObject *parent)
    : QObject(parent)
    , m_connection(&connection)
    , m_wait(new QTimer(this))
{
    m_wait->setSingleShot(true);
    m_wait->setTimerType(Qt::PreciseTimer);
    connect(m_wait, &QTimer::timeout, this, &ConnectionWatcher::deliver);
    for (const ResourceType &type : types) {
        // Content, not revision: a full sync that brings back the same resources redraws nothing.
        connect(&connection.bucket(type), &ResourceBucket::rawChanged, this, &ConnectionWatcher::schedule);
    }
    const std::pair<Aspect, void (BridgeConnection::*)()> followed[] = {
        { Aspect::status, &BridgeConnection::statusChanged },
        { Aspect::problem, &BridgeConnection::problemChanged },
        { Aspect::info, &BridgeConnection::infoChanged },
        { Aspect::lastFullSync, &BridgeConnection::lastFullSyncChanged },
        { Aspect::recentErrors, &BridgeConnection::recentErrorsChanged },
        { Aspect::offline, &BridgeConnection::offlineChanged },
    };
    for (const auto &[aspect, signal] : followed) {
        if (aspects.testFlag(aspect)) {
            connect(&connection, signal, this, &ConnectionWatcher::schedule);
        }
    }
}

namespace
{

// Posted behind the repaints a delivery asks for: a widget's update() is posted at low priority, this lower still.
QEvent::Type settledEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

}

void ConnectionWatcher::schedule()
{
    if (std::exchange(m_pending, true) || m_settling) {
        return; // settled() schedules it
    }
    const std::chrono::nanoseconds since(m_sinceDelivery.isValid() ? m_sinceDelivery.nsecsElapsed() : 0);
    if (!m_sinceDelivery.isValid() || since >= m_rest) {
        // Queued behind whatever the loop already holds, so the rest of a burst read in this turn is applied first.
        QMetaObject::invokeMethod(this, &ConnectionWatcher::deliver, Qt::QueuedConnection);
        return;
    }
    m_wait->start(std::chrono::ceil<std::chrono::milliseconds>(m_rest - since));
}

void ConnectionWatcher::deliver()
{
    m_pending = false;
    if (!m_connection) {
        return;
    }
    m_delivery.start();
    const QPointer<ConnectionWatcher> self(this);
    emit changed();
    if (!self) {
        return; // a receiver took the watcher away
    }
    m_settling = true;
    QCoreApplication::postEvent(this, new QEvent(settledEvent()), Qt::LowEventPriority - 1);
}

bool ConnectionWatcher::event(QEvent *event)
{
    if (event->type() == settledEvent()) {
        settled();
        return true;
    }
    return QObject::event(event);
}

void ConnectionWatcher::settled()
{
    m_settling = false;
    // A stream of changes redraws at most once a frame, and its receivers, with their repaints, work at most a
    // fifth of the time.
    m_rest = std::max<std::chrono::nanoseconds>(frame, std::chrono::nanoseconds(m_delivery.nsecsElapsed()) * 4);
    m_sinceDelivery.start();
    if (m_pending) {
        m_pending = false;
        schedule();
    }
}

}
