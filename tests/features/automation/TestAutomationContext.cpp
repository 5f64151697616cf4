/*
 * Tests what the automation editors read about a classic home: group names and symbols, the order
 * of groups and scenes in pickers, scene colours and the wording of rules. Most tests run offline
 * on two fixtures that init loads afresh: the connection's resources and the classic records, tied
 * together by their id_v1 paths. The last two tests build a V1StoreRegistry of their own and check
 * that stores are kept per bridge and look up the connection anew. The final one talks to a
 * simulated bridge.
 */
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include "features/automation/AutomationContext.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "shell/AppModel.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"
#include "symbols/HueSymbols.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using vantrelisk::AutomationContext;
using vantrelisk::V1StoreRegistry;

// Lets a failed QCOMPARE print both id lists, such as "1, 9, 2". QTest frees the result with
// delete[], so it has to come from qstrdup.
template <> inline char *QTest::toString(const std::vector<std::string> &texts)
{
    std::string joined;
    for (const std::string &text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return qstrdup(joined.c_str());
}

namespace
{

// Ends the whole run on text that does not parse, so a slip in a fixture cannot pass for a failure
// of the code under test.
JSONValue json(std::string_view text)
{
    auto value = JSONValue::parse(text);
    if (!value) {
        qFatal("test JSON does not parse: %s", std::string(text).c_str());
    }
    return *value;
}

// The connection holds a kitchen room (classic group 1), a room (group 2) it has no resource for, an entertainment
// area (group 5) and a scene of eight palette colours (classic scene "relax").
const char *resources = R"([
  {"id": "room-1", "type": "room", "id_v1": "/groups/1", "children": [], "metadata": {"name": "Kitchen", "archetype": "kitchen"}},
  {"id": "ent-5", "type": "entertainment_configuration", "id_v1": "/groups/5", "metadata": {"name": "TV"}},
  {"id": "room-2", "type": "room", "id_v1": "/groups/2", "children": [], "metadata": {"name": "Hall", "archetype": "hallway"}},
  {"id": "scene-1", "type": "scene", "id_v1": "/scenes/relax", "metadata": {"name": "Relax"}, "group": {"rid": "room-1", "rtype": "room"},
   "actions": [], "palette": {"color": [
     {"color": {"xy": {"x": 0.6, "y": 0.3}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.2, "y": 0.6}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.16, "y": 0.06}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.4, "y": 0.4}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.3, "y": 0.3}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.5, "y": 0.4}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.25, "y": 0.2}}, "dimming": {"brightness": 100}},
     {"color": {"xy": {"x": 0.45, "y": 0.45}}, "dimming": {"brightness": 100}}]}}
])";

// The names and types are picked to collide: two rooms called "Kitchen" and one "kitchen", a type
// "room" in lower case, two scenes called "apple", and a group 0 whose own name must not show.
// Scene "e" is in the recycle bin, and scene "b" has no group.
const char *classic = R"({
  "groups": {
    "0": {"name": "Not this", "type": "LightGroup", "lights": []},
    "1": {"name": "Kitchen", "type": "Room", "lights": []},
    "2": {"name": "kitchen", "type": "Room", "lights": []},
    "3": {"name": "Upstairs", "type": "Zone", "lights": []},
    "4": {"name": "Lamp", "type": "Luminaire", "lights": []},
    "5": {"name": "TV", "type": "Entertainment", "lights": []},
    "6": {"name": "Bulb", "type": "LightSource", "lights": []},
    "7": {"name": "All spots", "type": "LightGroup", "lights": []},
    "8": {"name": "Attic", "type": "room", "lights": []},
    "9": {"name": "Kitchen", "type": "Room", "lights": []}
  },
  "scenes": {
    "a": {"name": "Scene 10", "group": "1", "lights": []},
    "b": {"name": "Scene 2", "lights": []},
    "c": {"name": "Banana", "group": "3", "lights": []},
    "d": {"name": "apple", "group": "1", "lights": []},
    "e": {"name": "Gone", "group": "1", "lights": [], "recycle": true},
    "f": {"name": "apple", "group": "3", "lights": []}
  },
  "sensors": {
    "8": {"name": "Dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {"buttonevent": 1002}}
  },
  "rules": {
    "1": {"name": "Dim", "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "4002"}],
          "actions": [{"address": "/groups/9/action", "method": "PUT", "body": {"on": false}}]}
  }
})";

