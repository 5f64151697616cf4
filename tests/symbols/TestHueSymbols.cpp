/*
 * Pins down which symbol name each Hue archetype gets, for rooms and zones, for lights and for
 * whole groups. Each test function has a data function that builds its table, and Qt Test runs the
 * test once per row. Besides the mapping itself, the tests hold the fallbacks: one symbol for
 * rooms, another for zones and lightbulb for lights. Every expected name must also pass
 * hasSymbol(), so a right mapping to a symbol that is not available still fails.
 */
#include <optional>
#include <string>

#include <QTest>

#include "pellanor/model/HueGroup.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueGroup;
using pellanor::HueMetadata;
using pellanor::ResourceType;

// Qt Test pairs a slot with the one of the same name ending in _data, and calls cleanup() after
// every row, not just once per function.
class TestHueSymbols : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void roomArchetypes_data();
    void roomArchetypes();
    void lightArchetypes_data();
    void lightArchetypes();
    void groupSymbols_data();
    void groupSymbols();
};

void TestHueSymbols::roomArchetypes_data()
{
    // Column names and types must match the QFETCH lines of the test, or the row cannot be read.
    QTest::addColumn<QString>("archetype");
    QTest::addColumn<QString>("symbol");
    const QList<std::pair<QStringList, QString>> rows {
        { { u"living_room"_s, u"lounge"_s, u"tv"_s }, u"sofa"_s },
        { { u"kitchen"_s }, u"refrigerator"_s },
        { { u"dining"_s }, u"fork.knife"_s },
        { { u"bedroom"_s, u"kids_bedroom"_s, u"guest_room"_s, u"nursery"_s }, u"bed.double"_s },
        { { u"bathroom"_s, u"toilet"_s }, u"shower"_s },
        { { u"office"_s, u"computer"_s }, u"desktopcomputer"_s },
        { { u"garage"_s, u"carport"_s }, u"car"_s },
        { { u"garden"_s, u"terrace"_s, u"balcony"_s, u"porch"_s, u"driveway"_s }, u"leaf"_s },
        { { u"hallway"_s, u"staircase"_s, u"front_door"_s, u"upstairs"_s, u"downstairs"_s, u"top_floor"_s, u"attic"_s },
            u"door.left.hand.open"_s },
        { { u"gym"_s }, u"dumbbell"_s },
        { { u"laundry_room"_s, u"storage"_s, u"closet"_s }, u"washer"_s },
        { { u"music"_s, u"recreation"_s, u"man_cave"_s }, u"music.note.house"_s },
        { { u"pool"_s }, u"figure.pool.swim"_s },
        { { u"reading"_s }, u"book"_s },
        { { u"studio"_s }, u"paintbrush"_s },
        { { u"home"_s }, u"house"_s },
    };
    // Each archetype becomes a row of its own, named after it, so a failure names the culprit:
    // living_room, lounge and tv are three rows that all expect sofa.
    for (const auto &[archetypes, symbol] : rows) {
        for (const QString &archetype : archetypes) {
            QTest::newRow(qPrintable(archetype)) << archetype << symbol;
        }
    }
}

// A listed archetype gives its symbol for a room and a zone alike.
void TestHueSymbols::roomArchetypes()
{
    QFETCH(QString, archetype);
    QFETCH(QString, symbol);
    const std::string text = archetype.toStdString();
    // The second argument tells a zone from a room. It matters only for the fallback, so both
    // calls must agree for a listed archetype.
    QCOMPARE(HueSymbols::symbolForRoomArchetype(text, false), symbol);
    QCOMPARE(HueSymbols::symbolForRoomArchetype(text, true), symbol);
    QVERIFY(hasSymbol(symbol));
    // Matching is exact: another letter case or a blank around it is not listed.
    QCOMPARE(HueSymbols::symbolForRoomArchetype(archetype.toUpper().toStdString(), false),
        u"square.split.bottomrightquarter"_s);
    // "living_room " with its trailing blank falls back to the zone symbol, while "LIVING_ROOM"
    // above falls back to the room one. The upper-case check needs at least one lower-case letter
    // in every listed archetype, or the text would stay the same and match.
    QCOMPARE(HueSymbols::symbolForRoomArchetype(text + " ", true), u"circle.dashed"_s);
}

