/*
 * Checks how free text, colour temperatures, RGB values and chromaticity points become a
 * ColorSpec, and what can be derived from one. The parser is driven by a table of UTF-8 inputs,
 * where an empty optional stands for rejected text. Expected and actual values are both turned
 * into strings that carry the kind as well as the numbers, so a kelvin value cannot pass for an
 * equal-looking RGB one. The remaining checks cover the named colours, the text form, conversions,
 * equality and hashing.
 */
#include <cstdint>
#include <optional>
#include <set>

#include <QTest>

#include "support/ColorCompare.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/integration/ColorSpec.h"
#include "support/DrainPostedEvents.h"

using pellanor::ColorSpec;
using pellanor::RGB;
using pellanor::XY;
namespace HueColor = pellanor::HueColor;

// Qt Test keeps column values in its meta-type system, so the optional must be declared here
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(std::optional<ColorSpec>)

using namespace Qt::StringLiterals;

namespace
{

// Comparing strings makes a failure print both values, which a bare comparison of optionals would
// not do.
QString exact(const std::optional<ColorSpec> &spec)
{
    if (!spec) {
        return u"nothing"_s;
    }
    // The cases have no default, so a compiler can warn when a new kind is added; the return after
    // the switch covers a value outside the three.
    switch (spec->kind()) {
    case ColorSpec::Case::rgb:
        return u"rgb "_s + vrktest::exact(*spec->rgbValue());
    case ColorSpec::Case::xy:
        return u"xy "_s + vrktest::exact(*spec->xyValue());
    case ColorSpec::Case::kelvin:
        return QString::number(*spec->kelvinValue()) + u" K";
    }
    return {};
}

// Returning the optional type lets a row stream the value straight into the column, whose type
// must match exactly.
std::optional<ColorSpec> rgb(double r, double g, double b)
{
    return ColorSpec(RGB { r, g, b });
}

std::optional<ColorSpec> xy(double x, double y)
{
    return ColorSpec(XY { x, y });
}

std::optional<ColorSpec> kelvin(std::int64_t k)
{
    return ColorSpec::fromKelvin(k);
}

// Passes pointer and length, so the text need not end in a null byte.
std::optional<ColorSpec> parse(const QByteArray &utf8)
{
    return ColorSpec::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

}

// Qt Test runs cleanup after each test function and each data row, so events posted by one row do
// not reach the next.
class TestColorSpec final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void parse_data();
    void parse();
    void namedColours();
    void description();
    void derivedValues();
    void equalityAndHashing();
};

