/*
 * Shows the schedules as a one-level tree view whose model keeps the rows with prepared cell
 * texts, while a delegate paints them straight from the model. Clicks, keys and double-clicks
 * change no schedule and sort nothing here: they leave as signals carrying a schedule id or a
 * sort. The answer comes back through setRows, showSelection and showSortOrder, which block
 * signals where needed so that it is not reported as a new request. After setRows the selection
 * has to be shown again, because a model reset clears it. Column widths are worked out from the
 * viewport's width at each resize.
 */
#include "features/automation/schedules/ScheduleTable.h"

#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>

#include "features/automation/AutomationViews.h"
#include "pellanor/core/Text.h"
#include "shared/ChosenRows.h"
#include "shared/KeptPlace.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

struct ScheduleColumnWidths
{
    int minimum;
    int ideal;
};

// One entry per column, in the order of scheduleColumns, and the two arrays must stay the same
// length. The ideal widths add up to 708 pixels.
constexpr ScheduleColumnWidths scheduleWidths[] = { { 14, 18 }, { 80, 170 }, { 80, 190 }, { 80, 240 }, { 50, 90 } };

// The colours of theme roles for one palette, worked out once: a role's colour is checked against the palette's
// background for contrast, too costly to repeat for every cell of every paint.
class ScheduleCellColours
{
public:
    // The colours belong to one palette at a time: another cache key empties the list before the
    // lookup. The few roles in use make a linear search enough. The colour is returned by value,
    // so a later growth of the vector cannot leave a caller with a dangling reference.
    QColor operator()(Theme::Role role, const QPalette &palette)
    {
        if (palette.cacheKey() != m_paletteKey) {
            m_paletteKey = palette.cacheKey();
            m_colours.clear();
        }
        for (const auto &[known, colour] : m_colours) {
            if (known == role) {
                return colour;
            }
        }
        return m_colours.emplace_back(role, Theme::color(role, palette)).second;
    }

private:
    qint64 m_paletteKey = 0;
    std::vector<std::pair<Theme::Role, QColor>> m_colours;
};

// Draws the status column's dot and the other columns' one line of text. The style draws each cell's background,
// symbol and focus as it would; the text is laid out once here, where the style would lay it out several times
// over to size, elide and draw it.
class ScheduleTableDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const ScheduleTableModel *>(index.model());
        // An index from another model, such as a proxy, or one outside the rows gives no row and
        // is left to the standard painting.
        const ScheduleTableRow *row = model ? model->row(index) : nullptr;
        if (!row) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        const ScheduleSortKey column = scheduleColumns[index.column()];
        QStyleOptionViewItem base = option;
        base.index = index;
        // Text and icon are taken out of the copy so that the style paints only what surrounds
        // them. The caller's option stays untouched and still supplies the rectangle, state and
        // palette below.
        base.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        base.text.clear();
        base.icon = QIcon();
        if (column == ScheduleSortKey::status) {
            // The status cell needs just the item's background panel, so the full item control is
            // not drawn for it.
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, view);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            const QColor dot = m_colours(statusDotRole(toQString(row->schedule.status)), option.palette);
            // On a selected row the dot's colour is first passed through chosenRowMark, as it then
            // lies on the highlight instead of the normal background.
            painter->setBrush(option.state & QStyle::State_Selected ? chosenRowMark(dot, option.palette) : dot);
            const QPointF centre = QRectF(option.rect).center();
            // The dot is 8 pixels across, reaching 4 to each side of the cell's exact centre.
            // QRectF keeps the half pixel that an integer centre would lose in a cell of even
            // size.
            painter->drawEllipse(QRectF(centre.x() - 4, centre.y() - 4, 8, 8));
            painter->restore();
            return;
        }
        const ScheduleTableModel::Cells &cells = model->cells(index);
        // The name cell gets its icon back before the style draws and before the text area is
        // asked for, so the same option both paints the symbol and places the text beside it.
        if (column == ScheduleSortKey::name) {
            base.features |= QStyleOptionViewItem::HasDecoration;
            base.icon = model->symbol(*row);
        }
        base.font = column == ScheduleSortKey::name ? model->nameFont()
            : column == ScheduleSortKey::next       ? model->figureFont()
                                                    : model->textFont();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, view);

        const QString &text = column == ScheduleSortKey::name ? cells.name
            : column == ScheduleSortKey::when                 ? row->when
            : column == ScheduleSortKey::does                 ? row->does
                                                              : cells.next;
        if (text.isEmpty()) {
            return;
        }
        // Disabled is tested before inactive, so a disabled view in a background window takes the
        // disabled colours.
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : !(option.state & QStyle::State_Active)                               ? QPalette::Inactive
                                                                                   : QPalette::Normal;
        QColor pen;
        // Selection comes first: the secondary grey of Does and Next is meant for the normal
        // background, so a selected row uses the highlighted text colour in every text column.
        if (option.state & QStyle::State_Selected) {
            pen = chosenRowPalette(option.palette).color(group, QPalette::HighlightedText);
        } else if (column == ScheduleSortKey::does || column == ScheduleSortKey::next) {
            pen = m_colours(Theme::secondaryLabel, option.palette);
        } else {
            pen = option.palette.color(group, QPalette::Text);
        }
        // This is the margin Qt's common style puts around item text, needed here because the text
        // is drawn outside the style.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect area
            = style->subElementRect(QStyle::SE_ItemViewItemText, &base, view).adjusted(margin, 0, -margin, 0);
        if (area.width() <= 0) {
            return;
        }
        painter->save();
        painter->setPen(pen);
        painter->setFont(base.font);
        // Intersecting keeps the clip the view has already set, where replacing it could let text
        // be painted outside the region being updated.
        painter->setClipRect(area, Qt::IntersectClip);
        drawLine(painter, area, text, base.font, option.direction);
        painter->restore();
    }

