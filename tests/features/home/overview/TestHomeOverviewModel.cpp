/*
 * Checks the functions behind the home overview: the texts, tiles, colors, widths and orders they
 * give for known counts and records, with no widget shown. Functions of plain values are fed from
 * tables of rows or by direct calls, while those that read records get a connection loaded from
 * JSON and never connected. Two randomised tests change the store's buckets step by step, update a
 * running tally and compare it with a fresh walk of the same records. A tally is read after its
 * update(), since nothing else here brings it up to date. The default locale is shared by the
 * whole process, so it is set again before each test.
 */
#include <map>
#include <random>

#include <QtTest>

#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "features/home/overview/HomeOverviewModel.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// Builds a connection whose records come from the given text alone. The caller owns it, and a
// tally made from it must not outlive it. The bridge info and the key only satisfy the
// constructor, as no test here calls connectToBridge() on the result.
std::unique_ptr<pellanor::BridgeConnection> offline(const char *resources)
{
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        pellanor::BridgeInfo::make("001788FFFE000002", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt });
    // The text has to be a JSON array of resource records: the result of asArray() is dereferenced
    // with no check, so an object at the top level would not do.
    connection->loadOffline(*vrktest::json(resources).asArray());
    return connection;
}

}

// Qt Test finds the private slots by name and runs them in the order declared. A slot ending in
// _data is not a test of its own: it fills the table for the slot of the same name, which then
// runs once for each row.
class TestHomeOverviewModel final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and before each row of a table. sensorTexts()
    // makes German the default locale, so without this the tests after it would run under German
    // number and date rules.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void greeting_data();
    void greeting();
    void subtitle();
    void forms();
    void tiles_data();
    void tiles();
    void fillWidth_data();
    void fillWidth();
    void confirmation();
    void stateLines_data();
    void stateLines();
    void sceneOrder();
    void sortedScenesFollowSceneChanges();
    void lightTallyFollowsEveryChange();
    void roomTallyFollowsEveryChange();
    void sensorEntries();
    void sensorTexts_data();
    void sensorTexts();
    void sensorStatus();
    void transitionLabels();
    void groupIconColors();
    void stripSpacing();
};

// The rows stand on both sides of each change of greeting: 4 and 5, 11 and 12, 16 and 17, 21 and
// 22. Hour 0 shows that the night greeting runs on past midnight, so the night is not one unbroken
// range of hours.
void TestHomeOverviewModel::greeting_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("text");
    const std::pair<int, const char16_t *> rows[] = { { 4, u"Good night" }, { 5, u"Good morning" },
        { 11, u"Good morning" }, { 12, u"Good afternoon" }, { 16, u"Good afternoon" }, { 17, u"Good evening" },
        { 21, u"Good evening" }, { 22, u"Good night" }, { 0, u"Good night" } };
    for (const auto &[hour, text] : rows) {
        // The hour doubles as the row's name, so a failure is reported as, for example,
        // greeting(17).
        QTest::addRow("%d", hour) << hour << QString::fromUtf16(text);
    }
}

void TestHomeOverviewModel::greeting()
{
    QFETCH(int, hour);
    QFETCH(QString, text);
    QCOMPARE(homeGreeting(hour), text);
}

// With no light lit the subtitle drops the count. The last case has no lights at all and reads the
// same as 0 of 12, so the choice hangs on the lit count and not on the total.
void TestHomeOverviewModel::subtitle()
{
    QCOMPARE(homeSubtitle(u"Home"_s, 3, 12), u"Home · 3 of 12 lights on"_s);
    QCOMPARE(homeSubtitle(u"Home"_s, 0, 12), u"Home · Everything is off"_s);
    QCOMPARE(homeSubtitle(u"Home"_s, 0, 0), u"Home · Everything is off"_s);
}

// The four flags are told apart by position alone. With none set the form is progress, and with
// just the fourth it is empty. The first and the third each bring the dashboard by themselves, and
// the second does so even while the fourth is set.
void TestHomeOverviewModel::forms()
{
    QCOMPARE(overviewForm(false, false, false, true), OverviewForm::empty);
    QCOMPARE(overviewForm(false, false, false, false), OverviewForm::progress);
    QCOMPARE(overviewForm(false, false, true, false), OverviewForm::dashboard);
    QCOMPARE(overviewForm(true, false, false, false), OverviewForm::dashboard);
    QCOMPARE(overviewForm(false, true, false, true), OverviewForm::dashboard);
}

