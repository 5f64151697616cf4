#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include <QString>

#include <QCoro/QCoroTask>

#include "shell/PageJob.h"

namespace pellanor
{
class BridgeConnection;
class V1Datastore;
}

namespace vantrelisk
{

// Writes to one rule go to the bridge one after another, so two quick toggles end as the bridge ends them; writes
// to different rules still run side by side. The queue lives under the classic store, so writes asked for on a page
// that goes before the bridge answers are still sent, in order. A write that fails is told (`failureTold` while a page
// observes, else as an error toast) and the next one goes on. Main thread.
class RuleWriteQueue final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleWriteQueue)

public:
    using Write = std::function<QCoro::Task<>()>;

    // The store's queue for a page: the one still at work, adopted, else a new one. The page releases it when it
    // goes; failures after that are told through `bridge`.
    static RuleWriteQueue *observe(pellanor::V1Datastore &store, pellanor::BridgeConnection &bridge);

    // `context` says what the write does, for a failure told once the page went ("Turn off rule “Hall”").
    void run(const std::string &ruleID, QString context, Write write);
    bool isBusy(const std::string &ruleID) const { return m_waiting.contains(ruleID); }

private:
    struct Waiting
    {
        QString context;
        Write write;
    };

    explicit RuleWriteQueue(pellanor::V1Datastore &store);
    static QCoro::Task<> drain(QPointer<RuleWriteQueue> self, std::string ruleID);

    std::map<std::string, std::deque<Waiting>, std::less<>> m_waiting; // the running write is at the front
};

}