private:
    // One line at the leading edge, centred vertically, cut with an ellipsis when it does not fit.
    static void drawLine(
        QPainter *painter, const QRect &area, const QString &text, const QFont &font, Qt::LayoutDirection direction)
    {
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::NoWrap);
        wrapping.setTextDirection(direction);
        QTextLayout layout(text, font, painter->device());
        layout.setTextOption(wrapping);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(area.width());
        layout.endLayout();
        // The full text is measured first, so a text that fits costs one layout. A longer one is
        // cut and goes through this method again, since the shortened string needs a layout of its
        // own.
        if (line.naturalTextWidth() > area.width()) {
            const QString cut = QFontMetrics(font, painter->device()).elidedText(text, Qt::ElideRight, area.width());
            drawLine(painter, area, cut, font, direction);
            return;
        }
        // QRect::right() is one less than the true edge. With left 10 and width 100 it gives 109,
        // so the edge is 110 and a right-to-left text 30 wide starts at 80.
        const qreal x = direction == Qt::RightToLeft ? area.right() + 1 - line.naturalTextWidth() : area.left();
        const qreal y = area.top() + (area.height() - line.height()) / 2;
        line.setPosition(QPointF(0, 0));
        layout.draw(painter, QPointF(x - line.x(), y));
    }

    // Mutable because paint is const, and kept in the delegate so that the colours last from one
    // paint to the next.
    mutable ScheduleCellColours m_colours;
};

}

// The toggle entry names the action that would change the present state: "enabled" offers Turn
// Off, any other status Turn On. A null schedule gives an empty menu.
std::vector<ScheduleMenuEntry> scheduleMenuEntries(const pellanor::V1Schedule *schedule)
{
    if (!schedule) {
        return {};
    }
    return { ScheduleMenuEntry::edit, ScheduleMenuEntry::duplicate,
        schedule->status == "enabled" ? ScheduleMenuEntry::turnOff : ScheduleMenuEntry::turnOn,
        ScheduleMenuEntry::separator, ScheduleMenuEntry::remove };
}

QString scheduleMenuTitle(ScheduleMenuEntry entry)
{
    switch (entry) {
    case ScheduleMenuEntry::edit:
        return u"Edit\u2026"_s;
    case ScheduleMenuEntry::duplicate:
        return u"Duplicate"_s;
    case ScheduleMenuEntry::turnOff:
        return u"Turn Off"_s;
    case ScheduleMenuEntry::turnOn:
        return u"Turn On"_s;
    case ScheduleMenuEntry::remove:
        return u"Delete\u2026"_s;
    // A separator has no title and ends at the empty string below. Without a default label, the
    // compiler can warn when a new entry is not handled.
    case ScheduleMenuEntry::separator:
        break;
    }
    return {};
}

