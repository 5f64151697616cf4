#include "app/MemoryRelief.h"

#include <QTimer>

#include "pellanor/store/BridgeConnection.h"
#include "platform/FreedMemory.h"
#include "shell/AppModel.h"

namespace vantrelisk
{

MemoryRelief::MemoryRelief(AppModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(&model, &AppModel::connectionsChanged, this, &MemoryRelief::follow);
    follow();
}

void MemoryRelief::follow()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watching)) {
        disconnect(connection);
    }
    m_watching.clear();
    for (pellanor::BridgeConnection *connection : m_model.connections()) {
        m_watching << connect(
            connection, &pellanor::BridgeConnection::lastFullSyncChanged, this, &MemoryRelief::schedule);
    }
}

void MemoryRelief::schedule()
{
    if (m_pending) {
        return;
    }
    m_pending = true;
    // A moment later: the sync's own buffers and the views' scratch for the new state have gone by then.
    QTimer::singleShot(settleTime, this, [this] {
        m_pending = false;
        ++m_releases;
        releaseFreedMemory();
    });
}

}