void TestColorSpec::parse_data()
{
    QTest::addColumn<QByteArray>("text"); // UTF-8
    QTest::addColumn<std::optional<ColorSpec>>("expected");
    const std::optional<ColorSpec> nothing;
    // Two close oranges: the hex digit 8 doubles to 0x88 = 136, while the decimal triples give
    // 128.
    const auto orange = rgb(1, 136.0 / 255, 0);
    const auto triple = rgb(1, 128.0 / 255, 0);

    QTest::newRow("name") << "Warm White"_ba << kelvin(2700);
    // Names are matched on their letters alone, so hyphens, spaces, digits and signs drop out;
    // "Red 50%" further down becomes "red".
    QTest::newRow("name: only letters count") << "warm-white"_ba << kelvin(2700);
    QTest::newRow("trimmed, lower-cased") << " WARM WHITE "_ba << kelvin(2700);
    QTest::newRow("alias") << "warm"_ba << kelvin(2700);
    QTest::newRow("name: digits and signs dropped") << "Red 50%"_ba << rgb(1, 0, 0);
    // The letters give "redlight", which is no key; a name inside a longer text does not count.
    QTest::newRow("unknown name") << "red light"_ba << nothing;
    QTest::newRow("kelvin with unit") << "2700K"_ba << kelvin(2700);
    QTest::newRow("spaces removed before the unit") << "2700 k"_ba << kelvin(2700);
    QTest::newRow("kelvin spelled out") << "2700kelvin"_ba << kelvin(2700);
    QTest::newRow("kelvin with sign") << "+2700k"_ba << kelvin(2700);
    // Kelvin values are accepted from 1000 to 12000. Out-of-range text is rejected here, not
    // clamped.
    QTest::newRow("kelvin below 1000") << "999k"_ba << nothing;
    QTest::newRow("kelvin above 12000") << "12001k"_ba << nothing;
    QTest::newRow("unit alone") << "k"_ba << nothing;
    QTest::newRow("bare kelvin") << "2700"_ba << kelvin(2700);
    QTest::newRow("bare kelvin, lower bound") << "1000"_ba << kelvin(1000);
    // Too large for kelvin, and five digits are no hex form, so no reading is left.
    QTest::newRow("bare kelvin above 12000, no hex") << "12001"_ba << nothing;
    // Out of range as kelvin, so the six digits are read as 10 00 00, and 0x10 is 16.
    QTest::newRow("six digits read as hex") << "100000"_ba << rgb(16.0 / 255, 0, 0);
    // Each digit is doubled: 500 becomes 55 00 00, and 0x55 is 85. Likewise 270 becomes 22 77 00,
    // which is 34, 119, 0.
    QTest::newRow("three digits are hex, not mirek") << "500"_ba << rgb(85.0 / 255, 0, 0);
    QTest::newRow("270 is hex") << "270"_ba << rgb(34.0 / 255, 119.0 / 255, 0);
    // Mirek is a million divided by kelvin: 1000000 / 370 = 2702.7, rounded to 2703. The accepted
    // range of 100 to 1000 mirek gives 10000 down to 1000 K.
    QTest::newRow("mirek suffix") << "370 mirek"_ba << kelvin(2703);
    QTest::newRow("ct prefix") << "ct:370"_ba << kelvin(2703);
    QTest::newRow("mirek upper bound") << "mirek:1000"_ba << kelvin(1000);
    QTest::newRow("mired lower bound") << "mired:100"_ba << kelvin(10000);
    QTest::newRow("mired below 100") << "mired:99"_ba << nothing;
    QTest::newRow("xy: comma and space") << "0.3127, 0.329"_ba << xy(0.3127, 0.329);
    QTest::newRow("xy: space") << "0.3127 0.329"_ba << xy(0.3127, 0.329);
    QTest::newRow("xy: slash") << "0.3127/0.329"_ba << xy(0.3127, 0.329);
    QTest::newRow("xy: prefix and comma") << "xy:0.3127,0.329"_ba << xy(0.3127, 0.329);
    QTest::newRow("xy: prefix and slash") << "xy=0.3127/0.329"_ba << xy(0.3127, 0.329);
    QTest::newRow("xy: spaces removed before the prefix") << "xy: 0.3, 0.4"_ba << xy(0.3, 0.4);
    QTest::newRow("xy without : or =") << "xy 0.3,0.4"_ba << nothing;
    // White space is removed before the prefix is handled, which leaves "0.30.4" with no separator
    // between the numbers.
    QTest::newRow("xy: numbers run together") << "xy:0.3 0.4"_ba << nothing;
    QTest::newRow("xy: both bounds included") << "1, 0"_ba << xy(1, 0);
    QTest::newRow("xy: x above 1") << "1.2, 0.3"_ba << nothing;
    QTest::newRow("hex: three digits with #") << "#f80"_ba << orange;
    QTest::newRow("hex: three digits") << "F80"_ba << orange;
    QTest::newRow("hex: 0x") << "0xff8800"_ba << orange;
    QTest::newRow("hex: six digits") << "ff8800"_ba << orange;
    QTest::newRow("hex: spaces removed") << "#ff 88 00"_ba << orange;
    QTest::newRow("hex: five digits") << "#ff880"_ba << nothing;
    QTest::newRow("rgb triple") << "rgb(255, 128, 0)"_ba << triple;
    QTest::newRow("rgb: lower-cased, slashes") << "RGB:255/128/0"_ba << triple;
    // A triple is read as runs of digits and points, and other characters only separate them, so
    // -10 counts as 10.
    QTest::newRow("rgb: minus only separates") << "rgb(-10, 20, 30)"_ba << rgb(10.0 / 255, 20.0 / 255, 30.0 / 255);
    // The e splits 1e2 into 1 and 2, which makes four numbers with the two zeros.
    QTest::newRow("rgb: exponent gives four runs") << "rgb(1e2, 0, 0)"_ba << nothing;
    QTest::newRow("rgb: space before the bracket") << "rgb (1, 2, 3)"_ba << nothing;
    QTest::newRow("empty") << ""_ba << nothing;
    QTest::newRow("three spaces") << "   "_ba << nothing;

    // Beyond the table: Unicode white space, letters, numbers and characters, and the number readers.
    QTest::newRow("no-break space and paragraph separator trimmed")
        << "\xC2\xA0teal\xE2\x80\xA9"_ba << rgb(0, 0.8, 0.6);
    QTest::newRow("tab and line break trimmed") << "\tGold\r\n"_ba << rgb(1, 0.72, 0.1);
    // U+212A lower-cases to a plain k, so it works as the unit.
    QTest::newRow("Kelvin sign lower-cases to k") << "2700\xE2\x84\xAA"_ba << kelvin(2700);
    // The accent joins the e into one character that is not a plain e, so the name is not "red".
    // The literal is split because a hex escape would otherwise swallow the d.
    QTest::newRow("a letter with its accent stays one character") << "Re\xCC\x81"
                                                                     "d"_ba
                                                                  << nothing;
    // A run that does not read as a number is dropped before counting, so 255, 0, 0 remain and
    // form a valid triple.
    QTest::newRow("non-ASCII numeral run is dropped") << "rgb(255, 1\xC2\xB2, 0, 0)"_ba << rgb(1, 0, 0);
    // The same rule leaves only two zeros here, too few for a triple.
    QTest::newRow("digit with a combining mark does not read") << "rgb(255\xCC\x81, 0, 0)"_ba << nothing;
    // The combining mark attaches to the bracket, so the prefix would end in the middle of a
    // character.
    QTest::newRow("prefix must end on a character boundary") << "rgb(\xCC\x81"
                                                                "255,0,0)"_ba
                                                             << nothing;
    QTest::newRow("run with two points does not read")
        << "rgb(1.2.3, 4, 5, 6)"_ba << rgb(4.0 / 255, 5.0 / 255, 6.0 / 255);
    QTest::newRow("rgb channels are not clamped") << "rgb(300, 0, 0)"_ba << rgb(300.0 / 255, 0, 0);
    QTest::newRow("xy: signs and exponents read") << "xy:+1e-1,5E-1"_ba << xy(0.1, 0.5);
    QTest::newRow("xy: hex floats do not read") << "xy:0x0.8p0,0.5"_ba << nothing;
    QTest::newRow("xy: names of infinity do not read") << "nan, 0.5"_ba << nothing;
    // 1e-400 is smaller than the smallest double and becomes 0, which lies inside the accepted
    // range.
    QTest::newRow("xy: underflow reads as 0") << "1e-400, 0.5"_ba << xy(0, 0.5);
    QTest::newRow("xy: three numbers") << "0.1, 0.2, 0.3"_ba << nothing;
    // Twenty digits do not fit in 64 bits; the text must be rejected rather than wrap round into a
    // plausible number.
    QTest::newRow("integer overflow is no kelvin") << "99999999999999999999k"_ba << nothing;
    QTest::newRow("invalid UTF-8") << "\xFF\xFE"_ba << nothing;
}

