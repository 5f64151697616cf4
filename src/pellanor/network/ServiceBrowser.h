#pragma once

#include <optional>

#include <QHash>
#include <QObject>
#include <QString>

namespace pellanor
{

// One DNS-SD service instance as the browser resolved it.
struct ServiceRecord
{
    QString serviceName;
    std::optional<QHash<QString, QString>> txt; // absent when the service has no TXT record
    std::optional<QString> host; // the address as text (":port" added when it is not 443); absent when unresolved
    bool operator==(const ServiceRecord &) const = default;
};

// Browses the local network for one DNS-SD service type and resolves what it finds. The desktop's mDNS service
// does the work; tests put a fake in its place.
class ServiceBrowser : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        ready,
        waiting,
        failed,
        cancelled
    };
    Q_ENUM(State)

    using QObject::QObject;
    ~ServiceBrowser() override = default;

    virtual void start() = 0;
    virtual void cancel() = 0;

signals:
    // `message` is a sentence for the user with waiting and failed, empty otherwise.
    void stateChanged(pellanor::ServiceBrowser::State state, const QString &message);
    // Each time a service is resolved, again when its address or TXT record changes.
    void serviceResolved(const pellanor::ServiceRecord &service);
};

}
