/*
 * Tests how audio features turn into light, using hand-set AudioFeatures instead of analysed
 * sound. A test changes the features held in a Rig, renders a frame, then checks the colours, the
 * flash or the number of live waves. The renderer keeps state between frames, so their order and
 * length are part of each test. Where a brightness is worked out, it is a floor of 0.06 plus up to
 * 0.94.
 */
#include <cmath>

#include <QTest>

#include "pellanor/entertainment/AudioReactive.h"

using namespace pellanor;

namespace
{

EntertainmentChannelGeometry audioAt(double x, double y, double z = 0)
{
    return { .id = 0, .position = { .x = x, .y = y, .z = z }, .memberCount = 1, .serviceIDs = {} };
}

// The renderer's callback captures this, so a Rig must stay where it was built: a copy's renderer
// would go on reading the features of the original. settings is declared before renderer because
// members are initialised in that order and the renderer is built from it.
struct Rig
{
    AudioFeatures features;
    AudioReactiveSettings settings;
    AudioReactiveRenderer renderer;
    double time = 0;

    explicit Rig(AudioReactiveMode mode)
        : settings { .mode = mode }
        , renderer(settings, [this] { return features; })
    {
    }

    std::vector<RGB> frame(const std::vector<EntertainmentChannelGeometry> &channels, double dt = 0.02)
    {
        // Time moves before rendering, so the first frame is at dt, not at 0.
        time += dt;
        return renderer.render({ .time = time, .dt = dt, .frame = 0, .channels = channels });
    }
};

RGB audioTimes(const RGB &c, double b)
{
    return { c.r * b, c.g * b, c.b * b };
}

}

class TestAudioReactiveRenderer final : public QObject
{
    Q_OBJECT

private slots:
    void modesCatalogue();
    void noChannelsGiveNothing();
    void silenceShowsTheFloor_data();
    void silenceShowsTheFloor();
    void severalBeatsBetweenFramesCountOnce();
    void risingJumpsFallingEases();
    void waveCrossesTheRoom();
    void spatialBandsByHeight();
};

void TestAudioReactiveRenderer::modesCatalogue()
{
    QCOMPARE(allAudioReactiveModes().size(), std::size_t(5));
    QCOMPARE(title(AudioReactiveMode::spatial), "Floor to ceiling");
    QCOMPARE(audioReactiveModeFromRaw("strobe"), std::optional(AudioReactiveMode::strobe));
    QCOMPARE(audioReactiveModeFromRaw("Strobe"), std::nullopt);
}

void TestAudioReactiveRenderer::noChannelsGiveNothing()
{
    Rig rig(AudioReactiveMode::spectrum);
    QVERIFY(rig.frame({}).empty());
}

void TestAudioReactiveRenderer::silenceShowsTheFloor_data()
{
    QTest::addColumn<int>("mode");
    for (AudioReactiveMode mode : allAudioReactiveModes()) {
        // The mode travels through the table as an int and is cast back in the test.
        QTest::newRow(rawValue(mode).data()) << int(mode);
    }
}

void TestAudioReactiveRenderer::silenceShowsTheFloor()
{
    QFETCH(int, mode);
    Rig rig { AudioReactiveMode(mode) };
    const std::vector<EntertainmentChannelGeometry> channels { audioAt(-1, -1, -1), audioAt(0.5, 0.2, 0.9) };
    const auto colors = rig.frame(channels);
    QCOMPARE(colors.size(), channels.size());
    for (const RGB &color : colors) {
        // Every pattern rests at the floor: 0.06 of a palette colour.
        QVERIFY2(color.maxComponent() > 0.03 && color.maxComponent() <= 0.06 + 1e-12,
            qPrintable(QString::number(color.maxComponent())));
    }
}

void TestAudioReactiveRenderer::severalBeatsBetweenFramesCountOnce()
{
    Rig rig(AudioReactiveMode::wave);
    // The count goes from 0 to 5 in one frame, which must launch one wave, not five.
    rig.features.beatCount = 5;
    rig.frame({ audioAt(0, 1) });
    QCOMPARE(rig.renderer.liveWaves(), std::size_t(1));
    // The flash has already decayed a little within the frame that started it, hence below 1.
    QVERIFY(rig.renderer.flash() < 1 && rig.renderer.flash() > 0.8);
    // An unchanged beatCount is no new beat, so no second wave starts.
    rig.frame({ audioAt(0, 1) });
    QCOMPARE(rig.renderer.liveWaves(), std::size_t(1));
    // Waves older than 2.5 s are dropped.
    for (int i = 0; i < 130; ++i) {
        // With the two frames above this makes 132 frames, ending at 2.64 s; the wave from the
        // frame at 0.02 s is then 2.62 s old.
        rig.frame({ audioAt(0, 1) });
    }
    QCOMPARE(rig.renderer.liveWaves(), std::size_t(0));
}