void TestColorSpec::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<ColorSpec>, expected);
    // The leading :: reaches the helper above; plain parse would name this member function.
    QCOMPARE(exact(::parse(text)), exact(expected));
}

void TestColorSpec::namedColours()
{
    const auto named = ColorSpec::named();
    QCOMPARE(named.size(), std::size_t(24));
    // The name is copied with its explicit size. The first and last entries pin the order of the
    // list as well as its content.
    QCOMPARE(QByteArray(named.front().name.data(), qsizetype(named.front().name.size())), "Candle"_ba);
    QCOMPARE(QByteArray(named.back().name.data(), qsizetype(named.back().name.size())), "White"_ba);
    // The aliases add twelve keys and collide with no name.
    QCOMPARE(ColorSpec::namedLookup().size(), std::size_t(36));
    for (const auto &[name, spec] : named) {
        const QByteArray text(name.data(), qsizetype(name.size()));
        QCOMPARE(exact(::parse(text)), exact(spec));
        QCOMPARE(exact(::parse(text.toUpper())), exact(spec));
    }
    QCOMPARE(exact(::parse("Cool White"_ba)), exact(kelvin(5000)));
    QCOMPARE(exact(::parse("cold white"_ba)), exact(kelvin(6000)));
    QCOMPARE(exact(::parse("Energise"_ba)), exact(kelvin(6410)));
}

