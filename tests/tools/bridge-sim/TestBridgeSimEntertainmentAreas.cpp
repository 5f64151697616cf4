#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "SimHttp.h"
#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk::sim;
using namespace Qt::StringLiterals;
using bridgesimtest::Answer;
using bridgesimtest::Client;

namespace
{

const QString areasPath = u"/clip/v2/resource/entertainment_configuration"_s;
const QString tvArea = u"2206aab1-ba47-4efe-827d-ba75f0351021"_s;
const QString gradient = u"925cc618-3052-4a2d-97c2-356f5e140106"_s; // renders the light 4bc57aaf…
const QString ceiling = u"2620d6a0-e433-4e82-800f-799edf9df6e6"_s; // renders the light 4d665e8f…
const QString bridgeService = u"df0cfabf-27ce-42cb-993a-b4fef6c82410"_s; // the bridge's own, no renderer

QJsonObject location(const QString &service, const QJsonArray &positions)
{
    return QJsonObject { { u"service"_s, QJsonObject { { u"rid"_s, service }, { u"rtype"_s, u"entertainment"_s } } },
        { u"positions"_s, positions } };
}

QJsonObject point(double x, double y, double z)
{
    return QJsonObject { { u"x"_s, x }, { u"y"_s, y }, { u"z"_s, z } };
}

QByteArray areaBody(const QString &name, const QString &kind, const QJsonArray &locations)
{
    return QJsonDocument(QJsonObject { { u"type"_s, u"entertainment_configuration"_s },
                             { u"metadata"_s, QJsonObject { { u"name"_s, name } } }, { u"configuration_type"_s, kind },
                             { u"locations"_s, QJsonObject { { u"service_locations"_s, locations } } } })
        .toJson(QJsonDocument::Compact);
}

// "channel: service/index @ x" per channel, and the light ids.
QStringList derived(const QJsonObject &area)
{
    QStringList shown;
    for (const QJsonValue &item : area.value(u"channels"_s).toArray()) {
        const QJsonObject channel = item.toObject();
        const QJsonObject member = channel.value(u"members"_s).toArray().first().toObject();
        shown.append(u"%1: %2/%3 @ %4"_s.arg(channel.value(u"channel_id"_s).toInt())
                         .arg(member.value(u"service"_s).toObject().value(u"rid"_s).toString().left(8))
                         .arg(member.value(u"index"_s).toInt())
                         .arg(channel.value(u"position"_s).toObject().value(u"x"_s).toDouble()));
    }
    for (const QJsonValue &light : area.value(u"light_services"_s).toArray()) {
        shown.append(u"light "_s + light.toObject().value(u"rid"_s).toString().left(8));
    }
    return shown;
}

}

class TestBridgeSimEntertainmentAreas final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusesWhatABridgeRefuses_data();
    void refusesWhatABridgeRefuses();
    void createDerivesChannelsAndLights();
    void updateDerivesAgainAndDeleteRemoves();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimEntertainmentAreas::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimEntertainmentAreas::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeSimEntertainmentAreas::refusesWhatABridgeRefuses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    const QJsonArray good { location(gradient, { point(0, 1, 0) }) };
    const QString nameRule = u"invalid value for metadata.name: a name of 1 to 32 characters is required"_s;
    QTest::newRow("empty name") << areaBody(QString(), u"screen"_s, good) << nameRule;
    QTest::newRow("33 characters") << areaBody(QString(33, u'n'), u"screen"_s, good) << nameRule;
    QTest::newRow("unknown type") << areaBody(u"Den"_s, u"cinema"_s, good)
                                  << u"invalid value for configuration_type: cinema"_s;
    QTest::newRow("not a renderer") << areaBody(u"Den"_s, u"music"_s, { location(bridgeService, { point(0, 0, 0) }) })
                                    << u"invalid value for locations: "_s + bridgeService
            + u" is not an entertainment service of a light"_s;
    QTest::newRow("no such service") << areaBody(u"Den"_s, u"music"_s, { location(u"nope"_s, { point(0, 0, 0) }) })
                                     << u"invalid value for locations: nope is not an entertainment service of a light"_s;
    QTest::newRow("outside the space") << areaBody(u"Den"_s, u"music"_s, { location(gradient, { point(0, 1.01, 0) }) })
                                       << u"invalid value for locations: positions must lie within -1 and 1"_s;
    QTest::newRow("no positions") << areaBody(u"Den"_s, u"music"_s, { location(gradient, {}) })
                                  << u"invalid value for locations: "_s + gradient + u" has no positions"_s;
}

