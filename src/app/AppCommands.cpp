/*
 * Builds the menu bar of the main window and turns each entry into a change of the application
 * model, a call to the updater or a command to the current bridge. Handlers look up the current
 * bridge when they are triggered, so they follow a later change of bridge without being connected
 * again. The enabled states are set once at the end of construction and again whenever the
 * connections or the updater's readiness change. The settings window comes from a factory handed
 * in later and is built on first use.
 */
#include "app/AppCommands.h"

#include <QMainWindow>
#include <QMenuBar>

#include <QCoro/QCoroTask>

#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/GroupCommands.h"
#include "shared/DisplayText.h"
#include "shared/StandardKeys.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

// The menu handler does not await this task, so an exception let out here would reach nobody. The
// guarded pointer is tested before the call, and the bridge is not touched again after the wait,
// during which it may go away.
QCoro::Task<> refreshFromBridge(QPointer<BridgeConnection> bridge)
{
    if (!bridge) {
        co_return;
    }
    try {
        co_await bridge->fullSync();
    } catch (...) {
        // The connection reports its own failures.
    }
}

}

// The window is the QObject parent and deletes this object along with itself. The model and the
// services are kept as references and must outlive it.
AppCommands::AppCommands(QMainWindow &window, AppModel &model, LaunchServices &services)
    : QObject(&window)
    , m_window(window)
    , m_model(model)
    , m_services(services)
{
    QMenuBar *bar = window.menuBar();

    QMenu *file = bar->addMenu(u"&File"_s);
    // Not among the entries that refreshEnabled switches off: without a bridge, this is the way to
    // the first one.
    m_addBridge = file->addAction(u"Add Bridge\u2026"_s);
    m_addBridge->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N));
    connect(m_addBridge, &QAction::triggered, this, [this] { m_model.setAddingBridge(true); });
    // Ctrl+Alt+L locks the screen on Linux desktops: Shift joins it.
    m_addLights = file->addAction(u"Add Lights\u2026"_s);
    m_addLights->setShortcut(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::CTRL | Qt::Key_L));
    connect(m_addLights, &QAction::triggered, this, [this] {
        // Cleared before the flag is raised, so that whatever reacts to the flag does not find a
        // room left from an earlier request.
        m_model.setAddDevicesRoomID(std::nullopt);
        m_model.setAddingDevices(true);
    });
    m_replaceLight = file->addAction(u"Replace Light\u2026"_s);
    connect(m_replaceLight, &QAction::triggered, this, [this] { m_model.replaceLight(std::nullopt, std::nullopt); });
    file->addSeparator();
    m_settings = file->addAction(u"Settings\u2026"_s);
    m_settings->setMenuRole(QAction::PreferencesRole);
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settings, &QAction::triggered, this, &AppCommands::showSettings);
    UpdaterService &updater = services.updater();
    file->addSeparator(); // a group of its own, as beside an About item
    m_checkForUpdates = file->addAction(u"Check for Updates\u2026"_s);
    m_checkForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    connect(m_checkForUpdates, &QAction::triggered, &updater, &UpdaterService::checkForUpdates);
    connect(&updater, &UpdaterService::canCheckForUpdatesChanged, this, &AppCommands::refreshEnabled);
    file->addSeparator();
    QAction *quit = file->addAction(u"Quit"_s);
    quit->setMenuRole(QAction::QuitRole);
    setStandardShortcut(quit, QKeySequence::Quit);
    // Queued, so the application quits from the event loop once the menu has finished handling the
    // click.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu *edit = bar->addMenu(u"&Edit"_s);
    m_find = edit->addAction(u"Find"_s);
    m_find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_find, &QAction::triggered, this, [this] { WindowSearch::focus(&m_window); });

    m_go = bar->addMenu(u"Go"_s);
    m_go->setObjectName(u"goMenu"_s);
    for (AppSection section : allSections()) {
        QAction *item = m_go->addAction(menuText(sectionTitle(section)));
        if (const std::optional<QChar> letter = sectionShortcut(section)) {
            // Counts the letter's distance from 'a' and adds it to Key_A: 'c' gives 2 and so
            // Ctrl+Shift+C. This needs a lower-case letter from a to z.
            item->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key(Qt::Key_A + (letter->unicode() - u'a'))));
        }
        connect(item, &QAction::triggered, this, [this, section] { m_model.setSelectedSection(section); });
    }

    QMenu *lights = bar->addMenu(u"Lights"_s);
    // Ctrl+Alt+Backspace can end the X session: Shift joins it.
    m_allLightsOff = lights->addAction(u"All Lights Off"_s);
    m_allLightsOff->setShortcut(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::CTRL | Qt::Key_Backspace));
    connect(m_allLightsOff, &QAction::triggered, this, [this] {
        // This entry stays enabled without a bridge, so both the bridge and its home group are
        // tested here; if either is missing, nothing happens. One command to the home group stands
        // for all the lights.
        if (BridgeConnection *current = m_model.current()) {
            if (const std::shared_ptr<const pellanor::HueGroup> home = current->home()) {
                pellanor::setOn(*current, *home, false, std::nullopt);
            }
        }
    });
    m_refresh = lights->addAction(u"Refresh From Bridge"_s);
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_refresh, &QAction::triggered, this, [this] {
        if (BridgeConnection *current = m_model.current()) {
            refreshFromBridge(QPointer<BridgeConnection>(current));
        }
    });

    connect(&model, &AppModel::connectionsChanged, this, &AppCommands::refreshEnabled);
    // Must come after the actions are made, since it dereferences three of them.
    refreshEnabled();
}

void AppCommands::refreshEnabled()
{
    const bool hasBridge = m_model.current() != nullptr;
    m_addLights->setEnabled(hasBridge);
    m_replaceLight->setEnabled(hasBridge);
    m_checkForUpdates->setEnabled(m_services.updater().canCheckForUpdates());
}

void AppCommands::setSettingsWindowFactory(std::function<QWidget *(QWidget *parent)> make)
{
    m_makeSettings = std::move(make);
}

void AppCommands::showSettings()
{
    // The guarded pointer turns null when the window is deleted, so the next request builds a new
    // one. While a window exists it is reused, and a factory set in the meantime has no effect on
    // it.
    if (!m_settingsWindow && m_makeSettings) {
        m_settingsWindow = m_makeSettings(&m_window);
    }
    // Reached without a factory, and also when the factory returned null.
    if (!m_settingsWindow) {
        return;
    }
    // All three are needed for a window that is already open: show does nothing then, raise puts
    // it above the others, and activateWindow asks for the keyboard focus.
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

}
