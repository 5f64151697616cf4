/*
 * Provides monotonic time, wake-ups on it and wall time, from the system or from fields moved by
 * hand. System wake-ups go through Qt's event loop, while manual ones run inside advanceTo()
 * before it returns. Both share the listener list that wallJumped() calls.
 */
#include "pellanor/core/Clock.h"

#include <ctime>

#include <QCoreApplication>
#include <QTimer>

namespace pellanor
{

namespace
{

class SystemClock final : public Clock
{
public:
    Instant now() const override
    {
#ifdef CLOCK_BOOTTIME
        timespec ts {};
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return Instant(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
#else
        return Instant(std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch()));
#endif
    }

    void callAt(Instant when, QObject *context, std::function<void()> function) override
    {
        // Rounding up keeps the timer from being set short: 1.2 ms waits 2 ms. An instant already
        // past waits zero, yet still goes through the event loop.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(when - now(), Duration::zero()));
        QTimer::singleShot(
            wait, Qt::PreciseTimer, context ? context : QCoreApplication::instance(), std::move(function));
    }

    QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }
};

}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

void Clock::whenWallJumps(QObject *context, std::function<void()> function)
{
    // Dropping dead contexts here too keeps the list from growing when no jump comes.
    std::erase_if(m_wallListeners, [](const Listener &listener) { return !listener.context; });
    m_wallListeners.push_back(Listener { .context = context, .function = std::move(function) });
}

void Clock::wallJumped()
{
    // A listener may add others, or end its own context, while it runs.
    const std::vector<Listener> listeners = m_wallListeners;
    // The copied pointers still track their contexts, so one destroyed by an earlier listener is
    // skipped. Listeners added meanwhile wait for the next jump.
    for (const Listener &listener : listeners) {
        if (listener.context) {
            listener.function();
        }
    }
    std::erase_if(m_wallListeners, [](const Listener &listener) { return !listener.context; });
}

QDateTime ManualClock::wallNow() const
{
    return m_wallStart.addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_now.time_since_epoch() + m_wallMoved).count());
}

void ManualClock::moveWall(Duration by)
{
    // Must precede the call, so that listeners read the new wall time.
    m_wallMoved += by;
    wallJumped();
}

void ManualClock::callAt(Instant when, QObject *context, std::function<void()> function)
{
    // A null pointer alone could not tell a wake-up made without a context, which runs, from one
    // whose context has died.
    m_wakeUps.emplace(
        when, WakeUp { .context = context, .hasContext = context != nullptr, .function = std::move(function) });
}

void ManualClock::advance(Duration by)
{
    advanceTo(m_now + by);
}

void ManualClock::advanceTo(Instant when)
{
    while (!m_wakeUps.empty() && m_wakeUps.begin()->first <= when) {
        // Taken out before it runs, so the function may add wake-ups freely; the loop then looks
        // at the earliest again.
        auto node = m_wakeUps.extract(m_wakeUps.begin());
        // A wake-up set for a past instant runs without turning time back.
        m_now = std::max(m_now, node.key());
        WakeUp &wakeUp = node.mapped();
        if (!wakeUp.hasContext || wakeUp.context) {
            wakeUp.function();
        }
    }
    m_now = std::max(m_now, when);
}

std::optional<Clock::Instant> ManualClock::nextWakeUp() const
{
    for (const auto &[when, wakeUp] : m_wakeUps) {
        if (!wakeUp.hasContext || wakeUp.context) {
            return when;
        }
    }
    return std::nullopt;
}

}
