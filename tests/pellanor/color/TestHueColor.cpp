/*
 * Checks the colour conversions between RGB, xy, kelvin and mirek, and the gamut geometry, against
 * fixed numbers. Most tests are tables: a _data function fills the rows and the function of the
 * same name fetches one row per run. Results that must not change by a single bit are compared
 * through vrktest::exact, the others within a tolerance. The global allocation functions are
 * replaced for the whole program so that the last test can read a counter before and after a run
 * of conversions.
 */
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>

#include <QTest>

#include "support/ColorCompare.h"
#include "pellanor/color/HueColor.h"
#include "support/DrainPostedEvents.h"

using pellanor::Gamut;
using pellanor::RGB;
using pellanor::XY;
using pellanor::XYBrightness;
namespace HueColor = pellanor::HueColor;

// addColumn and QFETCH identify a column's type through Qt's meta-type system. The macro
// specialises a template of the global namespace, so these lines must stay outside any other
// namespace.
Q_DECLARE_METATYPE(RGB)
Q_DECLARE_METATYPE(XY)
Q_DECLARE_METATYPE(Gamut)
Q_DECLARE_METATYPE(std::optional<QString>)

// Counts allocations so that a test can show that the per-frame conversions make none.
namespace
{
// Atomic because any thread of the program may allocate. Relaxed order is enough, since the number
// guards no other data.
std::atomic<long> allocations { 0 };
}

void *operator new(std::size_t size)
{
    // Array new is counted too, as its default version calls this function. Memory taken with
    // malloc directly is not.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, while operator new has to return a usable pointer even for size
    // 0, so one byte is requested instead.
    if (void *memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    // The compiler may pick this sized form by itself; free() does not need the size.
    std::free(memory);
}

// The whole non-array family is replaced, so no block from another allocator (a sanitizer's nothrow new, which
// std::stable_sort uses in other tests of this program) reaches the free() above.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Unlike the throwing form, failure is reported by returning null, as callers of nothrow new
    // expect.
    return std::malloc(size ? size : 1);
}

void operator delete(void *memory, const std::nothrow_t &) noexcept
{
    // Called when a constructor throws inside a nothrow new expression. An ordinary delete uses
    // the forms above.
    std::free(memory);
}

namespace
{
constexpr double notNumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The white point that xy() must return for black, where the colour itself gives no direction.
constexpr XY d65 { .x = 0.3127, .y = 0.329 };
// A right triangle with exact edges, so that clamped points have exact expected values.
constexpr Gamut unitGamut { .red = { 1, 0 }, .green = { 0, 1 }, .blue = { 0, 0 } };
}

class TestHueColor final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void gamutByName_data();
    void gamutByName();
    void xyFromRGB_data();
    void xyFromRGB();
    void rgbFromXY();
    void rgbFromXYRoundTrip();
    void rgbFromKelvin();
    void xyFromKelvin_data();
    void xyFromKelvin();
    void kelvinFromXY();
    void mirekAndKelvin_data();
    void mirekAndKelvin();
    void isInside_data();
    void isInside();
    void clamp_data();
    void clamp();
    void closestPointEdges();
    void lerp();
    void conversionsAllocateNothing();
};

void TestHueColor::gamutByName_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<Gamut>("expected");
    QTest::newRow("A") << std::optional(QStringLiteral("A")) << HueColor::gamutA;
    QTest::newRow("B") << std::optional(QStringLiteral("B")) << HueColor::gamutB;
    QTest::newRow("C") << std::optional(QStringLiteral("C")) << HueColor::gamutC;
    // Names match exactly, including case and spaces. Whatever is not A or B falls back to gamut
    // C.
    QTest::newRow("lower case a") << std::optional(QStringLiteral("a")) << HueColor::gamutC;
    // A name that is present but empty; the last row has no name at all. Both must lead to C.
    QTest::newRow("empty") << std::optional(QString()) << HueColor::gamutC;
    QTest::newRow("A with a space") << std::optional(QStringLiteral("A ")) << HueColor::gamutC;
    QTest::newRow("no name") << std::optional<QString>() << HueColor::gamutC;
}

