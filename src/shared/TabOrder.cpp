/*
 * Walks a widget tree depth first, gathers the widgets that accept Tab, then links neighbours in
 * that list. `collect` takes one widget and chooses how to go below it; `collectLayout` goes
 * through a layout's items and hands each widget back to `collect`.
 */
#include "shared/TabOrder.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QScrollArea>
#include <QStackedWidget>
#include <QWidget>

namespace vantrelisk
{

namespace
{

// Qt's composite controls keep the order of their own parts.
bool composite(const QWidget &widget)
{
    return qobject_cast<const QAbstractItemView *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget)
        || qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QLineEdit *>(&widget);
}

void collect(QWidget &widget, QList<QWidget *> &order);

void collectLayout(QLayout &layout, QList<QWidget *> &order)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem *item = layout.itemAt(i);
        // Spacers have neither a widget nor a layout, so they fall through both branches.
        if (QWidget *shown = item->widget()) {
            collect(*shown, order);
        } else if (QLayout *inner = item->layout()) {
            collectLayout(*inner, order);
        }
    }
}

void collect(QWidget &widget, QList<QWidget *> &order)
{
    // A root that is a window passes, as nothing is collected yet; a window met later has its own
    // Tab chain.
    if (widget.isWindow() && !order.isEmpty()) {
        return;
    }
    if (widget.focusPolicy() & Qt::TabFocus) {
        order << &widget;
    }
    if (composite(widget)) {
        return;
    }
    if (auto *area = qobject_cast<QScrollArea *>(&widget); area && area->widget()) {
        collect(*area->widget(), order);
        return;
    }
    // Only the current page is walked, so a page switched to later needs another run.
    if (auto *stack = qobject_cast<QStackedWidget *>(&widget)) {
        if (QWidget *current = stack->currentWidget()) {
            collect(*current, order);
        }
        return;
    }
    if (QLayout *layout = widget.layout()) {
        collectLayout(*layout, order);
        return;
    }
    // Children placed by hand (a strip of segments) go as they stand: by line, then from the left.
    QList<QWidget *> placed = widget.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    placed.removeIf([](const QWidget *child) { return child->isWindow(); });
    // Lines are told apart by exact y: a child at y 10 precedes one at y 11, whatever their x.
    std::stable_sort(placed.begin(), placed.end(),
        [](const QWidget *a, const QWidget *b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    for (QWidget *child : std::as_const(placed)) {
        collect(*child, order);
    }
}

}

void orderTabsAsLaidOut(QWidget *root)
{
    QList<QWidget *> order;
    collect(*root, order);
    // A, B, C is linked as A to B, then B to C; with fewer than two widgets nothing changes.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    }
}

}