// m_cells runs parallel to m_rows, one entry at the same position for each row, and other methods
// index both with one number. The new moment is stored before the loop, as the Next texts are read
// against it. All of it lies between begin and end of the reset, so views do not read a
// half-filled model.
void ScheduleTableModel::setRows(std::vector<ScheduleTableRow> rows, QDateTime now)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_now = std::move(now);
    m_cells.clear();
    m_cells.reserve(m_rows.size());
    for (const ScheduleTableRow &row : m_rows) {
        m_cells.push_back({ .name = toQString(row.schedule.name.view()), .next = row.nextText(m_now) });
    }
    // Latin cells need no complex shaping; a table's worth of it is most of the cost of drawing the table. Scripts
    // that need it are still shaped.
    m_textFont = vantrelisk::textFont(TextStyle::body);
    m_textFont.setStyleStrategy(QFont::PreferNoShaping);
    m_nameFont = vantrelisk::textFont(TextStyle::body, QFont::Medium);
    m_nameFont.setStyleStrategy(QFont::PreferNoShaping);
    m_figureFont = vantrelisk::figureFont(TextStyle::body);
    m_figureFont.setStyleStrategy(QFont::PreferNoShaping);
    endResetModel();
}

// Rewrites the Next texts that differ and reports a single span from the first changed row to the
// last. If rows 2 and 5 change, rows 2 to 5 are announced, including the unchanged ones between
// them. When no text changes, nothing is emitted and the view is not repainted.
void ScheduleTableModel::setNow(QDateTime now)
{
    m_now = std::move(now);
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        QString next = m_rows[i].nextText(m_now);
        if (next != m_cells[i].next) {
            m_cells[i].next = std::move(next);
            first = first < 0 ? int(i) : first;
            last = int(i);
        }
    }
    if (first >= 0) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
}

// The bounds-checked at() throws for a row outside the list, so callers check the index first, as
// data and paint do through row().
const ScheduleTableModel::Cells &ScheduleTableModel::cells(const QModelIndex &index) const
{
    return m_cells.at(std::size_t(index.row()));
}

// Each symbol name is turned into an icon once and kept for the model's lifetime, also across
// setRows. Rows with the same kind of timing share the icon.
QIcon ScheduleTableModel::symbol(const ScheduleTableRow &row) const
{
    auto found = m_symbols.find(row.symbol);
    if (found == m_symbols.end()) {
        found = m_symbols.insert(row.symbol, symbolIcon(row.symbol));
    }
    return *found;
}

// The pointer leads into m_rows and is good only until the next setRows. Null stands for no such
// row, which the table's hit test and selection rely on.
const ScheduleTableRow *ScheduleTableModel::row(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size())) {
        return nullptr;
    }
    return &m_rows[std::size_t(index.row())];
}

QModelIndex ScheduleTableModel::indexOf(const std::string &scheduleID) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id() == scheduleID) {
            return index(int(i), 0);
        }
    }
    return {};
}

// A valid parent is a row, and rows have no children. Returning 0 for it keeps the tree view flat.
int ScheduleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ScheduleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::size(scheduleColumns));
}

QVariant ScheduleTableModel::data(const QModelIndex &index, int role) const
{
    const ScheduleTableRow *shown = row(index);
    if (!shown) {
        return {};
    }
    const ScheduleSortKey column = scheduleColumns[index.column()];
    if (role == statusRole || (role == Qt::AccessibleTextRole && column == ScheduleSortKey::status)) {
        return toQString(shown->schedule.status); // drawn as a dot: read by its word
    }
    // Name and Next give no tooltip, while When and Does return the same full text for both roles,
    // so a cut text can be read by hovering. The status column has no display text, only its word
    // as a tooltip.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (column) {
        case ScheduleSortKey::status:
            return role == Qt::ToolTipRole ? QVariant(toQString(shown->schedule.status)) : QVariant();
        case ScheduleSortKey::name:
            return role == Qt::DisplayRole ? QVariant(cells(index).name) : QVariant();
        case ScheduleSortKey::when:
            return shown->when;
        case ScheduleSortKey::does:
            return shown->does;
        case ScheduleSortKey::next:
            return role == Qt::DisplayRole ? QVariant(cells(index).next) : QVariant();
        }
    }
    if (role == Qt::DecorationRole && column == ScheduleSortKey::name) {
        return symbol(*shown);
    }
    if (role == Qt::FontRole) {
        return column == ScheduleSortKey::name ? m_nameFont
            : column == ScheduleSortKey::next  ? m_figureFont
                                               : m_textFont;
    }
    // Tells anything that reads the model by roles the same secondary colour the delegate uses.
    // The delegate itself takes its colour from its own cache.
    if (role == Qt::ForegroundRole && (column == ScheduleSortKey::does || column == ScheduleSortKey::next)) {
        return Theme::color(Theme::secondaryLabel, QApplication::palette());
    }
    return {};
}