// Each expected string is a whole tile written out by tiles(): the accessible label, then "bar"
// with the fraction where the tile has one, then the status color, then "opens" where a click
// leads to the unreachable lights.
void TestHomeOverviewModel::tiles_data()
{
    QTest::addColumn<HomeStats>("stats");
    QTest::addColumn<QStringList>("tiles");
    // A home with nothing in it must give a fraction of 0 for both bars. Dividing 0 by 0 would
    // give a NaN, and the line would then read "bar nan".
    QTest::newRow("no lights") << HomeStats {}
                               << QStringList { u"Lights on: 0 of 0 bar 0"_s, u"Rooms lit: 0 of 0 bar 0"_s,
                                      u"Active scenes: 0 of 0"_s, u"Connectivity: All reachable green"_s };
    // Two of 8 lights and 1 of 4 rooms both come to 0.25. The scenes tile has counts but no bar,
    // and one unreachable light changes the last tile's label, color and action together, with
    // "light" in the singular.
    QTest::newRow("one unreachable") << HomeStats { .lights = 8,
        .litLights = 2,
        .rooms = 4,
        .litRooms = 1,
        .scenes = 8,
        .activeScenes = 3,
        .unreachable = 1 }
                                     << QStringList { u"Lights on: 2 of 8 bar 0.25"_s, u"Rooms lit: 1 of 4 bar 0.25"_s,
                                            u"Active scenes: 3 of 8"_s, u"Unreachable: 1 light orange opens"_s };
    // Two unreachable lights need the plural. The fields left out of the initializer keep their
    // defaults, which the expected texts take to be 0.
    QTest::newRow("two unreachable") << HomeStats { .lights = 2, .unreachable = 2 }
                                     << QStringList { u"Lights on: 0 of 2 bar 0"_s, u"Rooms lit: 0 of 0 bar 0"_s,
                                            u"Active scenes: 0 of 0"_s, u"Unreachable: 2 lights orange opens"_s };
}

// Flattens each tile into one line, so that a part that is missing, or present where it should not
// be, shows up as a difference in text. Comparing the full list checks the number of tiles and
// their order too.
void TestHomeOverviewModel::tiles()
{
    QFETCH(HomeStats, stats);
    QFETCH(QStringList, tiles);
    QStringList shown;
    for (const HomeStatTileModel &tile : homeStatTiles(stats)) {
        QString line = homeStatAccessibleLabel(tile);
        if (tile.fraction) {
            line += u" bar "_s + QString::number(*tile.fraction);
        }
        if (tile.status) {
            // The status is compared with green alone, and any other status color is written as
            // orange.
            line += *tile.status == Theme::green ? u" green"_s : u" orange"_s;
        }
        if (tile.opensUnreachable) {
            line += u" opens"_s;
        }
        shown << line;
    }
    QCOMPARE(shown, tiles);
}

// Expected widths on a track 200 wide. One light in 200 would come to a width of 1, but a fraction
// above zero is given at least 4 here so that it can be seen. Zero stays at 0, so the minimum must
// not be applied to an empty bar.
void TestHomeOverviewModel::fillWidth_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("width");
    QTest::newRow("none lit") << 0.0 << 0.0;
    QTest::newRow("1 of 200 still shows") << 1.0 / 200 << 4.0;
    QTest::newRow("half") << 0.5 << 100.0;
    QTest::newRow("all") << 1.0 << 200.0;
}

void TestHomeOverviewModel::fillWidth()
{
    QFETCH(double, fraction);
    QFETCH(double, width);
    // QCOMPARE compares doubles with qFuzzyCompare, so a small rounding error in fraction times
    // 200 does not fail a row.
    QCOMPARE(homeStatFillWidth(fraction, 200), width);
}

// The two questions count different things. Turning on concerns all 8 lights, turning off only the
// 5 that are lit, and the stats keep the two numbers apart so that a mix-up shows.
void TestHomeOverviewModel::confirmation()
{
    const HomeStats stats { .lights = 8, .litLights = 5 };
    const HomeConfirmation on = homeConfirmation(true, stats);
    QCOMPARE(on.title, u"Turn on every light in the house?"_s);
    QCOMPARE(on.message, u"All 8 lights will come on."_s);
    QCOMPARE(on.button, u"Turn All On"_s);
    const HomeConfirmation off = homeConfirmation(false, stats);
    QCOMPARE(off.title, u"Turn off every light in the house?"_s);
    QCOMPARE(off.message, u"All 5 lights that are on will turn off."_s);
    QCOMPARE(off.button, u"Turn All Off"_s);
}

