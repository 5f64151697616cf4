/*
 * Sends real requests to the simulator's /api/ interface and compares the JSON of its answers,
 * errors included. Each test gets a new simulator, started and paired in init(), so created rules
 * and prepared failures do not carry over. The simulator's clock is fixed there as well, which
 * lets time stamps be compared exactly. Two tests also reach past HTTP to the older() interface,
 * one to fill the simulator up to its limits and one to prepare answers.
 */
#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace vantrelisk::sim;
using namespace bridgesimtest;

namespace
{

// An answer is a list even for a single error: one object whose "error" member holds the three
// values. success() builds the same shape for a request that went well.
QJsonArray errorItem(int type, const QString &address, const QString &description)
{
    return QJsonArray { QJsonObject { { u"error"_s,
        QJsonObject { { u"type"_s, type }, { u"address"_s, address }, { u"description"_s, description } } } } };
}

QJsonArray success(const QJsonValue &value)
{
    return QJsonArray { QJsonObject { { u"success"_s, value } } };
}

// Complete enough to be accepted as it stands. publishedLimits() replaces its one condition to
// test how many a rule may have.
const QByteArray ruleBody = R"({"name": "VRK: x",
    "conditions": [{"address": "/sensors/20/state/status", "operator": "eq", "value": "1"}],
    "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]})";

}

class TestBridgeSimClassicState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wholeStateFromResourcesAndFixture();
    void writesAndTheirAnswers();
    void refusals_data();
    void refusals();
    void publishedLimits();
    void cannedAnswers();

private:
    // The path follows the key directly, so it begins with a slash, or is empty to ask for the
    // whole state.
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        return m_client->request(method, u"/api/"_s + m_key + path, body);
    }

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimClassicState::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    // Made only once the bridge has started, because the client's constructor has the bridge set
    // up certificate acceptance. The key for send() then comes from pairing, which is also why the
    // whitelist holds it.
    m_client = std::make_unique<Client>(*m_bridge);
    m_key = m_bridge->pair().username;
    // Created rules and written sensor states carry this time, so the tests can expect an exact
    // text.
    m_bridge->simulator().older().setNow([] { return u"2026-12-17T03:00:00"_s; });
}

void TestBridgeSimClassicState::cleanup()
{
    // The client goes first because it keeps a reference to the bridge.
    m_client.reset();
    m_bridge.reset();
}

void TestBridgeSimClassicState::wholeStateFromResourcesAndFixture()
{
    const QJsonObject state = send("GET", u""_s).object();
    QCOMPARE(state.keys(),
        (QStringList { u"config"_s, u"groups"_s, u"lights"_s, u"resourcelinks"_s, u"rules"_s, u"scenes"_s,
            u"schedules"_s, u"sensors"_s }));
    // QJsonObject sorts its keys as text, so 10 and 11 come before 2.
    QCOMPARE(state[u"rules"_s].toObject().keys(),
        (QStringList { u"1"_s, u"10"_s, u"11"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s }));
    // Resource-backed objects keep their classic ids.
    QCOMPARE(state[u"lights"_s][u"1"_s][u"name"_s].toString(), u"Living ceiling"_s);
    QCOMPARE(state[u"groups"_s][u"1"_s][u"lights"_s].toArray(), (QJsonArray { u"1"_s, u"2"_s, u"3"_s }));
    QVERIFY(!state[u"groups"_s].toObject().contains(u"0"_s));
    QCOMPARE(state[u"sensors"_s][u"8"_s][u"type"_s].toString(), u"ZLLSwitch"_s);
    QCOMPARE(state[u"sensors"_s][u"8"_s][u"modelid"_s].toString(), u"RWL022"_s);
    QCOMPARE(state[u"sensors"_s][u"5"_s][u"type"_s].toString(), u"ZLLPresence"_s);
    QCOMPARE(state[u"scenes"_s][u"Xq3kRb7pLm2nVw8s"_s][u"group"_s].toString(), u"1"_s);
    // The own key beside the two other applications the fixture names; the owner of rule 11 stays unnamed.
    const QJsonObject whitelist = state[u"config"_s][u"whitelist"_s].toObject();
    QCOMPARE(whitelist.size(), 3);
    QVERIFY(whitelist.contains(m_key));
    QCOMPARE(whitelist[u"3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e"_s][u"name"_s].toString(), u"Hue#iPhone of Ana"_s);
    QCOMPARE(whitelist[u"9f8e7d6c5b4a39281706f5e4d3c2b1a0"_s][u"name"_s].toString(), u"hue-essentials#pixel"_s);
    QVERIFY(!whitelist.contains(state[u"rules"_s][u"11"_s][u"owner"_s].toString()));

    // A path may lead down into one object; the answer is then that part alone.
    QCOMPARE(send("GET", u"/sensors/21/state/flag"_s).object(), (QJsonObject { { u"flag"_s, false } }));
    // Reading one collection must agree with its part of the whole state.
    QCOMPARE(send("GET", u"/rules"_s).object(), state[u"rules"_s].toObject());
}

