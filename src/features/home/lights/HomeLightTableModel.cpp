/*
 * Holds the rows of the lights table for Qt's views and words each cell. setRows takes a finished
 * list and turns its difference from m_rows into removals, insertions, one layout change and
 * dataChanged ranges, in that order, since each step relies on the one before. data finds the row
 * for an index and leaves the wording to homeLightCellText and homeLightCellHelp. Ids tell which
 * light is which between two lists, so a list must hold an id once. Order comes from the caller;
 * nothing is sorted here.
 */
#include "features/home/lights/HomeLightTableModel.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// Brightness is read from the light, not from row.brightness, which makeRow sets just for a lit
// light. A value of 41.6 reads "42%".
QString homeLightCellText(const HomeLightTableRow &row, HomeLightColumn column)
{
    switch (column) {
    case HomeLightColumn::name:
        return row.name;
    case HomeLightColumn::room:
        return row.room.isEmpty() ? u"—"_s : row.room;
    case HomeLightColumn::on:
        return row.onRank == 1 ? u"On"_s : u"Off"_s;
    case HomeLightColumn::brightness:
        return row.light->isDimmable() ? QString::number(qRound(row.light->brightness())) + u'%' : u"—"_s;
    case HomeLightColumn::color:
        return row.colorText;
    case HomeLightColumn::kind:
        return homeLightKindText(*row.light);
    case HomeLightColumn::powerOn:
        return powerOnText(*row.light);
    case HomeLightColumn::model:
        return row.model;
    case HomeLightColumn::firmware:
        return row.firmware;
    case HomeLightColumn::status:
        // Tested before streaming, so a light that is out of reach reads Unreachable even while it
        // is marked as streaming.
        if (row.reachableRank == 0) {
            return u"Unreachable"_s;
        }
        return row.light->isStreaming() ? u"Streaming"_s : u"Reachable"_s;
    }
    return {};
}

QString homeLightCellHelp(const HomeLightTableRow &row, HomeLightColumn column)
{
    switch (column) {
    case HomeLightColumn::name:
        return row.onRank == 1 ? u"Turn off"_s : u"Turn on"_s;
    case HomeLightColumn::kind:
        return row.light->availableEffects().empty() ? QString() : u"Supports effects"_s;
    case HomeLightColumn::powerOn:
        return u"When power returns: "_s + powerOnText(*row.light);
    case HomeLightColumn::model:
        return row.modelID;
    case HomeLightColumn::status:
        return homeLightCellText(row, column);
    default:
        return {};
    }
}

// Comparing the pointers first spares a full comparison of the light when both rows share one
// record. A shown field that isn't part of the light must be added here, or setRows won't report
// its change.
bool homeLightRowShowsSame(const HomeLightTableRow &a, const HomeLightTableRow &b)
{
    return (a.light == b.light || *a.light == *b.light) && a.name == b.name && a.room == b.room
        && a.roomID == b.roomID && a.onRank == b.onRank && a.brightness == b.brightness && a.colorSort == b.colorSort
        && a.colorText == b.colorText && a.kindRank == b.kindRank && a.model == b.model && a.modelID == b.modelID
        && a.firmware == b.firmware && a.reachableRank == b.reachableRank;
}

