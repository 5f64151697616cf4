/*
 * Turns a switch's shape and button numbers into drawing geometry, and live press or dial data
 * into small display values. autoSwitchPicture starts from autoSwitchNaturalSize and places plate,
 * body and keys in that coordinate space, so the two must agree on every measure. Each key carries
 * a shape and a frame, which autoSwitchPath turns into an outline, while autoDotRects lays out
 * rows of dots. The remaining functions tell whether a key is down, what it is called, how far the
 * dial has turned and how a ripple looks at a given moment. No state is kept between calls, so a
 * running value such as the dial angle is held by the caller and passed back in.
 */
#include "features/automation/switches/AutoSwitchPictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pellanor/core/Text.h"

namespace vantrelisk
{

using pellanor::ButtonEventKind;
using Shape = pellanor::SwitchModel::Shape;

// Named, not anonymous: the automation sources are built in batches.
namespace switchpictures
{

// Rounds up for two keys per row and gives at least one row: 0 buttons make 1 row, 3 make 2 and 4
// make 2. Size and picture both call it, which keeps the plate as tall as its key grid needs.
int genericRows(int buttonCount)
{
    return std::max((buttonCount + 1) / 2, 1);
}

AutoKeyLabel label(AutoKeyLabel::Kind kind, QString text = {}, double size = 0, int count = 1, QPointF offset = {})
{
    return AutoKeyLabel { .kind = kind, .text = std::move(text), .size = size, .count = count, .offset = offset };
}

// The radii run clockwise from the top left, the order in which autoSwitchPath reads them by
// index.
AutoSwitchShape corners(double topLeft, double topRight, double bottomRight, double bottomLeft)
{
    return AutoSwitchShape { AutoSwitchShape::Kind::rounded, { topLeft, topRight, bottomRight, bottomLeft }, 0 };
}

const AutoSwitchShape plainRectangle {};
const AutoSwitchShape circle { AutoSwitchShape::Kind::circle, {}, 0 };

// Only the centre and size decide the result; the centre must already be in the picture's
// coordinates.
QRectF centred(QSizeF picture, QPointF centre, QSizeF size)
{
    Q_UNUSED(picture)
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

// A column of keys stacked without gaps from `top`.
std::vector<AutoSwitchKey> column(double x, double top, double width,
    const std::vector<std::tuple<int, AutoSwitchShape, double, double, AutoKeyLabel>> &rows)
{
    std::vector<AutoSwitchKey> keys;
    double y = top;
    for (const auto &[button, shape, height, groove, mark] : rows) {
        keys.push_back(AutoSwitchKey { .button = button,
            .shape = shape,
            .frame = QRectF(x, y, width, height),
            .groove = groove,
            .dome = false,
            .shadow = false,
            .label = mark });
        // Each key starts where the previous one ends, so the rows must be given top to bottom and
        // their heights should add up to the body's height.
        y += height;
    }
    return keys;
}

}

using namespace switchpictures;

QSizeF autoSwitchNaturalSize(Shape shape, int buttonCount)
{
    switch (shape) {
    case Shape::dimmer:
        return { 147, 241 };
    case Shape::dimmerV2:
        return { 168, 262 };
    case Shape::smartButton:
    case Shape::tapDial:
    case Shape::wallModule:
        return { 168, 168 };
    case Shape::tap:
        return { 160, 160 };
    case Shape::generic:
        break;
    }
    // Each row takes 62: a 52 key and a 10 gap. Three buttons make 2 rows, so the height is 2 * 62
    // + 70 = 194.
    return { 168, double(genericRows(buttonCount) * 62 + 70) };
}

// Only the wall module and the generic shape take their keys from the given buttons; the other
// shapes have fixed keys numbered from 1, whatever the list holds.
AutoSwitchPicture autoSwitchPicture(Shape shape, const std::vector<int> &buttons)
{
    AutoSwitchPicture picture;
    picture.size = autoSwitchNaturalSize(shape, int(buttons.size()));
    const QPointF centre(picture.size.width() / 2, picture.size.height() / 2);
    const QRectF whole(QPointF(0, 0), picture.size);
    switch (shape) {
    case Shape::dimmer:
        picture.plate = whole;
        picture.plateRadius = 7;
        picture.body = centred(picture.size, centre, { 74, 193 });
        picture.bodyShape = AutoSwitchShape::rounded(8);
        // The body must be set before this line, since the column takes its corner from it. The
        // four heights, 57 + 39.5 + 39.5 + 57, fill the body's 193 exactly.
        picture.keys = column(picture.body->x(), picture.body->y(), 74,
            { { 1, corners(8, 8, 0, 0), 57, 0.11, label(AutoKeyLabel::Kind::bar, {}, 2.5) },
                { 2, plainRectangle, 39.5, 0.11, label(AutoKeyLabel::Kind::symbol, QStringLiteral("sun.max"), 17) },
                { 3, plainRectangle, 39.5, 0.11, label(AutoKeyLabel::Kind::symbol, QStringLiteral("sun.min"), 13) },
                { 4, corners(0, 0, 8, 8), 57, 0.11, label(AutoKeyLabel::Kind::ring, {}, 15) } });
        break;
    case Shape::dimmerV2:
        picture.plate = whole;
        picture.plateRadius = 14;
        picture.body = centred(picture.size, centre, { 76, 193 });
        picture.bodyShape = AutoSwitchShape::rounded(17);
        // Again the heights add up to 193: 84 + 33 + 33 + 43. Changing one means changing another,
        // and the rocker below with them.
        picture.keys = column(picture.body->x(), picture.body->y(), 76,
            { { 1, corners(17, 17, 0, 0), 84, 0.11, label(AutoKeyLabel::Kind::symbol, QStringLiteral("power"), 19) },
                { 2, plainRectangle, 33, 0.04, label(AutoKeyLabel::Kind::symbol, QStringLiteral("sun.max"), 14) },
                { 3, plainRectangle, 33, 0.04, label(AutoKeyLabel::Kind::symbol, QStringLiteral("sun.min"), 11) },
                { 4, corners(0, 0, 17, 17), 43, 0.11, label(AutoKeyLabel::Kind::text, QStringLiteral("hue"), 15) } });
        // The rocker frames keys 2 and 3 together. They span 84 to 150 from the body's top, so
        // their middle is at 117, which is 20.5 below the body's middle at 96.5; a height of 62
        // leaves 2 free above and below.
        picture.rocker = centred(picture.size, centre + QPointF(0, 20.5), { 66, 62 });
        break;
    case Shape::smartButton:
        picture.plate = whole;
        picture.plateRadius = 14;
        picture.bezel = centred(picture.size, centre, { 84, 84 });
        picture.keys.push_back(AutoSwitchKey { .button = 1,
            .shape = circle,
            .frame = centred(picture.size, centre, { 67, 67 }),
            .groove = 0.11,
            .dome = true,
            .shadow = false,
            .label = label(AutoKeyLabel::Kind::fixedDot, {}, 4, 1, { 0, 22 }) });
        break;
    case Shape::tap:
        picture.body = whole;
        picture.bodyShape = circle;
        picture.keys.push_back(AutoSwitchKey { .button = 1,
            .shape = circle,
            .frame = centred(picture.size, centre + QPointF(-12, -14), { 92, 92 }),
            .groove = 0.11,
            .dome = true,
            .shadow = false,
            .label = label(AutoKeyLabel::Kind::dots, {}, 4, 1) });
        for (int button = 2; button <= 4; ++button) {
            // The small keys sit on an arc of radius 50 at -8, 44 and 96 degrees. As y grows
            // downwards, rising angles go clockwise, from just above the level of the arc's centre
            // on the right to the bottom.
            const double t = ((button - 2) * 52 - 8) * std::numbers::pi / 180;
            picture.keys.push_back(AutoSwitchKey { .button = button,
                .shape = circle,
                .frame = centred(picture.size, centre + QPointF(50 * std::cos(t), 50 * std::sin(t) + 6), { 34, 34 }),
                .groove = 0.11,
                .dome = false,
                .shadow = false,
                .label = label(AutoKeyLabel::Kind::dots, {}, 3, button) });
        }
        break;
    case Shape::tapDial:
        picture.plate = whole;
        picture.plateRadius = 14;
        picture.ring = centred(picture.size, centre, { 140, 140 });
        picture.keyField = centred(picture.size, centre, { 108, 108 });
        for (int button = 1; button <= 4; ++button) {
            // Odd buttons go left and even ones right, with 1 and 2 above 3 and 4. This must match
            // the quadrant order in autoQuadrantPath, or the dots would land on another button's
            // quarter.
            const QPointF dots((button % 2 == 1 ? -1 : 1) * 20.16, (button <= 2 ? -1 : 1) * 20.16);
            picture.keys.push_back(AutoSwitchKey { .button = button,
                .shape = AutoSwitchShape { AutoSwitchShape::Kind::quadrant, {}, button - 1 },
                .frame = *picture.keyField,
                .groove = 0.11,
                .dome = false,
                .shadow = false,
                .label = label(AutoKeyLabel::Kind::dots, {}, 4, button, dots) });
        }
        break;
    case Shape::wallModule: {
        picture.plate = whole;
        picture.plateRadius = 10;
        // An empty list is drawn as two keys. This also keeps size() - 1 below from wrapping
        // round, as the size is unsigned.
        const std::vector<int> list = buttons.empty() ? std::vector<int> { 1, 2 } : buttons;
        const double width = list.size() == 1 ? 96 : 56;
        const double row = double(list.size()) * width + double(list.size() - 1) * 8;
        // Starts the row so that it is centred: two keys take 2 * 56 + 8 = 120, so on the 168
        // plate they begin at x 24 and 88.
        double x = centre.x() - row / 2;
        for (const int button : list) {
            picture.keys.push_back(AutoSwitchKey { .button = button,
                .shape = AutoSwitchShape::rounded(5),
                .frame = QRectF(x, centre.y() - 56, width, 112),
                .groove = 0.11,
                .dome = false,
                .shadow = true,
                .label = label(AutoKeyLabel::Kind::centreLine) });
            x += width + 8;
        }
        break;
    }
    case Shape::generic: {
        const int rows = genericRows(int(buttons.size()));
        // 40 less than the natural height, which leaves 20 of plate above and below the body.
        const double bodyHeight = rows * 62 + 30;
        picture.plate = whole;
        picture.plateRadius = 14;
        picture.body = centred(picture.size, centre, { 140, bodyHeight });
        picture.bodyShape = AutoSwitchShape::rounded(14);
        const double left = centre.x() - 58;
        // The last row has no gap under it, hence the 10 taken off. With 3 buttons the centre is
        // at 97 and the grid starts at 97 - 57 = 40, which is 20 inside the body.
        const double top = centre.y() - (rows * 62 - 10) / 2.0;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            picture.keys.push_back(AutoSwitchKey { .button = buttons[i],
                .shape = circle,
                .frame = QRectF(left + double(i % 2) * 64, top + double(i / 2) * 62, 52, 52),
                .groove = 0.11,
                .dome = true,
                .shadow = false,
                .label = label(AutoKeyLabel::Kind::text, QString::number(buttons[i]), 15) });
        }
        break;
    }
    }
    return picture;
}

// Indexes 0 to 3 mean top left, top right, bottom left and bottom right, not a clockwise round.
// Any other index gives an empty path. In an oblong rectangle the wedge belongs to the largest
// circle that fits around the centre.
QPainterPath autoQuadrantPath(int index, const QRectF &rect)
{
    static constexpr double starts[] = { 180, 270, 90, 0 };
    QPainterPath path;
    if (index < 0 || index > 3) {
        return path;
    }
    const QPointF c = rect.center();
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.moveTo(c);
    // Qt's angles run counter-clockwise on screen: a clockwise sweep from `a` is a negative span from −a.
    path.arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), -starts[index], -90);
    path.closeSubpath();
    return path;
}

