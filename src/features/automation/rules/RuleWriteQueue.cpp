/*
 * Keeps one list of waiting writes per rule id and lets a single coroutine work through each list
 * until it is empty, then drops the list. A caller only appends; the append that finds the list
 * empty also starts the coroutine.
 */
#include "features/automation/rules/RuleWriteQueue.h"

#include <QPointer>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QString queueName = u"ruleWriteQueue"_s;

}

RuleWriteQueue::RuleWriteQueue(pellanor::V1Datastore &store)
    : PageJob(&store)
{
    setObjectName(queueName);
}

RuleWriteQueue *RuleWriteQueue::observe(pellanor::V1Datastore &store, pellanor::BridgeConnection &bridge)
{
    RuleWriteQueue *queue = PageJob::live<RuleWriteQueue>(store, queueName);
    if (queue) {
        queue->adopt();
    } else {
        queue = new RuleWriteQueue(store);
    }
    queue->reportFailuresTo(&bridge);
    return queue;
}

void RuleWriteQueue::run(const std::string &ruleID, QString context, Write write)
{
    std::deque<Waiting> &queue = m_waiting[ruleID];
    queue.push_back(Waiting { .context = std::move(context), .write = std::move(write) });
    // The running write stays in the list until it ends, so a size of 1 means nothing is draining;
    // a second toggle makes it 2 and is picked up by the loop already at work.
    if (queue.size() == 1) {
        drain(this, ruleID);
    }
}

QCoro::Task<> RuleWriteQueue::drain(QPointer<RuleWriteQueue> self, std::string ruleID)
{
    const Running running = self->begin();
    while (true) {
        const auto found = self->m_waiting.find(ruleID);
        if (found == self->m_waiting.end() || found->second.empty()) {
            self->m_waiting.erase(ruleID);
            co_return;
        }
        // Copied, so that the callable outlives its own coroutine even when the queue and its map
        // are destroyed during the await.
        const Waiting next = found->second.front();
        std::exception_ptr failure;
        try {
            co_await next.write();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return; // the store went, and every write with it
        }
        if (failure) {
            self->fail(pellanor::V1Datastore::describe(failure), next.context);
        }
        const auto current = self->m_waiting.find(ruleID);
        if (current == self->m_waiting.end()) {
            co_return;
        }
        current->second.pop_front();
    }
}

}
