#include "features/automation/rules/RuleWriteQueue.h"

#include <QPointer>

#include "pellanor/v1/V1Datastore.h"

namespace vantrelisk
{

RuleWriteQueue::RuleWriteQueue(QObject *parent)
    : QObject(parent)
{
}

void RuleWriteQueue::run(const std::string &ruleID, Write write)
{
    std::deque<Write> &queue = m_waiting[ruleID];
    queue.push_back(std::move(write));
    if (queue.size() == 1) {
        drain(ruleID);
    }
}

QCoro::Task<> RuleWriteQueue::drain(std::string ruleID)
{
    QPointer self(this);
    while (true) {
        const auto found = m_waiting.find(ruleID);
        if (found == m_waiting.end() || found->second.empty()) {
            m_waiting.erase(ruleID);
            co_return;
        }
        const Write write = found->second.front();
        std::exception_ptr failure;
        try {
            co_await write();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            emit failed(pellanor::V1Datastore::describe(failure));
        }
        const auto current = m_waiting.find(ruleID);
        if (current == m_waiting.end()) {
            co_return;
        }
        current->second.pop_front();
    }
}

}
