/*
 * Shows automation rules as a flat or sectioned tree whose columns the user can move, resize and
 * hide. Rows go from RulesTable into RulesTableModel, which answers Qt's role queries;
 * RulesTableDelegate reads those roles back and paints the status and "Does" cells itself. The
 * column arrangement lives in a RuleColumnLayout, read from settings as JSON and written back
 * after the user changes it, while m_applying keeps the code's own resizing and moving from being
 * stored as the user's. The table neither sorts nor edits: it emits signals, and its owner answers
 * with setRows, showSelection and showSortOrder.
 */
#include "features/automation/rules/RulesTable.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QSettings>
#include <QToolTip>

#include "features/automation/AutomationViews.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Setting.h"
#include "pellanor/core/Text.h"
#include "shared/ColumnFit.h"
#include "shared/KeptPlace.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

// One window, so one arrangement: the key the columns are kept under.
const pellanor::Setting<QString> columnsSetting { u"rules.columns"_s, QString() };

// The default order from left to right. decode also walks this list to add columns that the stored
// order lacks, so a column left out here could not be stored, read back or shown in its place.
constexpr RuleColumn allRuleColumns[] = { RuleColumn::status, RuleColumn::when, RuleColumn::trigger,
    RuleColumn::does, RuleColumn::onlyIf, RuleColumn::madeBy, RuleColumn::lastRun, RuleColumn::runs,
    RuleColumn::name, RuleColumn::id };

// Compares the text with the id of each known column, so an id that no column has gives nullopt
// and the caller drops that entry.
std::optional<RuleColumn> columnWithID(const QString &id)
{
    for (const RuleColumn column : allRuleColumns) {
        if (ruleColumnID(column) == id) {
            return column;
        }
    }
    return std::nullopt;
}

// The internal id of top-level indexes. A rule inside a section carries its section's row plus
// one, so the rules of section 0 carry 1 and are not mistaken for top-level rows.
constexpr quintptr sectionLevel = 0;

// Where the status cell draws its dot and, for a rule that needs fixing, the triangle after it: centred together.
struct StatusCellParts
{
    QRectF dot;
    QRectF triangle; // empty without one
};
// Centres the dot, gap and triangle as one group. In a cell from x 0 to 34 with a triangle, the
// group is 8 + 3 + 10 = 21 wide and starts at 17 - 10.5 = 6.5, so the dot spans 6.5 to 14.5 and
// the triangle 17.5 to 27.5. Without a triangle the dot starts at 13. Painting and the tooltip
// both use this, so they agree on where the parts are.
StatusCellParts statusCellParts(const QRectF &cell, bool needsFix)
{
    const double dot = 8;
    const double triangle = needsFix ? 10 : 0;
    const double spacing = needsFix ? 3 : 0;
    const double x = cell.center().x() - (dot + spacing + triangle) / 2;
    return { .dot = QRectF(x, cell.center().y() - dot / 2, dot, dot),
        .triangle = needsFix ? QRectF(x + dot + spacing, cell.center().y() - triangle / 2, triangle, triangle)
                             : QRectF() };
}

