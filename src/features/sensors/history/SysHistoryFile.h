#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QString>

#include "features/sensors/history/SensorSample.h"

class QObject;

namespace vantrelisk
{

// One series of a bridge's history: the resource and kind, and its points oldest first.
struct SensorSeries
{
    std::string resource;
    SysHistorySample::Kind kind = SysHistorySample::Kind::temperature;
    std::vector<SysHistoryPoint> points;
};

struct SensorSeriesHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view> {}(key); }
};

// Series by their key (sensorSeriesKey), looked up by string_view without a copy.
using SensorSeriesMap = std::unordered_map<std::string, SensorSeries, SensorSeriesHash, std::equal_to<>>;

// The history file of one bridge and the one thread that reads and writes it, in the order the work was handed
// over; every write also takes the file's lock. Made once per path for the whole run, so a recorder started again
// for the same bridge shares the thread and the lock of the one before and never adds a second writer.
class SysHistoryFile final
{
public:
    // A file this large is kept aside unread: it cannot be 30 days of any home.
    static constexpr qint64 maxFileBytes = 256LL * 1024 * 1024;

    struct Loaded
    {
        SensorSeriesMap series; // each sorted by time, equal times in file order
        std::size_t samples = 0;
        std::size_t lines = 0; // the lines the file holds after the load (after a compaction, the kept ones)
        std::size_t undecodable = 0; // of those, the ones that do not read here (kept aside before they go)
    };

    struct Parsed
    {
        SensorSeriesMap series; // each sorted by time, equal times in file order
        std::size_t lines = 0; // not empty
        std::size_t kept = 0;
        std::size_t dropped = 0; // older than `since`, or not a sample
        std::size_t undecodable = 0;
    };
    // The samples of a file's bytes at or after `since`; `padding` bytes past the end may be read.
    static Parsed parse(std::string_view bytes, std::size_t padding, double since);

    explicit SysHistoryFile(QString path);
    ~SysHistoryFile(); // runs what was handed over, then ends the thread
    SysHistoryFile(const SysHistoryFile &) = delete;
    SysHistoryFile &operator=(const SysHistoryFile &) = delete;

    const QString &path() const { return m_path; }
    QString asidePath() const { return m_path + QStringLiteral(".bad"); }

    // Runs `work` on the file's thread after everything handed over before it.
    void post(std::function<void()> work);
    // Runs `work` on the thread, then `done` on the main thread with its result, unless `context` has gone.
    template <class Result>
    void post(std::function<Result()> work, QObject *context, std::function<void(Result)> done);

    // These run on the file's thread (or, in tests, on the calling thread).
    Loaded load(double since) const;
    // One checked write at the end; a file whose last line was torn gets a line feed first. A failed write is
    // undone so no partial line stays. False when nothing was written.
    bool append(const std::vector<SysHistorySample> &samples) const;
    // The append at quit, from the main thread: queued behind what the thread still has to do (a rewrite queued
    // before it would otherwise replace the file without this batch), waited for at most `bound`. False when it
    // has not run by then; it then runs before the file's thread ends.
    bool appendWaiting(std::vector<SysHistorySample> samples, std::chrono::milliseconds bound);
    bool rewrite(const SensorSeriesMap &series) const;
    // The rewrite from memory that drops what the file holds beyond `series`. While the file holds undecodable
    // lines (as this thread last read or left it) it is copied aside first (an older copy goes only once the new one
    // is whole), and without a good copy nothing is rewritten. When it does not happen, `pending` (the batch
    // `series` holds that the file lacks) is appended.
    bool compact(const SensorSeriesMap &series, const std::vector<SysHistorySample> &pending) const;
    // Deletes the file and any copy kept aside.
    void clear() const;

    // The lines of the samples of all series, oldest first (stable for equal times).
    static std::string linesByTime(const SensorSeriesMap &series);

private:
    bool appendLocked(const std::vector<SysHistorySample> &samples) const;
    bool writeWhole(const std::string &bytes) const;
    bool keepAside(bool move) const;
    void run();

    QString m_path;
    // The lines of the file that do not read here, as the last load found them and no rewrite has dropped yet.
    // Counted on the file's thread, which runs the loads and rewrites in order, so a second compaction handed over
    // before the first was answered does not take the file it left for one still holding them.
    mutable std::size_t m_undecodable = 0;
    mutable std::mutex m_lock;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_ending = false;
    std::thread m_thread;
};

// The file name of a bridge's history: the id when it is 16 hex digits, else a digest of it, so that no id can
// name a path outside the history folder.
QString sensorHistoryFileName(const std::string &bridgeID);

}

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

template <class Result>
void vantrelisk::SysHistoryFile::post(std::function<Result()> work, QObject *context, std::function<void(Result)> done)
{
    // The result goes through the application object, which lives as long as the loop; the context is looked at
    // only there, on the main thread.
    QPointer<QObject> guard(context);
    post([work = std::move(work), guard, done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [guard, done = std::move(done), result] {
                    if (guard) {
                        done(std::move(*result));
                    }
                },
                Qt::QueuedConnection);
        }
    });
}
