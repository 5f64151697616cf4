/*
 * Paints a bridge symbol whose measures are fractions of one size, apart from thin outlines and
 * the shadow. The setters store state and ask for a repaint only when it changes; paintEvent()
 * then draws everything anew from the stored status and Pro flag. Layers go from back to front:
 * shadow, body, outline, ring, status dot. The widget's fixed size is worked out to hold the parts
 * that reach past the body.
 */
#include "shared/BridgeGlyph.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shared/Buttons.h"

namespace vantrelisk
{

namespace
{

constexpr double margin = 1.0; // room for the shadow

QColor grey(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QPainterPath roundedSquare(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}

// The return after the switch covers a value outside the listed kinds. With no default case,
// compilers can warn when a kind is added but not handled here.
Theme::Role statusRole(const pellanor::BridgeConnection::Status &status)
{
    using Kind = pellanor::BridgeConnection::Status::Kind;
    switch (status.kind()) {
    case Kind::connected:
        return Theme::green;
    case Kind::connecting:
    case Kind::reconnecting:
        return Theme::orange;
    case Kind::failed:
        return Theme::red;
    case Kind::disconnected:
        return Theme::gray;
    }
    return Theme::gray;
}

QString glyphToolTip(const std::optional<pellanor::BridgeConnection::Status> &status)
{
    return status ? status->label() : QString();
}

BridgeGlyph::BridgeGlyph(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    // The extra 0.08 is how far the status dot overhangs the body. Size 20 gives 1 + 21.6 + 1 =
    // 23.6, rounded up to 24; keep it in step with the dot's offset in paintEvent().
    const int side = int(std::ceil(margin + size * 1.08 + margin));
    setFixedSize(side, side);
}

void BridgeGlyph::setStatus(const std::optional<pellanor::BridgeConnection::Status> &status)
{
    if (status == m_status) {
        return;
    }
    m_status = status;
    // Runs for an empty status too, passing an empty text in place of the previous label.
    setSymbolHelp(this, glyphToolTip(status));
    update();
}

void BridgeGlyph::setPro(bool isPro)
{
    if (isPro != m_isPro) {
        m_isPro = isPro;
        update();
    }
}

void BridgeGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = m_size;
    const QRectF body(margin, margin, s, s);
    const double radius = 0.28 * s;

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, m_isPro ? 0.25f : 0.12f));
    // Half a pixel wider on each side and one pixel lower than the body, which covers the rest.
    // This just fits in the margin.
    painter.drawPath(roundedSquare(body.adjusted(-0.5, 0, 0.5, 1.0), radius));

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, m_isPro ? grey(0.24) : grey(0.99));
    fill.setColorAt(1, m_isPro ? grey(0.08) : grey(0.9));
    painter.setBrush(fill);
    painter.drawPath(roundedSquare(body, radius));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_isPro ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.12f), 0.5));
    // A pen is centred on its path, so insetting by half its 0.5 width keeps the line inside the
    // body; the radius shrinks by the same amount to follow the corner.
    painter.drawPath(roundedSquare(body.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25));

    const double ringWidth = 0.07 * s;
    // Subtracting half the pen width puts the ring's outer edge at 0.21 of the size.
    const double ringRadius = 0.21 * s - ringWidth / 2;
    painter.setPen(QPen(m_isPro ? grey(0.38) : grey(0.72), ringWidth));
    painter.drawEllipse(body.center(), ringRadius, ringRadius);

    if (m_status) {
        const double dot = 0.3 * s;
        // For size 20 the dot is 6 across and its right edge lies 1.6 past the body, at 22.6 of
        // the widget's 24.
        const QRectF dotRect(body.right() - dot + 0.08 * s, body.bottom() - dot + 0.08 * s, dot, dot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(statusRole(*m_status), palette()));
        painter.drawEllipse(dotRect);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Window), 1.5));
        // Covers the dot's outer 1.5 pixels with the window colour, which sets it apart from the
        // body. A 6-pixel dot keeps 3 pixels of status colour across.
        painter.drawEllipse(dotRect.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

}