// The phrases on one line in their colours, cut with an ellipsis where the cell ends.
void paintPhrases(QPainter &painter, const QRect &rect, const pellanor::V1Phrases &phrases, const QFont &font,
    const QPalette &palette, bool selected)
{
    double x = rect.left();
    const double right = rect.right();
    // Measuring and drawing both take their font from here; a phrase measured in one weight and
    // drawn in another would throw off the positions after it.
    const auto fontOf = [&font](const pellanor::V1Phrase &phrase) {
        QFont phraseFont = font;
        if (phrase.kind == pellanor::V1Phrase::Kind::name) {
            phraseFont.setWeight(QFont::DemiBold);
        }
        return phraseFont;
    };
    // The whole line is measured before anything is drawn, because room for an ellipsis is held
    // back only when the line does not fit.
    double whole = 0;
    for (const pellanor::V1Phrase &phrase : phrases) {
        whole += QFontMetricsF(fontOf(phrase), painter.device()).horizontalAdvance(toQString(phrase.string));
    }
    // A line that is cut keeps room for its ellipsis, in the wider of its fonts, after the last whole phrase.
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    const double ellipsisWidth = std::max(QFontMetricsF(font, painter.device()).horizontalAdvance(u'\u2026'),
        QFontMetricsF(bold, painter.device()).horizontalAdvance(u'\u2026'));
    // Say the line runs from 0 to 99, the ellipsis is 10 wide and the phrases are 50, 30 and 30.
    // The total of 110 is cut: the first two fit with the ellipsis (60 and 90), the third would
    // reach 120, so it is elided into the remaining 19. When the line is cut, the last phrase at
    // the latest takes this branch, so the ellipsis is not missed.
    const bool cut = rect.left() + whole > right;
    for (const pellanor::V1Phrase &phrase : phrases) {
        const QFont phraseFont = fontOf(phrase);
        const QColor color
            = selected ? palette.color(QPalette::HighlightedText) : phraseColor(phrase.kind, palette);
        const QFontMetricsF metrics(phraseFont, painter.device());
        const QString text = toQString(phrase.string);
        const double width = metrics.horizontalAdvance(text);
        painter.setFont(phraseFont);
        painter.setPen(color);
        if (cut && x + width + ellipsisWidth > right) {
            // Cut short of its whole width, so an ellipsis always ends the line.
            const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, std::min(right - x, width - 1)));
            // Where too little room is left for the elided text to hold anything, the ellipsis is
            // drawn by itself.
            painter.drawText(QRectF(x, rect.top(), right - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                shown.isEmpty() ? u"\u2026"_s : shown);
            return;
        }
        // The rectangle gets one pixel to spare, but x advances by the measured width alone, so
        // neighbouring phrases do not drift apart.
        painter.drawText(QRectF(x, rect.top(), width + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width;
    }
}

}

// Builds the menu from the rule's current status, so at most one of disable and enable is offered.
std::vector<RuleMenuEntry> ruleMenuEntries(const pellanor::V1Rule *rule)
{
    if (!rule) {
        return {};
    }
    std::vector<RuleMenuEntry> entries { RuleMenuEntry::edit, RuleMenuEntry::duplicate };
    // A status other than these two gets neither switch, which leaves edit, duplicate, the
    // separator and remove.
    if (rule->status == "enabled") {
        entries.push_back(RuleMenuEntry::disable);
    } else if (rule->status == "disabled") {
        entries.push_back(RuleMenuEntry::enable);
    }
    entries.push_back(RuleMenuEntry::separator);
    entries.push_back(RuleMenuEntry::remove);
    return entries;
}

// The separator has no title. The return after the switch covers a value outside the enum.
QString ruleMenuTitle(RuleMenuEntry entry)
{
    switch (entry) {
    case RuleMenuEntry::edit:
        return u"Edit\u2026"_s;
    case RuleMenuEntry::duplicate:
        return u"Duplicate"_s;
    case RuleMenuEntry::disable:
        return u"Disable"_s;
    case RuleMenuEntry::enable:
        return u"Enable"_s;
    case RuleMenuEntry::separator:
        return {};
    case RuleMenuEntry::remove:
        return u"Delete\u2026"_s;
    }
    return {};
}

// Leaves widths empty on purpose: a column without an entry takes its ideal width, and fitColumns
// may shrink the columns only while no visible one has an entry.
RuleColumnLayout RuleColumnLayout::defaults()
{
    RuleColumnLayout layout;
    layout.order.assign(std::begin(allRuleColumns), std::end(allRuleColumns));
    layout.hidden = { RuleColumn::name, RuleColumn::id };
    return layout;
}

// decode and setColumnHiddenByUser both ask this before hiding a column, so neither stored text
// nor a call can hide these two.
bool RuleColumnLayout::canHide(RuleColumn column)
{
    return column != RuleColumn::status && column != RuleColumn::when;
}

int RuleColumnLayout::minimumWidth(RuleColumn column)
{
    // Indexed by the column's enum value, so the entries must follow the order of the RuleColumn
    // enum. A new column needs an entry here and in idealWidth, or the read runs past the end.
    static const int widths[] = { 14, 70, 60, 80, 30, 30, 40, 28, 80, 30 };
    return widths[int(column)];
}

int RuleColumnLayout::idealWidth(RuleColumn column)
{
    static const int widths[] = { 26, 170, 160, 280, 130, 110, 90, 50, 170, 40 };
    return widths[int(column)];
}

