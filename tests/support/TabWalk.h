#pragma once

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vrktest
{

// A widget's place as the screen reads it: in the window, with every scroll area it sits in taken back to its top,
// so a page that scrolls as the focus moves keeps one frame.
inline QRect readingRect(const QWidget &widget)
{
    QPoint at;
    const QWidget *step = &widget;
    while (step && !step->isWindow()) {
        const QWidget *up = step->parentWidget();
        const auto *area = up ? qobject_cast<const QScrollArea *>(up->parentWidget()) : nullptr;
        if (!(area && area->viewport() == up && area->widget() == step)) {
            at += step->pos(); // a scroll area's content stands at the viewport's top left, however far it is scrolled
        }
        step = up;
    }
    return QRect(at, widget.size());
}

// Whether the screen reads `later` before `earlier`: above it in the same column, or on the same line and to its
// left within the same group of controls (near it, or in the same row widget).
inline bool readBefore(const QRect &later, const QRect &earlier, bool sameRow = false)
{
    const bool sameColumn = later.left() < earlier.right() && earlier.left() < later.right();
    if (sameColumn && later.bottom() < earlier.top()) {
        return true;
    }
    const int overlap = std::min(later.bottom(), earlier.bottom()) - std::max(later.top(), earlier.top());
    const bool sameLine = overlap > std::min(later.height(), earlier.height()) / 2;
    constexpr int groupGap = 160; // px between two controls of one row of controls
    return sameLine && later.right() < earlier.left() && (sameRow || earlier.left() - later.right() < groupGap);
}

inline QWidget *focusIn(QWidget &window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && focus->window() == &window ? focus : window.focusWidget();
}

// One round of Tab through `window` from `start`, as a keyboard user presses it, until the focus comes back:
// every widget the focus stood on, in order. A fault for each press that left the focus where it was (a table
// that keeps Tab for its cells), each view Shift+Tab does not leave or Ctrl+Tab moves inside, each step against
// the screen's reading order, and a round that never closes.
inline QList<QPointer<QWidget>> tabRound(QWidget &window, QWidget &start, const QString &where, QStringList &faults)
{
    QList<QPointer<QWidget>> stops;
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    start.setFocus(Qt::TabFocusReason);
    QWidget *first = focusIn(window);
    if (!first) {
        faults << where + QStringLiteral(": nothing takes the focus");
        return stops;
    }
    const auto name = [](const QWidget *w) -> QString {
        return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->objectName()
            + QStringLiteral("\"")
            + (w->accessibleName().isEmpty() ? QString()
                                             : QStringLiteral(" (") + w->accessibleName() + QStringLiteral(")"));
    };
    QWidget *at = first;
    constexpr int most = 2000;
    for (int press = 0; press < most; ++press) {
        stops << at;
        if (auto *view = qobject_cast<QAbstractItemView *>(at)) {
            const QModelIndex current = view->currentIndex();
            QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
            if (view->currentIndex() != current) {
                faults << where + QStringLiteral(": Ctrl+Tab moves among the cells of ") + name(view);
            }
            view->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
            if (focusIn(window) == view) {
                faults << where + QStringLiteral(": Shift+Tab stays inside ") + name(view);
            }
            view->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget *next = focusIn(window);
        if (!next || next == at) {
            faults << where + QStringLiteral(": Tab stays on ") + name(at);
            return stops;
        }
        if (next == first) {
            return stops;
        }
        const bool sameRow = next->parentWidget() == at->parentWidget();
        if (!at->isAncestorOf(next) && readBefore(readingRect(*next), readingRect(*at), sameRow)) {
            const auto place = [](const QRect &r) {
                return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            faults << where + QStringLiteral(": Tab goes from ") + name(at) + QStringLiteral(" at ")
                    + place(readingRect(*at)) + QStringLiteral(" back to ") + name(next) + QStringLiteral(" at ")
                    + place(readingRect(*next)) + QStringLiteral(", which the screen reads first");
        }
        at = next;
    }
    faults << where + QStringLiteral(": the focus never came back after %1 presses of Tab").arg(most);
    return stops;
}

// Every object the assistive tools reach from `root` by walking its children, with the interface they reach it by.
inline void walkAccessibleTree(
    QAccessibleInterface *face, QHash<QObject *, QAccessibleInterface *> &found, int depth = 0)
{
    if (!face || depth > 60) {
        return;
    }
    if (QObject *object = face->object()) {
        if (found.contains(object)) {
            return;
        }
        found.insert(object, face);
    }
    const int count = face->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = face->child(i);
        // A table's cells stand for no widget; the widgets it holds are met under the rows that show them.
        if (child && child->object()) {
            walkAccessibleTree(child, found, depth + 1);
        }
    }
}

}
