/*
 * Builds small synthetic frames and hand-made colour inputs, then checks how screen content
 * becomes channel colours: finding the lit area between black bars, choosing a window for a
 * channel's position, averaging that window, and boosting and smoothing the result. The analyzer
 * checks read pixels through a callback over a frame held in memory, so no screen capture takes
 * part. The renderer checks submit colours and bounds first, then call render with a list of
 * channels. Regions are fractions of the frame, with y growing downwards.
 */
#include <cmath>

#include <QTest>

#include "pellanor/entertainment/ScreenSync.h"

using namespace pellanor;
using Analyzer = ScreenColorAnalyzer::PixelReader;

namespace
{

EntertainmentChannelGeometry at(double x, double y, double z)
{
    return { .id = 0, .position = { .x = x, .y = y, .z = z }, .memberCount = 1, .serviceIDs = {} };
}

// A synthetic 32-bit BGRA frame.
struct BgraFrame
{
    int width;
    int height;
    std::vector<unsigned char> bytes;

    // The buffer starts zeroed, so pixels that no fill touches read as black.
    BgraFrame(int w, int h)
        : width(w)
        , height(h)
        , bytes(std::size_t(w * h * 4), 0)
    {
    }
    // End coordinates are exclusive, and an equal start and end draw nothing, which is how the
    // black-frame row stays black. Nothing is clipped, so the caller must keep the rectangle
    // inside the frame.
    void fill(int x0, int y0, int x1, int y1, int r, int g, int b)
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                unsigned char *p = &bytes[std::size_t((y * width + x) * 4)];
                p[0] = std::uint8_t(b);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(r);
                p[3] = 255;
            }
        }
    }
    // The callback holds a pointer to this frame and reads its bytes at call time, so the frame
    // must outlive the callback and stay at the same address.
    Analyzer reader() const
    {
        return [this](int x, int y) { return ScreenColorAnalyzer::bgraPixel(bytes.data(), width * 4, x, y); };
    }
};

}

class TestScreenSync final : public QObject
{
    Q_OBJECT

private slots:
    void blackBars_data();
    void blackBars();
    void sampleWindows_data();
    void sampleWindows();
    void windowColourFollowsTheBrightAndSaturated();
    void emptyWindowsAreBlack();
    void rendererBoostsAndEases();
    void rendererMatchesChannelCount();
};

void TestScreenSync::blackBars_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("litFrom");
    QTest::addColumn<int>("litTo");
    QTest::addColumn<ScreenRegion>("content");
    // 9 / 72 = 0.125 and (63 - 9) / 72 = 0.75, both exact in binary, so the region can be compared
    // without a tolerance.
    QTest::newRow("letterbox of 9 rows") << 72 << 9 << 63 << ScreenRegion { 0, 0.125, 1, 0.75 };
    QTest::newRow("one-row bar is ignored") << 72 << 1 << 72 << ScreenRegion::full();
    QTest::newRow("black frame") << 72 << 0 << 0 << ScreenRegion::full();
    // With 30 of 72 rows dark above and 32 below, the whole frame is expected, not a crop to the
    // 10 lit rows.
    QTest::newRow("lit only in the middle third") << 72 << 30 << 40 << ScreenRegion::full();
    QTest::newRow("too small") << 4 << 1 << 3 << ScreenRegion::full();
}

void TestScreenSync::blackBars()
{
    QFETCH(int, height);
    QFETCH(int, litFrom);
    QFETCH(int, litTo);
    QFETCH(ScreenRegion, content);
    BgraFrame frame(128, height);
    frame.fill(0, litFrom, 128, litTo, 200, 180, 90);
    QCOMPARE(ScreenColorAnalyzer::contentBounds(128, height, 0.06, frame.reader()), content);
}

void TestScreenSync::sampleWindows_data()
{
    QTest::addColumn<bool>("screenArea");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("edgeDepth");
    QTest::addColumn<ScreenRegion>("window");
    // A z of 1 is the top, which is y = 0 in the window. Windows at the far sides end at the edge:
    // 1 - 0.34 = 0.66 and 1 - 0.4 = 0.6.
    QTest::newRow("room, top left") << false << -1.0 << 0.0 << 1.0 << 0.18 << ScreenRegion { 0, 0, 0.34, 0.4 };
    QTest::newRow("room, bottom right") << false << 1.0 << 0.0 << -1.0 << 0.18 << ScreenRegion { 0.66, 0.6, 0.34, 0.4 };
    // In a screen area the edge depth sets the strip's thickness, and the strip is centred along
    // its edge: 0.3 + 0.4 / 2 = 0.5.
    QTest::newRow("screen, left strip") << true << -1.0 << 0.0 << 0.0 << 0.18 << ScreenRegion { 0, 0.3, 0.18, 0.4 };
    QTest::newRow("screen, top strip") << true << 0.0 << 0.0 << 1.0 << 0.18 << ScreenRegion { 0.325, 0, 0.35, 0.18 };
    QTest::newRow("screen, behind the viewer") << true << 0.0 << -1.0 << 0.0 << 0.18 << ScreenRegion { 0.2, 0.1, 0.6, 0.8 };
    // A depth of 0.9 is cut to 0.5, so the right strip starts at 1 - 0.5 = 0.5. In the next row
    // 0.01 is raised to 0.05 and the strip starts at 0.95.
    QTest::newRow("depth kept at most 0.5") << true << 1.0 << 0.0 << 0.0 << 0.9 << ScreenRegion { 0.5, 0.3, 0.5, 0.4 };
    QTest::newRow("depth kept at least 0.05") << true << 1.0 << 0.0 << 0.0 << 0.01 << ScreenRegion { 0.95, 0.3, 0.05, 0.4 };
}

