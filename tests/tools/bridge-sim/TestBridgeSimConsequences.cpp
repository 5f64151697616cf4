/*
 * Checks what a simulated bridge changes by itself after a write: grouped lights follow their
 * lights and pass writes down, scenes end once their lights show something else, and new groups
 * get a grouped light. Before each test a small home is written to a temporary file, and a fresh
 * simulator is started from it and paired to get a key. The tests then act as an app, through
 * requests from the client, or as a device, by changing a resource in the simulator directly.
 * Results are read from the simulator's resources and, where announcements matter, from an event
 * stream connected before the change.
 */
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Answer;
using bridgesimtest::Client;

namespace
{

// A room of a colour light and a white light, a zone of the colour light alone, the home, two scenes of the room
// (one active) and an active one of the zone, each group with its grouped light.
const char *const home = R"({"errors": [], "data": [
    {"id": "b1", "type": "bridge", "bridge_id": "001788fffe5a1b2c", "time_zone": {"time_zone": "Europe/London"}},
    {"id": "dc", "type": "device", "metadata": {"name": "Colour"}, "services": [{"rid": "lc", "rtype": "light"}]},
    {"id": "dw", "type": "device", "metadata": {"name": "White"}, "services": [{"rid": "lw", "rtype": "light"}]},
    {"id": "lc", "type": "light", "owner": {"rid": "dc", "rtype": "device"}, "on": {"on": false},
     "dimming": {"brightness": 50.0}, "color": {"xy": {"x": 0.3, "y": 0.3},
       "gamut": {"red": {"x": 0.6915, "y": 0.3083}, "green": {"x": 0.17, "y": 0.7}, "blue": {"x": 0.1532, "y": 0.0475}}},
     "color_temperature": {"mirek": null, "mirek_valid": false,
       "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}}},
    {"id": "lw", "type": "light", "owner": {"rid": "dw", "rtype": "device"}, "on": {"on": false},
     "dimming": {"brightness": 20.0},
     "color_temperature": {"mirek": 300, "mirek_valid": true,
       "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}},
    {"id": "room", "type": "room", "metadata": {"name": "Den", "archetype": "living_room"},
     "children": [{"rid": "dc", "rtype": "device"}, {"rid": "dw", "rtype": "device"}],
     "services": [{"rid": "groom", "rtype": "grouped_light"}]},
    {"id": "zone", "type": "zone", "metadata": {"name": "Corner", "archetype": "other"},
     "children": [{"rid": "lc", "rtype": "light"}], "services": [{"rid": "gzone", "rtype": "grouped_light"}]},
    {"id": "home", "type": "bridge_home", "children": [{"rid": "room", "rtype": "room"}],
     "services": [{"rid": "ghome", "rtype": "grouped_light"}]},
    {"id": "groom", "type": "grouped_light", "owner": {"rid": "room", "rtype": "room"}, "on": {"on": false},
     "dimming": {"brightness": 0.0}},
    {"id": "gzone", "type": "grouped_light", "owner": {"rid": "zone", "rtype": "zone"}, "on": {"on": false},
     "dimming": {"brightness": 0.0}},
    {"id": "ghome", "type": "grouped_light", "owner": {"rid": "home", "rtype": "bridge_home"}, "on": {"on": false},
     "dimming": {"brightness": 0.0}},
    {"id": "s1", "type": "scene", "metadata": {"name": "Read"}, "group": {"rid": "room", "rtype": "room"},
     "actions": [{"target": {"rid": "lw", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 80.0}}}],
     "status": {"active": "static"}},
    {"id": "s2", "type": "scene", "metadata": {"name": "Relax"}, "group": {"rid": "room", "rtype": "room"},
     "actions": [{"target": {"rid": "lc", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 30.0}}}],
     "status": {"active": "inactive"}},
    {"id": "s3", "type": "scene", "metadata": {"name": "Glow"}, "group": {"rid": "zone", "rtype": "zone"},
     "actions": [{"target": {"rid": "lc", "rtype": "light"},
                  "action": {"on": {"on": true}, "dimming": {"brightness": 40.0}}}],
     "status": {"active": "static"}},
    {"id": "smart", "type": "smart_scene", "metadata": {"name": "Day"}, "group": {"rid": "room", "rtype": "room"},
     "week_timeslots": [{"timeslots": [
        {"start_time": {"kind": "time", "time": {"hour": 0, "minute": 0, "second": 0}},
         "target": {"rid": "s2", "rtype": "scene"}}],
       "recurrence": ["monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"]}],
     "state": "inactive"}
]})";

}

