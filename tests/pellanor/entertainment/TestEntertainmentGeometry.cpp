/*
 * Checks the geometry derived from an area's channels: wall-to-wall coordinates from 0 to 1, the
 * angle and distance around the room's centre, and the sorted list that entertainmentGeometry()
 * builds. geometryAt() makes a single point for the arithmetic, while channel() makes input for
 * the conversion. The last test covers the recognition of screen areas.
 */
#include <QTest>

#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

namespace
{

EntertainmentChannelGeometry geometryAt(double x, double y, double z = 0)
{
    return { .id = 0, .position = { .x = x, .y = y, .z = z }, .memberCount = 0, .serviceIDs = {} };
}

// The x coordinate repeats the id, so a test can tell after sorting whether a position stayed with
// its channel.
EntertainmentChannel channel(std::int64_t id, std::vector<std::string> services = {})
{
    EntertainmentChannel result { .channelId = id, .position = { .x = double(id), .y = 0, .z = 0 }, .members = {} };
    for (std::size_t i = 0; i < services.size(); ++i) {
        result.members.push_back(
            { .service = { .rid = services[i], .rtype = ResourceType::entertainment }, .index = std::int64_t(i) });
    }
    return result;
}

}

class TestEntertainmentGeometry final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row.
    void cleanup() { testsupport::drainPostedEvents(); }
    void normalisedCoordinates_data();
    void normalisedCoordinates();
    void azimuthTurnsFromTheFront_data();
    void azimuthTurnsFromTheFront();
    void radiusIgnoresHeight();
    void geometryIsSortedByChannelAndKeepsMembers();
    void screenConfigurationIsExactlyScreen();
};

void TestEntertainmentGeometry::normalisedCoordinates_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("u");
    QTest::newRow("left wall") << -1.0 << 0.0;
    QTest::newRow("centre") << 0.0 << 0.5;
    QTest::newRow("right wall") << 1.0 << 1.0;
    // Values map as (x + 1) / 2 and are limited to 0 to 1, so 3 gives 1 rather than 2.
    QTest::newRow("beyond the right") << 3.0 << 1.0;
    QTest::newRow("beyond the left") << -3.0 << 0.0;
    // NaN has to be caught separately, since it compares false with both limits; it counts as 0.
    QTest::newRow("NaN") << std::nan("") << 0.0;
}

void TestEntertainmentGeometry::normalisedCoordinates()
{
    QFETCH(double, x);
    QFETCH(double, u);
    // The three axes share one formula and none is flipped, so a single table serves u, v and w.
    QCOMPARE(geometryAt(x, 0).u(), u);
    QCOMPARE(geometryAt(0, x).v(), u);
    QCOMPARE(geometryAt(0, 0, x).w(), u);
}

void TestEntertainmentGeometry::azimuthTurnsFromTheFront_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("azimuth");
    QTest::newRow("front") << 0.0 << 1.0 << 0.0;
    // The angle is a fraction of a full turn, clockwise from the front: a point straight to the
    // right is a quarter turn, 0.25.
    QTest::newRow("right") << 1.0 << 0.0 << 0.25;
    QTest::newRow("back") << 0.0 << -1.0 << 0.5;
    QTest::newRow("left") << -1.0 << 0.0 << 0.75;
    // The centre has no direction, and 0 is the agreed answer.
    QTest::newRow("centre") << 0.0 << 0.0 << 0.0;
}

void TestEntertainmentGeometry::azimuthTurnsFromTheFront()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, azimuth);
    QCOMPARE(geometryAt(x, y).azimuth(), azimuth);
}

void TestEntertainmentGeometry::radiusIgnoresHeight()
{
    // With x 3 and y 4 the distance is 5; including the height of 9 would give more than 10. The
    // result is not limited to 1.
    QCOMPARE(geometryAt(3, 4, 9).radius(), 5.0);
}

void TestEntertainmentGeometry::geometryIsSortedByChannelAndKeepsMembers()
{
    EntertainmentConfiguration area;
    // An area whose channels are unset gives an empty list.
    QVERIFY(entertainmentGeometry(area).empty());
    // The ids are out of order on purpose, and one channel has two members to count.
    area.channels = std::vector { channel(3), channel(0, { "a", "b" }), channel(1) };
    const auto geometry = entertainmentGeometry(area);
    QCOMPARE(geometry.size(), std::size_t(3));
    QCOMPARE(geometry[0].id, 0);
    QCOMPARE(geometry[1].id, 1);
    QCOMPARE(geometry[2].id, 3);
    QCOMPARE(geometry[0].memberCount, 2);
    QCOMPARE(geometry[0].serviceIDs, (std::vector<std::string> { "a", "b" }));
    QCOMPARE(geometry[2].position.x, 3.0);
}

void TestEntertainmentGeometry::screenConfigurationIsExactlyScreen()
{
    EntertainmentConfiguration area;
    QVERIFY(!isScreenConfiguration(area));
    // An unset type, a different case and the related "monitor" must not match.
    for (const char *type : { "Screen", "monitor" }) {
        area.configurationType = type;
        QVERIFY(!isScreenConfiguration(area));
    }
    area.configurationType = "screen";
    QVERIFY(isScreenConfiguration(area));
}

VRK_TEST_GUILESS_MAIN(TestEntertainmentGeometry)
#include "TestEntertainmentGeometry.moc"
