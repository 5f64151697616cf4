/*
 * Sends PUTs from worker threads that each run an event loop of their own, while the calling
 * thread waits on a semaphore. The coroutine releases that semaphore once per finished request and
 * then ends the worker's loop. A worker can outlive the call that started it, so what it uses is
 * either copied into its lambda or held by a shared pointer.
 */
#include "pellanor/entertainment/BlockingRelease.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <QCoro/QCoroTask>

#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"

namespace pellanor
{

namespace
{

// The strings and the body are taken by value so that they live in the coroutine across the
// suspension. The raw pointers refer to the worker's stack, which stays valid because the worker
// does not leave its loop before quit.
QCoro::Task<> putAndSignal(HueClient *client, ResourceType type, std::string id, JSONValue body,
    std::shared_ptr<QSemaphore> answered, bool *done, QEventLoop *loop)
{
    // A request that throws still reaches the release below, so it counts as answered and the
    // caller does not sit out the timeout.
    try {
        co_await client->put(std::move(type), std::move(id), std::move(body));
    } catch (...) {
        // Only the answer's arrival matters here.
    }
    *done = true;
    answered->release();
    loop->quit();
}

}

bool putBlocking(const BridgeInfo &info, const BridgeCredentials &credentials, const ResourceType &type,
    const std::string &id, const JSONValue &body, std::chrono::milliseconds timeout)
{
    auto answered = std::make_shared<QSemaphore>(0);
    const QString host = toQString(info.host);
    const QString bridgeID = toQString(info.id);
    const QString appKey = toQString(credentials.appKey);
    std::optional<QString> pin;
    if (info.certificateSHA256) {
        pin = toQString(*info.certificateSHA256);
    }
    // Capturing by copy also copies type, id and body, although they are references here; the
    // caller's objects may be gone before the worker ends.
    QThread *worker = QThread::create([=] {
        QEventLoop loop;
        HueClient client(host, bridgeID, appKey, pin);
        // The worker ends on its own even when the bridge never answers.
        const auto limit = std::max(timeout, std::chrono::milliseconds(1000));
        client.setIdleTimeouts(limit, limit);
        bool done = false;
        putAndSignal(&client, type, id, body, answered, &done, &loop);
        // If the request finished without suspending, quit came before exec and had no effect, so
        // entering the loop now would never return.
        if (!done) {
            loop.exec();
        }
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return answered->tryAcquire(1, int(timeout.count()));
}

std::size_t putEachBlocking(const BridgeInfo &info, const BridgeCredentials &credentials, std::vector<BlockingPut> puts,
    int inFlight, std::chrono::milliseconds timeout, std::chrono::milliseconds gap)
{
    if (puts.empty()) {
        return 0;
    }
    // One deadline covers the whole batch, not each PUT.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto answered = std::make_shared<QSemaphore>(0);
    auto queue = std::make_shared<const std::vector<BlockingPut>>(std::move(puts));
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    // When the latest PUT went, in steady-clock ticks, shared by the lanes.
    auto lastStart = std::make_shared<std::atomic<std::int64_t>>(std::numeric_limits<std::int64_t>::min());
    const std::size_t total = queue->size();
    const QString host = toQString(info.host);
    const QString bridgeID = toQString(info.id);
    const QString appKey = toQString(credentials.appKey);
    std::optional<QString> pin;
    if (info.certificateSHA256) {
        pin = toQString(*info.certificateSHA256);
    }
    // Each lane takes the next PUT once its last was answered, with a client of its own for each, as putBlocking
    // sends its one: so no more than `inFlight` wait for the bridge at once.
    const std::size_t lanes = std::min<std::size_t>(std::size_t(std::max(inFlight, 1)), total);
    // With three PUTs and two lanes, the lanes take indexes 0 and 1, and whichever is free first
    // takes 2. Later increments give 3 and 4, which end the loops. The lanes do not check the
    // deadline, so queued PUTs may still go out after this function has returned.
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        QThread *worker = QThread::create([=] {
            for (std::size_t index = (*next)++; index < total; index = (*next)++) {
                const BlockingPut &put = (*queue)[index];
                if (gap.count() > 0) {
                    const auto previous
                        = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastStart->load()));
                    if (lastStart->load() != std::numeric_limits<std::int64_t>::min()) {
                        std::this_thread::sleep_until(previous + gap);
                    }
                    lastStart->store(std::chrono::steady_clock::now().time_since_epoch().count());
                }
                QEventLoop loop;
                HueClient client(host, bridgeID, appKey, pin);
                const auto limit = std::max(timeout, std::chrono::milliseconds(1000));
                client.setIdleTimeouts(limit, limit);
                bool done = false;
                putAndSignal(&client, put.type, put.id, put.body, answered, &done, &loop);
                if (!done) {
                    loop.exec();
                }
            }
        });
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    }
    std::size_t count = 0;
    while (count < total) {
        // The remaining time is worked out anew for each answer: with a 2000 ms timeout, a first
        // answer after 300 ms leaves 1700 ms for the others. The check for zero or less matters
        // because tryAcquire takes a negative timeout as waiting without limit.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !answered->tryAcquire(1, int(left.count()))) {
            break;
        }
        ++count;
    }
    return count;
}

}
