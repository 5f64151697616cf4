/*
 * Tests the controls for a room's lights in two ways. Tables and direct calls check the free
 * functions that work out marker labels, markers, starting values and texts from plain data. The
 * later tests build the real widget, drive it with mouse events and compare the write requests
 * that reach a simulated bridge. One bridge and one connection serve the whole run, so a change to
 * a light carries over into later tests, while the widget and its model are built by each test
 * that needs them. Time comes from a manual clock, so a paced write goes out only after a test
 * advances it.
 */
#include <limits>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "features/home/HomeSettings.h"
#include "features/rooms/HomeGroupControls.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "RoomPageHome.h"
#include "RoomsHome.h"
#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// A light from a short description: "on" or "off", then the colour xy (or none) and the white state.
Light light(const std::string &id, bool on, std::optional<std::pair<double, double>> xy,
    std::optional<std::int64_t> mirek = std::nullopt, bool mirekValid = false, bool hasColor = true)
{
    // The name ends in the id, so a numeric id is also the expected marker label: id "1" gives
    // "Lamp 1" and the label "1".
    std::string json = R"({"id": ")" + id + R"(", "owner": {"rid": "d", "rtype": "device"}, "metadata": {"name": "Lamp )"
        + id + R"("}, "on": {"on": )" + (on ? "true" : "false") + "}";
    // A colour object without an xy is a case of its own: the light can show colour, but its
    // current colour is unknown.
    if (hasColor) {
        json += R"(, "color": {)";
        if (xy) {
            json += R"("xy": {"x": )" + std::to_string(xy->first) + R"(, "y": )" + std::to_string(xy->second) + "}";
        }
        json += "}";
    }
    // With neither a mirek nor the valid flag the whole object is left out, which describes a
    // light without white adjustment.
    if (mirek || mirekValid) {
        json += R"(, "color_temperature": {"mirek": )" + (mirek ? std::to_string(*mirek) : std::string("null"))
            + R"(, "mirek_valid": )" + (mirekValid ? "true" : "false")
            + R"(, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}})";
    }
    json += "}";
    const auto decoded = vrktest::decode<Light>(json);
    // JSON that fails to decode yields an empty Light, so the mistake shows up as a failed
    // comparison in the calling test.
    return decoded ? *decoded : Light {};
}

}

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// row of a table.
class TestHomeGroupControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt pairs a slot with the one named after it plus "_data" and runs it once for each row.
    void markerLabel_data();
    void markerLabel();
    void markers();
    void seeding_data();
    void seeding();
    void texts();

    void layoutFollowsTheLights();
    void brightnessDragIsPacedByTheScheduler();
    void wheelAndWhiteWrites();
    // Must stay last: slots run in declaration order, and this one leaves l2 on and deletes l1
    // from the shared bridge.
    void goneLightCountsAsNone();

private:
    HomeGroupControls *makeControls(const std::string &groupID);

    // Members are destroyed in reverse order, so the clock, which the connection and the controls
    // are given, outlives them both.
    pellanor::ManualClock m_clock;
    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<HomeGroupControls> m_controls;
};

void TestHomeGroupControls::initTestCase()
{
    m_bridge = roompage::startBridge(m_dir);
    QVERIFY(m_bridge);
    m_connection = m_bridge->connect(m_clock);
    m_connection->connectToBridge();
    // Rooms and lights are looked up in the connection's store, so no test may start before the
    // first full sync.
    QTRY_VERIFY(m_connection->lastFullSync().has_value());
    // Changes made on the simulated bridge later reach the store through the event stream, so it
    // has to be open first.
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
}

