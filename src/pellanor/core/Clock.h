#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <QDateTime>
#include <QPointer>

class QObject;

namespace pellanor
{

// The monotonic time that pacing and deadlines are measured in, with wake-ups on it, and the wall time that what is
// shown is told in. The two drift apart: a suspend the monotonic clock does not count, the system's time set by hand
// or by the network. Main thread.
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
    // The wall time now, in UTC, read anew at every call.
    virtual QDateTime wallNow() const = 0;

    // Calls the function each time the wall time is said to have jumped (the computer woke, the time was set), for
    // as long as the context object lives.
    void whenWallJumps(QObject *context, std::function<void()> function);
    // Tells everyone waiting in whenWallJumps() that times read before may be stale.
    void wallJumped();

    // The system's monotonic clock (counting on while the computer sleeps, where the system offers that) and its
    // time of day.
    static Clock &system();

private:
    struct Listener
    {
        QPointer<QObject> context;
        std::function<void()> function;
    };
    std::vector<Listener> m_wallListeners;
};

// A clock that moves only when told to, for tests and benchmarks.
class ManualClock final : public Clock
{
public:
    Instant now() const override { return m_now; }
    void callAt(Instant when, QObject *context, std::function<void()> function) override;
    // The system's time when the clock was made, moved on by advance() and by moveWall().
    QDateTime wallNow() const override;
    // Moves the wall time alone, as a suspend or a clock set by hand does, and says so to those waiting.
    void moveWall(Duration by);

    // Moves time forward, running every wake-up that falls due on the way, in time order (each sees now() at its
    // own instant), including wake-ups that those add.
    void advance(Duration by);
    void advanceTo(Instant when);
    // The earliest wake-up still waiting, if any; one whose context has gone is not.
    std::optional<Instant> nextWakeUp() const;
    bool hasWakeUps() const { return nextWakeUp().has_value(); }

private:
    struct WakeUp
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> function;
    };
    Instant m_now {};
    QDateTime m_wallStart = QDateTime::currentDateTimeUtc();
    Duration m_wallMoved {};
    std::multimap<Instant, WakeUp> m_wakeUps;
};

}
