/*
 * Checks how the simulated bridge applies writes to lights and devices: which values it refuses
 * and with what text, what it stores as a status, what ends or is confirmed after a delay, and
 * what disappears with a deleted device. Each test, and each data row, gets a new bridge loaded
 * from the inspector fixture, paired and given a client. Writes go through put() or the client as
 * HTTP requests; results are mostly read straight from the simulator's resources, with light() and
 * at() reaching into the JSON. The timed tests read the state in between before a short delay runs
 * out, then poll for the end state.
 */
#include <memory>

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

// A delay of the bridge's that the state before it is read within: the write that starts it and the read after
// are loopback round trips, which a loaded machine holds up by tens of milliseconds, not seconds.
constexpr int shortDelayMs = 2000;
// Far longer than the delay itself, so a slow machine does not fail the test. The polling macros
// return as soon as the value fits, so a normal run waits about 2 s and not 30.
constexpr int shortDelayWaitMs = 30'000;

// The home whose readable ids, such as light-desk or room-living, are used throughout these tests.
// VRK_FIXTURES_DIR has to be defined as a string literal at build time, because QStringLiteral
// accepts nothing else.
BridgeSimulator::Options inspectorHome()
{
    BridgeSimulator::Options options;
    options.stateFile = QStringLiteral(VRK_FIXTURES_DIR) + u"/inspector.json"_s;
    return options;
}

// Takes the description of the first entry in "errors". Without an error the lookups end in an
// undefined value and the result is an empty string.
QString errorOf(const Answer &answer)
{
    return answer.object().value(u"errors"_s).toArray().at(0).toObject().value(u"description"_s).toString();
}

// Follows the keys one level at a time, so { "timed_effects", "status" } gives
// object.timed_effects.status. A missing key or a step through something that is not an object
// gives an undefined value instead of a crash, and the comparison then fails with that. An empty
// path gives the object itself.
QJsonValue at(const QJsonObject &object, const QStringList &path)
{
    QJsonValue value = object;
    for (const QString &key : path) {
        value = value.toObject().value(key);
    }
    return value;
}

}

class TestBridgeSimLightRules final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesWhatTheLightCannotDo_data();
    void refusesWhatTheLightCannotDo();
    void keepsStatusesAndNoDurations();
    void timedEffectAndSignalEndAfterTheirDuration();
    void powerupWaitsForTheLight();
    void deletingDeviceTakesItsServicesAndPlaces();

private:
    // Sends the body with the paired key and returns the complete answer, so callers can check the
    // status or the error text.
    Answer put(const QString &type, const QString &id, const QByteArray &body)
    {
        return m_client->request("PUT", u"/clip/v2/resource/"_s + type + u'/' + id, body, m_key);
    }
    // Reads the stored state directly, past HTTP. An unknown id gives an empty object, so lookups
    // in it come out undefined.
    QJsonObject light(const QString &id) { return m_bridge->simulator().resource(u"light"_s, id).value_or(QJsonObject()); }

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

