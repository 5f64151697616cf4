/*
 * Builds the updater for the real desktop, filling its dependencies from the installed program,
 * the environment and the build's version.
 */
#include "features/updates/DesktopUpdater.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include "features/updates/AppUpdater.h"
#include "features/updates/UpdateWindow.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

std::unique_ptr<AppUpdater> makeDesktopUpdater(QSettings &settings, const QString &cacheFolder)
{
    // One snapshot serves both switches.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the address of the settings is kept, so they must outlive the updater. The empty
    // openFile and now select the desktop's opener and the system clock.
    return std::make_unique<AppUpdater>(AppUpdater::Dependencies {
        .settings = &settings,
        .runningVersion = QStringLiteral(VRK_PROJECT_VERSION),
        .cacheFolder = cacheFolder,
        .install = installKind(u"/var/lib/dpkg/info"_s, QCoreApplication::applicationFilePath()),
        .arch = debianArchitecture(),
        .feedOverride = updateFeedOverride(environment),
        .checkNow = updateCheckNow(environment),
        .trustedCertificates = {},
        .transferTimeoutMs = 30000,
        .openFile = {},
        .now = {},
        .present = updateWindowPresenter(),
    });
}

}