void TestBridgeSimEntertainmentAreas::refusesWhatABridgeRefuses()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    const QJsonArray before = m_bridge->simulator().resources();
    const Answer answer = m_client->request("POST", areasPath, body, m_key);
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.object().value(u"errors"_s).toArray().first().toObject().value(u"description"_s).toString(),
        description);
    QCOMPARE(m_bridge->simulator().resources(), before);
}

void TestBridgeSimEntertainmentAreas::createDerivesChannelsAndLights()
{
    bridgesimtest::Stream events(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    const QJsonArray locations { location(gradient, { point(-0.5, 1, 0), point(0.5, 1, 0) }),
        location(ceiling, { point(0, 0, 1) }), location(gradient, { point(1, 0, 0) }) };
    const Answer answer = m_client->request("POST", areasPath, areaBody(u"Den"_s, u"3dspace"_s, locations), m_key);
    QCOMPARE(answer.status, 200);
    const QString id = answer.object().value(u"data"_s).toArray().first().toObject().value(u"rid"_s).toString();
    const QJsonObject area = *m_bridge->simulator().resource(u"entertainment_configuration"_s, id);
    QCOMPARE(derived(area),
        (QStringList { u"0: 925cc618/0 @ -0.5"_s, u"1: 925cc618/1 @ 0.5"_s, u"2: 2620d6a0/0 @ 0"_s,
            u"3: 925cc618/0 @ 1"_s, u"light 4bc57aaf"_s, u"light 4d665e8f"_s }));
    QCOMPARE(area.value(u"status"_s).toString(), u"inactive"_s);
    QCOMPARE(area.value(u"name"_s).toString(), u"Den"_s);
    QTRY_VERIFY(events.text().contains("\"type\":\"add\"") && events.text().contains(id.toUtf8()));
}

void TestBridgeSimEntertainmentAreas::updateDerivesAgainAndDeleteRemoves()
{
    const QString path = areasPath + u'/' + tvArea;
    const QByteArray body = QJsonDocument(QJsonObject { { u"locations"_s,
                                              QJsonObject { { u"service_locations"_s,
                                                  QJsonArray { location(ceiling, { point(0.25, 0, 0.5) }) } } } } })
                                .toJson(QJsonDocument::Compact);
    QCOMPARE(m_client->request("PUT", path, body, m_key).status, 200);
    const QJsonObject area = *m_bridge->simulator().resource(u"entertainment_configuration"_s, tvArea);
    QCOMPARE(derived(area), (QStringList { u"0: 2620d6a0/0 @ 0.25"_s, u"light 4d665e8f"_s }));
    QCOMPARE(area.value(u"metadata"_s).toObject().value(u"name"_s).toString(), u"TV area"_s); // untouched

    // A bad member of an update changes nothing.
    const QByteArray bad = R"({"configuration_type":"cinema"})";
    QCOMPARE(m_client->request("PUT", path, bad, m_key).status, 400);
    QCOMPARE(*m_bridge->simulator().resource(u"entertainment_configuration"_s, tvArea), area);

    QCOMPARE(m_client->request("DELETE", path, {}, m_key).status, 200);
    QVERIFY(!m_bridge->simulator().resource(u"entertainment_configuration"_s, tvArea));
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimEntertainmentAreas)
#include "TestBridgeSimEntertainmentAreas.moc"