void TestHomeGroupControls::cleanupTestCase()
{
    // The connection was made by the bridge, so it goes first.
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestHomeGroupControls::init()
{
    // Moves past any wait left by the sends of the previous test; otherwise the first write to the
    // same group could be held back.
    m_clock.advance(std::chrono::seconds(5));
    m_bridge->sim->clearRequests();
}

void TestHomeGroupControls::cleanup()
{
    // The controls were built on the world's model and settings, so they go before it.
    m_controls.reset();
    m_world.reset();
}

// Shows new controls for a room that must already be in the store. The fixture keeps ownership,
// and the next call destroys the previous controls, so an earlier returned pointer must not be
// used after it.
HomeGroupControls *TestHomeGroupControls::makeControls(const std::string &groupID)
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    const auto group = m_connection->room(groupID);
    m_controls = std::make_unique<HomeGroupControls>(ScreenContext { *m_connection, *m_world->model, m_clock,
                                                         m_world->settings },
        *group, pellanor::lights(*m_connection, *group));
    m_controls->resize(720, m_controls->sizeHint().height());
    m_controls->show();
    return m_controls.get();
}

void TestHomeGroupControls::markerLabel_data()
{
    QTest::addColumn<QString>("name"); // null: no name
    QTest::addColumn<QString>("label");
    // The rule behind the rows: a last word that is entirely a 64-bit integer becomes the label,
    // printed as a number; otherwise the label is the name's first character.
    QTest::newRow("trailing number") << u"Hue color lamp 12"_s << u"12"_s;
    QTest::newRow("leading zeros dropped") << u"Lamp 007"_s << u"7"_s;
    QTest::newRow("a word") << u"Lamp"_s << u"L"_s;
    QTest::newRow("signed") << u"Lamp -2"_s << u"-2"_s;
    QTest::newRow("plus sign") << u"Lamp +4"_s << u"4"_s;
    QTest::newRow("spaces around") << u"  Desk   07  "_s << u"7"_s;
    // Twenty digits exceed the 64-bit range, so the label falls back to the first letter; the next
    // row is the largest value that still fits.
    QTest::newRow("overflowing number is no number") << u"Lamp 99999999999999999999"_s << u"L"_s;
    QTest::newRow("largest 64-bit") << u"Lamp 9223372036854775807"_s << u"9223372036854775807"_s;
    QTest::newRow("digits and letters") << u"Desk 7b"_s << u"D"_s;
    QTest::newRow("a lone sign") << u"Lamp -"_s << u"L"_s;
    // The e and its combining accent are two code units but one visible character, so both must be
    // kept.
    QTest::newRow("first character is a whole cluster") << u"e\u0301clair"_s << u"e\u0301"_s;
    QTest::newRow("empty name") << u""_s << u""_s;
    QTest::newRow("no name is Light") << QString() << u"L"_s;
}

void TestHomeGroupControls::markerLabel()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(homeMarkerLabel(name.isNull() ? std::nullopt : std::optional(name.toStdString())), label);
}

void TestHomeGroupControls::markers()
{
    // Only lights 1 and 4 qualify: 2 is off, 3 has colour but no xy, and 5 has no colour at all.
    const std::vector<Light> lights { light("1", true, std::pair(0.3, 0.3)), light("2", false, std::pair(0.5, 0.4)),
        light("3", true, std::nullopt), light("4", true, std::pair(0.2, 0.1)),
        light("5", true, std::nullopt, 300, true, false) };
    const QList<ColorMarker> shown = homeControlMarkers(lights);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], (ColorMarker { .id = u"1"_s, .xy = { 0.3, 0.3 }, .label = u"1"_s }));
    QCOMPARE(shown[1].id, u"4"_s);
}

