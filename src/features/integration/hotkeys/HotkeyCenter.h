#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
class PortalShortcuts;

// The desktop's facility for keys that work while any program is in front.
class GlobalKeyGrabber
{
public:
    virtual ~GlobalKeyGrabber() = default;
    // False when the desktop refuses the combination, for instance because another program holds it.
    virtual bool grab(std::uint32_t id, const KeyCombo &combo) = 0;
    virtual void ungrab(std::uint32_t id) = 0;
    // A grabber that needs more than the combination (the portal names and describes each shortcut).
    virtual bool grabBinding(std::uint32_t id, const HotkeyBinding &binding) { return grab(id, *binding.combo); }
    // After every reload's grabs. A desktop that answers later hands its verdict to `refused`.
    virtual void commit() { }
    // Told the id of each grabbed combination pressed.
    std::function<void(std::uint32_t id)> pressed;
    // Told, whenever the desktop decides, every grabbed id it does not honour now.
    std::function<void(const std::set<std::uint32_t> &ids)> refused;
};

// Hot keys through the desktop portal (Wayland): the grabs of one reload are bound together when it commits;
// the portal's verdict comes later. Without the portal every binding is unavailable. Main thread only.
class PortalKeyGrabber final : public GlobalKeyGrabber
{
public:
    // `describe` gives the text the desktop shows beside each shortcut.
    PortalKeyGrabber(std::unique_ptr<PortalShortcuts> portal, std::function<QString(const HotkeyBinding &)> describe);
    ~PortalKeyGrabber() override;
    PortalKeyGrabber(const PortalKeyGrabber &) = delete;
    PortalKeyGrabber &operator=(const PortalKeyGrabber &) = delete;

    bool grab(std::uint32_t id, const KeyCombo &combo) override;
    bool grabBinding(std::uint32_t id, const HotkeyBinding &binding) override;
    void ungrab(std::uint32_t id) override;
    void commit() override;
    PortalShortcuts &portal() { return *m_portal; }

private:
    struct Wanted
    {
        QString shortcutID;
        QString description;
        QString trigger;
    };

    std::unique_ptr<PortalShortcuts> m_portal;
    std::function<QString(const HotkeyBinding &)> m_describe;
    std::map<std::uint32_t, Wanted> m_wanted;
    std::map<QString, std::uint32_t> m_committed; // shortcut id → grab id, as last committed
    std::set<std::uint32_t> m_held; // pressed, not yet released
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
    void releaseAll();
    void desktopRefused(const std::set<std::uint32_t> &ids);
    void logCounts() const;

    GlobalKeyGrabber *m_grabber;
    IntegrationSettings &m_settings;
    const MacActionRunner &m_runner;
    bool m_handlerInstalled = false;
    bool m_suspended = false;
    std::map<std::uint32_t, HotkeyBinding> m_registered;
    std::set<QUuid> m_conflicts;
    std::set<QUuid> m_refusedAtGrab; // of the last reload; the desktop's later verdict adds to these
    std::set<std::uint32_t> m_refusedLater;
    std::optional<Fired> m_lastFired;
};

}
