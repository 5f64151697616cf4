/*
 * Checks the colour palettes and the noise functions used with them. Palettes are sampled in two
 * ways: colorAt() runs in a circle, and ramp() stops at its ends. Built-in, hand-made and decoded
 * palettes are covered, including the fallbacks for empty lists and unknown ids. The noise tests
 * fix a few hash values, then check interpolation and range on top of them.
 */
#include <QTest>

#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/json/JSONValue.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

namespace
{

// The text must be a valid colour, because the parsed result is dereferenced unchecked.
RGB hex(const char *text)
{
    return *RGB::fromHex(text);
}

// Blended colours go through floating-point arithmetic, so they are compared with a small
// tolerance; colours taken straight from a palette are compared exactly elsewhere.
bool near(const RGB &a, const RGB &b)
{
    return std::abs(a.r - b.r) < 1e-12 && std::abs(a.g - b.g) < 1e-12 && std::abs(a.b - b.b) < 1e-12;
}

}

class TestEntertainmentPalette final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void builtInsInOrder();
    void rainbowIsTwelveHues();
    void cyclicBlendWraps();
    void rampClampsAtBothEnds();
    void singleAndEmptyPalettes();
    void namedFallsBackToRainbow();
    void hexListSkipsWhatDoesNotParse();
    void saturationAndBlend();
    void noiseHashGoldens_data();
    void noiseHashGoldens();
    void valueNoiseInterpolatesTheLattice();
    void fbmStaysInRange();
};

void TestEntertainmentPalette::builtInsInOrder()
{
    QStringList ids;
    for (const EntertainmentPalette &palette : EntertainmentPalette::all()) {
        ids.append(QString::fromStdString(palette.id));
        QVERIFY(!palette.colors.empty());
    }
    // Both the ids and their order are fixed here, so a new or moved palette has to be entered in
    // this list.
    QCOMPARE(ids.join(u','), QStringLiteral("rainbow,sunset,ocean,forest,neon,fire,pastel,ice,aurora,synthwave,warm"));
    QCOMPARE(EntertainmentPalette::warmWhite().name, "Warm white");
    QCOMPARE(EntertainmentPalette::warmWhite().colors.size(), std::size_t(3));
    QCOMPARE(EntertainmentPalette::warmWhite().colors[0].r, 1.0);
}

void TestEntertainmentPalette::rainbowIsTwelveHues()
{
    // Fully saturated hues in steps of 30 degrees, starting at red.
    const std::vector<RGB> expected { { 1, 0, 0 }, { 1, 0.5, 0 }, { 1, 1, 0 }, { 0.5, 1, 0 }, { 0, 1, 0 },
        { 0, 1, 0.5 }, { 0, 1, 1 }, { 0, 0.5, 1 }, { 0, 0, 1 }, { 0.5, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0.5 } };
    const std::vector<RGB> &colors = EntertainmentPalette::rainbow().colors;
    QCOMPARE(colors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QVERIFY2(near(colors[i], expected[i]), qPrintable(QString::number(i)));
    }
}

void TestEntertainmentPalette::cyclicBlendWraps()
{
    const EntertainmentPalette &sunset = EntertainmentPalette::sunset();
    QCOMPARE(sunset.colorAt(0.0), hex("FF5E3A"));
    QCOMPARE(sunset.colorAt(1.0), hex("FF5E3A"));
    const RGB last = hex("8E44AD"), first = hex("FF5E3A");
    // With five evenly spaced colours, 0.9 * 5 = 4.5 lies halfway between the last colour and the
    // first, where the circle closes.
    QVERIFY(near(sunset.colorAt(0.9), RGB { (last.r + first.r) / 2, (last.g + first.g) / 2, (last.b + first.b) / 2 }));
    // Negative positions wrap too: -0.25 is the same place as 0.75.
    QCOMPARE(sunset.colorAt(-0.25), sunset.colorAt(0.75));
}

void TestEntertainmentPalette::rampClampsAtBothEnds()
{
    const EntertainmentPalette &sunset = EntertainmentPalette::sunset();
    // Unlike colorAt(), where 1 is back at the first colour, the ramp ends on the last one.
    QCOMPARE(sunset.ramp(1.0), hex("8E44AD"));
    QCOMPARE(sunset.ramp(7.0), hex("8E44AD"));
    QCOMPARE(sunset.ramp(-3.0), hex("FF5E3A"));
    // NaN is treated like the lower end.
    QCOMPARE(sunset.ramp(std::nan("")), hex("FF5E3A"));
}

