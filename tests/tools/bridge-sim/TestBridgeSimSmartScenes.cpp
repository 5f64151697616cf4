#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "SimHttp.h"
#include "bridge-sim/SimulatorFixture.h"
#include "bridge-sim/SmartScenes.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk::sim;
using namespace Qt::StringLiterals;
using bridgesimtest::Answer;
using bridgesimtest::Client;

namespace
{

const QString smartPath = u"/clip/v2/resource/smart_scene"_s;
const QString relax = u"relax-scene"_s;
const QString room = u"den-room"_s;

QJsonObject slot(const QJsonObject &start, const QString &scene = relax)
{
    return QJsonObject { { u"start_time"_s, start },
        { u"target"_s, QJsonObject { { u"rid"_s, scene }, { u"rtype"_s, u"scene"_s } } } };
}

QJsonObject at(int hour, int minute)
{
    return QJsonObject { { u"kind"_s, u"time"_s },
        { u"time"_s, QJsonObject { { u"hour"_s, hour }, { u"minute"_s, minute }, { u"second"_s, 0 } } } };
}

QJsonObject sunset()
{
    return QJsonObject { { u"kind"_s, u"sunset"_s } };
}

QByteArray body(const QJsonArray &timeslots, const QJsonArray &days, const QString &recall = u"deactivate"_s)
{
    return QJsonDocument(QJsonObject { { u"type"_s, u"smart_scene"_s },
                             { u"metadata"_s, QJsonObject { { u"name"_s, u"Natural light"_s } } },
                             { u"group"_s, QJsonObject { { u"rid"_s, room }, { u"rtype"_s, u"room"_s } } },
                             { u"week_timeslots"_s,
                                 QJsonArray { QJsonObject { { u"timeslots"_s, timeslots }, { u"recurrence"_s, days } } } },
                             { u"transition_duration"_s, 60000 },
                             { u"recall"_s, QJsonObject { { u"action"_s, recall } } } })
        .toJson(QJsonDocument::Compact);
}

const QJsonArray everyDay { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s, u"friday"_s, u"saturday"_s,
    u"sunday"_s };

}

class TestBridgeSimSmartScenes final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusesWhatABridgeRefuses_data();
    void refusesWhatABridgeRefuses();
    void createdInactiveUnlessRecalled();
    void activeSlotFollowsTheClock();

private:
    QString create(const QByteArray &request);

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimSmartScenes::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
    m_bridge->simulator().addResource(QJsonObject { { u"id"_s, room }, { u"type"_s, u"room"_s },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Den"_s } } }, { u"children"_s, QJsonArray {} } });
    m_bridge->simulator().addResource(QJsonObject { { u"id"_s, relax }, { u"type"_s, u"scene"_s },
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Relax"_s } } },
        { u"group"_s, QJsonObject { { u"rid"_s, room }, { u"rtype"_s, u"room"_s } } }, { u"actions"_s, QJsonArray {} } });
}

void TestBridgeSimSmartScenes::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

QString TestBridgeSimSmartScenes::create(const QByteArray &request)
{
    const Answer answer = m_client->request("POST", smartPath, request, m_key);
    return answer.object().value(u"data"_s).toArray().first().toObject().value(u"rid"_s).toString();
}

void TestBridgeSimSmartScenes::refusesWhatABridgeRefuses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    QTest::newRow("unknown weekday") << body({ slot(at(7, 0)) }, { u"monday"_s, u"Funday"_s })
                                     << u"invalid value for week_timeslots.recurrence: Funday"_s;
    QTest::newRow("target is no scene") << body({ slot(at(7, 0), room) }, everyDay)
                                        << u"invalid value for week_timeslots.timeslots.target: "_s + room
            + u" is not a scene"_s;
    QJsonObject startless = slot(at(7, 0));
    startless.remove(u"start_time"_s);
    QTest::newRow("no start_time") << body({ startless }, everyDay)
                                   << u"invalid value for week_timeslots.timeslots: start_time is required"_s;
}

