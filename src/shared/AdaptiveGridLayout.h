#pragma once

#include <limits>

#include <QLayout>
#include <QList>

namespace vantrelisk
{

// Columns of an adaptive grid in `width`: as many as fit at `minimum` with `spacing` between them (at least one, at
// most `most`), then widened equally up to `maximum`.
struct AdaptiveColumns
{
    int count = 1;
    double width = 0;
    bool operator==(const AdaptiveColumns &) const = default;
};
AdaptiveColumns adaptiveColumns(double width, double minimum, double maximum, double spacing,
    int most = std::numeric_limits<int>::max());

// A grid of items in reading order whose columns adapt to the width: a row is as high as its tallest item, items
// sit at the top of their row, and the grid is centred when its columns reach their maximum width.
class AdaptiveGridLayout final : public QLayout
{
public:
    AdaptiveGridLayout(double minimumColumn, double maximumColumn, int spacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    void addItem(QLayoutItem *item) override;
    // Moves a managed widget to `index` in reading order.
    void moveWidget(QWidget *widget, int index);
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    AdaptiveColumns columnsFor(int width) const;
    void setRowSpacing(int spacing); // the column spacing unless set
    // Fewer items than columns share the width between them, where they would stand at a column's width beside
    // empty columns (a few cards whose texts are cut while the row has room).
    void setSpreadsFewItems(bool spreads);

private:
    int arrange(const QRect &rect, bool apply) const;

    double m_minimum;
    double m_maximum;
    int m_gap;
    int m_rowGap;
    bool m_spreadsFew = false;
    QList<QLayoutItem *> m_items;
};

}
