#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"

namespace vantrelisk
{

// Carries out switch plans for one bridge. It belongs to the bridge's classic datastore, so an apply goes on to
// its end when the configurator that started it has closed; each apply runs under `bridge`, the caller hears the
// report only while its context object lives, and failures after it went are told in `bridge`'s recent errors under
// `what`. Main thread.
class SwitchConfigApplier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchConfigApplier)

public:
    using Done = std::function<void(const pellanor::V1Datastore::ApplyReport &report)>;

    // The store's applier, made on first use.
    static SwitchConfigApplier &of(pellanor::V1Datastore &store);

    void apply(pellanor::SwitchPlan plan, QObject *context, pellanor::BridgeConnection *bridge, QString what, Done done);
    int running() const { return m_running; }

signals:
    void runningChanged();

private:
    explicit SwitchConfigApplier(pellanor::V1Datastore &store);
    // The plan's failures as one sentence, nullopt when every write went; the whole report in `report`.
    static QCoro::Task<std::optional<QString>> run(QPointer<SwitchConfigApplier> self, pellanor::SwitchPlan plan,
        std::shared_ptr<pellanor::V1Datastore::ApplyReport> report);

    QPointer<pellanor::V1Datastore> m_store;
    int m_running = 0;
};

}
