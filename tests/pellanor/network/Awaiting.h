/*
 * Lets a plain, non-coroutine test wait for a QCoro task. A small wrapper coroutine awaits the
 * task and stores its value or its exception in a shared Outcome, setting done last, while the
 * test turns the event loop until it sees that flag. The coroutine holds its own share of the
 * Outcome, so a task that ends after the wait was given up still has somewhere to write.
 */
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <QTest>

#include <QCoro/QCoroTask>

// Runs a task to its end from a test: the event loop turns until it has finished (or the time is up).
template <class T> struct Outcome
{
    bool done = false;
    // A void task stores true here, so a set value means success for every T.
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

namespace awaiting_detail
{
template <class T> QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
}

template <class T> std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    awaiting_detail::run(std::move(task), outcome);
    return outcome;
}

template <class T> Outcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 15'000)
{
    auto outcome = launch(std::move(task));
    (void)QTest::qWaitFor([&] { return outcome->done; }, timeoutMs);
    // After a timeout this copy has done false and neither value nor error.
    return *outcome;
}
