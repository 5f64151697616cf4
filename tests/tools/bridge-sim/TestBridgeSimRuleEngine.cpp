#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include "bridge-sim/ClassicRuleEngine.h"
#include "bridge-sim/ControlServer.h"
#include "bridge-sim/SimulatorFixture.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace vantrelisk::sim;
using namespace bridgesimtest;

namespace ruleenginetest
{

// The home fixture's classic ids: "Living dimmer", "Hallway sensor" and its light sensor, the living room, the
// classic fixture's status sensor "VRK: Hallway state" and flag sensor "KX: Night mode".
const QString dimmer = u"8"_s;
const QString status = u"20"_s;
const QString flag = u"21"_s;

QJsonArray parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

QJsonObject rule(const QJsonArray &conditions, const QJsonArray &actions, const QString &state = u"enabled"_s)
{
    return QJsonObject { { u"name"_s, u"Test rule"_s }, { u"status"_s, state }, { u"conditions"_s, conditions },
        { u"actions"_s, actions }, { u"timestriggered"_s, 0 }, { u"lasttriggered"_s, u"none"_s } };
}

QJsonObject statusWrite(int value)
{
    return QJsonObject { { u"address"_s, u"/sensors/20/state"_s }, { u"method"_s, u"PUT"_s },
        { u"body"_s, QJsonObject { { u"status"_s, value } } } };
}

const QJsonObject raiseFlag { { u"address"_s, u"/sensors/21/state"_s }, { u"method"_s, u"PUT"_s },
    { u"body"_s, QJsonObject { { u"flag"_s, true } } } };

}

using namespace ruleenginetest;

// The simulator's classic rule engine: devices on both interfaces, conditions, moments, timers and writes.
class TestBridgeSimRuleEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void devicesReachBothInterfaces();
    void clockGivesTheConfiguration();
    void conditionsJudged_data();
    void conditionsJudged();
    void oneMomentIsJudgedBeforeItsActions();
    void ddxRunsOutOnTheClock();
    void rulesInACircleEnd();
    void classicWritesActOnLights();
    void deletedResourcesMarkRules();
    void controlPort();

private:
    ClassicRuleEngine &engine() { return m_bridge->simulator().classicRules(); }
    Answer send(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return m_client->request(method, u"/api/"_s + m_key + path,
            body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    QJsonObject classic(const QString &path) { return send("GET", path).object(); }
    void seedRules(const QJsonObject &rules)
    {
        QJsonObject state = m_bridge->simulator().older().ownState();
        state[u"rules"_s] = rules;
        QVERIFY(m_bridge->simulator().older().seed(state));
    }
    int timesTriggered(const QString &id)
    {
        return m_bridge->simulator().older().rules().value(id).value(u"timestriggered"_s).toInt();
    }
    QJsonObject resourceOf(const QString &type, const QString &classicPath)
    {
        for (const QJsonValue &value : m_bridge->simulator().store().ofType(type)) {
            if (value[u"id_v1"_s].toString() == classicPath) {
                return value.toObject();
            }
        }
        return {};
    }

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
    // A Monday night in the bridge's zone (the home fixture's Europe/Amsterdam, an hour ahead of UTC then).
    const QDateTime m_monday { QDate(2026, 12, 14), QTime(23, 0) };
};

void TestBridgeSimRuleEngine::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_client = std::make_unique<Client>(*m_bridge);
    m_key = m_bridge->pair().username;
    engine().setTime(m_monday);
}

void TestBridgeSimRuleEngine::cleanup()
{
    m_client.reset();
    m_bridge.reset();
}

