/*
 * Derives the colours used to show lights, and converts between QColor and the library's RGB. A
 * light that is on gets its display colour dimmed by brightness and then clamped; one that is off
 * gets the palette's text colour at low opacity, so its swatch is translucent while a lit one is
 * opaque.
 */
#include "symbols/LightSwatch.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPalette>

#include "pellanor/model/Light.h"

namespace vantrelisk
{

namespace
{

QColor textAtOpacity(const QPalette &palette, float opacity)
{
    // Reads the Active group explicitly, so the colour does not change with the palette's current
    // group.
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

float channel(double value)
{
    // Infinities also become 0. The test comes first because std::clamp would pass a NaN through.
    return float(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0);
}

}

QColor colorFromRGB(const pellanor::RGB &rgb)
{
    return QColor::fromRgbF(channel(rgb.r), channel(rgb.g), channel(rgb.b));
}

QColor quaternaryLabelColor(const QPalette &palette)
{
    return textAtOpacity(palette, 0.1f);
}

QColor secondaryLabelColor(const QPalette &palette)
{
    return textAtOpacity(palette, 0.5f);
}

QColor lightSwatch(const pellanor::Light &light, const QPalette &palette)
{
    if (!light.isOn()) {
        return quaternaryLabelColor(palette);
    }
    // At 50 % brightness the factor is 0.35 + 0.325 = 0.675.
    const double factor = 0.35 + 0.65 * light.brightness() / 100.0;
    const pellanor::RGB rgb = light.displayRGB().scaled(factor);
    return colorFromRGB(rgb);
}

QColor lightSwatch(const pellanor::Light &light)
{
    return lightSwatch(light, QGuiApplication::palette());
}

pellanor::RGB rgbFromColor(const QColor &color)
{
    if (!color.isValid()) {
        return pellanor::RGB::white;
    }
    // Extended colours carry channels beyond 0…1, which must survive; every other kind converts to sRGB.
    const QColor srgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return { .r = srgb.redF(), .g = srgb.greenF(), .b = srgb.blueF() };
}

}