// Qt Test calls this before each data row too, so a write accepted in one row cannot influence the
// next.
void TestBridgeSimLightRules::init()
{
    m_bridge = std::make_unique<SimulatorFixture>(inspectorHome());
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimLightRules::cleanup()
{
    // Torn down in the reverse order of init(), as the client was built from the bridge. Remaining
    // posted events are drained before another bridge starts.
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// The rows use several lights because what is allowed depends on the light: the same kind of write
// passes on one and is refused on another. Most refusals have a single fault, so that the expected
// text belongs to that fault.
void TestBridgeSimLightRules::refusesWhatTheLightCannotDo_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description"); // empty: accepted

    const QString desk = u"light-desk"_s;
    QTest::newRow("effect not listed") << u"light"_s << desk
                                       << QByteArray(R"({"effects_v2": {"action": {"effect": "sparkle"}}})")
                                       << u"invalid value for effects_v2.action.effect: sparkle is not supported"_s;
    QTest::newRow("listed effect") << u"light"_s << desk
                                   << QByteArray(R"({"effects_v2": {"action": {"effect": "candle"}}})") << QString();
    // The desk light takes candle in the row above. The hall light does not list it, and the error
    // names the older member "effects".
    QTest::newRow("older effect not listed") << u"light"_s << u"light-hall"_s
                                             << QByteArray(R"({"effects": {"effect": "candle"}})")
                                             << u"invalid value for effects.effect: candle is not supported"_s;
    QTest::newRow("timed effect not listed")
        << u"light"_s << u"light-hall"_s << QByteArray(R"({"timed_effects": {"effect": "sunrise", "duration": 60000}})")
        << u"invalid value for timed_effects.effect: sunrise is not supported"_s;
    QTest::newRow("timed effect without duration")
        << u"light"_s << desk << QByteArray(R"({"timed_effects": {"effect": "sunrise"}})")
        << u"invalid value for timed_effects.duration: a duration is required"_s;
    // Six hours are 6 x 3600 x 1000 = 21600000 ms. This row is one millisecond over, and the next
    // one sits exactly on the limit, which is still allowed.
    QTest::newRow("timed effect over six hours")
        << u"light"_s << desk << QByteArray(R"({"timed_effects": {"effect": "sunset", "duration": 21600001}})")
        << u"invalid value for timed_effects.duration: at most 21600000 ms"_s;
    QTest::newRow("six hours exactly") << u"light"_s << desk
                                       << QByteArray(R"({"timed_effects": {"effect": "sunset", "duration": 21600000}})")
                                       << QString();
    // no_effect ends an effect instead of starting one, so the duration demanded two rows of
    // sunrise and sunset is not needed.
    QTest::newRow("stopping needs no duration")
        << u"light"_s << desk << QByteArray(R"({"timed_effects": {"effect": "no_effect"}})") << QString();
    QTest::newRow("signal not listed") << u"light"_s << u"light-porch"_s
                                       << QByteArray(R"({"signaling": {"signal": "on_off", "duration": 5000}})")
                                       << u"invalid value for signaling.signal: on_off is not supported"_s;
    // The number of colours depends on the signal: on_off_color takes one and gets none here,
    // while alternating takes two and gets one in the next row.
    QTest::newRow("blink colour without a colour")
        << u"light"_s << desk << QByteArray(R"({"signaling": {"signal": "on_off_color", "duration": 5000}})")
        << u"invalid value for signaling.colors: on_off_color takes one colour"_s;
    QTest::newRow("alternate with one colour")
        << u"light"_s << desk
        << QByteArray(
               R"({"signaling": {"signal": "alternating", "duration": 5000, "colors": [{"xy": {"x": 0.6, "y": 0.3}}]}})")
        << u"invalid value for signaling.colors: alternating takes two colours"_s;
    // The upper bound in the text is the light's own number of points, 5 for the strip.
    QTest::newRow("one gradient point") << u"light"_s << u"light-strip"_s
                                        << QByteArray(R"({"gradient": {"points": [{"color": {"xy": {"x": 0.3, "y": 0.3}}}]}})")
                                        << u"invalid value for gradient.points: 2 to 5 points"_s;
    // Two points meet the lower bound, so it is the desk light's maximum of 0 that refuses them.
    // The text shows that maximum, hence "2 to 0".
    QTest::newRow("gradient on a light without one")
        << u"light"_s << desk
        << QByteArray(R"({"gradient": {"points": [{"color": {"xy": {"x": 0.3, "y": 0.3}}},
                                                  {"color": {"xy": {"x": 0.4, "y": 0.3}}}]}})")
        << u"invalid value for gradient.points: 2 to 0 points"_s;
    QTest::newRow("gradient mode not offered") << u"light"_s << u"light-strip"_s
                                               << QByteArray(R"({"gradient": {"mode": "random"}})")
                                               << u"invalid value for gradient.mode: not in mode_values"_s;
    // "on", like the other details of power-up behaviour, belongs to the custom preset; together
    // with "safety" it is refused even though its own content is well formed.
    QTest::newRow("preset with custom members")
        << u"light"_s << desk << QByteArray(R"({"powerup": {"preset": "safety", "on": {"mode": "previous"}}})")
        << u"invalid value for powerup.on: only a custom preset takes it"_s;
    // A mode that names a value needs that value beside it: "dimming" needs dimming, and
    // "color_temperature" in the next row needs color_temperature.
    QTest::newRow("custom dimming without brightness")
        << u"light"_s << desk << QByteArray(R"({"powerup": {"preset": "custom", "dimming": {"mode": "dimming"}}})")
        << u"invalid value for powerup.dimming: mode dimming needs dimming"_s;
    QTest::newRow("custom white without mirek")
        << u"light"_s << desk
        << QByteArray(R"({"powerup": {"preset": "custom", "color": {"mode": "color_temperature"}}})")
        << u"invalid value for powerup.color: mode color_temperature needs color_temperature"_s;
    // The one row that writes to a device and not to a light; this is why the type is a column.
    QTest::newRow("unknown archetype on a device")
        << u"device"_s << u"dev-desk"_s << QByteArray(R"({"metadata": {"archetype": "lava_lamp"}})")
        << u"invalid value for metadata.archetype: unknown archetype"_s;
    QTest::newRow("unknown function") << u"light"_s << desk << QByteArray(R"({"metadata": {"function": "moody"}})")
                                      << u"invalid value for metadata.function: unknown function"_s;
    QTest::newRow("known archetype on a light")
        << u"light"_s << desk << QByteArray(R"({"metadata": {"archetype": "spot_bulb"}})") << QString();
}

