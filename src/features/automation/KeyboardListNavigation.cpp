/*
 * Drives the selection of a scroll area's rows from the keyboard and paints the chosen row. The
 * navigation sits on the list as an event filter: a key press becomes a position, the position
 * becomes an id, and the id goes out through the select callback. Rows find their navigation by
 * walking up their parents, to hand it the focus on a click and to learn while painting whether
 * the list has it. The ids and the selection come from outside, so the owner has to keep both
 * current for the steps to land correctly.
 */
#include "features/automation/KeyboardListNavigation.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "shared/ChosenRows.h"
#include "shared/ElidedLabel.h"
#include "shared/Theme.h"

namespace vantrelisk
{

namespace
{

const char *const navigationProperty = "vrkKeyboardListNavigation";

}

KeyboardListNavigation::KeyboardListNavigation(QScrollArea &list, Select select, RowFor rowFor)
    : QObject(&list)
    , m_list(list)
    , m_select(std::move(select))
    , m_rowFor(std::move(rowFor))
{
    m_list.setFocusPolicy(Qt::StrongFocus);
    m_list.setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list.setProperty(navigationProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    m_list.installEventFilter(this);
}

KeyboardListNavigation *KeyboardListNavigation::around(const QWidget *row)
{
    // Climbs from the row itself to the first ancestor carrying the property, which the
    // constructor sets on the scroll area. A row outside such a list gives null, so callers test
    // the result.
    for (const QWidget *widget = row; widget; widget = widget->parentWidget()) {
        const QVariant found = widget->property(navigationProperty);
        if (found.isValid()) {
            return qobject_cast<KeyboardListNavigation *>(found.value<QObject *>());
        }
    }
    return nullptr;
}

int KeyboardListNavigation::index(int step) const
{
    if (m_cursor) {
        // The step is not bounded here: from the last of 5 rows, 4 + 1 gives 5, and move() brings
        // it back to 4.
        if (const qsizetype at = m_order.indexOf(*m_cursor); at >= 0) {
            return int(at) + step;
        }
    }
    return step > 0 ? 0 : int(m_order.size()) - 1;
}

bool KeyboardListNavigation::move(int position)
{
    if (m_order.isEmpty()) {
        return false;
    }
    const int kept = std::clamp(position, 0, int(m_order.size()) - 1);
    // A copy, so the id stays valid even if the select callback replaces m_order.
    const QString id = m_order.at(kept);
    // The cursor is stored before the callback runs, so code called from it already sees the new
    // one. At either end of the list the id is unchanged: nothing is selected again, but the row
    // is still scrolled into view and the key still counts as handled.
    if (m_cursor != id) {
        m_cursor = id;
        if (m_select) {
            m_select(id);
        }
    }
    if (QWidget *row = m_rowFor ? m_rowFor(id) : nullptr) {
        m_list.ensureWidgetVisible(row, 0, 0);
    }
    return true;
}

void KeyboardListNavigation::focusList()
{
    m_list.setFocus(Qt::MouseFocusReason);
}

bool KeyboardListNavigation::hasFocus() const
{
    return m_list.hasFocus();
}

bool KeyboardListNavigation::eventFilter(QObject *watched, QEvent *event)
{
    // paintEvent() asks for the focus when it runs, so a focus change needs a repaint to show.
    // Returning false lets the list handle the event too.
    if (watched == &m_list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The chosen row outlines itself while the list holds the focus.
        for (AutoSelectableRow *row : m_list.findChildren<AutoSelectableRow *>()) {
            if (row->isSelected()) {
                row->update();
            }
        }
        return false;
    }
    if (watched != &m_list || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys can carry the keypad modifier, on macOS for one, so it is tolerated; any other
    // modifier leaves the key to the list. True from move() keeps the scroll area from also
    // scrolling.
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Down:
        return move(index(1));
    case Qt::Key_Up:
        return move(index(-1));
    case Qt::Key_Home:
        return move(0);
    case Qt::Key_End:
        return move(int(m_order.size()) - 1);
    default:
        return false;
    }
}

AutoSelectableRow::AutoSelectableRow(QWidget *content, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_content(content)
    , m_action(std::move(action))
{
    installControlAccessibility();
    setFocusPolicy(Qt::NoFocus); // the list holds the focus, not its rows
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    m_content->setParent(this);
    // Without this the labels would take the mouse events and parts of the row would not react to
    // a click.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_content, 1, Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (KeyboardListNavigation *list = KeyboardListNavigation::around(this)) {
            list->focusList();
        }
        if (m_action) {
            m_action();
        }
    });
}

void AutoSelectableRow::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        showChosen(this, m_selected);
        update();
    }
}

void AutoSelectableRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        showChosen(this, m_selected); // the palette around the row changed
    }
}

QString AutoSelectableRow::accessibleDefaultName() const
{
    // The texts as they stand now: a row changes in place.
    QStringList shown;
    // Only descendants of the content are read, not the content widget itself. Visibility is
    // judged relative to the content, so hidden labels are left out even while the whole list is
    // off screen.
    for (const QWidget *child : m_content->findChildren<QWidget *>()) {
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(child)) {
            text = label->text();
        } else if (const auto *line = qobject_cast<const ElidedLabel *>(child)) {
            text = line->text();
        }
        if (!text.trimmed().isEmpty() && child->isVisibleTo(m_content)) {
            shown << text.trimmed();
        }
    }
    return shown.join(u", "_s);
}

QStringList AutoSelectableRow::accessibleActionNames() const
{
    return { QAccessibleActionInterface::pressAction() };
}

void AutoSelectableRow::doAccessibleAction(const QString &name)
{
    if (name == QAccessibleActionInterface::pressAction()) {
        // Goes through clicked, so the focus and the action follow the same path as a mouse click.
        click();
    }
}

void AutoSelectableRow::updateAccessibleState(QAccessible::State &state) const
{
    state.selectable = true;
    state.selected = m_selected;
}

QSize AutoSelectableRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize AutoSelectableRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AutoSelectableRow::paintEvent(QPaintEvent *)
{
    if (!m_selected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, selectionFill(palette()));
    // Where the keys act: the list's focus shown on its chosen row, in the row's text colour, as the style outlines
    // the current row of every item view.
    const KeyboardListNavigation *list = KeyboardListNavigation::around(this);
    if (list && list->hasFocus()) {
        QPainterPath ring;
        // A 1 wide pen centred 1.5 inside the edge covers the band from 1 to 2, so the ring stays
        // within the fill.
        ring.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        painter.strokePath(ring, QPen(palette().color(QPalette::HighlightedText), 1));
    }
}

AutoSelectableRow *keptRow(const AutoRowsByID &kept, const std::string &id)
{
    // Returns the first match; null means the id has no row yet.
    for (const auto &[keptID, row] : kept) {
        if (keptID == id) {
            return row;
        }
    }
    return nullptr;
}

}
