/*
 * Binds the desktop's outside inputs (global hot keys, session events, opened links and scripted
 * actions on the session bus) to the objects that DesktopIntegration owns. Its constructor builds
 * those objects in dependency order, picks a key grabber for the session type and publishes the
 * scripted actions. install() then hands the launch services small adapters that forward each call
 * to one of these objects. The adapters hold references, not copies, so a DesktopIntegration has
 * to outlive the services it was installed into. Session events are not observed until the trigger
 * adapter is started.
 */
#include "app/DesktopIntegration.h"

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include "app/MainWindow.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/AppProfile.h"
#include "platform/PortalShortcuts.h"
#include "platform/SessionEvents.h"
#include "platform/X11KeyGrabber.h"

Q_LOGGING_CATEGORY(vrkDesktopLog, "io.zerkavo.vantrelisk.hotkeys")
Q_LOGGING_CATEGORY(vrkIntentsLog, "io.zerkavo.vantrelisk.intents")

namespace vantrelisk
{

namespace
{

class SettingsIntegration final : public IntegrationService
{
public:
    explicit SettingsIntegration(IntegrationSettings &settings)
        : m_settings(settings)
    {
    }
    void applyActivationPolicy() override { m_settings.applyActivationPolicy(); }
    void applyWriteLimits(const std::vector<pellanor::BridgeConnection *> &connections) override
    {
        m_settings.applyWriteLimits(connections);
    }

private:
    IntegrationSettings &m_settings;
};

// Stored combinations in X11 terms: "keyCode" is a keysym; command is Ctrl, option Alt, control Super.
class X11Hotkeys final : public GlobalKeyGrabber
{
public:
    explicit X11Hotkeys(std::unique_ptr<X11KeyGrabber> grabber)
        : m_grabber(std::move(grabber))
    {
        // The callback is looked up at each key press, so it may be set after construction; the
        // test matters because calling an empty std::function throws. The grabber is both sender
        // and context, and this object owns it, so the connection can't outlive the captured
        // `this`.
        QObject::connect(m_grabber.get(), &X11KeyGrabber::pressed, m_grabber.get(), [this](std::uint32_t id) {
            if (pressed) {
                pressed(id);
            }
        });
        // A new keyboard layout may put a combination on keys another program holds.
        QObject::connect(
            m_grabber.get(), &X11KeyGrabber::refused, m_grabber.get(), [this](const std::set<std::uint32_t> &ids) {
                if (refused) {
                    refused(ids);
                }
            });
    }
    bool grab(std::uint32_t id, const KeyCombo &combo) override
    {
        // Each stored modifier bit is translated on its own and the results are combined: command
        // with shift becomes controlMask | shiftMask, and no modifier stays 0. The key code passes
        // through unchanged.
        std::uint16_t modifiers = 0;
        modifiers |= (combo.carbonModifiers & KeyCombo::command) ? X11KeyGrabber::controlMask : 0;
        modifiers |= (combo.carbonModifiers & KeyCombo::option) ? X11KeyGrabber::altMask : 0;
        modifiers |= (combo.carbonModifiers & KeyCombo::control) ? X11KeyGrabber::superMask : 0;
        modifiers |= (combo.carbonModifiers & KeyCombo::shift) ? X11KeyGrabber::shiftMask : 0;
        return m_grabber->grab(id, combo.keyCode, modifiers);
    }
    void ungrab(std::uint32_t id) override { m_grabber->ungrab(id); }

private:
    std::unique_ptr<X11KeyGrabber> m_grabber;
};

// Picks the portal when either variable points to Wayland, so a session of type "x11" with
// WAYLAND_DISPLAY set still uses the portal. Returns null when neither way is open, and the caller
// has to cope with that. The portal's describing function keeps a reference to `bridges`, which
// must therefore outlive the grabber.
std::unique_ptr<GlobalKeyGrabber> openKeyGrabber(const ConnectionSource &bridges)
{
    // Under Wayland an X client sees keys only while one of its own windows has the focus: the desktop portal
    // binds them, where the desktop offers it (the grabber says so in the log when it does not).
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        return std::make_unique<PortalKeyGrabber>(
            std::make_unique<PortalShortcuts>(QDBusConnection::sessionBus()), [&bridges](const HotkeyBinding &binding) {
                return QString::fromStdString(binding.action.summary(bridges));
            });
    }
    std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::open();
    if (!grabber) {
        qCWarning(vrkDesktopLog) << "Hot keys are unavailable: no X11 display.";
        return nullptr;
    }
    return std::make_unique<X11Hotkeys>(std::move(grabber));
}

class HotkeyCenterService final : public HotkeyService
{
public:
    explicit HotkeyCenterService(HotkeyCenter &center)
        : m_center(center)
    {
    }
    void installHandlerIfNeeded() override { m_center.installHandlerIfNeeded(); }
    void reload() override { m_center.reload(); }

private:
    HotkeyCenter &m_center;
};

// The trigger centre fed by the session's events, and the screens' clock told of a wake-up, since the times they
// show were read before the sleep. Observing begins at the first start().
class SessionTriggers final : public TriggerService
{
public:
    SessionTriggers(MacTriggerCenter &center, pellanor::Clock &clock)
        : m_center(center)
        , m_clock(clock)
    {
    }
    void start() override
    {
        // When the centre declines to start, the event source is left as it is, so the connections
        // below are not made a second time.
        if (!m_center.start()) {
            return;
        }
        m_events = std::make_unique<SessionEvents>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        SessionEvents *events = m_events.get();
        // The slots below capture this pointer by value because they run long after start() has
        // returned. The centre is also the context of every connection here, so none of them fires
        // once the centre is destroyed.
        MacTriggerCenter *center = &m_center;
        QObject::connect(events, &SessionEvents::sleeping, center, [center, events] {
            // The centre is handed a callback to run when its work before sleep is done, which may
            // be after the event source has gone. The guarded pointer turns a late call into
            // nothing instead of a use of a deleted object.
            QPointer<SessionEvents> alive(events);
            center->willSleep([alive] {
                if (alive) {
                    alive->releaseSleepDelay();
                }
            });
        });
        const auto on = [center](MacTriggerEvent event) { return [center, event] { center->handle(event); }; };
        // Turns one bool signal into two trigger events: screenLockedChanged(true) is handled as
        // screenLocked, and false as screenUnlocked.
        const auto either = [center](MacTriggerEvent yes, MacTriggerEvent no) {
            return [center, yes, no](bool value) { center->handle(value ? yes : no); };
        };
        const auto app = [center](MacTriggerEvent event) {
            return [center, event](const QString &id) { center->handle(event, id.toStdString()); };
        };
        QObject::connect(events, &SessionEvents::woke, center, on(MacTriggerEvent::didWake));
        // Slots run in the order they were connected, so the centre handles didWake before the
        // clock is told that the wall time jumped.
        QObject::connect(events, &SessionEvents::woke, center, [clock = &m_clock] { clock->wallJumped(); });
        QObject::connect(events, &SessionEvents::shuttingDown, center, on(MacTriggerEvent::willPowerOff));
        QObject::connect(events, &SessionEvents::screenLockedChanged, center,
            either(MacTriggerEvent::screenLocked, MacTriggerEvent::screenUnlocked));
        QObject::connect(events, &SessionEvents::screenSaverActiveChanged, center,
            either(MacTriggerEvent::screensaverStarted, MacTriggerEvent::screensaverStopped));
        QObject::connect(events, &SessionEvents::displaysAsleepChanged, center,
            either(MacTriggerEvent::displaysSlept, MacTriggerEvent::displaysWoke));
        QObject::connect(events, &SessionEvents::appLaunched, center, app(MacTriggerEvent::appLaunched));
        QObject::connect(events, &SessionEvents::appQuit, center, app(MacTriggerEvent::appQuit));
        // Started after all the connections are made, so that nothing it emits while starting is
        // missed.
        m_events->start();
    }

private:
    MacTriggerCenter &m_center;
    pellanor::Clock &m_clock;
    std::unique_ptr<SessionEvents> m_events;
};

// Scripts and the desktop read the shortcuts' phrases again when told.
class BusShortcuts final : public ShortcutsService
{
public:
    explicit BusShortcuts(IntentService &service)
        : m_service(service)
    {
    }
    // Emits the service object's own signal from outside it, which works because Qt signals are
    // public.
    void updateAppShortcutParameters() override { emit m_service.AppShortcutsChanged(); }

private:
    IntentService &m_service;
};

class RouterService final : public URLRouting
{
public:
    explicit RouterService(URLRouter &router)
        : m_router(router)
    {
    }
    void handle(const QUrl &url, URLDone done) override { m_router.handle(url, std::move(done)); }

private:
    URLRouter &m_router;
};

}