QPainterPath autoSwitchPath(const AutoSwitchShape &shape, const QRectF &rect)
{
    QPainterPath path;
    switch (shape.kind) {
    case AutoSwitchShape::Kind::rectangle:
        path.addRect(rect);
        return path;
    case AutoSwitchShape::Kind::circle:
        path.addEllipse(rect);
        return path;
    case AutoSwitchShape::Kind::quadrant:
        return autoQuadrantPath(shape.quadrant, rect);
    case AutoSwitchShape::Kind::rounded:
        break;
    }
    // Continuous corners: each curve leaves the straight edge 1.28 radii from the corner and bends smoothly,
    // without the kink of a circular arc.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    // Capped at half the shorter side so that two curves on one edge cannot overlap. A radius of
    // 17 on a 76 by 43 key would reach 21.76 and is held to 21.5. A radius of 0 reaches nowhere
    // and leaves a sharp corner.
    auto reach = [&](double radius) { return std::min(radius * 1.28, limit); };
    const double tl = reach(shape.radii[0]);
    const double tr = reach(shape.radii[1]);
    const double br = reach(shape.radii[2]);
    const double bl = reach(shape.radii[3]);
    constexpr double pull = 0.36; // the control points' distance from the corner, as a share of the reach
    const double l = rect.left();
    const double r = rect.right();
    const double t = rect.top();
    const double b = rect.bottom();
    path.moveTo(l + tl, t);
    path.lineTo(r - tr, t);
    path.cubicTo(r - tr * pull, t, r, t + tr * pull, r, t + tr);
    path.lineTo(r, b - br);
    path.cubicTo(r, b - br * pull, r - br * pull, b, r - br, b);
    path.lineTo(l + bl, b);
    path.cubicTo(l + bl * pull, b, l, b - bl * pull, l, b - bl);
    path.lineTo(l, t + tl);
    path.cubicTo(l, t + tl * pull, l + tl * pull, t, l + tl, t);
    path.closeSubpath();
    return path;
}

