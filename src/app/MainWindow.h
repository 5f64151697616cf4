#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include "features/integration/ConnectionSource.h"
#include "pellanor/core/Setting.h"
#include "shell/AppSection.h"

class QSettings;
class QSystemTrayIcon;

namespace pellanor
{
class ConnectionWatcher;
}

namespace vantrelisk
{

class AppCommands;
class IntegrationSettings;
class MenuBarPanel;
struct AppContext;
class AppModel;
class LaunchServices;
class RootView;

// Puts the keyboard focus in the search field of the key window (else the main window): the first widget, depth
// first, whose "searchField" property is true. Without a field, the system beep; without any window, nothing.
namespace WindowSearch
{
inline constexpr char searchFieldProperty[] = "searchField";
bool focus(QWidget *mainWindow);
}

namespace settings
{
// The main window's place and size when it was last closed (not maximised), and whether it was maximised.
inline const pellanor::Setting<QRect> mainWindowFrame { QStringLiteral("VRKMainWindowFrame"), QRect() };
inline const pellanor::Setting<bool> mainWindowMaximized { QStringLiteral("VRKMainWindowMaximized"), false };
}

// Where the main window opens again: its stored geometry while a band along its top edge, where the title bar is
// grabbed, is on one of the screens' available areas; else nothing (the default size, placed by the desktop).
std::optional<QRect> restoredPlacement(const QRect &stored, const QList<QRect> &screens);

// The main window: titled after the section shown, at least 900 by 600, its content the root view and its menus
// the application's commands. The section shortcuts are installed the first time it is shown. It opens where and
// as large as it was when last closed (kept in the profile's settings).
// The window's title: the section shown, or the program's name while no bridge is paired. The desktop adds the
// program's name after a section's.
QString mainWindowTitle(const AppModel &model);

class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize { 900, 600 };

    MainWindow(AppContext &context, LaunchServices &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    RootView *rootView() const { return m_root; }
    AppCommands &commands() const { return *m_commands; }

signals:
    void shown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void restorePlacement();
    void savePlacement();

    AppContext &m_context;
    RootView *m_root;
    AppCommands *m_commands;
};

// Brings the main window to the front, optionally on a given section, or the settings window.
class WindowOpener final
{
public:
    WindowOpener(MainWindow &window, AppModel &model);
    void openMain(std::optional<AppSection> section = std::nullopt);
    void openSettings();

private:
    QPointer<MainWindow> m_window;
    AppModel &m_model;
};

// The tray icon, present while "VRKShowMenuBarIcon" is on and the desktop has a tray: lit while any bridge's home
// is on; a click opens the panel of the chosen bridge. Without a tray it is off, and says so in the log.
class MenuBarExtra final : public QObject
{
    Q_OBJECT

public:
    MenuBarExtra(WindowOpener &opener, AppModel &model, IntegrationSettings &settings, bool shown,
        QObject *parent = nullptr);
    ~MenuBarExtra() override;
    void setShown(bool shown);
    bool isShown() const;

private:
    void watchBridges();
    void updateIcon();
    void showPanel();

    WindowOpener &m_opener;
    AppModel &m_model;
    IntegrationSettings &m_settings;
    AppModelConnections m_bridges;
    QSystemTrayIcon *m_icon;
    std::vector<std::unique_ptr<pellanor::ConnectionWatcher>> m_watchers;
    QPointer<MenuBarPanel> m_panel;
};

}
