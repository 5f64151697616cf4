/*
 * Checks the colours and small widgets that stand for a light: its swatch, its badge, the colour
 * dot and the palette strip, as well as the conversion from QColor to RGB. Small builders make
 * lights with just the fields a case needs, leaving the others unset, since unset and
 * set-but-empty are separate cases. Calculated colours are compared with a tolerance. Widgets are
 * rendered into an image without being shown, and single pixels chosen by geometry are examined.
 */
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/model/Light.h"
#include "symbols/ColorDot.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"
#include "symbols/PaletteStrip.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::ColorState;
using pellanor::ColorTemperature;
using pellanor::Dimming;
using pellanor::HueMetadata;
using pellanor::Light;
using pellanor::OnState;
using pellanor::RGB;
using pellanor::XY;

// The slots ending in _data fill the tables for the tests of the same name. Two slots also share
// their name with the free function they test, which is why those calls are qualified with the
// namespace.
class TestLightSwatch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void swatch_data();
    void swatch();
    void swatchOfALightThatIsOffFollowsThePalette();
    void badgeSymbol();
    void badgeDrawsSwatchAndSymbol();
    void colorDotKeepsARimOnPaleBackgrounds();
    void paletteStripStops_data();
    void paletteStripStops();
    void paletteStripRunsFromTheLeadingEdge();
    void rgbFromColor_data();
    void rgbFromColor();
};

namespace
{

// CIE xy coordinates of a strong red. Its high red channel is also what lets the badge test spot
// the dark symbol.
const XY red { .x = 0.675, .y = 0.322 };

// A lit light, with brightness in percent. Without a value, dimming stays unset altogether, which
// differs from dimming that has no brightness; the swatch rows cover both.
Light onLight(std::optional<double> brightness)
{
    Light light;
    light.id = "l1";
    light.on = OnState { .on = true };
    if (brightness) {
        light.dimming = Dimming();
        light.dimming->brightness = brightness;
    }
    return light;
}

// Value and validity are set independently, so that rows can make them contradict each other.
ColorTemperature temperature(std::optional<std::int64_t> mirek, bool valid)
{
    ColorTemperature temperature;
    temperature.mirek = mirek;
    temperature.mirekValid = valid;
    return temperature;
}

ColorState colorAt(const XY &xy)
{
    ColorState color;
    color.xy = xy;
    return color;
}

HueMetadata metadataWith(std::optional<std::string> name, std::optional<std::string> archetype)
{
    HueMetadata metadata;
    metadata.name = std::move(name);
    metadata.archetype = std::move(archetype);
    return metadata;
}

// Leaving out DrawWindowBackground keeps the widget from painting its window background over the
// fill, so pixels it does not touch still show the given background. The widget needs its final
// size beforehand, as the image takes it over.
QImage renderOnto(QWidget &widget, const QColor &background)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(background);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Sets the text colour for the active group only; the other groups keep their defaults.
QPalette paletteWithText(const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    return palette;
}

}

void TestLightSwatch::swatch_data()
{
    QTest::addColumn<Light>("light");
    QTest::addColumn<RGB>("expected");
    using pellanor::HueColor::rgb;
    using pellanor::HueColor::rgbFromMirek;

    // Each row stores a copy of the light, so the changes between rows affect only the rows that
    // follow. With no colour information the expected white is 366 mirek.
    Light light = onLight(std::nullopt);
    QTest::newRow("on without dimming is full strength") << light << rgbFromMirek(366);
    light.dimming = Dimming();
    QTest::newRow("dimming without brightness is full strength") << light << rgbFromMirek(366);

    light = onLight(1);
    QTest::newRow("1 % is drawn at 35.65 %") << light << rgbFromMirek(366).scaled(0.3565);

    // Temperature and xy are both present here, and the rows walk through which one counts: the
    // temperature needs the valid flag and a value, otherwise xy is used.
    light = onLight(50);
    light.colorTemperature = temperature(250, false);
    light.color = colorAt(red);
    QTest::newRow("invalid mirek falls back to xy") << light << rgb(red, 1, true).scaled(0.675);
    light.colorTemperature->mirekValid = true;
    QTest::newRow("valid mirek wins over xy") << light << rgbFromMirek(250).scaled(0.675);
    light.colorTemperature->mirek = std::nullopt;
    QTest::newRow("valid flag without mirek uses xy") << light << rgb(red, 1, true).scaled(0.675);

    // Kelvin is 1,000,000 divided by mirek, so 0 has to be raised to 1 first, which gives
    // 1,000,000 K.
    light = onLight(100);
    light.colorTemperature = temperature(0, true);
    QTest::newRow("mirek 0 counts as 1") << light << pellanor::HueColor::rgbFromKelvin(1'000'000);

    light = onLight(100);
    light.colorTemperature = temperature(std::nullopt, false);
    QTest::newRow("neither temperature nor xy") << light << rgbFromMirek(366);
}

