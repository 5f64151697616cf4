#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QUrl>

#include "shell/SensorHistoryService.h"
#include "shell/UpdaterService.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// The services the program starts and calls at launch and from its commands. Each is an interface with an idle
// implementation that does nothing until a real one is handed in.

class IntegrationService
{
public:
    virtual ~IntegrationService() = default;
    // Taskbar entry or tray only, by the settings.
    virtual void applyActivationPolicy() = 0;
    // The stored write limits handed to each connection.
    virtual void applyWriteLimits(const std::vector<pellanor::BridgeConnection *> &connections) = 0;
};

class HotkeyService
{
public:
    virtual ~HotkeyService() = default;
    virtual void installHandlerIfNeeded() = 0;
    // Unregisters every hot key, then registers every enabled binding.
    virtual void reload() = 0;
};

class TriggerService
{
public:
    virtual ~TriggerService() = default;
    // Begins observing the desktop's events (once; later calls do nothing).
    virtual void start() = 0;
};

class ShortcutsService
{
public:
    virtual ~ShortcutsService() = default;
    // The parameter values the application's scripted actions offer are read again.
    virtual void updateAppShortcutParameters() = 0;
};

// Told how a URL went: the sentence of its failure, or an empty text.
using URLDone = std::function<void(const QString &failure)>;

class URLRouting
{
public:
    virtual ~URLRouting() = default;
    // Routes and performs a "vantrelisk:" URL later on the main thread; errors are logged and handed to `done`.
    virtual void handle(const QUrl &url, URLDone done = {}) = 0;
};

// The program's services, each replaceable. The updater is created on first use.
class LaunchServices final
{
public:
    // Every service idle; the sensor history is left to the program.
    LaunchServices();
    ~LaunchServices();
    LaunchServices(const LaunchServices &) = delete;
    LaunchServices &operator=(const LaunchServices &) = delete;

    std::unique_ptr<SensorHistoryService> sensorHistory; // none until the program gives it its history folder
    std::unique_ptr<IntegrationService> integration;
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<TriggerService> triggers;
    std::unique_ptr<ShortcutsService> shortcuts;
    std::unique_ptr<URLRouting> urlRouter;
    std::function<std::unique_ptr<UpdaterService>()> makeUpdater;

    UpdaterService &updater();
    bool hasUpdater() const { return m_updater != nullptr; }

private:
    std::unique_ptr<UpdaterService> m_updater;
};

}