// Keeps the whole row centred and draws at least one dot, even for a count of 0 or less. Three
// dots of size 4 are 7.6 apart and run from 9.6 left of the centre to 9.6 right of it.
std::vector<QRectF> autoDotRects(QPointF centre, int count, double size)
{
    const int n = std::max(count, 1);
    const double step = size * 1.9;
    const double left = centre.x() - (n - 1) * step / 2 - size / 2;
    std::vector<QRectF> dots;
    for (int i = 0; i < n; ++i) {
        dots.emplace_back(left + i * step, centre.y() - size / 2, size, size);
    }
    return dots;
}

// A long press still counts as held. No press, a press without an event and any other event kind
// all count as up.
bool autoKeyIsDown(const std::optional<AutoButtonPress> &press)
{
    return press && press->event
        && (*press->event == ButtonEventKind::initialPress || *press->event == ButtonEventKind::repeat
            || *press->event == ButtonEventKind::longPress);
}

QString autoKeyAccessibleName(const pellanor::SwitchModel &model, int button)
{
    return pellanor::toQString(model.label(button)) + QStringLiteral(" button");
}

QString autoKeyAccessibleValue(const std::optional<AutoButtonPress> &press)
{
    if (!press || !press->event) {
        return {};
    }
    return pellanor::toQString(pellanor::label(*press->event));
}

