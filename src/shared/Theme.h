#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QStringView>

class QPainter;
class QPalette;
class QRectF;
class QWidget;

namespace vantrelisk
{

// The one theme of every screen: colour roles resolved against the desktop's palette, so each has a light and a
// dark value, text styles, and symbol painting. Screens name roles, never colour values.
struct Theme
{
    enum Role
    {
        // One foreground colour at falling strengths.
        label,
        secondaryLabel,
        tertiaryLabel,
        quaternaryLabel,
        separator,
        accent,
        link,
        // The named tints.
        green,
        orange,
        red,
        yellow,
        blue,
        gray,
        purple,
        // The lines of a chart, series i in entry i modulo 8, each held to show on the chart's card.
        chartSeries0,
        chartSeries1,
        chartSeries2,
        chartSeries3,
        chartSeries4,
        chartSeries5,
        chartSeries6,
        chartSeries7,
        pink,
        // Shadows, opaque black in either palette; callers give the strength with `withAlpha`. Also the rims of
        // colour dots and the backdrops that carry light text over a picture.
        shadow,
        // Text or a symbol drawn on a bright light-coloured fill, which stays bright in a dark palette.
        labelOnTint,
        // Pictures (scene artwork) look the same in either palette. Opaque white for what is drawn over a picture
        // or its backdrop: text, symbols, sheens and rings, at a strength the caller gives with `withAlpha`.
        labelOnPicture,
        // The dark grey of a picture that has no colours to show.
        picturePlaceholder,
        // White text or a symbol on a deep filled face (a prominent button, a checked segment, a chosen light's tag),
        // the same in either palette; the fill is deepened until white reads on it.
        labelOnFill,
        // The controls drawn over the stage, dark in either palette: a segment at rest and checked.
        stageControl,
        stageControlChosen,
        // The near-black room the streaming preview draws its lights in, the same in either palette.
        stageBackdrop
    };

    // The least contrast, after WCAG 2, of text in a text role, and of a symbol or large text, on the window, lists
    // and cards. Text roles and the tints that colour text are kept at least this far from those backgrounds.
    static constexpr double minimumTextContrast = 4.5;
    static constexpr double minimumSymbolContrast = 3.0;

