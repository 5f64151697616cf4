#include "features/automation/switches/SwitchConfigApply.h"


namespace vantrelisk
{

SwitchConfigApplier &SwitchConfigApplier::of(pellanor::V1Datastore &store)
{
    if (auto *found = store.findChild<SwitchConfigApplier *>(QString(), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    return *new SwitchConfigApplier(store);
}

SwitchConfigApplier::SwitchConfigApplier(pellanor::V1Datastore &store)
    : QObject(&store)
    , m_store(&store)
{
}

void SwitchConfigApplier::apply(pellanor::SwitchPlan plan, QObject *context, Done done)
{
    run(std::move(plan), QPointer(context), std::move(done));
}

QCoro::Task<> SwitchConfigApplier::run(pellanor::SwitchPlan plan, QPointer<QObject> context, Done done)
{
    QPointer self(this);
    ++m_running;
    emit runningChanged();
    // The datastore never throws from apply: every failure is a sentence of the report.
    const pellanor::V1Datastore::ApplyReport report = co_await m_store->apply(std::move(plan));
    if (!self) {
        co_return;
    }
    --m_running;
    emit runningChanged();
    if (context && done) {
        done(report);
    }
}

}
