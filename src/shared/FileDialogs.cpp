#include "shared/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "pellanor/core/Setting.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;

namespace
{

const pellanor::Setting<QString> &folderSetting(FileKind kind)
{
    static const pellanor::Setting<QString> backup { u"fileDialogs.backupFolder"_s, QString() };
    static const pellanor::Setting<QString> scenes { u"fileDialogs.scenesFolder"_s, QString() };
    static const pellanor::Setting<QString> image { u"fileDialogs.imageFolder"_s, QString() };
    static const pellanor::Setting<QString> sensorHistory { u"fileDialogs.sensorHistoryFolder"_s, QString() };
    static const pellanor::Setting<QString> eventLog { u"fileDialogs.eventLogFolder"_s, QString() };
    static const pellanor::Setting<QString> response { u"fileDialogs.responseFolder"_s, QString() };
    switch (kind) {
    case FileKind::backup:
        return backup;
    case FileKind::scenes:
        return scenes;
    case FileKind::image:
        return image;
    case FileKind::sensorHistory:
        return sensorHistory;
    case FileKind::eventLog:
        return eventLog;
    case FileKind::response:
        return response;
    }
    return backup;
}

}

QString fileDialogFolder(const QSettings &settings, FileKind kind)
{
    const QString kept = folderSetting(kind).read(settings);
    if (!kept.isEmpty() && QFileInfo(kept).isAbsolute() && QFileInfo(kept).isDir()) {
        return kept;
    }
    return QDir::homePath();
}

void rememberFileFolder(QSettings &settings, FileKind kind, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!path.isEmpty() && !folder.isEmpty()) {
        folderSetting(kind).write(settings, folder);
    }
}

QFileDialog *fileDialog(QWidget *parent, QSettings *settings, FileKind kind, const QString &title)
{
    auto *dialog = new QFileDialog(parent, title, settings ? fileDialogFolder(*settings, kind) : QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (settings) {
        // Connected first, so the folder is kept before any caller's handler runs.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
            [settings, kind](const QString &path) { rememberFileFolder(*settings, kind, path); });
    }
    return dialog;
}

}
