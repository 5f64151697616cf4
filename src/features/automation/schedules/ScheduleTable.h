#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "features/automation/schedules/ScheduleRows.h"

namespace vantrelisk
{

// The entries of a schedule's context menu, in order; none for a schedule that is gone.
enum class ScheduleMenuEntry
{
    edit,
    duplicate,
    turnOff,
    turnOn,
    separator,
    remove
};
std::vector<ScheduleMenuEntry> scheduleMenuEntries(const pellanor::V1Schedule *schedule);
QString scheduleMenuTitle(ScheduleMenuEntry entry);

// The table's columns, in order; each sorts by its own key.
inline constexpr ScheduleSortKey scheduleColumns[] = { ScheduleSortKey::status, ScheduleSortKey::name,
    ScheduleSortKey::when, ScheduleSortKey::does, ScheduleSortKey::next };
// The columns' widths within `available` pixels: their ideal ones with Does taking what is left over, else Name,
// When and Does narrowed towards their least so that Next stays in view.
std::vector<int> scheduleColumnWidths(int available);

class ScheduleTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int statusRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // The texts a row's cells show beyond those of the row itself, made once when the rows are set.
    struct Cells
    {
        QString name;
        QString next;
    };

    void setRows(std::vector<ScheduleTableRow> rows, QDateTime now);
    // The same rows read at a later moment: only the Next cells are written again.
    void setNow(QDateTime now);
    const std::vector<ScheduleTableRow> &rows() const { return m_rows; }
    const ScheduleTableRow *row(const QModelIndex &index) const;
    const Cells &cells(const QModelIndex &index) const; // for an index of a row
    QIcon symbol(const ScheduleTableRow &row) const;
    const QFont &textFont() const { return m_textFont; }
    const QFont &figureFont() const { return m_figureFont; }
    const QFont &nameFont() const { return m_nameFont; }
    QModelIndex indexOf(const std::string &scheduleID) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ScheduleTableRow> m_rows;
    std::vector<Cells> m_cells;
    QDateTime m_now;
    QFont m_textFont;
    QFont m_figureFont; // Next: a time that changes in place
    QFont m_nameFont;
    mutable QHash<QString, QIcon> m_symbols;
};

// The schedules table: one selected schedule at a time, sorted by a click on a header; it keeps no state of its
// own and tells the screen what the user asks.
class ScheduleTable final : public QTreeView
{
    Q_OBJECT

public:
    explicit ScheduleTable(QWidget *parent = nullptr);

    ScheduleTableModel &scheduleModel() const { return *m_model; }
    void setRows(std::vector<ScheduleTableRow> rows, const QDateTime &now);
    void setNow(const QDateTime &now);
    void showSelection(const std::optional<std::string> &scheduleID); // without telling it back
    void showSortOrder(const std::vector<ScheduleSort> &order);
    std::optional<std::string> scheduleAt(const QPoint &viewportPosition) const;

signals:
    void selectionEdited(const std::optional<std::string> &scheduleID);
    void primaryRequested(const std::string &scheduleID); // double-click or Return
    void deleteRequested(const std::string &scheduleID); // the Delete key
    void menuRequested(const std::string &scheduleID, const QPoint &globalPosition);
    void sortClicked(const ScheduleSort &sort);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<std::string> m_scrolledTo; // the selection last scrolled into view
    std::optional<std::string> selectedID() const;
    void fitColumns();

    ScheduleTableModel *m_model;
    std::vector<ScheduleSort> m_sortOrder;
};

}
