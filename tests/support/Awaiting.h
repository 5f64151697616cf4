#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <QTest>
#include <QTestEventLoop>

#include <QCoro/QCoroTask>

namespace vrktest
{

// What a task ended with: its value, or the error it threw.
template <class T> struct Outcome
{
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;

    template <class E> std::optional<E> errorAs() const
    {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail
{
template <class T>
QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
    std::shared_ptr<std::function<void()>> ended = {})
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (ended && *ended) {
        (*ended)();
    }
}
}

// Starts the task; the outcome fills in when it ends, while the test's event loop turns.
template <class T> std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    detail::run(std::move(task), outcome);
    return outcome;
}

// Turns the event loop until the task has ended or the time is up (then `done` is false).
template <class T> Outcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 15'000)
{
    // A loop that sleeps in poll and wakes at the task's end: polling with a pause between turns (qWaitFor) adds
    // that pause to every hop a request makes between the network thread and this one.
    auto outcome = std::make_shared<Outcome<T>>();
    QTestEventLoop loop;
    auto ended = std::make_shared<std::function<void()>>([&loop] { loop.exitLoop(); });
    detail::run(std::move(task), outcome, ended);
    if (!outcome->done) {
        loop.enterLoopMSecs(timeoutMs);
    }
    *ended = nullptr; // a task that outlives the wait must not reach the loop
    return std::move(*outcome);
}

// Runs the task to its end and returns its value or throws its error; throws when it takes longer than the timeout,
// which fails the test.
template <class T> T finish(QCoro::Task<T> task, int timeoutMs = 10'000)
{
    Outcome<T> outcome = awaitTask(std::move(task), timeoutMs);
    if (!outcome.done) {
        throw std::runtime_error("task did not finish in time");
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}

}