void TestHomeGroupControls::seeding_data()
{
    using Seed = HomeControlsSeed;
    QTest::addColumn<std::vector<Light>>("lights");
    QTest::addColumn<Seed>("seed");
    // The light has both an xy and a valid mirek, yet being off it contributes neither.
    QTest::newRow("everything off keeps both")
        << std::vector<Light> { light("1", false, std::pair(0.3, 0.3), 300, true) } << Seed {};
    // Light 1 has a valid mirek and so counts as showing white; its xy is passed over and light 2
    // sets the wheel. The mirek of 300 comes from light 1 alone.
    QTest::newRow("the first lit light in colour mode")
        << std::vector<Light> { light("1", true, std::pair(0.4, 0.4), 300, true), light("2", true, std::pair(0.2, 0.3)) }
        << Seed { .wheelXY = pellanor::XY { 0.2, 0.3 }, .mirek = 300 };
    // Light 2 has a usable xy, but the search ends at light 1, so the wheel gets no starting
    // colour.
    QTest::newRow("the first in colour mode without an xy stops the search")
        << std::vector<Light> { light("1", true, std::nullopt), light("2", true, std::pair(0.2, 0.3)) } << Seed {};
    // The mean of 300 and 301 is 300.5, cut to 300. The 500 is not valid and the 153 belongs to a
    // light that is off, so neither counts.
    QTest::newRow("the whole mean of valid whites")
        << std::vector<Light> { light("1", true, std::nullopt, 300, true, false),
               light("2", true, std::nullopt, 301, true, false), light("3", true, std::nullopt, 500, false, false),
               light("4", false, std::nullopt, 153, true, false) }
        << Seed { .wheelXY = std::nullopt, .mirek = 300 };
    // Two values of 9e18 add up to more than a 64-bit integer holds, and their mean is far beyond
    // int, so the result is held at the largest int.
    QTest::newRow("whites beyond the integer range neither overflow nor wrap")
        << std::vector<Light> { light("1", true, std::nullopt, 9'000'000'000'000'000'000, true, false),
               light("2", true, std::nullopt, 9'000'000'000'000'000'000, true, false) }
        << Seed { .wheelXY = std::nullopt, .mirek = std::numeric_limits<int>::max() };
}

void TestHomeGroupControls::seeding()
{
    QFETCH(std::vector<Light>, lights);
    QFETCH(HomeControlsSeed, seed);
    QCOMPARE(homeControlsSeed(lights), seed);
}

void TestHomeGroupControls::texts()
{
    QCOMPARE(homeControlsSummary(2, 3, 4), u"2 colour · 3 white-adjustable · 4 total"_s);
    const auto concentrate = std::ranges::find_if(
        HomeWhitePresets::all(), [](const HomeWhitePreset &preset) { return preset.name == u"Concentrate"_s; });
    QVERIFY(concentrate != HomeWhitePresets::all().end());
    QCOMPARE(concentrate->mirek, 233);
    // Kelvin is one million divided by the mirek: 1000000 / 233 is 4291.8, rounded to 4292.
    QCOMPARE(homeWhitePresetToolTip(*concentrate), u"Concentrate — 4292 K"_s);
}

void TestHomeGroupControls::layoutFollowsTheLights()
{
    // The attic has colour lamps and no white-adjustable light that is not also a colour lamp.
    HomeGroupControls *controls = makeControls("ra");
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    QVERIFY(controls->colorColumn()->isVisible());
    QVERIFY(controls->whiteColumn()->isVisible()); // the desk lamp carries a mirek schema
    // The counts overlap: the desk lamp is both a colour and a white-adjustable light, so 2 and 1
    // stand beside a total of 2.
    QCOMPARE(controls->summary()->text(), u"2 colour · 1 white-adjustable · 2 total"_s);
    QCOMPARE(controls->wheelXY(), (std::optional(pellanor::XY { 0.3, 0.3 }))); // seeded when shown
    QCOMPARE(controls->brightness()->value(), 44.5);
    QVERIFY(controls->brightness()->showsEnabled());
    VERIFY_NO_CLIPPED_TEXT(*controls);
    // The bedroom's one light is white only: no wheel; seeded from its 300 mirek.
    controls = makeControls("rb");
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    QVERIFY(!controls->colorColumn()->isVisible());
    QVERIFY(controls->whiteColumn()->isVisible());
    QCOMPARE(controls->mirek(), 300);
    QCOMPARE(controls->whiteSlider()->mirek(), 300);
    VERIFY_NO_CLIPPED_TEXT(*controls);
}

