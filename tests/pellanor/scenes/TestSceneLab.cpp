/*
 * Checks the colour maths used for scenes: the random generator, the conversion between RGB and
 * Lab, and the harmonies that derive a set of colours from a base hue. The conversion is tested
 * three ways: against known values, by going to Lab and back, and against the plain formulas. The
 * harmony tests turn the resulting colours back into HSV, so hue and saturation can be checked
 * directly.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <QTest>

#include "pellanor/scenes/SceneLab.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

// Test columns store their values as metatypes, and this registers the enum as one. The macro has
// to stand at global scope.
Q_DECLARE_METATYPE(SceneHarmony)

class TestSceneLab final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void splitMix64();
    void labGoldens_data();
    void labGoldens();
    void labRoundTripIsClose();
    void labFollowsTheExactCurves();
    void harmonies_data();
    void harmonies();
    void randomHarmony();
    void harmonyNames();
};

// Pins the first output for two seeds, so a change to the generator's arithmetic shows up here.
// Seed 0 is worth a check because its output must not be 0.
void TestSceneLab::splitMix64()
{
    SplitMix64 fixed(0x5EED1234);
    QCOMPARE(fixed.next(), 0xB8C4188DD3C7419Dull);
    SplitMix64 zero(0);
    QCOMPARE(zero.next(), 0xE220A8397B1DCDAFull);
}

void TestSceneLab::labGoldens_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("l");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("bb");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("red") << 1.0 << 0.0 << 0.0 << 53.23 << 80.11 << 67.22 << 0.01;
    // White's a and b aren't quite 0, because the matrix rows don't add up exactly to the white
    // point. For x, 0.9505 / 0.95047 is about 1.00003, whose cube root exceeds 1 by about 0.00001;
    // times 500 that gives 0.005.
    QTest::newRow("white") << 1.0 << 1.0 << 1.0 << 100.0 << 0.005 << -0.010 << 0.002;
    QTest::newRow("black") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    // 1.2 is limited to 1, while -0.1 and NaN become 0, which leaves the red of the first row.
    QTest::newRow("channels clamped") << 1.2 << -0.1 << qQNaN() << 53.23 << 80.11 << 67.22 << 0.01;
}

void TestSceneLab::labGoldens()
{
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    QFETCH(double, l);
    QFETCH(double, a);
    QFETCH(double, bb);
    QFETCH(double, tolerance);
    const SceneLab lab(RGB { r, g, b });
    QVERIFY2(std::abs(lab.l - l) <= tolerance && std::abs(lab.a - a) <= tolerance && std::abs(lab.b - bb) <= tolerance,
        qPrintable(QStringLiteral("%1 %2 %3").arg(lab.l).arg(lab.a).arg(lab.b)));
}

void TestSceneLab::labRoundTripIsClose()
{
    const RGB white = SceneLab(RGB { 1, 1, 1 }).rgb();
    QCOMPARE(white, (RGB { 1, 1, 1 }));
    QCOMPARE(SceneLab(RGB { 0, 0, 0 }).rgb(), (RGB { 0, 0, 0 }));
    // This Lab colour lies outside the RGB range: red and blue are cut to 1, while green stays at
    // its computed value.
    const RGB clipped = SceneLab(100, 128, 0).rgb();
    QCOMPARE(clipped.r, 1.0);
    QCOMPARE(clipped.b, 1.0);
    QVERIFY(std::abs(clipped.g - 0.343) < 0.001);
    double worst = 0;
    for (int r = 0; r <= 10; ++r) {
        for (int g = 0; g <= 10; ++g) {
            for (int b = 0; b <= 10; ++b) {
                const RGB colour { r / 10.0, g / 10.0, b / 10.0 };
                const RGB back = SceneLab(colour).rgb();
                worst = std::max(
                    { worst, std::abs(back.r - colour.r), std::abs(back.g - colour.g), std::abs(back.b - colour.b) });
            }
        }
    }
    // The bound is far below one 8-bit step, 1/255 or about 0.0039, so a round trip can't shift a
    // displayed level by a full step.
    QVERIFY2(worst <= 3e-4, qPrintable(QString::number(worst)));
}

// The conversion's table and cube root against the formulas evaluated with std::pow and std::cbrt: every 8-bit
// level on each channel, mixtures, and the values around both thresholds and the table's nodes.
void TestSceneLab::labFollowsTheExactCurves()
{
    const auto exact = [](const RGB &c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
        const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
        const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
        const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
        const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
        return SceneLab(116 * y - 16, 500 * (x - y), 200 * (y - z));
    };
    std::vector<double> levels;
    for (int i = 0; i <= 255; ++i) {
        levels.push_back(i / 255.0);
    }
    // nextafter gives the first double on the power side of 0.04045. The last two values have
    // linear levels of about 0.008855 and 0.008869, so as greys they fall on either side of
    // 0.008856, where f changes its formula.
    for (double v : { 0.04045, std::nextafter(0.04045, 1.0), 0.0404, 0.0405, 1.0 / 1024, 1023.0 / 1024,
             std::nextafter(1.0, 0.0), 0.5 + 1e-12, 0.0922, 0.0923 }) {
        levels.push_back(v);
    }
    double worst = 0;
    const auto check = [&](const RGB &colour) {
        const SceneLab got(colour);
        const SceneLab want = exact(colour);
        worst = std::max({ worst, std::abs(got.l - want.l), std::abs(got.a - want.a), std::abs(got.b - want.b) });
    };
    for (double v : levels) {
        check({ v, 0, 0 });
        check({ 0, v, 0 });
        check({ 0, 0, v });
        check({ v, v, v });
        // Mixes a rising and a falling channel, so the three Lab inputs don't move in step as they
        // do for greys.
        check({ v, 1 - v, 0.5 });
    }
    QVERIFY2(worst < 1e-8, qPrintable(QString::number(worst)));
}

void TestSceneLab::harmonies_data()
{
    QTest::addColumn<SceneHarmony>("harmony");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<double>>("hues");
    QTest::addColumn<QList<double>>("saturations");
    // Two hues make up a pass: 0.9 and its opposite, 1.4 wrapped to 0.4. The second pass shifts
    // both by 0.025 and lowers the saturation from 0.8 to 0.6, so that repeats stay distinct.
    QTest::newRow("complementary, second pass")
        << SceneHarmony::complementary << 0.9 << 0.8 << 4 << QList<double> { 0.9, 0.4, 0.925, 0.425 }
        << QList<double> { 0.8, 0.8, 0.6, 0.6 };
    // The first hue lies 1/12 below the base, and -1/12 wraps to 11/12.
    QTest::newRow("analogous wraps below 0")
        << SceneHarmony::analogous << 0.0 << 0.5 << 4 << QList<double> { 11.0 / 12, 0, 1.0 / 12, 1.0 / 6 }
        << QList<double> { 0.5, 0.5, 0.5, 0.5 };
    QTest::newRow("triadic") << SceneHarmony::triadic << 0.1 << 0.5 << 3
                             << QList<double> { 0.1, 0.1 + 1.0 / 3, 0.1 + 2.0 / 3 } << QList<double> { 0.5, 0.5, 0.5 };
    QTest::newRow("split complementary") << SceneHarmony::splitComplementary << 0.0 << 0.5 << 3
                                         << QList<double> { 0, 5.0 / 12, 7.0 / 12 } << QList<double> { 0.5, 0.5, 0.5 };
    QTest::newRow("count 0 gives one") << SceneHarmony::tetradic << 0.3 << 0.5 << 0 << QList<double> { 0.3 }
                                       << QList<double> { 0.5 };
    QTest::newRow("monochromatic alone") << SceneHarmony::monochromatic << 0.5 << 0.7 << 1 << QList<double> { 0.485 }
                                         << QList<double> { 0.7 };
    // The hues run from 0.015 below the base to 0.015 above it in steps of 0.0075, while the
    // saturation falls by 0.15 each time. A single colour, as in the row before, takes the lower
    // end.
    QTest::newRow("monochromatic spread")
        << SceneHarmony::monochromatic << 0.5 << 1.0 << 5 << QList<double> { 0.485, 0.4925, 0.5, 0.5075, 0.515 }
        << QList<double> { 1, 0.85, 0.7, 0.55, 0.4 };
}

void TestSceneLab::harmonies()
{
    QFETCH(SceneHarmony, harmony);
    QFETCH(double, base);
    QFETCH(double, saturation);
    QFETCH(int, count);
    QFETCH(QList<double>, hues);
    QFETCH(QList<double>, saturations);
    const std::vector<RGB> colors = SceneHarmonies::colors(harmony, base, saturation, count, 0);
    QCOMPARE(qsizetype(colors.size()), hues.size());
    for (qsizetype i = 0; i < hues.size(); ++i) {
        const HSV hsv = colors[std::size_t(i)].hsv();
        const double hueError = std::abs(hsv.h - hues[i]);
        // Hue is a circle, so 0.9999999999 and 0 are neighbours although they differ by almost 1.
        // Taking the shorter way round accepts such rounding.
        QVERIFY2(std::min(hueError, 1 - hueError) < 1e-9, qPrintable(QStringLiteral("hue %1: %2").arg(i).arg(hsv.h)));
        QVERIFY2(
            std::abs(hsv.s - saturations[i]) < 1e-9, qPrintable(QStringLiteral("saturation %1: %2").arg(i).arg(hsv.s)));
        QCOMPARE(hsv.v, 1.0);
    }
}

void TestSceneLab::randomHarmony()
{
    const std::vector<RGB> six = SceneHarmonies::colors(SceneHarmony::random, 0.4, 0.8, 6, 0);
    const double hues[] = { 0.535, 0.679, 0.747 };
    const double saturations[] = { 0.8, 0.76, 0.8 };
    for (std::size_t i = 0; i < 3; ++i) {
        QVERIFY(std::abs(six[i].hsv().h - hues[i]) < 1e-9);
        QVERIFY(std::abs(six[i].hsv().s - saturations[i]) < 1e-9);
    }
    // The base hue changes from 0.4 to 0.9 and the count from 6 to 3, yet the colours stay the
    // same: the random harmony ignores the base, and the count just sets where the sequence ends.
    const std::vector<RGB> three = SceneHarmonies::colors(SceneHarmony::random, 0.9, 0.8, 3, 0);
    QCOMPARE(three, std::vector<RGB>(six.begin(), six.begin() + 3)); // reproducible, and a prefix
    // A saturation of 0.2 is raised to 0.35 for each colour, and 1.5 below is limited to 1.
    for (const RGB &c : SceneHarmonies::colors(SceneHarmony::random, 0, 0.2, 8, 7)) {
        QVERIFY(std::abs(c.hsv().s - 0.35) < 1e-9);
    }
    for (const RGB &c : SceneHarmonies::colors(SceneHarmony::random, 0, 1.5, 8, 7)) {
        QVERIFY(std::abs(c.hsv().s - 1.0) < 1e-9);
    }
    // Tetradic has four hues per pass, so index 16 is the first colour of the fifth pass.
    const std::vector<RGB> twenty = SceneHarmonies::colors(SceneHarmony::tetradic, 0, 0.5, 20, 0);
    QVERIFY(std::abs(twenty[16].hsv().s - 0.2) < 1e-9); // the fifth pass floors at 0.2
}

void TestSceneLab::harmonyNames()
{
    QCOMPARE(SceneHarmonies::fromRawValue("splitComplementary"), std::optional(SceneHarmony::splitComplementary));
    // Raw names are matched with their case, so a capital first letter finds nothing.
    QCOMPARE(SceneHarmonies::fromRawValue("Complementary"), std::nullopt);
    QCOMPARE(SceneHarmonies::title(SceneHarmony::splitComplementary), std::string_view("Split Complementary"));
    QCOMPARE(SceneHarmonies::allCases.size(), std::size_t(7));
}

VRK_TEST_GUILESS_MAIN(TestSceneLab)
#include "TestSceneLab.moc"
