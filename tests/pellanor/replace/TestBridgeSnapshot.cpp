#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/ReplaceTestSupport.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using replacetest::parsed;

class TestBridgeSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void filingAndNames();
    void fromBackup_data();
    void fromBackup();
    void stringOperations();
    void captureReadsMissingTypesAndWarns_data();
    void captureReadsMissingTypesAndWarns();
    void lightSceneStatesOfTheLightOnly();
};

void TestBridgeSnapshot::filingAndNames()
{
    const BridgeSnapshot snapshot(parsed(R"([
        {"type":"device","id":"d1","metadata":{"name":"Desk"}},
        {"type":"light","id":"l1","owner":{"rid":"d1","rtype":"device"}},
        {"type":"room","id":"r1","metadata":{"name":"First"}},
        {"type":"room","id":"r1","metadata":{"name":"Later"}},
        {"type":"room","id":"r0","name":"Plain"},
        {"type":"room"}, 3, {"id":"x"}
    ])").arrayValue().value(), parsed(R"({"groups":{"1":{"name":"g"}},"rules":[]})"));
    QCOMPARE(snapshot.v2().size(), std::size_t(3)); // device, light, room
    QCOMPARE(snapshot.name("room", "r1"), std::string("Later")); // the later duplicate wins
    QCOMPARE(snapshot.name("room", "r0"), std::string("Plain"));
    QCOMPARE(snapshot.name("light", "l1"), std::string("Desk")); // its device's name
    QCOMPARE(snapshot.name("light", "missing"), std::string("light"));
    const auto rooms = snapshot.all("room");
    QCOMPARE(int(rooms.size()), 2);
    QCOMPARE(rooms[0].find("id")->stringValue().value(), std::string("r0"));
    QVERIFY(snapshot.all("zone").empty());
    QCOMPARE(int(snapshot.allResources().size()), 4);
    QCOMPARE(int(snapshot.v1Section("groups").size()), 1);
    QVERIFY(snapshot.v1Section("rules").empty()); // not an object
}

void TestBridgeSnapshot::fromBackup_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("resources"); // -1: no snapshot
    QTest::addColumn<bool>("classic");
    QTest::newRow("both parts") << QByteArray(R"({"bridge":{},"v2":{"light":[{"type":"light","id":"a"}],"room":[{"type":"room","id":"b"}]},"v1":{"groups":{}}})")
                                << 2 << true;
    QTest::newRow("a type that is no list") << QByteArray(R"({"v2":{"light":3,"room":{"type":"room","id":"b"}}})") << 0
                                            << false;
    QTest::newRow("filed by its own type") << QByteArray(R"({"v2":{"light":[{"type":"room","id":"b"}]}})") << 1 << false;
    QTest::newRow("empty") << QByteArray("{}") << -1 << false;
    QTest::newRow("v2 a list") << QByteArray(R"({"v2":[]})") << -1 << false;
    QTest::newRow("no v2") << QByteArray(R"({"v1":{}})") << -1 << false;
    QTest::newRow("not an object") << QByteArray("[]") << -1 << false;
}

void TestBridgeSnapshot::fromBackup()
{
    QFETCH(QByteArray, document);
    QFETCH(int, resources);
    QFETCH(bool, classic);
    const auto snapshot = BridgeSnapshot::fromBackup(parsed(document.constData()));
    QCOMPARE(snapshot.has_value(), resources >= 0);
    if (snapshot) {
        QCOMPARE(int(snapshot->allResources().size()), resources);
        QVERIFY(snapshot->v1().asObject());
        QCOMPARE(snapshot->v1().asObject()->contains("groups"), classic);
    }
}

void TestBridgeSnapshot::stringOperations()
{
    const std::set<std::string, std::less<>> ids { "1", "old" };
    QVERIFY(!SnapshotJSON::containsString(parsed(R"({"old":2})"), ids)); // member names are not searched
    QVERIFY(SnapshotJSON::containsString(parsed(R"([["x",["old"]]])"), ids));
    QCOMPARE(SnapshotJSON::paths(parsed(R"({"z":"old","a":{"b":["x","1"]},"n":1})"), ids),
        (std::vector<std::string> { "a.b.1", "z" }));
    QCOMPARE(SnapshotJSON::paths(parsed(R"("old")"), ids), std::vector<std::string> { "" });
    const JSONValue replaced
        = SnapshotJSON::replacingStrings(parsed(R"([["1","11"],{"1":"1"},1])"), { { "1", "7" } });
    QCOMPARE(QString::fromStdString(replaced.compactString()), QStringLiteral(R"([["7","11"],{"1":"7"},1])"));
}

