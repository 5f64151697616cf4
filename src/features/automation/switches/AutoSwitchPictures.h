#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "pellanor/v1/V1Buttons.h"

namespace vantrelisk
{

// The latest press of one button, as the switch list records it from the bridge's button events.
struct AutoButtonPress
{
    std::optional<pellanor::ButtonEventKind> event; // none for an event text that is no known kind
    QString rawEvent;
    QDateTime date;
    std::int64_t serial = 0; // raised with every press recorded, so two presses of one kind differ

    bool operator==(const AutoButtonPress &) const = default;
};

// The animated value of a key's ripple; at rest it is invisible.
struct AutoRippleValue
{
    double scale = 1;
    double opacity = 0;

    bool operator==(const AutoRippleValue &) const = default;
};

// The dial's last rotary report: the screen's event number and the direction.
struct AutoRotary
{
    std::int64_t serial = 0;
    bool clockwise = true;

    bool operator==(const AutoRotary &) const = default;
};

// The outline of a key or body.
struct AutoSwitchShape
{
    enum class Kind
    {
        rectangle,
        rounded, // corner radii top-left, top-right, bottom-right, bottom-left, continuous corners
        circle,
        quadrant, // a quarter of the inscribed disc: 0 top left, 1 top right, 2 bottom left, 3 bottom right
    };
    Kind kind = Kind::rectangle;
    std::array<double, 4> radii {};
    int quadrant = 0;

    static AutoSwitchShape rounded(double radius) { return { Kind::rounded, { radius, radius, radius, radius }, 0 }; }
    bool operator==(const AutoSwitchShape &) const = default;
};

// What a key shows as its mark.
struct AutoKeyLabel
{
    enum class Kind
    {
        bar, // an upright capsule, size × 17 / 2.5
        symbol, // a symbol of the symbol table, `size` high
        ring, // a circle outline, `size` across
        text, // `text` at font size `size`
        dots, // `count` dots of diameter `size`, `size` × 0.9 apart
        fixedDot, // one dot of diameter `size` in ink at a third of its strength, whatever the key's state
        centreLine, // a hairline across the key at half its height
    };
    Kind kind = Kind::text;
    QString text; // the symbol name or the text
    double size = 0;
    int count = 1;
    QPointF offset; // of the label's centre from the key's centre

    bool operator==(const AutoKeyLabel &) const = default;
};

struct AutoSwitchKey
{
    int button = 0;
    AutoSwitchShape shape;
    QRectF frame; // in the picture's natural coordinates, origin at its top-left corner
    double groove = 0.11; // the opacity of its outline
    bool dome = false;
    bool shadow = false; // the wall module's paddles cast one
    AutoKeyLabel label;

    bool operator==(const AutoSwitchKey &) const = default;
};

// One switch picture laid out at its natural size: everything but the live state.
struct AutoSwitchPicture
{
    QSizeF size;
    std::optional<QRectF> plate;
    double plateRadius = 0;
    std::optional<QRectF> body;
    AutoSwitchShape bodyShape;
    std::optional<QRectF> bezel; // the smart button's
    std::optional<QRectF> rocker; // the second dimmer's rocker outline, corner radius 3; takes no clicks
    std::optional<QRectF> ring; // the tap dial's turning ring
    std::optional<QRectF> keyField; // the tap dial's keys are cut at this circle
    std::vector<AutoSwitchKey> keys;
};

// The natural size of a shape's picture; `buttonCount` counts for the generic one only.
QSizeF autoSwitchNaturalSize(pellanor::SwitchModel::Shape shape, int buttonCount);
// The picture of a shape with its keys for these buttons (the wall module and generic pictures read them).
AutoSwitchPicture autoSwitchPicture(pellanor::SwitchModel::Shape shape, const std::vector<int> &buttons);

// The outline of a shape in `rect`; rounded corners are continuous (Bézier) curves.
QPainterPath autoSwitchPath(const AutoSwitchShape &shape, const QRectF &rect);
// The quarter disc of the disc inscribed in `rect`; an empty path for an index other than 0 to 3.
QPainterPath autoQuadrantPath(int index, const QRectF &rect);

// The dots of a `Dots` row about `centre`: max(count, 1) circles of diameter `size`, `size` × 0.9 apart.
std::vector<QRectF> autoDotRects(QPointF centre, int count, double size);

// Whether the key of a press shows held down: initial press, hold and long press.
bool autoKeyIsDown(const std::optional<AutoButtonPress> &press);
// The key's accessibility name ("On button") and value ("Press (instant)", "" without a press or a known kind).
QString autoKeyAccessibleName(const pellanor::SwitchModel &model, int button);
QString autoKeyAccessibleValue(const std::optional<AutoButtonPress> &press);

// The tap dial's angle after a rotary state: 12 degrees further in the reported direction from the kept angle
// for each new report, the kept angle for the same report, 0 without one.
double autoDialAngle(double kept, const std::optional<AutoRotary> &before, const std::optional<AutoRotary> &now);

// The ripple at `seconds` after a press: at once 90 % visible on the key's edge, then 18 % larger and gone at 0.56 s.
AutoRippleValue autoRippleAt(double seconds);

}