void TestHueColor::gamutByName()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(Gamut, expected);
    // Declared outside the branch because `given` is a view into it and is still read in the call
    // below.
    std::string utf8;
    std::optional<std::string_view> given;
    if (name) {
        utf8 = name->toStdString();
        given = utf8;
    }
    QVERIFY(HueColor::gamut(given) == expected);
}

void TestHueColor::xyFromRGB_data()
{
    QTest::addColumn<RGB>("colour");
    QTest::addColumn<XY>("expectedXY");
    QTest::addColumn<double>("expectedBrightness");
    QTest::addColumn<double>("tolerance"); // 0: exact
    // Black adds up to 0, so dividing by the sum would give not-a-number; the white point with
    // brightness 0 is expected instead. Channels that are negative or not a number must end up in
    // the same place.
    QTest::newRow("black is the white point, dark") << RGB::black << d65 << 0.0 << 0.0;
    QTest::newRow("channels below 0 and not numbers count as 0")
        << RGB { -1, notNumber, -infinity } << d65 << 0.0 << 0.0;
    // The rows with tolerance 1e-6 check the meaning of the result, while the golden rows below
    // pin every bit. Reordering the floating-point operations can break the golden rows alone.
    QTest::newRow("white") << RGB::white << XY { 0.322727, 0.329023 } << 0.999999 << 1e-6;
    QTest::newRow("red") << RGB { 1, 0, 0 } << XY { 0.700606, 0.299301 } << 0.283881 << 1e-6;
    // Goldens evaluated from the formulas in the stated order.
    QTest::newRow("white, golden") << RGB::white << XY { 0.32272672086556803, 0.32902290955907926 }
                                   << 0.9999990000000001 << 0.0;
    QTest::newRow("red, golden") << RGB { 1, 0, 0 } << XY { 0.7006062331309042, 0.2993009868421053 } << 0.283881 << 0.0;
}

void TestHueColor::xyFromRGB()
{
    QFETCH(RGB, colour);
    QFETCH(XY, expectedXY);
    QFETCH(double, expectedBrightness);
    QFETCH(double, tolerance);
    const XYBrightness actual = HueColor::xy(colour);
    if (tolerance == 0) {
        // QCOMPARE treats doubles that are nearly equal as equal. exact() turns the values into
        // strings, so a difference in the last bit counts and is visible in the failure message.
        QCOMPARE(vrktest::exact(actual.xy), vrktest::exact(expectedXY));
        QCOMPARE(vrktest::exact(actual.brightness), vrktest::exact(expectedBrightness));
    } else {
        COLOR_COMPARE_NEAR(actual.xy.x, expectedXY.x, tolerance);
        COLOR_COMPARE_NEAR(actual.xy.y, expectedXY.y, tolerance);
        COLOR_COMPARE_NEAR(actual.brightness, expectedBrightness, tolerance);
    }
}

void TestHueColor::rgbFromXY()
{
    // Normalising scales the colour until its largest channel is exactly 1, here blue. Red and
    // green keep their ratio to it.
    const RGB normalized = HueColor::rgb(d65, 1, true);
    COLOR_COMPARE_NEAR(normalized.r, 0.961628, 1e-6);
    COLOR_COMPARE_NEAR(normalized.g, 0.997094, 1e-6);
    QCOMPARE(vrktest::exact(normalized.b), vrktest::exact(1.0));

    // Without normalising, blue falls just short of 1 and the channels keep their proportions.
    const RGB encoded = HueColor::rgb(d65, 1, false);
    QVERIFY(encoded.b < 1);
    COLOR_COMPARE_NEAR(encoded.b, 1.0, 1e-15);
    COLOR_COMPARE_NEAR(encoded.r, 0.961628, 1e-6);
    COLOR_COMPARE_NEAR(encoded.g, 0.997094, 1e-6);

    // At brightness 0 the largest channel is 0 as well, so normalising must not divide by it.
    QCOMPARE(vrktest::exact(HueColor::rgb(d65, 0, true)), vrktest::exact(RGB::black));
    QCOMPARE(vrktest::exact(HueColor::rgb(d65, 0, false)), vrktest::exact(RGB::black));

    // y at or below 0.0001 must not divide by zero, and negative channels are floored at 0.
    for (const XY point : { XY { 0.5, 0 }, XY { 0.2, -0.3 }, XY { 0, 1 }, XY { 0.9, 0.9 } }) {
        for (const bool normalize : { false, true }) {
            const RGB c = HueColor::rgb(point, 1, normalize);
            for (const double channel : { c.r, c.g, c.b }) {
                // The upper limit is the next double above 1, which leaves room for one rounding
                // step. A channel that is not a number fails both comparisons and so the check.
                QVERIFY2(channel >= 0 && channel <= 1.0000000000000002, qPrintable(vrktest::exact(c)));
            }
        }
    }
}

