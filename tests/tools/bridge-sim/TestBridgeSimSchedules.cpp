#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/ClassicSchedules.h"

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
    void runsOnItsClock_data();
    void runsOnItsClock();
    void aTimerRunsItsCommandAndDeletesItself();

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
    QTest::newRow("timer repeating without end")
        << schedule("R/PT00:30:00") << QJsonValue() << QJsonValue(u"2026-12-17T03:00:00"_s);
    QTest::newRow("counted timer") << schedule("R03/PT00:30:00") << QJsonValue(true)
                                   << QJsonValue(u"2026-12-17T03:00:00"_s);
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

void TestBridgeSimSchedules::runsOnItsClock_data()
{
    QTest::addColumn<QString>("localtime");
    QTest::addColumn<QString>("extra"); // more members, as JSON
    QTest::addColumn<QString>("from"); // UTC
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("runs"); // UTC
    QTest::addColumn<QString>("after"); // "gone", "disabled", or the stored localtime and starttime
    // Berlin is UTC+1 until 29 March 2026, 01:00 UTC; 5 March 2026 is a Thursday.
    QTest::newRow("weekly, on its day") << u"W124/T07:00:00"_s << u""_s << u"2026-03-05T09:00:00"_s
                                        << u"2026-03-06T09:00:00"_s << QStringList { u"2026-03-06T06:00:00"_s }
                                        << u"W124/T07:00:00"_s;
    QTest::newRow("weekly, not its day") << u"W1/T07:00:00"_s << u""_s << u"2026-03-05T09:00:00"_s
                                         << u"2026-03-06T09:00:00"_s << QStringList {} << u"W1/T07:00:00"_s;
    QTest::newRow("weekly in the skipped hour runs as it ends")
        << u"W1/T02:30:00"_s << u""_s << u"2026-03-28T12:00:00"_s << u"2026-03-29T12:00:00"_s
        << QStringList { u"2026-03-29T01:00:00"_s } << u"W1/T02:30:00"_s;
    QTest::newRow("one-off deletes itself") << u"2026-03-05T12:00:00"_s << u""_s << u"2026-03-05T09:00:00"_s
                                            << u"2026-03-05T12:00:00"_s << QStringList { u"2026-03-05T11:00:00"_s }
                                            << u"gone"_s;
    QTest::newRow("one-off kept is disabled")
        << u"2026-03-05T12:00:00"_s << uR"("autodelete": false)"_s << u"2026-03-05T09:00:00"_s
        << u"2026-03-05T12:00:00"_s << QStringList { u"2026-03-05T11:00:00"_s } << u"disabled"_s;
    QTest::newRow("one-off not yet") << u"2026-03-05T12:00:00"_s << u""_s << u"2026-03-05T09:00:00"_s
                                     << u"2026-03-05T10:59:59"_s << QStringList {} << u"2026-03-05T12:00:00"_s;
    QTest::newRow("timer") << u"PT00:30:00"_s << uR"("starttime": "2026-03-05T09:00:00")"_s
                           << u"2026-03-05T09:00:00"_s << u"2026-03-05T10:00:00"_s
                           << QStringList { u"2026-03-05T09:30:00"_s } << u"gone"_s;
    QTest::newRow("timer forever starts again")
        << u"R/PT00:10:00"_s << uR"("starttime": "2026-03-05T09:00:00")"_s << u"2026-03-05T09:00:00"_s
        << u"2026-03-05T09:35:00"_s
        << QStringList { u"2026-03-05T09:10:00"_s, u"2026-03-05T09:20:00"_s, u"2026-03-05T09:30:00"_s }
        << u"R/PT00:10:00 2026-03-05T09:30:00"_s;
    QTest::newRow("timer counts its repeats")
        << u"R03/PT00:10:00"_s << uR"("starttime": "2026-03-05T09:00:00")"_s << u"2026-03-05T09:00:00"_s
        << u"2026-03-05T09:25:00"_s << QStringList { u"2026-03-05T09:10:00"_s, u"2026-03-05T09:20:00"_s }
        << u"R01/PT00:10:00 2026-03-05T09:20:00"_s;
    QTest::newRow("timer's last repeat") << u"R01/PT00:10:00"_s
                                        << uR"("starttime": "2026-03-05T09:00:00", "autodelete": false)"_s
                                        << u"2026-03-05T09:00:00"_s << u"2026-03-05T10:00:00"_s
                                        << QStringList { u"2026-03-05T09:10:00"_s } << u"disabled"_s;
    QTest::newRow("timer never started") << u"PT00:10:00"_s << u""_s << u"2026-03-05T09:00:00"_s
                                         << u"2026-03-05T10:00:00"_s << QStringList {} << u"PT00:10:00"_s;
    QTest::newRow("disabled") << u"W127/T11:00:00"_s << uR"("status": "disabled")"_s << u"2026-03-05T09:00:00"_s
                              << u"2026-03-05T11:00:00"_s << QStringList {} << u"disabled"_s;
}