// Rooms and zones share one wording while something is lit, "2 of 5 on". With nothing lit they
// part: the room spells out the number of lights and has its own text for none, while the zone
// keeps the short form even for 0.
void TestHomeOverviewModel::stateLines_data()
{
    QTest::addColumn<int>("lights");
    QTest::addColumn<int>("lit");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("zone");
    QTest::newRow("empty") << 0 << 0 << u"No lights"_s << u"Off · 0"_s;
    QTest::newRow("one off") << 1 << 0 << u"All off · 1 light"_s << u"Off · 1"_s;
    QTest::newRow("three off") << 3 << 0 << u"All off · 3 lights"_s << u"Off · 3"_s;
    QTest::newRow("some lit") << 5 << 2 << u"2 of 5 on"_s << u"2 of 5 on"_s;
}

void TestHomeOverviewModel::stateLines()
{
    QFETCH(int, lights);
    QFETCH(int, lit);
    QFETCH(QString, room);
    QFETCH(QString, zone);
    QCOMPARE(roomStateLine(lights, lit), room);
    QCOMPARE(zoneStateLine(lights, lit), zone);
    // The group has no children, so the numbers in the labels below can come only from the
    // arguments. The record is a room in both calls as well: it is the last argument, not the
    // record's type, that puts "Zone" in front.
    const pellanor::HueGroup kitchen = *vrktest::decode<pellanor::HueGroup>(
        R"({"id":"k","type":"room","metadata":{"name":"Kitchen"},"children":[]})");
    QCOMPARE(groupAccessibleLabel(kitchen, 5, 2, false), u"Kitchen, 2 of 5 lights on"_s);
    QCOMPARE(groupAccessibleLabel(kitchen, 6, 3, true), u"Zone Kitchen, 3 of 6 lights on"_s);
}

void TestHomeOverviewModel::sceneOrder()
{
    std::vector<pellanor::HueScene> scenes;
    // The rows cover the ways a scene can be inactive: the status says so (1), is absent (3, 6, 7)
    // or is an empty object (5). Both "static" and "dynamic_palette" count as active. Scene 6 has
    // no metadata, so its place in the order rests on the name it is given in default.
    const char *rows[] = {
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"1","metadata":{"name":"Relax"},"status":{"active":"inactive"}})",
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"2","metadata":{"name":"Bright"},"status":{"active":"static"}})",
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"3","metadata":{"name":"Scene 10"}})",
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"4","metadata":{"name":"Energise"},"status":{"active":"dynamic_palette"}})",
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"5","metadata":{"name":"Scene 9"},"status":{}})",
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"6"})",
        R"({"actions":[],"group":{"rid":"r","rtype":"room"},"id":"7","metadata":{"name":"scene"}})",
    };
    for (const char *row : rows) {
        scenes.push_back(*vrktest::decode<pellanor::HueScene>(row));
    }
    QStringList order;
    for (const pellanor::HueScene &scene : sortedScenes(scenes)) {
        order << QString::fromStdString(scene.id);
    }
    // Active first; then by name with digit runs by value; the unnamed "Scene" and "scene" keep their order.
    QCOMPARE(order, (QStringList { u"2"_s, u"4"_s, u"1"_s, u"6"_s, u"7"_s, u"5"_s, u"3"_s }));
}

