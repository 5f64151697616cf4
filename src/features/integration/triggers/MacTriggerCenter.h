#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <QCoro/QCoroTask>

#include "features/integration/MacTriggers.h"

namespace pellanor
{
class Clock;
}

namespace vantrelisk
{

class ConnectionSource;
class IntegrationSettings;
class MacActionRunner;

// Local minutes since midnight, 0…1439.
int localMinuteOfDay();

// Turns desktop events into the user's trigger rules: picks the matching rules, runs them at once or after their
// delay (a delay is dropped when the opposite event comes first), holds the machine's sleep while the sleep rules
// run, and keeps a short history of firings. Main thread only.
class MacTriggerCenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTriggerCenter)

public:
    struct Firing
    {
        QUuid id;
        QDateTime date;
        QUuid rule;
        bool ok = false;
        QString message;
    };

    static constexpr std::size_t historyLimit = 30;
    // logind lets a delay inhibitor hold the sleep for 5 s at most.
    static constexpr std::chrono::seconds sleepHold { 4 };

    MacTriggerCenter(IntegrationSettings &settings, const MacActionRunner &runner, const ConnectionSource &bridges,
        pellanor::Clock &clock, std::function<int()> minuteOfDay = localMinuteOfDay, QObject *parent = nullptr);
    ~MacTriggerCenter() override;

    // True the first time only; the caller then begins observing the desktop.
    bool start();
    bool isStarted() const { return m_started; }

    // An event from the desktop; `app` is the desktop-file id of a launched or quit application.
    void handle(MacTriggerEvent event, const std::optional<std::string> &app = std::nullopt);
    // The enabled rules of the event whose window holds the present minute and, for application events, whose
    // application is `app`; in stored order.
    std::vector<MacTriggerRule> matching(MacTriggerEvent event, const std::optional<std::string> &app) const;
    // The machine is about to sleep: runs the sleep rules one after another and calls `allow` once, when they have
    // finished or after the hold, whichever is first (at once without rules).
    void willSleep(std::function<void()> allow);
    // Runs the rule's action now, whatever its state, window, application and delay.
    void test(const MacTriggerRule &rule);

    // Newest first.
    const std::deque<Firing> &history() const { return m_history; }
    bool isPending(const QUuid &rule) const { return m_pending.contains(rule); }
    std::size_t pendingCount() const { return m_pending.size(); }

signals:
    void historyChanged();

private:
    QCoro::Task<> fire(MacTriggerRule rule, MacActionDelivery delivery);
    QCoro::Task<> fireLater(MacTriggerRule rule, MacActionDelivery delivery, std::shared_ptr<bool> cancelled);
    QCoro::Task<> runSleepRules(std::vector<MacTriggerRule> rules, std::shared_ptr<std::function<void()>> allow);
    void record(const MacTriggerRule &rule, bool ok, const QString &message);

    IntegrationSettings &m_settings;
    const MacActionRunner &m_runner;
    const ConnectionSource &m_bridges;
    pellanor::Clock &m_clock;
    std::function<int()> m_minuteOfDay;
    bool m_started = false;
    std::deque<Firing> m_history;
    // A waiting firing is stopped by setting its flag; the task checks it once its delay has passed.
    std::map<QUuid, std::shared_ptr<bool>> m_pending;
};

}