void TestBridgeSnapshot::captureReadsMissingTypesAndWarns_data()
{
    QTest::addColumn<QString>("failing"); // a path whose GET the bridge refuses
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("warning"); // a word the one warning holds; empty: none
    QTest::newRow("all read") << QString() << 0 << QString();
    QTest::newRow("no automations at all") << QStringLiteral("/clip/v2/resource/behavior_instance") << 404 << QString();
    QTest::newRow("smart scenes failing") << QStringLiteral("/clip/v2/resource/smart_scene") << 500
                                          << QStringLiteral("smart scenes");
    QTest::newRow("classic failing") << QStringLiteral("/api/") << 500 << QStringLiteral("older rules");
}

void TestBridgeSnapshot::captureReadsMissingTypesAndWarns()
{
    QFETCH(QString, failing);
    QFETCH(int, status);
    QFETCH(QString, warning);
    vrktest::SimulatedBridge bridge(vrktest::seedOptions());
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(Clock::system());
    bridge.sim->clearRequests();
    if (!failing.isEmpty()) {
        bridge.sim->failRequest("GET", failing, 1, status);
    }
    const auto captured = replacetest::finished(BridgeSnapshot::capture(connection->client()));
    QStringList paths;
    for (const auto &request : bridge.sim->requests()) {
        if (request.method == u"GET"_qs && !request.path.startsWith(u"/eventstream"_qs)) {
            paths.append(request.path.section(u'/', 1, 4));
        }
    }
    QCOMPARE(paths, QStringList({ u"clip/v2/resource"_qs, u"clip/v2/resource/behavior_instance"_qs,
                        u"clip/v2/resource/smart_scene"_qs, paths.value(3) }));
    QVERIFY(paths.value(3).startsWith(u"api/"_qs));
    QVERIFY(captured.snapshot.resource("light", vrktest::seed::light));
    QCOMPARE(int(captured.warnings.size()), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        QVERIFY2(captured.warnings[0].contains(warning), qPrintable(captured.warnings[0]));
    } else {
        QVERIFY(captured.snapshot.v1().asObject() && captured.snapshot.v1().asObject()->contains("lights"));
    }
    connection.reset();
}

void TestBridgeSnapshot::lightSceneStatesOfTheLightOnly()
{
    vrktest::SimulatedBridge bridge(vrktest::seedOptions());
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(Clock::system());
    BridgeSnapshot snapshot(JSONArray {}, parsed(R"({"scenes":{
        "s1":{"type":"LightScene","lights":["1","2"],"name":"Holds it"},
        "s2":{"type":"LightScene","lights":["2"]},
        "s3":{"type":"GroupScene","lights":["1"]}}})"));
    bridge.sim->clearRequests();
    replacetest::finished(snapshot.loadLightSceneStates("1", connection->client()));
    int sceneReads = 0;
    QString read;
    for (const auto &request : bridge.sim->requests()) {
        if (request.path.contains(u"/scenes/"_qs)) {
            ++sceneReads;
            read = request.path.section(u'/', -1);
        }
    }
    QCOMPARE(sceneReads, 1);
    QCOMPARE(read, u"s1"_qs);
    // A scene the bridge doesn't know stays as listed.
    QCOMPARE(snapshot.v1Section("scenes").at("s1").find("name")->stringValue().value(), std::string("Holds it"));

    BridgeSnapshot noScenes(JSONArray {}, parsed(R"({"groups":{}})"));
    bridge.sim->clearRequests();
    replacetest::finished(noScenes.loadLightSceneStates("1", connection->client()));
    QVERIFY(bridge.sim->requests().isEmpty());
    connection.reset();
}

VRK_TEST_GUILESS_MAIN(TestBridgeSnapshot)
#include "TestBridgeSnapshot.moc"