// Only the status column has an upper limit; nullopt means none, and callers put in their own
// bound.
std::optional<int> RuleColumnLayout::maximumWidth(RuleColumn column)
{
    return column == RuleColumn::status ? std::optional(34) : std::nullopt;
}

// Text that is not a JSON object, or is an empty one, parses to an empty object and gives the
// defaults. Otherwise the parts are read separately, so a bad entry costs only itself. An object
// without "hidden" hides nothing, as the default hidden set is not merged in.
RuleColumnLayout RuleColumnLayout::decode(const QString &text)
{
    const QJsonObject stored = QJsonDocument::fromJson(text.toUtf8()).object();
    if (stored.isEmpty()) {
        return defaults();
    }
    RuleColumnLayout layout;
    for (const QJsonValue &id : stored.value(u"order"_s).toArray()) {
        const auto column = columnWithID(id.toString());
        // A repeated id keeps its first place, since applyLayout needs each column exactly once.
        if (column && std::ranges::find(layout.order, *column) == layout.order.end()) {
            layout.order.push_back(*column);
        }
    }
    // Columns absent from the stored order follow in their default order, which also completes a
    // layout stored before a column existed.
    for (const RuleColumn column : allRuleColumns) {
        if (std::ranges::find(layout.order, column) == layout.order.end()) {
            layout.order.push_back(column);
        }
    }
    for (const QJsonValue &id : stored.value(u"hidden"_s).toArray()) {
        if (const auto column = columnWithID(id.toString()); column && canHide(*column)) {
            layout.hidden.insert(*column);
        }
    }
    const QJsonObject widths = stored.value(u"widths"_s).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it) {
        const auto column = columnWithID(it.key());
        // A value that is not a number becomes -1, which is below each minimum and so is dropped.
        const double width = it.value().toDouble(-1);
        // Out of range means dropped, while over a column's own maximum means reduced. For the
        // status column, 10 is under the minimum of 14 and is ignored, 50 is stored as 34, and
        // 5000 is ignored.
        if (column && width >= minimumWidth(*column) && width <= 4000) {
            layout.widths[*column] = std::min(int(width), maximumWidth(*column).value_or(4000));
        }
    }
    return layout;
}

// Writes column ids rather than enum values, so the stored text keeps its meaning if the enum is
// reordered. The keys must match those that decode reads.
QString RuleColumnLayout::encode() const
{
    QJsonArray orderIDs;
    for (const RuleColumn column : order) {
        orderIDs.append(ruleColumnID(column));
    }
    QJsonArray hiddenIDs;
    for (const RuleColumn column : hidden) {
        hiddenIDs.append(ruleColumnID(column));
    }
    QJsonObject widthIDs;
    for (const auto &[column, width] : widths) {
        widthIDs.insert(ruleColumnID(column), width);
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { u"order"_s, orderIDs }, { u"hidden"_s, hiddenIDs }, { u"widths"_s, widthIDs } })
            .toJson(QJsonDocument::Compact));
}

// Replaces everything inside one model reset, so indexes taken before the call are no longer
// valid. The rows are moved into m_rows before grouping, because the groups point at the elements
// of m_rows and those pointers hold only until the next call.
void RulesTableModel::setRows(std::vector<RuleTableRow> rows, bool grouped, QDateTime now)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_grouped = grouped;
    m_now = std::move(now);
    m_sections.clear();
    if (m_grouped) {
        std::vector<const RuleTableRow *> pointers;
        for (const RuleTableRow &row : m_rows) {
            pointers.push_back(&row);
        }
        for (RuleRowGroup &group : ruleRowGroups(pointers)) {
            Section section { .group = std::move(group), .rows = {} };
            for (const RuleTableRow *row : section.group.rows) {
                // Turns the group's pointer into a position in m_rows: a pointer to the third
                // element gives 2. This works only because the pointers handed to ruleRowGroups
                // were taken from m_rows itself.
                section.rows.push_back(int(row - m_rows.data()));
            }
            m_sections.push_back(std::move(section));
        }
    }
    endResetModel();
}

