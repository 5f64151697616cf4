#pragma once

#include <optional>
#include <string>

#include <QStyledItemDelegate>
#include <QTableView>

namespace vantrelisk
{

class HomeLightTableModel;

// Where a cell's control sits; painting and pointer input use the same rectangles.
QRectF homeLightBadgeRect(const QRect &cell);
QRectF homeLightSwitchRect(const QRect &cell);
QRectF homeLightBrightnessRect(const QRect &cell);

// Draws every cell of the Lights table from its row: badge, switch, brightness bar, palette strip and symbols are
// painted, never made as widgets.
class HomeLightTableDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The Lights table: the cells' controls answer the pointer here (badge and switch switch the light, a drag on the
// bar sets its brightness) without touching the selection; Space is left to the screen.
class HomeLightTableView final : public QTableView
{
    Q_OBJECT

public:
    explicit HomeLightTableView(HomeLightTableModel &model, QWidget *parent = nullptr);

    HomeLightTableModel &lightModel() const { return m_model; }
    // The light id under a point of the viewport; none off the rows.
    std::optional<std::string> lightAt(const QPoint &position) const;

signals:
    void toggleRequested(const QString &lightID); // the badge or the switch
    void brightnessEdited(const QString &lightID, double percent); // every press and drag movement
    void primaryRequested(); // a double-click on a row, or Return

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool pressControl(const QModelIndex &index, const QPoint &position);
    void dragTo(const QPoint &position);
    void fitColumns();

    HomeLightTableModel &m_model;
    std::optional<std::string> m_dragging; // the light whose bar follows the pointer
    QRect m_dragCell;
    bool m_fitting = false;
    bool m_userSized = false; // a column the user dragged: the widths are theirs from then on
};

}
