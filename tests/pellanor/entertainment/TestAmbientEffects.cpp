/*
 * Checks the ambient light effects on two levels: single colours from the static
 * AmbientRenderer::color, and runs of frames through an AmbientRenderer object. colorOf serves the
 * first with a fixed scale and seed, so that expected colours can be worked out by hand. storm
 * serves the second and records which strikes are alive after each frame. Frame order matters
 * there, because strikes carry over from one render call to the next.
 */
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/json/JSONValue.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

namespace
{

// The id matters as well as the position: police, for one, uses it to pick a side for a channel on
// x = 0.
EntertainmentChannelGeometry ambientAt(double x, double y, double z = 0, std::int64_t id = 0)
{
    return { .id = id, .position = { .x = x, .y = y, .z = z }, .memberCount = 1, .serviceIDs = {} };
}

// Passes t for both time arguments, as a renderer at speed 1 does on its first frame. Without a
// palette the effect's own default is used.
RGB colorOf(AmbientEffect effect, const EntertainmentChannelGeometry &channel, double t, double k = 0.7,
    const std::vector<LightningStrike> &strikes = {}, const std::optional<EntertainmentPalette> &palette = {})
{
    return AmbientRenderer::color(
        effect, channel, t, t, k, 1.0, palette ? *palette : defaultPalette(effect), 1, strikes);
}

// The strict comparison makes a NaN component return false instead of passing unnoticed. The
// default tolerance leaves room for rounding only.
bool ambientNear(const RGB &a, const RGB &b, double tolerance = 1e-9)
{
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
}

// Does not clamp, so callers keep b between 0 and 1.
RGB ambientTimes(const RGB &c, double b)
{
    return { c.r * b, c.g * b, c.b * b };
}

// Renders `frames` frames at `step` seconds apart and returns the renderer's strikes after each one.
std::vector<std::vector<LightningStrike>> storm(AmbientRenderer &renderer, int frames, double step)
{
    std::vector<std::vector<LightningStrike>> history;
    for (int i = 0; i < frames; ++i) {
        // Strikes are scheduled even with no channels to light. The time is a product, not a
        // running sum, so a test can recompute it exactly, as with 16 * 0.05.
        renderer.render({ .time = i * step, .dt = step, .frame = i, .channels = {} });
        // Takes a snapshot, since the next frame may add or drop strikes; history[i] belongs to
        // time i * step.
        history.push_back(renderer.strikes());
    }
    return history;
}

}

class TestAmbientEffects final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so events posted by one do
    // not reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void catalogue();
    void sweepAndWheelStartOnThePalette();
    void heartbeatPeaksAtTheCentre();
    void policeSplitsTheRoom();
    void lightningFlashesWhereItStrikes();
    void fireAndCandleFloors();
    void everyEffectStaysInRange();
    void rendererClampsIntensityAndScale_data();
    void rendererClampsIntensityAndScale();
    void strikesFollowTheSchedule();
    void strikesDependOnlyOnTheSeedAtCreation();
    void parametersDecode();
};

void TestAmbientEffects::catalogue()
{
    QCOMPARE(allAmbientEffects().size(), std::size_t(14));
    QCOMPARE(ambientEffectFromRaw("lightningStorm"), std::optional(AmbientEffect::lightningStorm));
    // Raw names are case-sensitive: the capital letter gives no effect rather than
    // AmbientEffect::fire.
    QCOMPARE(ambientEffectFromRaw("Fire"), std::nullopt);
    QCOMPARE(title(AmbientEffect::lava), "Lava lamp");
    QCOMPARE(symbol(AmbientEffect::police), "light.beacon.max");
    QVERIFY(!usesPalette(AmbientEffect::candlelight));
    QCOMPARE(defaultPalette(AmbientEffect::heartbeat).colors.front(), *RGB::fromHex("FF0030"));
    QCOMPARE(defaultPalette(AmbientEffect::plasma).id, "synthwave");
}

void TestAmbientEffects::sweepAndWheelStartOnThePalette()
{
    // With k = 0.7 the saturation argument is 0.6 + 0.4 * 0.7 = 0.88. At t = 0 the sweep at the
    // centre and the wheel at (0, 1) both read palette position 0.
    const EntertainmentPalette &rainbow = EntertainmentPalette::rainbow();
    QCOMPARE(
        colorOf(AmbientEffect::rainbowSweep, ambientAt(0, 0), 0), withSaturation(rainbow.colorAt(0), 0.6 + 0.4 * 0.7));
    QCOMPARE(
        colorOf(AmbientEffect::colorWheel, ambientAt(0, 1), 0), withSaturation(rainbow.colorAt(0), 0.6 + 0.4 * 0.7));
    // The quarter turn from (0, 1) to (1, 0) moves a quarter of the way along the palette, which
    // pins down the wheel's direction of rotation.
    QCOMPARE(
        colorOf(AmbientEffect::colorWheel, ambientAt(1, 0), 0), withSaturation(rainbow.colorAt(0.25), 0.6 + 0.4 * 0.7));
}

