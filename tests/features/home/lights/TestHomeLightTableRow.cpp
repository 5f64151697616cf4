/*
 * Checks the rows behind the Lights table as plain data: how a row is derived from the store, how
 * rows are filtered, sorted and counted, and how the selection is seeded and stored. init() loads
 * the fixture home anew before each test function and each data row, so a test may change the
 * store without touching the next one. Tests of derivation, filters and sorting read the rows made
 * there; the two that send events build new ones from the changed store. Expected ids follow the
 * fixture, so a changed light in lights.json can shift several tables at once.
 */
#include <QSettings>
#include <QTest>

#include "features/home/HomeSettings.h"
#include "features/home/inspector/HomeBulkInspector.h"
#include "features/home/lights/HomeLightTableModel.h"
#include "features/home/lights/HomeLightTableRow.h"
#include "features/home/lights/HomeLightsSelection.h"
#include "features/home/lights/LightsHome.h"
#include "pellanor/network/HueEvent.h"
#include "support/Json.h"
#include "support/Profile.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// Returns a reference into the vector passed in, so a row taken from a temporary vector must be
// copied within the same statement, as rowsFollowTheStore() does. A missing id ends the run
// through qFatal(), because there is no row to return.
const HomeLightTableRow &rowOf(const std::vector<HomeLightTableRow> &rows, const std::string &id)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto &row) { return row.id() == id; });
    if (found == rows.end()) {
        qFatal("no row %s", id.c_str());
    }
    return *found;
}

// Keeps the order of the rows, so one comparison checks both which lights are there and how they
// are sorted.
QStringList idsOf(const std::vector<HomeLightTableRow> &rows)
{
    QStringList ids;
    for (const HomeLightTableRow &row : rows) {
        ids << QString::fromStdString(row.id());
    }
    return ids;
}

}

class TestHomeLightTableRow final : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void buildsRows_data();
    void buildsRows();
    void powerOnRank();
    void rowsFollowTheStore();
    void builderRemakesOnlyChangedRows();
    void bulkMatchingGroup_data();
    void bulkMatchingGroup();
    void stateFilterRawValues();
    void filters_data();
    void filters();
    void isFilteringCountsBlanks();
    void sorts_data();
    void sorts();
    void headerClickPutsItsKeyFirst();
    void countTexts();
    void seedsTheSelection();
    void storesTheSelectionSorted();

private:
    // Declared before the connection that is given it by reference, so it is destroyed after it.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_home;
    std::vector<HomeLightTableRow> m_rows;
};

void TestHomeLightTableRow::init()
{
    m_home = vrktest::lightsHome(m_clock);
    m_rows = homeLightRows(*m_home);
}

// A brightness of -1 marks a light that is off, and 100 one that is on without a value. colorSort
// puts the kinds of colour in bands: the mirek value for white, from 1000 for a colour, 1500 for a
// gradient, 2000 for an effect and 3000 for none.
void TestHomeLightTableRow::buildsRows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("room");
    QTest::addColumn<int>("onRank");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<QString>("colorText");
    QTest::addColumn<double>("colorSort");
    QTest::addColumn<int>("kindRank");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("reachableRank");

    // The kelvin text is 1,000,000 divided by the mirek value: 366 gives 2732.2, shown as 2732 K,
    // while the sort value stays 366.
    QTest::newRow("white mode by mirek") << u"l-desk"_s << u"Desk"_s << u"Study"_s << 1 << 80.0 << u"2732 K"_s
                                         << 366.0 << 3 << u"Hue color lamp"_s << 1;
    QTest::newRow("off and unreachable") << u"l-hall"_s << u"Hall"_s << u"Hallway"_s << 0 << -1.0 << u"6536 K"_s
                                         << 153.0 << 2 << u"Hue white ambiance"_s << 0;
    QTest::newRow("gradient, on without a brightness")
        << u"l-strip"_s << u"Strip"_s << QString() << 1 << 100.0 << u"Gradient"_s << 1500.0 << 4
        << u"Hue gradient lightstrip"_s << 1;
    // The effect names the colour even though the light is off, while the brightness still counts
    // as -1.
    QTest::newRow("effect wins while off") << u"l-candle"_s << u"Candle"_s << QString() << 0 << -1.0 << u"Candle"_s
                                           << 2000.0 << 3 << u"Hue filament"_s << 1;
    // A missing on state counts as off, and without a device to ask the light still counts as
    // reachable, with an empty model.
    QTest::newRow("no on state, no device") << u"l-plug"_s << u"Plug"_s << QString() << 0 << -1.0 << u"—"_s
                                            << 3000.0 << 0 << QString() << 1;
    QTest::newRow("no name, no product name") << u"l-lamp"_s << u"Light"_s << u"Study"_s << 1 << 40.0 << u"—"_s
                                              << 3000.0 << 1 << QString() << 1;
    // One point makes no gradient to show: the colour falls to none, yet the kind stays 4, the
    // same as for the strip with a full gradient.
    QTest::newRow("one gradient point, no xy") << u"l-grad1"_s << u"Play"_s << QString() << 1 << 60.0 << u"—"_s
                                               << 3000.0 << 4 << u"Hue play gradient"_s << 1;
    // Mirek 0 must not lead to a division by zero. The text comes out as if the value were 1,
    // while the light sorts first among the whites at 0.
    QTest::newRow("mirek 0") << u"l-zero"_s << u"Zero"_s << QString() << 1 << 5.0 << u"1000000 K"_s << 0.0 << 2
                             << u"Hue white ambiance"_s << 1;
}

