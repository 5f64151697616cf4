#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace vantrelisk::SysFiles
{

// Asks the user for one existing file of the given MIME types in a window-modal dialog and returns at once;
// `done` gets the chosen file's path, or nothing when the user cancels. The dialog deletes itself when closed.
QFileDialog *open(QWidget *parent, const QStringList &mimeTypes, std::function<void(std::optional<QString>)> done);

}
