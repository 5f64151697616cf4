#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QUrl>

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// What the application shell starts and calls of the subsystems that come later (sensor history, Mac integration,
// updates). Each is an interface with an idle implementation that does nothing until its subsystem fills it.

// One sensor history recorder per bridge id.
class SensorHistoryService
{
public:
    virtual ~SensorHistoryService() = default;
    // Creates, registers and starts a recorder for the connection's bridge unless one is registered.
    virtual void ensureRecorder(pellanor::BridgeConnection &connection) = 0;
    // Stops the bridge's recorder (its pending samples are written) and forgets it; nothing when there is none.
    virtual void stop(const std::string &bridgeID) = 0;
};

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

class URLRouting
{
public:
    virtual ~URLRouting() = default;
    // Routes and performs a "vantrelisk:" URL later on the main thread; errors are logged, not returned.
    virtual void handle(const QUrl &url) = 0;
};

class UpdaterService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
};

// The later subsystems' services, each replaceable. The updater is created on first use.
class LaunchServices final
{
public:
    // Every service idle.
    LaunchServices();
    ~LaunchServices();
    LaunchServices(const LaunchServices &) = delete;
    LaunchServices &operator=(const LaunchServices &) = delete;

    std::unique_ptr<SensorHistoryService> sensorHistory;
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
