/*
 * Covers the way from a picture to its palette: loading from a path or from bytes, reducing the
 * picture to a small grid, taking samples from it and grouping them into colours with shares.
 * Pictures that can't be read give no image, and images without usable pixels give an empty
 * palette. Fixture files serve where the encoding matters, images built in memory where only size
 * or transparency does.
 */
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTest>

#include "features/scenes/ScenePaletteExtractor.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk;
using pellanor::RGB;

namespace
{

QString image(const char *name)
{
    return QStringLiteral(VRK_FIXTURES_DIR "/scenes/images/") + QString::fromLatin1(name);
}

// Each channel is compared on its own, and a difference equal to the tolerance still passes.
bool near(const RGB &a, const RGB &b, double tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}

class TestScenePaletteExtractor final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void loadsWithinBounds();
    void unreadableGivesNone();
    void extractsFixtures();
    void samplingGridFollowsThePicture();
};

void TestScenePaletteExtractor::loadsWithinBounds()
{
    // The JPEG is stored 4×2 (red left, blue right) and tagged to be shown turned a quarter clockwise.
    const auto upright = ScenePaletteExtractor::loadImage(image("rotated-exif.jpg"));
    QVERIFY(upright);
    QCOMPARE(upright->size(), QSize(2, 4));
    // Turned clockwise, the red left side becomes the top and the blue right side the bottom. JPEG
    // is lossy, hence limits and not exact colours.
    QVERIFY(upright->pixelColor(0, 0).red() > 200 && upright->pixelColor(0, 0).blue() < 60);
    QVERIFY(upright->pixelColor(1, 3).blue() > 200 && upright->pixelColor(1, 3).red() < 60);

    QImage large(3000, 1000, QImage::Format_RGB32);
    large.fill(QColor(10, 120, 240));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(large.save(&buffer, "JPEG"));
    const auto fitted = ScenePaletteExtractor::loadImage(bytes);
    QVERIFY(fitted);
    // The longer side is brought down to 1200, a factor of 0.4, and the shorter one follows from
    // 1000 to 400.
    QCOMPARE(fitted->size(), QSize(1200, 400));
    QFile small(image("rgb-3x1.png"));
    QVERIFY(small.open(QIODevice::ReadOnly));
    QCOMPARE(ScenePaletteExtractor::loadImage(small.readAll())->size(), QSize(3, 1)); // never enlarged
}

void TestScenePaletteExtractor::unreadableGivesNone()
{
    QVERIFY(!ScenePaletteExtractor::loadImage(image("not-an-image.png")));
    QVERIFY(!ScenePaletteExtractor::loadImage(image("no-such-file.png")));
    QVERIFY(!ScenePaletteExtractor::loadImage(QByteArray("GIF89a but not really")));
    // A header that claims more pixels than the allocation limit allows decodes to nothing.
    QByteArray huge = QByteArrayLiteral("P6\n60000 60000\n255\n");
    huge.append(QByteArray(64, '\x7f'));
    QVERIFY(!ScenePaletteExtractor::loadImage(huge));
    QVERIFY(ScenePaletteExtractor::extract(QImage(), {}).empty());
}

void TestScenePaletteExtractor::extractsFixtures()
{
    QVERIFY(ScenePaletteExtractor::extract(*ScenePaletteExtractor::loadImage(image("transparent.png")), {}).empty());

    const auto primaries
        = ScenePaletteExtractor::extract(*ScenePaletteExtractor::loadImage(image("rgb-3x1.png")), { .count = 12 });
    // The count is an upper limit: twelve were asked for, but the picture has three colours.
    QCOMPARE(primaries.size(), std::size_t(3));
    QVERIFY(near(primaries[0].rgb, { 0, 1, 0 }, 1e-3)); // green is the first centre seeded
    QVERIFY(near(primaries[1].rgb, { 0, 0, 1 }, 1e-3));
    QVERIFY(near(primaries[2].rgb, { 1, 0, 0 }, 1e-3));
    // Three pixels, one for each colour, so each holds a third.
    QCOMPARE(primaries[2].share, 1.0 / 3);

    const auto blackWhite
        = ScenePaletteExtractor::extract(*ScenePaletteExtractor::loadImage(image("black-white.png")), {});
    QCOMPARE(blackWhite.size(), std::size_t(2)); // extremes sampled again without the filter
    QCOMPARE(blackWhite[0].share + blackWhite[1].share, 1.0);

    const auto single
        = ScenePaletteExtractor::extract(*ScenePaletteExtractor::loadImage(image("one-colour.png")), { .count = 5 });
    QCOMPARE(single.size(), std::size_t(1));
    QCOMPARE(single[0].share, 1.0);
    // The expected channels are 8-bit values divided by 255, as RGB here runs from 0 to 1.
    QVERIFY(near(single[0].rgb, { 240 / 255.0, 130 / 255.0, 20 / 255.0 }, 1e-3));
}

void TestScenePaletteExtractor::samplingGridFollowsThePicture()
{
    QImage photo(1200, 900, QImage::Format_ARGB32);
    photo.fill(QColor(200, 40, 90));
    const QImage bitmap = ScenePaletteExtractor::sampleBitmap(photo);
    // The longer side goes down to 96, a factor of 0.08, and 900 becomes 72, so the shape is kept.
    // All 6912 grid points then count as samples.
    QCOMPARE(bitmap.size(), QSize(96, 72));
    QCOMPARE(bitmap.format(), QImage::Format_RGBA8888_Premultiplied);
    QCOMPARE(ScenePaletteExtractor::samples(photo, true).size(), std::size_t(96 * 72));
    QImage halfClear(10, 10, QImage::Format_ARGB32);
    halfClear.fill(Qt::transparent);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            halfClear.setPixelColor(x, y, QColor(200, 40, 90));
        }
    }
    // Five opaque rows of ten give 50. The clear half is left out even with the filter off, and
    // the small picture isn't enlarged to fill the grid.
    QCOMPARE(ScenePaletteExtractor::samples(halfClear, false).size(), std::size_t(50));
}

VRK_TEST_GUILESS_MAIN(TestScenePaletteExtractor)
#include "TestScenePaletteExtractor.moc"
