/*
 * Draws one line of text, shortened at paint time to the widget's current width. The full string
 * stays in m_text and doubles as the accessible name, while shownText() works out the cut form
 * anew for each paint, so a resize leaves nothing to recompute. The setters do nothing for an
 * equal value.
 */
#include "shared/ElidedLabel.h"

#include <cmath>

#include <QPainter>

namespace vantrelisk
{

ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    // Ignored lets a layout make the label narrower or wider than its hint; the height stays at
    // one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        update();
    }
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode != m_elideMode) {
        m_elideMode = mode;
        update();
    }
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up, so text that fits is never cut by a fraction of a pixel.
    const QFontMetricsF metrics(font());
    return { int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, QFontMetrics(font()).height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, QFontMetrics(font()).height() };
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(font()).elidedText(m_text, m_elideMode, width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), int(m_alignment), shownText());
}

}