void TestBridgeSimSmartScenes::refusesWhatABridgeRefuses()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    const QJsonArray before = m_bridge->simulator().resources();
    for (const QByteArray &method : { QByteArray("POST"), QByteArray("PUT") }) {
        QString path = smartPath;
        if (method == "PUT") {
            path += u"/"_s + create(::body({ slot(at(7, 0)) }, everyDay));
        }
        const QJsonArray kept = m_bridge->simulator().resources();
        const Answer answer = m_client->request(method, path, body, m_key);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.object().value(u"errors"_s).toArray().size(), 1);
        QCOMPARE(answer.object().value(u"errors"_s).toArray().first().toObject().value(u"description"_s).toString(),
            description);
        QCOMPARE(m_bridge->simulator().resources(), kept);
    }
    QVERIFY(m_bridge->simulator().resources() != before); // the PUT's smart scene was made first
}

void TestBridgeSimSmartScenes::createdInactiveUnlessRecalled()
{
    const QString quiet = create(body({ slot(at(7, 0)), slot(sunset()) }, everyDay));
    const QJsonObject stored = *m_bridge->simulator().resource(u"smart_scene"_s, quiet);
    QCOMPARE(stored.value(u"state"_s).toString(), u"inactive"_s);
    QVERIFY(!stored.contains(u"recall"_s) && !stored.contains(u"active_timeslot"_s));
    QCOMPARE(stored.value(u"metadata"_s).toObject().value(u"name"_s).toString(), u"Natural light"_s);

    const QString running = create(body({ slot(at(0, 0)) }, everyDay, u"activate"_s));
    const QJsonObject active = *m_bridge->simulator().resource(u"smart_scene"_s, running);
    QCOMPARE(active.value(u"state"_s).toString(), u"active"_s);
    QCOMPARE(active.value(u"active_timeslot"_s).toObject().value(u"timeslot_id"_s).toInt(), 0);
}

void TestBridgeSimSmartScenes::activeSlotFollowsTheClock()
{
    BridgeSimulator &sim = m_bridge->simulator();
    const QJsonObject sun { { u"sun_today"_s, QJsonObject { { u"sunset_time"_s, u"18:32:00"_s } } } };
    for (const QJsonValue &geo : sim.store().ofType(u"geolocation"_s)) {
        sim.changeResource(u"geolocation"_s, geo.toObject().value(u"id"_s).toString(), sun);
    }
    if (sim.store().ofType(u"geolocation"_s).isEmpty()) {
        QJsonObject geo = sun;
        geo.insert(u"type"_s, u"geolocation"_s);
        sim.addResource(geo);
    }
    // Stored out of order: slot 0 at sunset, slot 1 at 07:00; weekdays only.
    const QString id = create(body({ slot(sunset()), slot(at(7, 0)) },
        { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s, u"friday"_s }, u"activate"_s));
    auto activeSlot = [&]() -> QString {
        const QJsonObject slotNow = sim.resource(u"smart_scene"_s, id)->value(u"active_timeslot"_s).toObject();
        return slotNow.value(u"weekday"_s).toString() + u" "_s + QString::number(slotNow.value(u"timeslot_id"_s).toInt());
    };
    bridgesimtest::Stream events(*m_client, m_key);
    QTRY_COMPARE(sim.eventStreamCount(), 1);
    const QDate tuesday(2026, 12, 22);
    advanceSmartScenes(sim, QDateTime(tuesday, QTime(6, 59)));
    QCOMPARE(activeSlot(), u"monday 0"_s); // Monday's sunset runs on until 07:00
    advanceSmartScenes(sim, QDateTime(tuesday, QTime(7, 0)));
    QCOMPARE(activeSlot(), u"tuesday 1"_s);
    advanceSmartScenes(sim, QDateTime(tuesday, QTime(18, 31)));
    QCOMPARE(activeSlot(), u"tuesday 1"_s);
    advanceSmartScenes(sim, QDateTime(tuesday, QTime(18, 32)));
    QCOMPARE(activeSlot(), u"tuesday 0"_s);
    advanceSmartScenes(sim, QDateTime(QDate(2026, 12, 27), QTime(12, 0))); // Sunday: Friday's sunset still runs
    QCOMPARE(activeSlot(), u"friday 0"_s);
    QTRY_VERIFY(events.text().contains(R"("weekday":"friday")"));

    // An inactive smart scene stays where it is.
    m_client->request("PUT", smartPath + u"/"_s + id, R"({"recall": {"action": "deactivate"}})", m_key);
    advanceSmartScenes(sim, QDateTime(tuesday, QTime(8, 0)));
    QCOMPARE(activeSlot(), u"friday 0"_s);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimSmartScenes)
#include "TestBridgeSimSmartScenes.moc"
