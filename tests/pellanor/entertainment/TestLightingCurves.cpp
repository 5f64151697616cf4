#include <cmath>

#include <QDateTime>
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/LightingCurves.h"
#include "support/Json.h"
#include "support/TestMain.h"

using namespace pellanor;

namespace
{

CircadianCurve curveOf(std::initializer_list<std::pair<int, double>> points)
{
    std::vector<CircadianCurve::Point> list;
    for (const auto &[minute, value] : points) {
        list.emplace_back(minute, value, value / 100);
    }
    return CircadianCurve(std::move(list));
}

}

class TestLightingCurves final : public QObject
{
    Q_OBJECT

private slots:
    void standardCurveValues_data();
    void standardCurveValues();
    void segmentOverMidnightAndFewPoints();
    void presetsAndPointByHour();
    void codedFormKeepsStoredOrderAndIds();
    void decodingRequiresEveryMember_data();
    void decodingRequiresEveryMember();
    void dawnSteps_data();
    void dawnSteps();
    void sunsetIsSunriseBackwards();
};

void TestLightingCurves::standardCurveValues_data()
{
    QTest::addColumn<double>("minute");
    QTest::addColumn<double>("kelvin");
    QTest::addColumn<double>("brightness");
    // 07:30 is halfway between 06:30 (2400 K) and 08:30 (4000 K): reciprocal blend gives 3000 K.
    QTest::newRow("halfway between points") << 450.0 << 3000.0 << 60.0;
    QTest::newRow("halfway through the segment over midnight") << 1410.0 << 2000.0 << 15.0;
    QTest::newRow("negative minutes wrap the same way") << -30.0 << 2000.0 << 15.0;
    QTest::newRow("midnight") << 0.0 << 2000.0 << 10.0;
    QTest::newRow("a whole day later") << 1440.0 << 2000.0 << 10.0;
    QTest::newRow("exactly on a point") << 750.0 << 5000.0 << 100.0;
}

void TestLightingCurves::standardCurveValues()
{
    QFETCH(double, minute);
    QFETCH(double, kelvin);
    QFETCH(double, brightness);
    const CircadianCurve::Value value = CircadianCurve::standard().value(minute);
    QVERIFY2(std::abs(value.kelvin - kelvin) < 1e-6, qPrintable(QString::number(value.kelvin)));
    QVERIFY2(std::abs(value.brightness - brightness) < 1e-9, qPrintable(QString::number(value.brightness)));
}

void TestLightingCurves::segmentOverMidnightAndFewPoints()
{
    // Points at 06:00 and 18:00: minute 100 lies 460 of 720 minutes along the segment from 18:00.
    const CircadianCurve two = curveOf({ { 1080, 4000 }, { 360, 2000 } });
    const double f = 460.0 / 720;
    const double s = f * f * (3 - 2 * f);
    const CircadianCurve::Value value = two.value(100);
    QVERIFY(std::abs(value.kelvin - 1e6 / (1e6 / 4000 + s * (1e6 / 2000 - 1e6 / 4000))) < 1e-9);
    QVERIFY(std::abs(value.brightness - (40 + s * (20 - 40))) < 1e-9);
    QCOMPARE(two.points().front().minute, 360); // sorted when made

    QCOMPARE(CircadianCurve().value(123), (CircadianCurve::Value { 2700, 80 }));
    QCOMPARE(curveOf({ { 600, 3300 } }).value(1300), (CircadianCurve::Value { 3300, 33 }));

    const QDateTime halfPastSeven(QDate(2026, 3, 1), QTime(7, 30), Qt::UTC);
    QVERIFY(std::abs(CircadianCurve::standard().value(halfPastSeven).kelvin - 3000) < 1e-6);
}

void TestLightingCurves::presetsAndPointByHour()
{
    QCOMPARE(CircadianCurve::standard().points().size(), std::size_t(8));
    QCOMPARE(CircadianCurve::gentle().points().size(), std::size_t(5));
    QCOMPARE(CircadianCurve::focus().points().size(), std::size_t(6));
    QCOMPARE(CircadianCurve::focus().points()[5].minute, 1350);
    // Made once per run: the same ids every time they are asked for.
    QCOMPARE(CircadianCurve::standard(), CircadianCurve::standard());

    const CircadianCurve::Point point = CircadianCurve::Point::at(7, 30, 3000, 50);
    QCOMPARE(point.minute, 450);
    QCOMPARE(point.kelvin, 3000.0);
    QCOMPARE(point.brightness, 50.0);
    QVERIFY(!point.id.isNull());
}

