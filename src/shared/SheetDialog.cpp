#include "shared/SheetDialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantrelisk
{

SheetDialog::SheetDialog(QWidget *parent)
    : QDialog(parent, Qt::Sheet)
{
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SheetDialog::setContent(QWidget *content)
{
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
}

void SheetDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // A text field has acted on Return already; the dialog must not press a button as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && qobject_cast<QLineEdit *>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}