void TestHueColor::rgbFromXYRoundTrip()
{
    // The two matrices are each other's inverse to six digits, so a colour comes back to within that.
    for (const RGB colour : { RGB { 1, 0.5, 0.2 }, RGB { 0.1, 0.6, 0.9 }, RGB { 0.3, 0.3, 0.3 }, RGB { 0, 0, 1 } }) {
        const XYBrightness xy = HueColor::xy(colour);
        // Normalising is off because it would lose the level: the grey 0.3, 0.3, 0.3 would come
        // back with its largest channel at 1.
        const RGB back = HueColor::rgb(xy.xy, xy.brightness, false);
        COLOR_COMPARE_NEAR(back.r, colour.r, 1e-5);
        COLOR_COMPARE_NEAR(back.g, colour.g, 1e-5);
        COLOR_COMPARE_NEAR(back.b, colour.b, 1e-5);
    }
}

void TestHueColor::rgbFromKelvin()
{
    const RGB at6600 = HueColor::rgbFromKelvin(6600); // t exactly 66: the low branch
    QCOMPARE(at6600.r, 1.0);
    QCOMPARE(at6600.g, 1.0);
    COLOR_COMPARE_NEAR(at6600.b, 0.990344, 1e-6);

    // The first value tested past the boundary at 6600: blue is now full and red and green have
    // dropped below 1, the reverse of the case above.
    const RGB at6700 = HueColor::rgbFromKelvin(6700);
    QCOMPARE(at6700.b, 1.0);
    QVERIFY(at6700.r < 1 && at6700.g < 1);

    // Blue is still 0 at 1900 K and has risen above 0 by 2000 K, as the candle check shows.
    QCOMPARE(HueColor::rgbFromKelvin(1900).b, 0.0);
    QCOMPARE(vrktest::exact(HueColor::rgbFromKelvin(0)), vrktest::exact(RGB { 1, 0, 0 }));

    const RGB candle = HueColor::rgbFromKelvin(2000);
    QVERIFY(candle.r == 1 && candle.g > candle.b && candle.b > 0);

    // Mirek of 0 or less counts as 1, which is 1'000'000 K, so there is no division by zero and no
    // negative temperature.
    QCOMPARE(vrktest::exact(HueColor::rgbFromMirek(0)), vrktest::exact(HueColor::rgbFromKelvin(1'000'000)));
    QCOMPARE(vrktest::exact(HueColor::rgbFromMirek(-7)), vrktest::exact(HueColor::rgbFromKelvin(1'000'000)));
    // The temperature in between is not rounded: 1'000'000 / 370 is about 2702.7 K. The decimal
    // point in the literal matters, as integer division would give 2702.
    QCOMPARE(
        vrktest::exact(HueColor::rgbFromMirek(370)), vrktest::exact(HueColor::rgbFromKelvin(1'000'000.0 / 370)));
}

void TestHueColor::xyFromKelvin_data()
{
    QTest::addColumn<double>("kelvin");
    QTest::addColumn<XY>("expected");
    // Goldens evaluated from the formulas in the stated order; the rows at 2222/2223 and 4000/4001 catch a
    // boundary that moved to the wrong side.
    QTest::newRow("below the range is 1667") << 1000.0 << XY { 0.5646383046146513, 0.40288714347586374 };
    QTest::newRow("1667") << 1667.0 << XY { 0.5646383046146513, 0.40288714347586374 };
    QTest::newRow("2222: low y row") << 2222.0 << XY { 0.5031875330377639, 0.415250933113849 };
    QTest::newRow("2223: middle y row") << 2223.0 << XY { 0.5030852618667075, 0.41525773237079644 };
    QTest::newRow("2700") << 2700.0 << XY { 0.4593139523446629, 0.41066024937841794 };
    QTest::newRow("4000: low x, middle y row") << 4000.0 << XY { 0.38052828281249995, 0.3767335309611144 };
    QTest::newRow("4001: high formulas") << 4001.0 << XY { 0.38041539591696727, 0.37665786852887717 };
    QTest::newRow("6500") << 6500.0 << XY { 0.3134941075102412, 0.32366253911989207 };
    QTest::newRow("25000") << 25000.0 << XY { 0.2524729944384, 0.2522547912436536 };
    QTest::newRow("above the range is 25000") << 30000.0 << XY { 0.2524729944384, 0.2522547912436536 };
    QTest::newRow("infinity is 25000") << infinity << XY { 0.2524729944384, 0.2522547912436536 };
}

