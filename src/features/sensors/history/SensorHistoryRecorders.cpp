#include "features/sensors/history/SensorHistoryRecorders.h"

#include <QDateTime>
#include <QDir>

#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SensorHistoryRecorders::SensorHistoryRecorders(
    const pellanor::AppSupport &support, pellanor::Clock &clock, SensorHistoryRecorder::WallClock now)
    : m_support(support)
    , m_clock(clock)
    , m_now(now ? std::move(now) : [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
}

SensorHistoryRecorders::~SensorHistoryRecorders()
{
    m_recorders.clear(); // their last batches go to the files, whose threads then write them and end
}

QString SensorHistoryRecorders::historyPath(const std::string &bridgeID) const
{
    return QDir(m_support.folder(u"history"_s)).filePath(sensorHistoryFileName(bridgeID));
}

std::shared_ptr<SysHistoryFile> SensorHistoryRecorders::fileFor(const std::string &bridgeID)
{
    const QString path = historyPath(bridgeID);
    std::shared_ptr<SysHistoryFile> &file = m_files[path];
    if (!file) {
        file = std::make_shared<SysHistoryFile>(path);
    }
    return file;
}

void SensorHistoryRecorders::ensureRecorder(pellanor::BridgeConnection &connection)
{
    std::unique_ptr<SensorHistoryRecorder> &slot = m_recorders[connection.id()];
    if (slot) {
        return;
    }
    slot = std::make_unique<SensorHistoryRecorder>(connection, fileFor(connection.id()), m_clock, m_now);
    slot->start(!m_held);
}

void SensorHistoryRecorders::releaseLoads()
{
    m_held = false;
    for (const auto &[id, recorder] : m_recorders) {
        recorder->readFile();
    }
}

void SensorHistoryRecorders::stop(const std::string &bridgeID)
{
    const auto found = m_recorders.find(bridgeID);
    if (found == m_recorders.end()) {
        return;
    }
    std::unique_ptr<SensorHistoryRecorder> recorder = std::move(found->second);
    m_recorders.erase(found);
    recorder->stop();
}

SensorHistoryRecorder *SensorHistoryRecorders::recorder(const std::string &bridgeID)
{
    const auto found = m_recorders.find(bridgeID);
    return found == m_recorders.end() ? nullptr : found->second.get();
}

}
