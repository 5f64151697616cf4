/*
 * Turns left-button drags and plain keys into calls of the subclass's editAt and editByKey, and
 * leaves the drawing to its paintBar. One rectangle, from barRect, serves painting, the focus ring
 * and the press test. A press inside its capsule starts a drag that lasts until the left button is
 * released.
 */
#include "shared/CapsuleSlider.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "shared/FocusRing.h"
#include "shared/Theme.h"

namespace vantrelisk
{

CapsuleSlider::CapsuleSlider(QWidget *parent)
    : QWidget(parent)
{
    new FocusRing(this, [this] { return FocusShape::capsule(barRect()); }); // a child of the bar
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_barHeight)));
}

void CapsuleSlider::setBarHeight(double points)
{
    m_barHeight = points;
    setFixedHeight(int(std::ceil(points)));
    updateGeometry();
    update();
}

QSize CapsuleSlider::sizeHint() const
{
    return { 200, int(std::ceil(m_barHeight)) };
}

QSize CapsuleSlider::minimumSizeHint() const
{
    return { int(std::ceil(m_barHeight)), int(std::ceil(m_barHeight)) };
}

QRectF CapsuleSlider::barRect() const
{
    // A bar height of 22.5 gives a widget 23 high, so the bar starts at 0.25 with equal room above
    // and below.
    return { 0, (height() - m_barHeight) / 2, double(width()), m_barHeight };
}

void CapsuleSlider::paintTrailingText(
    QPainter &painter, const QRectF &bar, const QColor &color, const QString &text) const
{
    painter.setFont(figureFont(TextStyle::caption, QFont::Medium));
    painter.setPen(color);
    painter.drawText(bar.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, text);
}

void CapsuleSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBar(painter, barRect());
}

void CapsuleSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !capsuleContains(barRect(), event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    editAt(event->position().x());
}

void CapsuleSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // Moves are not tested against the capsule, so x can be negative or beyond the width, and
    // editAt must accept both.
    editAt(event->position().x());
}

void CapsuleSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

void CapsuleSlider::keyPressEvent(QKeyEvent *event)
{
    // A key that fails either test goes to QWidget, which ignores it so the parent can take it.
    if (!isPlainKey(*event) || !editByKey(event->key())) {
        QWidget::keyPressEvent(event);
    }
}

}
