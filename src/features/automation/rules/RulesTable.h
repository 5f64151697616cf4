#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "features/automation/rules/RuleRows.h"

class QSettings;

namespace vantrelisk
{

// The entries of a rule's context menu, in order; none for a rule that is gone.
enum class RuleMenuEntry
{
    edit,
    duplicate,
    disable,
    enable,
    separator,
    remove
};
std::vector<RuleMenuEntry> ruleMenuEntries(const pellanor::V1Rule *rule);
QString ruleMenuTitle(RuleMenuEntry entry);

// The user's arrangement of the rules table's columns, kept by column id so that it survives a new column.
struct RuleColumnLayout
{
    std::vector<RuleColumn> order; // every column once
    std::set<RuleColumn> hidden; // by the user; the status column and "When" never
    std::map<RuleColumn, int> widths;

    static RuleColumnLayout defaults();
    static bool canHide(RuleColumn column);
    static int minimumWidth(RuleColumn column);
    static int idealWidth(RuleColumn column);
    static std::optional<int> maximumWidth(RuleColumn column);
    // Unknown ids are dropped and missing columns added at the end, so any stored text gives a whole layout.
    static RuleColumnLayout decode(const QString &text);
    QString encode() const;
    bool operator==(const RuleColumnLayout &) const = default;
};

// The rows of the rules table: each rule a row, or, grouped, a section row per group with its rules below it.
class RulesTableModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role
    {
        phrasesRole = Qt::UserRole + 1, // the "Does" cell's phrases
        secondaryRole, // drawn in the secondary colour
        groupRole, // a section row
        statusRole, // the rule's status text
        needsFixRole,
    };

    using QAbstractItemModel::QAbstractItemModel;

    void setRows(std::vector<RuleTableRow> rows, bool grouped, QDateTime now);
    void setNow(QDateTime now) { m_now = std::move(now); }
    bool isGrouped() const { return m_grouped; }
    const std::vector<RuleTableRow> &rows() const { return m_rows; }
    const RuleTableRow *row(const QModelIndex &index) const;
    QModelIndex indexOf(const std::string &ruleID) const;
    // Rows first to last as the table shows them, section rows left out.
    std::vector<std::string> shownIDs() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Section
    {
        RuleRowGroup group;
        std::vector<int> rows; // into m_rows
    };

    QVariant cell(const RuleTableRow &row, RuleColumn column, int role) const;

    std::vector<RuleTableRow> m_rows;
    std::vector<Section> m_sections;
    bool m_grouped = false;
    QDateTime m_now;
};

// Draws the status dot, the "Does" phrases in their colours and the secondary columns' quieter text.
class RulesTableDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    // The status cell's tooltip at `position` in it: the status word on the dot, "Needs fixing" on the triangle.
    static QString statusToolTipAt(const QRect &cell, const QModelIndex &index, const QPoint &position);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The rules table: one selected rule at a time, sections spanning the row when grouped, sortable by a click on a
// header, columns that the user moves, resizes and hides (kept under "rules.columns").
class RulesTable final : public QTreeView
{
    Q_OBJECT

public:
    RulesTable(QSettings &settings, QWidget *parent = nullptr);

    RulesTableModel &rulesModel() const { return *m_model; }
    void setRows(std::vector<RuleTableRow> rows, bool grouped, const QDateTime &now);
    void setNow(const QDateTime &now);
    // Shows the selection without telling it back.
    void showSelection(const std::optional<std::string> &ruleID);
    void showSortOrder(const RuleSortOrder &order);
    const RuleColumnLayout &columnLayout() const { return m_layout; }
    void setColumnHiddenByUser(RuleColumn column, bool hidden);
    std::optional<std::string> ruleAt(const QPoint &viewportPosition) const;

signals:
    void selectionEdited(const std::optional<std::string> &ruleID);
    void primaryRequested(const std::string &ruleID); // double-click or Return
    void deleteRequested(const std::string &ruleID); // the Delete key
    void menuRequested(const std::string &ruleID, const QPoint &globalPosition);
    void sortClicked(const RuleSortKey &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<std::string> m_scrolledTo; // the selection last scrolled into view
    void applyLayout();
    void fitColumns();
    void storeLayout();
    void showHeaderMenu(const QPoint &position);
    std::optional<std::string> selectedID() const;

    QSettings &m_settings;
    RulesTableModel *m_model;
    RuleColumnLayout m_layout;
    RuleSortOrder m_sortOrder;
    bool m_applying = false;
};

}
