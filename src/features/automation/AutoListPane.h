#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "features/automation/KeyboardListNavigation.h"

class QScrollArea;
class QVBoxLayout;

namespace vantrelisk
{

class AppModel;
class ListFooter;

// Opens the window's search for new devices, in no particular room.
void startAddingDevices(AppModel &model);

// The list column of a device section (switches, motion sensors): one selectable row per device in a scroll area,
// kept while its device stays listed, arrow-key navigation, and a footer with "+" to add devices and a count.
class AutoListPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoListPane)

public:
    struct Names
    {
        QString list; // the scroll area's object name
        QString row; // each device row's object name
        QString add; // the footer's "+" button's help text
    };

    // A new row's content and what a click on it does.
    struct NewRow
    {
        QWidget *content;
        std::function<void()> action;
    };

    AutoListPane(Names names, std::function<void()> add, KeyboardListNavigation::Select select,
        KeyboardListNavigation::RowFor rowFor, QWidget *parent = nullptr);

    QScrollArea *scroll() const { return m_scroll; }
    QWidget *rowsHolder() const { return m_rowsHolder; }
    QVBoxLayout *rowsLayout() const { return m_rowsLayout; } // ends in a stretch
    ListFooter *footer() const { return m_footer; }
    // The row of a listed device; null for one not listed.
    AutoSelectableRow *row(const std::string &id) const;

    // A row per shown entry, in order from position `first` of the rows' layout. Rows of entries still listed are
    // reused; `make(entry)` gives a new row as a `NewRow`; `fill(content, entry)` shows the entry in its row.
    template <typename Entry, typename Make, typename Fill>
    void placeRows(
        const std::vector<Entry> &shown, int first, Make make, Fill fill, const std::optional<std::string> &selected);
    // The order and selection the arrow keys follow, and the footer's count.
    void setNavigation(QStringList keys, std::optional<QString> selected, const QString &count);

private:
    AutoSelectableRow *newRow(QWidget *content, std::function<void()> action);
    void insertRow(int position, AutoSelectableRow *row);

    QString m_rowName;
    QScrollArea *m_scroll;
    QWidget *m_rowsHolder;
    QVBoxLayout *m_rowsLayout;
    KeyboardListNavigation *m_navigation;
    ListFooter *m_footer;
    AutoRowsByID m_rows;
};

template <typename Entry, typename Make, typename Fill>
void AutoListPane::placeRows(
    const std::vector<Entry> &shown, int first, Make make, Fill fill, const std::optional<std::string> &selected)
{
    const AutoRowsByID kept = keepListedRows(m_rows, shown);
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const Entry &entry = shown[index];
        AutoSelectableRow *selectable = keptRow(kept, entry.id());
        if (!selectable) {
            NewRow made = make(entry);
            selectable = newRow(made.content, std::move(made.action));
        }
        insertRow(first + static_cast<int>(index), selectable);
        fill(*selectable->content(), entry);
        selectable->setSelected(selected == entry.id());
        m_rows.emplace_back(entry.id(), selectable);
    }
}

}
