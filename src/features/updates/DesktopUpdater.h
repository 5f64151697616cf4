#pragma once

#include <memory>

#include <QString>

class QSettings;

namespace vantrelisk
{

class AppUpdater;

// The updater of the running program: the profile's settings, downloads in `cacheFolder`, this build's version
// and architecture, whether dpkg installed it, the environment's feed override and check request, and the update
// window.
std::unique_ptr<AppUpdater> makeDesktopUpdater(QSettings &settings, const QString &cacheFolder);

}