void TestHomeGroupControls::brightnessDragIsPacedByTheScheduler()
{
    HomeGroupControls *controls = makeControls("ra");
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    BrightnessSlider *bar = controls->brightness();
    // At a width of 400 a position divided by four is the percentage: 200 gives 50, 240 gives 60
    // and 300 gives 75.
    bar->setFixedWidth(400);
    QTRY_COMPARE(bar->width(), 400);
    const int y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(200, y));
    QTest::mouseMove(bar, QPoint(240, y));
    QTest::mouseMove(bar, QPoint(300, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(300, y));
    // Each movement changes the store at once; the bar shows the store.
    QCOMPARE(m_connection->groupedLight("ga")->dimming->brightness, std::optional(75.0));
    // The clock has not moved since the press, so only the first value has gone out, although the
    // store already holds 75.
    QTRY_COMPARE(roomstest::writes(*m_bridge), QStringList { uR"(PUT grouped_light/ga {"dimming":{"brightness":50}})"_s });
    // The grouped light's next send waits its turn and carries the newest value only.
    m_clock.advance(std::chrono::milliseconds(400));
    // The 60 from the middle of the drag is never sent, because 75 replaced it while it waited.
    QTRY_COMPARE(roomstest::writes(*m_bridge),
        (QStringList { uR"(PUT grouped_light/ga {"dimming":{"brightness":50}})"_s,
            uR"(PUT grouped_light/ga {"dimming":{"brightness":75}})"_s }));
}

void TestHomeGroupControls::wheelAndWhiteWrites()
{
    HomeGroupControls *controls = makeControls("ra");
    // Written after the controls were built, so the duration of 200 below shows that they do not
    // keep the value from their construction.
    settings::homeTransitionMs.write(m_world->settings, 200);
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    // A preset moves the slider first, then sends to the group with the transition.
    const QList<HomeWhitePresetButton *> presets = controls->presets();
    auto concentrate = std::ranges::find_if(presets,
        [](HomeWhitePresetButton *button) { return button->preset().name == u"Concentrate"_s; });
    (*concentrate)->click();
    QCOMPARE(controls->whiteSlider()->mirek(), 233);
    QTRY_COMPARE(roomstest::writes(*m_bridge),
        QStringList { uR"(PUT grouped_light/ga {"color_temperature":{"mirek":233},"dynamics":{"duration":200},"on":{"on":true}})"_s });
    // Lets the wheel's write go out without waiting behind the preset's, and clears the log so
    // that the count of 1 below covers the wheel alone.
    m_clock.advance(std::chrono::seconds(1));
    m_bridge->sim->clearRequests();
    // "All lights": the wheel's colour goes to the group.
    HueColorWheel *wheel = controls->wheel();
    const WheelGeometry g = wheel->discGeometry();
    QTest::mouseClick(wheel, Qt::LeftButton, {}, (g.centre + QPointF(g.radius * 0.8, 0)).toPoint());
    QVERIFY(controls->wheelXY().has_value());
    QTRY_COMPARE(roomstest::writes(*m_bridge).size(), 1);
    // The exact colour depends on rounding the click to whole pixels, so only the target and the
    // start of the body are compared.
    QVERIFY(roomstest::writes(*m_bridge).front().startsWith(uR"(PUT grouped_light/ga {"color":{"xy":)"_s));
}

