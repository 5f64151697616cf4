#pragma once

#include <coroutine>
#include <memory>

#include "pellanor/core/Clock.h"

class QObject;

namespace pellanor
{

// `co_await ClockWait(clock, when, context)` resumes once the clock has reached `when`, and yields true. When
// `context` is destroyed first, the wait resumes at once, inside that destruction, and yields false: the awaiting
// side then touches nothing of the context (check a guard), since a wait that never resumes would leave its
// coroutine, and whoever awaits that, suspended for good. Main thread only.
class ClockWait final
{
public:
    // A constructor, not braces: g++ 12 destroys the members of a brace-initialised awaiter twice.
    ClockWait(Clock &clock, Clock::Instant when, QObject *context);

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const;

private:
    struct State;

    Clock &m_clock;
    Clock::Instant m_when;
    QObject *m_context;
    std::shared_ptr<State> m_state;
};

}
