/*
 * Checks writes that replace part of a resource and what they do to others, against a simulator
 * running inside the test process. Each test sends requests through the client, then looks at the
 * result either with another request or directly in the simulator's state through the fixture. The
 * tests cover both the /clip/v2 paths, where the key goes along as an argument, and the /api
 * paths, where it is part of the URL. init() starts and pairs a new simulator each time, so no
 * test sees another's writes.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "SimHttp.h"
#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk::sim;
using namespace Qt::StringLiterals;
using bridgesimtest::Client;

namespace
{

// The home fixture: the living room's three lamps, two of its scenes, a bedroom scene and the streaming area.
const QString livingRoom = u"e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850"_s;
// A room lists devices as its children while a scene's actions point at lights, so the same lamp
// needs two ids here: the device to take out of the room and the light to look for in the scenes.
const QString firstLampDevice = u"ee8af1a6-2f26-42e5-a671-3f55faa7968a"_s;
const QString firstLamp = u"4d665e8f-1dfa-460b-a05c-b9983a432e71"_s;
const QString secondLamp = u"4bc57aaf-4bf0-4ce0-8ab9-31ab4201c339"_s;
const QString livingScene = u"82919a75-79c9-4a5b-82f3-66dbbef2de3c"_s;
const QString livingSceneClassic = u"Xq3kRb7pLm2nVw8s"_s;
const QString bedroomScene = u"f62be43f-71b9-4936-9711-afe36bf6a6c9"_s;
const QString area = u"2206aab1-ba47-4efe-827d-ba75f0351021"_s;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Lists the light ids of a scene's actions in their stored order. A scene without actions gives an
// empty list.
QStringList targets(const QJsonObject &scene)
{
    QStringList lights;
    for (const QJsonValue &action : scene.value(u"actions"_s).toArray()) {
        lights << action.toObject().value(u"target"_s).toObject().value(u"rid"_s).toString();
    }
    return lights;
}

}

class TestBridgeSimReplacementWrites final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aDeviceTakenOutOfARoomLeavesItsScenes();
    void aStreamingAreaRefusesLocations();
    void classicLightNamesAndSceneStatesApply();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
    // Built from the fixture, so it is created after it and destroyed before it.
    std::unique_ptr<Client> m_client;
    QString m_key;
};

// The simulator has to be listening before pair() can yield a key. The fixture is built without
// options, so it uses its default state, and the ids above must exist there.
void TestBridgeSimReplacementWrites::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimReplacementWrites::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// A new children list replaces the old one, so a device left out of it leaves the room. The lamp's
// action must then vanish from the room's scene, while the other lamp's action and the bedroom
// scene stay as they were.
void TestBridgeSimReplacementWrites::aDeviceTakenOutOfARoomLeavesItsScenes()
{
    const QStringList bedroomBefore = targets(*(*m_bridge)->resource(u"scene"_s, bedroomScene));
    QJsonArray children = (*m_bridge)->resource(u"room"_s, livingRoom)->value(u"children"_s).toArray();
    // Makes sure that the entry removed next is the lamp's device. With another order in the
    // fixture, the checks below would be about the wrong lamp.
    QCOMPARE(children.first().toObject().value(u"rid"_s).toString(), firstLampDevice);
    children.removeFirst();
    const auto answer = m_client->request("PUT", u"/clip/v2/resource/room/"_s + livingRoom,
        compact(QJsonObject { { u"children"_s, children } }), m_key);
    QCOMPARE(answer.status, 200);
    const QStringList living = targets(*(*m_bridge)->resource(u"scene"_s, livingScene));
    QVERIFY(!living.contains(firstLamp));
    QVERIFY(living.contains(secondLamp));
    QCOMPARE(targets(*(*m_bridge)->resource(u"scene"_s, bedroomScene)), bedroomBefore);

    // Putting the device back does not bring its scene settings back.
    children.prepend(QJsonObject { { u"rid"_s, firstLampDevice }, { u"rtype"_s, u"device"_s } });
    QCOMPARE(m_client->request("PUT", u"/clip/v2/resource/room/"_s + livingRoom,
                 compact(QJsonObject { { u"children"_s, children } }), m_key).status, 200);
    QVERIFY(!targets(*(*m_bridge)->resource(u"scene"_s, livingScene)).contains(firstLamp));
}

// Sends the area its own unchanged locations twice. The first write succeeds while the area is
// idle, so the later refusal comes from the active status and not from the body.
void TestBridgeSimReplacementWrites::aStreamingAreaRefusesLocations()
{
    const QJsonObject locations = (*m_bridge)->resource(u"entertainment_configuration"_s, area)->value(u"locations"_s).toObject();
    const QString path = u"/clip/v2/resource/entertainment_configuration/"_s + area;
    const QByteArray body = compact(QJsonObject { { u"locations"_s, locations } });
    QCOMPARE(m_client->request("PUT", path, body, m_key).status, 200);

    (*m_bridge)->changeResource(u"entertainment_configuration"_s, area, QJsonObject { { u"status"_s, u"active"_s } });
    const auto refused = m_client->request("PUT", path, body, m_key);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.object().value(u"errors"_s).toArray().size(), 1);
    // Its name can still change.
    QCOMPARE(m_client->request("PUT", path, compact(QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Den"_s } } } }), m_key).status, 200);
}

void TestBridgeSimReplacementWrites::classicLightNamesAndSceneStatesApply()
{
    const QString scenePath = u"/api/"_s + m_key + u"/scenes/"_s + livingSceneClassic;
    // Only the scene's own address carries its light states.
    QVERIFY(!m_client->request("GET", u"/api/"_s + m_key + u"/scenes"_s).object().value(livingSceneClassic).toObject().contains(u"lightstates"_s));
    const QJsonObject before = m_client->request("GET", scenePath).object().value(u"lightstates"_s).toObject();
    // The keys are light numbers as text, and QJsonObject returns them sorted. They also show that
    // light 6, used further down, is not in this scene.
    QCOMPARE(before.keys(), (QStringList { u"1"_s, u"2"_s, u"3"_s }));

    const auto written = m_client->request("PUT", scenePath + u"/lightstates/2"_s,
        compact(QJsonObject { { u"on"_s, true }, { u"bri"_s, 127 }, { u"ct"_s, 370 } }));
    QCOMPARE(written.status, 200);
    QVERIFY(written.array().first().toObject().contains(u"success"_s));
    const QJsonObject state = m_client->request("GET", scenePath).object().value(u"lightstates"_s).toObject().value(u"2"_s).toObject();
    QCOMPARE(state.value(u"bri"_s).toInt(), 127);
    QCOMPARE(state.value(u"ct"_s).toInt(), 370);
    // The new state gives its colour as a temperature, so no colour point may remain beside it.
    QVERIFY(!state.contains(u"xy"_s));
    // The resource the classic scene stands for changed with it; the other lights' settings did not.
    const QJsonObject after = m_client->request("GET", scenePath).object().value(u"lightstates"_s).toObject();
    QCOMPARE(after.value(u"1"_s), before.value(u"1"_s));
    QCOMPARE(after.value(u"3"_s), before.value(u"3"_s));

    // A light the scene does not hold is refused.
    const auto refused = m_client->request("PUT", scenePath + u"/lightstates/6"_s, compact(QJsonObject { { u"on"_s, false } }));
    // The /api side reports errors inside an array in the body, each with a numeric type, so the
    // type is checked here and not the HTTP status.
    QCOMPARE(refused.array().first().toObject().value(u"error"_s).toObject().value(u"type"_s).toInt(), 3);

    QCOMPARE(m_client->request("PUT", u"/api/"_s + m_key + u"/lights/1"_s, compact(QJsonObject { { u"name"_s, u"Reading lamp"_s } })).status, 200);
    // Light number 1 and this UUID are the same lamp, so a name written under the number has to be
    // readable from the resource.
    QCOMPARE((*m_bridge)->resource(u"light"_s, firstLamp)->value(u"metadata"_s).toObject().value(u"name"_s).toString(), u"Reading lamp"_s);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimReplacementWrites)
#include "TestBridgeSimReplacementWrites.moc"
