#pragma once

#include <QLayout>
#include <QList>

namespace vantrelisk
{

// Items in reading order at their own sizes, on as many lines as the width needs: what does not fit on a line starts
// the next, so no item is ever squeezed below its size (a row of filter segments whose counts grow long).
class FlowLayout final : public QLayout
{
public:
    FlowLayout(int spacing, int lineSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override; // all on one line
    QSize minimumSize() const override; // the widest item
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    int m_gap;
    int m_lineGap;
    QList<QLayoutItem *> m_items;
};

}
