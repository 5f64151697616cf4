/*
 * Draws colours as knobs on a hue and saturation disc and turns pointer and arrow-key input back
 * into chromaticities. wheelPoint() maps a colour to a place and wheelColor() maps a place to a
 * colour; painting, hit testing and editing all take their geometry from discGeometry(), so they
 * agree on where a knob is. An empty marker list means single-colour mode, where the wheel stores
 * the edited colour itself. With markers it only emits signals, and the caller must pass changed
 * markers and selection back through the setters for the knobs to move.
 */
#include "shared/HueColorWheel.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <QConicalGradient>
#include <QHashFunctions>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include "pellanor/color/HueColor.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Knob sizes are diameters. paintEvent() and knobAt() choose between them in the same way, so the
// clickable area matches the drawn knob.
constexpr double selectedKnob = 30;
constexpr double plainKnob = 22;
constexpr double keyStepOfRadius = 1.0 / 20;

QColor toColor(const pellanor::RGB &rgb)
{
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

void paintKnob(QPainter &painter, const QPointF &centre, double size, const QColor &color, bool selected,
    const std::optional<QString> &label)
{
    const QRectF box(centre.x() - size / 2, centre.y() - size / 2, size, size);
    paintCircleShadow(painter, box, 3, withAlpha(Qt::black, 0.35));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    const double border = selected ? 4 : 2;
    painter.setPen(QPen(Qt::white, border));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half the border keeps the ring inside the box.
    // A selected knob of 30 with a border of 4 has a path 26 across and a ring from 22 to 30.
    painter.drawEllipse(box.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    if (label) {
        QFont font;
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(withAlpha(Qt::black, 0.7));
        painter.drawText(box, Qt::AlignCenter, *label);
    }
}

}

// Hashes whether there is a label as well as its text, because a missing label and an empty one
// compare unequal but would otherwise feed the same value.
size_t qHash(const ColorMarker &marker, size_t seed) noexcept
{
    return qHashMulti(seed, marker.id, std::hash<pellanor::XY> {}(marker.xy), marker.label.has_value(),
        marker.label.value_or(QString()));
}

// The smaller side decides: a space of 240 by 200 gives the centre (120, 100) and a radius of 100.
WheelGeometry wheelGeometry(const QSizeF &space)
{
    return { QPointF(space.width() / 2, space.height() / 2), std::min(space.width(), space.height()) / 2 };
}

// Converts at full brightness, so only hue and saturation place the knob. Widget y grows
// downwards, which makes a growing angle turn clockwise: hue 0.25 lands straight below the centre.
QPointF wheelPoint(const pellanor::XY &xy, const WheelGeometry &geometry)
{
    const pellanor::HSV hsv = pellanor::HueColor::rgb(xy, 1, true).hsv();
    const double angle = 2 * std::numbers::pi * hsv.h;
    const double distance = geometry.radius * hsv.s;
    return { geometry.centre.x() + distance * std::cos(angle), geometry.centre.y() + distance * std::sin(angle) };
}

pellanor::XY wheelColor(const QPointF &point, const WheelGeometry &geometry, const pellanor::Gamut &gamut)
{
    const double dx = point.x() - geometry.centre.x();
    const double dy = point.y() - geometry.centre.y();
    // atan2 gives negative angles for the upper half of the disc, and a full turn brings them into
    // the range hue needs. A point straight above the centre gives -π/2, becomes 3π/2 and so hue
    // 0.75.
    double a = std::atan2(dy, dx);
    if (a < 0) {
        a += 2 * std::numbers::pi;
    }
    const double s = std::min(std::hypot(dx, dy) / geometry.radius, 1.0);
    const pellanor::RGB rgb = pellanor::RGB::fromHSV(a / (2 * std::numbers::pi), s, 1);
    // The clamp comes last, so the result can belong to a different place than the point given,
    // and a dragged knob may then sit away from the pointer.
    return pellanor::HueColor::clamp(pellanor::HueColor::xy(rgb).xy, gamut);
}

std::optional<QString> nearestMarker(
    const QList<ColorMarker> &markers, const QPointF &point, const QPointF &centre, double radius)
{
    std::optional<QString> best;
    double bestDistance = 0;
    for (const ColorMarker &marker : markers) {
        const QPointF p = wheelPoint(marker.xy, { centre, radius });
        const double distance = std::hypot(p.x() - point.x(), p.y() - point.y());
        // The first marker is taken whatever its distance, so the initial 0 is never compared. The
        // strict comparison then keeps the earlier marker on a tie.
        if (!best || distance < bestDistance) {
            best = marker.id;
            bestDistance = distance;
        }
    }
    return best;
}

QColor knobColor(const pellanor::XY &xy)
{
    return toColor(pellanor::HueColor::rgb(xy, 1, true));
}

// The result is not limited to the disc. With a radius of 100 a step is 5, so a knob on the right
// rim goes to 105 from the centre, and wheelColor() counts that as full saturation.
std::optional<QPointF> wheelKeyPoint(const QPointF &knob, int key, double radius)
{
    const double step = radius * keyStepOfRadius;
    switch (key) {
    case Qt::Key_Right:
        return knob + QPointF(step, 0);
    case Qt::Key_Left:
        return knob - QPointF(step, 0);
    case Qt::Key_Down:
        return knob + QPointF(0, step);
    case Qt::Key_Up:
        return knob - QPointF(0, step);
    default:
        return std::nullopt;
    }
}

HueColorWheel::HueColorWheel(QWidget *parent)
    : QWidget(parent)
    , m_gamut(pellanor::HueColor::gamutC)
{
    new FocusRing(this, [this] { // a child of the wheel
        // Computed from the current geometry on each call, so the focus shape follows the widget's
        // size.
        const WheelGeometry g = discGeometry();
        const QRectF disc(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
        return FocusShape { disc, g.radius };
    });
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    const int margin = int(selectedKnob / 2);
    setContentsMargins(margin, margin, margin, margin);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HueColorWheel::setXY(std::optional<pellanor::XY> xy)
{
    m_xy = xy;
    update();
}

// Affects later reports only: the current colour is not clamped again, and the disc is painted
// without regard to the gamut, so no repaint is needed.
void HueColorWheel::setGamut(const pellanor::Gamut &gamut)
{
    m_gamut = gamut;
}

// Leaves the selection alone. A caller that removes the selected marker must change the selection
// too, because report() addresses moves to the selected id without looking it up.
void HueColorWheel::setMarkers(const QList<ColorMarker> &markers)
{
    m_markers = markers;
    update();
}

void HueColorWheel::setSelection(std::optional<QString> id)
{
    m_selection = std::move(id);
    update();
}

QString HueColorWheel::accessibleDefaultName() const
{
    return tr("Colour wheel");
}

WheelGeometry HueColorWheel::discGeometry() const
{
    const QRectF contents(contentsRect());
    WheelGeometry g = wheelGeometry(contents.size());
    // wheelGeometry() works from the origin, so the margins are added here. A 240 by 240 widget
    // with margins of 15 has 210 by 210 left, giving a radius of 105 and the centre (120, 120).
    g.centre += contents.topLeft();
    return g;
}

void HueColorWheel::resizeEvent(QResizeEvent *)
{
    m_disc = QPixmap();
}

const QPixmap &HueColorWheel::disc()
{
    const WheelGeometry g = discGeometry();
    const double dpr = devicePixelRatioF();
    // The side is in device pixels, so a changed pixel ratio also rebuilds the disc: a radius of
    // 105 at ratio 2 needs 420. The drawing below still uses logical units.
    const int side = int(std::ceil(2 * g.radius * dpr));
    if (m_disc.isNull() || m_disc.width() != side) {
        // Drawn once per size: a drag only repaints knobs over it.
        m_disc = QPixmap(side, side);
        m_disc.setDevicePixelRatio(dpr);
        // A new pixmap's contents are undefined, and the corners outside the circle must stay
        // see-through.
        m_disc.fill(Qt::transparent);
        QPainter painter(&m_disc);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = g.radius;
        const QPointF c(r, r);
        // Qt's conical gradient turns anticlockwise on screen; hue turns clockwise, so hue h sits at 1 - h.
        QConicalGradient hue(c, 0);
        // Hue 0.25 goes to stop 0.75, three quarters of a turn anticlockwise from the right, which
        // is straight down, just where wheelPoint() puts that hue.
        for (int i = 0; i <= 12; ++i) {
            hue.setColorAt(1 - i / 12.0, toColor(pellanor::RGB::fromHSV(i / 12.0, 1, 1)));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(hue);
        painter.drawEllipse(c, r, r);
        // White fading out towards the rim stands for saturation. Halfway out it covers the hue by
        // half, which is the colour of saturation 0.5 at full value.
        QRadialGradient white(c, r);
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, withAlpha(Qt::white, 0));
        painter.setBrush(white);
        painter.drawEllipse(c, r, r);
        painter.setPen(QPen(withAlpha(Qt::black, 0.12), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r - 0.5, r - 0.5);
    }
    return m_disc;
}

void HueColorWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const WheelGeometry g = discGeometry();
    painter.drawPixmap(QPointF(g.centre.x() - g.radius, g.centre.y() - g.radius), disc());

    if (m_markers.isEmpty()) {
        if (m_xy) {
            paintKnob(painter, wheelPoint(*m_xy, g), selectedKnob, knobColor(*m_xy), true, std::nullopt);
        }
        return;
    }
    for (const ColorMarker &marker : m_markers) {
        // An empty selection equals no id, so every knob is then drawn plain.
        const bool selected = m_selection == marker.id;
        paintKnob(painter, wheelPoint(marker.xy, g), selected ? selectedKnob : plainKnob, knobColor(marker.xy),
            selected, marker.label);
    }
}

std::optional<QString> HueColorWheel::knobAt(const QPointF &point) const
{
    const WheelGeometry g = discGeometry();
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it) { // the last drawn is on top
        const double size = m_selection == it->id ? selectedKnob : plainKnob;
        const QPointF c = wheelPoint(it->xy, g);
        if (std::hypot(point.x() - c.x(), point.y() - c.y()) <= size / 2) {
            return it->id;
        }
    }
    return std::nullopt;
}

// In marker mode a selected marker is moved even when another lies nearer to the point; distance
// counts only without a selection.
void HueColorWheel::report(const QPointF &point)
{
    const WheelGeometry g = discGeometry();
    const pellanor::XY xy = wheelColor(point, g, m_gamut);
    if (m_markers.isEmpty()) {
        editXY(xy);
        return;
    }
    const std::optional<QString> target
        = m_selection ? m_selection : nearestMarker(m_markers, point, g.centre, g.radius);
    if (target) {
        reportMarker(*target, xy);
    }
}

void HueColorWheel::editXY(const pellanor::XY &xy)
{
    m_xy = xy;
    update();
    emit xyEdited(xy);
}

// Selection is announced before the move. If the caller does not select the marker, the next
// report announces one again, and a drag may then pick a different nearest marker.
void HueColorWheel::reportMarker(const QString &id, const pellanor::XY &xy)
{
    if (!m_selection) {
        emit markerSelected(id); // the caller answers by selecting it, so the next report moves the same one
    }
    emit markerMoved(id, xy);
}

void HueColorWheel::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Knobs are tested before the disc because one on the rim reaches beyond it. Such a press
    // reports nothing yet, so a plain click selects a marker without shifting its colour.
    if (!m_markers.isEmpty()) {
        if (std::optional<QString> knob = knobAt(p)) {
            m_pressedKnob = std::move(knob);
            m_pressAt = p;
            return;
        }
    }
    const WheelGeometry g = discGeometry();
    // Only the start of a drag must be on the disc; once m_dragging is set, later points may leave
    // it.
    if (std::hypot(p.x() - g.centre.x(), p.y() - g.centre.y()) > g.radius) {
        event->ignore();
        return;
    }
    m_dragging = true;
    report(p);
}

void HueColorWheel::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    // A move event at the press position does not count as a drag. The drag that follows goes
    // through report(), so it moves the selected marker rather than whichever knob was pressed.
    if (m_pressedKnob && p != m_pressAt) {
        // Moving off a pressed knob turns the click into a drag of the wheel.
        m_pressedKnob.reset();
        m_dragging = true;
    }
    if (m_dragging) {
        report(p);
    }
}

void HueColorWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = false;
    // Set only if the pointer has not moved since the knob was pressed. It is cleared before the
    // signal goes out, so slots run with the press already finished.
    if (std::optional<QString> knob = std::exchange(m_pressedKnob, std::nullopt)) {
        emit markerSelected(*knob);
    }
}

void HueColorWheel::keyPressEvent(QKeyEvent *event)
{
    std::optional<QString> target;
    std::optional<pellanor::XY> from = m_xy;
    if (!m_markers.isEmpty()) {
        target = m_selection.value_or(m_markers.first().id);
        // m_xy belongs to single-colour mode, so it must not serve as the starting point for a
        // marker.
        from.reset();
        for (const ColorMarker &marker : m_markers) {
            if (marker.id == *target) {
                from = marker.xy;
                break;
            }
        }
    }
    const WheelGeometry g = discGeometry();
    const QPointF knob = from ? wheelPoint(*from, g) : g.centre;
    const std::optional<QPointF> to = isPlainKey(*event) ? wheelKeyPoint(knob, event->key(), g.radius) : std::nullopt;
    if (!to) {
        // The base class ignores keys it does not handle, which lets the parent have them.
        QWidget::keyPressEvent(event);
        return;
    }
    const pellanor::XY xy = wheelColor(*to, g, m_gamut);
    if (target) {
        reportMarker(*target, xy);
    } else {
        editXY(xy);
    }
}

}
