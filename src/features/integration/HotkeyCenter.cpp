/*
 * Keeps the desktop's key grabs in step with the stored bindings and runs an action for each
 * press. A reload drops the old grabs, numbers the new ones and notes the refused bindings as
 * conflicts. A press comes back from the grabber as a number, which is looked up among the
 * registered bindings, and its action then runs as a coroutine that reports its end by signal.
 */
#include "features/integration/HotkeyCenter.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"

Q_LOGGING_CATEGORY(vrkHotkeysLog, "io.zerkavo.vantrelisk.hotkeys")

namespace vantrelisk
{

namespace
{

// The action is taken by value because a reload may clear the registered bindings while the run is
// suspended. The runner is held by reference and must outlive it.
QCoro::Task<> runPress(QPointer<HotkeyCenter> center, const MacActionRunner &runner, MacAction action)
{
    QString failure;
    try {
        co_await runner.run(action, MacActionDelivery::interactive);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!failure.isEmpty()) {
        QApplication::beep();
    }
    // The center may have been deleted during the wait; the beep above does not depend on it.
    if (center) {
        emit center->actionFinished(failure);
    }
}

}

HotkeyCenter::HotkeyCenter(
    GlobalKeyGrabber *grabber, IntegrationSettings &settings, const MacActionRunner &runner, QObject *parent)
    : QObject(parent)
    , m_grabber(grabber)
    , m_settings(settings)
    , m_runner(runner)
{
}

void HotkeyCenter::installHandlerIfNeeded()
{
    if (m_handlerInstalled || !m_grabber) {
        return;
    }
    m_handlerInstalled = true;
    QPointer<HotkeyCenter> self(this);
    m_grabber->pressed = [self](std::uint32_t id) {
        if (self) {
            self->fire(id);
        }
    };
}

void HotkeyCenter::reload()
{
    unregisterAll();
    // Setting the suspended flag only stores it, so grabs are released or restored at the next
    // reload. Conflicts stay as they were meanwhile.
    if (m_suspended) {
        return;
    }
    installHandlerIfNeeded();
    std::set<QUuid> conflicts;
    std::uint32_t next = 1;
    for (const HotkeyBinding &binding : m_settings.hotkeys()) {
        if (!binding.enabled || !binding.combo) {
            continue;
        }
        // Only a successful grab uses up a number: if the first and third of three bindings are
        // accepted, they get 1 and 2, and the second becomes a conflict.
        if (m_grabber && m_grabber->grab(next, *binding.combo)) {
            m_registered.emplace(next, binding);
            ++next;
        } else {
            conflicts.insert(binding.id);
        }
    }
    const bool changed = conflicts != m_conflicts;
    m_conflicts = std::move(conflicts);
    qCInfo(
        vrkHotkeysLog, "registered %ld hotkeys, %ld unavailable", long(m_registered.size()), long(m_conflicts.size()));
    if (changed) {
        emit conflictsChanged();
    }
}

void HotkeyCenter::unregisterAll()
{
    if (m_grabber) {
        for (const auto &entry : m_registered) {
            m_grabber->ungrab(entry.first);
        }
    }
    m_registered.clear();
}

void HotkeyCenter::fire(std::uint32_t id)
{
    auto found = m_registered.find(id);
    if (found == m_registered.end()) {
        return; // grabbed before the last reload
    }
    m_lastFired = Fired { .binding = found->second.id, .date = QDateTime::currentDateTimeUtc() };
    emit lastFiredChanged();
    runPress(QPointer<HotkeyCenter>(this), m_runner, found->second.action);
}

}