void TestHomeLightTableRow::buildsRows()
{
    QFETCH(QString, id);
    const HomeLightTableRow &row = rowOf(m_rows, id.toStdString());
    QTEST(row.name, "name");
    QTEST(row.room, "room");
    // The room is fetched as well, as roomID must be set exactly when a room name is expected.
    QFETCH(QString, room);
    QCOMPARE(row.roomID.has_value(), !room.isEmpty());
    QTEST(row.onRank, "onRank");
    QTEST(row.brightness, "brightness");
    QTEST(row.colorText, "colorText");
    QTEST(row.colorSort, "colorSort");
    QTEST(row.kindRank, "kindRank");
    QTEST(row.model, "model");
    QTEST(row.reachableRank, "reachableRank");
}

// Rank 3 is the custom preset, since the filter test finds the same light by it. Rank 4 gathers
// the lights without a known preset, so they sort last.
void TestHomeLightTableRow::powerOnRank()
{
    QCOMPARE(rowOf(m_rows, "l-desk").powerOnRank(), 0);
    QCOMPARE(rowOf(m_rows, "l-hall").powerOnRank(), 1);
    QCOMPARE(rowOf(m_rows, "l-red").powerOnRank(), 2);
    QCOMPARE(rowOf(m_rows, "l-strip").powerOnRank(), 3);
    QCOMPARE(rowOf(m_rows, "l-candle").powerOnRank(), 4); // a preset no one knows
    QCOMPARE(rowOf(m_rows, "l-lamp").powerOnRank(), 4); // no preset member
    QCOMPARE(rowOf(m_rows, "l-plug").powerOnRank(), 4); // no powerup at all

    // A colour light by hue: the red corner sits at the start of the colour band.
    const HomeLightTableRow &red = rowOf(m_rows, "l-red");
    // The text is # and six more characters. Colours sort in a band from 1000 by hue, so red has
    // to land below 1100, well clear of the gradient at 1500.
    QVERIFY(red.colorText.startsWith(u'#') && red.colorText.size() == 7);
    QVERIFY(red.colorSort >= 1000 && red.colorSort < 1100);
    QCOMPARE(rowOf(m_rows, "l-desk").firmware, u"1.104.2"_s);
    QCOMPARE(rowOf(m_rows, "l-desk").modelID, u"LCA001"_s);
}