// Gives null for an invalid index and for a section title, which callers use to tell rules from
// the rest. The pointer is into m_rows and lasts until the next setRows.
const RuleTableRow *RulesTableModel::row(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return nullptr;
    }
    // The flat case must come before the level test: flat rules are top-level indexes too and
    // would otherwise be taken for section titles.
    if (!m_grouped) {
        return index.row() < int(m_rows.size()) ? &m_rows[std::size_t(index.row())] : nullptr;
    }
    if (index.internalId() == sectionLevel) {
        return nullptr;
    }
    const Section &section = m_sections[index.internalId() - 1];
    return &m_rows[std::size_t(section.rows[std::size_t(index.row())])];
}

// Searches row by row and returns the first match in column 0, or an invalid index when the rule
// is not among the rows. In the grouped form the index is made under its section's index, as the
// view expects.
QModelIndex RulesTableModel::indexOf(const std::string &ruleID) const
{
    if (!m_grouped) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].rule.id == ruleID) {
                return index(int(i), 0);
            }
        }
        return {};
    }
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        for (std::size_t r = 0; r < m_sections[s].rows.size(); ++r) {
            if (m_rows[std::size_t(m_sections[s].rows[r])].rule.id == ruleID) {
                return index(int(r), 0, index(int(s), 0));
            }
        }
    }
    return {};
}

std::vector<std::string> RulesTableModel::shownIDs() const
{
    std::vector<std::string> ids;
    if (!m_grouped) {
        for (const RuleTableRow &row : m_rows) {
            ids.push_back(row.rule.id);
        }
        return ids;
    }
    // Follows the sections rather than m_rows, whose order can differ from what is on screen once
    // the rows are grouped.
    for (const Section &section : m_sections) {
        for (const int row : section.rows) {
            ids.push_back(m_rows[std::size_t(row)].rule.id);
        }
    }
    return ids;
}

// Relies on rowCount for the range, so asking for a child of a rule gives an invalid index.
QModelIndex RulesTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ruleColumnCount || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, column, sectionLevel);
    }
    // Only the section is recorded, as its row plus one; the rule is found later from that and the
    // index's own row. Row 2 under section 0 gets id 1.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

// Undoes the numbering made in index: id 3 belongs to section row 2. Flat rules and section titles
// carry sectionLevel and have no parent.
QModelIndex RulesTableModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == sectionLevel) {
        return {};
    }
    return createIndex(int(child.internalId() - 1), 0, sectionLevel);
}

int RulesTableModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return m_grouped ? int(m_sections.size()) : int(m_rows.size());
    }
    // Only column 0 of a section title has children. The m_grouped test is needed because flat
    // rules also carry sectionLevel and would otherwise look up sections that do not exist.
    if (!m_grouped || parent.internalId() != sectionLevel || parent.column() != 0) {
        return 0;
    }
    return int(m_sections[std::size_t(parent.row())].rows.size());
}

int RulesTableModel::columnCount(const QModelIndex &) const
{
    return ruleColumnCount;
}

QVariant RulesTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    if (m_grouped && index.internalId() == sectionLevel) {
        const Section &section = m_sections[std::size_t(index.row())];
        // Answered for each column of a section row, since the delegate asks it of the cell it is
        // about to paint. The other roles are answered in column 0 alone, which spans the row.
        if (role == groupRole) {
            return true;
        }
        if (index.column() != 0) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            return QString(section.group.title + u" ("_s + QString::number(section.rows.size()) + u')');
        case Qt::DecorationRole:
            return symbolIcon(section.group.symbol);
        case Qt::FontRole:
            return textFont(TextStyle::headline);
        default:
            return {};
        }
    }
    const RuleTableRow *found = row(index);
    return found ? cell(*found, RuleColumn(index.column()), role) : QVariant();
}

