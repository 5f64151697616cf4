#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

namespace pellanor
{

// Past this many bytes, an answer is read on a worker thread, so the window's loop turns while its tree is built.
// Below it, reading costs less than handing the work over.
inline constexpr qsizetype readApartBytes = 64 * 1024;

// Runs `work` on a worker thread and resumes the caller on its own thread with the result, or rethrows there what
// `work` threw. `work` itself, with whatever it holds, is destroyed on the worker before the caller resumes, so a
// large tree handed to it is freed there too.
template <class Work> QCoro::Task<std::invoke_result_t<Work &>> onWorker(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    QFuture<std::shared_ptr<Outcome>> future = promise->future();
    promise->start();
    // Held by a pointer that only the worker keeps, so the work may own what cannot be copied.
    auto held = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start([promise, held = std::move(held)]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->value.emplace((*held)());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        held.reset();
        promise->addResult(outcome);
        promise->finish();
    });
    const std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(*outcome->value);
}

}