void TestHueColor::xyFromKelvin()
{
    QFETCH(double, kelvin);
    QFETCH(XY, expected);
    QCOMPARE(vrktest::exact(HueColor::xyFromKelvin(kelvin)), vrktest::exact(expected));
}

void TestHueColor::kelvinFromXY()
{
    // The first check states the value in readable form, the second pins its bits.
    COLOR_COMPARE_NEAR(HueColor::kelvinFromXY(d65), 6505.08, 0.005);
    QCOMPARE(vrktest::exact(HueColor::kelvinFromXY(d65)), vrktest::exact(6505.080591307478));
    // McCamy's formula is the inverse of the locus near daylight.
    COLOR_COMPARE_NEAR(HueColor::kelvinFromXY(HueColor::xyFromKelvin(4500)), 4500.0, 10.0);
    // The formula divides by 0.1858 - y, so this y makes the divisor 0. The result is left
    // non-finite for the caller to notice rather than replaced by a made-up temperature.
    QVERIFY(!std::isfinite(HueColor::kelvinFromXY({ 0.3, 0.1858 })));
}

void TestHueColor::mirekAndKelvin_data()
{
    QTest::addColumn<bool>("toMirek"); // else kelvin from mirek
    QTest::addColumn<double>("given");
    QTest::addColumn<qint64>("expected");
    // 1'000'000 / 6500 is 153.85 and rounds to 154; 1'000'000 / 2700 is 370.37 and rounds to 370.
    QTest::newRow("6500 K") << true << 6500.0 << qint64(154);
    QTest::newRow("2700 K") << true << 2700.0 << qint64(370);
    // The input works out at 3200 K, and 1'000'000 / 3200 is exactly 312.5. Rounding half to even
    // would give 312 instead of 313.
    QTest::newRow("half rounds away from zero") << true << 1'000'000.0 / 312.5 << qint64(313);
    // Kelvin below 1, and not-a-number with it, is raised to 1, giving the largest possible result
    // of 1'000'000. At the other end, infinite and huge temperatures round to 0.
    QTest::newRow("0 K") << true << 0.0 << qint64(1'000'000);
    QTest::newRow("negative kelvin") << true << -3000.0 << qint64(1'000'000);
    QTest::newRow("infinite kelvin") << true << infinity << qint64(0);
    QTest::newRow("kelvin not a number is floored too") << true << notNumber << qint64(1'000'000);
    QTest::newRow("huge kelvin") << true << 1e300 << qint64(0);
    QTest::newRow("153 mirek") << false << 153.0 << qint64(6536);
    QTest::newRow("500 mirek") << false << 500.0 << qint64(2000);
    QTest::newRow("0 mirek") << false << 0.0 << qint64(1'000'000);
    QTest::newRow("-5 mirek") << false << -5.0 << qint64(1'000'000);
}

void TestHueColor::mirekAndKelvin()
{
    QFETCH(bool, toMirek);
    QFETCH(double, given);
    QFETCH(qint64, expected);
    // kelvinFromMirek takes a whole number. The infinite and not-a-number rows have toMirek set
    // and so never reach this cast, which would be undefined for them.
    const std::int64_t actual
        = toMirek ? HueColor::mirekFromKelvin(given) : HueColor::kelvinFromMirek(static_cast<std::int64_t>(given));
    QCOMPARE(qint64(actual), expected);
}