// The room's order is kept between light events and made again when a scene changes.
void TestHomeOverviewModel::sortedScenesFollowSceneChanges()
{
    // Scene 3 belongs to another room and must not appear in the list. Scenes 1 and 2 carry no
    // status, so at first the name alone decides: Read comes before Relax, which gives 2, 1
    // although 1 is loaded first.
    const std::unique_ptr<pellanor::BridgeConnection> connection = offline(R"([
        {"id":"r","type":"room","metadata":{"name":"Room","archetype":"other"},"children":[],"services":[]},
        {"id":"l","type":"light","owner":{"rid":"d","rtype":"device"},"on":{"on":false}},
        {"id":"1","type":"scene","actions":[],"group":{"rid":"r","rtype":"room"},"metadata":{"name":"Relax"}},
        {"id":"2","type":"scene","actions":[],"group":{"rid":"r","rtype":"room"},"metadata":{"name":"Read"}},
        {"id":"3","type":"scene","actions":[],"group":{"rid":"other","rtype":"room"},"metadata":{"name":"Away"}}
    ])");
    const pellanor::HueGroup room = *connection->room("r");
    const auto ids = [&] {
        QStringList order;
        for (const pellanor::HueScene &scene : *homeSortedScenes(*connection, room)) {
            order << QString::fromStdString(scene.id);
        }
        return order;
    };
    QCOMPARE(ids(), (QStringList { u"2"_s, u"1"_s }));
    // Wraps one partial record in an update event. Only the fields given are meant to change, so
    // the scene event below can name a status and leave the scene's name and group as loaded.
    const auto event = [](const char *item) {
        return pellanor::HueEvent { .id = "e",
            .kind = pellanor::HueEvent::Kind::update,
            .creationTime = {},
            .data = { vrktest::json(item) } };
    };
    // Taken before the light event and held across it, so that the comparison is between what was
    // given before the event and what is given after.
    const auto before = homeSortedScenes(*connection, room);
    connection->apply(event(R"({"id":"l","type":"light","on":{"on":true}})"));
    QCOMPARE(homeSortedScenes(*connection, room), before);
    // Once active, Relax goes ahead of Read although its name sorts later, so the order turns from
    // 2, 1 into 1, 2.
    connection->apply(event(R"({"id":"1","type":"scene","status":{"active":"static"}})"));
    QCOMPARE(ids(), (QStringList { u"1"_s, u"2"_s }));
}