// Takes a copy of the resource, sends the write and compares. For a refusal the whole resource
// must equal the copy, so a write that was applied in part before its fault was found would fail
// here.
void TestBridgeSimLightRules::refusesWhatTheLightCannotDo()
{
    QFETCH(QString, type);
    QFETCH(QString, id);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);

    const QJsonObject before = m_bridge->simulator().resource(type, id).value_or(QJsonObject());
    const Answer answer = put(type, id, body);
    // For accepted rows the status is enough; what such writes store is checked in
    // keepsStatusesAndNoDurations().
    if (description.isEmpty()) {
        QCOMPARE(answer.status, 200);
        return;
    }
    QCOMPARE(answer.status, 400);
    QCOMPARE(errorOf(answer), description);
    QCOMPARE(m_bridge->simulator().resource(type, id).value_or(QJsonObject()), before);
}

// Sends five features in one write and then looks at where each one ended up. What was asked for
// must show as a status, while durations belong to the request and must not be stored.
void TestBridgeSimLightRules::keepsStatusesAndNoDurations()
{
    QCOMPARE(put(u"light"_s, u"light-desk"_s, R"({
        "dimming": {"brightness": 50}, "dynamics": {"duration": 400},
        "effects_v2": {"action": {"effect": "candle", "parameters": {"speed": 0.5}}},
        "timed_effects": {"effect": "sunrise", "duration": 900000},
        "signaling": {"signal": "alternating", "duration": 5000,
                      "colors": [{"xy": {"x": 0.6, "y": 0.3}}, {"xy": {"x": 0.2, "y": 0.1}}]}})").status,
        200);
    const QJsonObject desk = light(u"light-desk"_s);
    QCOMPARE(at(desk, { u"dynamics"_s }).toObject().contains(u"duration"_s), false);
    QCOMPARE(at(desk, { u"effects_v2"_s, u"status"_s, u"effect"_s }).toString(), u"candle"_s);
    QCOMPARE(at(desk, { u"effects_v2"_s, u"status"_s, u"parameters"_s, u"speed"_s }).toDouble(), 0.5);
    // The action keeps its list of possible effects but not the requested effect, which now stands
    // under status. The extra parentheses stop the macro from splitting its arguments at the
    // commas inside the braces.
    QCOMPARE(at(desk, { u"effects_v2"_s, u"action"_s }).toObject(),
        (QJsonObject { { u"effect_values"_s, QJsonArray { u"no_effect"_s, u"candle"_s, u"fire"_s } } }));
    // Here the status is a plain string, unlike the status objects of effects_v2 and signaling.
    QCOMPARE(at(desk, { u"timed_effects"_s, u"status"_s }).toString(), u"sunrise"_s);
    QCOMPARE(at(desk, { u"timed_effects"_s }).toObject().contains(u"duration"_s), false);
    QCOMPARE(at(desk, { u"signaling"_s, u"status"_s, u"signal"_s }).toString(), u"alternating"_s);
    QCOMPARE(at(desk, { u"signaling"_s, u"status"_s, u"colors"_s }).toArray().size(), 2);
    // The end time differs from run to run, so only its presence as a string is checked.
    QVERIFY(at(desk, { u"signaling"_s, u"status"_s, u"estimated_end"_s }).isString());

    // The device's identify is an action, not a state.
    QCOMPARE(put(u"device"_s, u"dev-desk"_s, R"({"identify": {"action": "identify"}})").status, 200);
    QVERIFY(!m_bridge->simulator().resource(u"device"_s, u"dev-desk"_s)->contains(u"identify"_s));
}

