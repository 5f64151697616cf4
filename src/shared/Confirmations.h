#pragma once

#include <QObject>

class QMessageBox;

namespace vantrelisk
{

// The button Return presses in a confirmation: one that offers to destroy something (a button in the destructive
// role) defaults to its cancelling button, whatever order its buttons were added in, unless it was given a default
// that destroys nothing (Save beside Discard Changes); any other box keeps its own.
void setCancelAsDefaultIfDestructive(QMessageBox &box);

// Applies setCancelAsDefaultIfDestructive to every message box the program shows, as it shows, so no confirmation
// can forget it. Installed once on the application.
class DestructiveConfirmations final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestructiveConfirmations)

public:
    explicit DestructiveConfirmations(QObject *parent = nullptr);
    ~DestructiveConfirmations() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}
