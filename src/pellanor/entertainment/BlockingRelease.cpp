#include "pellanor/entertainment/BlockingRelease.h"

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

}
