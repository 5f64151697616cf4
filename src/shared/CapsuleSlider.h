#pragma once

#include <QRectF>
#include <QWidget>

#include "shared/ControlAccessibility.h"

class QColor;
class QPainter;

namespace vantrelisk
{

// What every capsule bar has in common: a focus ring around the capsule, a fixed height, pointer drags that
// start inside the capsule, plain keys, and the slider role for assistive technology. A bar maps pointer
// positions and keys to its own values and reports them itself.
class CapsuleSlider : public QWidget, public AccessibleControl
{
    Q_OBJECT

public:
    double barHeight() const { return m_barHeight; }
    void setBarHeight(double points);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }

protected:
    explicit CapsuleSlider(QWidget *parent);

    QRectF barRect() const;

    // Takes the value under pointer position x, as a press or a drag movement.
    virtual void editAt(double x) = 0;
    // Takes the value a plain key gives; false for a key the bar does not use.
    virtual bool editByKey(int key) = 0;
    virtual void paintBar(QPainter &painter, const QRectF &bar) = 0;

    // The value's text at the trailing end of the bar.
    void paintTrailingText(QPainter &painter, const QRectF &bar, const QColor &color, const QString &text) const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double m_barHeight = 22;
    bool m_dragging = false;
};

}
