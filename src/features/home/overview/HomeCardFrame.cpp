/*
 * Draws a rounded card with a soft shadow and moves its look between idle and hovered. Enter and
 * leave events go to setHovering, which runs an animation whose values land in m_hover and
 * schedule a repaint, and paintEvent draws from m_hover. At rest, with m_hover at exactly 0 or 1,
 * the drawing is shared through QPixmapCache; the frames between are painted directly, so they do
 * not fill the cache. A left double-click becomes the openRequested signal.
 */
#include "features/home/overview/HomeCardFrame.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVariantAnimation>

#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

void paintHomeCardBackground(
    QPainter &painter, const QRectF &rect, double hover, double radius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double blur = 2 + 4 * hover;
    const double dy = 1 + hover;
    const double shadow = 0.03 + 0.07 * hover;
    // A few widening rings stand in for a blurred shadow under the rounded card.
    painter.setPen(Qt::NoPen);
    // The widest ring comes first and the rings overlap, so the shadow darkens towards the card.
    // At hover 1 the blur is 6, so the rings grow by 6, 4 and 2, which is 3, 2 and 1 on each side.
    for (int ring = 3; ring >= 1; --ring) {
        const double grow = blur * ring / 3.0;
        painter.setBrush(withAlpha(Theme::color(Theme::shadow, palette), shadow / 3.0));
        painter.drawRoundedRect(
            rect.adjusted(-grow / 2, -grow / 2 + dy, grow / 2, grow / 2 + dy), radius + grow / 2, radius + grow / 2);
    }
    painter.setBrush(palette.color(QPalette::AlternateBase));
    painter.drawRoundedRect(rect, radius, radius);
    const QColor idle = withAlpha(Theme::color(Theme::separator, palette), 0.5);
    const QColor hot = withAlpha(Theme::color(Theme::accent, palette), 0.45);
    painter.setPen(QPen(mixed(idle, hot, hover), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 is centred on its path, so the half-unit inset keeps the border inside the
    // card's edge.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

HomeCardFrame::HomeCardFrame(double radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toDouble();
        update();
    });
}

void HomeCardFrame::setHovering(bool hovering)
{
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    m_animation->stop();
    // Starting from the present m_hover, say 0.4 when the pointer leaves midway, lets the look
    // turn back without a jump.
    m_animation->setStartValue(m_hover);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
}

void HomeCardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The shadow needs a little room below and around the card.
    const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -4);
    if (m_hover != 0 && m_hover != 1) {
        paintHomeCardBackground(painter, card, m_hover, m_radius, palette()); // only while the hover animates
        return;
    }
    // A child's repaint repaints the card under it, which on a large home's streaming changes is most of the
    // painting: cards of one size and look share one drawing.
    const QPalette &colors = palette();
    const qreal ratio = devicePixelRatioF();
    const QString key = u"vantrelisk.homeCard/%1x%2@%3/%4/%5/%6/%7/%8"_s.arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(m_radius)
                            .arg(m_hover)
                            .arg(colors.color(QPalette::AlternateBase).rgba())
                            .arg(Theme::color(Theme::separator, colors).rgba())
                            .arg(Theme::color(Theme::accent, colors).rgba());
    QPixmap drawn;
    if (!QPixmapCache::find(key, &drawn)) {
        // The pixmap is sized in device pixels: a 200 by 100 card at ratio 2 gets 400 by 200.
        // Setting the ratio lets the painting below keep its logical coordinates.
        drawn = QPixmap((QSizeF(size()) * ratio).toSize());
        drawn.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, and the card leaves the corners and margins
        // uncovered.
        drawn.fill(Qt::transparent);
        QPainter onPixmap(&drawn);
        paintHomeCardBackground(onPixmap, card, m_hover, m_radius, colors);
        onPixmap.end();
        QPixmapCache::insert(key, drawn);
    }
    painter.drawPixmap(0, 0, drawn);
}

void HomeCardFrame::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void HomeCardFrame::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void HomeCardFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit openRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

}
