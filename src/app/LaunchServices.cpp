#include "app/LaunchServices.h"

namespace vantrelisk
{

namespace
{

class IdleIntegration final : public IntegrationService
{
public:
    void applyActivationPolicy() override { }
    void applyWriteLimits(const std::vector<pellanor::BridgeConnection *> &) override { }
};

class IdleHotkeys final : public HotkeyService
{
public:
    void installHandlerIfNeeded() override { }
    void reload() override { }
};

class IdleTriggers final : public TriggerService
{
public:
    void start() override { }
};

class IdleShortcuts final : public ShortcutsService
{
public:
    void updateAppShortcutParameters() override { }
};

class IdleURLRouter final : public URLRouting
{
public:
    void handle(const QUrl &, URLDone done) override
    {
        if (done) {
            done({});
        }
    }
};

// Without an update feed there is nothing to check.
class IdleUpdater final : public UpdaterService
{
public:
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override { }
};

}

LaunchServices::LaunchServices()
    : integration(std::make_unique<IdleIntegration>())
    , hotkeys(std::make_unique<IdleHotkeys>())
    , triggers(std::make_unique<IdleTriggers>())
    , shortcuts(std::make_unique<IdleShortcuts>())
    , urlRouter(std::make_unique<IdleURLRouter>())
    , makeUpdater([] { return std::make_unique<IdleUpdater>(); })
{
}

LaunchServices::~LaunchServices() = default;

UpdaterService &LaunchServices::updater()
{
    if (!m_updater) {
        m_updater = makeUpdater();
    }
    return *m_updater;
}

}
