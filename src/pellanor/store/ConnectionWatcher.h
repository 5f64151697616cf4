#pragma once

#include <chrono>
#include <vector>

#include <QElapsedTimer>
#include <QFlags>
#include <QObject>
#include <QPointer>

#include "pellanor/model/ResourceType.h"

class QTimer;

namespace pellanor
{

class BridgeConnection;

// What a view follows of one connection: the content of some resource types and some of the connection's own
// state. However many of them change while the event loop handles one batch of input, `changed()` comes once,
// on a later turn of the loop, so a view redraws once per burst of events. A change after a quiet frame comes on
// the next turn; while changes stream in, `changed()` comes at most once a frame (and, when its receivers take
// long, rarer, so that redrawing never takes more than a fifth of the time). What a delivery costs counts the
// repaints it asks for too: widgets paint on a later turn, after `changed()` has returned. Main thread only.
class ConnectionWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionWatcher)

public:
    // The connection's own state, by the signal that reports it.
    enum class Aspect
    {
        status = 0x01, // statusChanged
        problem = 0x02, // problemChanged
        info = 0x04, // infoChanged
        lastFullSync = 0x08, // lastFullSyncChanged
        recentErrors = 0x10, // recentErrorsChanged
        offline = 0x20, // offlineChanged
    };
    Q_DECLARE_FLAGS(Aspects, Aspect)

    static constexpr std::chrono::milliseconds frame { 16 };

    // Follows the content of the buckets of `types` (a bucket that does not exist yet is made empty) and the
    // named aspects. The connection may go first; the watcher then stays quiet.
    ConnectionWatcher(BridgeConnection &connection, const std::vector<ResourceType> &types, Aspects aspects = {},
        QObject *parent = nullptr);

    BridgeConnection *connection() const { return m_connection; }

signals:
    void changed();

protected:
    bool event(QEvent *event) override;

private:
    void schedule();
    void deliver();
    void settled();

    QPointer<BridgeConnection> m_connection;
    bool m_pending = false;
    QTimer *m_wait;
    QElapsedTimer m_delivery; // started at the start of the last delivery, running until what it asked for is done
    bool m_settling = false; // the delivery's repaints are still queued
    QElapsedTimer m_sinceDelivery; // started once the last delivery and its repaints were done
    std::chrono::nanoseconds m_rest { 0 }; // how long after it the next may come
};

}

Q_DECLARE_OPERATORS_FOR_FLAGS(pellanor::ConnectionWatcher::Aspects)