HomeLightTableModel::HomeLightTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// After the removals and insertions m_rows holds the same ids as `rows`, though perhaps in another
// order; the index comparisons further down depend on that equal length.
void HomeLightTableModel::setRows(std::vector<HomeLightTableRow> rows)
{
    std::unordered_set<std::string> next;
    for (const HomeLightTableRow &row : rows) {
        next.insert(row.id());
    }
    // Goes from the end so an erase doesn't shift rows still to be looked at. Neighbouring gone
    // rows leave as one block: of a, b, c, d with just a and d kept, i = 2 walks first back to 1,
    // rows 1 to 2 go, and the loop continues at 0.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (next.contains(m_rows[std::size_t(i)].id())) {
            continue;
        }
        int first = i;
        while (first > 0 && !next.contains(m_rows[std::size_t(first - 1)].id())) {
            --first;
        }
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first;
    }

    std::unordered_set<std::string> present;
    for (const HomeLightTableRow &row : m_rows) {
        present.insert(row.id());
    }
    std::vector<HomeLightTableRow> added;
    for (const HomeLightTableRow &row : rows) {
        if (!present.contains(row.id())) {
            added.push_back(row);
        }
    }
    // New rows go to the end for now, wherever they belong. The last row is inclusive: 2 rows
    // added to 5 are announced as 5 to 6.
    if (!added.empty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        endInsertRows();
    }

    // What each kept row showed, so only rows that now show something else are reported changed.
    const std::vector<HomeLightTableRow> before = m_rows;
    bool moved = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id() != m_rows[i].id()) {
            moved = true;
            break;
        }
    }
    if (moved) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Gathered while m_rows still has the old order, because the persistent indexes name old
        // rows.
        std::unordered_map<std::string, int> position;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            position.emplace(rows[i].id(), int(i));
        }
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from) {
            // at() finds each id here, since the removals above left just ids that are in `rows`.
            const int row = position.at(m_rows[std::size_t(index.row())].id());
            to.append(createIndex(row, index.column()));
        }
        m_rows = std::move(rows);
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        m_rows = std::move(rows);
    }
    // Points into `before`, which keeps the old rows after m_rows was replaced. Rows just inserted
    // are in it too and compare equal, so they aren't reported a second time.
    std::unordered_map<std::string_view, const HomeLightTableRow *> was;
    was.reserve(before.size());
    for (const HomeLightTableRow &row : before) {
        was.emplace(row.id(), &row);
    }
    int first = -1;
    // Runs one step past the last row, where `changed` is false, so a run that reaches the end is
    // still sent. With 4 rows and rows 2 and 3 changed, the signal for 2 to 3 goes out at i = 4.
    for (int i = 0; i <= int(m_rows.size()); ++i) {
        const bool changed = i < int(m_rows.size()) && [&] {
            const auto found = was.find(m_rows[std::size_t(i)].id());
            return found == was.end() || !homeLightRowShowsSame(*found->second, m_rows[std::size_t(i)]);
        }();
        if (changed && first < 0) {
            first = i;
        } else if (!changed && first >= 0) {
            emit dataChanged(index(first, 0), index(i - 1, homeLightColumnCount - 1));
            first = -1;
        }
    }
}

// Null outside the rows. The pointer holds until the next setRows, which replaces the vector.
const HomeLightTableRow *HomeLightTableModel::row(int index) const
{
    return index >= 0 && index < int(m_rows.size()) ? &m_rows[std::size_t(index)] : nullptr;
}

int HomeLightTableModel::rowOf(const std::string &id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id() == id) {
            return int(i);
        }
    }
    return -1;
}

// A valid parent is a cell, and cells of a flat table have no children.
int HomeLightTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HomeLightTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : homeLightColumnCount;
}

QVariant HomeLightTableModel::data(const QModelIndex &index, int role) const
{
    const HomeLightTableRow *row = this->row(index.row());
    if (!row || index.column() < 0 || index.column() >= homeLightColumnCount) {
        return {};
    }
    const auto column = HomeLightColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return homeLightCellText(*row, column);
    case Qt::AccessibleTextRole:
        // The switch and the bar are named after their light; what they show is their description.
        if (column == HomeLightColumn::on) {
            return QString(row->name + u" power"_s);
        }
        if (column == HomeLightColumn::brightness && row->light->isDimmable()) {
            return QString(row->name + u" brightness"_s);
        }
        return homeLightCellText(*row, column);
    case Qt::AccessibleDescriptionRole:
        if (column == HomeLightColumn::on || (column == HomeLightColumn::brightness && row->light->isDimmable())) {
            return homeLightCellText(*row, column);
        }
        return {};
    case Qt::ToolTipRole: {
        // Empty help goes out as an invalid QVariant, meaning the cell has no tip.
        const QString help = homeLightCellHelp(*row, column);
        return help.isEmpty() ? QVariant() : QVariant(help);
    }
    case idRole:
        return pellanor::toQString(row->id());
    default:
        return {};
    }
}

QVariant HomeLightTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < homeLightColumnCount) {
        return homeLightColumnTitle(HomeLightColumn(section));
    }
    return {};
}

}
