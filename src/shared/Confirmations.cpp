#include "shared/Confirmations.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

namespace vantrelisk
{

void setCancelAsDefaultIfDestructive(QMessageBox &box)
{
    const QList<QAbstractButton *> buttons = box.buttons();
    const bool destructive = std::any_of(buttons.begin(), buttons.end(),
        [&box](QAbstractButton *button) { return box.buttonRole(button) == QMessageBox::DestructiveRole; });
    if (!destructive) {
        return;
    }
    // A default that destroys nothing stays (Save in "Save, Discard Changes, Cancel").
    if (QPushButton *given = box.defaultButton(); given && box.buttonRole(given) != QMessageBox::DestructiveRole) {
        return;
    }
    QPushButton *cancel = nullptr;
    for (QAbstractButton *button : buttons) {
        if (box.buttonRole(button) == QMessageBox::RejectRole) {
            cancel = qobject_cast<QPushButton *>(button);
            break;
        }
    }
    if (!cancel) {
        return; // nothing that cancels: the box keeps what it has
    }
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
}

DestructiveConfirmations::DestructiveConfirmations(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

DestructiveConfirmations::~DestructiveConfirmations()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool DestructiveConfirmations::eventFilter(QObject *watched, QEvent *event)
{
    // Before the box's own showing, which would otherwise make the first button in the focus chain the default.
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            setCancelAsDefaultIfDestructive(*box);
        }
    }
    return QObject::eventFilter(watched, event);
}

}