void TestLightSwatch::swatch()
{
    QFETCH(Light, light);
    QFETCH(RGB, expected);
    const QColor color = lightSwatch(light, paletteWithText(Qt::black));
    QCOMPARE(color.alpha(), 255);
    // Expected channels may lie outside 0 to 1, so they are clamped before comparing. The
    // tolerance of 1e-4 leaves room for QColor's 16-bit channels, whose step is about 0.000015.
    const auto near
        = [](double actual, double wanted) { return std::abs(actual - std::clamp(wanted, 0.0, 1.0)) < 1e-4; };
    QVERIFY2(near(color.redF(), expected.r) && near(color.greenF(), expected.g) && near(color.blueF(), expected.b),
        qPrintable(u"got %1 %2 %3, wanted %4 %5 %6"_s.arg(color.redF())
                       .arg(color.greenF())
                       .arg(color.blueF())
                       .arg(expected.r)
                       .arg(expected.g)
                       .arg(expected.b)));
}

void TestLightSwatch::swatchOfALightThatIsOffFollowsThePalette()
{
    // Colour and full brightness are set on purpose: an unlit light must ignore both and show the
    // palette's text colour at a tenth of its opacity.
    Light light = onLight(100);
    light.color = colorAt(red);
    light.on->on = false;
    QColor faintBlack(Qt::black);
    faintBlack.setAlphaF(0.1f);
    QCOMPARE(lightSwatch(light, paletteWithText(Qt::black)), faintBlack);
    QColor faintWhite(Qt::white);
    faintWhite.setAlphaF(0.1f);
    QCOMPARE(lightSwatch(light, paletteWithText(Qt::white)), faintWhite);
    // An unknown on state is treated like off.
    light.on = std::nullopt;
    QCOMPARE(lightSwatch(light, paletteWithText(Qt::white)), faintWhite);
}

void TestLightSwatch::badgeSymbol()
{
    // Missing metadata and metadata without an archetype both lead to the default symbol.
    Light light = onLight(80);
    QCOMPARE(lightBadgeSymbol(light), u"lightbulb"_s);
    light.metadata = metadataWith("Desk", std::nullopt);
    QCOMPARE(lightBadgeSymbol(light), u"lightbulb"_s);
    light.metadata->archetype = "hue_go";
    QCOMPARE(lightBadgeSymbol(light), u"light.cylindrical.ceiling"_s);

    QCOMPARE(lightBadgeSymbolSize(40), 18.0);
    const QPalette dark = paletteWithText(Qt::white);
    // A lit light's symbol is black, at 0.65 or, where that would not show on its swatch, stronger.
    const QColor ink = lightBadgeSymbolColor(light, dark);
    // rgb() reports full alpha whatever the colour's opacity, so the mask strips that byte and
    // compares black alone. The opacity is checked separately below, with a small margin for
    // rounding.
    QCOMPARE(ink.rgb() & 0xffffff, 0u);
    QVERIFY2(ink.alphaF() >= 0.65f - 1e-3f && ink.alphaF() <= 0.95f + 1e-3f, qPrintable(QString::number(ink.alphaF())));
    // Unlit, the symbol no longer has a coloured swatch behind it and follows the palette's text
    // at half opacity.
    light.on->on = false;
    QColor secondary(Qt::white);
    secondary.setAlphaF(0.5f);
    QCOMPARE(lightBadgeSymbolColor(light, dark), secondary);
}

void TestLightSwatch::badgeDrawsSwatchAndSymbol()
{
    Light light = onLight(100);
    light.color = colorAt(red);
    light.metadata = metadataWith(std::nullopt, "hue_plug");
    LightBadge badge(light, 40);
    QCOMPARE(badge.size(), QSize(40, 40));
    const QImage image = renderOnto(badge, Qt::transparent);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // outside the circle
    const QColor swatch = lightSwatch(light, badge.palette());
    // Pixel 20,3 is inside the circle but above the symbol, which spans about 11 to 28 in each
    // direction, so it shows the bare swatch.
    QCOMPARE(image.pixelColor(20, 3).rgba(), swatch.rgba());
    // The symbol, 18 pixels across, darkens the middle of the badge and nothing near the rim.
    int darkened = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only opaque pixels count, which leaves out the smoothed edge of the circle. The drop
            // of more than 40 in red ignores slight shading.
            if (pixel.alpha() == 255 && pixel.red() < swatch.red() - 40) {
                ++darkened;
                // The middle of a 40-pixel badge is at 19.5, so this allows columns and rows 10 to
                // 29, one pixel beyond the symbol on each side.
                QVERIFY2(std::abs(x - 19.5) <= 9.5 && std::abs(y - 19.5) <= 9.5, qPrintable(u"%1,%2"_s.arg(x).arg(y)));
            }
        }
    }
    // Without a minimum, a badge that drew no symbol at all would pass the loop.
    QVERIFY(darkened > 20);
}

