#include <memory>

#include <QJsonArray>
#include <QSet>
#include <QTest>

#include "bridge-sim/ControlServer.h"
#include "bridge-sim/EventInjection.h"
#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Answer;
using bridgesimtest::Client;
using bridgesimtest::Stream;

// Events a test hands the simulated bridge as they are, and the older interface's report times of sensors.
class TestBridgeSimEventInjection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendsItemsAsGivenInOneMessage();
    void controlPortSends();
    void lastUpdatedFollowsReports_data();
    void lastUpdatedFollowsReports();
    void classicSensorShowsReportTime();
    void burstChangesOnlyWhatALightHas();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimEventInjection::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimEventInjection::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeSimEventInjection::sendsItemsAsGivenInOneMessage()
{
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    QJsonArray items { QJsonObject { { u"type"_s, u"teapot"_s }, { u"brew"_s, true } } };
    for (int i = 0; i < 1500; ++i) {
        items.append(QJsonObject { { u"id"_s, QString::number(i) }, { u"type"_s, u"light"_s } });
    }
    m_bridge->simulator().sendEvent(u"error"_s, items);
    QTRY_COMPARE(stream.events().size(), 1);
    const QJsonObject event = stream.events().first();
    QCOMPARE(event[u"type"_s].toString(), u"error"_s);
    QCOMPARE(event[u"data"_s].toArray(), items);
    QVERIFY(!event[u"creationtime"_s].toString().isEmpty());
}

void TestBridgeSimEventInjection::controlPortSends()
{
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    ControlServer control(m_bridge->simulator());
    const QJsonArray items { QJsonObject { { u"type"_s, u"motion"_s } } };
    QCOMPARE(control.execute({ { u"command"_s, u"sendEvent"_s }, { u"kind"_s, u"add"_s }, { u"items"_s, items } })
                 .value(u"ok"_s),
        true);
    QCOMPARE(control.execute({ { u"command"_s, u"sendEvent"_s }, { u"kind"_s, u"add"_s } }).value(u"ok"_s), false);
    QTRY_COMPARE(stream.events().size(), 1);
    QCOMPARE(stream.events().first()[u"type"_s].toString(), u"add"_s);
    QCOMPARE(stream.events().first()[u"data"_s].toArray(), items);
}

void TestBridgeSimEventInjection::lastUpdatedFollowsReports_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("lastUpdated");
    QTest::newRow("motion") << u"{\"motion\":{\"motion_report\":{\"changed\":\"2024-05-12T21:03:55.201Z\"}}}"_s
                            << u"2024-05-12T21:03:55"_s;
    QTest::newRow("zone offset") << u"{\"light\":{\"light_level_report\":{\"changed\":\"2024-05-12T23:00:00+02:00\"}}}"_s
                                 << u"2024-05-12T21:00:00"_s;
    QTest::newRow("button") << u"{\"button\":{\"button_report\":{\"updated\":\"2024-01-02T03:04:05.000Z\"}}}"_s
                            << u"2024-01-02T03:04:05"_s;
    QTest::newRow("never reported") << u"{\"motion\":{\"motion\":false}}"_s << u"none"_s;
    QTest::newRow("not a time") << u"{\"temperature\":{\"temperature_report\":{\"changed\":\"soon\"}}}"_s
                                << u"none"_s;
}

void TestBridgeSimEventInjection::lastUpdatedFollowsReports()
{
    QFETCH(QString, service);
    QFETCH(QString, lastUpdated);
    QCOMPARE(classicLastUpdated(QJsonDocument::fromJson(service.toUtf8()).object()), lastUpdated);
}

void TestBridgeSimEventInjection::classicSensorShowsReportTime()
{
    const auto sensor = [this] {
        return m_client->request("GET", u"/api/"_s + m_key + u"/sensors/5"_s).object()[u"state"_s].toObject();
    };
    QCOMPARE(sensor()[u"lastupdated"_s].toString(), u"2024-05-12T21:03:55"_s);
    QVERIFY(m_bridge->simulator().changeResource(u"motion"_s, u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s,
        QJsonObject { { u"motion"_s,
            QJsonObject { { u"motion_report"_s,
                QJsonObject { { u"changed"_s, u"2026-12-18T06:00:01.500Z"_s }, { u"motion"_s, true } } } } } }));
    QCOMPARE(sensor()[u"lastupdated"_s].toString(), u"2026-12-18T06:00:01"_s);
}

// The home's plug has no dimming: a burst of brightness changes passes it by and leaves it as it was, so it does
// not read as dimmable afterwards; every light that dims is changed.
void TestBridgeSimEventInjection::burstChangesOnlyWhatALightHas()
{
    const auto lights = [this] {
        QMap<QString, QJsonObject> byID;
        const Answer answer = m_client->request("GET", u"/clip/v2/resource/light"_s, {}, m_key);
        for (const QJsonValue &light : answer.object().value(u"data"_s).toArray()) {
            byID.insert(light[u"id"_s].toString(), light.toObject());
        }
        return byID;
    };
    const QMap<QString, QJsonObject> before = lights();
    QSet<QString> dimmable;
    QSet<QString> plugs;
    for (auto light = before.begin(); light != before.end(); ++light) {
        (light->contains(u"dimming"_s) ? dimmable : plugs).insert(light.key());
    }
    QVERIFY(!plugs.isEmpty() && !dimmable.isEmpty());

    Stream stream(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    ControlServer control(m_bridge->simulator());
    const int count = int(before.size()) * 3;
    QCOMPARE(control.execute({ { u"command"_s, u"burst"_s }, { u"count"_s, count }, { u"perSecond"_s, 2000 } })
                 .value(u"ok"_s),
        true);
    const auto changed = [&stream] {
        QSet<QString> ids;
        for (const QJsonObject &event : stream.events()) {
            for (const QJsonValue &item : event[u"data"_s].toArray()) {
                if (item[u"type"_s].toString() == u"light"_s) {
                    ids.insert(item[u"id"_s].toString());
                }
            }
        }
        return ids;
    };
    QTRY_COMPARE(changed(), dimmable);
    QTest::qWait(100); // the burst's last changes
    QCOMPARE(changed(), dimmable);
    const QMap<QString, QJsonObject> after = lights();
    for (const QString &plug : plugs) {
        QCOMPARE(after.value(plug), before.value(plug));
    }
    for (const QString &light : dimmable) {
        QCOMPARE(after.value(light)[u"dimming"_s][u"min_dim_level"_s], before.value(light)[u"dimming"_s][u"min_dim_level"_s]);
    }
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimEventInjection)
#include "TestBridgeSimEventInjection.moc"
