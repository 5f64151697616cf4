#pragma once

#include <map>
#include <memory>
#include <string>

#include <QString>

#include "features/sensors/history/SensorHistoryRecorder.h"
#include "shell/SensorHistoryService.h"

namespace pellanor
{
class AppSupport;
}

namespace vantrelisk
{

// The recorders of the program's bridges, one per bridge id, and the history files they write, one per path for
// the whole run. Main thread only.
class SensorHistoryRecorders final : public SensorHistoryService
{
public:
    SensorHistoryRecorders(
        const pellanor::AppSupport &support, pellanor::Clock &clock, SensorHistoryRecorder::WallClock now = {});
    ~SensorHistoryRecorders() override;

    void ensureRecorder(pellanor::BridgeConnection &connection) override;
    void stop(const std::string &bridgeID) override;
    SensorHistoryRecorder *recorder(const std::string &bridgeID) override;

    QString historyPath(const std::string &bridgeID) const;

    // Recorders started from now on follow their bridges at once but leave their files unread until
    // releaseLoads(), so that reading a large history does not compete with drawing the first window.
    void holdLoads() { m_held = true; }
    void releaseLoads();

private:
    std::shared_ptr<SysHistoryFile> fileFor(const std::string &bridgeID);

    const pellanor::AppSupport &m_support;
    pellanor::Clock &m_clock;
    SensorHistoryRecorder::WallClock m_now;
    bool m_held = false;
    // Declared before the recorders, so that a recorder's last batch reaches its file before the file's thread
    // ends.
    std::map<QString, std::shared_ptr<SysHistoryFile>> m_files;
    std::map<std::string, std::unique_ptr<SensorHistoryRecorder>> m_recorders;
};

}
