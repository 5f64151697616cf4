#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;

namespace vantrelisk
{

class AppModel;
class LaunchServices;
class UpdaterService;

// The menu commands of the main window: adding bridges and lights, replacing a light, find, the "Go" menu of
// sections and the "Lights" menu, with the updater's check and the settings.
class AppCommands final : public QObject
{
    Q_OBJECT

public:
    AppCommands(QMainWindow &window, AppModel &model, LaunchServices &services);

    QAction *addBridge() const { return m_addBridge; }
    QAction *addLights() const { return m_addLights; }
    QAction *replaceLight() const { return m_replaceLight; }
    QAction *checkForUpdates() const { return m_checkForUpdates; }
    QAction *settings() const { return m_settings; }
    QAction *find() const { return m_find; }
    QAction *allLightsOff() const { return m_allLightsOff; }
    QAction *refresh() const { return m_refresh; }
    QMenu *goMenu() const { return m_go; }

    // Builds the settings window the first time it is asked for; the program hands it in once the desktop
    // integration that the window edits exists.
    void setSettingsWindowFactory(std::function<QWidget *(QWidget *parent)> make);
    // Shows the settings window, building it first when needed; nothing without a factory.
    void showSettings();
    QWidget *settingsWindow() const { return m_settingsWindow; }

private:
    void refreshEnabled();

    QMainWindow &m_window;
    AppModel &m_model;
    LaunchServices &m_services;
    QAction *m_addBridge;
    QAction *m_addLights;
    QAction *m_replaceLight;
    QAction *m_checkForUpdates;
    QAction *m_settings;
    QAction *m_find;
    QAction *m_allLightsOff;
    QAction *m_refresh;
    QMenu *m_go;
    std::function<QWidget *(QWidget *parent)> m_makeSettings;
    QPointer<QWidget> m_settingsWindow;
};

}
