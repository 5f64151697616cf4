/*
 * Runs scene bodies against a simulated bridge through a live BridgeConnection, to show that what
 * SceneDraft builds is accepted, stored and carried out. Each test gets a new bridge and
 * connection from init, which waits for the event stream to open because the tests then poll the
 * connection's store for changes the bridge reports. One test follows a scene through create, edit
 * and export, one sends malformed bodies and expects status 400, and one recalls a scene and
 * compares it with the state of its lights. Writes go through finish, which runs the event loop
 * until the request ends or throws its HueError.
 */
#include <QTest>

#include "support/Json.h"
#include "pellanor/network/HueError.h"
#include "pellanor/scenes/SceneDiff.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/SceneCommands.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using scenetest::json;
using vrktest::finish;

namespace
{

const std::string livingRoom = "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850";
const std::string relax = "82919a75-79c9-4a5b-82f3-66dbbef2de3c";
// The every-mode fixture names this light, so tests erase it from the draft before they send the
// scene to the bridge.
const std::string missingLight = "00000000-0000-4000-8000-00000000dead";

// Turns the outcome of a write into one number to compare: 200 when nothing is thrown, the HTTP
// status when the bridge refused, and -1 for a HueError of another kind, such as one without an
// HTTP answer. Exceptions of other types pass through.
int statusOf(const std::function<void()> &write)
{
    try {
        write();
    } catch (const HueError &error) {
        if (const auto *http = std::get_if<HueError::Http>(&error.value())) {
            return http->status;
        }
        return -1;
    }
    return 200;
}

}

class TestScenesOnSimulator final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bodiesAreAcceptedAndStoredIntact();
    void invalidBodiesAreRefused_data();
    void invalidBodiesAreRefused();
    void recalledSceneMatchesItsLights();

private:
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<BridgeConnection> m_connection;
};

void TestScenesOnSimulator::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(Clock::system());
    m_connection->connectToBridge();
    // Without the open stream a test could write before the connection listens and miss the event
    // it waits for.
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
}

void TestScenesOnSimulator::cleanup()
{
    // The connection goes before the bridge it talks to, and events that both left in the queue
    // are run last so they cannot leak into the next test.
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestScenesOnSimulator::bodiesAreAcceptedAndStoredIntact()
{
    BridgeConnection &c = *m_connection;
    SceneDraft draft = *SceneDraft::read(scenetest::fixture(QStringLiteral("scenes/every-mode.json")));
    std::erase_if(draft.lights, [](const SceneLightDraft &light) { return light.id == missingLight; });
    // The fixture's palette and dynamic setting are replaced by known values, so the comparison of
    // the bodies below covers them too.
    draft.palette = ScenePaletteDraft::from({ { 0.6, 0.3 }, { 0.2, 0.6 } }, 70);
    draft.autoDynamic = true;

    const std::vector<ResourceRef> created = finish(c.create(ResourceType::scene, draft.createBody())).refs();
    QCOMPARE(created.size(), std::size_t(1));
    const std::string id = created.front().rid;
    // The create answer holds only references. The record itself is polled for, since it reaches
    // the store later.
    QTRY_VERIFY(c.bucket(ResourceType::scene).find(id));
    const JSONValue stored = *c.bucket(ResourceType::scene).find(id);
    QCOMPARE(*stored.findPath("status/active"), JSONValue("inactive"));
    QVERIFY(stored.find("id_v1") && stored.find("type"));
    // Recall is a command, not part of the scene's state, so it must not appear in the stored
    // record.
    QVERIFY(!stored.find("recall"));
    // What the bridge keeps reads back into the same bodies.
    QCOMPARE(SceneDraft::read(stored)->updateBody(), draft.updateBody());

    SceneDraft edited = *SceneDraft::read(stored);
    edited.name = "Edited";
    // The front light of the draft is written as the first action, which is why the stored value
    // is looked up under actions/0 below.
    edited.lights.front().effect = "fire";
    finish(c.put(ResourceType::scene, id, edited.updateBody()));
    QTRY_COMPARE(*c.bucket(ResourceType::scene).find(id)->findPath("metadata/name"), JSONValue("Edited"));
    QCOMPARE(*c.bucket(ResourceType::scene).find(id)->findPath("actions/0/action/effects/effect"), JSONValue("fire"));

    // A scene file made from the store reads back into a body the bridge takes.
    const auto scene = c.scene(id);
    QVERIFY(scene);
    const SceneTransferFile file = SceneTransferFile::read(
        *JSONValue::parse(SceneTransferFile::fromBridge({ *scene }, c).json().prettyString()));
    // Group and dynamic setting stay those of the draft. Name, lights and palette come from the
    // file, after it went through text and the parser, and the lights are mapped onto those in the
    // store.
    SceneDraft imported = draft;
    imported.name = file.scenes.front().name;
    imported.lights = SceneTools::map(file.scenes.front().draftLights(), *c.lights());
    imported.palette = ScenePaletteDraft::read(file.scenes.front().palette);
    QCOMPARE(statusOf([&] { finish(c.create(ResourceType::scene, imported.createBody())); }), 200);
}

// Each row breaks one rule. Rows with creating false are partial bodies put to an existing scene;
// the last row carries its own group and is sent as a new scene.
void TestScenesOnSimulator::invalidBodiesAreRefused_data()
{
    QTest::addColumn<bool>("creating");
    QTest::addColumn<QString>("body");
    // The name has 33 characters, one more than the limit in the row's title.
    QTest::newRow("name over 32") << false << R"({"metadata": {"name": "123456789012345678901234567890123"}})";
    QTest::newRow("empty name") << false << R"({"metadata": {"name": ""}})";
    QTest::newRow("speed above 1") << false << R"({"speed": 1.5})";
    QTest::newRow("target no light")
        << false
        << R"({"actions": [{"target": {"rid": "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850", "rtype": "room"}, "action": {}}]})";
    QTest::newRow("ten colours") << false << R"({"palette": {"color": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}})";
    QTest::newRow("two whites") << false << R"({"palette": {"color_temperature": [{}, {}]}})";
    QTest::newRow("four effects") << false << R"({"palette": {"effects": [{}, {}, {}, {}]}})";
    QTest::newRow("group that is a light") << true << R"({"type": "scene", "metadata": {"name": "x"}, "actions": [],
                      "group": {"rid": "4d665e8f-1dfa-460b-a05c-b9983a432e71", "rtype": "light"}})";
}

