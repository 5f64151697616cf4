/*
 * Runs the user's rules when desktop events arrive. An event comes in through handle(), which
 * drops waiting firings of the opposite event, takes copies of the rules from matching() and
 * passes them to fire(), or to fireLater() when they have a delay. Sleep goes through willSleep()
 * instead, where the rules run in turn and compete with a timer for one callback. The runs are
 * coroutines that may outlast this object, so they look at a QPointer or a shared flag before
 * touching members; results end in record().
 */
#include "features/integration/triggers/MacTriggerCenter.h"

#include <algorithm>
#include <cmath>

#include <QPointer>
#include <QTime>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationSupport.h"
#include "features/integration/MacActionRunner.h"
#include "pellanor/core/Clock.h"

namespace vantrelisk
{

namespace
{

// Far beyond any delay the editor offers, and well inside what the clock's nanoseconds can hold.
constexpr double longestDelaySeconds = 400.0 * 24 * 3600;

// The start minute belongs to the window and the end minute doesn't: 540 to 1020 holds 540 but not
// 1020. A missing or equal bound means no limit.
bool inWindow(const MacTriggerRule &rule, int minute)
{
    if (!rule.activeFromMinute || !rule.activeToMinute || *rule.activeFromMinute == *rule.activeToMinute) {
        return true;
    }
    const std::int64_t from = *rule.activeFromMinute;
    const std::int64_t to = *rule.activeToMinute;
    if (from < to) {
        return from <= minute && minute < to;
    }
    // From 1320 to 360, minutes 1380 and 359 are inside, 360 and 720 are not.
    return minute >= from || minute < to; // across midnight
}

bool isAppEvent(MacTriggerEvent event)
{
    return event == MacTriggerEvent::appLaunched || event == MacTriggerEvent::appQuit;
}

}

int localMinuteOfDay()
{
    const QTime now = QTime::currentTime();
    return now.hour() * 60 + now.minute();
}

MacTriggerCenter::MacTriggerCenter(IntegrationSettings &settings, const MacActionRunner &runner,
    const ConnectionSource &bridges, pellanor::Clock &clock, std::function<int()> minuteOfDay, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_runner(runner)
    , m_bridges(bridges)
    , m_clock(clock)
    , m_minuteOfDay(std::move(minuteOfDay))
{
}

MacTriggerCenter::~MacTriggerCenter()
{
    // The waiting coroutines share these flags, so they can still read them after m_pending is
    // gone.
    for (auto &entry : m_pending) {
        *entry.second = true;
    }
}

bool MacTriggerCenter::start()
{
    if (m_started) {
        return false;
    }
    m_started = true;
    return true;
}

std::vector<MacTriggerRule> MacTriggerCenter::matching(
    MacTriggerEvent event, const std::optional<std::string> &app) const
{
    std::vector<MacTriggerRule> result;
    const int minute = m_minuteOfDay();
    for (const MacTriggerRule &rule : m_settings.triggers()) {
        if (!rule.enabled || rule.event != event || !inWindow(rule, minute)) {
            continue;
        }
        // An application rule without an application matches nothing, and neither does an event
        // that names none.
        if (isAppEvent(event) && (!rule.appBundleID || !app || *rule.appBundleID != *app)) {
            continue;
        }
        result.push_back(rule);
    }
    return result;
}

void MacTriggerCenter::handle(MacTriggerEvent event, const std::optional<std::string> &app)
{
    // Cancelling looks at neither the enabled state nor the window, so a rule switched off during
    // its delay is still dropped by the opposite event.
    for (const MacTriggerRule &rule : m_settings.triggers()) {
        if (opposite(rule.event) != event) {
            continue;
        }
        if (isAppEvent(event) && rule.appBundleID != app) {
            continue;
        }
        if (auto waiting = m_pending.find(rule.id); waiting != m_pending.end()) {
            *waiting->second = true;
            m_pending.erase(waiting);
        }
    }
    const MacActionDelivery how = delivery(event);
    for (const MacTriggerRule &rule : matching(event, app)) {
        if (!(rule.delaySeconds > 0)) { // NaN runs at once too
            fire(rule, how);
            continue;
        }
        // The same event again restarts the delay: the older task finds its flag set and ends, and
        // the new flag takes its place in the map.
        if (auto waiting = m_pending.find(rule.id); waiting != m_pending.end()) {
            *waiting->second = true;
        }
        auto cancelled = std::make_shared<bool>(false);
        m_pending[rule.id] = cancelled;
        fireLater(rule, how, cancelled);
    }
}

void MacTriggerCenter::willSleep(std::function<void()> allow)
{
    std::vector<MacTriggerRule> rules = matching(MacTriggerEvent::willSleep, std::nullopt);
    if (rules.empty()) {
        allow();
        return;
    }
    // Whichever ends first, the rules or the hold, lets the machine sleep; the other finds nothing left to call.
    auto once = std::make_shared<std::function<void()>>(std::move(allow));
    m_clock.callAt(m_clock.now() + sleepHold, this, [once] {
        // The function is emptied before it is called, so a call made from within it finds nothing
        // to run twice.
        if (*once) {
            std::exchange(*once, nullptr)();
        }
    });
    runSleepRules(std::move(rules), once);
}

void MacTriggerCenter::test(const MacTriggerRule &rule)
{
    fire(rule, MacActionDelivery::direct);
}

QCoro::Task<> MacTriggerCenter::fire(MacTriggerRule rule, MacActionDelivery delivery)
{
    QPointer<MacTriggerCenter> self(this);
    QString failure;
    try {
        co_await m_runner.run(rule.action, delivery);
    } catch (...) {
        // A failed action becomes text here, so the caller, which doesn't await the task, still
        // gets it through the history.
        failure = describe(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure.isEmpty()) {
        record(rule, true, QString::fromStdString(rule.action.summary(m_bridges)));
    } else {
        record(rule, false, failure);
    }
}

QCoro::Task<> MacTriggerCenter::fireLater(
    MacTriggerRule rule, MacActionDelivery delivery, std::shared_ptr<bool> cancelled)
{
    // The cap comes before the conversion, as a double too large for the clock's integer ticks
    // can't be cast: 1e12 s becomes 34,560,000 s.
    const double seconds = std::min(rule.delaySeconds, longestDelaySeconds);
    const auto delay = std::chrono::duration_cast<pellanor::Clock::Duration>(std::chrono::duration<double>(seconds));
    // The clock counts on while the machine sleeps, so a delay begun before a sleep ends on time after it.
    const bool elapsed = co_await IntegrationSupport::pause(m_clock, delay, this);
    // A false `elapsed` is tested first and ends the task before any member is used.
    if (!elapsed || *cancelled) {
        co_return;
    }
    // The entry goes before the action starts, so isPending() covers the delay only and a later
    // opposite event can't stop a running action. Comparing the flags leaves a newer firing's
    // entry alone.
    if (auto waiting = m_pending.find(rule.id); waiting != m_pending.end() && waiting->second == cancelled) {
        m_pending.erase(waiting);
    }
    co_await fire(rule, delivery);
}

QCoro::Task<> MacTriggerCenter::runSleepRules(
    std::vector<MacTriggerRule> rules, std::shared_ptr<std::function<void()>> allow)
{
    QPointer<MacTriggerCenter> self(this);
    for (const MacTriggerRule &rule : rules) {
        if (!self) {
            break;
        }
        co_await fire(rule, MacActionDelivery::direct);
    }
    // Reached also when the center went away midway, so the sleep isn't left waiting for the
    // remaining rules.
    if (*allow) {
        std::exchange(*allow, nullptr)();
    }
}

void MacTriggerCenter::record(const MacTriggerRule &rule, bool ok, const QString &message)
{
    m_history.push_front(Firing { .id = QUuid::createUuid(),
        .date = QDateTime::currentDateTimeUtc(),
        .rule = rule.id,
        .ok = ok,
        .message = message });
    // The newest is at the front, so the 31st firing pushes out the oldest at the back.
    while (m_history.size() > historyLimit) {
        m_history.pop_back();
    }
    emit historyChanged();
}

}