void TestScreenSync::sampleWindows()
{
    QFETCH(bool, screenArea);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(double, edgeDepth);
    QFETCH(ScreenRegion, window);
    ScreenSyncSettings settings;
    settings.edgeDepth = edgeDepth;
    const ScreenRegion got = ScreenColorAnalyzer::region(at(x, y, z), screenArea, settings);
    // Differences such as 1 - 0.34 may be off in the last bits, so each field gets a tiny
    // tolerance.
    QVERIFY2(std::abs(got.x - window.x) < 1e-12 && std::abs(got.y - window.y) < 1e-12
            && std::abs(got.width - window.width) < 1e-12 && std::abs(got.height - window.height) < 1e-12,
        qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x).arg(got.y).arg(got.width).arg(got.height)));
}

void TestScreenSync::windowColourFollowsTheBrightAndSaturated()
{
    // A left half of dim grey and a right half of saturated red.
    BgraFrame frame(128, 72);
    frame.fill(0, 0, 64, 72, 60, 60, 60);
    frame.fill(64, 0, 128, 72, 255, 0, 0);
    // The largest components are 60 in one half and 255 in the other, so the cap below is 157.5 /
    // 255, about 0.618.
    const RGB color = ScreenColorAnalyzer::averageColor(ScreenRegion::full(), ScreenRegion::full(), 128, 72, frame.reader());
    QVERIFY(color.r > 3 * color.g); // red decides the hue
    // …but no brighter than the plain mean of the largest components.
    QVERIFY(color.r <= (60 + 255) / 2.0 / 255 + 1e-9);
}

void TestScreenSync::emptyWindowsAreBlack()
{
    // An all-black frame must still give black; a NaN from dividing by a zero weight would fail
    // the comparison.
    BgraFrame frame(128, 72);
    QCOMPARE(ScreenColorAnalyzer::averageColor(ScreenRegion::full(), ScreenRegion::full(), 128, 72, frame.reader()),
        RGB::black);
    frame.fill(0, 0, 128, 72, 255, 255, 255);
    // This window lies wholly outside the frame. The frame was painted white first, so a stray
    // pixel read would show up.
    QCOMPARE(ScreenColorAnalyzer::averageColor({ 2, 2, 0.5, 0.5 }, ScreenRegion::full(), 128, 72, frame.reader()),
        RGB::black);
}

void TestScreenSync::rendererBoostsAndEases()
{
    ScreenSyncSettings neutral;
    neutral.saturationBoost = 1;
    neutral.brightnessBoost = 1;
    neutral.smoothing = 0;
    ScreenSyncRenderer renderer(neutral);
    QCOMPARE(renderer.inputAge(), std::nullopt);
    const std::vector<EntertainmentChannelGeometry> channels { at(0, 0, 0), at(0, 0, 0) };
    // Before the first submit each channel is plain black, without the minimum grey that appears
    // once colours have arrived.
    QCOMPARE(renderer.render({ .time = 0, .dt = 0.02, .frame = 0, .channels = channels }),
        (std::vector<RGB> { RGB::black, RGB::black }));

    renderer.submit({ { 1, 0.5, 0.25 }, RGB::black }, { 0, 0.125, 1, 0.75 }, systemUptime());
    QVERIFY(renderer.inputAge().has_value());
    QCOMPARE(renderer.contentBounds(), (ScreenRegion { 0, 0.125, 1, 0.75 }));
    // With smoothing at 0 the target is reached in a single frame, so the output can be compared
    // exactly.
    const auto colors = renderer.render({ .time = 0, .dt = 0.02, .frame = 1, .channels = channels });
    QCOMPARE(colors[0], (RGB { 1, 0.5, 0.25 })); // unchanged without boosts
    QCOMPARE(colors[1], (RGB { 0.02, 0.02, 0.02 })); // black shows as the minimum grey

    // Smoothing 0.12 s at 20 ms closes about 15 % of the distance per frame.
    ScreenSyncRenderer smooth(ScreenSyncSettings {});
    smooth.submit({ { 0.5, 0.5, 0.5 } }, ScreenRegion::full(), systemUptime());
    // Easing starts from black, so the first frame shows only the step's share of the target: 1 -
    // exp(-0.02 / 0.12), about 0.154.
    const auto first = smooth.render({ .time = 0, .dt = 0.02, .frame = 0, .channels = { channels.data(), 1 } });
    // About 0.632, which makes the first frame about 0.097. The number relies on the default
    // settings, so changing those defaults means updating it.
    const double target = std::min(1.1 * std::pow(0.5, 0.8), 1.0);
    QVERIFY(std::abs(first[0].r - target * (1 - std::exp(-0.02 / 0.12))) < 1e-12);
}

void TestScreenSync::rendererMatchesChannelCount()
{
    ScreenSyncSettings settings;
    settings.smoothing = 0;
    ScreenSyncRenderer renderer(settings);
    // Three colours go in but one channel is rendered; the output size follows the channel list.
    renderer.submit({ RGB::white, RGB::white, RGB::white }, ScreenRegion::full(), systemUptime());
    const std::vector<EntertainmentChannelGeometry> one { at(0, 0, 0) };
    QCOMPARE(renderer.render({ .time = 0, .dt = 0.02, .frame = 0, .channels = one }).size(), std::size_t(1));
}

VRK_TEST_GUILESS_MAIN(TestScreenSync)
#include "TestScreenSync.moc"