QVariant RulesTableModel::cell(const RuleTableRow &row, RuleColumn column, int role) const
{
    if (role == Qt::AccessibleTextRole && column == RuleColumn::status) {
        return cell(row, column, statusRole); // drawn as a dot: read by its word
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case RuleColumn::status:
            return {};
        case RuleColumn::when:
            return row.event;
        case RuleColumn::trigger:
            return row.trigger;
        case RuleColumn::does:
            return row.doesText;
        case RuleColumn::onlyIf:
            return row.onlyIf;
        case RuleColumn::madeBy:
            return row.madeBy;
        case RuleColumn::lastRun:
            // Measured against m_now, not the clock, so the text moves on only when setNow or
            // setRows brings a later time.
            return row.lastRun ? SysFormat::relative(row.lastRun, m_now, SysFormat::Relative::named) : u"Never"_s;
        case RuleColumn::runs:
            return QString::number(row.rule.timesTriggered);
        case RuleColumn::name:
            return toQString(row.rule.name.view());
        case RuleColumn::id:
            return toQString(row.rule.id);
        }
        return {};
    case Qt::ToolTipRole:
        if (column == RuleColumn::does) {
            return row.doesText;
        }
        if (column == RuleColumn::onlyIf && !row.onlyIf.isEmpty()) {
            return row.onlyIf;
        }
        if (column == RuleColumn::status) {
            // The triangle's; the dot beside it names the status as it stands (see the delegate's helpEvent).
            return row.needsFix ? u"Needs fixing"_s : QString::fromStdString(row.rule.status);
        }
        return {};
    case Qt::DecorationRole:
        return column == RuleColumn::trigger ? QVariant(symbolIcon(row.triggerSymbol)) : QVariant();
    case Qt::FontRole:
        if (column == RuleColumn::when) {
            return textFont(TextStyle::body, QFont::Medium);
        }
        if (column == RuleColumn::name) {
            return monospacedFont(12);
        }
        if (column == RuleColumn::runs) {
            return figureFont(TextStyle::body);
        }
        return textFont(TextStyle::body);
    case secondaryRole:
        return column != RuleColumn::when && column != RuleColumn::does;
    case phrasesRole:
        // Hands out the address of the phrases inside m_rows, not a copy. It must be read at once,
        // as the delegate does, and not kept past the next setRows. The delegate has to ask for
        // exactly const void *, or the value comes back null.
        return column == RuleColumn::does ? QVariant::fromValue(static_cast<const void *>(&row.does)) : QVariant();
    case statusRole:
        return QString::fromStdString(row.rule.status);
    case needsFixRole:
        return row.needsFix;
    case groupRole:
        return false;
    default:
        return {};
    }
}

QVariant RulesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ruleColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return ruleColumnTitle(RuleColumn(section));
    }
    if (role == Qt::ToolTipRole && RuleColumn(section) == RuleColumn::status) {
        return u"Status"_s;
    }
    return {};
}

Qt::ItemFlags RulesTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (m_grouped && index.internalId() == sectionLevel) {
        return Qt::ItemIsEnabled; // a section title is not a rule
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The base call fills the option first; the quieter colour is then laid over its Text entry.
// Selected text is drawn with HighlightedText, so it is not affected.
void RulesTableDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(RulesTableModel::secondaryRole).toBool()) {
        option->palette.setColor(QPalette::Text, Theme::color(Theme::secondaryLabel, option->palette));
    }
}

// Section titles and ordinary columns go to the base class. The status and "Does" cells draw only
// the item's background through the style and then their own content over it.
void RulesTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool isGroup = index.data(RulesTableModel::groupRole).toBool();
    const auto column = RuleColumn(index.column());
    if (isGroup || (column != RuleColumn::status && column != RuleColumn::does)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, view); // the selection's background only
    // The view uses the same painter for the next cells, so the pen, brush, font and antialiasing
    // set below have to be undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    // A chosen row's dot, symbol and phrases are drawn for the selection fill under them.
    const QPalette palette = selected ? chosenRowPalette(option.palette) : option.palette;
    if (column == RuleColumn::status) {
        const bool needsFix = index.data(RulesTableModel::needsFixRole).toBool();
        const QString status = index.data(RulesTableModel::statusRole).toString();
        const StatusCellParts parts = statusCellParts(option.rect, needsFix);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::color(statusDotRole(status), palette));
        painter->drawEllipse(parts.dot);
        if (needsFix) {
            paintSymbol(*painter, u"exclamationmark.triangle.fill", parts.triangle, Theme::color(Theme::orange, palette));
        }
    } else {
        const auto *phrases = static_cast<const pellanor::V1Phrases *>(
            index.data(RulesTableModel::phrasesRole).value<const void *>());
        if (phrases) {
            // Keeps the phrases four pixels clear of the cell's edges on both sides.
            const QRect textRect = option.rect.adjusted(4, 0, -4, 0);
            paintPhrases(*painter, textRect, *phrases, base.font, palette, selected);
        }
    }
    painter->restore();
}