void TestHomeGroupControls::goneLightCountsAsNone()
{
    // Only lit lights get a marker, so l2 must be on for the wheel to show both.
    QVERIFY(m_bridge->sim->changeResource(u"light"_s, u"l2"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    QTRY_VERIFY(m_connection->light("l2")->isOn());
    HomeGroupControls *controls = makeControls("ra");
    QVERIFY(QTest::qWaitForWindowExposed(controls));
    controls->findChild<QAbstractButton *>(u"individually"_s)->click();
    QVERIFY(controls->individually());
    HueColorWheel *wheel = controls->wheel();
    QCOMPARE(wheel->markers().size(), 2);
    QCOMPARE(controls->caption()->text(), u"Drag a light’s dot"_s);
    const WheelGeometry g = wheel->discGeometry();
    const QPointF desk = wheelPoint(*m_connection->light("l1")->color->xy, g);
    const QPointF strip = wheelPoint(*m_connection->light("l2")->color->xy, g);
    const QPointF away = desk - strip;
    // Steps 24 pixels from the desk lamp's marker, directly away from the strip's, so the desk
    // lamp is certainly the nearer one.
    const QPointF nearDesk = desk + away / std::hypot(away.x(), away.y()) * 24; // beside the knob, not on it

    // No selection: a drag picks the nearest marker and moves it.
    QTest::mouseClick(wheel, Qt::LeftButton, {}, nearDesk.toPoint());
    QCOMPARE(controls->selectedLight(), std::optional<std::string>("l1"));
    QCOMPARE(controls->caption()->text(), u"Hue lamp 3"_s);
    QTRY_VERIFY(roomstest::writes(*m_bridge).value(0).startsWith(u"PUT light/l1 "_s));

    // A light that is only off keeps its selection and gets the next drag, which switches it on.
    m_clock.advance(std::chrono::seconds(1));
    m_bridge->sim->clearRequests();
    QVERIFY(m_bridge->sim->changeResource(u"light"_s, u"l1"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    QTRY_VERIFY(!m_connection->light("l1")->isOn());
    // Hands over the lights as the store now has them; l1 is off and loses its marker.
    controls->setGroup(*m_connection->room("ra"), pellanor::lights(*m_connection, *m_connection->room("ra")));
    QCOMPARE(wheel->markers().size(), 1);
    // The strip's marker is the only one left, so a write to l1 proves that the selection outranks
    // the nearest marker.
    QTest::mouseClick(wheel, Qt::LeftButton, {}, (g.centre + QPointF(-g.radius * 0.5, 0)).toPoint());
    QTRY_VERIFY(roomstest::writes(*m_bridge).value(0).startsWith(u"PUT light/l1 "_s));
    QVERIFY(roomstest::writes(*m_bridge).value(0).contains(uR"("on":{"on":true})"_s));

    // A light gone from the store counts as none: the drag picks the nearest marker instead.
    m_clock.advance(std::chrono::seconds(1));
    m_bridge->sim->clearRequests();
    QVERIFY(m_bridge->sim->deleteResource(u"light"_s, u"l1"_s));
    QTRY_VERIFY(!m_connection->light("l1"));
    controls->setGroup(*m_connection->room("ra"), pellanor::lights(*m_connection, *m_connection->room("ra")));
    // The id is still passed in, but it is checked against the store, where l1 no longer exists.
    QCOMPARE(homeWheelSelection(*m_connection, std::string("l1")), std::nullopt);
    QCOMPARE(controls->caption()->text(), u"Drag a light’s dot"_s);
    QTest::mouseClick(wheel, Qt::LeftButton, {}, (g.centre + QPointF(0, g.radius * 0.5)).toPoint());
    QCOMPARE(controls->selectedLight(), std::optional<std::string>("l2"));
    QTRY_VERIFY(roomstest::writes(*m_bridge).value(0).startsWith(u"PUT light/l2 "_s));
    // Checks the whole log, since a write to the deleted light could also follow the one to l2.
    QVERIFY(std::ranges::none_of(roomstest::writes(*m_bridge), [](const QString &w) { return w.contains(u"l1"_s); }));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here as well.
VRK_TEST_MAIN(TestHomeGroupControls)
#include "TestHomeGroupControls.moc"