QVariant ScheduleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= int(std::size(scheduleColumns))) {
        return {};
    }
    // The titles follow the order of scheduleColumns and need one entry per column, since the
    // check above uses that array's length. The status column's title is left empty.
    static const QString titles[] = { QString(), u"Name"_s, u"When"_s, u"Does"_s, u"Next"_s };
    return titles[section];
}

ScheduleTable::ScheduleTable(QWidget *parent)
    : QTreeView(parent)
    , m_model(new ScheduleTableModel(this))
{
    // The model must be set before the connections below: setModel installs a new selection model,
    // and a connection to an earlier one would not hear the table's selection.
    setModel(m_model);
    setItemDelegate(new ScheduleTableDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // With uniform heights the view measures one row and applies the result to all of them, so
    // rows of different height would not be laid out correctly.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTextElideMode(Qt::ElideRight);
    setIndentation(0);
    setIconSize(QSize(14, 14));
    QHeaderView *head = header();
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
    // The header's own least size applies to every section, so it may not exceed 14, the smallest
    // minimum in scheduleWidths. The larger minimums are kept by the sectionResized handler.
    head->setMinimumSectionSize(14);
    for (int column = 0; column < int(std::size(scheduleWidths)); ++column) {
        head->resizeSection(column, scheduleWidths[column].ideal);
    }
    head->setSectionResizeMode(0, QHeaderView::Fixed);
    fitColumns();

    connect(head, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical < 0 || logical >= int(std::size(scheduleColumns))) {
            return;
        }
        const ScheduleSortKey key = scheduleColumns[logical];
        // Clicking the column that leads the current order reverses it, while another column
        // starts ascending. With Name ascending in front, a click on Name asks for descending and
        // a click on When for ascending.
        const bool flip = !m_sortOrder.empty() && m_sortOrder.front().key == key;
        emit sortClicked({ .key = key, .ascending = flip ? !m_sortOrder.front().ascending : true });
    });
    connect(head, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical >= 0 && logical < int(std::size(scheduleWidths)) && size < scheduleWidths[logical].minimum) {
            // Resizing inside a resize handler would call the handler again, so the header's
            // signals are held back during the correction.
            const QSignalBlocker blocker(header());
            header()->resizeSection(logical, scheduleWidths[logical].minimum);
        }
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        setFocus(); // a choice made in the table leaves the keys with it
        emit selectionEdited(selectedID());
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // The position is in viewport coordinates, which is why the viewport maps it to the
        // screen. A click below the last row finds no schedule and opens no menu.
        if (const std::optional<std::string> id = scheduleAt(position)) {
            emit menuRequested(*id, viewport()->mapToGlobal(position));
        }
    });
}

// At 800 pixels the 92 left over go to Does, making it 332. At 500 the excess is 208 of a room of
// 360: Name gives 52, When 63 and Does 93, leaving 18, 118, 127, 147 and 90, which add up to 500.
std::vector<int> scheduleColumnWidths(int available)
{
    constexpr std::size_t name = 1;
    constexpr std::size_t does = 3;
    std::vector<int> widths;
    int total = 0;
    for (const ScheduleColumnWidths &column : scheduleWidths) {
        widths.push_back(column.ideal);
        total += column.ideal;
    }
    if (total <= available) {
        widths[does] += available - total;
        return widths;
    }
    // Name, When and Does give up their room beyond their least in proportion; the status dot and Next keep theirs.
    int room = 0;
    for (std::size_t i = name; i <= does; ++i) {
        room += scheduleWidths[i].ideal - scheduleWidths[i].minimum;
    }
    // The excess is capped at the room there is, 360 pixels. Below a width of 348 the columns
    // therefore stop shrinking and together are wider than the viewport.
    const int excess = std::min(total - available, room);
    int given = 0;
    for (std::size_t i = name; i <= does; ++i) {
        // Integer division rounds the first shares down, so Does takes whatever remains and the
        // shares add up to the excess exactly.
        const int share
            = i == does ? excess - given : excess * (scheduleWidths[i].ideal - scheduleWidths[i].minimum) / room;
        widths[i] -= share;
        given += share;
    }
    return widths;
}