// Each test has its own simulator, client and key, made in init() and dropped in cleanup(), so it
// can change the home without regard to the others. The temporary directory lasts for the whole
// run.
class TestBridgeSimConsequences final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void groupedLightsFollowTheirLights();
    void groupedLightWriteReachesItsLights();
    void commandMembersAreNotStored();
    void sceneRecallAndSmartScenes();
    // QTest finds the rows by the _data suffix and runs the slot of the same name once per row,
    // with init() and cleanup() around each, so every row starts from an unchanged home.
    void scenesEndWhenTheirLightsChangeOtherwise_data();
    void scenesEndWhenTheirLightsChangeOtherwise();
    void newGroupsGetTheirGroupedLight();
    void fourthRequestInFlightIsRefused();
    void consequencesCanBeSwitchedOff();

private:
    // Reads the simulator's state directly instead of sending a request. A missing resource comes
    // back as an empty object, which isOn() reports as off and brightness() as -1.
    QJsonObject resource(const QString &type, const QString &id)
    {
        return m_bridge->simulator().resource(type, id).value_or(QJsonObject());
    }
    // Sends the body as an app would, with the key from pairing. Some callers drop the answer and
    // judge the write by the resources it changed.
    Answer put(const QString &type, const QString &id, const QByteArray &body)
    {
        return m_client->request("PUT", u"/clip/v2/resource/%1/%2"_s.arg(type, id), body, m_key);
    }
    static bool isOn(const QJsonObject &resource) { return resource.value(u"on"_s).toObject().value(u"on"_s).toBool(); }
    // The fallback of -1 keeps a resource without dimming apart from one at 0, the value the
    // grouped lights start with.
    static double brightness(const QJsonObject &resource)
    {
        return resource.value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble(-1);
    }

    QTemporaryDir m_dir;
    // Declared before the client, which is built from it, so the client is also the first to go
    // when the members are destroyed.
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

