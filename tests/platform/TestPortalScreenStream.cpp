#include <array>
#include <limits>
#include <vector>

#include <QTest>

#include "platform/PortalScreenStream.h"

using namespace vantrelisk;

namespace
{

// A picture of `width` × `height` four-byte pixels in rows of `stride` bytes, each pixel's bytes given in memory
// order; the padding after each row is 0xEE, which no pixel holds.
std::vector<unsigned char> picture(int width, int height, int stride, std::array<unsigned char, 4> pixel)
{
    std::vector<unsigned char> bytes(std::size_t(stride) * std::size_t(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy(pixel.begin(), pixel.end(), bytes.begin() + std::ptrdiff_t(y) * stride + x * 4);
        }
    }
    return bytes;
}

}

// One screen-cast buffer turned into the small BGRA frame Screen Sync analyses, and every buffer whose sizes do
// not add up refused before a byte is read.
class TestPortalScreenStream final : public QObject
{
    Q_OBJECT

private slots:
    void convertsEachLayoutToBgra_data();
    void convertsEachLayoutToBgra();
    void averagesAreasAndKeepsTheAspect();
    void refusesSizesTheBufferCannotHold_data();
    void refusesSizesTheBufferCannotHold();
};

void TestPortalScreenStream::convertsEachLayoutToBgra_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("pixel"); // memory order
    QTest::addColumn<QByteArray>("bgr");
    QTest::newRow("BGRx") << int(PortalPixelFormat::bgrx) << QByteArray("\x10\x20\x30\x00", 4)
                          << QByteArray("\x10\x20\x30");
    QTest::newRow("BGRA") << int(PortalPixelFormat::bgra) << QByteArray("\x10\x20\x30\x80", 4)
                          << QByteArray("\x10\x20\x30");
    QTest::newRow("RGBx") << int(PortalPixelFormat::rgbx) << QByteArray("\x30\x20\x10\x00", 4)
                          << QByteArray("\x10\x20\x30");
    QTest::newRow("RGBA") << int(PortalPixelFormat::rgba) << QByteArray("\x30\x20\x10\xff", 4)
                          << QByteArray("\x10\x20\x30");
}

void TestPortalScreenStream::convertsEachLayoutToBgra()
{
    QFETCH(int, format);
    QFETCH(QByteArray, pixel);
    QFETCH(QByteArray, bgr);
    // Rows padded past their pixels, as compositors align them; the padding must never be read.
    const int width = 256;
    const int height = 144;
    const int stride = width * 4 + 64;
    const auto bytes = picture(width, height, stride,
        { std::uint8_t(pixel[0]), std::uint8_t(pixel[1]), std::uint8_t(pixel[2]), std::uint8_t(pixel[3]) });
    const auto frame = portalFrame(PortalPixelFormat(format), bytes.data(), bytes.size(), width, height, stride);
    QVERIFY(frame);
    QCOMPARE(frame->width, 128);
    QCOMPARE(frame->height, 72);
    for (std::size_t i = 0; i < frame->bgra.size(); i += 4) {
        QCOMPARE(frame->bgra[i], std::uint8_t(bgr[0]));
        QCOMPARE(frame->bgra[i + 1], std::uint8_t(bgr[1]));
        QCOMPARE(frame->bgra[i + 2], std::uint8_t(bgr[2]));
        QCOMPARE(frame->bgra[i + 3], std::uint8_t(255));
    }
}

void TestPortalScreenStream::averagesAreasAndKeepsTheAspect()
{
    // Left half black, right half white, on a 3440 × 1440 screen: 128 × 53, each half of the frame one tone.
    const int width = 3440;
    const int height = 1440;
    std::vector<unsigned char> bytes(std::size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        std::fill_n(bytes.begin() + (std::ptrdiff_t(y) * width + width / 2) * 4, width / 2 * 4, 0xFF);
    }
    const auto frame = portalFrame(PortalPixelFormat::bgrx, bytes.data(), bytes.size(), width, height, width * 4);
    QVERIFY(frame);
    QCOMPARE(frame->width, 128);
    QCOMPARE(frame->height, 53);
    QCOMPARE(frame->bgra[0], std::uint8_t(0));
    QCOMPARE(frame->bgra[std::size_t(127 * 4)], std::uint8_t(255));
    QCOMPARE(frame->bgra[std::size_t((52 * 128 + 63) * 4)], std::uint8_t(0));
    QCOMPARE(frame->bgra[std::size_t((52 * 128 + 64) * 4)], std::uint8_t(255));
}

void TestPortalScreenStream::refusesSizesTheBufferCannotHold_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("read");
    const qint64 exact = 63 * 400 + 100 * 4; // 64 rows of 400 bytes, the last without its padding
    QTest::newRow("last row without padding fits") << 100 << 64 << 400 << exact << true;
    QTest::newRow("one byte short") << 100 << 64 << 400 << exact - 1 << false;
    QTest::newRow("stride shorter than a row") << 100 << 64 << 396 << qint64(1 << 20) << false;
    QTest::newRow("negative stride") << 100 << 64 << -400 << qint64(1 << 20) << false;
    QTest::newRow("no width") << 0 << 64 << 400 << qint64(1 << 20) << false;
    QTest::newRow("negative height") << 100 << -1 << 400 << qint64(1 << 20) << false;
    // Sizes whose product would overflow a 32-bit count, over a small buffer.
    QTest::newRow("absurd size") << 1'000'000 << 1'000'000 << std::numeric_limits<int>::max() << qint64(1 << 20)
                                 << false;
    QTest::newRow("tall picture, huge stride")
        << 16 << 16384 << std::numeric_limits<int>::max() << qint64(1 << 20) << false;
}

void TestPortalScreenStream::refusesSizesTheBufferCannotHold()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);
    QFETCH(qint64, available);
    QFETCH(bool, read);
    // The buffer holds exactly `available` bytes, so a read past it shows under the address sanitiser.
    std::vector<unsigned char> bytes(std::size_t(available), 0x40);
    const auto frame = portalFrame(PortalPixelFormat::bgrx, bytes.data(), bytes.size(), width, height, stride);
    QCOMPARE(frame.has_value(), read);
}

QTEST_GUILESS_MAIN(TestPortalScreenStream)
#include "TestPortalScreenStream.moc"
