/*
 * Paints table cells from a cache held per row and column. The first paint of a cell reads its
 * text, font, colour and icon from the model. The style then draws the empty cell face, and the
 * icon and a laid-out line of text go on top. The model's signals drop cached rows by key, so the
 * model must still answer for those rows when a signal arrives. Painting is const, so the cache
 * and its layout counter are mutable.
 */
#include "features/system/events/EventLogDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include "shared/ChosenRows.h"
#include "shared/Theme.h"

namespace vantrelisk
{

namespace
{

// One line at the leading edge, as the style lays out an item's text.
std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, Qt::LayoutDirection direction, int width)
{
    // ManualWrap breaks at explicit separators alone, so a long text stays on one line and its
    // natural width can exceed the given width. paint() relies on that to tell when to cut it
    // short.
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::ManualWrap);
    wrapping.setTextDirection(direction);
    layout->setTextOption(wrapping);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

}

// The signals connected here are what keeps the cache true to the model. Insertions need none,
// because cells are found by key and not by row number.
EventLogDelegate::EventLogDelegate(QAbstractItemModel &model, Key key, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_key(std::move(key))
{
    connect(&model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) { forgetRows(from.row(), to.row()); });
    // Taken before the removal, while index() and the key function can still reach the rows that
    // go.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) { forgetRows(first, last); });
    connect(&model, &QAbstractItemModel::modelReset, this, &EventLogDelegate::forget);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &EventLogDelegate::forget);
}

void EventLogDelegate::forget()
{
    m_rows.clear();
}

// Turns row numbers into keys through the model, so it must run while those numbers still fit its
// rows. Numbers outside the model are skipped.
void EventLogDelegate::forgetRows(int first, int last)
{
    if (m_rows.empty()) {
        return;
    }
    for (int row = std::max(0, first); row <= last && row < m_model.rowCount(); ++row) {
        m_rows.erase(m_key(m_model.index(row, 0)));
    }
}

QString EventLogDelegate::drawnText(const QModelIndex &index) const
{
    // A lookup that creates nothing, unlike the one in paint(): a row that was not drawn yields an
    // empty string.
    const auto found = m_rows.find(m_key(index));
    if (found == m_rows.end() || std::size_t(index.column()) >= found->second.size()) {
        return {};
    }
    const Cell &cell = found->second[std::size_t(index.column())];
    return cell.width >= 0 ? cell.shown : QString();
}

void EventLogDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A null key would make unrelated rows share one cache entry, so such cells, like those being
    // edited, go to the base class.
    const QUuid key = index.isValid() ? m_key(index) : QUuid();
    if (key.isNull() || (option.state & QStyle::State_Editing)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    std::vector<Cell> &cells = m_rows[key];
    // Sized for all columns at once, so painting the row's other cells does not reallocate.
    if (cells.size() <= std::size_t(index.column())) {
        cells.resize(std::size_t(m_model.columnCount()));
    }
    Cell &cell = cells[std::size_t(index.column())];
    // A flag of its own, since an empty text is a valid reading and must not be fetched again at
    // each paint.
    if (!cell.read) {
        cell.read = true;
        cell.text = index.data(Qt::DisplayRole).toString();
        const QVariant font = index.data(Qt::FontRole);
        // resolve() fills whatever the model's font leaves unset from the view's font.
        cell.font = font.isValid() ? font.value<QFont>().resolve(option.font) : option.font;
        const QVariant foreground = index.data(Qt::ForegroundRole);
        cell.foreground = foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color() : QColor();
        const QVariant icon = index.data(Qt::DecorationRole);
        cell.icon = icon.canConvert<QIcon>() ? icon.value<QIcon>() : QIcon();
    }

    // The cell's face as the style draws it (background, selection, focus), with no text or symbol: those are ours.
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    QStyleOptionViewItem base = option;
    base.index = index;
    base.font = cell.font;
    base.fontMetrics = QFontMetrics(cell.font);
    // The flags announce a text and an icon although both are blank, so the style still sets
    // places aside for them in the two rectangles asked for below.
    base.features |= QStyleOptionViewItem::HasDisplay;
    if (!cell.icon.isNull()) {
        base.features |= QStyleOptionViewItem::HasDecoration;
    }
    base.text.clear();
    base.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, view);

    const QRect iconArea = cell.icon.isNull() ? QRect() : style->subElementRect(QStyle::SE_ItemViewItemDecoration, &base, view);
    // The same inset Qt's common style gives item text, which keeps our text where the style would
    // put it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &base, view).adjusted(margin, 0, -margin, 0);

    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
        : !(option.state & QStyle::State_Active)                               ? QPalette::Inactive
                                                                               : QPalette::Normal;
    const bool chosen = option.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    if (!cell.icon.isNull()) {
        const QIcon::Mode mode = !(option.state & QStyle::State_Enabled) ? QIcon::Disabled
            : chosen                                                     ? QIcon::Selected
                                                                         : QIcon::Normal;
        if (chosen && (option.state & QStyle::State_Enabled)) {
            // On the selection fill a symbol is held as every chosen row's mark is.
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            chosenRowIcon(cell.icon, option.decorationSize, ratio, option.palette)
                .paint(painter, iconArea, option.decorationAlignment, QIcon::Normal, QIcon::Off);
        } else {
            cell.icon.paint(painter, iconArea, option.decorationAlignment, mode, QIcon::Off);
        }
    }
    if (!cell.text.isEmpty() && area.width() > 0) {
        // Same width, same line: moving a row repaints it without shaping. After a width change
        // the full text is tried first, so a widened column gets back what was cut.
        if (cell.width != area.width()) {
            cell.width = area.width();
            cell.shown = cell.text;
            cell.line = layOut(cell.shown, cell.font, option.direction, area.width());
            ++m_layouts;
            if (cell.line->lineAt(0).naturalTextWidth() > area.width()) {
                cell.shown = QFontMetricsF(cell.font).elidedText(cell.text, option.textElideMode, area.width());
                cell.line = layOut(cell.shown, cell.font, option.direction, area.width());
            }
        }
        const QColor pen = chosen ? chosenRowPalette(option.palette).color(group, QPalette::HighlightedText)
            : cell.foreground.isValid() ? cell.foreground
                                        : option.palette.color(group, QPalette::Text);
        const QTextLine line = cell.line->lineAt(0);
        // QRect::right() is left + width - 1, hence the + 1. With left 100 and width 80 the edge
        // is 180, and a right-to-left text 50 wide starts at 130.
        const qreal x = option.direction == Qt::RightToLeft ? area.right() + 1 - line.naturalTextWidth() : area.left();
        const int y = area.top() + (area.height() - int(line.height())) / 2;
        painter->setPen(pen);
        cell.line->draw(painter, QPointF(x - line.x(), y));
    }
    painter->restore();
}

}