// Opening for writing only truncates the file, so home.json has the same content at the start of
// each test. The order counts: the file is closed, and so flushed, before the simulator starts
// from it, and the key is taken once the bridge is up.
void TestBridgeSimConsequences::init()
{
    QFile state(m_dir.filePath(u"home.json"_s));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(home);
    state.close();
    BridgeSimulator::Options options;
    options.stateFile = state.fileName();
    m_bridge = std::make_unique<SimulatorFixture>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

// The client goes before the bridge it was built on. Events still queued by either are drained
// last, so they don't run into the next test.
void TestBridgeSimConsequences::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// The brightness is the mean of the lit lights alone: with the colour light at 60 and the white
// one off at 20, the room shows 60, not 40. The change climbs by different routes: the room lists
// devices, whose services name the lights, the zone lists the light itself, and the home reaches
// it through the room.
void TestBridgeSimConsequences::groupedLightsFollowTheirLights()
{
    bridgesimtest::Stream stream(*m_client, m_key);
    // The stream connects in the background. A change made before the simulator counts it could be
    // announced to nobody, and the check at the end would then wait in vain.
    QTRY_VERIFY(m_bridge->simulator().eventStreamCount() == 1);
    QCOMPARE(put(u"light"_s, u"lc"_s, R"({"on": {"on": true}, "dimming": {"brightness": 60}})").status, 200);
    QVERIFY(isOn(resource(u"grouped_light"_s, u"groom"_s)));
    QCOMPARE(brightness(resource(u"grouped_light"_s, u"groom"_s)), 60.0);
    QVERIFY(isOn(resource(u"grouped_light"_s, u"gzone"_s)));
    QVERIFY(isOn(resource(u"grouped_light"_s, u"ghome"_s)));

    // A device's own change counts too: the mean of the lit lights.
    QVERIFY(m_bridge->simulator().changeResource(
        u"light"_s, u"lw"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    // The white light comes on at its stored 20, so the room shows (60 + 20) / 2 = 40. The zone
    // holds the colour light alone and stays at 60.
    QCOMPARE(brightness(resource(u"grouped_light"_s, u"groom"_s)), 40.0);
    QCOMPARE(brightness(resource(u"grouped_light"_s, u"gzone"_s)), 60.0);

    // With nothing lit the grouped light is off and keeps its last brightness.
    put(u"light"_s, u"lc"_s, R"({"on": {"on": false}})");
    // The lights go out one after the other, which settles the last brightness: without the colour
    // light the mean is the white light's 20, and that value remains once it is dark too.
    put(u"light"_s, u"lw"_s, R"({"on": {"on": false}})");
    QVERIFY(!isOn(resource(u"grouped_light"_s, u"groom"_s)));
    QCOMPARE(brightness(resource(u"grouped_light"_s, u"groom"_s)), 20.0);

    // Evaluated again at each poll, since events reach the client over the network and may come
    // after the write has been answered.
    const auto zoneFollowed = [&stream] {
        const QList<QJsonObject> events = stream.events();
        return std::any_of(events.begin(), events.end(), [](const QJsonObject &event) {
            const QJsonObject item = event.value(u"data"_s).toArray().first().toObject();
            return item.value(u"id"_s) == u"gzone"_s && item.value(u"type"_s) == u"grouped_light"_s;
        });
    };
    QTRY_VERIFY(zoneFollowed());
}

// One write to the room is fitted to what each light can do. Both come on, but 500 mirek becomes
// 454 on the white light, whose schema ends there, and stays 500 on the colour light, whose schema
// allows it.
void TestBridgeSimConsequences::groupedLightWriteReachesItsLights()
{
    QCOMPARE(put(u"grouped_light"_s, u"groom"_s,
                 R"({"on": {"on": true}, "dimming": {"brightness": 70}, "color_temperature": {"mirek": 500}})")
                 .status,
        200);
    const QJsonObject colour = resource(u"light"_s, u"lc"_s);
    const QJsonObject white = resource(u"light"_s, u"lw"_s);
    QVERIFY(isOn(colour) && isOn(white));
    QCOMPARE(brightness(colour), 70.0);
    QCOMPARE(white.value(u"color_temperature"_s).toObject().value(u"mirek"_s).toInt(), 454); // clamped to its range
    QCOMPARE(colour.value(u"color_temperature"_s).toObject().value(u"mirek"_s).toInt(), 500);
    QVERIFY(white.value(u"color_temperature"_s).toObject().value(u"mirek_valid"_s).toBool());

    // A colour outside a light's gamut lands on its edge; a white-only light takes none.
    put(u"grouped_light"_s, u"groom"_s, R"({"color": {"xy": {"x": 0.9, "y": 0.05}}})");
    // The largest x in this gamut is red's 0.6915, so an x of 0.9 brought to the edge must come
    // out below 0.7. Taking a colour also ends the colour temperature set above, hence mirek_valid
    // turns false.
    const QJsonObject xy = resource(u"light"_s, u"lc"_s).value(u"color"_s).toObject().value(u"xy"_s).toObject();
    QVERIFY(xy.value(u"x"_s).toDouble() < 0.7);
    QVERIFY(!resource(u"light"_s, u"lc"_s).value(u"color_temperature"_s).toObject().value(u"mirek_valid"_s).toBool());
    QVERIFY(!resource(u"light"_s, u"lw"_s).contains(u"color"_s));

    // The effect runs down and up again: the home's write reaches both lights, and the room's
    // grouped light, which was not written itself, follows them.
    put(u"grouped_light"_s, u"ghome"_s, R"({"on": {"on": false}})");
    QVERIFY(!isOn(resource(u"light"_s, u"lc"_s)));
    QVERIFY(!isOn(resource(u"light"_s, u"lw"_s)));
    QVERIFY(!isOn(resource(u"grouped_light"_s, u"groom"_s)));
}

// The light being on shows that the write was carried out, so the absence of the other members
// means they were left out of the stored resource and not that the whole body was dropped.
void TestBridgeSimConsequences::commandMembersAreNotStored()
{
    put(u"light"_s, u"lc"_s,
        R"({"on": {"on": true}, "dynamics": {"duration": 400}, "identify": {"action": "identify"}})");
    const QJsonObject light = resource(u"light"_s, u"lc"_s);
    QVERIFY(isOn(light));
    QVERIFY(!light.contains(u"identify"_s));
    QVERIFY(!light.contains(u"dynamics"_s));
    // A body with nothing to store is still a valid write and is answered with 200.
    QCOMPARE(put(u"device"_s, u"dc"_s, R"({"identify": {"action": "identify"}})").status, 200);
    QVERIFY(!resource(u"device"_s, u"dc"_s).contains(u"identify"_s));
}

// Recalling s2 affects its whole room: s2 takes the recall's action as its status, s1 of the same
// room becomes inactive, and the colour light goes to the scene's 30. The white light is still
// off, so the room's mean is 30 as well.
void TestBridgeSimConsequences::sceneRecallAndSmartScenes()
{
    // Taken one millisecond early, as the stamp is compared in milliseconds and may fall in the
    // same one as this reading.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    put(u"scene"_s, u"s2"_s, R"({"recall": {"action": "dynamic_palette"}})");
    QCOMPARE(resource(u"scene"_s, u"s2"_s).value(u"status"_s).toObject().value(u"active"_s).toString(),
        u"dynamic_palette"_s);
    // Stamped as a bridge stamps a recall, so "recalled … ago" starts from it.
    const QString stamp = resource(u"scene"_s, u"s2"_s).value(u"status"_s).toObject().value(u"last_recall"_s).toString();
    const QDateTime recalled = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QVERIFY2(recalled.isValid() && stamp.endsWith(u'Z') && recalled >= before
            && recalled <= QDateTime::currentDateTimeUtc().addSecs(1),
        qPrintable(stamp));
    QCOMPARE(resource(u"scene"_s, u"s1"_s).value(u"status"_s).toObject().value(u"active"_s).toString(), u"inactive"_s);
    QCOMPARE(brightness(resource(u"light"_s, u"lc"_s)), 30.0);
    QCOMPARE(brightness(resource(u"grouped_light"_s, u"groom"_s)), 30.0);
    QVERIFY(!resource(u"scene"_s, u"s2"_s).contains(u"recall"_s));

    // Switched off first, so that finding it lit afterwards shows the smart scene's work. The only
    // timeslot starts at 00:00 on all seven days and targets s2, so activation leads to s2 at
    // whatever time the test runs.
    put(u"light"_s, u"lc"_s, R"({"on": {"on": false}})");
    QCOMPARE(put(u"smart_scene"_s, u"smart"_s, R"({"recall": {"action": "activate"}})").status, 200);
    QCOMPARE(resource(u"smart_scene"_s, u"smart"_s).value(u"state"_s).toString(), u"active"_s);
    QVERIFY(isOn(resource(u"light"_s, u"lc"_s)));
    QVERIFY(!resource(u"smart_scene"_s, u"smart"_s).contains(u"recall"_s));
    put(u"smart_scene"_s, u"smart"_s, R"({"recall": {"action": "deactivate"}})");
    QCOMPARE(resource(u"smart_scene"_s, u"smart"_s).value(u"state"_s).toString(), u"inactive"_s);
}

void TestBridgeSimConsequences::scenesEndWhenTheirLightsChangeOtherwise_data()
{
    // Read (s1) shows on the white light, Glow (s3) on the colour light; both start active.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("body"); // empty: a device's own change of the white light
    // The scenes expected to become inactive, in sorted order, because the list is compared with a
    // sorted one. A scene not named here must still be static.
    QTest::addColumn<QStringList>("ended");
    QTest::newRow("light write") << u"light"_s << u"lw"_s << QByteArray(R"({"on": {"on": false}})")
                                 << QStringList { u"s1"_s };
    QTest::newRow("colour of the other light")
        << u"light"_s << u"lc"_s << QByteArray(R"({"color": {"xy": {"x": 0.2, "y": 0.3}}})") << QStringList { u"s3"_s };
    QTest::newRow("all off") << u"grouped_light"_s << u"ghome"_s << QByteArray(R"({"on": {"on": false}})")
                             << QStringList { u"s1"_s, u"s3"_s };
    // Relax sets the colour light alone. Glow ends because that light now belongs to another
    // scene's look, and Read ends as the other scene of the same room, although its white light is
    // not a target.
    QTest::newRow("another scene's recall")
        << u"scene"_s << u"s2"_s << QByteArray(R"({"recall": {"action": "active"}})")
        << QStringList { u"s1"_s, u"s3"_s };
    // This recall writes the very light whose change would otherwise end Read, so a scene's own
    // changes must not count against it. Glow lasts, as the white light is not part of it.
    QTest::newRow("its own recall") << u"scene"_s << u"s1"_s << QByteArray(R"({"recall": {"action": "active"}})")
                                    << QStringList {};
    QTest::newRow("a device's own change") << u"light"_s << u"lw"_s << QByteArray() << QStringList { u"s1"_s };
    // This row and the next write to the light without altering what it shows, so both scenes
    // last.
    QTest::newRow("a name") << u"light"_s << u"lw"_s << QByteArray(R"({"metadata": {"name": "Lamp"}})")
                            << QStringList {};
    QTest::newRow("power-on setting") << u"light"_s << u"lw"_s << QByteArray(R"({"powerup": {"preset": "safety"}})")
                                      << QStringList {};
}

// Makes the row's change and checks the outcome twice: in the stored status of both scenes, which
// must be settled once the change returns, and in the events, which are waited for.
void TestBridgeSimConsequences::scenesEndWhenTheirLightsChangeOtherwise()
{
    QFETCH(QString, type);
    QFETCH(QString, id);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, ended);
    bridgesimtest::Stream stream(*m_client, m_key);
    QTRY_VERIFY(m_bridge->simulator().eventStreamCount() == 1);
    if (body.isEmpty()) {
        // Dims the white light to 5 without any request, away from both its stored 20 and the 80
        // that Read asks for.
        QVERIFY(m_bridge->simulator().changeResource(
            type, id, QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 5.0 } } } }));
    } else {
        QCOMPARE(put(type, id, body).status, 200);
    }
    for (const QString &scene : { u"s1"_s, u"s3"_s }) {
        const QString active = resource(u"scene"_s, scene).value(u"status"_s).toObject().value(u"active"_s).toString();
        QCOMPARE(active, ended.contains(scene) ? u"inactive"_s : u"static"_s);
    }
    // Each ended scene is told once on the event stream.
    const auto endings = [&stream] {
        QStringList scenes;
        for (const QJsonObject &event : stream.events()) {
            for (const QJsonValue &item : event.value(u"data"_s).toArray()) {
                const QJsonObject object = item.toObject();
                if (object.value(u"type"_s) == u"scene"_s
                    && object.value(u"status"_s).toObject().value(u"active"_s) == u"inactive"_s) {
                    scenes.append(object.value(u"id"_s).toString());
                }
            }
        }
        scenes.sort();
        return scenes;
    };
    QTRY_COMPARE(endings(), ended);
}

