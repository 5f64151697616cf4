/*
 * Draws a ring of twelve spokes whose brightness shifts one spoke per timer tick, while a separate
 * animation fades the whole ring in. Both only change state and request a repaint; painting
 * combines the step, the opacity and the revealed flag.
 */
#include "shared/BusyIndicator.h"

#include <algorithm>

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "shared/Theme.h"

namespace vantrelisk
{

BusyIndicator::BusyIndicator(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void BusyIndicator::setRevealed(bool revealed, bool animated)
{
    // Repeating the current state returns here, so a fade already under way is not restarted.
    if (revealed == m_revealed) {
        return;
    }
    m_revealed = revealed;
    // Stopped before the opacity is set, so an earlier fade cannot overwrite it later.
    if (m_reveal) {
        m_reveal->stop();
    }
    m_opacity = revealed ? 0.0 : 1.0;
    if (revealed && animated) {
        if (!m_reveal) {
            m_reveal = new QVariantAnimation(this);
            m_reveal->setDuration(revealMs);
            m_reveal->setEasingCurve(QEasingCurve::InQuad);
            m_reveal->setStartValue(0.0);
            m_reveal->setEndValue(1.0);
            connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_opacity = value.toDouble();
                update();
            });
        }
        m_reveal->start();
    } else {
        m_opacity = 1.0;
    }
    update();
}

QSize BusyIndicator::sizeHint() const
{
    return { m_diameter, m_diameter };
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    if (!m_revealed) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    const double outer = m_diameter / 2.0;
    const QColor base = Theme::color(Theme::secondaryLabel, palette());
    for (int i = 0; i < 12; ++i) {
        QColor spoke = base;
        // Adding 12 keeps the remainder from going negative. At step 3, spoke 3 gets 0.25 of the
        // base alpha and spoke 2 all of it.
        spoke.setAlphaF(base.alphaF() * (0.25 + 0.75 * double((i + 12 - m_step) % 12) / 11.0));
        painter.setPen(QPen(spoke, std::max(1.5, m_diameter / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.translate(centre);
        painter.rotate(-30.0 * i);
        // At diameter 16 this runs from 3.6 to 7.2; the 1.6 pen's round cap adds 0.8, just
        // reaching the edge at 8.
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.9));
        painter.restore();
    }
}

// The timer follows the widget's visibility, not setRevealed, so it keeps ticking while concealed.
void BusyIndicator::showEvent(QShowEvent *)
{
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

}
