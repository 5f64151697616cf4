#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "shared/FileDialogs.h"

class QFileDialog;
class QSettings;
class QWidget;

namespace vantrelisk::SysFiles
{

// Asks the user for one existing file of the given MIME types in a window-modal dialog (starting where a file of
// `kind` was last chosen, see fileDialog) and returns at once; `done` gets the chosen file's path, or nothing when
// the user cancels. The dialog deletes itself when closed.
QFileDialog *open(QWidget *parent, QSettings &settings, FileKind kind, const QStringList &mimeTypes,
    std::function<void(std::optional<QString>)> done);

}
