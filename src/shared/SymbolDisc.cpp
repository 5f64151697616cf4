/*
 * Paints a faint disc across the widget with a symbol centred on it, working out both colours from
 * the current palette at each paint.
 */
#include "shared/SymbolDisc.h"

#include <QPainter>

namespace vantrelisk
{

SymbolDisc::SymbolDisc(
    QString symbol, int diameter, int symbolSide, Theme::Role tint, double fillAlpha, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_symbolSide(symbolSide)
    , m_tint(tint)
    , m_fillAlpha(fillAlpha)
{
    setFixedSize(diameter, diameter);
}

void SymbolDisc::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Theme::color(m_tint, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tint, m_fillAlpha));
    painter.drawEllipse(QRectF(rect()));
    // Shifts the box until the two centres meet: a 20 px symbol on a 48 px disc starts at (14,
    // 14).
    const QRectF box(QPointF(), QSizeF(m_symbolSide, m_symbolSide));
    paintSymbol(painter, m_symbol, box.translated(QRectF(rect()).center() - box.center()),
        symbolOnFaintFill(tint, m_fillAlpha, palette()));
}

}