// The tally the Overview counts and lists the lights from is kept by the lights that change; after any sequence of
// changes it is what a walk of every light gives, order included, and an update that followed the changes names
// every light whose record moved.
void TestHomeOverviewModel::lightTallyFollowsEveryChange()
{
    // The devices differ in what they say about reachability: d0 is connected, d1 and d3 are not,
    // and d2 has no link at all. Device d3 is also in no room, so its lights start out unassigned.
    // The lights themselves are added further down.
    const std::unique_ptr<pellanor::BridgeConnection> connection = offline(R"([
        {"id":"r1","type":"room","metadata":{"name":"Study","archetype":"other"},
         "children":[{"rid":"d0","rtype":"device"},{"rid":"d1","rtype":"device"}],"services":[]},
        {"id":"r2","type":"room","metadata":{"name":"Attic","archetype":"other"},
         "children":[{"rid":"d2","rtype":"device"}],"services":[]},
        {"id":"d0","type":"device","metadata":{"name":"D0"},"services":[{"rid":"z0","rtype":"zigbee_connectivity"}]},
        {"id":"d1","type":"device","metadata":{"name":"D1"},"services":[{"rid":"z1","rtype":"zigbee_connectivity"}]},
        {"id":"d2","type":"device","metadata":{"name":"D2"},"services":[]},
        {"id":"d3","type":"device","metadata":{"name":"D3"},"services":[{"rid":"z3","rtype":"zigbee_connectivity"}]},
        {"id":"z0","type":"zigbee_connectivity","owner":{"rid":"d0","rtype":"device"},"status":"connected"},
        {"id":"z1","type":"zigbee_connectivity","owner":{"rid":"d1","rtype":"device"},"status":"connectivity_issue"},
        {"id":"z3","type":"zigbee_connectivity","owner":{"rid":"d3","rtype":"device"},"status":"disconnected"}
    ])");
    // The test changes records through these buckets directly and not through events, so the tally
    // has to notice changes from the buckets' own state.
    pellanor::ResourceBucket &lights = connection->bucket(pellanor::ResourceType::light);
    pellanor::ResourceBucket &rooms = connection->bucket(pellanor::ResourceType::room);
    pellanor::ResourceBucket &links = connection->bucket(pellanor::ResourceType::zigbeeConnectivity);
    // No record exists for d4, so a light owned by it has neither a room nor a link. Among the
    // names, "Desk" and "desk" differ only in case, "Lamp 10" and "Lamp 2" only in their number,
    // and one is empty, which puts the order of the lists under strain.
    const std::vector<std::string> owners { "d0", "d1", "d2", "d3", "d4" };
    const std::vector<std::string> names { "Desk", "desk", "Lamp 10", "Lamp 2", "Attic", "" };
    // With a fixed seed the generator gives the same numbers on every run, so a step that fails
    // can be reached again.
    std::mt19937 random(83);
    const auto pick = [&](std::size_t size) { return std::size_t(random() % size); };
    // Makes a full light record with a random owner, name and on state. Used for a number that
    // already exists, it can change all three at once.
    const auto light = [&](int number) {
        const std::string id = "l" + std::to_string(number);
        return vrktest::json(R"({"id":")" + id + R"(","type":"light","owner":{"rid":")" + owners[pick(owners.size())]
            + R"(","rtype":"device"},"metadata":{"name":")" + names[pick(names.size())] + R"("},"on":{"on":)"
            + (pick(2) ? "true" : "false") + "}}");
    };
    for (int number = 0; number < 12; ++number) {
        lights.upsert("l" + std::to_string(number), light(number));
    }
    const auto idsOf = [](const std::vector<pellanor::Light> &list) {
        std::vector<std::string> ids;
        for (const pellanor::Light &each : list) {
            ids.push_back(each.id);
        }
        return ids;
    };
    HomeLightTally tally(*connection);
    // Takes in the twelve lights before the first random step, so that each update() in the loop
    // has a single step's change to follow.
    tally.update();
    std::map<std::string, std::int64_t> stamps;
    for (int step = 0; step < 500; ++step) {
        const std::vector<std::string> ids = lights.ids();
        // With no lights left there is nothing to pick from, and pick(0) would take a remainder by
        // zero. The step then goes on with the id "l0".
        const std::string some = ids.empty() ? "l0" : ids[pick(ids.size())];
        bool followable = true; // only lights and links changed in place
        // Four draws in ten, 6 to 9, switch a light on or off. Each of the other kinds of change
        // gets one draw in ten.
        switch (pick(10)) {
        case 0:
            // The first lights are l0 to l11, while the number here runs to 15. Step 5 thus writes
            // to l5, replacing it if it is still there, and step 14 writes to l14, which the home
            // did not start with.
            lights.upsert("l" + std::to_string(step % 16), light(step % 16));
            followable = false;
            break;
        case 1:
            lights.remove(some);
            followable = false;
            break;
        case 2:
            lights.merge(some, vrktest::json(R"({"metadata":{"name":")" + names[pick(names.size())] + R"("}})"));
            // After a rename the tally need not say which lights changed. If it does say, the
            // check at the end of the step still applies.
            followable = false;
            break;
        case 3:
            // A new owner can change the light's room and its link at once, yet only a light's
            // record was touched, so the tally must still be able to name it.
            lights.merge(some, vrktest::json(R"({"owner":{"rid":")" + owners[pick(owners.size())] + R"("}})"));
            break;
        case 4:
            // Gives the Attic a single random device in place of the one it had. Lights can gain
            // or lose a room this way while their own records stay the same, and d0 or d1 can end
            // up in two rooms.
            rooms.merge("r2",
                vrktest::json(R"({"children":[{"rid":")" + owners[pick(owners.size())] + R"(","rtype":"device"}]})"));
            followable = false;
            break;
        case 5:
            // Only z0 and z3 change. Link z1 keeps its "connectivity_issue", so any light owned by
            // d1 counts as unreachable throughout. The new status may equal the old one, which
            // must not upset the count.
            links.merge(pick(2) ? "z0" : "z3",
                vrktest::json(pick(2) ? R"({"status":"connected"})" : R"({"status":"disconnected"})"));
            break;
        default:
            lights.merge(some, vrktest::json(pick(2) ? R"({"on":{"on":true}})" : R"({"on":{"on":false}})"));
            break;
        }
        tally.update();
        const pellanor::SharedList<pellanor::Light> all = connection->lights();
        // The ids are compared as sequences, so a light kept in the wrong place fails just as a
        // missing one does.
        QCOMPARE(tally.litIDs(), idsOf(litNowLights(*connection)));
        QCOMPARE(tally.unassignedIDs(), idsOf(unassignedLights(*connection)));
        QCOMPARE(tally.lights(), int(all->size()));
        QCOMPARE(tally.lit(), int(tally.litIDs().size()));
        // Read from the records themselves, as the memos they are kept by are what is tested.
        int unreachable = 0;
        for (const pellanor::Light &each : *all) {
            const std::shared_ptr<const pellanor::Device> device = connection->device(each.owner.rid);
            // One branch is a temporary, so the whole expression yields a new vector that lives as
            // long as the loop. A light whose device does not exist therefore runs over an empty
            // list and not over a null pointer.
            for (const pellanor::ResourceRef &service :
                device ? device->services : std::vector<pellanor::ResourceRef> {}) {
                if (const auto link = connection->bucket(pellanor::ResourceType::zigbeeConnectivity)
                                          .decoded<pellanor::ZigbeeConnectivity>(service.rid)) {
                    // Only the first link found on a device counts, hence the break. A light on d1
                    // adds 1; one on d2, without services, or on d4, without a record, adds 0. A
                    // link without a status does not count as unreachable.
                    unreachable += link->status && *link->status != "connected" ? 1 : 0;
                    break;
                }
            }
        }
        QCOMPARE(tally.unreachable(), unreachable);
        QCOMPARE(homeUnreachableCount(*connection, *all), unreachable);
        // There is nothing to compare with on the first step, nor after a step that left no
        // lights. Otherwise a change made in place must leave the tally with a list of the lights
        // that changed.
        if (followable && !stamps.empty()) {
            QVERIFY(tally.lastChanged());
        }
        // The list may name more lights than needed but must not leave one out: a light that is
        // not named must have the stamp it had after the previous step. For a light new since
        // then, the lookup yields a default of 0.
        if (tally.lastChanged()) {
            for (const pellanor::Light &each : *all) {
                const bool named = std::find(tally.lastChanged()->begin(), tally.lastChanged()->end(), each.id)
                    != tally.lastChanged()->end();
                QVERIFY(named || stamps[each.id] == lights.stamp(each.id));
            }
        }
        // Starts afresh so that stamps of removed lights do not linger and get compared if the
        // same id is added again.
        stamps.clear();
        for (const pellanor::Light &each : *all) {
            stamps[each.id] = lights.stamp(each.id);
        }
    }
}