// What a row reads of devices, links and rooms is worked out once per change of each; a change of any of them shows
// in the next rows, as does a change of the light alone.
void TestHomeLightTableRow::rowsFollowTheStore()
{
    // Wraps one partial resource in an update event. Members it leaves out keep their stored
    // value: after the rename below the desk light still has its owner and is found in Study.
    const auto apply = [this](std::string_view resource) {
        m_home->apply(pellanor::HueEvent { .id = "e",
            .kind = pellanor::HueEvent::Kind::update,
            .creationTime = {},
            .data = { vrktest::json(resource) } });
    };
    apply(R"({"id":"l-desk","type":"light","metadata":{"name":"Desk lamp"}})");
    HomeLightTableRow desk = rowOf(homeLightRows(*m_home), "l-desk");
    QCOMPARE(desk.name, u"Desk lamp"_s);
    QCOMPARE(desk.room, u"Study"_s);

    // These four events touch the desk light only through other records: its connectivity, its
    // device and two rooms. Leaving dev-desk out of r-study and naming it in r-hall moves the
    // light to Hallway.
    apply(R"({"id":"zb-desk","type":"zigbee_connectivity","status":"connectivity_issue"})");
    apply(R"({"id":"dev-desk","type":"device","product_data":{"product_name":"Hue Go","software_version":"1.2"}})");
    apply(R"({"id":"r-study","type":"room","children":[{"rid":"dev-lamp","rtype":"device"}]})");
    apply(R"({"id":"r-hall","type":"room","children":[{"rid":"dev-hall","rtype":"device"},)"
          R"({"rid":"dev-desk","rtype":"device"}]})");
    desk = rowOf(homeLightRows(*m_home), "l-desk");
    QCOMPARE(desk.reachableRank, 0);
    QCOMPARE(desk.model, u"Hue Go"_s);
    QCOMPARE(desk.firmware, u"1.2"_s);
    QCOMPARE(desk.room, u"Hallway"_s);
    QCOMPARE(desk.roomID, std::optional<std::string>("r-hall"));
    // One light's row alone asks the same.
    const HomeLightTableRow single = HomeLightTableRow::make(m_home->light("l-desk"), *m_home);
    QCOMPARE(single.room, desk.room);
    QCOMPARE(single.reachableRank, 0);
}

// Rows kept from the last build must show what fresh ones would; a changed light's row is remade, the others are
// not, and a change of a room or device remakes them all.
void TestHomeLightTableRow::builderRemakesOnlyChangedRows()
{
    const auto apply = [this](std::string_view resource) {
        m_home->apply(pellanor::HueEvent { .id = "e",
            .kind = pellanor::HueEvent::Kind::update,
            .creationTime = {},
            .data = { vrktest::json(resource) } });
    };
    // Compares reused rows with a full rebuild. The ids are compared first, which also proves both
    // lists equally long before they are indexed together. A failed check returns from this lambda
    // alone: the test is marked failed but runs on.
    const auto showsAsFresh = [this](const std::vector<HomeLightTableRow> &rows) {
        const std::vector<HomeLightTableRow> fresh = homeLightRows(*m_home);
        QCOMPARE(idsOf(rows), idsOf(fresh));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QVERIFY2(homeLightRowShowsSame(rows[i], fresh[i]), rows[i].id().c_str());
            QCOMPARE(rows[i].light.get(), fresh[i].light.get()); // the store's current record
        }
    };
    // The builder keeps rows between builds, so one object serves the whole test. lastMade()
    // counts the rows its latest build had to make: all, none, one, then all again.
    HomeLightRowBuilder builder;
    std::vector<HomeLightTableRow> rows = builder.build(*m_home);
    QCOMPARE(builder.lastMade(), m_rows.size());
    QVERIFY(m_rows.size() > 2);
    rows = builder.build(*m_home);
    QCOMPARE(builder.lastMade(), 0u);
    showsAsFresh(rows);

    apply(R"({"id":"l-desk","type":"light","on":{"on":false},"metadata":{"name":"Desk lamp"}})");
    // A QString copy shares its buffer, so keeping one from before the rebuild lets isSharedWith()
    // show whether the hall row was carried over or given a new string.
    const QString kept = rowOf(rows, "l-hall").name;
    rows = builder.build(*m_home);
    QCOMPARE(builder.lastMade(), 1u);
    QCOMPARE(rowOf(rows, "l-desk").name, u"Desk lamp"_s);
    QCOMPARE(rowOf(rows, "l-desk").onRank, 0);
    QVERIFY(rowOf(rows, "l-hall").name.isSharedWith(kept)); // not worked out again
    showsAsFresh(rows);

    apply(R"({"id":"r-study","type":"room","metadata":{"name":"Den","archetype":"office"}})");
    rows = builder.build(*m_home);
    QCOMPARE(builder.lastMade(), rows.size());
    QCOMPARE(rowOf(rows, "l-desk").room, u"Den"_s);
    showsAsFresh(rows);
}

