/*
 * Registers the enabled hot keys with a grabber, runs a binding's action when its keys are
 * pressed, and tracks the bindings that couldn't get their keys. Each reload numbers the accepted
 * bindings from 1, and those numbers link the grabber's callbacks to the bindings. Refusals can
 * come during the grab or later from the desktop, and both feed one conflict set. The portal
 * grabber only collects its shortcuts until commit binds them as a set; portal signals are then
 * translated back to numbers through the committed map.
 */
#include "features/integration/hotkeys/HotkeyCenter.h"

#include <algorithm>

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"
#include "platform/PortalShortcuts.h"

Q_LOGGING_CATEGORY(vrkHotkeysLog, "io.zerkavo.vantrelisk.hotkeys")

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

bool sameKeys(const KeyCombo &a, const KeyCombo &b)
{
    return a.keyCode == b.keyCode && a.carbonModifiers == b.carbonModifiers;
}

// Nobody awaits this coroutine, so errors must end here as text. The action is a copy, because a
// reload may drop its binding during the run, and the center is held weakly; the runner is a plain
// reference and must outlive the run.
QCoro::Task<> runPress(QPointer<HotkeyCenter> center, const MacActionRunner &runner, MacAction action)
{
    QString failure;
    try {
        co_await runner.run(action, MacActionDelivery::interactive);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    // An empty text stands for success, here and in the signal.
    if (!failure.isEmpty()) {
        QApplication::beep();
    }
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
    // The grabber may call back after the center is gone, so the callbacks hold it weakly.
    QPointer<HotkeyCenter> self(this);
    m_grabber->pressed = [self](std::uint32_t id) {
        if (self) {
            self->fire(id);
        }
    };
    m_grabber->refused = [self](const std::set<std::uint32_t> &ids) {
        if (self) {
            self->desktopRefused(ids);
        }
    };
}

void HotkeyCenter::reload()
{
    // Old grabs go first: the numbering restarts at 1, and keys still held could make the new
    // grabs fail.
    releaseAll();
    // The emptied set is still committed while suspended, so that the grabber gives up the keys;
    // the conflicts stay as they were.
    if (m_suspended) {
        if (m_grabber) {
            m_grabber->commit();
        }
        return;
    }
    installHandlerIfNeeded();
    std::set<QUuid> conflicts;
    std::uint32_t next = 1;
    for (const HotkeyBinding &binding : m_settings.hotkeys()) {
        if (!binding.enabled || !binding.combo) {
            continue;
        }
        // A desktop may hand one program the same keys twice, and a press would then run only one of the two:
        // the later binding is unavailable, as keys another program holds are, until one of them changes.
        const bool taken = std::any_of(m_registered.begin(), m_registered.end(), [&](const auto &entry) {
            return sameKeys(*entry.second.combo, *binding.combo);
        });
        // The number advances only on success. If the first two of three bindings share their
        // keys, the first gets 1, the second becomes a conflict and the third gets 2. Without a
        // grabber, each enabled binding with keys is a conflict.
        if (!taken && m_grabber && m_grabber->grabBinding(next, binding)) {
            m_registered.emplace(next, binding);
            ++next;
        } else {
            conflicts.insert(binding.id);
        }
    }
    const bool changed = conflicts != m_conflicts;
    // Copied before the move below, and kept apart so that a later report from the desktop can be
    // added to this round's refusals.
    m_refusedAtGrab = conflicts;
    m_conflicts = std::move(conflicts);
    logCounts();
    if (changed) {
        emit conflictsChanged();
    }
    // The commit comes last, as a refusal reported in answer to it is matched against the state
    // set above.
    if (m_grabber) {
        m_grabber->commit();
    }
}

// Leaves the commit to the caller, so a reload can release and grab again with a single commit.
void HotkeyCenter::releaseAll()
{
    if (m_grabber) {
        for (const auto &entry : m_registered) {
            m_grabber->ungrab(entry.first);
        }
    }
    m_registered.clear();
    m_refusedLater.clear();
}

void HotkeyCenter::unregisterAll()
{
    const bool had = !m_registered.empty();
    releaseAll();
    if (had && m_grabber) {
        m_grabber->commit();
    }
}

// Bindings refused later remain in m_registered and are subtracted here. With 5 accepted, 1
// refused at the grab and 2 refused later, the line reads 3 registered, 3 unavailable.
void HotkeyCenter::logCounts() const
{
    qCInfo(vrkHotkeysLog, "registered %ld hotkeys, %ld unavailable", long(m_registered.size() - m_refusedLater.size()),
        long(m_conflicts.size()));
}

// Takes the ids as the whole current list, not as an addition: it starts again from the refusals
// at the grab, so a binding missing from a newer report is no longer a conflict.
void HotkeyCenter::desktopRefused(const std::set<std::uint32_t> &ids)
{
    std::set<QUuid> conflicts = m_refusedAtGrab;
    m_refusedLater.clear();
    for (std::uint32_t id : ids) {
        if (auto found = m_registered.find(id); found != m_registered.end()) {
            m_refusedLater.insert(id);
            conflicts.insert(found->second.id);
        }
    }
    const bool changed = conflicts != m_conflicts;
    m_conflicts = std::move(conflicts);
    logCounts();
    if (changed) {
        emit conflictsChanged();
    }
}

void HotkeyCenter::fire(std::uint32_t id)
{
    auto found = m_registered.find(id);
    if (found == m_registered.end()) {
        return; // grabbed before the last reload
    }
    m_lastFired = Fired { .binding = found->second.id, .date = QDateTime::currentDateTimeUtc() };
    emit lastFiredChanged();
    // Not awaited: a QCoro task starts at once and runs on after its Task object is dropped.
    runPress(QPointer<HotkeyCenter>(this), m_runner, found->second.action);
}

PortalKeyGrabber::PortalKeyGrabber(
    std::unique_ptr<PortalShortcuts> portal, std::function<QString(const HotkeyBinding &)> describe)
    : m_portal(std::move(portal))
    , m_describe(std::move(describe))
{
    PortalShortcuts *context = m_portal.get();
    QObject::connect(context, &PortalShortcuts::bound, context, [this](const std::set<QString> &unavailable) {
        std::set<std::uint32_t> ids;
        for (const QString &shortcut : unavailable) {
            if (auto found = m_committed.find(shortcut); found != m_committed.end()) {
                ids.insert(found->second);
            }
        }
        // An empty set is passed on too, since it clears refusals reported earlier.
        if (refused) {
            refused(ids);
        }
    });
    // A press acts on the way down, as on X11, and once: a desktop may repeat Activated while the keys are held,
    // and Deactivated says they are up again.
    QObject::connect(context, &PortalShortcuts::activated, context, [this](const QString &shortcut) {
        if (auto found = m_committed.find(shortcut); found != m_committed.end()) {
            if (m_held.insert(found->second).second && pressed) {
                pressed(found->second);
            }
        }
    });
    QObject::connect(context, &PortalShortcuts::deactivated, context, [this](const QString &shortcut) {
        if (auto found = m_committed.find(shortcut); found != m_committed.end()) {
            m_held.erase(found->second);
        }
    });
    // Started only after the signals are connected, so that none is missed.
    m_portal->start();
}

PortalKeyGrabber::~PortalKeyGrabber() = default;

bool PortalKeyGrabber::grab(std::uint32_t id, const KeyCombo &combo)
{
    HotkeyBinding binding;
    // A null id makes grabBinding name the shortcut by its number, for example key-3.
    binding.id = QUuid();
    binding.combo = combo;
    return grabBinding(id, binding);
}

// Only records the request, so true doesn't mean the desktop granted the keys; a refusal arrives
// after commit through the bound signal.
bool PortalKeyGrabber::grabBinding(std::uint32_t id, const HotkeyBinding &binding)
{
    if (!binding.combo) {
        return false;
    }
    const KeyCombo &combo = *binding.combo;
    // Stable across runs, so the desktop keeps the keys the user gave each shortcut.
    const QString shortcutID = binding.id.isNull() ? u"key-%1"_s.arg(id) : binding.id.toString(QUuid::WithoutBraces);
    QString description = m_describe ? m_describe(binding) : QString();
    if (description.isEmpty()) {
        description = QString::fromStdString(combo.display());
    }
    m_wanted[id] = Wanted { .shortcutID = shortcutID,
        .description = description,
        .trigger = portalTrigger(combo.keyCode, combo.carbonModifiers & KeyCombo::command,
            combo.carbonModifiers & KeyCombo::option, combo.carbonModifiers & KeyCombo::shift,
            combo.carbonModifiers & KeyCombo::control) };
    return true;
}

void PortalKeyGrabber::ungrab(std::uint32_t id)
{
    m_wanted.erase(id);
}

void PortalKeyGrabber::commit()
{
    std::vector<PortalShortcuts::Shortcut> shortcuts;
    // Replaced, not merged, so signals for shortcuts no longer wanted find no number and are
    // ignored. It is filled before bind, whose answer is looked up in it.
    m_committed.clear();
    m_held.clear(); // a fresh session: its releases would name shortcuts of the old one
    for (const auto &[id, wanted] : m_wanted) {
        m_committed[wanted.shortcutID] = id;
        shortcuts.push_back(
            { .id = wanted.shortcutID, .description = wanted.description, .preferredTrigger = wanted.trigger });
    }
    m_portal->bind(std::move(shortcuts));
}
}