void TestAmbientEffects::heartbeatPeaksAtTheCentre()
{
    const double k = 0.7;
    const RGB red = *RGB::fromHex("FF0030");
    // Phase 0.1 at t = 0.1 / 1.1: the first beat at full height.
    QVERIFY(ambientNear(colorOf(AmbientEffect::heartbeat, ambientAt(0, 0), 0.1 / 1.1, k),
        ambientTimes(red, 0.08 + 0.92 * (0.4 + 0.6 * k))));
    // Phase 0.32 lies on the second beat, three quarters as high as the first: 0.08 + 0.82 * 0.92
    // * 0.75 = 0.6458 of the red, against 0.8344 at the first peak.
    const RGB second = colorOf(AmbientEffect::heartbeat, ambientAt(0, 0), 0.32 / 1.1, k);
    QVERIFY(ambientNear(second, ambientTimes(red, 0.08 + (0.4 + 0.6 * k) * 0.92 * 0.75), 1e-6));
}

void TestAmbientEffects::policeSplitsTheRoom()
{
    // At t = 0 the left side is fully lit in red while the right side rests at 0.02 of its blue.
    QCOMPARE(colorOf(AmbientEffect::police, ambientAt(-0.5, 0), 0), (RGB { 1, 0, 0 }));
    QVERIFY(
        ambientNear(colorOf(AmbientEffect::police, ambientAt(0.5, 0), 0), ambientTimes(*RGB::fromHex("0030FF"), 0.02)));
    QCOMPARE(colorOf(AmbientEffect::police, ambientAt(0, 0, 0, 2), 0), (RGB { 1, 0, 0 })); // even id on x = 0: left
}

void TestAmbientEffects::lightningFlashesWhereItStrikes()
{
    const EntertainmentChannelGeometry channel = ambientAt(0.3, -0.2, 0, 4);
    // Without strikes this is the base colour that a flash is added to.
    const RGB dim = colorOf(AmbientEffect::lightningStorm, channel, 2.0);
    QVERIFY(dim.b > dim.r && dim.b < 0.2);
    const LightningStrike here { .time = 2.0, .x = 0.3, .y = -0.2, .power = 1 };
    // A strike of power 1 at its own time and place adds 0.85, 0.9 and 1.0 to the base, each sum
    // capped at 1.
    QCOMPARE(colorOf(AmbientEffect::lightningStorm, channel, 2.0, 0.7, { here }),
        (RGB { std::min(dim.r + 0.85, 1.0), std::min(dim.g + 0.9, 1.0), std::min(dim.b + 1.0, 1.0) }));
    const LightningStrike later { .time = 2.5, .x = 0.3, .y = -0.2, .power = 1 };
    // A strike still half a second ahead adds nothing, so the base comes back unchanged.
    QCOMPARE(colorOf(AmbientEffect::lightningStorm, channel, 2.0, 0.7, { later }), dim);
}

void TestAmbientEffects::fireAndCandleFloors()
{
    // The ceiling at the lowest intensity stays on the fire ramp's lower end at worst.
    const EntertainmentPalette &fire = EntertainmentPalette::fire();
    for (int i = 0; i < 200; ++i) {
        // Id and time change together, so 200 different channels are sampled over about 26 s.
        const RGB ember = colorOf(AmbientEffect::fire, ambientAt(0, 0, 1, i), i * 0.13, 0);
        QVERIFY(ember.r >= fire.ramp(0.25).r - 1e-12);
        const RGB candle = colorOf(AmbientEffect::candlelight, ambientAt(0, 0, 0, i), i * 0.17, 1);
        const RGB white = HueColor::rgbFromKelvin(2300);
        // Red has a lower bound and green an upper one, that of 2300 K white; 1e-12 absorbs
        // rounding.
        QVERIFY(candle.r >= 0.15 - 1e-12 && candle.g <= white.g + 1e-12);
    }
}

void TestAmbientEffects::everyEffectStaysInRange()
{
    for (AmbientEffect effect : allAmbientEffects()) {
        AmbientParameters parameters;
        // One renderer runs through all 120 frames, so state that builds up is covered too. They
        // reach 5.95 s, well past the first strike at 0.8 s.
        AmbientRenderer renderer(effect, parameters);
        std::vector<EntertainmentChannelGeometry> channels;
        for (int i = 0; i < 20; ++i) {
            channels.push_back(ambientAt(std::sin(i), std::cos(i * 1.7), std::sin(i * 0.3), i));
        }
        for (int frame = 0; frame < 120; ++frame) {
            const auto colors
                = renderer.render({ .time = frame * 0.05, .dt = 0.05, .frame = frame, .channels = channels });
            QCOMPARE(colors.size(), channels.size());
            for (const RGB &c : colors) {
                const bool inRange = c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1;
                QVERIFY2(inRange, rawValue(effect).data());
            }
        }
    }
}