// Keeps the order of the records, so comparing the result checks sorting as well as membership.
std::vector<std::string> ids(const auto &records)
{
    std::vector<std::string> list;
    for (const auto &record : records) {
        list.push_back(record.id);
    }
    return list;
}

}

class TestAutomationContext : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void groupNamesAndSymbols_data();
    void groupNamesAndSymbols();
    void pickerOrder();
    void scenesOfAGroup();
    void sceneColors();
    void describerNamesButtonsByModel();
    void registryKeepsOneStorePerBridge();
    void storeFollowsAReplacedConnection();

private:
    // Built anew on each call, with an index of the connection as it is now. It is handed bare
    // pointers to the fixture, so it must not be used after cleanup.
    AutomationContext context() { return { m_connection.get(), &m_store, makeV1IDIndex(*m_connection) }; }

    // Declared before the connection that is built on it, so it is destroyed after it.
    ManualClock m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
    // Its connection lookup yields null, so the records come from loadOffline alone.
    V1Datastore m_store { [] { return nullptr; } };
};

void TestAutomationContext::init()
{
    m_connection = std::make_unique<BridgeConnection>(
        vrktest::bridgeInfo("HOME", "Home"), vrktest::keyFor("HOME"), nullptr, m_clock);
    m_connection->loadOffline(*json(resources).asArray());
    m_store.loadOffline(json(classic));
}

void TestAutomationContext::cleanup()
{
    // The connection goes first, then the queue is drained, so that events left by its end run
    // here and not during the next test.
    m_connection.reset();
    testsupport::drainPostedEvents();
}

void TestAutomationContext::groupNamesAndSymbols_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    const QString kitchen = vantrelisk::HueSymbols::symbolForRoomArchetype("kitchen", false);
    QTest::newRow("all lights, whatever group 0 is") << u"0"_s << u"All lights"_s << u"house"_s;
    QTest::newRow("room the connection holds") << u"1"_s << u"Kitchen"_s << kitchen;
    QTest::newRow("room with no resource") << u"9"_s << u"Kitchen"_s << u"square.split.bottomrightquarter"_s;
    QTest::newRow("zone") << u"3"_s << u"Upstairs"_s << u"circle.dashed"_s;
    QTest::newRow("entertainment area") << u"5"_s << u"TV"_s << u"tv.and.mediabox"_s;
    // "room" is not "Room", so Attic gets the same fallback symbol as a light group.
    QTest::newRow("type compared exactly") << u"8"_s << u"Attic"_s << u"lightbulb.2"_s;
    QTest::newRow("light group") << u"7"_s << u"All spots"_s << u"lightbulb.2"_s;
    // The fixture has no group 17: the name is made from the id.
    QTest::newRow("gone from the bridge") << u"17"_s << u"Group 17"_s << u"lightbulb.2"_s;
}

void TestAutomationContext::groupNamesAndSymbols()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    // Guards the table itself: if the kitchen's symbol equalled the one for a room with no
    // resource, row "1" could not show that the archetype was used.
    QVERIFY(symbol != u"square.split.bottomrightquarter"_s || id != u"1"_s);
    const AutomationContext ctx = context();
    QCOMPARE(QString::fromStdString(ctx.groupName(id.toStdString())), name);
    QCOMPARE(ctx.groupSymbol(id.toStdString()), symbol);
}

// "K" sorts before "k", so the rooms come as 1, 9, 2. Group 0 follows 7, though its shown name
// "All lights" would sort before "All spots". Group 8 ends the list because its type "room"
// matches no kind, and groups 4 and 6, a luminaire and a light source, are left out.
void TestAutomationContext::pickerOrder()
{
    // Rooms by code points (Kitchen before kitchen, equal names by id), zones, light groups, entertainment, others.
    QCOMPARE(ids(context().pickerGroups()), (std::vector<std::string> { "1", "9", "2", "3", "7", "0", "5", "8" }));
}

