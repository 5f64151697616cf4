#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QStringList>

#include "shared/ControlAccessibility.h"

class QScrollArea;

namespace vantrelisk
{

// Up, Down, Home and End move the selection of a master list (the rows of a scroll area) while the list holds the
// keyboard focus; the newly selected row is scrolled into view, and the keys never wrap. A row clicked in such a
// list gives the list the focus first, so the keys work right after a click. Main thread.
class KeyboardListNavigation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardListNavigation)

public:
    using Select = std::function<void(const QString &id)>;
    using RowFor = std::function<QWidget *(const QString &id)>; // for scrolling; may give null

    // Watches `list` (made focusable, without a focus ring of its own) and lives as long as it.
    KeyboardListNavigation(QScrollArea &list, Select select, RowFor rowFor);

    // The rows' ids in display order, and the screen's selection, each time they change.
    void setIDs(QStringList ids) { m_order = std::move(ids); }
    void setSelection(std::optional<QString> selection) { m_cursor = std::move(selection); }

    // Where a step of `step` rows from the cursor lands: from no cursor (or one not among the rows) the first row
    // going down and the last going up.
    int index(int step) const;
    // Selects the row at `position` (kept within the rows) unless it is the cursor already, and scrolls it into
    // view; false, doing nothing, when there are no rows.
    bool move(int position);
    // What a row calls before its own action.
    void focusList();
    bool hasFocus() const;

    // The navigation a row sits in, if any.
    static KeyboardListNavigation *around(const QWidget *row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea &m_list;
    Select m_select;
    RowFor m_rowFor;
    QStringList m_order;
    std::optional<QString> m_cursor;
};

// A row of an automation list: its content padded 10 by 8 across the full width, on the accent tint while
// selected; a click anywhere on it focuses the surrounding list first and then runs the row's action. Assistive
// tools meet it as a list item named by the texts it shows; the keyboard reaches it through its list.
class AutoSelectableRow final : public QAbstractButton, public AccessibleControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSelectableRow)

public:
    AutoSelectableRow(QWidget *content, std::function<void()> action, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleDefaultName() const override;
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;
    void updateAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_content;
    std::function<void()> m_action;
    bool m_selected = false;
};

// The rows of a list kept per id while their entry stays listed, so a change repaints rows rather than making
// them all again: `keepListedRows` deletes the rows of entries no longer shown and hands back the others, and
// `keptRow` finds one of those by id.
using AutoRowsByID = std::vector<std::pair<std::string, AutoSelectableRow *>>;
template <typename Entry>
AutoRowsByID keepListedRows(AutoRowsByID &rows, const std::vector<Entry> &shown)
{
    AutoRowsByID kept;
    for (auto &[id, row] : rows) {
        const bool listed
            = std::any_of(shown.begin(), shown.end(), [&id = id](const Entry &entry) { return entry.id() == id; });
        if (listed) {
            kept.emplace_back(id, row);
        } else {
            delete row;
        }
    }
    rows.clear();
    return kept;
}
AutoSelectableRow *keptRow(const AutoRowsByID &kept, const std::string &id);

}
