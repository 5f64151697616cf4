#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace vantrelisk::sim;
using namespace bridgesimtest;

namespace
{

QByteArray schedule(const char *localtime, const char *extra = "")
{
    return QByteArray(
               R"({"name": "s", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": true}},
        "localtime": ")")
        + localtime + "\"" + extra + "}";
}

}

// What the simulator adds to the schedules it stores, as a bridge does.
class TestBridgeSimSchedules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storedAsABridgeStoresThem_data();
    void storedAsABridgeStoresThem();
    void timersRestart();

private:
    QJsonObject created(const QByteArray &body)
    {
        const QJsonArray answer = send("POST", u"/schedules"_s, body).array();
        const QString id = answer.at(0)[u"success"_s][u"id"_s].toString();
        return id.isEmpty() ? QJsonObject { { u"answer"_s, answer } } : send("GET", u"/schedules/"_s + id).object();
    }
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        return m_client->request(method, u"/api/"_s + m_key + path, body);
    }

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
    QString m_now = u"2026-12-17T03:00:00"_s;
};

void TestBridgeSimSchedules::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_client = std::make_unique<Client>(*m_bridge);
    m_key = m_bridge->pair().username;
    m_bridge->simulator().older().setNow([this] { return m_now; });
}

void TestBridgeSimSchedules::cleanup()
{
    m_client.reset();
    m_bridge.reset();
}

void TestBridgeSimSchedules::storedAsABridgeStoresThem_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("autodelete");
    QTest::addColumn<QJsonValue>("starttime");
    QTest::newRow("one-off") << schedule("2026-12-18T07:00:00") << QJsonValue(true) << QJsonValue();
    QTest::newRow("weekly") << schedule("W124/T07:00:00") << QJsonValue() << QJsonValue();
    QTest::newRow("timer") << schedule("PT00:30:00") << QJsonValue(true) << QJsonValue(u"2026-12-17T03:00:00"_s);
    QTest::newRow("timer kept") << schedule("R/PT00:30:00", R"(, "autodelete": false)") << QJsonValue(false)
                                << QJsonValue(u"2026-12-17T03:00:00"_s);
    QTest::newRow("disabled timer") << schedule("PT00:30:00", R"(, "status": "disabled")") << QJsonValue(true)
                                    << QJsonValue();
}

void TestBridgeSimSchedules::storedAsABridgeStoresThem()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, autodelete);
    QFETCH(QJsonValue, starttime);
    const QJsonObject stored = created(body);
    QCOMPARE(stored.value(u"autodelete"_s), autodelete.isNull() ? QJsonValue(QJsonValue::Undefined) : autodelete);
    QCOMPARE(stored.value(u"starttime"_s), starttime.isNull() ? QJsonValue(QJsonValue::Undefined) : starttime);
    QVERIFY(stored.contains(u"created"_s));
}

void TestBridgeSimSchedules::timersRestart()
{
    const QJsonArray refused = send("POST", u"/schedules"_s, schedule("soon")).array();
    QCOMPARE(refused.at(0)[u"error"_s][u"type"_s].toInt(), 7);
    QCOMPARE(refused.at(0)[u"error"_s][u"address"_s].toString(), u"/schedules/localtime"_s);

    const QJsonArray answer = send("POST", u"/schedules"_s, schedule("PT00:30:00")).array();
    const QString path = u"/schedules/"_s + answer.at(0)[u"success"_s][u"id"_s].toString();
    m_now = u"2026-12-17T03:10:00"_s;
    send("PUT", path, R"({"name": "renamed"})");
    QCOMPARE(send("GET", path).object().value(u"starttime"_s).toString(), u"2026-12-17T03:00:00"_s);
    send("PUT", path, R"({"localtime": "PT00:45:00"})");
    QCOMPARE(send("GET", path).object().value(u"starttime"_s).toString(), u"2026-12-17T03:10:00"_s);
    send("PUT", path, R"({"status": "disabled"})");
    m_now = u"2026-12-17T03:20:00"_s;
    send("PUT", path, R"({"status": "enabled"})");
    QCOMPARE(send("GET", path).object().value(u"starttime"_s).toString(), u"2026-12-17T03:20:00"_s);
    const QJsonArray bad = send("PUT", path, R"({"localtime": "later"})").array();
    QCOMPARE(bad.at(0)[u"error"_s][u"type"_s].toInt(), 7);
    QCOMPARE(send("GET", path).object().value(u"localtime"_s).toString(), u"PT00:45:00"_s);
}

VRK_TEST_MAIN(TestBridgeSimSchedules)
#include "TestBridgeSimSchedules.moc"
