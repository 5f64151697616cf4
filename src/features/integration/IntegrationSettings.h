#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "features/integration/HotkeyBinding.h"
#include "features/integration/MacTriggers.h"
#include "pellanor/network/WriteScheduler.h"
#include "pellanor/core/Hashing.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
class JSONValue;
}

namespace vantrelisk
{

class ConnectionSource;

// The pacing of every bridge's writes, in milliseconds.
struct WriteLimitSettings
{
    double globalMs = 80;
    double lightMs = 100;
    double groupMs = 350;

    bool operator==(const WriteLimitSettings &) const = default;
    auto hashedFields() const { return std::tie(globalMs, lightMs, groupMs); }

    // All three members required; a value that is no finite number from 0 to 10 s makes the whole set unreadable.
    static std::optional<WriteLimitSettings> decode(const pellanor::JSONValue &json);
    pellanor::JSONValue encode() const;
    // Cut to whole milliseconds.
    pellanor::WriteScheduler::Limits limits() const;
};

// The one store of the desktop integration's settings, kept in the profile's settings under "VRK" keys. Every
// assignment saves at once and runs its follow-up (hot keys grabbed again, limits handed on, taskbar entry).
// A stored list with one unreadable element reads as empty; its text is kept under the key with ".unreadable"
// added before the first save replaces it. Main thread only.
class IntegrationSettings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntegrationSettings)

public:
    using Favourites = std::map<std::string, std::vector<std::string>>;

    static inline const QString defaultTransitionKey = QStringLiteral("VRKDefaultTransitionMs");
    static inline const QString hotkeysKey = QStringLiteral("VRKHotkeys.v1");
    static inline const QString triggersKey = QStringLiteral("VRKMacTriggers.v1");
    static inline const QString favouritesKey = QStringLiteral("VRKFavouriteScenes.v1");
    static inline const QString writeLimitsKey = QStringLiteral("VRKWriteLimits.v1");
    static inline const QString showDockIconKey = QStringLiteral("VRKShowDockIcon");
    static inline const QString menuBarShowsZonesKey = QStringLiteral("VRKMenuBarShowsZones");
    static inline const QString showMenuBarIconKey = QStringLiteral("VRKShowMenuBarIcon");
    static inline const QString unreadableSuffix = QStringLiteral(".unreadable");

    // Reads every value; writes nothing and applies nothing.
    IntegrationSettings(QSettings &store, const ConnectionSource &bridges, QObject *parent = nullptr);

    std::int64_t defaultTransitionMs() const { return m_defaultTransitionMs; }
    const std::vector<HotkeyBinding> &hotkeys() const { return m_hotkeys; }
    const std::vector<MacTriggerRule> &triggers() const { return m_triggers; }
    const Favourites &favouriteScenes() const { return m_favouriteScenes; }
    const WriteLimitSettings &writeLimits() const { return m_writeLimits; }
    bool showDockIcon() const { return m_showDockIcon; }
    bool menuBarShowsZones() const { return m_menuBarShowsZones; }

    void setDefaultTransitionMs(std::int64_t value);
    void setHotkeys(std::vector<HotkeyBinding> value);
    void setTriggers(std::vector<MacTriggerRule> value);
    void setFavouriteScenes(Favourites value);
    void setWriteLimits(WriteLimitSettings value);
    void setShowDockIcon(bool value);
    void setMenuBarShowsZones(bool value);

    // Pins or unpins a scene; unpinning the last one keeps the bridge's empty list.
    void toggleFavourite(const std::string &sceneID, const std::string &bridgeID);
    // Taskbar entry unless only the tray icon is wanted; handed to the hook set below.
    bool wantsTaskbarEntry() const;
    void applyActivationPolicy();
    // To the given connections, or every paired bridge without a list.
    void applyWriteLimits(const std::optional<std::vector<pellanor::BridgeConnection *>> &connections = std::nullopt);
    // An XDG autostart entry that starts this program; false when it cannot be written or removed.
    bool setLaunchAtLogin(bool enabled, QString *error = nullptr);
    // Whether the desktop starts the program at login: the entry is there and not switched off.
    static bool launchAtLogin();

    // Follow-ups owned by others: the hot-key centre's reload and the program's taskbar entry.
    void setHotkeysReload(std::function<void()> reload) { m_reloadHotkeys = std::move(reload); }
    void setActivationPolicyHandler(std::function<void(bool taskbarEntry)> handler)
    {
        m_applyPolicy = std::move(handler);
    }

signals:
    void defaultTransitionMsChanged();
    void hotkeysChanged();
    void triggersChanged();
    void favouriteScenesChanged();
    void writeLimitsChanged();
    void showDockIconChanged();
    void menuBarShowsZonesChanged();

private:
    // Keeps text that could not be read before it is replaced.
    void saveData(const QString &key, const pellanor::JSONValue &value);
    std::optional<pellanor::JSONValue> loadData(const QString &key);

    QSettings &m_store;
    const ConnectionSource &m_bridges;
    std::int64_t m_defaultTransitionMs = 0;
    std::vector<HotkeyBinding> m_hotkeys;
    std::vector<MacTriggerRule> m_triggers;
    Favourites m_favouriteScenes;
    WriteLimitSettings m_writeLimits;
    bool m_showDockIcon = true;
    bool m_menuBarShowsZones = false;
    std::map<QString, QByteArray> m_unreadable;
    std::function<void()> m_reloadHotkeys;
    std::function<void(bool)> m_applyPolicy;
};

}
