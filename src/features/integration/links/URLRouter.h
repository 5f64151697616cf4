#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "shell/AppSection.h"

class QUrl;

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class ConnectionSource;
class MacActionRunner;
struct MacActionTarget;
struct URLPlan;

// Answers URLs of the "vantrelisk" scheme: windows, scenes, and actions on the home, rooms, zones and lights of a
// bridge, sent as direct writes. Failures are logged and beeped; nothing is sent for a URL that fails before the
// runner. Main thread only.
class URLRouter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(URLRouter)

public:
    struct Windows
    {
        std::function<void(std::optional<AppSection>)> openMain;
        std::function<void()> openSettings;
    };

    URLRouter(const ConnectionSource &bridges, const MacActionRunner &runner, pellanor::Clock &clock, Windows windows,
        QObject *parent = nullptr);

    // Starts routing and returns at once; `done` hears the sentence of its failure, or an empty text.
    void handle(const QUrl &url, std::function<void(const QString &failure)> done = {});
    QCoro::Task<> route(QUrl url);

signals:
    // After each URL, with the sentence of its failure or an empty text.
    void handled(const QString &url, const QString &failure);

private:
    QCoro::Task<> perform(const URLPlan &plan, MacActionTarget target, pellanor::BridgeConnection &bridge);
    QCoro::Task<> routeAndReport(QUrl url, std::function<void(const QString &failure)> done);

    const ConnectionSource &m_bridges;
    const MacActionRunner &m_runner;
    pellanor::Clock &m_clock;
    Windows m_windows;
};

}