// Sets every column anew, so a width the user dragged lasts until the next resize of the table.
void ScheduleTable::fitColumns()
{
    const std::vector<int> widths = scheduleColumnWidths(viewport()->width());
    const QSignalBlocker blocker(header());
    for (std::size_t column = 0; column < widths.size(); ++column) {
        header()->resizeSection(int(column), widths[column]);
    }
}

void ScheduleTable::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    fitColumns();
}

void ScheduleTable::setRows(std::vector<ScheduleTableRow> rows, const QDateTime &now)
{
    // New rows keep the place the user scrolled the columns to, and the row at the top stays there.
    const KeptPlace kept(*this);
    // Read before the reset, which can move the scroll bar, and put back once the new rows are in.
    const int across = horizontalScrollBar()->value();
    m_model->setRows(std::move(rows), now);
    horizontalScrollBar()->setValue(across);
}

void ScheduleTable::setNow(const QDateTime &now)
{
    m_model->setNow(now);
}

void ScheduleTable::showSelection(const std::optional<std::string> &scheduleID)
{
    // Blocking keeps selectionEdited from firing and the focus from being taken. It also keeps the
    // view from hearing of the change, which is why both paths call viewport()->update()
    // themselves.
    const QSignalBlocker blocker(selectionModel());
    const QModelIndex index = scheduleID ? m_model->indexOf(*scheduleID) : QModelIndex();
    if (!index.isValid()) {
        // Forgetting the last id lets the same schedule be scrolled to again when it is selected
        // after a gap, or returns after its row was missing.
        m_scrolledTo.reset();
        selectionModel()->clearSelection();
        viewport()->update();
        return;
    }
    // Setting the current index, not just the selection, makes the arrow keys continue from this
    // row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
    // Only a selection of another row is scrolled to: the rows made again keep the place the user scrolled to.
    if (std::exchange(m_scrolledTo, scheduleID) != scheduleID) {
        const int across = horizontalScrollBar()->value();
        scrollTo(index); // to its row, not back to its first column
        horizontalScrollBar()->setValue(across);
    }
}

// The order is remembered because the header click handler compares against its first key. Only
// that first key can be shown, as the header has one indicator; an empty order hides it with
// section -1.
void ScheduleTable::showSortOrder(const std::vector<ScheduleSort> &order)
{
    m_sortOrder = order;
    const QSignalBlocker blocker(header());
    if (order.empty()) {
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    int column = 0;
    for (int i = 0; i < int(std::size(scheduleColumns)); ++i) {
        if (scheduleColumns[i] == order.front().key) {
            column = i;
        }
    }
    header()->setSortIndicator(column, order.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A point outside the rows gives an invalid index, which row() turns into null and this method
// into no id.
std::optional<std::string> ScheduleTable::scheduleAt(const QPoint &viewportPosition) const
{
    const ScheduleTableRow *row = m_model->row(indexAt(viewportPosition));
    return row ? std::optional(row->id()) : std::nullopt;
}

std::optional<std::string> ScheduleTable::selectedID() const
{
    // selectedRows gives one index per selected row, and single selection allows one row at most,
    // so the first match is the answer.
    for (const QModelIndex &index : selectionModel()->selectedRows()) {
        if (const ScheduleTableRow *row = m_model->row(index)) {
            return row->id();
        }
    }
    return std::nullopt;
}

// Return and Delete are accepted even when nothing is selected, so they do not travel on to a
// parent widget. With a modifier held they go to the tree view like other keys.
void ScheduleTable::keyPressEvent(QKeyEvent *event)
{
    const auto id = selectedID();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (id) {
            emit primaryRequested(*id);
        }
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && event->modifiers() == Qt::NoModifier) {
        if (id) {
            emit deleteRequested(*id);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Acts on the row under the pointer, whatever the selection is. The base handler runs only for a
// double-click outside the rows, so its own activation and editing do not follow the signal.
void ScheduleTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (const auto id = scheduleAt(event->position().toPoint())) {
        emit primaryRequested(*id);
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}