void TestAudioReactiveRenderer::risingJumpsFallingEases()
{
    Rig rig(AudioReactiveMode::pulse);
    const std::vector<EntertainmentChannelGeometry> channel { audioAt(0, 0) };
    // A frame without a beat comes first, so the light has a floor to rise from.
    rig.frame(channel);
    rig.features.beatCount = 1;
    const RGB lit = rig.frame(channel).front();
    // Read after rendering, so the expected colour uses the same decayed flash as the frame. The
    // palette position is 0.2 + 0.075 = 0.275.
    const double flash = rig.renderer.flash();
    // The flash shows at once, at full target.
    const RGB expected = audioTimes(rig.settings.palette.colorAt(1.0 / 5 + 0.5 * 0.15), 0.06 + 0.94 * flash * 0.8);
    QVERIFY(std::abs(lit.maxComponent() - expected.maxComponent()) < 1e-9);
    // Falling light moves only part of the way within one frame.
    const RGB next = rig.frame(channel).front();
    const double flashAfter = rig.renderer.flash();
    const RGB target = audioTimes(rig.settings.palette.colorAt(1.0 / 5 + 0.5 * 0.15), 0.06 + 0.94 * flashAfter * 0.8);
    QVERIFY(next.maxComponent() < lit.maxComponent());
    // Together the two checks rule out both a light that stays put and one that drops straight to
    // its target.
    QVERIFY(next.maxComponent() > target.maxComponent());
}

void TestAudioReactiveRenderer::waveCrossesTheRoom()
{
    Rig rig(AudioReactiveMode::wave);
    const std::vector<EntertainmentChannelGeometry> channels { audioAt(0, 1), audioAt(0, 0),
        audioAt(0, -1) }; // front, middle, back
    rig.features.beatCount = 1;
    // The very short first frame catches the wave while it is still at the front, y = 1.
    const auto atLaunch = rig.frame(channels, 0.001);
    QVERIFY(atLaunch[0].maxComponent() > atLaunch[1].maxComponent());
    // Half-way across (d = 0.5) after 0.5 / 1.6 s: the middle is lit above the back.
    double elapsed = 0.001;
    std::vector<RGB> colors;
    while (elapsed < 0.5 / 1.6 - 1e-9) {
        // Twenty steps of 0.015625 s follow the launch frame and bring elapsed to 0.3135 s, just
        // past 0.5 / 1.6 = 0.3125. colors keeps the last frame only.
        colors = rig.frame(channels, 0.5 / 1.6 / 20);
        elapsed += 0.5 / 1.6 / 20;
    }
    QVERIFY(colors[1].maxComponent() > colors[2].maxComponent());
}

void TestAudioReactiveRenderer::spatialBandsByHeight()
{
    Rig rig(AudioReactiveMode::spatial);
    // Only mid is raised, so a channel assigned to the wrong band shows up as a wrong brightness.
    rig.features = { .bands = { 1 }, .bass = 0.0, .mid = 1.0, .treble = 0.0, .level = 0, .rms = 0, .isBeat = false,
        .beatCount = 0, .bpm = {}, .timestamp = 1 };
    // w = 0.34 and w = 0.67 start the middle and top bands.
    const auto colors = rig.frame({ audioAt(0, 0, 2 * 0.34 - 1), audioAt(0, 0, 2 * 0.67 - 1), audioAt(0, 0, -1) });
    // The palette position drifts by 0.01 per second, and one frame of 0.02 s has passed: 0.0002.
    const double drift = 0.02 * 0.01;
    const EntertainmentPalette &palette = rig.settings.palette;
    // With mid = 1 the middle band reaches 0.06 + 0.94 = 1, while the other two stay at the floor
    // of 0.06. Height z maps to w = (z + 1) / 2, so z = -0.32 gives 0.34.
    QCOMPARE(colors[0], audioTimes(palette.colorAt(0.33 + drift), 0.06 + 0.94 * std::pow(1.0, 1.2)));
    QCOMPARE(colors[1], audioTimes(palette.colorAt(0.66 + drift), 0.06 + 0.94 * std::pow(0.0, 1.2)));
    QCOMPARE(colors[2], audioTimes(palette.colorAt(0 + drift), 0.06 + 0.94 * std::pow(0.0, 1.2)));
}

VRK_TEST_GUILESS_MAIN(TestAudioReactiveRenderer)
#include "TestAudioReactiveRenderer.moc"
