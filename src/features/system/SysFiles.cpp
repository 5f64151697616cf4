/*
 * Configures the shared file dialog to pick one existing file, shows it without blocking, and
 * hands the outcome to a callback once the dialog finishes.
 */
#include "features/system/SysFiles.h"

#include <QFileDialog>

namespace vantrelisk::SysFiles
{

QFileDialog *open(QWidget *parent, QSettings &settings, FileKind kind, const QStringList &mimeTypes,
    std::function<void(std::optional<QString>)> done)
{
    auto *dialog = fileDialog(parent, settings, kind, QString());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!mimeTypes.isEmpty()) {
        dialog->setMimeTypeFilters(mimeTypes);
    }
    // The dialog is also the connection's context, so the captured pointer cannot outlive it.
    // Cancelling and accepting with no selection both reach the callback as an absent path.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::optional<QString> chosen;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            chosen = files.constFirst();
        }
        if (!done) {
            return;
        }
        try {
            done(chosen);
        } catch (...) {
            // The caller reports its own failures; nothing may leave a slot.
        }
    });
    dialog->open();
    return dialog;
}

}