void TestLightingCurves::codedFormKeepsStoredOrderAndIds()
{
    const JSONValue stored = vrktest::json(R"({"points": [
        {"id": "5B1E0C52-7A55-4F4E-9D0B-0D6B3C1A2F10", "minute": 1080, "kelvin": 4000, "brightness": 40},
        {"id": "0A4E7F3C-1B2D-4C5E-8F90-123456789ABC", "minute": 360, "kelvin": 2000, "brightness": 20}]})");
    const std::optional<CircadianCurve> decoded = CircadianCurve::decode(stored);
    QVERIFY(decoded);
    QCOMPARE(decoded->points().front().minute, 1080); // stored order, not sorted
    QCOMPARE(decoded->value(100), curveOf({ { 360, 2000 }, { 1080, 4000 } }).value(100));
    QCOMPARE(decoded->encode()->compactString(), stored.compactString());

    CircadianCurve other = *decoded;
    other.points()[1].id = QUuid::createUuid();
    QVERIFY(!(other == *decoded)); // the ids count
}

void TestLightingCurves::decodingRequiresEveryMember_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("no points") << R"({})";
    QTest::newRow("point without id") << R"({"points": [{"minute": 1, "kelvin": 2, "brightness": 3}]})";
    QTest::newRow("point without kelvin")
        << R"({"points": [{"id": "5B1E0C52-7A55-4F4E-9D0B-0D6B3C1A2F10", "minute": 1, "brightness": 3}]})";
    QTest::newRow("minute as text")
        << R"({"points": [{"id": "5B1E0C52-7A55-4F4E-9D0B-0D6B3C1A2F10", "minute": "1", "kelvin": 2, "brightness": 3}]})";
    QTest::newRow("id that is no uuid")
        << R"({"points": [{"id": "point", "minute": 1, "kelvin": 2, "brightness": 3}]})";
}

void TestLightingCurves::decodingRequiresEveryMember()
{
    QFETCH(QString, json);
    QVERIFY(!CircadianCurve::decode(vrktest::json(json.toStdString())));
}

void TestLightingCurves::dawnSteps_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("kelvin");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    const XY at4000 = HueColor::xyFromKelvin(4000);
    const double half = 1000 + 3000 * std::pow(0.5, 1.6);
    const XY atHalf = HueColor::xyFromKelvin(half);
    QTest::newRow("start is deep red at 1 %") << 0.0 << 1000.0 << 1.0 << 0.675 << 0.322;
    QTest::newRow("not a number counts as the start") << std::nan("") << 1000.0 << 1.0 << 0.675 << 0.322;
    QTest::newRow("beyond the end is the peak") << 2.0 << 4000.0 << 80.0 << at4000.x << at4000.y;
    QTest::newRow("halfway is above 1700 K") << 0.5 << half << 80 * std::pow(0.5, 2.2) << atHalf.x << atHalf.y;
}

void TestLightingCurves::dawnSteps()
{
    QFETCH(double, progress);
    QFETCH(double, kelvin);
    QFETCH(double, brightness);
    QFETCH(double, x);
    QFETCH(double, y);
    const DawnSimulation::Step step = DawnSimulation::sunrise(progress, 4000, 80);
    QVERIFY(std::abs(step.kelvin - kelvin) < 1e-9);
    QVERIFY(std::abs(step.brightness - brightness) < 1e-9);
    QVERIFY(std::abs(step.xy.x - x) < 1e-9 && std::abs(step.xy.y - y) < 1e-9);
}

void TestLightingCurves::sunsetIsSunriseBackwards()
{
    QCOMPARE(DawnSimulation::sunset(0.25, 3000, 70), DawnSimulation::sunrise(0.75, 3000, 70));
    QCOMPARE(DawnSimulation::sunset(-1, 3000, 70), DawnSimulation::sunrise(1, 3000, 70));
    // Below 1700 K the colour is blended from deep red towards the 1700 K point.
    const DawnSimulation::Step early = DawnSimulation::sunrise(0.1, 4000, 100);
    const double t = (early.kelvin - 1000) / 700;
    const XY at1700 = HueColor::xyFromKelvin(1700);
    QVERIFY(early.kelvin < 1700);
    QVERIFY(std::abs(early.xy.x - (0.675 + (at1700.x - 0.675) * t)) < 1e-12);
}

VRK_TEST_GUILESS_MAIN(TestLightingCurves)
#include "TestLightingCurves.moc"
