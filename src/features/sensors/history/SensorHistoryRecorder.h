#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include "features/sensors/history/SysHistoryFile.h"
#include "features/sensors/history/SensorSample.h"

namespace pellanor
{
class BridgeConnection;
class Clock;
class EventSubscription;
}

namespace vantrelisk
{

// The keeper of one bridge's sensor history: loads the history file once, records the bridge's current readings
// (again every 120 s) and its events, keeps 30 days in memory, one time-ordered series per resource and kind, and
// writes new samples to the file in batches 3 s after the first. Main thread only.
class SensorHistoryRecorder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SensorHistoryRecorder)

public:
    // Seconds since 1970, UTC.
    using WallClock = std::function<double()>;
    static constexpr double flushDelay = 3;
    static constexpr double reseedInterval = 120;
    // How long the re-seed's wait looks away from the system clock at most.
    static constexpr double reseedLook = 5;
    static constexpr std::chrono::milliseconds quitWait { 2000 };

    SensorHistoryRecorder(pellanor::BridgeConnection &bridge, std::shared_ptr<SysHistoryFile> file,
        pellanor::Clock &clock, WallClock now, QObject *parent = nullptr);
    ~SensorHistoryRecorder() override;

    // Follows the events at once (they wait until the history is in memory), reads the file off the main thread
    // (at once, or at readFile() when `readNow` is false), then takes the events that waited and seeds from the store.
    void start(bool readNow = true);
    // Begins reading the file of a started recorder; once per start.
    void readFile();
    // Ends the re-seeds and the event feed, drops the delayed flush and hands the pending batch to the file.
    void stop();

    const std::string &bridgeID() const { return m_bridgeID; }
    double retentionDays() const { return 30; }
    bool isLoaded() const { return m_loaded; }
    const SensorSeriesMap &series() const { return m_series; }
    std::int64_t totalSamples() const { return m_total; }
    double startedAt() const { return m_startedAt; }
    const QString &filePath() const { return m_file->path(); }
    double now() const { return m_now(); }

    // The series from the sample in force at `since` (the last one before it) to the newest; all without `since`.
    std::span<const SysHistoryPoint> samples(
        std::string_view resourceID, SysHistorySample::Kind kind, std::optional<double> since = std::nullopt) const;

    void seedFromStore();
    // Adds a sample unless it repeats the value in force; false when it was dropped.
    bool record(const SysHistorySample &sample);
    // Forgets everything at once, deletes the file, then records the current readings again.
    void clearHistory();
    // Every sample as history-file lines, oldest first.
    QByteArray exportJSONLines() const;

    // The lines the file holds, as far as this recorder knows (what it loaded, then what it handed over).
    std::size_t fileLines() const { return m_fileLines; }

signals:
    void historyChanged();
    void loadedChanged();

private:
    void ingestLoaded(SysHistoryFile::Loaded loaded);
    void listen();
    void takeEvents();
    void recordEvents();
    void enqueue(const SensorSeries &series, const SysHistoryPoint &point);
    void flush();
    void scheduleReseed();
    void awaitReseed();
    void compactIfWasteful();
    void appendAtQuit();
    double cutoff() const { return m_now() - retentionDays() * 86400; }

    std::string m_bridgeID;
    QPointer<pellanor::BridgeConnection> m_bridge;
    std::shared_ptr<SysHistoryFile> m_file;
    pellanor::Clock &m_clock;
    WallClock m_now;
    bool m_loaded = false;
    bool m_running = false;
    bool m_reading = false;
    // Cleared before the file was in memory: what its reading brings back is gone too.
    bool m_clearedBeforeLoad = false;
    SensorSeriesMap m_series;
    std::int64_t m_total = 0;
    double m_startedAt = 0;
    // Recorded, not yet handed to the file: each names its series, whose node stays put until the series goes
    // (clearing drops these first), so recording copies no resource id.
    struct Pending
    {
        const SensorSeries *series;
        double t;
        double v;
    };
    std::vector<Pending> m_pending;
    std::vector<SysHistorySample> takePending();
    bool m_flushScheduled = false;
    // Raised by stop(): wake-ups and results of the run before find it changed and do nothing.
    std::uint64_t m_generation = 0;
    QMetaObject::Connection m_quit;
    std::unique_ptr<pellanor::EventSubscription> m_events;
    std::size_t m_fileLines = 0;
    double m_nextReseed = 0;
    std::string m_key; // reused by record()
};

}