void TestAutomationContext::scenesOfAGroup()
{
    // Names in the user's order: a plain "C" locale would compare code points.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default locale is shared by the whole process. The guard restores it even when a failing
    // QCOMPARE returns early.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const AutomationContext ctx = context();
    const auto all = ctx.scenes(std::nullopt);
    QVERIFY(all.in.empty());
    // With no group asked for, every scene but the recycled "e" lands in `other`. Case is ignored
    // (apple before Banana), the two apples go by id, and digits compare as numbers, so "Scene 2"
    // precedes "Scene 10".
    QCOMPARE(ids(all.other), (std::vector<std::string> { "d", "f", "c", "b", "a" }));
    const auto kitchen = ctx.scenes("1");
    QCOMPARE(ids(kitchen.in), (std::vector<std::string> { "d", "a" }));
    // Scene "b", which has no group, stands with those of other groups.
    QCOMPARE(ids(kitchen.other), (std::vector<std::string> { "f", "c", "b" }));
}

void TestAutomationContext::sceneColors()
{
    const AutomationContext ctx = context();
    const std::vector<QColor> colors = ctx.sceneColors("relax");
    // The palette holds eight colours; the result stops at six.
    QCOMPARE(colors.size(), std::size_t(6));
    QCOMPARE(colors.front().alphaF(), 1.0F);
    // The first palette entry, xy (0.6, 0.3), is a red, so more red than blue shows that the
    // palette's order is kept.
    QVERIFY(colors.front().redF() > colors.front().blueF());
    QVERIFY(ctx.sceneColors("a").empty()); // a classic scene with no resource
}

void TestAutomationContext::describerNamesButtonsByModel()
{
    const auto describer = context().describer();
    // The rule waits for buttonevent 4002, whose thousands digit is the button: 4. The sentence
    // must contain the label that the sensor's model gives that button.
    const std::string sentence = plainText(describer.summarize(m_store.snapshot().rules.front()).sentence());
    const std::string plain = describer.switchModel(*m_store.snapshot().sensor("8")).label(4);
    QVERIFY2(sentence.find(plain) != std::string::npos, sentence.c_str());
    QVERIFY2(plain != "Button 4", plain.c_str()); // a dimmer names its fourth button
}

void TestAutomationContext::registryKeepsOneStorePerBridge()
{
    std::map<std::string, BridgeConnection *> connections;
    // operator[] adds a null entry for an unknown id, so both stores work without a connection.
    V1StoreRegistry registry(m_clock, [&](const std::string &id) { return connections[id]; });
    V1Datastore &home = registry.store("HOME");
    V1Datastore &other = registry.store("OTHER");
    QVERIFY(&home != &other);
    home.loadOffline(json(classic));
    QCOMPARE(&registry.store("HOME"), &home);
    // Records loaded through the first reference are seen through a second lookup: the fixture's
    // one rule.
    QCOMPARE(registry.store("HOME").snapshot().rules.size(), std::size_t(1));

    const QDateTime before = registry.now();
    m_clock.advance(std::chrono::seconds(21));
    // The registry's time comes from the clock it was given: 21 seconds forward reads as 21,000
    // ms, with no real waiting.
    QCOMPARE(before.msecsTo(registry.now()), 21'000);
}

void TestAutomationContext::storeFollowsAReplacedConnection()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    std::unique_ptr<BridgeConnection> connection;
    // Captures the pointer variable by reference, so each lookup sees the connection held at that
    // moment. The variable is declared before the registry and so outlives it.
    V1StoreRegistry registry(Clock::system(), [&](const std::string &) { return connection.get(); });
    V1Datastore &store = registry.store(vrktest::bridgeIDOf(bridge.sim).toStdString());

    vrktest::finish(store.refresh()); // no connection yet: fails unsent
    QVERIFY(store.lastError());
    QVERIFY(!store.lastRefresh());

    connection = bridge.connect(Clock::system());
    vrktest::finish(store.refresh());
    QVERIFY(!store.lastError());
    QVERIFY(!store.rules().empty());

    // The assignment destroys the first connection. A store that had kept its pointer would write
    // through a dangling one; the rule turning "disabled" shows that the write went through the
    // new connection.
    connection = bridge.connect(Clock::system()); // the same bridge, a new connection object
    vrktest::finish(store.setRule(store.rules().front().id, false));
    QCOMPARE(store.rules().front().status, std::string("disabled"));
}

VRK_TEST_MAIN(TestAutomationContext)
#include "TestAutomationContext.moc"