// The rooms lit are kept by the grouped lights that change; after any sequence of changes they are what a walk of
// the rooms gives.
void TestHomeOverviewModel::roomTallyFollowsEveryChange()
{
    // Rooms r1 and r2 share g1, r3 has g3 and r4 has no grouped light yet. The grouped light z is
    // owned by a zone, so it must not count as a room unless r4 comes to name it.
    const std::unique_ptr<pellanor::BridgeConnection> connection = offline(R"([
        {"id":"r1","type":"room","metadata":{"name":"A","archetype":"other"},"children":[],
         "services":[{"rid":"g1","rtype":"grouped_light"}]},
        {"id":"r2","type":"room","metadata":{"name":"B","archetype":"other"},"children":[],
         "services":[{"rid":"g1","rtype":"grouped_light"}]},
        {"id":"r3","type":"room","metadata":{"name":"C","archetype":"other"},"children":[],
         "services":[{"rid":"g3","rtype":"grouped_light"}]},
        {"id":"r4","type":"room","metadata":{"name":"D","archetype":"other"},"children":[],"services":[]},
        {"id":"g1","type":"grouped_light","owner":{"rid":"r1","rtype":"room"},"on":{"on":true}},
        {"id":"g3","type":"grouped_light","owner":{"rid":"r3","rtype":"room"},"on":{"on":false}},
        {"id":"z","type":"grouped_light","owner":{"rid":"zone","rtype":"zone"},"on":{"on":true}}
    ])");
    pellanor::ResourceBucket &grouped = connection->bucket(pellanor::ResourceType::groupedLight);
    pellanor::ResourceBucket &rooms = connection->bucket(pellanor::ResourceType::room);
    // There is no record for g4 at the start, so r4 can be given a grouped light that does not
    // exist.
    const std::vector<std::string> ids { "g1", "g3", "g4", "z" };
    std::mt19937 random(83);
    const auto pick = [&](std::size_t size) { return std::size_t(random() % size); };
    HomeRoomTally tally(*connection);
    // Guards the test itself: if the random run seldom lit anything, the comparisons would pass on
    // small counts and prove little.
    int mostLit = 0;
    for (int step = 0; step < 300; ++step) {
        const std::string id = ids[pick(ids.size())];
        switch (pick(6)) {
        case 0:
            grouped.remove(id);
            break;
        case 1:
            // Only r4 changes its services. It may name a grouped light another room already has,
            // one that was removed, or the zone's.
            rooms.merge("r4",
                vrktest::json(R"({"services":[{"rid":")" + ids[pick(ids.size())] + R"(","rtype":"grouped_light"}]})"));
            break;
        default:
            // Carries the id, type and owner as well as the state, since an earlier step may have
            // removed this grouped light.
            grouped.merge(id,
                vrktest::json(R"({"id":")" + id + R"(","type":"grouped_light","owner":{"rid":"r1","rtype":"room"},)"
                    + R"("on":{"on":)" + (pick(2) ? "true" : "false") + "}}"));
            break;
        }
        // About one step in three goes on without an update, so the next update() has to take in
        // several changes at once, such as a removal followed by a new record under the same id.
        if (pick(3) == 0) {
            continue;
        }
        tally.update();
        const HomeStats walked = homeStats(*connection);
        QCOMPARE(tally.rooms(), walked.rooms);
        QCOMPARE(tally.lit(), walked.litRooms);
        mostLit = std::max(mostLit, walked.litRooms);
    }
    QCOMPARE(mostLit, 4); // a grouped light named by two rooms lights both
}