void TestBridgeSimClassicState::writesAndTheirAnswers()
{
    // Rules 1 to 5, 10 and 11 exist at the start, so the lowest free id is 6.
    QCOMPARE(send("POST", u"/rules"_s, ruleBody).array(), success(QJsonObject { { u"id"_s, u"6"_s } }));
    const QJsonObject created = send("GET", u"/rules/6"_s).object();
    // The body names no owner, creation time or status; the simulator fills them in, with the
    // sender's key as the owner.
    QCOMPARE(created[u"owner"_s].toString(), m_key);
    QCOMPARE(created[u"created"_s].toString(), u"2026-12-17T03:00:00"_s);
    QCOMPARE(created[u"status"_s].toString(), u"enabled"_s);

    // One success item per changed parameter, in key order: name comes before status although the
    // body has them the other way round. The [0] takes the item out of the one-element list that
    // success() returns.
    QCOMPARE(send("PUT", u"/rules/6"_s, R"({"status": "disabled", "name": "VRK: y"})").array(),
        (QJsonArray { success(QJsonObject { { u"/rules/6/name"_s, u"VRK: y"_s } })[0],
            success(QJsonObject { { u"/rules/6/status"_s, u"disabled"_s } })[0] }));
    QCOMPARE(send("PUT", u"/sensors/20/state"_s, R"({"status": 2})").array(),
        success(QJsonObject { { u"/sensors/20/state/status"_s, 2 } }));
    const QJsonObject state = send("GET", u"/sensors/20"_s).object()[u"state"_s].toObject();
    // Writing the status also sets lastupdated. The whole object is compared, so an extra field
    // would fail.
    QCOMPARE(state, (QJsonObject { { u"status"_s, 2 }, { u"lastupdated"_s, u"2026-12-17T03:00:00"_s } }));

    // For a deletion, success holds plain text instead of an object.
    QCOMPARE(send("DELETE", u"/rules/6"_s).array(), success(u"/rules/6 deleted"_s));
    QCOMPARE(send("GET", u"/rules/6"_s).array(), errorItem(3, u"/rules/6"_s, u"resource, /rules/6, not available"_s));

    const QByteArray sensor = R"({"name": "VRK: s", "type": "CLIPGenericFlag", "modelid": "m", "swversion": "1",
        "uniqueid": "u", "manufacturername": "v"})";
    // The lowest free id, as a bridge gives it: sensors 1 and 5 to 9 are taken, and the deleted rule's id comes back.
    QCOMPARE(send("POST", u"/sensors"_s, sensor).array(), success(QJsonObject { { u"id"_s, u"2"_s } }));
    QCOMPARE(send("POST", u"/rules"_s, ruleBody).array(), success(QJsonObject { { u"id"_s, u"6"_s } }));
}

