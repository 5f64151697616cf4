#include "pellanor/core/ClockWait.h"

#include <utility>

#include <QObject>

namespace pellanor
{

struct ClockWait::State
{
    std::coroutine_handle<> handle;
    bool contextGone = false;
    QObject wakeContext; // a wake-up still queued on the clock, and the watch on the context, end with the wait

    // Whichever comes first resumes; the other finds no handle.
    static void resume(const std::weak_ptr<State> &weak, bool contextGone)
    {
        const std::shared_ptr<State> state = weak.lock(); // the resumed coroutine may free its awaiter
        if (!state || !state->handle) {
            return;
        }
        state->contextGone = contextGone;
        std::exchange(state->handle, {}).resume();
    }
};

ClockWait::ClockWait(Clock &clock, Clock::Instant when, QObject *context)
    : m_clock(clock)
    , m_when(when)
    , m_context(context)
    , m_state(std::make_shared<State>())
{
}

void ClockWait::await_suspend(std::coroutine_handle<> handle)
{
    m_state->handle = handle;
    const std::weak_ptr<State> weak = m_state;
    if (m_context) {
        QObject::connect(m_context, &QObject::destroyed, &m_state->wakeContext, [weak] { State::resume(weak, true); });
    }
    m_clock.callAt(m_when, &m_state->wakeContext, [weak] { State::resume(weak, false); });
}

bool ClockWait::await_resume() const
{
    return !m_state->contextGone;
}

}
