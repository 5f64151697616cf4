/*
 * Lays items out in equal columns whose number follows the width. columnsFor() turns a width into
 * a column count and width through adaptiveColumns(), and arrange() walks the items with that
 * result. The same walk serves measuring and placing: heightForWidth() runs it without touching
 * the items, setGeometry() runs it to position them, so the two agree. Items that report
 * themselves empty, such as hidden widgets, take no cell.
 */
#include "shared/AdaptiveGridLayout.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

namespace vantrelisk
{

// n columns need n × minimum + (n − 1) × spacing, hence the spacing added on both sides of the
// division. Width 500, minimum 150, spacing 10: 510 / 160 gives 3 columns, each (500 − 20) / 3 =
// 160 wide unless `maximum` is less. At width 100 the division gives 0, raised to one column of
// 100, below the minimum. The limit is applied as a double, before the conversion to int.
AdaptiveColumns adaptiveColumns(double width, double minimum, double maximum, double spacing, int most)
{
    const double fit = std::floor((width + spacing) / (minimum + spacing));
    const int count = std::max(1, int(std::min(fit, double(most))));
    const double fitted = (width - spacing * (count - 1)) / count;
    return { .count = count, .width = std::max(0.0, std::min(fitted, maximum)) };
}

AdaptiveGridLayout::AdaptiveGridLayout(double minimumColumn, double maximumColumn, int spacing, QWidget *parent)
    : QLayout(parent)
    , m_minimum(minimumColumn)
    , m_maximum(maximumColumn)
    , m_gap(spacing)
    , m_rowGap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and QLayout leaves deleting them to the subclass. takeAt(0) returns
// null once the list is empty, which ends the loop.
AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

void AdaptiveGridLayout::moveWidget(QWidget *widget, int index)
{
    const int from = indexOf(widget);
    if (from < 0 || from == index) {
        return;
    }
    // A found widget means the list isn't empty, so the clamp's upper bound is at least 0.
    m_items.move(from, std::clamp(index, 0, int(m_items.size()) - 1));
    invalidate();
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

// With spreading on, the column count is capped at the items shown: 2 items where 3 columns would
// fit get 2 wider ones. With none shown the cap is dropped.
AdaptiveColumns AdaptiveGridLayout::columnsFor(int width) const
{
    int most = std::numeric_limits<int>::max();
    if (m_spreadsFew) {
        const auto shown = std::ranges::count_if(m_items, [](const QLayoutItem *item) { return !item->isEmpty(); });
        most = shown > 0 ? int(shown) : most;
    }
    return adaptiveColumns(width, m_minimum, m_maximum, m_gap, most);
}

void AdaptiveGridLayout::setSpreadsFewItems(bool spreads)
{
    m_spreadsFew = spreads;
    invalidate();
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// At the minimum column width exactly one column fits, so the hint is the height of all items
// stacked.
QSize AdaptiveGridLayout::sizeHint() const
{
    const int width = int(m_minimum);
    return { width, heightForWidth(width) };
}

// At most 120 wide, so a parent can shrink the grid below its preferred column width.
QSize AdaptiveGridLayout::minimumSize() const
{
    return { int(std::min(m_minimum, 120.0)), 0 };
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

void AdaptiveGridLayout::setRowSpacing(int spacing)
{
    m_rowGap = spacing;
    invalidate();
}

int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const AdaptiveColumns columns = columnsFor(rect.width());
    // Rounded down to whole pixels so the columns can't exceed the width; what is left over is
    // split to centre the grid.
    const int columnWidth = int(std::floor(columns.width));
    const int used = columns.count * columnWidth + (columns.count - 1) * m_gap;
    const int left = rect.x() + std::max(0, (rect.width() - used) / 2);
    int y = rect.y();
    int rowHeight = 0;
    int column = 0;
    int visible = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        ++visible;
        int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : -1;
        if (height <= 0) {
            height = item->sizeHint().height(); // a layout without height-for-width answers -1
        }
        if (apply) {
            item->setGeometry(QRect(left + column * (columnWidth + m_gap), y, columnWidth, height));
        }
        rowHeight = std::max(rowHeight, height);
        if (++column == columns.count) {
            column = 0;
            y += rowHeight + m_rowGap;
            rowHeight = 0;
        }
    }
    if (visible == 0) {
        return 0;
    }
    // A full row has already added the gap for a next row, so it is taken back when none follows.
    // Items 40 high in 2 columns with a gap of 10: three items give 50 + 40 = 90, four give 100 −
    // 10 = 90.
    if (column == 0) {
        y -= m_rowGap;
    } else {
        y += rowHeight;
    }
    return y - rect.y();
}

}
