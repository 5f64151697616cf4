/*
 * Runs a switch plan against a V1 datastore as a page write. `apply` counts the run and starts it,
 * `run` awaits the datastore, drops the count and joins the report's errors into one text, and the
 * closing callback hands the same shared report to `done`.
 */
#include "features/automation/switches/SwitchConfigApply.h"

#include <memory>

#include <QStringList>

#include "pellanor/core/Text.h"
#include "shell/PageWrite.h"

namespace vantrelisk
{

SwitchConfigApplier &SwitchConfigApplier::of(pellanor::V1Datastore &store)
{
    if (auto *found = store.findChild<SwitchConfigApplier *>(QString(), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    // Parented to the store by the constructor, so the next lookup finds this one and the store
    // deletes it.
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
    // Without a context or a bridge nothing is started or counted, and `done` is not called.
    if (!context || !bridge) {
        return;
    }
    auto report = std::make_shared<pellanor::V1Datastore::ApplyReport>();
    ++m_running;
    emit runningChanged();
    PageWrite::start(*bridge, *context, std::move(what),
        [self = QPointer(this), plan = std::move(plan), report] { return run(self, plan, report); },
        [report, done = std::move(done)](const std::optional<QString> &) {
            if (done) {
                done(*report);
            }
        });
}

QCoro::Task<std::optional<QString>> SwitchConfigApplier::run(
    QPointer<SwitchConfigApplier> self, pellanor::SwitchPlan plan, std::shared_ptr<pellanor::V1Datastore::ApplyReport> report)
{
    QPointer<pellanor::V1Datastore> store = self ? self->m_store : nullptr;
    if (store) {
        // The datastore never throws from apply: every failure is a sentence of the report.
        *report = co_await store->apply(std::move(plan));
    }
    // Checked again because the applier may have been destroyed during the await.
    if (self) {
        --self->m_running;
        emit self->runningChanged();
    }
    QStringList lines;
    for (const std::string &line : report->errors) {
        lines << pellanor::toQString(line);
    }
    co_return lines.isEmpty() ? std::nullopt : std::optional(lines.join(u'\n'));
}

}
