#pragma once

#include <QColor>

#include "pellanor/color/RGB.h"

class QPalette;

namespace pellanor
{
struct Light;
}

namespace vantrelisk
{

// Faint and secondary text colours of the palette, as the desktop's label hierarchy has them: the text colour at
// 10 % and 50 % opacity, so both follow a light or dark palette.
QColor quaternaryLabelColor(const QPalette &palette);
QColor secondaryLabelColor(const QPalette &palette);

// The display colour of a light in every list: its colour or white, scaled from 35 % at 0 % brightness up to
// full at 100 %; a light that is off is the faint quaternary colour whatever it reports.
QColor lightSwatch(const pellanor::Light &light, const QPalette &palette);
QColor lightSwatch(const pellanor::Light &light); // with the application palette

// The library's RGB as a colour, each channel clamped to 0…1 (a channel that is not a number reads 0).
QColor colorFromRGB(const pellanor::RGB &rgb);

// A colour from a colour picker as the library's RGB: sRGB channels taken as they are, opacity ignored; white for
// a colour that has none (an invalid QColor).
pellanor::RGB rgbFromColor(const QColor &color);

}
