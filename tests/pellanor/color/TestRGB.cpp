/*
 * Checks colour conversions between hex text, RGB and HSV, plus channel arithmetic, equality and
 * hashing for RGB, XY and Gamut. Each _data method fills a table, and Qt Test calls the method of
 * the same name once per row, which fetches the columns by name. Expected values are written as
 * the sums that lead to them, such as 128.0 / 255, since the table comparisons go through
 * vrktest::exact. Only results that gather rounding errors are compared with a stated tolerance.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <QTest>

#include "support/ColorCompare.h"
#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "support/DrainPostedEvents.h"

using pellanor::Gamut;
using pellanor::HSV;
using pellanor::RGB;
using pellanor::XY;

// Lets the optional travel as a column of Qt Test's table; an empty one means the text must be
// refused.
Q_DECLARE_METATYPE(std::optional<RGB>)

using namespace Qt::StringLiterals;

namespace
{
constexpr double rgbNotNumber = std::numeric_limits<double>::quiet_NaN();
constexpr double rgbInfinity = std::numeric_limits<double>::infinity();
}

class TestRGB final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and, for table-driven ones, after each row.
    void cleanup() { testsupport::drainPostedEvents(); }
    void fromHex_data();
    void fromHex();
    void hex_data();
    void hex();
    void hsv_data();
    void hsv();
    void fromHSV_data();
    void fromHSV();
    void hsvRoundTrip();
    void channelArithmetic();
    void equalityAndHashing();
};

void TestRGB::fromHex_data()
{
    QTest::addColumn<QByteArray>("text"); // UTF-8
    QTest::addColumn<std::optional<RGB>>("expected");
    // 0x80 is 128, so green is 128/255 and not 0.5.
    const RGB orange { 1, 128.0 / 255, 0 };
    QTest::newRow("space before, tab after") << QByteArray(" #ff8000\t") << std::optional(orange);
    QTest::newRow("upper case, no #") << QByteArray("FF8000") << std::optional(orange);
    QTest::newRow("no-break and ideographic spaces are trimmed")
        << QByteArray("\xC2\xA0#ff8000\xE3\x80\x80") << std::optional(orange);
    QTest::newRow("line break is not trimmed") << QByteArray("ff8000\n") << std::optional<RGB>();
    QTest::newRow("line separator is not trimmed") << QByteArray("ff8000\xE2\x80\xA8") << std::optional<RGB>();
    QTest::newRow("three digits") << QByteArray("#f80") << std::optional<RGB>();
    QTest::newRow("two #") << QByteArray("##ff8000") << std::optional<RGB>();
    QTest::newRow("seven digits") << QByteArray("ff80001") << std::optional<RGB>();
    QTest::newRow("not a hex digit") << QByteArray("ff800g") << std::optional<RGB>();
    QTest::newRow("inner space") << QByteArray("ff 800") << std::optional<RGB>();
    // A sign may take the place of the first digit: the rest is read as 0x0A0B0, which is 00 A0
    // B0, so the channels are 0, 160 and 176.
    QTest::newRow("plus and five digits") << QByteArray("+0A0B0") << std::optional(RGB { 0, 160.0 / 255, 176.0 / 255 });
    QTest::newRow("minus before zeros") << QByteArray("-00000") << std::optional(RGB::black);
    // A minus passes only while the number is zero, as in the row above; -1 has no colour.
    QTest::newRow("minus before a value") << QByteArray("-00001") << std::optional<RGB>();
    QTest::newRow("sign alone in the middle") << QByteArray("00+000") << std::optional<RGB>();
    QTest::newRow("two signs") << QByteArray("+-0000") << std::optional<RGB>();
    QTest::newRow("empty") << QByteArray("") << std::optional<RGB>();
    QTest::newRow("only spaces") << QByteArray("   ") << std::optional<RGB>();
    QTest::newRow("invalid UTF-8 at the end") << QByteArray("ff8000\xFF") << std::optional<RGB>();
    // Six characters but eighteen bytes: digits outside ASCII do not count as hex digits.
    QTest::newRow("full-width digits") << QByteArray(
        "\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90")
                                       << std::optional<RGB>();
    QTest::newRow("white") << QByteArray("#FFFFFF") << std::optional(RGB::white);
}

void TestRGB::fromHex()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<RGB>, expected);
    // The view borrows the bytes of text, which stays alive until the method returns. Passing the
    // size keeps the parser from relying on a closing zero byte.
    const auto actual = RGB::fromHex(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(vrktest::exact(actual), vrktest::exact(expected));
}

void TestRGB::hex_data()
{
    QTest::addColumn<RGB>("colour");
    QTest::addColumn<QString>("expected");
    // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex. Channels outside 0 to 1 end at 00
    // or FF instead of wrapping round.
    QTest::newRow("halves round up, channels clamped") << RGB { 0.5, 1.2, -0.1 } << u"#80FF00"_s;
    // 0.002 * 255 is 0.51 and gives 01; 0.998 * 255 is 254.49 and gives FE. Cutting off the
    // fraction would turn the first into 00.
    QTest::newRow("near the ends") << RGB { 0.002, 0.998, 1 } << u"#01FEFF"_s;
    // NaN has to be caught before the conversion to an integer, which C++ leaves undefined for it.
    // It reads as 0, while the infinities clamp to the ends.
    QTest::newRow("not numbers") << RGB { rgbNotNumber, rgbInfinity, -rgbInfinity } << u"#00FF00"_s;
    QTest::newRow("read back from hex") << *RGB::fromHex("1a2b3c") << u"#1A2B3C"_s;
}

void TestRGB::hex()
{
    QFETCH(RGB, colour);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(colour.hex()), expected);
}

// Hue is a fraction of a full turn, so the primaries lie at 0, 2/6 and 4/6. Greys have no hue, and
// black would also divide by a zero maximum; both report 0 for hue and saturation.
void TestRGB::hsv_data()
{
    QTest::addColumn<RGB>("colour");
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("v");
    QTest::newRow("white") << RGB::white << 0.0 << 0.0 << 1.0;
    QTest::newRow("black") << RGB::black << 0.0 << 0.0 << 0.0;
    QTest::newRow("blue") << RGB { 0, 0, 1 } << 4.0 / 6 << 1.0 << 1.0;
    // Red is largest, so the hue is (0 - 0.5) / 1 = -0.5 sixths, or -1/12 of a turn; adding a
    // whole turn gives 11/12.
    QTest::newRow("negative remainder wraps") << RGB { 1, 0, 0.5 } << 1 - 1.0 / 12 << 1.0 << 1.0;
    QTest::newRow("green, half saturated") << RGB { 0.25, 0.5, 0.25 } << 2.0 / 6 << 0.5 << 0.5;
}

void TestRGB::hsv()
{
    QFETCH(RGB, colour);
    QFETCH(double, h);
    QFETCH(double, s);
    QFETCH(double, v);
    const HSV actual = colour.hsv();
    QCOMPARE(vrktest::exact(actual.h), vrktest::exact(h));
    QCOMPARE(vrktest::exact(actual.s), vrktest::exact(s));
    QCOMPARE(vrktest::exact(actual.v), vrktest::exact(v));
}

void TestRGB::fromHSV_data()
{
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("v");
    QTest::addColumn<RGB>("expected");
    QTest::newRow("red") << 0.0 << 1.0 << 1.0 << RGB { 1, 0, 0 };
    // 0.25 * 6 is 1.5: sector 1 with fraction 0.5, where green is full and red has fallen to 1 -
    // 0.5.
    QTest::newRow("sector 1") << 0.25 << 1.0 << 1.0 << RGB { 0.5, 1, 0 };
    QTest::newRow("only the fraction of the hue counts") << 1.25 << 1.0 << 1.0 << RGB { 0.5, 1, 0 };
    // -0.25 has the fraction 0.75, and 0.75 * 6 is 4.5: in sector 4 blue is full and red has risen
    // to 0.5.
    QTest::newRow("negative hue wraps to sector 4") << -0.25 << 1.0 << 1.0 << RGB { 0.5, 0, 1 };
    QTest::newRow("cyan") << 0.5 << 1.0 << 1.0 << RGB { 0, 1, 1 };
    QTest::newRow("sector 5") << 0.875 << 1.0 << 1.0 << RGB { 1, 0, 0.75 };
    // The fraction of a tiny negative hue rounds up to 1, i.e. to sector 6, which is sector 0.
    QTest::newRow("tiny negative hue is red") << -1e-20 << 1.0 << 1.0 << RGB { 1, 0, 0 };
    // The low channels are v * (1 - s) = 2 * (1 - 2) = -2, passed on as they are; clamping is left
    // to hex().
    QTest::newRow("saturation and value unclamped") << 0.0 << 2.0 << 2.0 << RGB { 2, -2, -2 };
    QTest::newRow("hue not a number reads as red") << rgbNotNumber << 1.0 << 0.5 << RGB { 0.5, 0, 0 };
    QTest::newRow("infinite hue reads as red") << rgbInfinity << 1.0 << 1.0 << RGB { 1, 0, 0 };
}

void TestRGB::fromHSV()
{
    QFETCH(double, h);
    QFETCH(double, s);
    QFETCH(double, v);
    QFETCH(RGB, expected);
    QCOMPARE(vrktest::exact(RGB::fromHSV(h, s, v)), vrktest::exact(expected));
}

void TestRGB::hsvRoundTrip()
{
    // The colours have red, green and blue as the largest channel in turn; the last has more blue
    // than green under red, so its hue wraps. The divisions and products round, hence the
    // tolerance.
    for (const RGB colour :
        { RGB { 0.9, 0.3, 0.1 }, RGB { 0.2, 0.7, 0.4 }, RGB { 0.3, 0.1, 0.8 }, RGB { 0.6, 0.2, 0.5 } }) {
        const HSV hsv = colour.hsv();
        const RGB back = RGB::fromHSV(hsv.h, hsv.s, hsv.v);
        COLOR_COMPARE_NEAR(back.r, colour.r, 1e-12);
        COLOR_COMPARE_NEAR(back.g, colour.g, 1e-12);
        COLOR_COMPARE_NEAR(back.b, colour.b, 1e-12);
    }
}

void TestRGB::channelArithmetic()
{
    const RGB colour { 0.2, 0.8, 0.4 };
    QCOMPARE(colour.maxComponent(), 0.8);
    QCOMPARE(vrktest::exact(colour.scaled(2)), vrktest::exact(RGB { 0.4, 1.6, 0.8 }));
    QCOMPARE(vrktest::exact(colour.mixed(RGB::white, 0)), vrktest::exact(colour));
    QCOMPARE(vrktest::exact(colour.mixed(RGB::white, 1)), vrktest::exact(RGB::white));
    // The weight is not clamped: 2 goes past black by the same distance, 0.2 + (0 - 0.2) * 2 =
    // -0.2.
    QCOMPARE(vrktest::exact(colour.mixed(RGB::black, 2)), vrktest::exact(RGB { -0.2, -0.8, -0.4 }));
    // The parentheses round the braces keep their commas from splitting the macro's arguments.
    QCOMPARE(RGB({ 1, 0, 0 }).luminance(), 0.2126);
    QCOMPARE(RGB({ 0, 0, 1 }).luminance(), 0.0722);
    // The three weights add up to 1, but their floating-point sum may miss it by a last bit.
    COLOR_COMPARE_NEAR(RGB::white.luminance(), 1.0, 1e-15);
}

void TestRGB::equalityAndHashing()
{
    // 0 and -0 are equal and must hash alike; a NaN field makes a value unequal even to itself.
    QVERIFY((RGB { 0, 0.5, 1 } == RGB { -0.0, 0.5, 1 }));
    QCOMPARE(std::hash<RGB> {}(RGB { 0, 0.5, 1 }), std::hash<RGB> {}(RGB { -0.0, 0.5, 1 }));
    QCOMPARE(std::hash<XY> {}(XY { 0, 0.3 }), std::hash<XY> {}(XY { -0.0, 0.3 }));
    const Gamut zero { .red = { 0, 0 }, .green = { 0, 1 }, .blue = { 1, 0 } };
    const Gamut negativeZero { .red = { -0.0, -0.0 }, .green = { -0.0, 1 }, .blue = { 1, -0.0 } };
    QVERIFY(zero == negativeZero);
    // Unordered containers need equal keys to have equal hashes. Hashing the raw bits would break
    // this, because -0.0 differs from 0 in its sign bit.
    QCOMPARE(std::hash<Gamut> {}(zero), std::hash<Gamut> {}(negativeZero));

    const RGB notANumber { rgbNotNumber, 0, 0 };
    const XY notAPoint { 0.3, rgbNotNumber };
    // Comparing an object with itself also catches an equality that takes a shortcut through
    // addresses or bytes, which would call it equal.
    QVERIFY(!(notANumber == notANumber));
    QVERIFY(!(notAPoint == notAPoint));
}

VRK_TEST_GUILESS_MAIN(TestRGB)
#include "TestRGB.moc"
