#include "features/automation/ScheduleTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "features/automation/AutomationViews.h"
#include "pellanor/core/Text.h"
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

constexpr ScheduleColumnWidths scheduleWidths[] = { { 14, 18 }, { 80, 170 }, { 80, 190 }, { 80, 240 }, { 50, 90 } };

// Draws the status column's dot; the other columns are plain text.
class ScheduleTableDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, view);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(
            Theme::color(statusDotRole(index.data(ScheduleTableModel::statusRole).toString()), option.palette));
        const QPointF centre = QRectF(option.rect).center();
        painter->drawEllipse(QRectF(centre.x() - 4, centre.y() - 4, 8, 8));
        painter->restore();
    }
};

}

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
    case ScheduleMenuEntry::separator:
        break;
    }
    return {};
}

void ScheduleTableModel::setRows(std::vector<ScheduleTableRow> rows, QDateTime now)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_now = std::move(now);
    endResetModel();
}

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
    if (role == statusRole) {
        return toQString(shown->schedule.status);
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (column) {
        case ScheduleSortKey::status:
            return role == Qt::ToolTipRole ? QVariant(toQString(shown->schedule.status)) : QVariant();
        case ScheduleSortKey::name:
            return role == Qt::DisplayRole ? QVariant(toQString(shown->schedule.name.view())) : QVariant();
        case ScheduleSortKey::when:
            return shown->when;
        case ScheduleSortKey::does:
            return shown->does;
        case ScheduleSortKey::next:
            return role == Qt::DisplayRole ? QVariant(shown->nextText(m_now)) : QVariant();
        }
    }
    if (role == Qt::DecorationRole && column == ScheduleSortKey::name) {
        return symbolIcon(shown->symbol);
    }
    if (role == Qt::FontRole) {
        return textFont(TextStyle::body, column == ScheduleSortKey::name ? QFont::Medium : QFont::Normal);
    }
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
    static const QString titles[] = { QString(), u"Name"_s, u"When"_s, u"Does"_s, u"Next"_s };
    return titles[section];
}

ScheduleTable::ScheduleTable(QWidget *parent)
    : QTreeView(parent)
    , m_model(new ScheduleTableModel(this))
{
    setModel(m_model);
    setItemDelegate(new ScheduleTableDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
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
    head->setStretchLastSection(true);
    head->setMinimumSectionSize(14);
    for (int column = 0; column < int(std::size(scheduleWidths)); ++column) {
        head->resizeSection(column, scheduleWidths[column].ideal);
    }
    head->setSectionResizeMode(0, QHeaderView::Fixed);

    connect(head, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical < 0 || logical >= int(std::size(scheduleColumns))) {
            return;
        }
        const ScheduleSortKey key = scheduleColumns[logical];
        const bool flip = !m_sortOrder.empty() && m_sortOrder.front().key == key;
        emit sortClicked({ .key = key, .ascending = flip ? !m_sortOrder.front().ascending : true });
    });
    connect(head, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical >= 0 && logical < int(std::size(scheduleWidths)) && size < scheduleWidths[logical].minimum) {
            const QSignalBlocker blocker(header());
            header()->resizeSection(logical, scheduleWidths[logical].minimum);
        }
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        setFocus(); // a choice made in the table leaves the keys with it
        emit selectionEdited(selectedID());
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (const std::optional<std::string> id = scheduleAt(position)) {
            emit menuRequested(*id, viewport()->mapToGlobal(position));
        }
    });
}

void ScheduleTable::setRows(std::vector<ScheduleTableRow> rows, const QDateTime &now)
{
    m_model->setRows(std::move(rows), now);
}

void ScheduleTable::showSelection(const std::optional<std::string> &scheduleID)
{
    const QSignalBlocker blocker(selectionModel());
    const QModelIndex index = scheduleID ? m_model->indexOf(*scheduleID) : QModelIndex();
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        viewport()->update();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
    scrollTo(index);
}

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

std::optional<std::string> ScheduleTable::scheduleAt(const QPoint &viewportPosition) const
{
    const ScheduleTableRow *row = m_model->row(indexAt(viewportPosition));
    return row ? std::optional(row->id()) : std::nullopt;
}

std::optional<std::string> ScheduleTable::selectedID() const
{
    for (const QModelIndex &index : selectionModel()->selectedRows()) {
        if (const ScheduleTableRow *row = m_model->row(index)) {
            return row->id();
        }
    }
    return std::nullopt;
}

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
