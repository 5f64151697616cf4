#include "pellanor/store/ConnectionWatcher.h"

#include <utility>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ResourceBucket.h"

namespace pellanor
{

ConnectionWatcher::ConnectionWatcher(
    BridgeConnection &connection, const std::vector<ResourceType> &types, Aspects aspects, QObject *parent)
    : QObject(parent)
    , m_connection(&connection)
{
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

void ConnectionWatcher::schedule()
{
    if (std::exchange(m_pending, true)) {
        return;
    }
    // Queued behind whatever the loop already holds, so the rest of a burst read in this turn is applied first.
    QMetaObject::invokeMethod(this, &ConnectionWatcher::deliver, Qt::QueuedConnection);
}

void ConnectionWatcher::deliver()
{
    m_pending = false;
    if (m_connection) {
        emit changed();
    }
}

}
