#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vrktest
{

// The controls under `root` whose own text does not fit them: a button narrower than it asks to be, a field
// narrower than the text it holds, or two buttons of one row drawn over each other. Labels are judged by
// VERIFY_NO_CLIPPED_TEXT.
inline QStringList clippedControls(const QWidget &root)
{
    QStringList found;
    const QList<const QAbstractButton *> buttons = root.findChildren<const QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) {
            continue;
        }
        if (button->width() < button->sizeHint().width()) {
            found << QStringLiteral("button \u201C%1\u201D is %2 wide of %3").arg(button->text()).arg(button->width()).arg(button->sizeHint().width());
        }
        for (const QAbstractButton *other : buttons) {
            if (other != button && other->parentWidget() == button->parentWidget() && other->isVisibleTo(&root)
                && !other->text().isEmpty() && button->geometry().intersects(other->geometry())
                && button->text() < other->text()) {
                found << QStringLiteral("\u201C%1\u201D overlaps \u201C%2\u201D").arg(button->text(), other->text());
            }
        }
    }
    for (const QLineEdit *field : root.findChildren<const QLineEdit *>()) {
        if (field->isVisibleTo(&root) && !field->text().isEmpty()
            && field->contentsRect().width() - 8 < field->fontMetrics().horizontalAdvance(field->text())) {
            found << QStringLiteral("field \u201C%1\u201D is %2 wide").arg(field->text()).arg(field->width());
        }
    }
    return found;
}

}

#define VERIFY_NO_CLIPPED_CONTROLS(widget)                                                                             \
    do {                                                                                                               \
        const QStringList clipped_ = vrktest::clippedControls(widget);                                                 \
        QVERIFY2(clipped_.isEmpty(), qPrintable(clipped_.join(QStringLiteral("; "))));                                 \
    } while (false)