void TestBridgeSimClassicState::refusals_data()
{
    // Rows are built before init() runs, so they cannot use the bridge or the key; refusals() adds
    // the key through send(). An error about one parameter has that parameter at the end of its
    // address, as in /rules/3/owner, while one about the body or the resource gives the path that
    // was asked for.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonArray>("expected");
    QTest::newRow("body not JSON") << QByteArray("POST") << u"/rules"_s << QByteArray("{")
                                   << errorItem(2, u"/rules"_s, u"body contains invalid JSON"_s);
    QTest::newRow("missing actions") << QByteArray("POST") << u"/rules"_s << QByteArray(R"({"conditions": []})")
                                     << errorItem(5, u"/rules"_s, u"invalid/missing parameters in body"_s);
    QTest::newRow("unknown parameter") << QByteArray("PUT") << u"/rules/3"_s << QByteArray(R"({"owner": "me"})")
                                       << errorItem(6, u"/rules/3/owner"_s, u"parameter, owner, not available"_s);
    // The name has 33 characters, and the refused value comes back in the description.
    QTest::newRow("long name") << QByteArray("PUT") << u"/rules/3"_s
                               << QByteArray(R"({"name": "123456789012345678901234567890123"})")
                               << errorItem(7, u"/rules/3/name"_s,
                                      u"invalid value, 123456789012345678901234567890123, for parameter, name"_s);
    QTest::newRow("unknown status") << QByteArray("PUT") << u"/schedules/1"_s << QByteArray(R"({"status": "on"})")
                                    << errorItem(7, u"/schedules/1/status"_s,
                                           u"invalid value, on, for parameter, status"_s);
    // The same fields as the sensor that writesAndTheirAnswers() creates, so the type is the one
    // ground for refusal.
    QTest::newRow("physical sensor") << QByteArray("POST") << u"/sensors"_s
                                     << QByteArray(R"({"name": "x", "type": "ZLLSwitch", "modelid": "m",
                                            "swversion": "1", "uniqueid": "u", "manufacturername": "v"})")
                                     << errorItem(501, u"/sensors"_s, u"Sensor type, ZLLSwitch, not allowed"_s);
    QTest::newRow("missing rule") << QByteArray("DELETE") << u"/rules/99"_s << QByteArray()
                                  << errorItem(3, u"/rules/99"_s, u"resource, /rules/99, not available"_s);
    // The light exists, so the error is 4 for the method, not 3 for a missing resource.
    QTest::newRow("deleting a light") << QByteArray("DELETE") << u"/lights/1"_s << QByteArray()
                                      << errorItem(4, u"/lights/1"_s,
                                             u"method, DELETE, not available for resource, /lights/1"_s);
    QTest::newRow("unknown collection") << QByteArray("GET") << u"/widgets"_s << QByteArray()
                                        << errorItem(3, u"/widgets"_s, u"resource, /widgets, not available"_s);
}

void TestBridgeSimClassicState::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QJsonArray, expected);
    const Answer answer = send(method, path, body);
    // Errors travel in the body under HTTP status 200; a status of 0 would mean that no answer
    // came.
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.array(), expected);
}

void TestBridgeSimClassicState::publishedLimits()
{
    OlderInterface &older = m_bridge->simulator().older();
    // Edited here and handed back through seed(), which fills the lists in one step instead of
    // through hundreds of requests.
    QJsonObject state = older.ownState();
    QJsonArray nine;
    for (int i = 0; i < 9; ++i) {
        nine.append(QJsonObject { { u"address"_s, u"/sensors/20/state/status"_s }, { u"operator"_s, u"dx"_s } });
    }
    QJsonObject tooLong = QJsonDocument::fromJson(ruleBody).object();
    tooLong[u"conditions"_s] = nine;
    // Sent before the lists are filled, so the refusal is about the nine conditions and not about
    // a full rule engine.
    QCOMPARE(send("POST", u"/rules"_s, QJsonDocument(tooLong).toJson()).array().first()[u"error"_s][u"type"_s].toInt(), 7);

    // 200 rules of 5 conditions fill the bridge's 1,000 conditions.
    QJsonObject five = QJsonDocument::fromJson(ruleBody).object();
    QJsonArray fiveConditions = nine;
    // Removes four of the nine from a copy; `nine` keeps its own.
    while (fiveConditions.size() > 5) {
        fiveConditions.removeLast();
    }
    five[u"conditions"_s] = fiveConditions;
    QJsonObject rules;
    for (int i = 1; i <= 200; ++i) {
        rules.insert(QString::number(i), five);
    }
    state[u"rules"_s] = rules;
    QJsonObject schedules;
    for (int i = 1; i <= 100; ++i) {
        schedules.insert(QString::number(i), QJsonObject { { u"name"_s, u"s"_s } });
    }
    state[u"schedules"_s] = schedules;
    QJsonObject links;
    for (int i = 1; i <= 64; ++i) {
        links.insert(QString::number(i), QJsonObject { { u"name"_s, u"l"_s } });
    }
    state[u"resourcelinks"_s] = links;
    QJsonObject sensors;
    // Ids from 100 keep clear of the physical sensors' low numbers, and 100 to 344 makes 245
    // sensors.
    for (int i = 100; i < 345; ++i) { // with the home's five physical sensors: 250
        sensors.insert(QString::number(i), QJsonObject { { u"name"_s, u"c"_s }, { u"type"_s, u"CLIPGenericFlag"_s } });
    }
    state[u"sensors"_s] = sensors;
    // Must succeed before the requests below, which expect full lists.
    QVERIFY(older.seed(state));

    // The requests from here on carry complete bodies, so a full list is what gets them refused,
    // not a missing parameter. One more rule would make 201 rules and 1,001 conditions.
    QCOMPARE(send("POST", u"/rules"_s, ruleBody).array(), errorItem(601, u"/rules"_s, u"Rule engine full"_s));
    QCOMPARE(send("POST", u"/schedules"_s,
                 R"({"name": "s", "localtime": "PT00:01:00", "command": {"address": "/api/k/groups/1/action",
                     "method": "PUT", "body": {}}})")
                 .array(),
        errorItem(701, u"/schedules"_s, u"Schedule list full"_s));
    QCOMPARE(send("POST", u"/resourcelinks"_s, R"({"name": "l", "classid": 1, "links": []})").array(),
        errorItem(11, u"/resourcelinks"_s, u"Resourcelinks list full"_s));
    QCOMPARE(send("POST", u"/sensors"_s,
                 R"({"name": "c", "type": "CLIPGenericFlag", "modelid": "m", "swversion": "1", "uniqueid": "u",
                     "manufacturername": "v"})")
                 .array(),
        errorItem(502, u"/sensors"_s, u"Sensor list full"_s));
}

