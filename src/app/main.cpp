// The program: the application model on the running profile's settings, folder and keyring, the main window,
// and the launch steps.

#include <cstdio>

#include <memory>

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTextStream>

#include "app/AppCommands.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/DesktopIntegration.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/MemoryRelief.h"
#include "app/QuitFinisher.h"
#include "app/TaskbarEntry.h"
#include "features/integration/intents/IntentCommand.h"
#include "features/integration/intents/IntentService.h"
#include "features/sensors/SensorHistoryStart.h"
#include "features/sensors/history/QuitOnSignals.h"
#include "features/sensors/history/SensorHistoryRecorders.h"
#include "features/settings/SettingsWindow.h"
#include "features/updates/AppUpdater.h"
#include "features/updates/DesktopUpdater.h"
#include "features/updates/UpdateSettingsSection.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/AppProfile.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeRegistry.h"
#include "platform/AvahiServiceBrowser.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/RealtimeKit.h"
#include "platform/SingleInstance.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/Confirmations.h"
#include "shell/AppModel.h"
#include "shell/AppSettings.h"

using namespace Qt::StringLiterals;

namespace
{

// `vantrelisk intent …`: a client of the running program (started on demand by the session bus); no window.
int runIntent(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QString profileError;
    const std::optional<pellanor::AppProfile> profile
        = vantrelisk::profileFromArguments(application.arguments(), &profileError);
    if (!profile) {
        std::fprintf(stderr, "vantrelisk: %s\n", qPrintable(profileError));
        return 2;
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    return vantrelisk::runIntentCommand(QDBusConnection::sessionBus(), vantrelisk::intentsBusName(*profile),
        *vantrelisk::intentWords(application.arguments()), out, err);
}

// A link the running program could not follow, shown where the user looks: its window, or a window of its own
// when the main window is hidden. Not modal: more links may follow.
void showLinkFailure(QWidget *window, const QString &url, const QString &failure)
{
    auto *box = new QMessageBox(QMessageBox::Warning, u"Vantrelisk"_s, vantrelisk::linkFailureMessage(url, failure),
        QMessageBox::Ok, window && window->isVisible() ? window : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// Collects how each link of one hand-over went and answers the start that sent them once all are done.
struct HandOverVerdict
{
    QStringList failures;
    qsizetype pending = 0;
};

}

int main(int argc, char *argv[])
{
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        switch (vantrelisk::launchRequest(arguments)) {
        case vantrelisk::LaunchRequest::intent:
            return runIntent(argc, argv);
        case vantrelisk::LaunchRequest::usage:
            std::fprintf(stdout, "%s\n", qPrintable(vantrelisk::programUsage()));
            return 0;
        case vantrelisk::LaunchRequest::program:
            break;
        }
    }
    QApplication application(argc, argv);
    vantrelisk::installCheckedButtonStyle();
    const vantrelisk::DestructiveConfirmations destructiveConfirmations;
    QString profileError;
    const std::optional<pellanor::AppProfile> profile
        = vantrelisk::profileFromArguments(application.arguments(), &profileError);
    if (!profile) {
        std::fprintf(stderr, "vantrelisk: %s\n", qPrintable(profileError));
        return 2;
    }
    QApplication::setOrganizationName(pellanor::AppProfile::organizationName);
    QApplication::setApplicationName(profile->settingsApplicationName());
    QApplication::setApplicationDisplayName(u"Vantrelisk"_s);
    QApplication::setDesktopFileName(u"vantrelisk"_s);
    QApplication::setWindowIcon(QIcon(u":/vantrelisk/vantrelisk.svg"_s));

    const QStringList urls = vantrelisk::urlArguments(application.arguments());
    vantrelisk::SingleInstance instance(profile->settingsApplicationName());
    QStringList failures;
    if (instance.handOver(urls, 1000, &failures)) {
        QTextStream err(stderr);
        return vantrelisk::reportHandedOverLinks(urls, failures, err); // the running copy took it from here
    }

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, pellanor::AppProfile::organizationName,
        profile->settingsApplicationName());
    const pellanor::AppSupport support = pellanor::AppSupport::forProfile(*profile);
    vantrelisk::KeychainCredentialStore credentials(profile->credentialService());
    pellanor::BridgeRegistry registry(support.directory(), credentials);
    vantrelisk::LaunchServices services;
    services.makeUpdater = [&settings] {
        return vantrelisk::makeDesktopUpdater(settings,
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/Updates"_s);
    };
    auto *sensorHistory = new vantrelisk::SensorHistoryRecorders(support, pellanor::Clock::system());
    services.sensorHistory.reset(sensorHistory);
    const vantrelisk::QuitOnSignals quitOnSignals; // a terminated program still writes its last readings
    vantrelisk::AppModel model(vantrelisk::AppModel::Dependencies { .settings = &settings,
        .registry = &registry,
        .credentials = &credentials,
        .sensorHistory = services.sensorHistory.get(),
        .clock = &pellanor::Clock::system(),
        .discovery = std::make_unique<pellanor::BridgeDiscovery>(
            [] { return std::make_unique<vantrelisk::AvahiServiceBrowser>(); }) });
    // An ordinary user's stream thread gets real-time scheduling only through the desktop's RealtimeKit; declared
    // before the screens' registry, whose stream threads ask it, so that it outlives them.
    vantrelisk::RealtimeKit realtime(QDBusConnection::systemBus());
    vantrelisk::AppContext context(model, pellanor::Clock::system());
    vantrelisk::registerFeatureScreens(context.registry, support, *services.sensorHistory, &realtime);

    // A quit waits for what the user asked for to reach the bridges; it lives as long as the model it reads.
    vantrelisk::QuitFinisher finisher([&model] { return model.connections(); });
    vantrelisk::MemoryRelief memoryRelief(model);
    vantrelisk::MainWindow window(context, services);
    vantrelisk::TaskbarEntry taskbar(window);
    vantrelisk::WindowOpener opener(window, model);
    vantrelisk::DesktopIntegration integration(model, settings, pellanor::Clock::system(), opener, *profile);
    integration.install(services);
    vantrelisk::VantreliskAppDelegate delegate(model, services, &opener);
    vantrelisk::MenuBarExtra menuBar(
        opener, model, integration.settings(), vantrelisk::settings::showMenuBarIcon.read(settings));
    // The main window's taskbar entry follows the activation policy from its first show on, but only while the
    // tray icon really shows: the stored setting says nothing of a desktop without a tray, or one whose tray went.
    taskbar.setTrayIconShown([&menuBar] { return menuBar.isShown() && QSystemTrayIcon::isSystemTrayAvailable(); });
    taskbar.setListed(integration.settings().wantsTaskbarEntry());
    integration.settings().setActivationPolicyHandler([&taskbar](bool listed) { taskbar.setListed(listed); });
    // Closing the main window keeps the program running while the tray icon can open it again; without the icon
    // nothing shows that it still runs, so closing the window quits, as desktop programs do.
    QApplication::setQuitOnLastWindowClosed(!menuBar.isShown());
    window.commands().setSettingsWindowFactory([&](QWidget *parent) -> QWidget * {
        return new vantrelisk::SettingsWindow(
            vantrelisk::SettingsServices { .model = &model,
                .settings = &integration.settings(),
                .hotkeys = &integration.hotkeys(),
                .triggers = &integration.triggers(),
                .openMain = [&opener] { opener.openMain(); },
                .general = { .showMenuBarIcon =
                                 [&menuBar](bool shown) {
                                     menuBar.setShown(shown);
                                     QApplication::setQuitOnLastWindowClosed(!menuBar.isShown());
                                 },
                    .openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); },
                    .canCheckForUpdates = [&services] { return services.updater().canCheckForUpdates(); },
                    .checkForUpdates = [&services] { services.updater().checkForUpdates(); },
                    .updatesSection = [&services](QWidget *parent) -> QWidget * {
                        return new vantrelisk::UpdateSettingsSection(
                            services.updater(), pellanor::Clock::system(), parent);
                    } } },
            parent);
    });
    QObject::connect(&instance, &vantrelisk::SingleInstance::messagesReceived, &delegate,
        [&delegate, &window, &instance](const QStringList &messages, quint64 handOver) {
            if (messages.isEmpty()) {
                delegate.shouldHandleReopen(window.isVisible() && !window.isMinimized());
                return;
            }
            auto verdict = std::make_shared<HandOverVerdict>();
            verdict->failures = QStringList(messages.size());
            verdict->pending = messages.size();
            const QPointer<vantrelisk::SingleInstance> alive(&instance);
            const QPointer<QWidget> shown(&window);
            for (qsizetype i = 0; i < messages.size(); ++i) {
                delegate.handleURL(
                    messages[i], [verdict, i, alive, shown, url = messages[i], handOver](const QString &failure) {
                        if (!failure.isEmpty()) {
                            showLinkFailure(shown, url, failure);
                        }
                        verdict->failures[i] = failure;
                        if (--verdict->pending == 0 && alive) {
                            alive->answer(handOver, verdict->failures);
                        }
                    });
            }
        });

    delegate.willFinishLaunching();
    if (!vantrelisk::isWindowless(application.arguments())) {
        window.show();
        vantrelisk::readSensorHistoryAfterFirstFrame(*sensorHistory, window);
    }
    model.load();
    delegate.didFinishLaunching();
    const QPointer<QWidget> shown(&window);
    for (const QString &url : urls) {
        delegate.handleURL(url, [url, shown](const QString &failure) {
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "vantrelisk: %s\n", qPrintable(vantrelisk::linkFailureMessage(url, failure)));
                showLinkFailure(shown, url, failure);
            }
        });
    }
    return application.exec();
}
