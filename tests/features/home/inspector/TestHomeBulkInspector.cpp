/*
 * Checks the inspector that edits several lights at once. The first tests feed decoded light
 * records to the free functions for shared effects, starting values and texts. The later ones
 * create the widget over a live connection to a bridge simulator and judge it by the PUT requests
 * that arrive there. The central rule is the route: a selection that equals a group is written
 * with group commands where every light can take the change, and otherwise light by light. Writes
 * arrive asynchronously, so tests wait for a count before reading a body.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/HomeSettings.h"
#include "features/home/inspector/HomeBulkInspector.h"
#include "features/home/inspector/HomeEffectsEditor.h"
#include "pellanor/core/Text.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// The members are pasted in as raw JSON without a leading comma, which is added here only if there
// are any. The result is dereferenced unchecked, so the fragment must be valid.
Light lightWith(const std::string &id, const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": ")" + id + R"(", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}");
}

// The simulator's own small home: one room with a grouped light over these two lights.
vantrelisk::sim::BridgeSimulator::Options seedHome()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = vantrelisk::sim::BridgeSimulator::seedStateFile();
    return options;
}

// Both ids must exist in the simulator's seed state. This one also sorts before the next, "0"
// before "2", which the ascending-order test relies on.
const std::string sofa = "0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13"; // colour and white, on
const std::string reading = "2f1a0b9c-8d7e-4f6a-9b5c-4d3e2f1a0b35"; // white only, off

}

class TestHomeBulkInspector final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commonEffects();
    void seeding();
    void texts();
    void matchingRoomTakesGroupCommands();
    void otherSelectionsGoLightByLight();
    void actions();
    void registeredInAscendingOrder();
    void drawsTheInspector();

private:
    // Members are destroyed in reverse order, so the context goes first, then the connection it
    // was built from, then the simulator that connection talks to. Keep the declarations in this
    // order.
    struct World
    {
        vrktest::ModelWorld model;
        vrktest::SimulatedBridge bridge { seedHome() };
        std::unique_ptr<pellanor::BridgeConnection> connection;
        std::optional<ScreenContext> context;
    };
    // Built afresh for each test by init(), so settings, simulator state and recorded requests do
    // not carry over.
    std::unique_ptr<World> m_world;
    // Valid only after init() has filled the optional, and only until cleanup().
    ScreenContext &context() { return *m_world->context; }
    // The writes since the last clear, as "type/id {body}".
    QStringList writes();
};

void TestHomeBulkInspector::init()
{
    m_world = std::make_unique<World>();
    m_world->model.loadModel();
    QVERIFY(m_world->bridge.start());
    m_world->connection = m_world->bridge.connect(pellanor::Clock::system());
    m_world->connection->connectToBridge();
    // The inspector looks lights and groups up in the connection, so a test must not start before
    // the first full sync has finished.
    QTRY_VERIFY(m_world->connection->lastFullSync().has_value());
    QTRY_COMPARE(m_world->bridge.sim->eventStreamCount(), 1);
    // Drops the requests made while connecting, so that a test counts from zero. It has to come
    // after both waits.
    m_world->bridge.sim->clearRequests();
    m_world->context.emplace(ScreenContext { .connection = *m_world->connection,
        .model = *m_world->model.model,
        .clock = pellanor::Clock::system(),
        .settings = m_world->model.settings });
}

void TestHomeBulkInspector::cleanup()
{
    // The world goes first, so that events queued by its destruction are handled before the next
    // test starts.
    m_world.reset();
    vrktest::drainEvents();
}

QStringList TestHomeBulkInspector::writes()
{
    QStringList list;
    for (const auto &request : m_world->bridge.sim->requests()) {
        if (request.method == u"PUT"_s) {
            // Parsing and printing again in compact form makes the text comparisons independent of
            // the sender's spacing. The body is dereferenced unchecked, so a PUT is expected to
            // carry valid JSON.
            const auto body = pellanor::JSONValue::parse(request.body.toStdString());
            list.append(request.path.mid(QStringLiteral("/clip/v2/resource/").size()) + u' '
                + QString::fromStdString(body->compactString()));
        }
    }
    return list;
}

void TestHomeBulkInspector::commonEffects()
{
    // The two lights list their effects in different places, effects_v2 under action and the older
    // effects block directly, and both must be read.
    const Light candleFire = lightWith("a", R"("effects_v2": {"action": {"effect_values": ["no_effect", "candle", "fire"]}})");
    const Light fireCandle = lightWith("b", R"("effects": {"effect_values": ["fire", "candle", "prism"]})");
    const Light fireOnly = lightWith("c", R"("effects": {"effect_values": ["fire"]})");
    const Light none = lightWith("d", {});
    const auto common = [](std::vector<Light> lights) {
        QStringList list;
        for (const std::string &effect : homeCommonEffects(lights)) {
            list.append(pellanor::toQString(effect));
        }
        return list;
    };
    // The order follows the first light, candle before fire, although the second lists them the
    // other way round.
    QCOMPARE(common({ candleFire, fireCandle }), (QStringList { u"candle"_s, u"fire"_s }));
    QCOMPARE(common({ candleFire, none, fireOnly }), QStringList { u"fire"_s }); // no effects: no restriction
    QCOMPARE(common({ none, candleFire, fireCandle }), QStringList()); // the first light decides the candidates
    QCOMPARE(common({}), QStringList());
}

void TestHomeBulkInspector::seeding()
{
    const HomeBulkSeed start;
    const Light twenty = lightWith("a", R"("on": {"on": true}, "dimming": {"brightness": 20}, "color_temperature": {"mirek": 153, "mirek_valid": true})");
    const Light sixty = lightWith("b", R"("on": {"on": true}, "dimming": {"brightness": 60}, "color": {"xy": {"x": 0.2, "y": 0.3}}, "color_temperature": {"mirek": 454, "mirek_valid": true})");
    const Light plug = lightWith("c", R"("on": {"on": true})");
    const Light off = lightWith("d", R"("on": {"on": false}, "dimming": {"brightness": 5}, "color": {"xy": {"x": 0.6, "y": 0.3}})");
    // The light that is off comes first on purpose: neither its brightness 5 nor its colour may
    // reach the result. The plug has no dimming and counts as 100.
    const HomeBulkSeed seeded = homeBulkSeed({ off, twenty, sixty, plug }, start);
    QCOMPARE(seeded.brightness, 60.0); // (20 + 60 + 100) / 3
    // (153 + 454) / 2 = 303.5, and the fraction is dropped.
    QCOMPARE(seeded.mirek, 303);
    // Taken from the only lit light that has a colour.
    QCOMPARE(seeded.wheelXY, std::optional(pellanor::XY { 0.2, 0.3 }));
    // With no light on, brightness and mirek keep the values passed in, while the wheel position
    // is cleared.
    const HomeBulkSeed dark = homeBulkSeed({ off }, HomeBulkSeed { .brightness = 50, .wheelXY = pellanor::XY { 0.1, 0.1 }, .mirek = 366 });
    QCOMPARE(dark, (HomeBulkSeed { .brightness = 50, .wheelXY = std::nullopt, .mirek = 366 }));
    // Large mirek values are averaged without overflowing.
    const Light huge = lightWith("e", R"("on": {"on": true}, "color_temperature": {"mirek": 2147483647, "mirek_valid": true})");
    // Three times 2147483647 is 6442450941, beyond a 32-bit int, so the sum needs a wider type.
    QCOMPARE(homeBulkSeed({ huge, huge, huge }, start).mirek, 2147483647);
}

void TestHomeBulkInspector::texts()
{
    QCOMPARE(homeBulkCountText(1), u"1 light"_s);
    QCOMPARE(homeBulkCountText(3), u"3 lights"_s);
    QCOMPARE(homeBulkRouteText(std::nullopt, 12), QString());
    // The notice starts at 13 lights; with 12 the text is empty.
    QCOMPARE(homeBulkRouteText(std::nullopt, 13), u"Changes are sent light by light and may take a moment to reach them all."_s);
    pellanor::HueGroup zone = *vrktest::decode<pellanor::HueGroup>(
        R"({"id": "z", "type": "zone", "children": [], "metadata": {"name": "Upstairs"}})");
    QCOMPARE(homeBulkRouteText(zone, 2), u"Same as zone “Upstairs” — using group commands"_s);
    const pellanor::HueGroup room = *vrktest::decode<pellanor::HueGroup>(
        R"({"id": "r", "type": "room", "children": [], "metadata": {"name": "Den %1 %2"}})");
    // A name is set in as it stands, never read as a pattern.
    QCOMPARE(homeBulkRouteText(room, 2), u"Same as room “Den %1 %2” — using group commands"_s);
    // The second light has no on block and is not counted as on. An empty color block is enough to
    // count the first as a colour light.
    QCOMPARE(homeBulkSummary({ lightWith("a", R"("on": {"on": true}, "color": {})"), lightWith("b", {}) }),
        u"1 on · 1 colour · 0 white-adjustable"_s);
}

void TestHomeBulkInspector::matchingRoomTakesGroupCommands()
{
    // The stored 400 comes back below as the dynamics duration in the grouped write.
    settings::homeTransitionMs.write(m_world->model.settings, 400);
    HomeBulkInspector inspector({ sofa, reading }, context());
    // These two lights are exactly those of the seeded room, which is what makes the group route
    // available.
    QVERIFY(homeMatchingGroup(*m_world->connection, inspector.ids()).has_value());
    QCOMPARE(inspector.findChild<QLabel *>(u"route"_s)->text(), u"Same as room “Living room” — using group commands"_s);

    inspector.setAllOn(false); // one grouped-light write, no light writes
    QTRY_COMPARE(writes().size(), 1);
    QVERIFY(writes().last().startsWith(u"grouped_light/"_s));
    QVERIFY(writes().last().contains(uR"("on":{"on":false})"_s));
    QVERIFY(writes().last().contains(uR"("dynamics":{"duration":400})"_s));

    // Not every light takes colour: the colour goes to the colour light alone.
    inspector.setColor({ 0.3, 0.3 });
    QTRY_COMPARE(writes().size(), 2);
    QVERIFY(writes().last().startsWith(u"light/"_s + pellanor::toQString(sofa)));
    // Both lights can take white, so unlike the colour before it this goes to the group. The
    // inspector's own value changes at once, before the write has arrived.
    inspector.applyPreset(447);
    QCOMPARE(inspector.values().mirek, 447);
    QTRY_COMPARE(writes().size(), 3);
    QVERIFY(writes().last().startsWith(u"grouped_light/"_s));
}

void TestHomeBulkInspector::otherSelectionsGoLightByLight()
{
    // An id that names no light still prevents the match.
    HomeBulkInspector inspector({ "gone", sofa, reading }, context());
    QVERIFY(!homeMatchingGroup(*m_world->connection, inspector.ids()));
    // isHidden() reads the label's own state. isVisible() would be false here in any case, because
    // the inspector is never shown.
    QVERIFY(inspector.findChild<QLabel *>(u"route"_s)->isHidden());
    inspector.setAllOn(false);
    QTRY_COMPARE(writes().size(), 1); // the reading light is already off, but is told again
    QTRY_COMPARE(writes().size(), 2);
    // Writes follow the order of the selection, and "gone" produces none.
    QVERIFY(writes().at(0).startsWith(u"light/"_s + pellanor::toQString(sofa)));
    QVERIFY(writes().at(1).startsWith(u"light/"_s + pellanor::toQString(reading)));
    inspector.toggleEach(); // never a transition, never a group
    // Each light gets its own command, so the total rises from 2 to 4, and index 2 below is the
    // first toggle.
    QTRY_COMPARE(writes().size(), 4);
    for (const QString &write : writes()) {
        QVERIFY2(!write.startsWith(u"grouped_light"_s), qPrintable(write));
    }
    QVERIFY(!writes().at(2).contains(u"dynamics"_s));
}

void TestHomeBulkInspector::actions()
{
    HomeBulkInspector inspector({ "gone", sofa }, context());
    // The spy must exist before createZone() is called, since the signal is expected without any
    // waiting.
    QSignalSpy zone(&inspector, &HomeBulkInspector::createZoneRequested);
    inspector.createZone();
    QCOMPARE(zone.size(), 1);
    // An unknown id is passed on in the zone request and in the copied text, whereas blinking
    // writes only to the light that exists.
    QCOMPARE(zone.first().first().value<std::vector<std::string>>(), (std::vector<std::string> { "gone", sofa }));
    inspector.copyIDs();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"gone\n"_s + pellanor::toQString(sofa));
    inspector.blinkAll();
    QTRY_COMPARE(writes().size(), 1);
    QCOMPARE(writes().last(), u"light/"_s + pellanor::toQString(sofa) + uR"( {"signaling":{"duration":4000,"signal":"on_off"}})"_s);
}

void TestHomeBulkInspector::registeredInAscendingOrder()
{
    ScreenRegistry registry;
    // Registration has to come first, as it supplies what the registry uses to make the inspector.
    registerLightInspectors(registry);
    std::unique_ptr<QWidget> made(registry.makeBulkLightInspector({ reading, sofa }, context()));
    auto *inspector = qobject_cast<HomeBulkInspector *>(made.get());
    QVERIFY(inspector);
    // The ids went in as reading, sofa and come out sorted, so the result does not depend on the
    // order of selection.
    QCOMPARE(inspector->ids(), (std::vector<std::string> { sofa, reading }));
}

void TestHomeBulkInspector::drawsTheInspector()
{
    HomeBulkInspector inspector({ sofa, reading }, context());
    inspector.setObjectName(u"bulk"_s);
    inspector.resize(380, 1300);
    inspector.show();
    // Layout is only settled once the window is exposed; checking for clipped text earlier could
    // measure labels before they have their final size.
    QVERIFY(QTest::qWaitForWindowExposed(&inspector));
    VERIFY_NO_CLIPPED_TEXT(inspector);
    // The picture is only saved; the pass or fail of this test comes from the checks above.
    vrktest::saveShot(inspector, u"home-bulk-inspector"_s);
}

VRK_TEST_MAIN(TestHomeBulkInspector)
#include "TestHomeBulkInspector.moc"