// Adds 12 degrees, signed by direction, once for each new serial; the same serial again leaves the
// angle alone, so repeated updates do not turn the dial. The sum is not wrapped at 360, and losing
// the reading resets it to 0.
double autoDialAngle(double kept, const std::optional<AutoRotary> &before, const std::optional<AutoRotary> &now)
{
    if (!now) {
        return 0;
    }
    if (before && before->serial == now->serial) {
        return kept;
    }
    return kept + (now->clockwise ? 12 : -12);
}

AutoRippleValue autoRippleAt(double seconds)
{
    // Written as a negation so that NaN is caught together with negative times.
    if (!(seconds >= 0) || seconds >= 0.56) {
        return {};
    }
    // The second value climbs to 0.9 in the first hundredth of a second, which is where the fade
    // below takes over, so there is no jump between them.
    if (seconds < 0.01) {
        const double t = seconds / 0.01;
        return { 1.0, 0.9 * t };
    }
    // The cubic keyframe without given velocities: smooth in and out.
    const double t = (seconds - 0.01) / 0.55;
    // Flat at both ends. At 0.285 seconds t is 0.5 and so is the eased value, giving 1.09 and
    // 0.45, halfway to the final 1.18 and 0.
    const double eased = t * t * (3 - 2 * t);
    return { 1.0 + 0.18 * eased, 0.9 * (1 - eased) };
}

}
