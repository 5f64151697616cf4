#include "features/sensors/history/SensorHistoryRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QCoreApplication>

#include "pellanor/core/Clock.h"
#include "pellanor/model/ResourceType.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

namespace
{

pellanor::Clock::Duration seconds(double value)
{
    return std::chrono::duration_cast<pellanor::Clock::Duration>(std::chrono::duration<double>(value));
}

}

SensorHistoryRecorder::SensorHistoryRecorder(pellanor::BridgeConnection &bridge,
    std::shared_ptr<SysHistoryFile> file, pellanor::Clock &clock, WallClock now, QObject *parent)
    : QObject(parent)
    , m_bridgeID(bridge.id())
    , m_bridge(&bridge)
    , m_file(std::move(file))
    , m_clock(clock)
    , m_now(std::move(now))
    , m_startedAt(m_now())
{
}

SensorHistoryRecorder::~SensorHistoryRecorder()
{
    if (m_running) {
        stop();
    }
}

void SensorHistoryRecorder::start(bool readNow)
{
    if (m_running) {
        return;
    }
    m_running = true;
    ++m_generation;
    m_reading = false;
    m_clearedBeforeLoad = false;
    if (m_loaded) {
        m_loaded = false; // a fresh start reads the file again
        emit loadedChanged();
    }
    m_startedAt = m_now();
    listen();
    scheduleReseed();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_quit = connect(app, &QCoreApplication::aboutToQuit, this, &SensorHistoryRecorder::appendAtQuit);
    }
    if (readNow) {
        readFile();
    }
}

void SensorHistoryRecorder::readFile()
{
    if (!m_running || m_reading) {
        return;
    }
    m_reading = true;
    const std::uint64_t generation = m_generation;
    const double since = cutoff();
    SysHistoryFile *file = m_file.get(); // the file runs what it was handed before it goes
    m_file->post<SysHistoryFile::Loaded>([file, since] { return file->load(since); }, this,
        [this, generation](SysHistoryFile::Loaded loaded) {
            if (generation != m_generation) {
                return;
            }
            if (m_clearedBeforeLoad) {
                loaded = {};
            }
            ingestLoaded(std::move(loaded));
            takeEvents(); // those that came while the file was read, older than the store's current readings
            seedFromStore();
        });
}

void SensorHistoryRecorder::stop()
{
    recordEvents(); // also those still waiting for the file to be read: they go out with this batch
    m_running = false;
    m_reading = false;
    ++m_generation;
    m_events.reset();
    disconnect(m_quit);
    m_flushScheduled = false;
    flush();
}

void SensorHistoryRecorder::scheduleReseed()
{
    m_nextReseed = m_now() + reseedInterval;
    awaitReseed();
}

void SensorHistoryRecorder::awaitReseed()
{
    // Due by the system clock: a timer's wait stands still while the computer sleeps, so it only looks now and then.
    const std::uint64_t generation = m_generation;
    const double left = std::clamp(m_nextReseed - m_now(), 0.0, reseedLook);
    m_clock.callAt(m_clock.now() + std::chrono::duration_cast<pellanor::Clock::Duration>(std::chrono::duration<double>(left)),
        this, [this, generation] {
            if (generation != m_generation) {
                return;
            }
            if (m_now() < m_nextReseed) {
                awaitReseed();
                return;
            }
            seedFromStore();
            compactIfWasteful();
            scheduleReseed();
        });
}

void SensorHistoryRecorder::ingestLoaded(SysHistoryFile::Loaded loaded)
{
    // Recorded while the file was read and not written yet (see enqueue): they join the loaded series at their
    // place and go out with the next batch.
    const std::vector<SysHistorySample> early = takePending();
    m_series = std::move(loaded.series);
    m_total = static_cast<std::int64_t>(loaded.samples);
    m_fileLines = loaded.lines;
    m_loaded = true;
    for (const SysHistorySample &sample : early) {
        record(sample);
    }
    emit loadedChanged();
    emit historyChanged();
}

