#include <QTest>

#include <numeric>

#include "pellanor/scenes/ScenePaletteMath.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using ScenePaletteMath::GridSize;

namespace
{

// Straight RGBA pixels, premultiplied here the way a drawn bitmap holds them; rows padded to show bytesPerLine.
struct Bitmap
{
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    std::vector<std::uint8_t> bytes;

    Bitmap(int w, int h, const std::vector<std::array<int, 4>> &pixels)
        : width(w)
        , height(h)
        , stride(std::ptrdiff_t(w) * 4 + 8)
        , bytes(std::size_t(stride * h), 0xEE)
    {
        for (int i = 0; i < w * h; ++i) {
            const auto &[r, g, b, a] = pixels[std::size_t(i)];
            std::uint8_t *p = bytes.data() + (i / w) * stride + (i % w) * 4;
            p[0] = std::uint8_t(r * a / 255);
            p[1] = std::uint8_t(g * a / 255);
            p[2] = std::uint8_t(b * a / 255);
            p[3] = std::uint8_t(a);
        }
    }
    ScenePixels pixels() const
    {
        return { .data = bytes.data(), .width = width, .height = height, .bytesPerLine = stride };
    }
};

}

class TestScenePaletteMath final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void sampleGrid_data();
    void sampleGrid();
    void samplesSkipTranslucentAndExtremes();
    void extractsPrimariesInSeedOrder();
    void fallsBackToUnfilteredSamples();
    void singleColourAndCounts();
};

void TestScenePaletteMath::sampleGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<int>("gridHeight");
    QTest::newRow("photo") << 1200 << 900 << 96 << 72;
    QTest::newRow("truncated, not rounded") << 97 << 50 << 96 << 49;
    QTest::newRow("small kept") << 50 << 20 << 50 << 20;
    QTest::newRow("thin") << 1 << 1200 << 1 << 96;
}

void TestScenePaletteMath::sampleGrid()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, gridWidth);
    QFETCH(int, gridHeight);
    QCOMPARE(ScenePaletteMath::sampleGrid(width, height), (GridSize { gridWidth, gridHeight }));
}

void TestScenePaletteMath::samplesSkipTranslucentAndExtremes()
{
    const Bitmap bitmap(6, 1,
        { { 255, 0, 0, 127 }, { 255, 0, 0, 128 }, { 0, 0, 0, 255 }, { 255, 255, 255, 255 }, { 128, 128, 128, 255 },
            { 40, 40, 40, 255 } });
    const auto all = ScenePaletteMath::samples(bitmap.pixels(), false);
    QCOMPARE(all.size(), std::size_t(5)); // alpha 127 is out, 128 in
    QVERIFY(std::abs(all[0].l - 53.2) < 1.0); // un-premultiplied: still full red
    const auto kept = ScenePaletteMath::samples(bitmap.pixels(), true);
    QCOMPARE(kept.size(), std::size_t(2)); // red and the dark grey (L between 14 and 25)
    QVERIFY(kept[1].l > 14 && kept[1].l < 25);
}

void TestScenePaletteMath::extractsPrimariesInSeedOrder()
{
    const Bitmap rgb(3, 1, { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 } });
    const auto colors = ScenePaletteMath::extract(rgb.pixels(), { .count = 12 });
    QCOMPARE(colors.size(), std::size_t(3));
    const RGB expected[] = { { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } };
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(colors[i].id, std::int64_t(i));
        QCOMPARE(colors[i].share, 1.0 / 3);
        QVERIFY(std::abs(colors[i].rgb.r - expected[i].r) < 1e-3 && std::abs(colors[i].rgb.g - expected[i].g) < 1e-3
            && std::abs(colors[i].rgb.b - expected[i].b) < 1e-3);
    }
    QCOMPARE(ScenePaletteMath::extract(rgb.pixels(), { .count = 12 }), colors); // reproducible
}

void TestScenePaletteMath::fallsBackToUnfilteredSamples()
{
    std::vector<std::array<int, 4>> pixels;
    for (int i = 0; i < 16; ++i) {
        pixels.push_back(i % 4 == 0 ? std::array { 0, 0, 0, 255 } : std::array { 255, 255, 255, 255 });
    }
    const Bitmap bitmap(4, 4, pixels);
    const auto colors = ScenePaletteMath::extract(bitmap.pixels(), {});
    QCOMPARE(colors.size(), std::size_t(2));
    QCOMPARE(colors[0].share, 0.75); // white, the larger cluster
    QCOMPARE(colors[1].share, 0.25);
    QVERIFY(colors[0].rgb.r > 0.99 && colors[1].rgb.r < 0.01);

    const Bitmap clear(2, 2, { { 9, 9, 9, 0 }, { 9, 9, 9, 100 }, { 9, 9, 9, 127 }, { 0, 0, 0, 0 } });
    QVERIFY(ScenePaletteMath::extract(clear.pixels(), {}).empty());
}

void TestScenePaletteMath::singleColourAndCounts()
{
    std::vector<std::array<int, 4>> orange(20, { 250, 140, 20, 255 });
    orange[3] = { 20, 120, 250, 255 };
    const Bitmap bitmap(5, 4, orange);
    const auto one = ScenePaletteMath::extract(
        Bitmap(5, 4, std::vector<std::array<int, 4>>(20, { 250, 140, 20, 255 })).pixels(), { .count = 5 });
    QCOMPARE(one.size(), std::size_t(1));
    QCOMPARE(one[0].share, 1.0);
    for (std::int64_t count : { 0, -3 }) {
        QCOMPARE(ScenePaletteMath::extract(bitmap.pixels(), { .count = count }).size(), std::size_t(1));
    }
    for (bool vivid : { true, false }) {
        const auto two = ScenePaletteMath::extract(bitmap.pixels(), { .count = 2, .preferVivid = vivid });
        QCOMPARE(two.size(), std::size_t(2));
        QCOMPARE(two[0].share, 0.95); // shares count samples, not weights
        const double sum
            = std::accumulate(two.begin(), two.end(), 0.0, [](double s, const auto &c) { return s + c.share; });
        QVERIFY(std::abs(sum - 1) < 1e-12);
    }
}

VRK_TEST_GUILESS_MAIN(TestScenePaletteMath)
#include "TestScenePaletteMath.moc"
