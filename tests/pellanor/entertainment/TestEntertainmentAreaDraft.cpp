/*
 * Checks how a draft of an entertainment area places its lights, reads itself from a bridge record
 * and turns back into request bodies. Drafts are built by hand or through record(), changed with
 * toggle(), setPosition() or autoArrange(), and their coordinates are compared as text made by
 * spots() and mains(). Positions are therefore checked in order as well as in value. The later
 * tests compare complete JSON text, which pins key names, rounding and omitted fields.
 */
#include <QTest>

#include "pellanor/entertainment/EntertainmentAreaDraft.h"
#include "pellanor/json/JSONRecord.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using Draft = EntertainmentAreaDraft;
using Kind = EntertainmentAreaDraft::Kind;

namespace
{

// The numbers are printed in Qt's default short form, so 0.95 stays "0.95" and a zero is "0". A
// failed comparison then shows readable coordinates.
QString spots(const std::vector<Position3D> &points)
{
    QStringList shown;
    for (const Position3D &p : points) {
        shown.append(u"(%1, %2, %3)"_s.arg(p.x).arg(p.y).arg(p.z));
    }
    return shown.join(u' ');
}

// The lights' main positions, in order.
QString mains(const Draft &draft)
{
    std::vector<Position3D> points;
    for (const auto &placement : draft.placements) {
        points.push_back(placement.position());
    }
    return spots(points);
}

// Both the parse and the decode must succeed, because their results are dereferenced without a
// check. Pass only well-formed records.
EntertainmentConfiguration record(const char *json)
{
    return *JSONValue::parse(json)->decode<EntertainmentConfiguration>();
}

}

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the slot of
// the same name.
class TestEntertainmentAreaDraft final : public QObject
{
    Q_OBJECT

private slots:
    void standardSpots_data();
    void standardSpots();
    void addingLightsFindsFreeSpots_data();
    void addingLightsFindsFreeSpots();
    void toggleAndMove();
    void fromABridgeRecord();
    void namesSentToTheBridge();
    void bodies();
};

void TestEntertainmentAreaDraft::standardSpots_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // The outer spots keep the radius of the middle one: the root of 0.92² + 0.24² is about 0.95.
    // They stay slightly in front of the centre line.
    QTest::newRow("three around a TV") << 3 << int(Kind::screen) << u"(-0.92, 0.24, 0) (0, 0.95, 0) (0.92, 0.24, 0)"_s;
    QTest::newRow("one at a monitor") << 1 << int(Kind::monitor) << u"(0, 0.95, 0)"_s;
    // Music uses a full circle of radius 0.85, starting at the front and going clockwise in
    // quarter turns.
    QTest::newRow("four around music") << 4 << int(Kind::music)
                                       << u"(0, 0.85, 0) (0.85, 0, 0) (0, -0.85, 0) (-0.85, 0, 0)"_s;
    // The cosines of the second and third angles lie either side of -0.5; the rounding keeps the difference.
    QTest::newRow("three around other") << 3 << int(Kind::other) << u"(0, 0.85, 0) (0.74, -0.42, 0) (-0.74, -0.43, 0)"_s;
    QTest::newRow("none") << 0 << int(Kind::space) << QString();
    // A negative count behaves like zero: the list is empty and spots() joins it to an empty
    // string.
    QTest::newRow("negative") << -2 << int(Kind::screen) << QString();
}

void TestEntertainmentAreaDraft::standardSpots()
{
    QFETCH(int, count);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    // The kind travels through the data table as an int and is cast back here, so the enum needs
    // no metatype of its own.
    QCOMPARE(spots(Draft::arc(count, Kind(kind))), expected);
}

