#include "pellanor/store/ConnectionWatcher.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ResourceBucket.h"

namespace pellanor
{

namespace
{

// Posted behind the repaints a frame asks for: a widget's update() is posted at low priority, this lower still.
QEvent::Type settledEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

}

// The one clock of a connection's watchers, a child of the connection made by its first watcher. It has no
// meta-object of its own: a watcher finds it among the connection's children by its type.
class WatcherFrames final : public QObject
{
public:
    static WatcherFrames &of(BridgeConnection &connection)
    {
        for (QObject *child : connection.children()) {
            if (auto *frames = dynamic_cast<WatcherFrames *>(child)) {
                return *frames;
            }
        }
        return *new WatcherFrames(connection);
    }

    void join(ConnectionWatcher *watcher) { m_watchers.push_back(watcher); }
    void leave(ConnectionWatcher *watcher) { std::erase(m_watchers, watcher); }
    void request();
    // The user's own change waits for no rest: the frame asked for comes as soon as the last one's repaints are
    // done.
    void hurry();
    bool isResting() const
    {
        return m_settling
            || (m_sinceDelivery.isValid() && std::chrono::nanoseconds(m_sinceDelivery.nsecsElapsed()) < m_rest);
    }

protected:
    bool event(QEvent *event) override;

private:
    explicit WatcherFrames(BridgeConnection &connection);
    void deliver();
    void settled();

    std::vector<ConnectionWatcher *> m_watchers; // in the order they were made
    bool m_requested = false;
    bool m_hurried = false; // the requested frame holds the user's own change
    QTimer *m_wait;
    QElapsedTimer m_delivery; // started at the start of the last frame, running until what it asked for is done
    bool m_delivering = false;
    bool m_settling = false; // the frame's repaints are still queued
    QElapsedTimer m_sinceDelivery; // started once the last frame and its repaints were done
    std::chrono::nanoseconds m_rest { 0 }; // how long after it the next may come
};

WatcherFrames::WatcherFrames(BridgeConnection &connection)
    : QObject(&connection)
    , m_wait(new QTimer(this))
{
    m_wait->setSingleShot(true);
    m_wait->setTimerType(Qt::PreciseTimer);
    connect(m_wait, &QTimer::timeout, this, &WatcherFrames::deliver);
    connect(&connection, &BridgeConnection::ownChangeApplied, this, &WatcherFrames::hurry);
}

void WatcherFrames::hurry()
{
    if (!m_requested || m_hurried) {
        return; // no watcher follows what changed, or the frame is already on its way
    }
    m_hurried = true;
    if (m_delivering || m_settling || !m_wait->isActive()) {
        return; // settled() asks at once, or the frame is queued already
    }
    m_wait->stop();
    QMetaObject::invokeMethod(this, &WatcherFrames::deliver, Qt::QueuedConnection);
}

void WatcherFrames::request()
{
    if (std::exchange(m_requested, true) || m_delivering || m_settling) {
        return; // settled() asks again
    }
    const std::chrono::nanoseconds since(m_sinceDelivery.isValid() ? m_sinceDelivery.nsecsElapsed() : 0);
    if (!m_sinceDelivery.isValid() || since >= m_rest || m_hurried) {
        // Queued behind whatever the loop already holds, so the rest of a burst read in this turn is applied first.
        QMetaObject::invokeMethod(this, &WatcherFrames::deliver, Qt::QueuedConnection);
        return;
    }
    m_wait->start(std::chrono::ceil<std::chrono::milliseconds>(m_rest - since));
}

void WatcherFrames::deliver()
{
    if (!std::exchange(m_requested, false)) {
        return;
    }
    m_hurried = false;
    m_wait->stop(); // a hurried frame may overtake the wait
    m_delivery.start();
    // A receiver may make or delete watchers, this clock's among them.
    std::vector<QPointer<ConnectionWatcher>> told(m_watchers.begin(), m_watchers.end());
    const QPointer<WatcherFrames> self(this);
    m_delivering = true;
    for (const QPointer<ConnectionWatcher> &watcher : told) {
        if (watcher && std::exchange(watcher->m_pending, false)) {
            emit watcher->changed();
            if (!self) {
                return;
            }
        }
    }
    m_delivering = false;
    m_settling = true;
    QCoreApplication::postEvent(this, new QEvent(settledEvent()), Qt::LowEventPriority - 1);
}

bool WatcherFrames::event(QEvent *event)
{
    if (event->type() == settledEvent()) {
        settled();
        return true;
    }
    return QObject::event(event);
}

void WatcherFrames::settled()
{
    m_settling = false;
    // A stream of changes redraws at most once a frame, and the receivers, with their repaints, work at most a
    // twentieth of the time: the rest is the stream's own, and other work's.
    m_rest = std::max<std::chrono::nanoseconds>(
        ConnectionWatcher::frame, std::chrono::nanoseconds(m_delivery.nsecsElapsed()) * ConnectionWatcher::restPerCost);
    m_sinceDelivery.start();
    if (std::exchange(m_requested, false)) {
        request();
    }
}

ConnectionWatcher::ConnectionWatcher(
    BridgeConnection &connection, const std::vector<ResourceType> &types, Aspects aspects, QObject *parent)
    : QObject(parent)
    , m_connection(&connection)
    , m_frames(&WatcherFrames::of(connection))
{
    m_frames->join(this);
    for (const ResourceType &type : types) {
        // Content, not revision: a full sync that brings back the same resources redraws nothing.
        connect(&connection.bucket(type), &ResourceBucket::rawChanged, this, &ConnectionWatcher::contentChanged);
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

ConnectionWatcher::~ConnectionWatcher()
{
    if (m_frames) {
        m_frames->leave(this);
    }
}

bool ConnectionWatcher::isResting() const
{
    return m_frames && m_frames->isResting();
}

void ConnectionWatcher::contentChanged()
{
    if (m_eventFilter && !m_pending && m_connection) {
        if (const HueEvent *event = m_connection->eventBeingApplied(); event && !m_eventFilter(*event)) {
            return;
        }
    }
    schedule();
}

void ConnectionWatcher::schedule()
{
    m_pending = true;
    if (m_frames) {
        m_frames->request();
    }
}

}