void TestBridgeSimLightRules::timedEffectAndSignalEndAfterTheirDuration()
{
    // This first effect lasts 60 s, longer than the 30 s wait below. If its end were kept when the
    // second effect starts, the status would not return to no_effect in time and the test would
    // fail.
    QCOMPARE(put(u"light"_s, u"light-desk"_s, R"({"timed_effects": {"effect": "sunset", "duration": 60000}})").status, 200);
    // A newer start replaces the older one's end.
    const QString shortEnd = QString::fromLatin1(R"({"timed_effects": {"effect": "sunrise", "duration": %1},
                                                  "signaling": {"signal": "on_off", "duration": %1}})")
                                 .arg(shortDelayMs);
    // arg() fills both %1 places with 2000, so effect and signal run for the same time but have to
    // end independently, each with its own idle value.
    QCOMPARE(put(u"light"_s, u"light-desk"_s, shortEnd.toUtf8()).status, 200);
    QCOMPARE(at(light(u"light-desk"_s), { u"timed_effects"_s, u"status"_s }).toString(), u"sunrise"_s);
    // The macro evaluates its expression anew on every try, so light() fetches the current state
    // each time.
    QTRY_COMPARE_WITH_TIMEOUT(
        at(light(u"light-desk"_s), { u"timed_effects"_s, u"status"_s }).toString(), u"no_effect"_s, shortDelayWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(at(light(u"light-desk"_s), { u"signaling"_s, u"status"_s, u"signal"_s }).toString(),
        u"no_signal"_s, shortDelayWaitMs);
}

// Covers both ways a power-up setting gets confirmed: by an explicit call and by a delay running
// out.
void TestBridgeSimLightRules::powerupWaitsForTheLight()
{
    // With -1 the setting stays unconfirmed until confirmPowerups() is called, so the state in
    // between can be read without racing a timer.
    m_bridge->simulator().lightRules().setPowerupDelay(-1);
    QCOMPARE(put(u"light"_s, u"light-hall"_s, R"({"powerup": {"preset": "powerfail"}})").status, 200);
    // Compares the whole object, so details left over from an earlier setting would be noticed.
    QCOMPARE(at(light(u"light-hall"_s), { u"powerup"_s }).toObject(),
        (QJsonObject { { u"preset"_s, u"powerfail"_s }, { u"configured"_s, false } }));
    m_bridge->simulator().lightRules().confirmPowerups();
    QCOMPARE(at(light(u"light-hall"_s), { u"powerup"_s, u"configured"_s }), QJsonValue(true));

    // A delay in milliseconds instead: the new write sets configured back to false, and it must
    // turn true without a further call.
    m_bridge->simulator().lightRules().setPowerupDelay(shortDelayMs);
    QCOMPARE(put(u"light"_s, u"light-hall"_s, R"({"powerup": {"preset": "safety"}})").status, 200);
    QCOMPARE(at(light(u"light-hall"_s), { u"powerup"_s, u"configured"_s }), QJsonValue(false));
    QTRY_COMPARE_WITH_TIMEOUT(
        at(light(u"light-hall"_s), { u"powerup"_s, u"configured"_s }), QJsonValue(true), shortDelayWaitMs);
}