void TestEntertainmentAreaDraft::addingLightsFindsFreeSpots_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // The first two lights take the ends of the arc and the third its middle; later ones fill the
    // gaps between them.
    QTest::newRow("TV") << int(Kind::screen)
                        << u"(-0.92, 0.24, 0) (0.92, 0.24, 0) (0, 0.95, 0) (-0.58, 0.75, 0) (0.58, 0.75, 0) (-0.31, 0.9, 0)"_s;
    // Clockwise from the front these are about 0, 160, 240, 80, 280 and 200 degrees, so no spot is
    // given out twice.
    QTest::newRow("music") << int(Kind::music)
                           << u"(0, 0.85, 0) (0.29, -0.8, 0) (-0.74, -0.43, 0) (0.84, 0.15, 0) (-0.84, 0.15, 0) (-0.29, -0.8, 0)"_s;
}

void TestEntertainmentAreaDraft::addingLightsFindsFreeSpots()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    Draft draft(u""_s.toStdString(), Kind(kind), {});
    for (int i = 0; i < 6; ++i) {
        // The six ids differ, so each toggle adds a light and none removes one.
        draft.toggle("service-" + std::to_string(i));
    }
    QCOMPARE(mains(draft), expected);
}

void TestEntertainmentAreaDraft::toggleAndMove()
{
    Draft draft("Area", Kind::music, {});
    draft.toggle("a");
    draft.toggle("b");
    // Moves "a" to a place that is not a standard spot, so that the check after it returns can
    // tell a fresh spot from a remembered one.
    draft.placements[0].setPosition({ 0.1, 0.1, 0.1 });
    draft.toggle("a"); // out
    QVERIFY(!draft.contains("a"));
    QCOMPARE(draft.placements.size(), std::size_t(1));
    draft.toggle("a"); // back in at the end, at a free spot rather than where it stood
    QCOMPARE(draft.placements.back().serviceID, std::string("a"));
    QVERIFY(!(draft.placements.back().position() == Position3D { 0.1, 0.1, 0.1 }));

    // A light of three segments keeps their offsets until they reach the edge.
    Draft::Placement strip("s", { { 0, 0, 0 }, { 0.1, 0, 0 }, { 0.2, 0, 0 } });
    // The whole strip shifts by 0.9, which gives 0.9, 1.0 and 1.1; the last is then limited to 1.
    strip.setPosition({ 0.9, 0, 0 });
    QCOMPARE(spots(strip.positions), u"(0.9, 0, 0) (1, 0, 0) (1, 0, 0)"_s);
    strip.setPosition({ 2, -3, 0.5 });
    // Each axis is limited on its own: 2 becomes 1, -3 becomes -1 and 0.5 stays. The extra
    // parentheses keep the macro from splitting the braces at their commas.
    QCOMPARE(strip.position(), (Position3D { 1, -1, 0.5 }));
    // A placement given no positions receives one at the origin.
    QCOMPARE(Draft::Placement("e", {}).positions, (std::vector<Position3D> { { 0, 0, 0 } }));

    // Auto-arrange puts every light back on the floor of the standard spots.
    Draft high("Area", Kind::screen, { Draft::Placement("x", { { 0.3, 0.3, 0.9 } }), Draft::Placement("y", { { 0, 0, -0.7 } }) });
    high.autoArrange();
    QCOMPARE(mains(high), u"(-0.92, 0.24, 0) (0.92, 0.24, 0)"_s);
    Draft none("Area", Kind::screen, {});
    none.autoArrange();
    QVERIFY(none.placements.empty());
}

void TestEntertainmentAreaDraft::fromABridgeRecord()
{
    // The record holds two names, and the one in the metadata must win. Its three lights have one
    // position, an empty list and no list at all.
    const Draft draft(record(R"({"id":"e1","type":"entertainment_configuration","name":"Top","metadata":{"name":"Den"},
        "configuration_type":"3dspace","locations":{"service_locations":[
        {"service":{"rid":"s1","rtype":"entertainment"},"positions":[{"x":0.5,"y":0.25,"z":0}],"equalization_factor":0.8},
        {"service":{"rid":"s2","rtype":"entertainment"},"positions":[]},
        {"service":{"rid":"s3","rtype":"light"}}]}})"));
    QCOMPARE(draft.name, std::string("Den"));
    QCOMPARE(draft.kind, Kind::space);
    QCOMPARE(draft.placements.size(), std::size_t(3));
    QCOMPARE(draft.placements[0].equalizationFactor, std::optional(0.8));
    QCOMPARE(draft.placements[1].positions, (std::vector<Position3D> { { 0, 0, 0 } }));
    // A location is kept even though it lacks positions and refers to a "light" service.
    QCOMPARE(draft.placements[2].serviceID, std::string("s3"));

    // The type is matched with its case, so "Screen" is not the screen kind and falls back to
    // other.
    QCOMPARE(Draft(record(R"({"id":"e2","configuration_type":"Screen"})")).kind, Kind::other);
    QCOMPARE(Draft(record(R"({"id":"e3"})")).name, std::string("Entertainment area"));
    QCOMPARE(Draft(record(R"({"id":"e3"})")).kind, Kind::other);
    QVERIFY(Draft(record(R"({"id":"e3"})")).placements.empty());
}

