#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include "features/integration/HotkeyBinding.h"

namespace vantrelisk
{

class IntegrationSettings;
class MacActionRunner;

// The desktop's facility for keys that work while any program is in front.
class GlobalKeyGrabber
{
public:
    virtual ~GlobalKeyGrabber() = default;
    // False when the desktop refuses the combination, for instance because another program holds it.
    virtual bool grab(std::uint32_t id, const KeyCombo &combo) = 0;
    virtual void ungrab(std::uint32_t id) = 0;
    // Told the id of each grabbed combination pressed.
    std::function<void(std::uint32_t id)> pressed;
};

// Grabs every enabled binding with a combination and runs its action on a press, optimistic and paced. Main
// thread only.
class HotkeyCenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyCenter)

public:
    struct Fired
    {
        QUuid binding;
        QDateTime date;
    };

    // Without a grabber (a desktop that lets no program grab keys) every binding is unavailable.
    HotkeyCenter(GlobalKeyGrabber *grabber, IntegrationSettings &settings, const MacActionRunner &runner,
        QObject *parent = nullptr);

    void installHandlerIfNeeded();
    // Releases every grab, then grabs the stored bindings afresh, numbering from 1.
    void reload();
    void unregisterAll();
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }

    const std::set<QUuid> &conflicts() const { return m_conflicts; }
    const std::optional<Fired> &lastFired() const { return m_lastFired; }
    std::size_t registeredCount() const { return m_registered.size(); }

    // A press of the combination grabbed under that id.
    void fire(std::uint32_t id);

signals:
    void conflictsChanged();
    void lastFiredChanged();
    // After a press's action ends, with the sentence of its failure or an empty text.
    void actionFinished(const QString &failure);

private:
    GlobalKeyGrabber *m_grabber;
    IntegrationSettings &m_settings;
    const MacActionRunner &m_runner;
    bool m_handlerInstalled = false;
    bool m_suspended = false;
    std::map<std::uint32_t, HotkeyBinding> m_registered;
    std::set<QUuid> m_conflicts;
    std::optional<Fired> m_lastFired;
};

}
