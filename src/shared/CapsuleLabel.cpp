/*
 * Fills a capsule over the label's whole rectangle, then lets QLabel draw the text on top.
 */
#include "shared/CapsuleLabel.h"

#include <QPainter>

#include "shared/Theme.h"

namespace vantrelisk
{

CapsuleLabel::CapsuleLabel(const QString &text, const QFont &font, QWidget *parent)
    : QLabel(text, parent)
{
    setFont(font);
    setContentsMargins(5, 1, 5, 1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end with the block, because QLabel opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
        painter.drawPath(capsulePath(QRectF(rect())));
    }
    QLabel::paintEvent(event);
}

}
