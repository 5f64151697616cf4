/*
 * Measures round trips in a coroutine loop that start() launches and stop() ends by changing
 * m_loop, which the loop compares with its own number. Each pass times one request, hands the
 * result to record(), then waits out the interval on the injected clock. Loss, 95th percentile and
 * jitter are computed from the kept samples when asked for. The loop holds the monitor through a
 * QPointer, so the monitor may be destroyed while a request or a wait is pending.
 */
#include "features/system/bridge/SysLatencyMonitor.h"

#include <algorithm>
#include <cmath>

#include <QPointer>

#include <QCoro/QCoroTask>

#include "pellanor/core/Clock.h"
#include "pellanor/core/ClockWait.h"
#include "pellanor/network/HueClient.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;

namespace
{

QCoro::Task<> sample(QPointer<SysLatencyMonitor> monitor, std::uint64_t loop, pellanor::Clock *clock,
    SysLatencyMonitor::ClientProvider client, std::function<bool(std::uint64_t)> stillRunning,
    std::function<void(std::optional<double>)> record)
{
    while (monitor && stillRunning(loop)) {
        const pellanor::Clock::Instant start = clock->now();
        std::optional<double> ms;
        try {
            const pellanor::RawResponse answer = co_await client().raw(
                "GET", u"/api/config"_s, std::nullopt, false, monitor->probeTimeoutInUse());
            // A status of 400 or above leaves ms empty, so an answer that came in time still
            // counts as lost.
            if (answer.status <= 399) {
                ms = std::chrono::duration<double, std::milli>(clock->now() - start).count();
            }
        } catch (...) {
            // Any failure is a lost sample, and nothing more.
        }
        if (!monitor) {
            co_return;
        }
        if (!stillRunning(loop)) {
            record(std::nullopt); // stopped while the request was out
            co_return;
        }
        record(ms);
        const auto wait = std::chrono::duration_cast<pellanor::Clock::Duration>(
            std::chrono::duration<double>(monitor->interval()));
        co_await pellanor::ClockWait(*clock, clock->now() + wait, monitor.data());
    }
}

}

SysLatencyMonitor::SysLatencyMonitor(pellanor::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void SysLatencyMonitor::start(ClientProvider client)
{
    if (m_loop != 0) {
        return;
    }
    // Numbers are not reused: if stop() and start() both happen while loop 1 is suspended, it
    // wakes to find 2 and ends.
    m_loop = ++m_loops;
    m_running = true;
    emit changed();
    QPointer self(this);
    sample(self, m_loop, &m_clock, std::move(client),
        [self](std::uint64_t loop) { return self && self->m_loop == loop; },
        [self](std::optional<double> ms) {
            if (self) {
                self->record(ms);
            }
        });
}

void SysLatencyMonitor::stop()
{
    m_loop = 0;
    if (m_running) {
        m_running = false;
        emit changed();
    }
}

void SysLatencyMonitor::record(std::optional<double> ms)
{
    m_samples.push_back(Sample { .id = QUuid::createUuid(), .date = QDateTime::currentDateTimeUtc(), .ms = ms });
    // With 151 samples and a capacity of 150 the oldest one goes; a negative capacity counts as 0
    // and keeps none.
    if (m_samples.size() > std::size_t(std::max(m_capacity, 0))) {
        m_samples.erase(m_samples.begin(), m_samples.end() - std::max(m_capacity, 0));
    }
    emit changed();
}

std::vector<double> SysLatencyMonitor::ok() const
{
    std::vector<double> values;
    for (const Sample &sample : m_samples) {
        if (sample.ms) {
            values.push_back(*sample.ms);
        }
    }
    return values;
}

double SysLatencyMonitor::loss() const
{
    if (m_samples.empty()) {
        return 0.0;
    }
    const auto lost = std::count_if(m_samples.begin(), m_samples.end(), [](const Sample &s) { return !s.ms; });
    return double(lost) / double(m_samples.size());
}

std::optional<double> SysLatencyMonitor::p95() const
{
    return latencyP95(ok());
}

std::optional<double> SysLatencyMonitor::jitter() const
{
    return latencyJitter(ok());
}

std::optional<double> latencyP95(std::vector<double> values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For 50 values the index is 47.5 cut to 47, the 48th smallest.
    return values[std::min(n - 1, std::size_t(0.95 * double(n)))];
}

std::optional<double> latencyJitter(const std::vector<double> &values)
{
    if (values.size() < 2) {
        return std::nullopt;
    }
    double sum = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        // 10, 14 and 11 ms give (4 + 3) / 2 = 3.5. Since ok() drops lost samples, values on either
        // side of a loss count as neighbours.
        sum += std::abs(values[i] - values[i - 1]);
    }
    return sum / double(values.size() - 1);
}

}
