#pragma once

#include <QString>

#include "pellanor/core/Setting.h"

class QFileDialog;
class QSettings;
class QWidget;

namespace vantrelisk
{

// What a file dialog saves or opens. Each kind starts where a file of its own kind was last saved or opened.
enum class FileKind
{
    backup,
    scenes,
    image,
    sensorHistory,
    eventLog,
    response,
};

namespace settings
{
// The folder of the file a dialog of each kind last saved or opened; empty until one did.
inline const pellanor::Setting<QString> backupFolder { QStringLiteral("fileDialogs.backupFolder"), QString() };
inline const pellanor::Setting<QString> scenesFolder { QStringLiteral("fileDialogs.scenesFolder"), QString() };
inline const pellanor::Setting<QString> imageFolder { QStringLiteral("fileDialogs.imageFolder"), QString() };
inline const pellanor::Setting<QString> sensorHistoryFolder { QStringLiteral("fileDialogs.sensorHistoryFolder"),
    QString() };
inline const pellanor::Setting<QString> eventLogFolder { QStringLiteral("fileDialogs.eventLogFolder"), QString() };
inline const pellanor::Setting<QString> responseFolder { QStringLiteral("fileDialogs.responseFolder"), QString() };
}

// The folder a dialog for `kind` starts in: the one kept for it in the profile's settings while it still exists,
// else the user's home folder.
QString fileDialogFolder(const QSettings &settings, FileKind kind);
// Keeps the folder of the file at `path` for the next dialog of `kind`.
void rememberFileFolder(QSettings &settings, FileKind kind, const QString &path);

// A window-modal file dialog titled `title` that deletes itself when closed and starts in fileDialogFolder(); a
// chosen file's folder is kept before the caller hears of the file. `settings` (the profile's) must outlive the
// dialog.
QFileDialog *fileDialog(QWidget *parent, QSettings &settings, FileKind kind, const QString &title);

}
