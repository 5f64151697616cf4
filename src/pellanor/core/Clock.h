#pragma once

#include <chrono>
#include <functional>
#include <map>

#include <QPointer>

class QObject;

namespace pellanor
{

// The monotonic time that pacing and deadlines are measured in, with wake-ups on it.
class Clock
{
public:
    using Duration = std::chrono::nanoseconds;
    using Instant = std::chrono::time_point<Clock, Duration>;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Calls the function on the event loop once the clock has reached the instant; dropped when the context
    // object is destroyed first.
    virtual void callAt(Instant when, QObject *context, std::function<void()> function) = 0;

    // The system's monotonic clock (counting on while the computer sleeps, where the system offers that).
    static Clock &system();
};

// A clock that moves only when told to, for tests and benchmarks.
class ManualClock final : public Clock
{
public:
    Instant now() const override { return m_now; }
    void callAt(Instant when, QObject *context, std::function<void()> function) override;

    // Moves time forward, running every wake-up that falls due on the way, in time order (each sees now() at its
    // own instant), including wake-ups that those add.
    void advance(Duration by);
    void advanceTo(Instant when);
    // The earliest wake-up still waiting, if any.
    std::optional<Instant> nextWakeUp() const;
    bool hasWakeUps() const { return !m_wakeUps.empty(); }

private:
    struct WakeUp
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> function;
    };
    Instant m_now {};
    std::multimap<Instant, WakeUp> m_wakeUps;
};

}
