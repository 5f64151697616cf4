#pragma once

#include <memory>

#include "app/LaunchServices.h"
#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/intents/AppIntents.h"
#include "features/integration/intents/IntentService.h"
#include "features/integration/links/URLRouter.h"
#include "features/integration/triggers/MacTriggerCenter.h"

class QSettings;

namespace pellanor
{
class AppProfile;
class Clock;
}

namespace vantrelisk
{

class AppModel;
class WindowOpener;

// The desktop integration of one run: its settings, the action runner, the URL router, the hot keys, the
// desktop's triggers and the scripted actions on the session bus, and the launch services that hand the
// program's calls to them.
class DesktopIntegration final
{
public:
    DesktopIntegration(AppModel &model, QSettings &settings, pellanor::Clock &clock, WindowOpener &opener,
        const pellanor::AppProfile &profile);
    ~DesktopIntegration();
    DesktopIntegration(const DesktopIntegration &) = delete;
    DesktopIntegration &operator=(const DesktopIntegration &) = delete;

    // Puts the real services in place of the idle ones.
    void install(LaunchServices &services);

    IntegrationSettings &settings() { return m_settings; }
    const MacActionRunner &runner() const { return m_runner; }
    MacTriggerCenter &triggers() { return m_triggers; }
    HotkeyCenter &hotkeys() { return m_hotkeys; }

private:
    AppModelConnections m_bridges;
    QObject m_context;
    IntegrationSettings m_settings;
    MacActionRunner m_runner;
    URLRouter m_router;
    std::unique_ptr<GlobalKeyGrabber> m_grabber;
    HotkeyCenter m_hotkeys;
    MacTriggerCenter m_triggers;
    AppIntents m_intents;
    IntentService m_intentService;
    pellanor::Clock &m_clock;
};

}