void TestEntertainmentAreaDraft::namesSentToTheBridge()
{
    QCOMPARE(Draft("  Living room TV\n", Kind::screen, {}).trimmedName(), std::string("Living room TV"));
    // A blank name trims to nothing; the default name used for a record without one is not filled
    // in here.
    QCOMPARE(Draft("   ", Kind::screen, {}).trimmedName(), std::string());
    const std::string forty(40, 'a');
    QCOMPARE(Draft(forty, Kind::screen, {}).trimmedName(), std::string(32, 'a'));
    // Characters as the user sees them: a flag of two code points counts once.
    std::string flags;
    // One flag more than the limit of 32, so that the cut has something to remove.
    for (int i = 0; i < 33; ++i) {
        flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // the German flag
    }
    // A flag is two code points of two UTF-16 units each, so 32 flags measure 128 units. Counting
    // code points instead would leave 16 flags.
    QCOMPARE(QString::fromStdString(Draft(flags, Kind::screen, {}).trimmedName()).size(), 32 * 4);
    // Equal bodies, different drafts.
    QVERIFY(!(Draft("Den ", Kind::screen, {}) == Draft("Den", Kind::screen, {})));
}

void TestEntertainmentAreaDraft::bodies()
{
    // Covers three conversions at once: the name is trimmed, 0.123456 and -0.30004 are rounded to
    // 0.1235 and -0.3, and the factor is written just for the light that has one.
    Draft draft(" Den ", Kind::monitor,
        { Draft::Placement("s1", { { 0.123456, -0.30004, 1 } }, 0.75), Draft::Placement("s2", {}) });
    QCOMPARE(QString::fromStdString(draft.createBody().compactString()),
        uR"({"configuration_type":"monitor","locations":{"service_locations":[{"equalization_factor":0.75,"positions":[{"x":0.1235,"y":-0.3,"z":1}],"service":{"rid":"s1","rtype":"entertainment"}},{"positions":[{"x":0,"y":0,"z":0}],"service":{"rid":"s2","rtype":"entertainment"}}]},"metadata":{"name":"Den"},"type":"entertainment_configuration"})"_s);
    JSONValue update = draft.createBody();
    // An update carries the same content as a creation, minus the type.
    update.set("type", std::nullopt);
    QCOMPARE(draft.updateBody(), update);
    // An area without lights still sends its locations, as an empty list.
    QCOMPARE(QString::fromStdString(Draft("x", Kind::space, {}).updateBody().compactString()),
        uR"({"configuration_type":"3dspace","locations":{"service_locations":[]},"metadata":{"name":"x"}})"_s);

    // The two lights have one position each and give two channels, numbered from 0 in the order of
    // the placements.
    const auto channels = draft.previewGeometry();
    QCOMPARE(channels.size(), std::size_t(2));
    QCOMPARE(channels[1].id, std::int64_t(1));
    QCOMPARE(channels[0].memberCount, std::int64_t(1));
    QCOMPARE(channels[0].serviceIDs, std::vector<std::string> { "s1" });
}

VRK_TEST_GUILESS_MAIN(TestEntertainmentAreaDraft)
#include "TestEntertainmentAreaDraft.moc"
