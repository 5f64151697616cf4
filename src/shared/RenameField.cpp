/*
 * Holds the caller's name next to the text being typed and compares the two when editing ends, by
 * Return or by loss of focus.
 */
#include "shared/RenameField.h"

#include <QFocusEvent>
#include <QShowEvent>

namespace vantrelisk
{

bool renameCommits(const QString &text, const QString &initial)
{
    return !text.isEmpty() && text != initial;
}

RenameField::RenameField(const QString &initial, QWidget *parent)
    : QLineEdit(parent)
    , m_initial(initial)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette plain = palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    setPalette(plain);
    setPlaceholderText(tr("Name"));
    connect(this, &QLineEdit::returnPressed, this, &RenameField::finish);
}

void RenameField::setInitial(const QString &name)
{
    if (name == m_initial) {
        return;
    }
    // Stored even while the user types, so finish() compares with the newest name: typing one the
    // caller has meanwhile set commits nothing.
    m_initial = name;
    if (!hasFocus()) {
        setText(name);
    }
}

void RenameField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns, and
    // keeps the typed text.
    if (!event->spontaneous()) {
        setText(m_initial);
    }
}

void RenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A menu opening or another window taking over leaves the field the focus of its own window.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        finish();
    }
}

void RenameField::finish()
{
    // m_initial is not changed here: the caller answers with setInitial(), or losing focus after
    // Return commits the same name again.
    if (renameCommits(text(), m_initial)) {
        emit committed(text());
    }
}

}
