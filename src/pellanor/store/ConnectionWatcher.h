#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QFlags>
#include <QObject>
#include <QPointer>

#include "pellanor/model/ResourceType.h"

namespace pellanor
{

class BridgeConnection;
struct HueEvent;
class WatcherFrames;

// What a view follows of one connection: the content of some resource types and some of the connection's own
// state. However many of them change while the event loop handles one batch of input, `changed()` comes once,
// on a later turn of the loop, so a view redraws once per burst of events. A change after a quiet frame comes on
// the next turn; while changes stream in, `changed()` comes at most once a frame, and rarer when what a frame
// costs is dear. The watchers of one connection keep one clock: those with news are told in the same turn, so
// their screens repaint in one pass, and that pass with the receivers' work before it takes at most a twentieth
// of the time. What a frame costs counts the repaints it asks for too: widgets paint on a later turn, after
// `changed()` has returned. A change the user made (BridgeConnection::ownChangeApplied) waits for no rest: its frame
// comes as soon as the last one's repaints are done. Main thread only.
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
    // The least time between two frames is this many times what the last one cost: under a storm of changes the
    // screens take a twentieth of the time, the rest is the stream's own and the user's.
    static constexpr int restPerCost = 19;

    // Follows the content of the buckets of `types` (a bucket that does not exist yet is made empty) and the
    // named aspects. The connection may go first; the watcher then stays quiet.
    ConnectionWatcher(BridgeConnection &connection, const std::vector<ResourceType> &types, Aspects aspects = {},
        QObject *parent = nullptr);

    ~ConnectionWatcher() override;

    BridgeConnection *connection() const { return m_connection; }
    // Whether a change now would wait for the rest after the connection's last frame.
    bool isResting() const;
    // Whether a change waits for its frame.
    bool isPending() const { return m_pending; }
    // A content change an event from the bridge brings is followed only when `filter` takes that event, so a view
    // that shows a few resources sleeps through a storm about others. A change no event brings (a sync, the user's
    // own write) is always followed.
    void setEventFilter(std::function<bool(const HueEvent &)> filter) { m_eventFilter = std::move(filter); }

signals:
    void changed();

private:
    friend class WatcherFrames;
    void schedule();
    void contentChanged();

    QPointer<BridgeConnection> m_connection;
    QPointer<WatcherFrames> m_frames;
    bool m_pending = false;
    std::function<bool(const HueEvent &)> m_eventFilter;
};

}

Q_DECLARE_OPERATORS_FOR_FLAGS(pellanor::ConnectionWatcher::Aspects)
