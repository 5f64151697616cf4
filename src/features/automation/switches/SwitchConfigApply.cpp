#include "features/automation/switches/SwitchConfigApply.h"

#include <QStringList>

#include "pellanor/core/Text.h"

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

void SwitchConfigApplier::apply(
    pellanor::SwitchPlan plan, QObject *context, pellanor::BridgeConnection *bridge, QString what, Done done)
{
    run(std::move(plan), QPointer(context), QPointer(bridge), std::move(what), std::move(done));
}

QCoro::Task<> SwitchConfigApplier::run(pellanor::SwitchPlan plan, QPointer<QObject> context,
    QPointer<pellanor::BridgeConnection> bridge, QString what, Done done)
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
    if (context) {
        if (done) {
            done(report);
        }
    } else if (!report.errors.empty() && bridge) {
        // Nobody sees the configurator any more; a failure must not pass for a success.
        QStringList lines;
        for (const std::string &line : report.errors) {
            lines << pellanor::toQString(line);
        }
        bridge->report(lines.join(u'\n'), what);
    }
}

}
