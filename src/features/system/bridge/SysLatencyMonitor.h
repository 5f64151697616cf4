#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include "pellanor/core/Hashing.h"

namespace pellanor
{
class Clock;
class HueClient;
}

namespace vantrelisk
{

// The monitor's figures of measured round trips (ms, oldest first): the 95th percentile without interpolation,
// and the mean change between neighbours.
std::optional<double> latencyP95(std::vector<double> ok);
std::optional<double> latencyJitter(const std::vector<double> &ok);

// Round trips to one bridge, one unauthenticated GET of "/api/config" at a time, `interval` apart, timed on the
// injected monotonic clock; the newest `capacity` results are kept. Main thread.
class SysLatencyMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysLatencyMonitor)

public:
    struct Sample
    {
        QUuid id;
        QDateTime date; // when it was recorded, after its request ended
        std::optional<double> ms; // absent when lost
        bool operator==(const Sample &) const = default;
        auto hashedFields() const { return std::tie(id, date, ms); }
    };
    // Asked before every request, so a client the connection rebuilt is used from the next sample on.
    using ClientProvider = std::function<pellanor::HueClient &()>;

    // A round trip that takes longer is lost: two lost in a row tell the connection its bridge is not
    // responding, well within 20 s of its last answer (6 + 2 + 6 s), and long before a request's own limit.
    static constexpr std::chrono::milliseconds probeTimeout { 6'000 };

    explicit SysLatencyMonitor(pellanor::Clock &clock, QObject *parent = nullptr);

    const std::vector<Sample> &samples() const { return m_samples; }
    bool isRunning() const { return m_running; }
    double interval() const { return m_interval; } // seconds
    int capacity() const { return m_capacity; }
    void setInterval(double seconds) { m_interval = seconds; }
    void setCapacity(int capacity) { m_capacity = capacity; }
    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; } // for tests
    std::chrono::milliseconds probeTimeoutInUse() const { return m_probeTimeout; }

    // Does nothing while a sampling loop runs (the earlier provider stays).
    void start(ClientProvider client);
    // Ends the loop; a request in flight then counts as lost. Samples stay.
    void stop();

    std::vector<double> ok() const;
    double loss() const; // 0…1
    std::optional<double> p95() const;
    std::optional<double> jitter() const;

signals:
    void changed(); // samples or running state

private:
    void record(std::optional<double> ms);

    pellanor::Clock &m_clock;
    std::vector<Sample> m_samples;
    bool m_running = false;
    double m_interval = 2.0;
    int m_capacity = 150;
    std::chrono::milliseconds m_probeTimeout = probeTimeout;
    std::uint64_t m_loop = 0; // the running loop's number; 0 when none runs
    std::uint64_t m_loops = 0;
};

}
