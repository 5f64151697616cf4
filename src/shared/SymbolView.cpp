#include "shared/SymbolView.h"

#include <QPainter>

#include "shared/SymbolPulse.h"

namespace vantrelisk
{

SymbolView::SymbolView(QString symbol, QSize size, Theme::Role role, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_size(size)
    , m_role(role)
{
    setFixedSize(size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol != m_symbol) {
        m_symbol = symbol;
        update();
    }
}

void SymbolView::setRole(Theme::Role role)
{
    if (role != m_role) {
        m_role = role;
        update();
    }
}

void SymbolView::setOpacity(double opacity)
{
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update();
    }
}

void SymbolView::setPulsing(bool pulsing)
{
    if (!m_pulse && !pulsing) {
        return;
    }
    if (!m_pulse) {
        m_pulse = new SymbolPulse(this);
    }
    m_pulse->setRunning(pulsing);
}

void SymbolView::setFace(const std::optional<QColor> &face)
{
    const std::optional<QColor> opaque = face && face->alpha() == 255 ? face : std::nullopt;
    if (opaque != m_face) {
        m_face = opaque;
        setAttribute(Qt::WA_OpaquePaintEvent, m_face.has_value());
        update();
    }
}

bool SymbolView::isPulsing() const
{
    return m_pulse && m_pulse->isRunning();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_face) {
        painter.fillRect(rect(), *m_face);
    }
    painter.setOpacity(m_pulse ? m_opacity * m_pulse->opacity() : m_opacity);
    paintSymbol(painter, m_symbol, QRectF(QPointF(0, 0), QSizeF(m_size)), Theme::color(m_role, palette()));
}

}