void TestBridgeSimRuleEngine::devicesReachBothInterfaces()
{
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    const QJsonObject button = resourceOf(u"button"_s, u"/sensors/8"_s);

    QVERIFY(engine().press(dimmer, 1, u"short_release"_s));
    QJsonObject state = classic(u"/sensors/8"_s)[u"state"_s].toObject();
    QCOMPARE(state[u"buttonevent"_s].toInt(), 1002);
    QCOMPARE(state[u"lastupdated"_s].toString(), u"2026-12-14T22:00:00"_s);
    // The press also runs the classic fixture's "Dimmer on", whose scene recall follows on the stream.
    const auto pressed = [&] {
        for (const QJsonObject &event : stream.events()) {
            for (const QJsonValue &item : event[u"data"_s].toArray()) {
                if (item[u"id"_s] == button[u"id"_s]) {
                    return item.toObject();
                }
            }
        }
        return QJsonObject {};
    };
    QTRY_VERIFY(!pressed().isEmpty());
    const QJsonObject item = pressed();
    QCOMPARE(item[u"id"_s].toString(), button[u"id"_s].toString());
    QCOMPARE(item[u"owner"_s], button[u"owner"_s]);
    QCOMPARE(item[u"button"_s][u"button_report"_s][u"event"_s].toString(), u"short_release"_s);
    QCOMPARE(item[u"button"_s][u"button_report"_s][u"updated"_s].toString(), u"2026-12-14T22:00:00.000Z"_s);

    // A hold on button 3, the tap switch's raw codes, and a gesture without a classic code.
    QVERIFY(engine().press(dimmer, 3, u"long_press"_s));
    QCOMPARE(classic(u"/sensors/8/state"_s)[u"buttonevent"_s].toInt(), 3001);
    QVERIFY(engine().pressCode(dimmer, 34));
    QCOMPARE(classic(u"/sensors/8/state"_s)[u"buttonevent"_s].toInt(), 34);
    QVERIFY(engine().press(dimmer, 2, u"double_short_release"_s));
    QCOMPARE(classic(u"/sensors/8/state"_s)[u"buttonevent"_s].toInt(), 34);
    QVERIFY(!engine().press(dimmer, 9));
    QVERIFY(!engine().press(u"77"_s, 1));

    engine().advance(1500);
    QVERIFY(engine().setPresence(u"5"_s, false));
    state = classic(u"/sensors/5/state"_s);
    QCOMPARE(state[u"presence"_s].toBool(), false);
    QCOMPARE(state[u"lastupdated"_s].toString(), u"2026-12-14T22:00:01"_s);
    QCOMPARE(resourceOf(u"motion"_s, u"/sensors/5"_s)[u"motion"_s][u"motion_report"_s][u"motion"_s].toBool(), false);
    QVERIFY(engine().setDark(u"6"_s, true));
    QCOMPARE(classic(u"/sensors/6/state/dark"_s)[u"dark"_s].toBool(), true);
    QCOMPARE(classic(u"/sensors/6/state/daylight"_s)[u"daylight"_s].toBool(), false);
    QVERIFY(engine().setDaylight(true));
    QCOMPARE(classic(u"/sensors/1/state"_s)[u"daylight"_s].toBool(), true);

    QVERIFY(engine().turn(u"9"_s, u"counter_clock_wise"_s, 12));
    const QJsonObject rotary = resourceOf(u"relative_rotary"_s, u"/sensors/9"_s)[u"relative_rotary"_s].toObject();
    QCOMPARE(rotary[u"rotary_report"_s][u"rotation"_s][u"direction"_s].toString(), u"counter_clock_wise"_s);
    QCOMPARE(rotary[u"rotary_report"_s][u"rotation"_s][u"steps"_s].toInt(), 12);
    QCOMPARE(rotary[u"rotary_report"_s][u"updated"_s].toString(), u"2026-12-14T22:00:01.500Z"_s);
    QVERIFY(!engine().turn(u"9"_s, u"sideways"_s, 1));
}

void TestBridgeSimRuleEngine::clockGivesTheConfiguration()
{
    QJsonObject config = classic(u"/config"_s);
    QCOMPARE(config[u"localtime"_s].toString(), u"2026-12-14T23:00:00"_s);
    QCOMPARE(config[u"UTC"_s].toString(), u"2026-12-14T22:00:00"_s);
    engine().advance(90'000);
    config = classic(u"/config"_s);
    QCOMPARE(config[u"localtime"_s].toString(), u"2026-12-14T23:01:30"_s);

    // A running clock goes on from where it was put.
    engine().setTime(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), true);
    QCOMPARE(classic(u"/config"_s)[u"localtime"_s].toString().left(16), u"2026-06-01T14:00"_s);
}