// Sensor records are gathered into one entry per owning device: m1 and t1 both end up in d1.
// Entries come by name, with numbers by value, so Sensor 2 is ahead of Sensor 10. The two Halls
// come d3 first although d4's record is loaded earlier. An owner without a device record is still
// listed, under the name "Sensor".
void TestHomeOverviewModel::sensorEntries()
{
    const std::unique_ptr<pellanor::BridgeConnection> connection = offline(R"([
        {"id":"d2","type":"device","metadata":{"name":"Sensor 10"},"services":[]},
        {"id":"d1","type":"device","metadata":{"name":"Sensor 2"},"services":[]},
        {"id":"d3","type":"device","metadata":{"name":"Hall"},"services":[]},
        {"id":"d4","type":"device","metadata":{"name":"Hall"},"services":[]},
        {"id":"m1","type":"motion","owner":{"rid":"d1","rtype":"device"},"enabled":false,
         "motion":{"motion":true,"motion_report":{"changed":"2024-05-01T06:30:12Z","motion":true}}},
        {"id":"t1","type":"temperature","owner":{"rid":"d1","rtype":"device"},
         "temperature":{"temperature_report":{"changed":"2024-05-01T06:30:12Z","temperature":20.57}}},
        {"id":"l2","type":"light_level","owner":{"rid":"d2","rtype":"device"},"light":{"light_level":1}},
        {"id":"t4","type":"temperature","owner":{"rid":"d4","rtype":"device"}},
        {"id":"t3","type":"temperature","owner":{"rid":"d3","rtype":"device"},"temperature":{"temperature":1.5}},
        {"id":"t9","type":"temperature","owner":{"rid":"gone","rtype":"device"},"temperature":{"temperature":5}}
    ])");
    const std::vector<HomeSensorEntry> entries = homeSensorEntries(*connection);
    QStringList ids;
    for (const HomeSensorEntry &entry : entries) {
        ids << QString::fromStdString(entry.id + ":" + entry.name);
    }
    QCOMPARE(ids, (QStringList { u"d3:Hall"_s, u"d4:Hall"_s, u"gone:Sensor"_s, u"d1:Sensor 2"_s, u"d2:Sensor 10"_s }));
    // This is d1, where the motion state and the temperature come from two records. The
    // temperature is given only inside its report, so 20.57 shows that the report is read.
    const HomeSensorEntry &motion = entries[3];
    QCOMPARE(motion.motion, true);
    QCOMPARE(motion.enabled, false);
    QCOMPARE(motion.celsius, 20.57);
    QCOMPARE(motion.motionChanged, std::optional<std::string>("2024-05-01T06:30:12Z"));
    QCOMPARE(entries[4].lux.value(), 1.0);
    // Entry 1 is d4, whose temperature record holds no reading. The device keeps its entry, and
    // the value is absent, not 0.
    QCOMPARE(entries[1].celsius, std::nullopt);
    QCOMPARE(entries[1].motion, std::nullopt);
}

// Temperatures keep one decimal. Lux keeps it only below 10, decided before rounding: 9.96 is
// below 10, so it rounds to "10.0", while 10.4 becomes "10". A half goes up, 10.5 to "11";
// rounding halves to even would give 10.
void TestHomeOverviewModel::sensorTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("lux");
    QTest::addColumn<QString>("temperature");
    QTest::newRow("9.96") << 9.96 << u"10.0 lx"_s << u"10.0°"_s;
    QTest::newRow("10.4") << 10.4 << u"10 lx"_s << u"10.4°"_s;
    QTest::newRow("10.5") << 10.5 << u"11 lx"_s << u"10.5°"_s;
    QTest::newRow("just under 1") << 0.99 << u"1.0 lx"_s << u"1.0°"_s;
    QTest::newRow("20.57") << 20.57 << u"21 lx"_s << u"20.6°"_s;
    QTest::newRow("negative") << -3.04 << u"-3.0 lx"_s << u"-3.0°"_s;
    // Too large for any integer type, so rounding must not pass through one. The digits are the
    // exact value of the double nearest to 1e30.
    QTest::newRow("beyond any integer") << 1e30 << u"1000000000000000019884624838656 lx"_s
                                        << u"1000000000000000019884624838656.0°"_s;
    QTest::newRow("not a number") << qQNaN() << u"– lx"_s << u"–°"_s;
}

