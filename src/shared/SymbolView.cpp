#include "shared/SymbolView.h"

#include <algorithm>
#include <vector>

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

double SymbolView::pulseFloor(const QColor &color) const
{
    // The pulse fades the symbol down to the least strength at which it still shows on the faces around it, not
    // away: between beats it still says what it marks. The search is dear beside a step's paint, so it is made once
    // for each colour and palette.
    const qint64 paletteKey = palette().cacheKey();
    if (m_floor && m_floorColor == color.rgba() && m_floorPalette == paletteKey) {
        return *m_floor;
    }
    const std::vector<QColor> faces = controlFaces(palette());
    const auto shows = [&](double alpha) {
        return std::ranges::all_of(faces, [&](const QColor &face) {
            return contrastRatio(withAlpha(color, color.alphaF() * alpha), face) >= Theme::minimumSymbolContrast + 0.3;
        });
    };
    double floor = 1;
    if (shows(1)) {
        double low = 0;
        for (int step = 0; step < 10; ++step) {
            const double middle = (low + floor) / 2;
            (shows(middle) ? floor : low) = middle;
        }
    }
    m_floor = floor;
    m_floorColor = color.rgba();
    m_floorPalette = paletteKey;
    return floor;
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
    const QColor color = Theme::color(m_role, palette());
    double strength = m_opacity;
    if (m_pulse && m_pulse->isRunning()) {
        const double floor = pulseFloor(color);
        strength = m_opacity * (floor + (1 - floor) * m_pulse->opacity());
    }
    painter.setOpacity(strength);
    paintSymbol(painter, m_symbol, QRectF(QPointF(0, 0), QSizeF(m_size)), color);
}

}
