#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"

namespace vantrelisk
{

// Carries out switch plans for one bridge. It belongs to the bridge's classic datastore, so an apply goes on to
// its end when the configurator that started it has closed; the caller hears the report only while its context
// object lives, and failures after it went are told in `bridge`'s recent errors under `what`. Main thread.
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
    QCoro::Task<> run(pellanor::SwitchPlan plan, QPointer<QObject> context,
        QPointer<pellanor::BridgeConnection> bridge, QString what, Done done);

    QPointer<pellanor::V1Datastore> m_store;
    int m_running = 0;
};

}