void SensorHistoryRecorder::seedFromStore()
{
    if (!m_bridge || !m_loaded) {
        return;
    }
    const double fallback = m_now();
    for (const std::string_view type : recordedSensorTypes()) {
        const pellanor::ResourceBucket &bucket = m_bridge->bucket(pellanor::ResourceType::fromRawValue(type));
        for (const auto &[id, object] : bucket.raw()) {
            if (const auto sample = extractSensorSample(object, fallback)) {
                record(*sample);
            }
        }
    }
}

void SensorHistoryRecorder::listen()
{
    if (!m_bridge) {
        return;
    }
    m_events = m_bridge->events();
    connect(m_events.get(), &pellanor::EventSubscription::eventsAvailable, this, &SensorHistoryRecorder::takeEvents);
    takeEvents();
}

void SensorHistoryRecorder::takeEvents()
{
    if (m_loaded) {
        recordEvents();
    } // else they wait in the subscription until the history is in memory
}

void SensorHistoryRecorder::recordEvents()
{
    if (!m_events) {
        return;
    }
    for (const pellanor::SharedEvent &event : m_events->takeAvailable()) {
        const double fallback = static_cast<double>(event->creationTime.time_since_epoch().count()) / 1000.0;
        for (const pellanor::JSONValue &item : event->data) {
            if (const auto sample = extractSensorSample(item, fallback)) {
                record(*sample);
            }
        }
    }
}

std::span<const SysHistoryPoint> SensorHistoryRecorder::samples(
    std::string_view resourceID, SysHistorySample::Kind kind, std::optional<double> since) const
{
    std::string key = sensorSeriesKey(resourceID, kind);
    const auto found = m_series.find(std::string_view(key));
    if (found == m_series.end()) {
        return {};
    }
    const std::vector<SysHistoryPoint> &points = found->second.points;
    if (!since || points.empty()) {
        return points;
    }
    const auto first = std::lower_bound(
        points.begin(), points.end(), *since, [](const SysHistoryPoint &point, double time) { return point.t < time; });
    if (first == points.end()) {
        return std::span(points).last(1);
    }
    const auto index = static_cast<std::size_t>(first - points.begin());
    return std::span(points).subspan(std::max<std::size_t>(index, 1) - 1);
}

bool SensorHistoryRecorder::record(const SysHistorySample &sample)
{
    using Kind = SysHistorySample::Kind;
    if (!std::isfinite(sample.t) || !std::isfinite(sample.v)) {
        return false;
    }
    m_key.assign(sample.r).push_back('|');
    m_key.append(SysHistorySample::storedString(sample.k));
    auto found = m_series.find(std::string_view(m_key));
    if (found == m_series.end()) {
        found = m_series.emplace(m_key, SensorSeries { .resource = sample.r, .kind = sample.k, .points = {} }).first;
    }
    std::vector<SysHistoryPoint> &points = found->second.points;
    const SysHistoryPoint point { .t = sample.t, .v = sample.v };
    if (!points.empty()) {
        const SysHistoryPoint &newest = points.back();
        if (sample.k == Kind::motion) {
            if ((newest.v == sample.v && std::abs(newest.t - sample.t) < 1.5) || (newest.v == 0 && sample.v == 0)) {
                return false;
            }
        } else if (newest.v == sample.v) {
            return false;
        }
        if (sample.t < newest.t - 0.001) {
            const bool seen = std::any_of(points.begin(), points.end(), [&](const SysHistoryPoint &other) {
                return std::abs(other.t - sample.t) < 0.001 && other.v == sample.v;
            });
            if (seen || sample.t < cutoff()) {
                return false;
            }
            const auto place = std::upper_bound(points.begin(), points.end(), sample.t,
                [](double time, const SysHistoryPoint &other) { return time < other.t; });
            points.insert(place, point);
            ++m_total;
            enqueue(found->second, point);
            emit historyChanged();
            return true;
        }
    }
    points.push_back(point);
    const double limit = cutoff();
    if (points.size() > 2 && points.front().t < limit) {
        const auto inside = std::lower_bound(points.begin(), points.end(), limit,
            [](const SysHistoryPoint &other, double time) { return other.t < time; });
        if (inside != points.end() && inside - points.begin() > 1) {
            const auto removed = (inside - points.begin()) - 1;
            points.erase(points.begin(), points.begin() + removed); // one older sample carries the value in
            m_total -= removed;
        }
    }
    ++m_total;
    enqueue(found->second, point);
    emit historyChanged();
    return true;
}