void TestLightSwatch::colorDotKeepsARimOnPaleBackgrounds()
{
    // White on white is the hardest case, as only the rim can show where the dot ends.
    ColorDot dot(Qt::white, 20);
    const QImage image = renderOnto(dot, Qt::white);
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::white));
    const int rim = image.pixelColor(0, 10).red();
    // 15 % black over white gives 255 * 0.85, about 217, which the bounds enclose with room for
    // smoothing.
    QVERIFY2(rim < 245 && rim > 200, qPrintable(QString::number(rim))); // black at 15 % over white
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white)); // the corner is outside the circle
}

void TestLightSwatch::paletteStripStops_data()
{
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QGradientStops>("stops");
    QColor grey(128, 128, 128);
    grey.setAlphaF(0.3f);
    // A gradient needs a colour at both ends, so an empty list and a single colour each give two
    // equal stops. From two colours on, the stops are spread evenly: three fall at 0, 0.5 and 1.
    QTest::newRow("none gives even grey") << QList<QColor>() << QGradientStops { { 0.0, grey }, { 1.0, grey } };
    QTest::newRow("one gives an even strip")
        << QList<QColor> { Qt::red } << QGradientStops { { 0.0, QColor(Qt::red) }, { 1.0, QColor(Qt::red) } };
    QTest::newRow("three centre the middle one")
        << QList<QColor> { Qt::red, Qt::green, Qt::blue }
        << QGradientStops { { 0.0, QColor(Qt::red) }, { 0.5, QColor(Qt::green) }, { 1.0, QColor(Qt::blue) } };
}

void TestLightSwatch::paletteStripStops()
{
    QFETCH(QList<QColor>, colors);
    QFETCH(QGradientStops, stops);
    QCOMPARE(vantrelisk::paletteStripStops(colors), stops);
}

void TestLightSwatch::paletteStripRunsFromTheLeadingEdge()
{
    PaletteStrip strip({ Qt::red, Qt::blue }, 10);
    strip.resize(100, 10);
    QCOMPARE(strip.height(), 10);
    QImage image = renderOnto(strip, Qt::transparent);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // capsule corner
    // Column 6 lies just past the rounded end, which is 5 pixels deep at this height. Its centre
    // is 6.5 % along the strip, so red is about 238 and blue about 17.
    QVERIFY(image.pixelColor(6, 5).red() > 230 && image.pixelColor(6, 5).blue() < 25);
    QVERIFY(image.pixelColor(93, 5).blue() > 230 && image.pixelColor(93, 5).red() < 25);

    // In a right-to-left layout the leading edge is on the right, so the same two columns must
    // swap colours.
    strip.setLayoutDirection(Qt::RightToLeft);
    image = renderOnto(strip, Qt::transparent);
    QVERIFY(image.pixelColor(93, 5).red() > 230 && image.pixelColor(6, 5).blue() > 230);
}

void TestLightSwatch::rgbFromColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<RGB>("rgb");
    // Opacity is dropped, other colour models are converted and channels beyond 0 to 1 are kept
    // unclamped. An invalid QColor gives white, not black.
    QTest::newRow("red") << QColor::fromRgbF(1, 0, 0) << RGB { 1, 0, 0 };
    QTest::newRow("opacity ignored") << QColor::fromRgbF(0, 0, 1, 0.5) << RGB { 0, 0, 1 };
    QTest::newRow("hsv converted") << QColor::fromHsvF(1.0f / 3.0f, 1, 1) << RGB { 0, 1, 0 };
    QTest::newRow("extended channels kept") << QColor::fromRgbF(1.25f, -0.25f, 0.5f) << RGB { 1.25, -0.25, 0.5 };
    QTest::newRow("no colour gives white") << QColor() << RGB { 1, 1, 1 };
}

void TestLightSwatch::rgbFromColor()
{
    QFETCH(QColor, color);
    QFETCH(RGB, rgb);
    const RGB actual = vantrelisk::rgbFromColor(color);
    QVERIFY2(
        std::abs(actual.r - rgb.r) < 1e-3 && std::abs(actual.g - rgb.g) < 1e-3 && std::abs(actual.b - rgb.b) < 1e-3,
        qPrintable(u"%1 %2 %3"_s.arg(actual.r).arg(actual.g).arg(actual.b)));
}

// The include below brings in the moc output, which must come after the class it describes.
VRK_TEST_MAIN(TestLightSwatch)
#include "TestLightSwatch.moc"