void TestBridgeSimClassicState::cannedAnswers()
{
    OlderInterface &older = m_bridge->simulator().older();
    // The body [1, 2] resembles no real list of rules, so it is easy to recognise when it comes
    // back.
    QVERIFY(older.control(QJsonObject { { u"command"_s, u"answerNextClassic"_s }, { u"address"_s, u"/rules"_s },
                              { u"body"_s, QJsonArray { 1, 2 } } })
                ->value(u"ok"_s)
                .toBool());
    // Limited to DELETE, so the schedule read below passes it by. It is used up while the answer
    // prepared for /rules is still waiting.
    older.failNext(901, u"Internal error, 404"_s, {}, u"DELETE"_s);
    QCOMPARE(send("GET", u"/schedules/1"_s).object()[u"name"_s].toString(), u"Wake up"_s);
    QCOMPARE(send("DELETE", u"/rules/3"_s).array(), errorItem(901, u"/rules/3"_s, u"Internal error, 404"_s));
    QCOMPARE(send("GET", u"/rules"_s).array(), (QJsonArray { 1, 2 }));
    // Rule 3 is still listed, which also shows that the failed DELETE removed nothing.
    QVERIFY(send("GET", u"/rules"_s).object().contains(u"3"_s)); // each is used once
    // A command that control() does not handle gives an empty result.
    QVERIFY(!older.control(QJsonObject { { u"command"_s, u"status"_s } }));

    // The n-th matching request: the first two schedule reads go through, the third fails.
    QVERIFY(older.control(QJsonObject { { u"command"_s, u"failNextClassic"_s }, { u"type"_s, 3 },
        { u"description"_s, u"gone"_s }, { u"address"_s, u"/schedules/1"_s }, { u"nth"_s, 3 } }));
    QCOMPARE(send("GET", u"/schedules/1"_s).object()[u"name"_s].toString(), u"Wake up"_s);
    // A read of another address in between does not count towards the three.
    QCOMPARE(send("GET", u"/rules/3"_s).object()[u"name"_s].toString(), u"VRK: Hallway off"_s);
    QCOMPARE(send("GET", u"/schedules/1"_s).object()[u"name"_s].toString(), u"Wake up"_s);
    QCOMPARE(send("GET", u"/schedules/1"_s).array(), errorItem(3, u"/schedules/1"_s, u"gone"_s));
    // The failure is spent after one use, so the fourth read goes through.
    QCOMPARE(send("GET", u"/schedules/1"_s).object()[u"name"_s].toString(), u"Wake up"_s);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimClassicState)
#include "TestBridgeSimClassicState.moc"