// A selection of the Lights list is driven through the room or zone holding exactly its lights, whichever light
// comes first.
void TestHomeLightTableRow::bulkMatchingGroup_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("group"); // empty for none
    QTest::newRow("a room's devices") << QStringList { u"l-desk"_s, u"l-lamp"_s } << u"r-study"_s;
    QTest::newRow("the same, the other light first") << QStringList { u"l-lamp"_s, u"l-desk"_s } << u"r-study"_s;
    // l-desk belongs to both r-study and z-tv, so the whole set of lights has to decide, not the
    // first group that holds one of them.
    QTest::newRow("a zone's lights") << QStringList { u"l-strip"_s, u"l-desk"_s } << u"z-tv"_s;
    QTest::newRow("part of a room") << QStringList { u"l-desk"_s } << QString();
    QTest::newRow("a room and one more") << QStringList { u"l-desk"_s, u"l-lamp"_s, u"l-red"_s } << QString();
    // An id without a light blocks the match, although the other two alone would fit r-study.
    QTest::newRow("an id without a light") << QStringList { u"gone"_s, u"l-desk"_s, u"l-lamp"_s } << QString();
}

void TestHomeLightTableRow::bulkMatchingGroup()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, group);
    std::vector<std::string> selection;
    for (const QString &id : ids) {
        selection.push_back(id.toStdString());
    }
    const std::optional<pellanor::HueGroup> found = homeMatchingGroup(*m_home, selection);
    QCOMPARE(found ? QString::fromStdString(found->id) : QString(), group);
}

void TestHomeLightTableRow::stateFilterRawValues()
{
    QCOMPARE(homeStateFilterFromRaw(u"on"), std::optional(HomeStateFilter::on));
    QVERIFY(!homeStateFilterFromRaw(u"On"));
    QCOMPARE(label(HomeStateFilter::off), u"Off"_s);
    QVERIFY(HomeRoomFilter::room("x") != HomeRoomFilter::zone("x"));
}

// Each filter names only the fields it tests; the others keep their defaults, which hide nothing.
void TestHomeLightTableRow::filters_data()
{
    QTest::addColumn<HomeLightFilters>("filters");
    QTest::addColumn<QStringList>("ids"); // in name order

    QTest::newRow("room") << HomeLightFilters { .room = HomeRoomFilter::room("r-study") }
                          << QStringList { u"l-desk"_s, u"l-lamp"_s };
    QTest::newRow("not in a room") << HomeLightFilters { .room = HomeRoomFilter::none() }
                                   << QStringList { u"l-candle"_s, u"l-red"_s, u"l-grad1"_s, u"l-plug"_s,
                                          u"l-strip"_s, u"l-zero"_s };
    QTest::newRow("zone by its children") << HomeLightFilters { .room = HomeRoomFilter::zone("z-tv") }
                                          << QStringList { u"l-desk"_s, u"l-strip"_s };
    QTest::newRow("empty zone") << HomeLightFilters { .room = HomeRoomFilter::zone("z-empty") } << QStringList {};
    // r-study exists, but as a room; asked for as a zone it matches nothing.
    QTest::newRow("missing zone") << HomeLightFilters { .room = HomeRoomFilter::zone("r-study") } << QStringList {};
    QTest::newRow("off includes no on state")
        << HomeLightFilters { .state = HomeStateFilter::off }
        << QStringList { u"l-candle"_s, u"l-hall"_s, u"l-plug"_s };
    QTest::newRow("ambiance") << HomeLightFilters { .capability = HomeCapability::ambiance }
                              << QStringList { u"l-hall"_s, u"l-zero"_s };
    QTest::newRow("power-on custom")
        << HomeLightFilters { .powerOn = PowerOnFilter::of(PowerOnPreset::custom) } << QStringList { u"l-strip"_s };
    // This is narrower than rank 4: l-candle and l-lamp share that rank but do have a power-on
    // block, so they are not listed here.
    QTest::newRow("power-on unsupported")
        << HomeLightFilters { .powerOn = { .kind = PowerOnFilter::Kind::unsupported } }
        << QStringList { u"l-nine"_s, u"l-grad1"_s, u"l-plug"_s, u"l-zero"_s };
    QTest::newRow("unreachable") << HomeLightFilters { .unreachableOnly = true } << QStringList { u"l-hall"_s };
    QTest::newRow("search trimmed, any case") << HomeLightFilters { .search = u"  sTuDy\t"_s }
                                              << QStringList { u"l-desk"_s, u"l-lamp"_s };
    QTest::newRow("search by model") << HomeLightFilters { .search = u"filament"_s } << QStringList { u"l-candle"_s };
    QTest::newRow("search by id prefix in upper case")
        << HomeLightFilters { .search = u"L-GR"_s } << QStringList { u"l-grad1"_s };
    QTest::newRow("search by older path") << HomeLightFilters { .search = u"12"_s } << QStringList { u"l-desk"_s };
    // Trimming takes the spaces and the tab of the earlier case but not a line break, so the query
    // still holds one and matches no row.
    QTest::newRow("line breaks stay in the query") << HomeLightFilters { .search = u"Desk\n"_s } << QStringList {};
    QTest::newRow("filters combine") << HomeLightFilters { .room = HomeRoomFilter::room("r-hall"),
        .state = HomeStateFilter::on } << QStringList { u"l-nine"_s };
}

