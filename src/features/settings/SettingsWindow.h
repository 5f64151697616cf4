#pragma once

#include <functional>

#include <QSize>
#include <QWidget>

#include "features/settings/GeneralSettingsTab.h"

class QSettings;
class QTabWidget;

namespace vantrelisk
{

class AppModel;
class HotkeyCenter;
class IntegrationSettings;
class MacTriggerCenter;

// What the settings window works on: the one application model and integration settings, and the program's
// hooks for what lies outside the window.
struct SettingsServices
{
    AppModel *model = nullptr;
    IntegrationSettings *settings = nullptr;
    // For the Hotkeys and Computer Triggers tabs: conflicts, the last key fired, recording, and test runs.
    HotkeyCenter *hotkeys = nullptr;
    MacTriggerCenter *triggers = nullptr;
    // Brings the main window forward (adding a bridge happens there).
    std::function<void()> openMain = nullptr;
    GeneralSettingsHooks general = {};
};

// The settings window: General, Bridges, Hotkeys, Computer Triggers and Performance, at a fixed 680 by 500.
// Every control writes through at once; there is nothing to apply or cancel.
class SettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize fixedSize { 680, 500 };

    explicit SettingsWindow(SettingsServices services, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs;
};

}
