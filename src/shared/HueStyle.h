#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QStringView>

#include "symbols/Symbols.h"

class QPainter;
class QPalette;
class QRectF;

namespace vantrelisk
{

// The label styles of the platform: one foreground colour at falling strengths, following light and dark palettes.
enum class Hierarchy
{
    primary,
    secondary,
    tertiary,
    quaternary
};
QColor hierarchicalColor(const QPalette &palette, Hierarchy level);
QColor accentColor(const QPalette &palette);
QColor separatorColor(const QPalette &palette);
QColor withAlpha(QColor color, double alpha); // alpha 0…1, replacing the colour's own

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
    caption,
    callout,
    body,
    headline,
    title3
};
QFont textFont(TextStyle style, QFont::Weight weight = QFont::Normal);

QPainterPath capsulePath(const QRectF &rect);
// Whether a pointer at `position` (a pixel's top-left corner) hits the capsule; the pixel's centre decides.
bool capsuleContains(const QRectF &rect, const QPointF &position);

// A soft round shadow under a circle: what the controls use in place of a blurred drop shadow.
void paintCircleShadow(QPainter &painter, const QRectF &circle, double blurRadius, const QColor &color, double dy = 0);

// A symbol of the symbol table fitted into `box`, centred, in `color` (its alpha kept), at the painter's
// pixel density. Icons for buttons come from symbolIcon() of the same table.
void paintSymbol(QPainter &painter, QStringView name, const QRectF &box, const QColor &color);

}