void TestHomeOverviewModel::sensorTexts()
{
    QFETCH(double, value);
    QFETCH(QString, lux);
    QFETCH(QString, temperature);
    // German writes a decimal comma, while the expected texts have a point. The rows therefore
    // fail if either function formats by the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(sensorLuxText(value), lux);
    QCOMPARE(sensorTemperatureText(value), temperature);
}

void TestHomeOverviewModel::sensorStatus()
{
    // Thirty seconds after the change recorded in the entry, 06:30:12 to 06:30:42, which reads as
    // "just now". The time is passed in, so the result does not hang on the real clock.
    const QDateTime now(QDate(2024, 5, 1), QTime(6, 30, 42), Qt::UTC);
    HomeSensorEntry entry {
        .id = "d", .name = "Hallway Motion Sensor", .motion = false, .motionChanged = "2024-05-01T06:30:12Z"
    };
    // The words "Motion Sensor" go from the end, and "Sensor" goes from the middle with a single
    // space left behind. The lower-case "sensor" stays, so the match minds case.
    QCOMPARE(sensorDisplayName(entry.name), u"Hallway"_s);
    QCOMPARE(sensorDisplayName("Hall Sensor 2"), u"Hall 2"_s);
    QCOMPARE(sensorDisplayName("Kitchen sensor"), u"Kitchen sensor"_s);
    // The namespace has to be written out: inside this class the plain name sensorStatus finds the
    // test slot first.
    QCOMPARE(vantrelisk::sensorStatus(entry, now), (SensorStatus { .text = u"just now"_s }));
    QCOMPARE(sensorSymbol(entry), u"figure.stand"_s);
    entry.motion = true;
    QCOMPARE(vantrelisk::sensorStatus(entry, now), (SensorStatus { .text = u"Motion"_s, .motion = true }));
    QCOMPARE(sensorSymbol(entry), u"figure.walk.motion"_s);
    // The entry still says motion is true here, so the result shows that being disabled is looked
    // at before motion.
    entry.enabled = false;
    QCOMPARE(vantrelisk::sensorStatus(entry, now), (SensorStatus { .text = u"Disabled"_s }));
    // A device with no motion reading has no status at all, which is not the same as an empty
    // text, and it falls back to the general symbol.
    const HomeSensorEntry thermometer { .id = "t", .name = "T", .celsius = 20 };
    QCOMPARE(vantrelisk::sensorStatus(thermometer, now), std::nullopt);
    QCOMPARE(sensorSymbol(thermometer), u"sensor"_s);
}

// Only -1 stands for the default; -5 is written out as a plain number of milliseconds. The unit
// follows the value: 400 becomes 0.4 s, 300000 divided by 60000 is 5 min, and 250 stays in
// milliseconds.
void TestHomeOverviewModel::transitionLabels()
{
    QCOMPARE(HomeTransition::label(-1), u"Default"_s);
    QCOMPARE(HomeTransition::label(400), u"0.4 s"_s);
    QCOMPARE(HomeTransition::label(300000), u"5 min"_s);
    QCOMPARE(HomeTransition::label(250), u"250 ms"_s);
    QCOMPARE(HomeTransition::label(-5), u"-5 ms"_s);
    QCOMPARE(HomeTransition::options().size(), 10u);
}

// The pair is made of the first and the last color, whatever lies between, so a single color fills
// both places. For an empty list just the equality of the two is fixed, not which color it is.
void TestHomeOverviewModel::groupIconColors()
{
    const std::vector<QColor> five { Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta };
    QCOMPARE(homeGroupIconColors(five), std::pair(QColor(Qt::red), QColor(Qt::magenta)));
    QCOMPARE(homeGroupIconColors(std::vector { QColor(Qt::red) }), std::pair(QColor(Qt::red), QColor(Qt::red)));
    QCOMPARE(homeGroupIconColors({}).first, homeGroupIconColors({}).second);
}

// The wide spacing holds up to and including 24, and from 25 on it is half as wide.
void TestHomeOverviewModel::stripSpacing()
{
    QCOMPARE(lightStripSpacing(24), 3.0);
    QCOMPARE(lightStripSpacing(25), 1.5);
}

// The class with Q_OBJECT is declared in this source and not in a header, so the generated moc
// code has to be included after it.
VRK_TEST_MAIN(TestHomeOverviewModel)
#include "TestHomeOverviewModel.moc"
