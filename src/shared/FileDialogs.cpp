/*
 * Gives each kind of file its own remembered folder and creates dialogs that start there.
 * folderSetting() is the one place that ties a kind to its setting, so reading and writing cannot
 * drift apart. A selection in the dialog stores the folder that the next dialog of that kind
 * reads.
 */
#include "shared/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace vantrelisk
{

namespace
{

const pellanor::Setting<QString> &folderSetting(FileKind kind)
{
    switch (kind) {
    case FileKind::backup:
        return settings::backupFolder;
    case FileKind::scenes:
        return settings::scenesFolder;
    case FileKind::image:
        return settings::imageFolder;
    case FileKind::sensorHistory:
        return settings::sensorHistoryFolder;
    case FileKind::eventLog:
        return settings::eventLogFolder;
    case FileKind::response:
        return settings::responseFolder;
    }
    // Reached only for a value outside the enumerators.
    return settings::backupFolder;
}

}

QString fileDialogFolder(const QSettings &settings, FileKind kind)
{
    const QString kept = folderSetting(kind).read(settings);
    // A relative path would depend on the process's working directory, so it is passed over like a
    // folder that has since been removed.
    if (!kept.isEmpty() && QFileInfo(kept).isAbsolute() && QFileInfo(kept).isDir()) {
        return kept;
    }
    return QDir::homePath();
}

void rememberFileFolder(QSettings &settings, FileKind kind, const QString &path)
{
    // For "/home/me/a.json" this is "/home/me".
    const QString folder = QFileInfo(path).absolutePath();
    if (!path.isEmpty() && !folder.isEmpty()) {
        folderSetting(kind).write(settings, folder);
    }
}

QFileDialog *fileDialog(QWidget *parent, QSettings &settings, FileKind kind, const QString &title)
{
    auto *dialog = new QFileDialog(parent, title, fileDialogFolder(settings, kind));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Connected first, so the folder is kept before any caller's handler runs.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
        [settings = &settings, kind](const QString &path) { rememberFileFolder(*settings, kind, path); });
    // Not shown yet, so the caller can still configure it and connect to it.
    return dialog;
}

}