std::vector<SysHistorySample> SensorHistoryRecorder::takePending()
{
    std::vector<SysHistorySample> batch;
    batch.reserve(m_pending.size());
    for (const Pending &pending : m_pending) {
        batch.push_back({ .t = pending.t, .r = pending.series->resource, .k = pending.series->kind, .v = pending.v });
    }
    m_pending.clear();
    return batch;
}

void SensorHistoryRecorder::enqueue(const SensorSeries &series, const SysHistoryPoint &point)
{
    m_pending.push_back(Pending { .series = &series, .t = point.t, .v = point.v });
    // Before the file is in memory the batch waits: written now, it could land after the read had begun and be
    // missing from memory until the next start.
    if (m_flushScheduled || !m_loaded) {
        return;
    }
    m_flushScheduled = true;
    const std::uint64_t generation = m_generation;
    m_clock.callAt(m_clock.now() + seconds(flushDelay), this, [this, generation] {
        if (generation == m_generation) {
            flush();
        }
    });
}

void SensorHistoryRecorder::flush()
{
    m_flushScheduled = false;
    if (m_pending.empty()) {
        return;
    }
    std::vector<SysHistorySample> batch = takePending();
    m_fileLines += batch.size();
    SysHistoryFile *file = m_file.get(); // the file runs what it was handed before it goes
    m_file->post([file, batch = std::move(batch)] { file->append(batch); });
}

void SensorHistoryRecorder::compactIfWasteful()
{
    if (!m_loaded) {
        return; // what the file holds is not known yet
    }
    const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(m_total, 0));
    const std::size_t waste = m_fileLines > kept ? m_fileLines - kept : 0;
    if (waste <= 500 || waste <= kept / 5) {
        return;
    }
    // The rewrite holds every pending sample too, so the batch is not appended after it (unless the rewrite
    // does not happen).
    std::vector<SysHistorySample> batch = takePending();
    m_flushScheduled = false;
    const std::size_t before = m_fileLines + batch.size();
    m_fileLines = kept;
    SysHistoryFile *file = m_file.get(); // the file runs what it was handed before it goes
    const std::uint64_t generation = m_generation;
    m_file->post<bool>([file, copy = m_series, batch = std::move(batch)] { return file->compact(copy, batch); },
        this, [this, generation, before](bool compacted) {
            if (generation != m_generation) {
                return;
            }
            if (!compacted) {
                m_fileLines = std::max(m_fileLines, before);
            }
        });
}

void SensorHistoryRecorder::clearHistory()
{
    m_pending.clear(); // never written; they name series that go now
    m_clearedBeforeLoad = !m_loaded;
    m_series.clear();
    m_total = 0;
    m_fileLines = 0;
    emit historyChanged();
    SysHistoryFile *file = m_file.get(); // the file runs what it was handed before it goes
    const std::uint64_t generation = m_generation;
    m_file->post<bool>(
        [file] {
            file->clear();
            return true;
        },
        this,
        [this, generation](bool) {
            if (generation == m_generation) {
                seedFromStore();
            }
        });
}

QByteArray SensorHistoryRecorder::exportJSONLines() const
{
    return QByteArray::fromStdString(SysHistoryFile::linesByTime(m_series));
}

void SensorHistoryRecorder::appendAtQuit()
{
    recordEvents(); // also those still waiting for the file to be read
    m_flushScheduled = false;
    if (m_pending.empty()) {
        return;
    }
    std::vector<SysHistorySample> batch = takePending();
    m_fileLines += batch.size();
    m_file->appendWaiting(std::move(batch), quitWait);
}

}