void TestHomeLightTableRow::filters()
{
    QFETCH(HomeLightFilters, filters);
    QTEST(idsOf(filteredHomeLightRows(m_rows, filters, { HomeLightSortKey {} }, *m_home)), "ids");
}

// Three blanks switch filtering on, yet trim to an empty search that hides no row: isFiltering()
// looks at the raw text, the matching at the trimmed one.
void TestHomeLightTableRow::isFilteringCountsBlanks()
{
    QVERIFY(!HomeLightFilters {}.isFiltering());
    const HomeLightFilters blanks { .search = u"   "_s };
    QVERIFY(blanks.isFiltering());
    QCOMPARE(filteredHomeLightRows(m_rows, blanks, {}, *m_home).size(), m_rows.size());
    QVERIFY((HomeLightFilters { .powerOn = PowerOnFilter::of(PowerOnPreset::safety) }.isFiltering()));
}

// An empty pair of braces is the default key: name, ascending. As the last key it settles ties;
// without it they keep the order they had.
void TestHomeLightTableRow::sorts_data()
{
    QTest::addColumn<HomeLightSortOrder>("order");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("name: numbers by value, case ignored")
        << HomeLightSortOrder { {} }
        << QStringList { u"l-candle"_s, u"l-desk"_s, u"l-hall"_s, u"l-nine"_s, u"l-red"_s, u"l-lamp"_s,
               u"l-grad1"_s, u"l-plug"_s, u"l-strip"_s, u"l-zero"_s };
    // The three lights that are off hold -1, so they stand before l-zero at 5.
    QTest::newRow("brightness: every light off first, ties by name")
        << HomeLightSortOrder { { .column = HomeLightColumn::brightness }, {} }
        << QStringList { u"l-candle"_s, u"l-hall"_s, u"l-plug"_s, u"l-zero"_s, u"l-nine"_s, u"l-lamp"_s,
               u"l-grad1"_s, u"l-desk"_s, u"l-red"_s, u"l-strip"_s };
    QTest::newRow("colour: white by mirek, colour, gradient, effect, none")
        << HomeLightSortOrder { { .column = HomeLightColumn::color }, {} }
        << QStringList { u"l-zero"_s, u"l-hall"_s, u"l-desk"_s, u"l-red"_s, u"l-strip"_s, u"l-candle"_s,
               u"l-nine"_s, u"l-lamp"_s, u"l-grad1"_s, u"l-plug"_s };
    // Only the room key is turned round: Study, Hallway, then the lights without a room, while the
    // names within each still ascend.
    QTest::newRow("room descending, then name")
        << HomeLightSortOrder { { .column = HomeLightColumn::room, .ascending = false }, {} }
        << QStringList { u"l-desk"_s, u"l-lamp"_s, u"l-hall"_s, u"l-nine"_s, u"l-candle"_s, u"l-red"_s,
               u"l-grad1"_s, u"l-plug"_s, u"l-strip"_s, u"l-zero"_s };
    // The ranks are 0, 1, 2, 3 and then 4 for six lights, which stay as they stood in m_rows. An
    // unstable sort could mix them.
    QTest::newRow("power-on, ties keep their order")
        << HomeLightSortOrder { { .column = HomeLightColumn::powerOn } }
        << QStringList { u"l-desk"_s, u"l-hall"_s, u"l-red"_s, u"l-strip"_s, u"l-candle"_s, u"l-nine"_s,
               u"l-lamp"_s, u"l-grad1"_s, u"l-plug"_s, u"l-zero"_s };
}

