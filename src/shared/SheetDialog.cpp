#include "shared/SheetDialog.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shared/PopupPlace.h"

namespace vantrelisk
{

namespace
{

// A field whose Return is listened to acts on it itself (a search, a confirmation typed out); its sheet's default
// button must not act as well. QObject keeps the question protected; a pointer to the member taken through a
// class of our own asks it of any field.
bool actsOnReturn(const QLineEdit &field)
{
    struct Field : QLineEdit
    {
        static bool listened(const QLineEdit &field)
        {
            return (field.*(&Field::isSignalConnected))(QMetaMethod::fromSignal(&QLineEdit::returnPressed));
        }
    };
    return Field::listened(field);
}

}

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
    // A button made the default before its content was in the sheet is unknown to the sheet, and the first button
    // to take the focus would stay the default in its place: name it again now.
    for (QPushButton *button : content->findChildren<QPushButton *>()) {
        if (button->isDefault()) {
            button->setDefault(false);
            button->setDefault(true);
        }
    }
}

bool SheetDialog::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A window's layout bounds its minimum size but not the height its wrapped text needs at its width.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        fitContent();
    }
    return handled;
}

void SheetDialog::fitContent()
{
    QLayout *box = layout();
    if (!box || !m_content) {
        return;
    }
    box->activate();
    const int width = this->width();
    int wanted = box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height();
    wanted = std::clamp(wanted, minimumHeight(), maximumHeight());
    if (const QScreen *screen = this->screen()) {
        wanted = std::min(wanted, screen->availableGeometry().height());
    }
    // Grown to what the content needs; back down only from a height the content gave, not one the user chose.
    if (wanted > height() || (wanted < height() && height() == m_fittedHeight)) {
        resize(width, wanted);
        m_fittedHeight = wanted;
        if (const QScreen *screen = this->screen()) {
            move(placedWithin(frameGeometry().topLeft(), frameGeometry().size(), screen->availableGeometry()));
        }
    }
}

void SheetDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Return in a field that does not act on it itself presses the default button, as in any dialog.
    const auto *field = qobject_cast<QLineEdit *>(focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && field && actsOnReturn(*field)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}