// The request names only the zone's children. The simulator has to create the grouped light, list
// it in the zone's services and set its owner back to the zone. The zone's id is taken from the
// rid in the answer.
void TestBridgeSimConsequences::newGroupsGetTheirGroupedLight()
{
    bridgesimtest::Stream stream(*m_client, m_key);
    QTRY_VERIFY(m_bridge->simulator().eventStreamCount() == 1);
    const Answer created = m_client->request("POST", u"/clip/v2/resource/zone"_s,
        R"({"metadata": {"name": "Reading", "archetype": "other"}, "children": [{"rid": "lw", "rtype": "light"}]})", m_key);
    QCOMPARE(created.status, 200);
    const QString id = created.object().value(u"data"_s).toArray().first().toObject().value(u"rid"_s).toString();
    const QJsonArray services = resource(u"zone"_s, id).value(u"services"_s).toArray();
    QCOMPARE(services.size(), 1);
    const QString grouped = services.first().toObject().value(u"rid"_s).toString();
    QCOMPARE(resource(u"grouped_light"_s, grouped).value(u"owner"_s).toObject().value(u"rid"_s).toString(), id);
    const auto adds = [&stream] {
        const QList<QJsonObject> events = stream.events();
        return std::count_if(
            events.begin(), events.end(), [](const QJsonObject &event) { return event.value(u"type"_s) == u"add"_s; });
    };
    // One for the zone and one for its grouped light. Whole events are counted here, not the items
    // in them, so the two must be sent separately.
    QTRY_COMPARE(adds(), 2);

    // Its grouped light works like any other.
    put(u"grouped_light"_s, grouped, R"({"on": {"on": true}})");
    QVERIFY(isOn(resource(u"light"_s, u"lw"_s)));
}