// Members are built in the order the header declares them, and later ones take references or
// pointers to earlier ones, so that order must be kept. It also governs destruction: m_hotkeys
// goes before the m_grabber whose raw pointer it holds, and m_grabber before the m_bridges that
// its descriptions read.
DesktopIntegration::DesktopIntegration(AppModel &model, QSettings &settings, pellanor::Clock &clock,
    WindowOpener &opener, const pellanor::AppProfile &profile)
    : m_bridges(model)
    , m_settings(settings, m_bridges)
    , m_runner(
          m_bridges, clock, [this] { return m_settings.defaultTransitionMs(); }, &m_context)
    , m_router(m_bridges, m_runner, clock,
          URLRouter::Windows { .openMain = [&opener](std::optional<AppSection> section) { opener.openMain(section); },
              .openSettings = [&opener] { opener.openSettings(); } })
    , m_grabber(openKeyGrabber(m_bridges))
    , m_hotkeys(m_grabber.get(), m_settings, m_runner)
    , m_triggers(m_settings, m_runner, m_bridges, clock)
    , m_intents(m_bridges, clock, m_runner, m_settings, &m_context)
    , m_intentService(m_intents)
    , m_clock(clock)
{
    // The settings are built before the hot keys, so the way back from a settings change to a
    // reload can be tied only here, once both exist.
    m_settings.setHotkeysReload([this] { m_hotkeys.reload(); });
    QString error;
    // A failure to publish is logged and nothing more: hot keys, links and triggers work without
    // the bus name.
    if (!m_intentService.publish(QDBusConnection::sessionBus(), intentsBusName(profile), &error)) {
        qCWarning(vrkIntentsLog).noquote() << "Scripted actions are unavailable:" << error;
    }
}

DesktopIntegration::~DesktopIntegration() = default;

// Assigning each pointer destroys the service that was there before. The new adapters refer to
// members of this object.
void DesktopIntegration::install(LaunchServices &services)
{
    services.integration = std::make_unique<SettingsIntegration>(m_settings);
    services.urlRouter = std::make_unique<RouterService>(m_router);
    services.hotkeys = std::make_unique<HotkeyCenterService>(m_hotkeys);
    services.triggers = std::make_unique<SessionTriggers>(m_triggers, m_clock);
    services.shortcuts = std::make_unique<BusShortcuts>(m_intentService);
}

}