void TestHueColor::isInside_data()
{
    QTest::addColumn<XY>("point");
    QTest::addColumn<Gamut>("gamut");
    QTest::addColumn<bool>("inside");
    for (const auto &[name, gamut] : { std::pair { "A", HueColor::gamutA }, std::pair { "B", HueColor::gamutB },
             std::pair { "C", HueColor::gamutC } }) {
        // The border belongs to the gamut, so a corner must count as inside despite rounding in
        // the edge tests.
        QTest::addRow("red corner of %s", name) << gamut.red << gamut << true;
        QTest::addRow("green corner of %s", name) << gamut.green << gamut << true;
        QTest::addRow("blue corner of %s", name) << gamut.blue << gamut << true;
        const XY centroid { (gamut.red.x + gamut.green.x + gamut.blue.x) / 3,
            (gamut.red.y + gamut.green.y + gamut.blue.y) / 3 };
        QTest::addRow("centroid of %s", name) << centroid << gamut << true;
    }
    // Swapping red and blue turns the corners from anticlockwise to clockwise. That flips the sign
    // of every edge test, so isInside may not assume one direction.
    const Gamut reversed { .red = unitGamut.blue, .green = unitGamut.green, .blue = unitGamut.red };
    QTest::newRow("inside, corners the other way round") << XY { 0.25, 0.25 } << reversed << true;
    QTest::newRow("outside, corners the other way round") << XY { 0.75, 0.75 } << reversed << false;
    // The long edge runs from (1, 0) to (0, 1), where x + y is 1. This point lies on it, and the
    // next row exceeds the sum by 0.0000001.
    QTest::newRow("on the long edge") << XY { 0.5, 0.5 } << unitGamut << true;
    QTest::newRow("beyond the long edge") << XY { 0.5, 0.5000001 } << unitGamut << false;
    // The point lies on the line through blue and red, so that edge alone cannot reject it; the
    // others have to.
    QTest::newRow("past a corner on an edge's line") << XY { 1.5, 0 } << unitGamut << false;
    QTest::newRow("deep red outside C") << XY { 0.8, 0.1 } << HueColor::gamutC << false;
    QTest::newRow("green of C outside B") << HueColor::gamutC.green << HueColor::gamutB << false;
    QTest::newRow("white point just outside B") << d65 << HueColor::gamutB << false;
    QTest::newRow("white point inside C") << d65 << HueColor::gamutC << true;
}

void TestHueColor::isInside()
{
    QFETCH(XY, point);
    QFETCH(Gamut, gamut);
    QFETCH(bool, inside);
    QCOMPARE(HueColor::isInside(point, gamut), inside);
}

void TestHueColor::clamp_data()
{
    QTest::addColumn<XY>("point");
    QTest::addColumn<Gamut>("gamut");
    QTest::addColumn<XY>("expected");
    // A point that is already inside, or on a corner, must come back bit for bit and not be
    // recomputed from an edge.
    QTest::newRow("inside stays") << XY { 0.3, 0.3 } << HueColor::gamutC << XY { 0.3, 0.3 };
    QTest::newRow("corner stays") << HueColor::gamutB.green << HueColor::gamutB << HueColor::gamutB.green;
    QTest::newRow("deep red to the red corner") << XY { 0.8, 0.1 } << HueColor::gamutC << HueColor::gamutC.red;
    // The nearest point is computed along an edge, so x carries a rounding error and differs
    // slightly from the stored 0.17.
    QTest::newRow("deep green to the green corner")
        << XY { 0.1, 0.9 } << HueColor::gamutC << XY { 0.17000000000000004, 0.7 };
    // The nearest point on x + y = 1 to (0.8, 0.8) is (0.5, 0.5). The next two rows just lose the
    // coordinate that sticks out: x goes from -0.5 to 0, y from -2 to 0.
    QTest::newRow("onto red-green") << XY { 0.8, 0.8 } << unitGamut << XY { 0.5, 0.5 };
    QTest::newRow("onto green-blue") << XY { -0.5, 0.25 } << unitGamut << XY { 0, 0.25 };
    QTest::newRow("onto blue-red") << XY { 0.75, -2 } << unitGamut << XY { 0.75, 0 };
    // Here the perpendicular onto the edge lines misses the triangle, so the result has to stop at
    // the corner.
    QTest::newRow("past the blue corner") << XY { -1, -1 } << unitGamut << XY { 0, 0 };
    QTest::newRow("past the red corner") << XY { 3, -1 } << unitGamut << XY { 1, 0 };
}