void TestScenesOnSimulator::invalidBodiesAreRefused()
{
    QFETCH(bool, creating);
    QFETCH(QString, body);
    // The body goes out as written, without SceneDraft in between, so nothing can repair it before
    // the bridge judges it.
    const JSONValue value = json(body.toStdString());
    const int status = creating ? statusOf([&] { finish(m_connection->create(ResourceType::scene, value)); })
                                : statusOf([&] { finish(m_connection->put(ResourceType::scene, relax, value)); });
    QCOMPARE(status, 400);
}

void TestScenesOnSimulator::recalledSceneMatchesItsLights()
{
    BridgeConnection &c = *m_connection;
    SceneDraft draft = *SceneDraft::read(scenetest::fixture(QStringLiteral("scenes/every-mode.json")));
    std::erase_if(draft.lights, [](const SceneLightDraft &light) { return light.id == missingLight; });
    // A complete light entry is borrowed from another scene, then switched off and pointed at a
    // different light, to cover an action that turns a light off.
    draft.lights.push_back(*SceneDraft::read(*c.bucket(ResourceType::scene).find(relax))->lights.begin());
    draft.lights.back().on = false;
    draft.lights.back().id = "d70e3586-0b13-4008-aa8d-9f51211edef2"; // switched off by the scene
    const std::string id = finish(c.create(ResourceType::scene, draft.createBody())).refs().front().rid;
    QTRY_VERIFY(c.scene(id) || c.bucket(ResourceType::scene).find(id));

    const JSONValue *raw = c.bucket(ResourceType::scene).find(id);
    QVERIFY(raw);
    const auto before = SceneDiff::rows(*raw, c);
    // At least one light must differ before the recall, otherwise the match at the end would prove
    // nothing.
    QVERIFY(std::any_of(before.begin(), before.end(), [](const auto &row) { return !row.matches(); }));

    recall(c, relax, SceneRecallAction::active); // another scene of the room is active first
    QTRY_COMPARE(*c.bucket(ResourceType::scene).find(relax)->findPath("status/active"), JSONValue("static"));
    recall(c, id, SceneRecallAction::dynamicPalette);
    QTRY_COMPARE(*c.bucket(ResourceType::scene).find(id)->findPath("status/active"), JSONValue("dynamic_palette"));
    QTRY_COMPARE(*c.bucket(ResourceType::scene).find(relax)->findPath("status/active"), JSONValue("inactive"));
    // The macro evaluates the whole expression on each try, so the lambda fetches the record and
    // its rows anew each time. Lights report their new state one after another, hence the longer
    // limit of ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto rows = SceneDiff::rows(*c.bucket(ResourceType::scene).find(id), c);
            return std::all_of(rows.begin(), rows.end(), [](const auto &row) { return row.matches(); });
        }(),
        10'000);
    QVERIFY(!c.bucket(ResourceType::scene).find(id)->find("recall"));
}

VRK_TEST_GUILESS_MAIN(TestScenesOnSimulator)
#include "TestScenesOnSimulator.moc"
