#include "pellanor/entertainment/BlockingRelease.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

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

QCoro::Task<> putAndSignal(HueClient *client, ResourceType type, std::string id, JSONValue body,
    std::shared_ptr<QSemaphore> answered, bool *done, QEventLoop *loop)
{
    try {
        co_await client->put(std::move(type), std::move(id), std::move(body));
    } catch (...) {
        // Only the answer's arrival matters here.
    }
    *done = true;
    answered->release();
    loop->quit();
}

// One of the lanes that share the queue: takes the next PUT whenever its last one was answered.
QCoro::Task<> putLane(HueClient *client, std::shared_ptr<std::vector<BlockingPut>> puts,
    std::shared_ptr<std::size_t> next, std::shared_ptr<QSemaphore> answered, int *lanes, QEventLoop *loop)
{
    while (*next < puts->size()) {
        const BlockingPut &put = (*puts)[(*next)++];
        try {
            co_await client->put(put.type, put.id, put.body);
        } catch (...) {
            // Only the answer's arrival matters here.
        }
        answered->release();
    }
    if (--*lanes == 0) {
        loop->quit();
    }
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
    QThread *worker = QThread::create([=] {
        QEventLoop loop;
        HueClient client(host, bridgeID, appKey, pin);
        // The worker ends on its own even when the bridge never answers.
        const auto limit = std::max(timeout, std::chrono::milliseconds(1000));
        client.setIdleTimeouts(limit, limit);
        bool done = false;
        putAndSignal(&client, type, id, body, answered, &done, &loop);
        if (!done) {
            loop.exec();
        }
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return answered->tryAcquire(1, int(timeout.count()));
}

std::size_t putEachBlocking(const BridgeInfo &info, const BridgeCredentials &credentials,
    std::vector<BlockingPut> puts, int inFlight, std::chrono::milliseconds timeout)
{
    if (puts.empty()) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto answered = std::make_shared<QSemaphore>(0);
    auto queue = std::make_shared<std::vector<BlockingPut>>(std::move(puts));
    const std::size_t total = queue->size();
    const QString host = toQString(info.host);
    const QString bridgeID = toQString(info.id);
    const QString appKey = toQString(credentials.appKey);
    std::optional<QString> pin;
    if (info.certificateSHA256) {
        pin = toQString(*info.certificateSHA256);
    }
    QThread *worker = QThread::create([=] {
        QEventLoop loop;
        HueClient client(host, bridgeID, appKey, pin);
        const auto limit = std::max(timeout, std::chrono::milliseconds(1000));
        client.setIdleTimeouts(limit, limit);
        auto next = std::make_shared<std::size_t>(0);
        int lanes = int(std::min<std::size_t>(std::size_t(std::max(inFlight, 1)), total));
        const int started = lanes;
        for (int lane = 0; lane < started; ++lane) {
            putLane(&client, queue, next, answered, &lanes, &loop);
        }
        if (lanes > 0) {
            loop.exec();
        }
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    std::size_t count = 0;
    while (count < total) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !answered->tryAcquire(1, int(left.count()))) {
            break;
        }
        ++count;
    }
    return count;
}

}