void TestBridgeSimSchedules::runsOnItsClock()
{
    QFETCH(QString, localtime);
    QFETCH(QString, extra);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, runs);
    QFETCH(QString, after);
    const QTimeZone berlin("Europe/Berlin");
    const QByteArray members = extra.isEmpty() ? QByteArray() : QByteArray(", ") + extra.toUtf8();
    QJsonObject stored
        = QJsonDocument::fromJson(schedule(localtime.toUtf8().constData(), members.constData())).object();
    if (!stored.contains(u"status"_s)) {
        stored.insert(u"status"_s, u"enabled"_s);
    }
    QMap<QString, QJsonObject> schedules { { u"1"_s, stored } };
    auto utc = [](const QString &text) { return QDateTime::fromString(text + u'Z', Qt::ISODate); };
    QStringList ran;
    for (const DueCommand &due : runDueSchedules(schedules, utc(from), utc(to), berlin)) {
        QCOMPARE(due.schedule, u"1"_s);
        QCOMPARE(due.command.value(u"address"_s).toString(), u"/api/k/groups/1/action"_s);
        ran.append(due.at.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_s));
    }
    QCOMPARE(ran, runs);
    const QJsonObject left = schedules.value(u"1"_s);
    if (after == u"gone"_s) {
        QVERIFY(!schedules.contains(u"1"_s));
    } else if (after == u"disabled"_s) {
        QCOMPARE(left.value(u"status"_s).toString(), u"disabled"_s);
    } else {
        const QStringList parts = after.split(u' ');
        QCOMPARE(left.value(u"localtime"_s).toString(), parts[0]);
        if (parts.size() > 1) {
            QCOMPARE(left.value(u"starttime"_s).toString(), parts[1]);
        }
    }

    // A random window moves the run to one seeded moment within it.
    QMap<QString, QJsonObject> random { { u"1"_s, QJsonDocument::fromJson(schedule("W127/T07:00:00A00:15:00")).object() } };
    random[u"1"_s].insert(u"status"_s, u"enabled"_s);
    QMap<QString, QJsonObject> again = random;
    const auto first = runDueSchedules(random, utc(u"2026-03-05T00:00:00"_s), utc(u"2026-03-06T00:00:00"_s), berlin, 7);
    QCOMPARE(first.size(), 1);
    QVERIFY(first[0].at >= utc(u"2026-03-05T06:00:00"_s) && first[0].at <= utc(u"2026-03-05T06:15:00"_s));
    QCOMPARE(runDueSchedules(again, utc(u"2026-03-05T00:00:00"_s), utc(u"2026-03-06T00:00:00"_s), berlin, 7)[0].at,
        first[0].at);
}

void TestBridgeSimSchedules::aTimerRunsItsCommandAndDeletesItself()
{
    m_now = u"2026-12-17T03:00:00"_s;
    const QJsonArray sensor = send("POST", u"/sensors"_s,
        R"({"name": "VRK: flag", "type": "CLIPGenericFlag", "modelid": "m", "swversion": "1", "uniqueid": "u1",
            "manufacturername": "m", "state": {"flag": false}})")
                                  .array();
    const QString sensorID = sensor.at(0)[u"success"_s][u"id"_s].toString();
    QVERIFY(!sensorID.isEmpty());
    const QByteArray body = R"({"name": "flag timer", "localtime": "PT00:30:00", "command": {"address": "/api/)"
        + m_key.toUtf8() + "/sensors/" + sensorID.toUtf8() + R"(/state", "method": "PUT", "body": {"flag": true}}})";
    const QString id = send("POST", u"/schedules"_s, body).array().at(0)[u"success"_s][u"id"_s].toString();
    QVERIFY(!id.isEmpty());
    // A room's lights off after ten minutes, as the "Lights off timer" template writes it.
    send("PUT", u"/groups/1/action"_s, R"({"on": true})");
    const QByteArray off = R"({"name": "Lights off timer", "localtime": "PT00:10:00", "command": {"address": "/api/)"
        + m_key.toUtf8() + R"(/groups/1/action", "method": "PUT", "body": {"on": false}}})";
    QVERIFY(!send("POST", u"/schedules"_s, off).array().at(0)[u"success"_s][u"id"_s].toString().isEmpty());
    BridgeSimulator &simulator = m_bridge->simulator();
    simulator.runSchedulesUntil(QDateTime(QDate(2026, 12, 17), QTime(3, 0), Qt::UTC)); // the clock starts
    QVERIFY(send("GET", u"/groups/1"_s).object()[u"state"_s][u"any_on"_s].toBool());
    simulator.runSchedulesUntil(QDateTime(QDate(2026, 12, 17), QTime(3, 10), Qt::UTC));
    QCOMPARE(send("GET", u"/groups/1"_s).object()[u"state"_s][u"any_on"_s], QJsonValue(false));
    simulator.runSchedulesUntil(QDateTime(QDate(2026, 12, 17), QTime(3, 29, 59), Qt::UTC));
    auto flag = [&] { return m_bridge->simulator().older().ownState()[u"sensors"_s][sensorID][u"state"_s][u"flag"_s]; };
    QCOMPARE(flag(), QJsonValue(false));
    simulator.runSchedulesUntil(QDateTime(QDate(2026, 12, 17), QTime(3, 30), Qt::UTC));
    QCOMPARE(flag(), QJsonValue(true));
    QCOMPARE(send("GET", u"/schedules/"_s + id).array().at(0)[u"error"_s][u"type"_s].toInt(), 3);
}

VRK_TEST_MAIN(TestBridgeSimSchedules)
#include "TestBridgeSimSchedules.moc"
