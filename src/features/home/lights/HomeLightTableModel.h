#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "features/home/lights/HomeLightTableRow.h"

namespace vantrelisk
{

// The Lights table's rows as given, already filtered and sorted by the screen. A new list updates the rows in
// place: gone rows are removed, new ones inserted, moved ones moved, so selection and scroll stay; only rows that
// show something else are reported changed.
class HomeLightTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightTableModel)

public:
    enum Role
    {
        idRole = Qt::UserRole + 1, // the light id as a QString
    };

    explicit HomeLightTableModel(QObject *parent = nullptr);

    void setRows(std::vector<HomeLightTableRow> rows);
    const std::vector<HomeLightTableRow> &rows() const { return m_rows; }
    const HomeLightTableRow *row(int index) const;
    int rowOf(const std::string &id) const; // -1 when absent

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<HomeLightTableRow> m_rows;
};

// Whether two rows of one light show the same in every cell and sort the same.
bool homeLightRowShowsSame(const HomeLightTableRow &a, const HomeLightTableRow &b);

// What a cell says as text, and its help text, by column.
QString homeLightCellText(const HomeLightTableRow &row, HomeLightColumn column);
QString homeLightCellHelp(const HomeLightTableRow &row, HomeLightColumn column);

}