void TestHomeLightTableRow::sorts()
{
    QFETCH(HomeLightSortOrder, order);
    std::vector<HomeLightTableRow> rows = m_rows;
    sortHomeLightRows(rows, order);
    QTEST(idsOf(rows), "ids");
}

// Clicking the name column puts it in front and drops its older key, so it is not listed twice;
// room follows as the tie-breaker. The extra parentheses keep the macro from splitting the list at
// its commas.
void TestHomeLightTableRow::headerClickPutsItsKeyFirst()
{
    const HomeLightSortOrder order { { .column = HomeLightColumn::room }, {} };
    const HomeLightSortOrder clicked = homeLightSortClicked(order, { .column = HomeLightColumn::name, .ascending = false });
    QCOMPARE(clicked, (HomeLightSortOrder { { .column = HomeLightColumn::name, .ascending = false },
                          { .column = HomeLightColumn::room } }));
}

// The arguments are the rows shown, the lights in all and the lights selected. A single selected
// light is not mentioned, and "3 of 12" appears only when fewer are shown than exist.
void TestHomeLightTableRow::countTexts()
{
    QCOMPARE(homeLightsCountText(12, 12, 1), u"12 lights"_s);
    QCOMPARE(homeLightsCountText(12, 12, 2), u"2 selected · 12 lights"_s);
    QCOMPARE(homeLightsCountText(3, 12, 2), u"2 selected · 3 of 12"_s);
    QCOMPARE(homeLightsCountText(0, 0, 0), u"0 lights"_s);
    QCOMPARE(homeLightsSubtitle(3, 12), u"3 of 12 on"_s);
}

// The choice runs from strongest to weakest: the request for unreachable lights, stored ids that
// still have a light, the selection passed in, the first shown row.
void TestHomeLightTableRow::seedsTheSelection()
{
    vrktest::TemporaryProfile profile;
    QSettings &settings = profile.settings;
    const std::vector<HomeLightTableRow> shown = filteredHomeLightRows(m_rows, {}, { {} }, *m_home);

    // Nothing stored: the first shown row.
    QCOMPARE(seedHomeLightsSelection(settings, *m_home, m_rows, shown, {}, false),
        (HomeLightsSeed { .selection = { "l-candle" }, .unreachableOnly = false }));
    // Ids of another bridge are dropped; what is selected already stays.
    settings::homeSelectedLight.write(settings, u"other-1,other-2"_s);
    QCOMPARE(seedHomeLightsSelection(settings, *m_home, m_rows, shown, { "l-red" }, false).selection,
        (std::set<std::string> { "l-red" }));
    // Empty parts and the unknown id are skipped; the two known ids replace l-red rather than join
    // it.
    settings::homeSelectedLight.write(settings, u",l-zero,,other,l-desk"_s);
    QCOMPARE(seedHomeLightsSelection(settings, *m_home, m_rows, shown, { "l-red" }, false).selection,
        (std::set<std::string> { "l-desk", "l-zero" }));
    // The overview's request wins, once.
    settings::homeLightsShowUnreachable.write(settings, true);
    // l-hall is chosen although l-zero and l-desk are still stored. Reading the request removes
    // its key, so it does not filter the list a second time.
    QCOMPARE(seedHomeLightsSelection(settings, *m_home, m_rows, shown, {}, false),
        (HomeLightsSeed { .selection = { "l-hall" }, .unreachableOnly = true }));
    QVERIFY(!settings.contains(u"home.lights.showUnreachable"_s));
    // No shown row: nothing.
    settings.remove(u"home.selectedLight"_s);
    QCOMPARE(seedHomeLightsSelection(settings, *m_home, m_rows, {}, {}, false).selection, std::set<std::string> {});
}

// The ids are ordered by character, not by number: capitals come before small letters, and a-10
// before a-2, since 1 is less than 2. A fixed order gives equal selections equal stored text.
void TestHomeLightTableRow::storesTheSelectionSorted()
{
    QCOMPARE(homeStoredSelection({ "b", "a-2", "a-10", "B" }), u"B,a-10,a-2,b"_s);
}

VRK_TEST_MAIN(TestHomeLightTableRow)
#include "TestHomeLightTableRow.moc"
