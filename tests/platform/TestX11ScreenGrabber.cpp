/*
 * Checks downscale() against a slow, plain reference, areaMeans(), on images of generated bytes.
 * The data rows pick sizes that stress different things: a large even reduction, uneven areas with
 * padded rows, enlargement and large sums. Both results must match byte for byte, so rounding and
 * area borders count as part of the contract.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include <QTest>

#include "platform/X11ScreenGrabber.h"

using namespace vantrelisk;

class TestX11ScreenGrabber final : public QObject
{
    Q_OBJECT

private slots:
    void downscaleAveragesEachArea_data();
    void downscaleAveragesEachArea();
};

namespace
{

// Each output pixel as the plain mean of its source rectangle, summed pixel by pixel.
std::vector<unsigned char> areaMeans(
    const std::vector<unsigned char> &bgra, int bytesPerRow, int sourceWidth, int sourceHeight, int width, int height)
{
    // The result is packed at width * 4 bytes per row, without the source's padding.
    std::vector<unsigned char> out(std::size_t(width * height * 4));
    for (int y = 0; y < height; ++y) {
        const int y0 = y * sourceHeight / height;
        // Neighbouring areas share a border, so a reduction leaves no gaps: 23 rows into 3 give 0
        // to 7, 7 to 15 and 15 to 23. When enlarging, 2 rows into 5 would give 0 to 0 first; the
        // y0 + 1 keeps one row in the area and the count above zero.
        const int y1 = std::max(y0 + 1, (y + 1) * sourceHeight / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * sourceWidth / width;
            const int x1 = std::max(x0 + 1, (x + 1) * sourceWidth / width);
            std::uint64_t sums[3] = {};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += bgra[std::size_t(sy * bytesPerRow + sx * 4 + c)];
                    }
                }
            }
            const auto count = std::uint64_t((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c) {
                // Integer division drops the fraction, so a mean of 99.9 is expected as 99.
                out[std::size_t((y * width + x) * 4 + c)] = std::uint8_t(sums[c] / count);
            }
            // Alpha is set to opaque whatever the source holds.
            out[std::size_t((y * width + x) * 4 + 3)] = 255;
        }
    }
    return out;
}

}

void TestX11ScreenGrabber::downscaleAveragesEachArea_data()
{
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<int>("padding"); // bytes after each row
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // With a floor of 240, one column of 300 rows sums to at least 72000, above the 65535 of 16
    // bits. Bytes drawn from 0 up would average near 127 and stay around 38000.
    QTest::addColumn<int>("darkest"); // bytes are drawn from darkest…255

    QTest::newRow("full HD to the capture size") << 1920 << 1080 << 0 << 128 << 72 << 0;
    QTest::newRow("uneven areas, padded rows") << 37 << 23 << 12 << 5 << 3 << 0;
    QTest::newRow("enlarged") << 3 << 2 << 0 << 8 << 5 << 0;
    // 300 bright rows in one area: more than 16-bit sums hold.
    QTest::newRow("tall bright areas") << 5 << 600 << 4 << 2 << 2 << 240;
}

void TestX11ScreenGrabber::downscaleAveragesEachArea()
{
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(int, padding);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, darkest);
    const int bytesPerRow = sourceWidth * 4 + padding;
    std::vector<unsigned char> bgra(std::size_t(bytesPerRow * sourceHeight));
    std::uint32_t state = 12345;
    // The fixed seed gives the same image on every run. Padding is filled as well, so a downscale
    // that read it as pixels would miss the expected means.
    for (unsigned char &byte : bgra) {
        state = state * 1664525u + 1013904223u;
        // Takes the top bits, since the low bits of such a generator repeat quickly. With darkest
        // 240 the remainder is 0 to 15, giving 240 to 255.
        byte = std::uint8_t(darkest + int(state >> 24) % (256 - darkest));
    }
    const ScreenFrame frame = downscale(bgra.data(), bytesPerRow, sourceWidth, sourceHeight, width, height);
    QCOMPARE(frame.width, width);
    QCOMPARE(frame.height, height);
    QCOMPARE(frame.bgra, areaMeans(bgra, bytesPerRow, sourceWidth, sourceHeight, width, height));
}

VRK_TEST_GUILESS_MAIN(TestX11ScreenGrabber)
#include "TestX11ScreenGrabber.moc"