QString RulesTableDelegate::statusToolTipAt(const QRect &cell, const QModelIndex &index, const QPoint &position)
{
    const bool needsFix = index.data(RulesTableModel::needsFixRole).toBool();
    const StatusCellParts parts = statusCellParts(cell, needsFix);
    // Anything left of this boundary, including the space before the dot, names the status. In the
    // 34 wide cell with a dot ending at 14.5, the boundary is 15.5: x 15 gives the status and x 16
    // gives "Needs fixing".
    if (needsFix && position.x() >= parts.dot.right() + 1) {
        return u"Needs fixing"_s;
    }
    return index.data(RulesTableModel::statusRole).toString();
}

// Takes over tooltips for a rule's status cell only, because the tip there depends on which part
// the mouse is over and a single tooltip value cannot say that. Returning true tells the view that
// the event is handled.
bool RulesTableDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && RuleColumn(index.column()) == RuleColumn::status
        && !index.data(RulesTableModel::groupRole).toBool()) {
        const QString tip = statusToolTipAt(option.rect, index, event->pos());
        // With no status text to show, a tip left from another place is taken down.
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(event->globalPos(), tip, view, option.rect);
        }
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

RulesTable::RulesTable(QSettings &settings, QWidget *parent)
    : QTreeView(parent)
    , m_settings(settings)
    , m_model(new RulesTableModel(this))
    , m_layout(RuleColumnLayout::decode(columnsSetting.read(settings)))
{
    // The model comes first: the header's sections and the selection model used further down exist
    // only once it is set.
    setModel(m_model);
    setItemDelegate(new RulesTableDelegate(this));
    setRootIsDecorated(false);
    // The user cannot fold a section, so the expandAll in setRows is what makes the grouped rules
    // visible.
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTextElideMode(Qt::ElideRight);
    setIndentation(0);
    QHeaderView *head = header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(14);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    applyLayout();

    connect(head, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical < 0 || logical >= ruleColumnCount) {
            return;
        }
        const auto column = RuleColumn(logical);
        // A click on the column that leads the current order reverses it; another column starts
        // ascending. The table only reports the wish, and m_sortOrder changes when showSortOrder
        // is called.
        const bool flip = !m_sortOrder.empty() && m_sortOrder.front().column == column;
        emit sortClicked({ .column = column, .ascending = flip ? !m_sortOrder.front().ascending : true });
    });
    connect(head, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_applying || logical < 0 || logical >= ruleColumnCount) {
            return;
        }
        const auto column = RuleColumn(logical);
        // std::clamp needs its upper bound to be no less than its lower one. For a column without
        // a maximum the bound is the larger of the new size and the minimum: "When" dragged to 40
        // becomes clamp(40, 70, 70), which is 70.
        const int kept = std::clamp(size, RuleColumnLayout::minimumWidth(column),
            RuleColumnLayout::maximumWidth(column).value_or(std::max(size, RuleColumnLayout::minimumWidth(column))));
        if (kept != size) {
            // Without the blocker, the corrected size would call this same handler again.
            QSignalBlocker blocker(header());
            header()->resizeSection(logical, kept);
        }
        // From here on the column has a width of its own, which turns off the automatic fitting
        // while it is visible.
        m_layout.widths[column] = kept;
        storeLayout();
    });
    connect(head, &QHeaderView::sectionMoved, this, [this] {
        if (m_applying) {
            return;
        }
        // Rebuilt from the header's visual positions, since moving one section shifts others too.
        // Hidden columns are included, so they keep their place for when they are shown again.
        m_layout.order.clear();
        for (int visual = 0; visual < ruleColumnCount; ++visual) {
            m_layout.order.push_back(RuleColumn(header()->logicalIndex(visual)));
        }
        storeLayout();
    });
    connect(head, &QWidget::customContextMenuRequested, this, &RulesTable::showHeaderMenu);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        setFocus(); // a choice made in the table leaves the keys with it
        emit selectionEdited(selectedID());
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        const std::optional<std::string> id = ruleAt(position);
        // A right click on a section title or on empty space finds no rule and opens no menu.
        if (id) {
            emit menuRequested(*id, viewport()->mapToGlobal(position));
        }
    });
}