void TestHueSymbols::lightArchetypes_data()
{
    // An optional column keeps a missing archetype apart from an empty one; both have a row.
    QTest::addColumn<std::optional<std::string>>("archetype");
    QTest::addColumn<QString>("symbol");
    const QList<std::pair<QStringList, QString>> rows {
        { { u"hue_lightstrip"_s, u"hue_lightstrip_tv"_s, u"hue_lightstrip_pc"_s }, u"light.strip.2"_s },
        { { u"hue_play"_s, u"hue_signe"_s, u"hue_centris"_s, u"hue_tube"_s }, u"lightbulb.led.wide"_s },
        { { u"hue_go"_s }, u"light.cylindrical.ceiling"_s },
        { { u"hue_iris"_s, u"hue_bloom"_s }, u"lamp.table"_s },
        { { u"spot_bulb"_s, u"recessed_ceiling"_s, u"single_spot"_s, u"double_spot"_s }, u"light.recessed"_s },
        { { u"ceiling_round"_s, u"ceiling_square"_s, u"ceiling_tube"_s, u"flush_bulb"_s, u"ceiling_horizontal"_s },
            u"light.panel"_s },
        { { u"pendant_round"_s, u"pendant_long"_s, u"pendant_spot"_s }, u"light.cylindrical.ceiling"_s },
        { { u"floor_shade"_s, u"floor_lantern"_s }, u"lamp.floor"_s },
        { { u"table_shade"_s, u"table_wash"_s }, u"lamp.desk"_s },
        { { u"wall_shade"_s, u"wall_lantern"_s, u"wall_spot"_s }, u"lamp.ceiling"_s },
        { { u"christmas_tree"_s }, u"tree"_s },
        { { u"plug"_s, u"hue_plug"_s }, u"poweroutlet.type.b"_s },
        { { u"candle_bulb"_s }, u"flame"_s },
        { { u"string_light"_s, u"hue_festavia"_s }, u"light.strip.2"_s },
        { { u"garden_post"_s, u"bollard"_s, u"ground_spot"_s, u"up_and_down"_s, u"up_and_down_up"_s,
              u"up_and_down_down"_s, u"flood_bulb"_s },
            u"light.beacon.max"_s },
        { { u"hue_chime"_s }, u"bell"_s },
        { { u"other"_s, u"sultan_bulb"_s, u"Hue_go"_s, u"hue_go "_s, u" hue_go"_s, QString() }, u"lightbulb"_s },
    };
    for (const auto &[archetypes, symbol] : rows) {
        for (const QString &archetype : archetypes) {
            // Quotes in the row name keep "hue_go ", " hue_go" and the empty text distinguishable
            // in the output. Those three expect the fallback, as does "Hue_go", since matching is
            // exact for lights too.
            QTest::newRow(qPrintable(u'"' + archetype + u'"')) << std::optional(archetype.toStdString()) << symbol;
        }
    }
    // The one row that cannot come from the table, whose entries are all strings.
    QTest::newRow("no archetype") << std::optional<std::string>() << u"lightbulb"_s;
}

void TestHueSymbols::lightArchetypes()
{
    QFETCH(std::optional<std::string>, archetype);
    QFETCH(QString, symbol);
    QCOMPARE(HueSymbols::symbolForArchetype(archetype), symbol);
    QVERIFY(hasSymbol(symbol));
}

void TestHueSymbols::groupSymbols_data()
{
    QTest::addColumn<HueGroup>("group");
    QTest::addColumn<QString>("symbol");
    // Passing {} for the metadata leaves it unset, which is a different case from metadata that
    // has no archetype.
    const auto group = [](ResourceType type, std::optional<HueMetadata> metadata) {
        HueGroup group;
        group.id = "g";
        group.type = type;
        group.metadata = std::move(metadata);
        return group;
    };
    const auto archetype = [](const char *text) {
        HueMetadata metadata;
        metadata.archetype = text;
        return metadata;
    };
    // The name is chosen to resemble the listed archetype "upstairs", which gives
    // door.left.hand.open. The rows expect the plain fallback, so a name must not be read as an
    // archetype.
    HueMetadata noArchetype;
    noArchetype.name = "Upstairs";
    QTest::newRow("room without metadata") << group(ResourceType::room, {}) << u"square.split.bottomrightquarter"_s;
    QTest::newRow("room without archetype")
        << group(ResourceType::room, noArchetype) << u"square.split.bottomrightquarter"_s;
    QTest::newRow("room of archetype other")
        << group(ResourceType::room, archetype("other")) << u"square.split.bottomrightquarter"_s;
    QTest::newRow("zone without metadata") << group(ResourceType::zone, {}) << u"circle.dashed"_s;
    QTest::newRow("zone without archetype") << group(ResourceType::zone, noArchetype) << u"circle.dashed"_s;
    // A listed archetype wins over the kind of group: the zone gets the bed, not its dashed
    // circle.
    QTest::newRow("bedroom zone") << group(ResourceType::zone, archetype("bedroom")) << u"bed.double"_s;
    // A type that is neither room nor zone takes the room's fallback.
    QTest::newRow("bridge home counts as a room")
        << group(ResourceType::bridgeHome, {}) << u"square.split.bottomrightquarter"_s;
    QTest::newRow("home archetype in a zone") << group(ResourceType::zone, archetype("home")) << u"house"_s;
    QTest::newRow("unknown archetype in a room")
        << group(ResourceType::room, archetype("wine_cellar")) << u"square.split.bottomrightquarter"_s;
}

void TestHueSymbols::groupSymbols()
{
    QFETCH(HueGroup, group);
    QFETCH(QString, symbol);
    // The whole group goes in here, so this also covers how type and metadata are picked out of
    // it, which the archetype tests above bypass.
    QCOMPARE(groupSymbol(group), symbol);
    QVERIFY(hasSymbol(symbol));
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
VRK_TEST_MAIN(TestHueSymbols)
#include "TestHueSymbols.moc"