void TestEntertainmentPalette::singleAndEmptyPalettes()
{
    const EntertainmentPalette one = EntertainmentPalette::make("one", "One", { { 0.2, 0.4, 0.6 } });
    QCOMPARE(one.colorAt(0.37), (RGB { 0.2, 0.4, 0.6 }));
    QCOMPARE(one.ramp(0.9), (RGB { 0.2, 0.4, 0.6 }));
    // make() replaces an empty list with a single white.
    QCOMPARE(EntertainmentPalette::make("none", "None", {}).colors, std::vector<RGB> { RGB::white });

    // Decoding keeps an empty list as it is, so colorAt() and ramp() need their own fallback to
    // white.
    const auto decoded
        = decodeJSON<EntertainmentPalette>(*JSONValue::parse(R"({"id": "e", "name": "Empty", "colors": []})"));
    QVERIFY(decoded);
    QVERIFY(decoded->colors.empty());
    QCOMPARE(decoded->colorAt(0.5), RGB::white);
    QCOMPARE(decoded->ramp(0.5), RGB::white);
    // An empty list is accepted, but a missing one makes the decoding fail.
    QVERIFY(!decodeJSON<EntertainmentPalette>(*JSONValue::parse(R"({"id": "e", "name": "Empty"})")));
}

void TestEntertainmentPalette::namedFallsBackToRainbow()
{
    QCOMPARE(EntertainmentPalette::named("warm").name, "Warm white");
    // Ids are matched exactly: neither another case nor the name of the C++ function finds the
    // warm palette.
    for (const char *id : { "Warm", "", "warmWhite" }) {
        QCOMPARE(EntertainmentPalette::named(id).id, "rainbow");
    }
}

void TestEntertainmentPalette::hexListSkipsWhatDoesNotParse()
{
    // Entries that do not parse are dropped and the rest kept; if none remain, the palette becomes
    // white.
    QCOMPARE(EntertainmentPalette::fromHex("p", "P", { "nope", "#00FF00" }).colors, (std::vector<RGB> { { 0, 1, 0 } }));
    QCOMPARE(EntertainmentPalette::fromHex("p", "P", { "nope" }).colors, std::vector<RGB> { RGB::white });
}

void TestEntertainmentPalette::saturationAndBlend()
{
    // Without saturation a colour turns into a grey of its own luminance, which for pure red is
    // 0.2126.
    const RGB grey = withSaturation({ 1, 0, 0 }, 0);
    QVERIFY(near(grey, RGB { 0.2126, 0.2126, 0.2126 }));
    // Tripling the distance from the grey would give about 2.57 for red and -0.43 for the others.
    QCOMPARE(withSaturation({ 1, 0, 0 }, 3), (RGB { 1, 0, 0 })); // clamped
    // The sum is capped at 1 (0.75 + 0.5 = 1.25), but a negative component passes through
    // unchanged.
    QCOMPARE(additiveBlend({ 0.75, 0.25, -0.5 }, { 0.5, 0.25, 0 }), (RGB { 1, 0.5, -0.5 }));
}

void TestEntertainmentPalette::noiseHashGoldens_data()
{
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("seed");
    QTest::addColumn<double>("hash");
    QTest::newRow("origin") << qint64(0) << qint64(0) << 0.0;
    // The hash is a 24-bit number divided by 16777215, the largest such value, so both 0 and 1 can
    // occur. A different result here means that the noise patterns have changed.
    QTest::newRow("x 1") << qint64(1) << qint64(0) << 1733078 / 16777215.0;
    QTest::newRow("seed 1") << qint64(0) << qint64(1) << 13677638 / 16777215.0;
}

void TestEntertainmentPalette::noiseHashGoldens()
{
    QFETCH(qint64, x);
    QFETCH(qint64, seed);
    QFETCH(double, hash);
    QCOMPARE(EffectNoise::hash(x, 0, 0, seed), hash);
}

void TestEntertainmentPalette::valueNoiseInterpolatesTheLattice()
{
    // At whole coordinates, negative ones included, the noise equals the hash of that lattice
    // point.
    QCOMPARE(EffectNoise::value(2, -3, 5, 7), EffectNoise::hash(2, -3, 5, 7));
    // Halfway along x the smoothing weight is 0.5, so the result is the plain average of the two
    // neighbours.
    QCOMPARE(EffectNoise::value(0.5, 0, 0, 0), (EffectNoise::hash(0, 0, 0, 0) + EffectNoise::hash(1, 0, 0, 0)) / 2);
    QCOMPARE(EffectNoise::smooth(0), 0.0);
    QCOMPARE(EffectNoise::smooth(0.5), 0.5);
    QCOMPARE(EffectNoise::smooth(1), 1.0);
}

void TestEntertainmentPalette::fbmStaysInRange()
{
    // The samples mix negative, fractional and growing coordinates with varied seeds.
    for (int i = 0; i < 500; ++i) {
        const double v = EffectNoise::fbm(i * 0.37 - 50, i * 1.13, -i * 0.71, std::int64_t(i) * 7919 - 1000);
        QVERIFY2(v >= 0 && v <= 1, qPrintable(QString::number(v)));
        // The seeds count down from the largest 64-bit value, where careless arithmetic would
        // overflow.
        const double h = EffectNoise::hash(i - 250, i * 3, -i, std::numeric_limits<std::int64_t>::max() - i);
        QVERIFY(h >= 0 && h <= 1);
    }
}

VRK_TEST_GUILESS_MAIN(TestEntertainmentPalette)
#include "TestEntertainmentPalette.moc"