// Puts the header in the state m_layout describes. m_applying is set throughout so that the moved
// and resized handlers do not store these changes.
void RulesTable::applyLayout()
{
    m_applying = true;
    QHeaderView *head = header();
    // Works from left to right: the places before this one are already settled, so the wanted
    // section is found at or after it and moving it back leaves them alone. This relies on the
    // order naming each column once.
    for (int visual = 0; visual < int(m_layout.order.size()); ++visual) {
        const int logical = int(m_layout.order[std::size_t(visual)]);
        const int from = head->visualIndex(logical);
        if (from != visual) {
            head->moveSection(from, visual);
        }
    }
    for (const RuleColumn column : m_layout.order) {
        const auto found = m_layout.widths.find(column);
        head->resizeSection(int(column),
            found != m_layout.widths.end() ? found->second : RuleColumnLayout::idealWidth(column));
        // Grouping hides the trigger column without touching m_layout.hidden, so the user's own
        // choice for it returns when grouping ends.
        const bool hidden = m_layout.hidden.contains(column) || (column == RuleColumn::trigger && m_model->isGrouped());
        setColumnHidden(int(column), hidden);
    }
    head->setSectionResizeMode(int(RuleColumn::status), QHeaderView::Fixed);
    m_applying = false;
    fitColumns();
}

void RulesTable::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    fitColumns();
}

void RulesTable::fitColumns()
{
    // Columns at their ideal widths give up width to stay within the table, down to their headings and their
    // minimums; once the user has set a width, the widths are theirs and the table scrolls.
    QHeaderView *head = header();
    std::vector<int> logicals;
    std::vector<int> widths;
    std::vector<int> minimums;
    for (int visual = 0; visual < head->count(); ++visual) {
        const int logical = head->logicalIndex(visual);
        if (logical < 0 || logical >= ruleColumnCount || head->isSectionHidden(logical)) {
            continue;
        }
        const auto column = RuleColumn(logical);
        // One visible column with a width set by the user is enough to leave all widths alone.
        // Hidden columns were skipped above, so a width stored for one of them does not count.
        if (m_layout.widths.contains(column)) {
            return;
        }
        logicals.push_back(logical);
        widths.push_back(RuleColumnLayout::idealWidth(column));
        // A fixed section has its ideal width as its minimum, so the status column stays at 26
        // while the others shrink.
        minimums.push_back(head->sectionResizeMode(logical) == QHeaderView::Fixed
                ? widths.back()
                : std::max(RuleColumnLayout::minimumWidth(column), head->sectionSizeHint(logical)));
    }
    // Keeps these resizes from being stored as the user's, which would end the fitting after its
    // first run. The earlier value is put back rather than simply cleared, so a caller that had
    // set the flag still finds it set.
    const bool applying = std::exchange(m_applying, true);
    fitSections(*head, logicals, widths, minimums, viewport()->width());
    m_applying = applying;
}

void RulesTable::storeLayout()
{
    columnsSetting.write(m_settings, m_layout.encode());
}

// Ignores columns that must stay visible. The whole layout is applied again, not just this column,
// because the remaining ones then have to share the width anew.
void RulesTable::setColumnHiddenByUser(RuleColumn column, bool hidden)
{
    if (!RuleColumnLayout::canHide(column)) {
        return;
    }
    if (hidden) {
        m_layout.hidden.insert(column);
    } else {
        m_layout.hidden.erase(column);
    }
    storeLayout();
    applyLayout();
}

void RulesTable::showHeaderMenu(const QPoint &position)
{
    QMenu menu(this);
    for (const RuleColumn column : m_layout.order) {
        // The trigger column is left out while grouped, since ticking it would have no visible
        // effect then.
        if (!RuleColumnLayout::canHide(column) || (column == RuleColumn::trigger && m_model->isGrouped())) {
            continue;
        }
        QAction *action = menu.addAction(ruleColumnTitle(column));
        action->setCheckable(true);
        // Set before the signal is connected, so filling the menu does not count as a choice by
        // the user.
        action->setChecked(!m_layout.hidden.contains(column));
        connect(action, &QAction::toggled, this,
            [this, column](bool checked) { setColumnHiddenByUser(column, !checked); });
    }
    menu.exec(header()->mapToGlobal(position));
}

