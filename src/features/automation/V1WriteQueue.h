#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/v1/V1Address.h"
#include "shell/PageJob.h"

namespace pellanor
{
class BridgeConnection;
class V1Datastore;
}

namespace vantrelisk
{

// Writes to one classic object go to the bridge one after another, so two quick toggles end as the bridge ends
// them; writes to different objects still run side by side. The queue lives under the classic store, so writes asked
// for on a page that goes before the bridge answers are still sent, in order. A write that fails is told
// (`failureTold` while a page observes, else as an error toast) and the next one goes on. Main thread.
class V1WriteQueue final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1WriteQueue)

public:
    using Write = std::function<QCoro::Task<>()>;

    // The store's queue of one kind of object (`kind`: the rules, the schedules, …) for a page: the one still at
    // work, adopted, else a new one; each kind's failures are told only to the pages of that kind. The page releases
    // it when it goes; failures after that are told through `bridge`.
    static V1WriteQueue *observe(
        pellanor::V1Datastore &store, pellanor::BridgeConnection &bridge, pellanor::V1ResourceKind kind);

    // `context` says what the write does, for a failure told once the page went ("Turn off rule “Hall”").
    void run(const std::string &id, QString context, Write write);
    bool isBusy(const std::string &id) const { return m_waiting.contains(id); }

private:
    struct Waiting
    {
        QString context;
        Write write;
    };

    V1WriteQueue(pellanor::V1Datastore &store, const QString &name);
    static QCoro::Task<> drain(QPointer<V1WriteQueue> self, std::string id);

    std::map<std::string, std::deque<Waiting>, std::less<>> m_waiting; // the running write is at the front
};

}