void TestBridgeSimRuleEngine::conditionsJudged_data()
{
    QTest::addColumn<QByteArray>("conditions");
    QTest::addColumn<int>("written");
    QTest::addColumn<bool>("fired");

    // Sensor 20's status starts at 0 and is written by a client; the clock reads Monday 23:00.
    const auto row = [](const char *name, const char *conditions, int written, bool fired) {
        QTest::newRow(name) << QByteArray(conditions) << written << fired;
    };
    row("eq", R"([{"address": "/sensors/20/state/status", "operator": "eq", "value": "2"}])", 2, true);
    row("eq other", R"([{"address": "/sensors/20/state/status", "operator": "eq", "value": "3"}])", 2, false);
    row("eq with sign", R"([{"address": "/sensors/20/state/status", "operator": "eq", "value": "+2"}])", 2, true);
    row("eq not whole", R"([{"address": "/sensors/20/state/status", "operator": "eq", "value": "2.0"}])", 2, false);
    row("gt", R"([{"address": "/sensors/20/state/status", "operator": "gt", "value": "1"}])", 2, true);
    row("gt equal", R"([{"address": "/sensors/20/state/status", "operator": "gt", "value": "2"}])", 2, false);
    row("gt negative", R"([{"address": "/sensors/20/state/status", "operator": "gt", "value": "-5"}])", 2, true);
    row("lt", R"([{"address": "/sensors/20/state/status", "operator": "lt", "value": "3"}])", 2, true);
    row("lt beyond 64 bits",
        R"([{"address": "/sensors/20/state/status", "operator": "lt", "value": "99999999999999999999"}])", 2, false);
    row("dx changed", R"([{"address": "/sensors/20/state/status", "operator": "dx"}])", 2, true);
    row("dx unchanged", R"([{"address": "/sensors/20/state/status", "operator": "dx"}])", 0, false);
    row("lastupdated dx unchanged value", R"([{"address": "/sensors/20/state/lastupdated", "operator": "dx"}])", 0, true);
    row("another sensor's change",
        R"([{"address": "/sensors/22/state/presence", "operator": "eq", "value": "false"}])", 2, false);
    row("in", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/config/localtime", "operator": "in", "value": "T22:00:00/T23:30:00"}])", 2, true);
    row("in after its end", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/config/localtime", "operator": "in", "value": "T07:00:00/T23:00:00"}])", 2, false);
    row("in across midnight", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/config/localtime", "operator": "in", "value": "T22:00:00/T05:00:00"}])", 2, true);
    row("not in", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/config/localtime", "operator": "not in", "value": "T22:00:00/T05:00:00"}])", 2, false);
    row("in on Mondays", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/config/localtime", "operator": "in", "value": "W64/T22:00:00/T05:00:00"}])", 2, true);
    row("in on Tuesdays", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/config/localtime", "operator": "in", "value": "W32/T22:00:00/T05:00:00"}])", 2, false);
    row("group any on", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/groups/1/state/any_on", "operator": "eq", "value": "true"}])", 2, true);
    row("group all on", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/groups/1/state/all_on", "operator": "eq", "value": "true"}])", 2, false);
    row("stable", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/sensors/21/state/flag", "operator": "stable", "value": "PT00:01:00"}])", 2, true);
    row("not stable", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/sensors/21/state/flag", "operator": "not stable", "value": "PT00:01:00"}])", 2, false);
    row("device sensor", R"([{"address": "/sensors/20/state/status", "operator": "dx"},
        {"address": "/sensors/5/state/presence", "operator": "eq", "value": "true"}])", 2, true);
}

void TestBridgeSimRuleEngine::conditionsJudged()
{
    QFETCH(QByteArray, conditions);
    QFETCH(int, written);
    QFETCH(bool, fired);
    seedRules(QJsonObject { { u"1"_s, rule(parsed(conditions), { raiseFlag }) },
        { u"2"_s, rule(parsed(conditions), { statusWrite(7) }, u"disabled"_s) } });

    const QJsonArray answer = send("PUT", u"/sensors/20/state"_s, { { u"status"_s, written } }).array();
    QCOMPARE(answer.size(), 1);
    QCOMPARE(timesTriggered(u"1"_s), fired ? 1 : 0);
    QCOMPARE(classic(u"/sensors/21/state"_s)[u"flag"_s].toBool(), fired);
    QCOMPARE(classic(u"/rules/1"_s)[u"lasttriggered"_s].toString(),
        fired ? u"2026-12-14T22:00:00"_s : u"none"_s);
    QCOMPARE(timesTriggered(u"2"_s), 0); // disabled
    QCOMPARE(classic(u"/sensors/20/state"_s)[u"status"_s].toInt(), written);
}