// The delay of 300 ms holds the first three requests open, and the fourth has to arrive within
// that time to be refused. It must be turned away before it takes effect, so the light stays off,
// while the three still get their answers.
void TestBridgeSimConsequences::fourthRequestInFlightIsRefused()
{
    m_bridge->simulator().clearRequests();
    m_bridge->simulator().setResponseDelay(300);
    QList<QNetworkReply *> replies;
    for (int index = 0; index < 3; ++index) {
        replies.append(m_client->send("GET", u"/clip/v2/resource/light"_s, {}, m_key));
    }
    // send() returns at once, so arrival is checked on the simulator's side. Sent any sooner, the
    // write might itself be among the first three.
    QTRY_COMPARE(m_bridge->simulator().requests().size(), 3);
    const Answer refused = bridgesimtest::finish(
        m_client->send("PUT", u"/clip/v2/resource/light/lc"_s, R"({"on": {"on": true}})", m_key));
    QCOMPARE(refused.status, 429);
    QVERIFY(!isOn(resource(u"light"_s, u"lc"_s)));
    for (QNetworkReply *reply : replies) {
        QCOMPARE(bridgesimtest::finish(reply).status, 200);
    }

    // A test may lift the limit.
    m_bridge->simulator().consequences().setInFlightLimit(0);
    replies.clear();
    // The delay still applies, so these four are open together, one more than was let through
    // before the limit was set to 0.
    for (int index = 0; index < 4; ++index) {
        replies.append(m_client->send("GET", u"/clip/v2/resource/light"_s, {}, m_key));
    }
    for (QNetworkReply *reply : replies) {
        QCOMPARE(bridgesimtest::finish(reply).status, 200);
    }
}

// Neither direction may work: a light's change does not rise to its room, and a write to the room
// does not reach its lights. The white light is the one checked at the end, because the colour
// light was switched on directly.
void TestBridgeSimConsequences::consequencesCanBeSwitchedOff()
{
    m_bridge->simulator().consequences().setEnabled(false);
    put(u"light"_s, u"lc"_s, R"({"on": {"on": true}, "dynamics": {"duration": 400}})");
    QVERIFY(!isOn(resource(u"grouped_light"_s, u"groom"_s)));
    put(u"grouped_light"_s, u"groom"_s, R"({"on": {"on": true}})");
    QVERIFY(!isOn(resource(u"light"_s, u"lw"_s)));
}

// The include after this brings in the code moc generates for the Q_OBJECT class. As the class is
// defined in a .cpp file, that code has to be compiled here, after the definition.
VRK_TEST_GUILESS_MAIN(TestBridgeSimConsequences)
#include "TestBridgeSimConsequences.moc"
