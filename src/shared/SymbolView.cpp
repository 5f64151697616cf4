#include "shared/SymbolView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QPainter>
#include <QVariantAnimation>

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

void SymbolView::bounce()
{
    if (!m_bounce) {
        m_bounce = new QVariantAnimation(this);
        m_bounce->setStartValue(0.0);
        m_bounce->setEndValue(1.0);
        m_bounce->setDuration(350);
        connect(m_bounce, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    m_bounce->stop();
    m_bounce->start();
}

bool SymbolView::isBouncing() const
{
    return m_bounce && m_bounce->state() == QAbstractAnimation::Running;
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
            return contrastRatio(withAlpha(color, alpha), face) >= Theme::minimumSymbolContrast + 0.3;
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
    // Held above the least on the faces it may stand on: a symbol's thin strokes never reach their colour. A role
    // for a tinted face or a picture is drawn as it stands.
    QColor color = Theme::color(m_role, palette());
    const bool onPaletteFaces = m_role != Theme::labelOnTint && m_role != Theme::labelOnPicture
        && m_role != Theme::labelOnFill && m_role != Theme::stageControl && m_role != Theme::stageControlChosen
        && m_role != Theme::shadow;
    if (onPaletteFaces) {
        color = readableOn(color, m_face ? std::vector { opaque(*m_face) } : controlFaces(palette()),
            Theme::minimumSymbolContrast + 0.7);
    }
    double strength = m_opacity;
    if (m_pulse && m_pulse->isRunning()) {
        const double floor = pulseFloor(color);
        strength = m_opacity * (floor + (1 - floor) * m_pulse->opacity());
    }
    painter.setOpacity(strength);
    QRectF area(QPointF(0, 0), QSizeF(m_size));
    if (isBouncing()) {
        // Shrinks by a fifth and back: it stays inside its own frame, so nothing around it moves or is covered.
        const double scale = 1 - 0.2 * std::sin(std::numbers::pi * m_bounce->currentValue().toDouble());
        const QPointF centre = area.center();
        area = QRectF(centre - QPointF(area.width(), area.height()) * scale / 2, area.size() * scale);
    }
    paintSymbol(painter, m_symbol, area, color);
}

}