void TestColorSpec::description()
{
    QCOMPARE(ColorSpec::fromKelvin(2700).description(), "2700K");
    QCOMPARE(exact(ColorSpec::parse(ColorSpec::fromKelvin(2700).description())), exact(kelvin(2700)));
    QCOMPARE(ColorSpec(RGB { 1, 0.5, 0 }).description(), "#FF8000");
    // 0.5 * 255 = 127.5 is written as 0x80, so the round trip returns 128 / 255 and not 0.5.
    QCOMPARE(exact(ColorSpec::parse(ColorSpec(RGB { 1, 0.5, 0 }).description())), exact(rgb(1, 128.0 / 255, 0)));
    const std::string point = ColorSpec(XY { 0.3127, 0.329 }).description();
    QCOMPARE(point, "xy 0.3127,0.3290");
    // The text form has "xy" without a colon or equals sign, which the parser rejects, so points
    // do not survive a round trip through text.
    QCOMPARE(exact(ColorSpec::parse(point)), exact(std::nullopt));
    QCOMPARE(ColorSpec(XY { 0.00005, 1 }).description(), "xy 0.0001,1.0000");
}

void TestColorSpec::derivedValues()
{
    const ColorSpec warm = ColorSpec::fromKelvin(2700);
    QCOMPARE(warm.mirek(), std::optional<std::int64_t>(370));
    // fromKelvin takes values that the parser refuses. Zero gives the same mirek as 1 K instead of
    // dividing by zero.
    QCOMPARE(ColorSpec::fromKelvin(0).mirek(), std::optional<std::int64_t>(1'000'000));
    QCOMPARE(ColorSpec(RGB::white).mirek(), std::nullopt);
    QCOMPARE(ColorSpec(XY { 0.3, 0.3 }).mirek(), std::nullopt);

    QCOMPARE(vrktest::exact(warm.displayRGB()), vrktest::exact(HueColor::rgbFromKelvin(2700)));
    QCOMPARE(vrktest::exact(warm.xy()), vrktest::exact(HueColor::xyFromKelvin(2700)));

    const RGB orange { 1, 0.5, 0 };
    QCOMPARE(vrktest::exact(ColorSpec(orange).displayRGB()), vrktest::exact(orange));
    QCOMPARE(vrktest::exact(ColorSpec(orange).xy()), vrktest::exact(HueColor::xy(orange).xy));
    // Black has no chromaticity of its own, so the D65 white point stands in.
    QCOMPARE(vrktest::exact(ColorSpec(RGB::black).xy()), vrktest::exact(XY { 0.3127, 0.329 }));

    const XY point { 0.3127, 0.329 };
    QCOMPARE(vrktest::exact(ColorSpec(point).xy()), vrktest::exact(point));
    QCOMPARE(vrktest::exact(ColorSpec(point).displayRGB()), vrktest::exact(HueColor::rgb(point, 1, true)));
}

void TestColorSpec::equalityAndHashing()
{
    const std::hash<ColorSpec> hash;
    // -0.0 equals 0.0 although its bits differ, so a hash over the raw bits would break the rule
    // that equal values hash alike.
    QVERIFY(ColorSpec(RGB { 0, 0.5, 1 }) == ColorSpec(RGB { -0.0, 0.5, 1 }));
    QCOMPARE(hash(ColorSpec(RGB { 0, 0.5, 1 })), hash(ColorSpec(RGB { -0.0, 0.5, 1 })));
    QCOMPARE(hash(ColorSpec::fromKelvin(2700)), hash(*ColorSpec::parse("2700K")));
    // Both hold only zeros; the kind alone makes them unequal.
    QVERIFY(ColorSpec(RGB::black) != ColorSpec(XY { 0, 0 }));
    QVERIFY(ColorSpec::fromKelvin(4000) != ColorSpec::fromKelvin(4001));
    const ColorSpec notANumber(XY { 0.3, std::numeric_limits<double>::quiet_NaN() });
    // Comparison follows floating-point rules, so a spec holding NaN is not equal even to itself
    // and could not be found again in a hash set.
    QVERIFY(!(notANumber == notANumber));
}

VRK_TEST_GUILESS_MAIN(TestColorSpec)
#include "TestColorSpec.moc"