void TestHueColor::clamp()
{
    QFETCH(XY, point);
    QFETCH(Gamut, gamut);
    QFETCH(XY, expected);
    QCOMPARE(vrktest::exact(HueColor::clamp(point, gamut)), vrktest::exact(expected));
}

void TestHueColor::closestPointEdges()
{
    const XY a { 0.2, 0.3 };
    const XY b { 0.6, 0.1 };
    // Both ends are the same, so the segment has length 0 and its position must not be worked out
    // as 0 / 0.
    QCOMPARE(vrktest::exact(HueColor::closestPoint(a, a, { 0.9, 0.9 })), vrktest::exact(a));
    // A point that is not a number must still give a usable colour; the end b is the fixed answer.
    QCOMPARE(vrktest::exact(HueColor::closestPoint(a, b, { notNumber, 0.5 })), vrktest::exact(b));
    // The point projects before the start of the segment: its offset from a, (-5.2, -0.3), times
    // the direction (0.4, -0.2) is -2.02, so the position is limited to 0 and a comes back.
    QCOMPARE(vrktest::exact(HueColor::closestPoint(a, b, { -5, 0 })), vrktest::exact(a));

    // A midpoint may test outside by rounding; clamping then moves it only by rounding.
    const Gamut &gamut = HueColor::gamutB;
    const XY midpoint = HueColor::lerp(gamut.red, gamut.green, 0.5);
    const XY clamped = HueColor::clamp(midpoint, gamut);
    COLOR_COMPARE_NEAR(clamped.x, midpoint.x, 1e-15);
    COLOR_COMPARE_NEAR(clamped.y, midpoint.y, 1e-15);
}

void TestHueColor::lerp()
{
    const XY a { 0.25, 0.5 };
    const XY b { 0.75, 0.25 };
    // Both ends must be hit exactly, with no rounding left over; the inputs are exact binary
    // fractions so that this can be asked.
    QCOMPARE(vrktest::exact(HueColor::lerp(a, b, 0)), vrktest::exact(a));
    QCOMPARE(vrktest::exact(HueColor::lerp(a, b, 1)), vrktest::exact(b));
    QCOMPARE(vrktest::exact(HueColor::lerp(a, b, 0.5)), vrktest::exact(XY { 0.5, 0.375 }));
    // The position is not limited to 0 to 1: x is 0.25 + 2 * 0.5 = 1.25 and y is 0.5 - 2 * 0.25 =
    // 0.
    QCOMPARE(vrktest::exact(HueColor::lerp(a, b, 2)), vrktest::exact(XY { 1.25, 0 }));
}

void TestHueColor::conversionsAllocateNothing()
{
    // Adding the results up and checking the sum keeps the compiler from dropping the conversions
    // as unused.
    double sink = 0;
    const long before = allocations.load();
    for (int i = 0; i < 256; ++i) {
        const RGB colour = RGB::fromHSV(i / 256.0, 0.8, 1 - i / 512.0);
        const XYBrightness converted = HueColor::xy(colour);
        const XY clamped = HueColor::clamp(converted.xy, HueColor::gamutA);
        const RGB back = HueColor::rgb(clamped, converted.brightness, true);
        // The temperatures run from 2000 to 7100 K in steps of 20, across the formula boundaries
        // at 2222, 4000 and 6600, so every branch is measured.
        const XY white = HueColor::xyFromKelvin(2000 + i * 20);
        sink += back.r + white.x + HueColor::rgbFromKelvin(2000 + i * 20).g + colour.hsv().h
            + double(HueColor::mirekFromKelvin(2000 + i * 20));
    }
    // Read before the first check, because the test macros may allocate memory themselves.
    const long after = allocations.load();
    QVERIFY(sink > 0);
    QCOMPARE(after - before, 0L);
    // Without this, a difference of 0 above would prove nothing: it would also appear if the
    // replaced operators were not in use.
    const long beforeOne = allocations.load();
    delete new int(1); // the counter itself works
    QCOMPARE(allocations.load() - beforeOne, 1L);
}

VRK_TEST_GUILESS_MAIN(TestHueColor)
#include "TestHueColor.moc"