    static QColor color(Role role, const QPalette &palette);
    // A dark palette shows light text on a dark window.
    static bool isDark(const QPalette &palette);
};

// The colour at `alpha` (0…1) of its own opacity: a see-through role (a separator, a fill) stays as faint as it is
// and fainter still, never more solid than the theme made it.
QColor withAlpha(QColor color, double alpha);
QColor opaque(QColor color); // the colour with its alpha dropped, as it shows at full strength
QColor mixed(const QColor &a, const QColor &b, double t); // every channel, alpha too, from a (t = 0) to b (t = 1)
// WCAG 2 relative luminance of the colour's opaque value, 0 (black) to 1 (white).
double relativeLuminance(const QColor &color);
// WCAG 2 contrast ratio, 1 to 21, of `foreground` (blended by its alpha) over the opaque `background`.
double contrastRatio(const QColor &foreground, const QColor &background);

// `color` itself when it shows at `ratio` on the opaque `background`, else the least step towards black (on a light
// background) or white (on a dark one) that does: a colour that comes from outside (a light's) drawn as a control.
QColor readableOn(const QColor &color, const QColor &background, double ratio);
// The same on every one of the opaque `faces` (the states of one face, or the faces a control may stand on). Where no
// step either way shows on all of them, black or white, whichever shows best.
QColor readableOn(const QColor &color, const std::vector<QColor> &faces, double ratio);

// A face filled with `fill` (a prominent button's tint, a checked segment's selection colour) that carries text in
// `label`: the fill itself when the label reads on it, else the least step of it that lets it.
QColor fillUnder(const QColor &fill, const QColor &label);

// The faces a control may stand on in `palette`: the window, lists and cards, bare and under the faint shade
// (`quaternaryLabel`) that a row, a hovered row or a card laid on the window draws over them.
std::vector<QColor> controlFaces(const QPalette &palette);
// A colour from outside (a light's, or the accent) drawn as a control's own shape, a switch's track or a bar's
// fill: held at `minimumSymbolContrast` on every face of `palette` the control may stand on.
QColor tintOn(const QColor &tint, const QPalette &palette);
// A bar's or a gauge's fill in `tint` over its own see-through `track`: held at `minimumSymbolContrast` on the track
// and on every face of `palette` the bar may stand on (a chosen row's fill too, where the track is laid over it).
QColor fillOnTrack(const QColor &tint, const QColor &track, const QPalette &palette);

// The fill of a chosen row in a list, table or tree (the sidebar's current section too): the desktop's highlight,
// deepened as `fillUnder` deepens a filled button's tint where white text would not read on it. The one fill every
// chosen row stands on; the style draws it for every view, and delegates that paint their own rows draw on it.
QColor selectionFill(const QPalette &palette);
// What a chosen row is drawn in: the palette whose window, lists and cards are the selection fill, and whose text
// is white, so every role, `tintOn` and a bar's look worked out from it hold on the fill the row stands on. The
// highlight itself is the fill, so the palette is the same when asked again.
QPalette chosenRowPalette(const QPalette &palette);
// A switch's knob on its track as it shows (opaque): white where it shows, else the least step towards black that
// does (a light's near-white tint, lifted to show on a dark face or a chosen row).
QColor knobOn(const QColor &track);

// A symbol in `tint` on a faint fill of the same tint (at `fillAlpha`), as an empty state's tile or a sheet's emblem
// draws it: the tint held at `minimumSymbolContrast` on the fill over whichever face of `palette` it stands on.
QColor symbolOnFaintFill(const QColor &tint, double fillAlpha, const QPalette &palette);

// Text or a symbol in `ink` (a text role's colour) on a faint see-through fill (a tile's or a toggle's wash, `fill`
// with its own alpha): the ink held at `minimumTextContrast` on the fill over whichever face of `palette` it stands
// on. A pale card lifted by a wash may leave a role's colour short of reading.
QColor inkOnFaintFill(const QColor &ink, const QColor &fill, const QPalette &palette);

// The opacity a symbol in `ink` is drawn at when it rests dimmed (`wanted`, 0…1): `wanted` itself where the dimmed
// symbol still shows at `minimumSymbolContrast` on every face of `palette` it may stand on, else the least strength
// above it that does. A pale card may leave a faint symbol unseen.
double restingOpacity(const QColor &ink, double wanted, const QPalette &palette);

// The colours of a chip in a tint ("This app", a status badge): a faint fill of the tint, and text and symbol in
// the tint, kept readable on that fill over whichever face of `palette` the chip stands on.
struct ChipColors
{
    QColor fill;
    QColor text;
};
ChipColors chipColors(const QColor &tint, const QPalette &palette);

// Colours the widget's text in `role` of its parent's palette, again whenever the desktop's palette changes. Disabled,
// the text takes the palette's disabled colour, so a red destructive button no longer looks ready.
void setTextRole(QWidget *widget, Theme::Role role);
// Fills the widget's background with `role` of its parent's palette, again whenever the desktop's palette changes.
void setFillRole(QWidget *widget, Theme::Role role);

// The platform's control sizes; each control maps them to its own measures.
enum class ControlSize
{
    mini,
    small,
    regular,
    large,
    extraLarge
};

// Text styles in points of the user interface (logical pixels).
enum class TextStyle
{
    caption, // 10
    subheadline, // 11
    callout, // 12
    body, // 13
    headline, // 13, at least semi-bold
    title3, // 15
    title2, // 17
    largeTitle // 26
};
QFont textFont(TextStyle style, QFont::Weight weight = QFont::Normal);
// A font of the interface's family at a size in logical pixels, for the few texts no style fits.
QFont sizedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The system's fixed-pitch font at a size in logical pixels: for code, addresses and ids.
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The interface font for a figure that changes in place (a count, a percentage, a time): its digits are all of one
// width, so the text does not shift as the number changes: the interface's family where its digits are so, else
// the first family whose digits are. The size is a style's or, for the few smaller figures, a size in logical pixels.
QFont figureFont(TextStyle style, QFont::Weight weight = QFont::Normal);
QFont figureFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The same font, its family changed only where its digits are not of one width: for a control sized by its own
// means that shows a figure.
QFont figureFontLike(const QFont &font);

QPainterPath capsulePath(const QRectF &rect);
// Whether a pointer at `position` (a pixel's top-left corner) hits the capsule; the pixel's centre decides.
bool capsuleContains(const QRectF &rect, const QPointF &position);

// A soft round shadow under a circle: what the controls use in place of a blurred drop shadow.
void paintCircleShadow(QPainter &painter, const QRectF &circle, double blurRadius, const QColor &color, double dy = 0);

// The soft shadow of a symbol drawn into `box`: its shape in `color`, blurred over `radius`.
void paintSymbolShadow(QPainter &painter, QStringView name, const QRectF &box, const QColor &color, double radius);
// The soft shadow of a text drawn into `box` with `flags` in the painter's font, as paintSymbolShadow blurs a symbol.
void paintTextShadow(QPainter &painter, const QRectF &box, int flags, const QString &text, const QColor &color,
    double radius);

// A symbol of the symbol table fitted into `box`, centred, in `color` (its alpha kept), at the painter's
// pixel density. Icons for buttons come from symbolIcon() of the same table.
void paintSymbol(QPainter &painter, QStringView name, const QRectF &box, const QColor &color);

}
