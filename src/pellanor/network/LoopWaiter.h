#pragma once

#include <coroutine>
#include <cstdint>
#include <memory>

class QThread;

namespace pellanor
{

// The one place where a coroutine waits for something that another part of the program signals, and is resumed
// from the event loop rather than inside the signaller's own call (so the waiter may destroy what woke it).
// Every wait is resumed at most once, however often it is woken before its turn comes; a wake while nobody waits
// is dropped, so the awaiting side checks its own condition before it waits. Hold it in a shared pointer: a
// resume that is queued keeps it alive. A waiter belongs to the thread that made it, whose event loop resumes it
// (the quit path runs clients on worker threads while the main thread is blocked).
class LoopWaiter final : public std::enable_shared_from_this<LoopWaiter>
{
public:
    // `co_await waiter->wait(ready)`: no suspension when `ready` is true.
    class Wait
    {
    public:
        // A constructor, not braces: g++ 12 destroys the members of a brace-initialised awaiter twice.
        Wait(std::shared_ptr<LoopWaiter> waiter, bool ready)
            : m_waiter(std::move(waiter))
            , m_ready(ready)
        {
        }
        bool await_ready() const { return m_ready; }
        void await_suspend(std::coroutine_handle<> handle) const { m_waiter->suspend(handle); }
        void await_resume() const { }

    private:
        std::shared_ptr<LoopWaiter> m_waiter;
        bool m_ready;
    };

    static std::shared_ptr<LoopWaiter> make() { return std::shared_ptr<LoopWaiter>(new LoopWaiter); }

    Wait wait(bool ready) { return Wait(shared_from_this(), ready); }
    bool isWaiting() const { return bool(m_handle); }
    // Queues the resume of the current wait on the event loop, once per wait.
    void wake();
    // Resumes the current wait at once, inside this call (for a cancellation that must not depend on the event
    // loop turning again, such as at quit).
    void resumeNow();

private:
    LoopWaiter();
    void suspend(std::coroutine_handle<> handle);

    QThread *m_thread;
    std::coroutine_handle<> m_handle;
    std::uint64_t m_wait = 0; // numbers the waits, so a queued resume never reaches a later one
    bool m_queued = false;
};

}