void TestAmbientEffects::rendererClampsIntensityAndScale_data()
{
    QTest::addColumn<double>("intensity");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("usedScale");
    // k and usedScale are what the effect must receive for the given intensity and scale. The
    // lower limits are 0 and 0.1; in the last row intensity is capped at 1 while a scale of 2.0
    // passes unchanged.
    QTest::newRow("below") << -1.0 << 0.0 << 0.0 << 0.1;
    // NaN compares false with every number, so an ordinary range check can miss it; here it must
    // end at the lower limits.
    QTest::newRow("NaN") << std::nan("") << 0.0 << std::nan("") << 0.1;
    QTest::newRow("above") << 5.0 << 1.0 << 2.0 << 2.0;
}

void TestAmbientEffects::rendererClampsIntensityAndScale()
{
    QFETCH(double, intensity);
    QFETCH(double, k);
    QFETCH(double, scale);
    QFETCH(double, usedScale);
    AmbientRenderer renderer(
        AmbientEffect::plasma, { .speed = 1, .intensity = intensity, .scale = scale, .palette = {}, .seed = 1 });
    const std::vector<EntertainmentChannelGeometry> channels { ambientAt(0.4, -0.3, 0.2, 1) };
    const auto colors = renderer.render({ .time = 1.5, .dt = 0.02, .frame = 0, .channels = channels });
    // The static function, given the limited values directly, is the reference. The empty palette
    // must resolve to synthwave, the default for plasma.
    QCOMPARE(colors.front(),
        AmbientRenderer::color(
            AmbientEffect::plasma, channels.front(), 1.5, 1.5, k, usedScale, EntertainmentPalette::synthwave(), 1, {}));
}

void TestAmbientEffects::strikesFollowTheSchedule()
{
    AmbientRenderer renderer(AmbientEffect::lightningStorm, {});
    const auto history = storm(renderer, 400, 0.05);
    // None before 0.8 s after the first frame; the first on the frame at 0.8 s.
    for (int i = 0; i < 16; ++i) {
        // Frames 0 to 15 cover 0 to 0.75 s.
        QVERIFY(history[std::size_t(i)].empty());
    }
    QVERIFY(!history[16].empty());
    QCOMPARE(history[16].front().time, 16 * 0.05);
    QVERIFY(history[16].front().power >= 0.6 && history[16].front().power < 1);
    // A strike goes on the first frame more than 1.2 s after its time.
    const double first = history[16].front().time;
    for (std::size_t i = 16; i < history.size(); ++i) {
        const double now = double(i) * 0.05;
        // The oldest strike stands at the front, so newer ones behind it do not disturb the check.
        // Born at 0.8 s, it is still held at frame 40 (2.0 s, age 1.2) and gone at frame 41 (2.05
        // s, age 1.25).
        const bool kept = !history[i].empty() && history[i].front().time == first;
        QCOMPARE(kept, now - first <= 1.2);
        if (!kept) {
            break;
        }
    }
}

void TestAmbientEffects::strikesDependOnlyOnTheSeedAtCreation()
{
    AmbientParameters parameters;
    parameters.seed = 42;
    AmbientRenderer a(AmbientEffect::lightningStorm, parameters);
    AmbientRenderer b(AmbientEffect::lightningStorm, parameters);
    parameters.seed = 7;
    // The new seed arrives before b has rendered anything, yet b must still produce the storm of
    // seed 42.
    b.setParameters(parameters);
    QCOMPARE(storm(a, 300, 0.05), storm(b, 300, 0.05));
}

void TestAmbientEffects::parametersDecode()
{
    const auto withoutPalette = decodeJSON<AmbientParameters>(
        *JSONValue::parse(R"({"speed": 2, "intensity": 0.5, "scale": 1.5, "seed": 9})"));
    QVERIFY(withoutPalette);
    QCOMPARE(
        *withoutPalette, (AmbientParameters { .speed = 2, .intensity = 0.5, .scale = 1.5, .palette = {}, .seed = 9 }));
    // Unlike the palette, the seed is required, and decoding fails without it.
    QVERIFY(!decodeJSON<AmbientParameters>(*JSONValue::parse(R"({"speed": 2, "intensity": 0.5, "scale": 1.5})")));
    const AmbientParameters withPalette { .palette = EntertainmentPalette::ocean() };
    QCOMPARE(decodeJSON<AmbientParameters>(*JSONValue::encode(withPalette)), std::optional(withPalette));
}

VRK_TEST_GUILESS_MAIN(TestAmbientEffects)
#include "TestAmbientEffects.moc"