// Deletes one device and checks its services, the places that referred to it, and the events about
// both.
void TestBridgeSimLightRules::deletingDeviceTakesItsServicesAndPlaces()
{
    // The listener must be connected before the deletion, or it would miss the first events.
    bridgesimtest::Stream stream(*m_client, m_key);
    QTRY_VERIFY(m_bridge->simulator().eventStreamCount() == 1);

    const Answer deleted = m_client->request("DELETE", u"/clip/v2/resource/device/dev-desk"_s, {}, m_key);
    QCOMPARE(deleted.status, 200);
    // resource() gives an empty optional for something that no longer exists; the three checks
    // cover the light, the connectivity and the software update of the device.
    QVERIFY(!m_bridge->simulator().resource(u"light"_s, u"light-desk"_s));
    QVERIFY(!m_bridge->simulator().resource(u"zigbee_connectivity"_s, u"zb-desk"_s));
    QVERIFY(!m_bridge->simulator().resource(u"device_software_update"_s, u"swu-desk"_s));
    // The room holds devices, so the deleted device itself leaves the list and the strip stays.
    QCOMPARE(at(*m_bridge->simulator().resource(u"room"_s, u"room-living"_s), { u"children"_s }).toArray(),
        (QJsonArray { QJsonObject { { u"rid"_s, u"dev-strip"_s }, { u"rtype"_s, u"device"_s } } }));
    // The zones hold lights, so here it is the deleted device's light that leaves.
    QCOMPARE(at(*m_bridge->simulator().resource(u"zone"_s, u"zone-down"_s), { u"children"_s }).toArray(),
        (QJsonArray { QJsonObject { { u"rid"_s, u"light-hall"_s }, { u"rtype"_s, u"light"_s } } }));
    // A zone that loses its last child stays, with an empty list.
    QCOMPARE(at(*m_bridge->simulator().resource(u"zone"_s, u"zone-living"_s), { u"children"_s }).toArray(), QJsonArray());
    QVERIFY(m_bridge->simulator().resource(u"room"_s, u"room-hall"_s)); // untouched

    // Every change reaches the listeners: three services and the device gone, a room and two zones changed.
    const auto seen = [&stream] {
        // Turns each item into text such as "delete zb-desk" and sorts the result, since the order
        // of the events is not part of this check.
        QStringList kinds;
        for (const QJsonObject &event : stream.events()) {
            for (const QJsonValue &item : event.value(u"data"_s).toArray()) {
                kinds.append(event.value(u"type"_s).toString() + u' ' + item.toObject().value(u"id"_s).toString());
            }
        }
        kinds.sort();
        return kinds;
    };
    // Four deletions and three updates make seven. The list is rebuilt on every try because events
    // keep arriving while the macro waits.
    QTRY_COMPARE(seen().size(), 7);
    QCOMPARE(seen(),
        (QStringList { u"delete dev-desk"_s, u"delete light-desk"_s, u"delete swu-desk"_s, u"delete zb-desk"_s,
            u"update room-living"_s, u"update zone-down"_s, u"update zone-living"_s }));
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimLightRules)
#include "TestBridgeSimLightRules.moc"