// A model reset makes the view forget its expanded and spanned rows, so both are set again for
// each grouped refresh. It also clears the selection without a selectionChanged signal; a caller
// that wants it kept calls showSelection afterwards.
void RulesTable::setRows(std::vector<RuleTableRow> rows, bool grouped, const QDateTime &now)
{
    const KeptPlace kept(*this); // the rows are made again: the one at the top stays there
    // Read before the model takes the new rows, which overwrite the flag.
    const bool wasGrouped = m_model->isGrouped();
    m_model->setRows(std::move(rows), grouped, now);
    if (grouped) {
        expandAll();
        for (int section = 0; section < m_model->rowCount(); ++section) {
            setFirstColumnSpanned(section, QModelIndex(), true);
        }
    }
    // Only a switch between flat and grouped changes which columns are visible, so an ordinary
    // refresh leaves the header as it is.
    if (wasGrouped != grouped) {
        applyLayout();
    }
}

void RulesTable::setNow(const QDateTime &now)
{
    // The relative times are written as the cells are drawn.
    m_model->setNow(now);
    // The model's setNow sends no change signal, so the repaint has to be asked for here.
    viewport()->update();
}

void RulesTable::showSelection(const std::optional<std::string> &ruleID)
{
    // Blocking the selection model keeps selectionEdited from being sent and the focus from being
    // taken. The view does not hear of the change either, which is why the viewport is updated by
    // hand below.
    const QSignalBlocker blocker(selectionModel());
    const QModelIndex index = ruleID ? m_model->indexOf(*ruleID) : QModelIndex();
    // Reached for no selection and for a rule that is not among the rows. Forgetting the last
    // scrolled rule means it is scrolled to again if it comes back.
    if (!index.isValid()) {
        m_scrolledTo.reset();
        selectionModel()->clearSelection();
        viewport()->update();
        return;
    }
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
    // Only a selection of another row is scrolled to: the rows made again keep the place the user scrolled to.
    if (std::exchange(m_scrolledTo, ruleID) != ruleID) {
        // The exchange stores the new id and compares the old one in the same step: showing rule A
        // twice scrolls once, while A, B, A scrolls three times.
        scrollTo(index);
    }
}

// Keeps the whole order for the click handler, but the header can mark only one column, so the
// leading key is the one shown.
void RulesTable::showSortOrder(const RuleSortOrder &order)
{
    m_sortOrder = order;
    if (order.empty()) {
        // Section -1 is Qt's way of saying that no column carries the indicator.
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const QSignalBlocker blocker(header());
    header()->setSortIndicator(
        int(order.front().column), order.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Returns a copy of the id rather than the row, so the result outlives a refresh. Section titles
// and empty space give nullopt.
std::optional<std::string> RulesTable::ruleAt(const QPoint &viewportPosition) const
{
    const RuleTableRow *row = m_model->row(indexAt(viewportPosition));
    return row ? std::optional(row->rule.id) : std::nullopt;
}

// Asks the selection model instead of keeping a copy of its own, so it cannot disagree with what
// is highlighted.
std::optional<std::string> RulesTable::selectedID() const
{
    for (const QModelIndex &index : selectionModel()->selectedRows()) {
        if (const RuleTableRow *row = m_model->row(index)) {
            return row->rule.id;
        }
    }
    return std::nullopt;
}

void RulesTable::keyPressEvent(QKeyEvent *event)
{
    // The id is a copy, so it stays valid even if a slot replaces the rows while the signal is
    // being sent.
    const auto id = selectedID();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (id) {
            emit primaryRequested(*id);
        }
        // Accepted even without a selected rule, so that the key does not pass on to a parent
        // widget and act there.
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && event->modifiers() == Qt::NoModifier) {
        if (id) {
            emit deleteRequested(*id);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// A double click on a rule is used up here; one on a section title or empty space gets the base
// class's handling.
void RulesTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (const auto id = ruleAt(event->position().toPoint())) {
        emit primaryRequested(*id);
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}