void TestBridgeSimRuleEngine::oneMomentIsJudgedBeforeItsActions()
{
    const auto step = [](int from) {
        return rule(parsed(QByteArray(R"([{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
            {"address": "/sensors/8/state/lastupdated", "operator": "dx"},
            {"address": "/sensors/20/state/status", "operator": "eq", "value": ")")
                + QByteArray::number(from) + "\"}]"),
            { statusWrite(from + 1) });
    };
    seedRules(QJsonObject { { u"1"_s, step(0) }, { u"2"_s, step(1) }, { u"10"_s, step(2) } });
    QVERIFY(engine().press(dimmer, 1));
    QCOMPARE(classic(u"/sensors/20/state"_s)[u"status"_s].toInt(), 1);
    QVERIFY(engine().press(dimmer, 1));
    QCOMPARE(classic(u"/sensors/20/state"_s)[u"status"_s].toInt(), 2);
    QVERIFY(engine().press(dimmer, 1));
    QCOMPARE(classic(u"/sensors/20/state"_s)[u"status"_s].toInt(), 3);
    QCOMPARE(timesTriggered(u"10"_s), 1); // rule ids in number order, "10" after "2"
}

void TestBridgeSimRuleEngine::ddxRunsOutOnTheClock()
{
    // Back to 0 half a minute after the last write, as a scene cycle resets.
    seedRules(QJsonObject { { u"1"_s,
        rule(parsed(R"([{"address": "/sensors/20/state/lastupdated", "operator": "ddx", "value": "PT00:00:30"},
            {"address": "/sensors/20/state/status", "operator": "gt", "value": "0"}])"),
            { statusWrite(0) }) } });
    send("PUT", u"/sensors/20/state"_s, { { u"status"_s, 1 } });
    engine().advance(29'999);
    QCOMPARE(timesTriggered(u"1"_s), 0);
    engine().advance(1);
    QCOMPARE(timesTriggered(u"1"_s), 1);
    QCOMPARE(classic(u"/sensors/20/state"_s)[u"status"_s].toInt(), 0);
    QCOMPARE(classic(u"/rules/1"_s)[u"lasttriggered"_s].toString(), u"2026-12-14T22:00:30"_s);

    // A later write starts the duration again; one advance over several timers runs each at its own time.
    send("PUT", u"/sensors/20/state"_s, { { u"status"_s, 2 } });
    engine().advance(20'000);
    send("PUT", u"/sensors/20/state"_s, { { u"status"_s, 3 } });
    engine().advance(20'000);
    QCOMPARE(timesTriggered(u"1"_s), 1);
    engine().advance(3'600'000);
    QCOMPARE(timesTriggered(u"1"_s), 2);
    QCOMPARE(classic(u"/rules/1"_s)[u"lasttriggered"_s].toString(), u"2026-12-14T22:01:20"_s);
    QCOMPARE(classic(u"/config"_s)[u"localtime"_s].toString(), u"2026-12-15T00:01:10"_s);
}

void TestBridgeSimRuleEngine::rulesInACircleEnd()
{
    // Each write triggers the rule again: the engine gives up instead of hanging.
    seedRules(QJsonObject {
        { u"1"_s, rule(parsed(R"([{"address": "/sensors/20/state/lastupdated", "operator": "dx"}])"), { statusWrite(1) }) } });
    const Answer answer = send("PUT", u"/sensors/20/state"_s, { { u"status"_s, 5 } });
    QCOMPARE(answer.status, 200);
    QVERIFY(timesTriggered(u"1"_s) > 1);
    QVERIFY(timesTriggered(u"1"_s) <= 1000);
}

void TestBridgeSimRuleEngine::classicWritesActOnLights()
{
    BridgeSimulator &sim = m_bridge->simulator();
    const QString living = resourceOf(u"room"_s, u"/groups/1"_s)[u"id"_s].toString();
    const auto lights = [&](const QString &classicLight) { return resourceOf(u"light"_s, classicLight); };
    const auto lit = [&](const QString &classicLight) { return lights(classicLight)[u"on"_s][u"on"_s].toBool(); };
    const auto brightness = [&](const QString &classicLight) {
        return lights(classicLight)[u"dimming"_s][u"brightness"_s].toDouble();
    };
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(sim.eventStreamCount(), 1);

    QJsonArray answer = send("PUT", u"/groups/1/action"_s, { { u"on"_s, false }, { u"transitiontime"_s, 4 } }).array();
    QCOMPARE(answer,
        parsed(R"([{"success": {"/groups/1/action/on": false}}, {"success": {"/groups/1/action/transitiontime": 4}}])"));
    QVERIFY(!lit(u"/lights/1"_s) && !lit(u"/lights/2"_s) && !lit(u"/lights/3"_s));
    QVERIFY(lit(u"/lights/4"_s)); // the bedroom's
    QCOMPARE(classic(u"/groups/1"_s)[u"state"_s][u"any_on"_s].toBool(), false);
    QTRY_VERIFY(stream.text().contains(lights(u"/lights/1"_s)[u"id"_s].toString().toUtf8()));

    // A scene recall, then steps within 1 to 254 on the lit lights only.
    send("PUT", u"/groups/1/action"_s, { { u"scene"_s, u"aB4cD9eFgH1iJk2L"_s } });
    QCOMPARE(resourceOf(u"scene"_s, u"/scenes/aB4cD9eFgH1iJk2L"_s)[u"status"_s][u"active"_s].toString(), u"static"_s);
    QVERIFY(classic(u"/groups/1"_s)[u"state"_s][u"any_on"_s].toBool());
    send("PUT", u"/lights/1/state"_s, { { u"on"_s, true }, { u"bri"_s, 200 } });
    QCOMPARE(classic(u"/lights/1"_s)[u"state"_s][u"bri"_s].toInt(), 200);
    send("PUT", u"/lights/2/state"_s, { { u"on"_s, false } });
    const double offLevel = brightness(u"/lights/2"_s);
    send("PUT", u"/groups/1/action"_s, { { u"bri_inc"_s, 100 } });
    QCOMPARE(classic(u"/lights/1"_s)[u"state"_s][u"bri"_s].toInt(), 254);
    QCOMPARE(brightness(u"/lights/2"_s), offLevel);
    send("PUT", u"/lights/1/state"_s, { { u"bri_inc"_s, -1e300 } });
    QCOMPARE(classic(u"/lights/1"_s)[u"state"_s][u"bri"_s].toInt(), 1);
    QVERIFY(sim.store().lightLevels(living).front().on);

    // Group 0 is every light.
    QCOMPARE(send("PUT", u"/groups/0/action"_s, { { u"on"_s, false } }).array().size(), 1);
    for (const QJsonValue &light : sim.store().ofType(u"light"_s)) {
        QVERIFY(!light[u"on"_s][u"on"_s].toBool());
    }
    QCOMPARE(classic(u"/groups/0"_s)[u"state"_s][u"any_on"_s].toBool(), false);
}

void TestBridgeSimRuleEngine::deletedResourcesMarkRules()
{
    // Rule 3 watches sensor 20; rule 1 lights the hallway (group 4); rule 2 no longer exists in either.
    QCOMPARE(send("DELETE", u"/sensors/20"_s).array().size(), 1);
    QCOMPARE(classic(u"/rules/3"_s)[u"status"_s].toString(), u"resourcedeleted"_s);
    QCOMPARE(classic(u"/rules/1"_s)[u"status"_s].toString(), u"enabled"_s);
    QVERIFY(m_bridge->simulator().deleteResource(u"room"_s, resourceOf(u"room"_s, u"/groups/4"_s)[u"id"_s].toString()));
    QCOMPARE(classic(u"/rules/1"_s)[u"status"_s].toString(), u"resourcedeleted"_s);
    QCOMPARE(classic(u"/rules/2"_s)[u"status"_s].toString(), u"enabled"_s);
    QCOMPARE(classic(u"/rules/4"_s)[u"status"_s].toString(), u"disabled"_s);
}

void TestBridgeSimRuleEngine::controlPort()
{
    ControlServer control(m_bridge->simulator());
    QJsonObject answer = control.execute(
        { { u"command"_s, u"setTime"_s }, { u"localtime"_s, u"2026-12-15T07:30:00"_s } });
    QCOMPARE(answer[u"ok"_s].toBool(), true);
    QCOMPARE(answer[u"UTC"_s].toString(), u"2026-12-15T06:30:00"_s);
    answer = control.execute({ { u"command"_s, u"advanceTime"_s }, { u"seconds"_s, 30 } });
    QCOMPARE(answer[u"localtime"_s].toString(), u"2026-12-15T07:30:30"_s);

    QCOMPARE(control.execute({ { u"command"_s, u"press"_s }, { u"sensor"_s, 8 }, { u"button"_s, 4 } })[u"ok"_s].toBool(),
        true);
    QCOMPARE(classic(u"/sensors/8/state"_s)[u"buttonevent"_s].toInt(), 4002);
    control.execute({ { u"command"_s, u"press"_s }, { u"sensor"_s, u"8"_s }, { u"buttonevent"_s, 2003 } });
    QCOMPARE(classic(u"/sensors/8/state"_s)[u"buttonevent"_s].toInt(), 2003);
    control.execute({ { u"command"_s, u"setPresence"_s }, { u"sensor"_s, u"5"_s }, { u"presence"_s, false } });
    QCOMPARE(classic(u"/sensors/5/state"_s)[u"presence"_s].toBool(), false);
    answer = control.execute({ { u"command"_s, u"press"_s }, { u"sensor"_s, u"404"_s } });
    QCOMPARE(answer[u"ok"_s].toBool(), false);
    QVERIFY(answer[u"error"_s].toString().contains(u"404"_s));
    QCOMPARE(control.execute({ { u"command"_s, u"setTime"_s }, { u"localtime"_s, u"soon"_s } })[u"ok"_s].toBool(), false);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimRuleEngine)
#include "TestBridgeSimRuleEngine.moc"
