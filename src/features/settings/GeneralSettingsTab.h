#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QUrl;

namespace vantrelisk
{

class IntegrationSettings;

struct TransitionOption
{
    QString label;
    std::int64_t ms;
};

// The default fade times offered, from the bridge's own to five seconds.
const std::array<TransitionOption, 6> &transitionOptions();
// The option showing a stored fade time; none for a value that is no option.
std::optional<std::size_t> transitionOption(std::int64_t ms);
// Turning the taskbar entry off has no effect while the tray icon is hidden, so the toggle is then locked on.
bool dockToggleEnabled(bool showMenuBarIcon, bool showDockIcon);

// What the General tab needs of the program around it.
struct GeneralSettingsHooks
{
    // The tray icon comes and goes with its setting.
    std::function<void(bool shown)> showMenuBarIcon = nullptr;
    // Hands a link to the desktop; the program's own scheme comes back to its URL handler.
    std::function<void(const QUrl &url)> openUrl = nullptr;
    std::function<bool()> canCheckForUpdates = nullptr;
    std::function<void()> checkForUpdates = nullptr;
    // The updater's own section; without it, a "Check for Updates…" row stands in.
    std::function<QWidget *(QWidget *parent)> updatesSection = nullptr;
};

// Opening at login, tray and taskbar presence, the default fade time, updates and the ways to drive the lights
// from outside. Every control writes through at once.
class GeneralSettingsTab final : public QWidget
{
    Q_OBJECT

public:
    GeneralSettingsTab(
        QSettings &store, IntegrationSettings &settings, GeneralSettingsHooks hooks, QWidget *parent = nullptr);

    // The toggle's change: the entry written or removed, then the toggle shows what the entry now says.
    void setLaunchAtLogin(bool enabled);
    void setShowMenuBarIcon(bool shown);

private:
    void refreshDock();
    QWidget *makeUpdatesSection();

    QSettings &m_store;
    IntegrationSettings &m_settings;
    GeneralSettingsHooks m_hooks;
    QCheckBox *m_launchAtLogin = nullptr;
    QLabel *m_loginError = nullptr;
    QCheckBox *m_menuBar = nullptr;
    QCheckBox *m_dock = nullptr;
    QComboBox *m_transition = nullptr;
};

}
