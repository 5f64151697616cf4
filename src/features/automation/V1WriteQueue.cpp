#include "features/automation/V1WriteQueue.h"

#include <QPointer>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

V1WriteQueue::V1WriteQueue(pellanor::V1Datastore &store, const QString &name)
    : PageJob(&store)
{
    setObjectName(name);
}

V1WriteQueue *V1WriteQueue::observe(
    pellanor::V1Datastore &store, pellanor::BridgeConnection &bridge, pellanor::V1ResourceKind kind)
{
    const QString name = u"v1WriteQueue:"_s + pellanor::toQString(pellanor::rawValue(kind));
    V1WriteQueue *queue = PageJob::live<V1WriteQueue>(store, name);
    if (queue) {
        queue->adopt();
    } else {
        queue = new V1WriteQueue(store, name);
    }
    queue->reportFailuresTo(&bridge);
    return queue;
}

void V1WriteQueue::run(const std::string &id, QString context, Write write)
{
    std::deque<Waiting> &queue = m_waiting[id];
    queue.push_back(Waiting { .context = std::move(context), .write = std::move(write) });
    if (queue.size() == 1) {
        drain(this, id);
    }
}

QCoro::Task<> V1WriteQueue::drain(QPointer<V1WriteQueue> self, std::string id)
{
    const Running running = self->begin();
    while (true) {
        const auto found = self->m_waiting.find(id);
        if (found == self->m_waiting.end() || found->second.empty()) {
            self->m_waiting.erase(id);
            co_return;
        }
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
        const auto current = self->m_waiting.find(id);
        if (current == self->m_waiting.end()) {
            co_return;
        }
        current->second.pop_front();
    }
}

}
