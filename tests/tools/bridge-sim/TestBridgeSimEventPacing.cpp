#include <memory>

#include <QElapsedTimer>
#include <QTest>

#include "bridge-sim/ControlServer.h"
#include "bridge-sim/EventPacing.h"
#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Client;
using bridgesimtest::Stream;

namespace
{

const QString pacedLamp = u"0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13"_s;

// The stream's messages that carry events.
int eventMessages(const Stream &stream)
{
    int count = 0;
    for (const QByteArray &message : stream.messages()) {
        count += message.contains("data:") ? 1 : 0;
    }
    return count;
}

QJsonObject on(bool value)
{
    return QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, value } } } };
}

}

// How the simulated bridge paces its events: one message a second when batching, and events held back on request.
class TestBridgeSimEventPacing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mergesRunsOfOneKind();
    void batchingSendsOneMessageASecond();
    void heldEventsComeLateInOrder();
    void controlPortSwitchesBoth();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimEventPacing::init()
{
    BridgeSimulator::Options options;
    options.stateFile = BridgeSimulator::seedStateFile();
    m_bridge = std::make_unique<SimulatorFixture>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimEventPacing::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeSimEventPacing::mergesRunsOfOneKind()
{
    const auto event = [](const QString &type, const QString &id) {
        return QJsonObject { { u"type"_s, type }, { u"data"_s, QJsonArray { QJsonObject { { u"id"_s, id } } } } };
    };
    const QJsonArray merged = EventPacing::merged(
        { event(u"update"_s, u"a"_s), event(u"update"_s, u"b"_s), event(u"add"_s, u"c"_s), event(u"update"_s, u"d"_s) });
    QCOMPARE(merged.size(), 3);
    QCOMPARE(merged[0][u"data"_s].toArray().size(), 2);
    QCOMPARE(merged[0][u"data"_s][1][u"id"_s].toString(), u"b"_s);
    QCOMPARE(merged[1][u"type"_s].toString(), u"add"_s);
    QCOMPARE(merged[2][u"data"_s][0][u"id"_s].toString(), u"d"_s);
}

void TestBridgeSimEventPacing::batchingSendsOneMessageASecond()
{
    BridgeSimulator &simulator = m_bridge->simulator();
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(simulator.eventStreamCount(), 1);

    // Off by default: each change is a message of its own.
    QVERIFY(simulator.changeResource(u"light"_s, pacedLamp, on(true)));
    QTRY_VERIFY(eventMessages(stream) >= 1);
    QTest::qWait(100);
    const int before = eventMessages(stream);

    simulator.eventPacing().setBatching(true);
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < 4; ++i) {
        QVERIFY(simulator.changeResource(u"light"_s, pacedLamp, on(i % 2 == 0)));
    }
    QVERIFY(simulator.eventPacing().waitingCount() >= 4);
    QTRY_COMPARE(eventMessages(stream), before + 1);
    QVERIFY(since.elapsed() >= EventPacing::batchWindowMs - 50);
    QTest::qWait(100);
    QCOMPARE(eventMessages(stream), before + 1); // that second's changes, all in the one message

    // The lamp's four changes arrived as one update carrying them in order.
    const QByteArray last = stream.messages().last();
    const QJsonArray events = QJsonDocument::fromJson(last.mid(last.indexOf("data: ") + 6)).array();
    QList<bool> lamp;
    for (const QJsonValue &event : events) {
        for (const QJsonValue &item : event[u"data"_s].toArray()) {
            if (item[u"id"_s].toString() == pacedLamp && item[u"on"_s].isObject()) {
                lamp << item[u"on"_s][u"on"_s].toBool();
            }
        }
    }
    QCOMPARE(lamp, (QList<bool> { true, false, true, false }));
    QCOMPARE(events.size(), EventPacing::merged(events).size()); // no two neighbours of one kind

    // Switching off sends what was gathered at once.
    QVERIFY(simulator.changeResource(u"light"_s, pacedLamp, on(true)));
    simulator.eventPacing().setBatching(false);
    QCOMPARE(simulator.eventPacing().waitingCount(), 0);
    QTRY_COMPARE(eventMessages(stream), before + 2);
}

void TestBridgeSimEventPacing::heldEventsComeLateInOrder()
{
    BridgeSimulator &simulator = m_bridge->simulator();
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(simulator.eventStreamCount(), 1);
    simulator.eventPacing().setHoldBackMs(300);
    QElapsedTimer since;
    since.start();

    // The write's answer comes at once; its event only after the hold.
    const bridgesimtest::Answer answer = m_client->request("PUT", u"/clip/v2/resource/light/"_s + pacedLamp,
        QJsonDocument(on(false)).toJson(), m_key);
    QCOMPARE(answer.status, 200);
    QVERIFY(simulator.changeResource(u"light"_s, pacedLamp, on(true)));
    QVERIFY(since.elapsed() < 300);
    QCOMPARE(stream.events().size(), 0);
    const auto lamp = [&stream] {
        QList<bool> states;
        for (const QJsonObject &event : stream.events()) {
            for (const QJsonValue &item : event[u"data"_s].toArray()) {
                if (item[u"id"_s].toString() == pacedLamp && item[u"on"_s].isObject()) {
                    states << item[u"on"_s][u"on"_s].toBool();
                }
            }
        }
        return states;
    };
    QTRY_COMPARE(lamp(), (QList<bool> { false, true }));
    QVERIFY(since.elapsed() >= 290);
}

void TestBridgeSimEventPacing::controlPortSwitchesBoth()
{
    ControlServer control(m_bridge->simulator());
    const QJsonObject batched = control.execute({ { u"command"_s, u"batchEvents"_s }, { u"on"_s, true } });
    QCOMPARE(batched[u"ok"_s].toBool(), true);
    QVERIFY(m_bridge->simulator().eventPacing().isBatching());
    const QJsonObject held = control.execute({ { u"command"_s, u"holdEvents"_s }, { u"ms"_s, 250 } });
    QCOMPARE(held, (QJsonObject { { u"ok"_s, true }, { u"batching"_s, true }, { u"holdBackMs"_s, 250 } }));
    QCOMPARE(m_bridge->simulator().eventPacing().holdBackMs(), 250);
    control.execute({ { u"command"_s, u"batchEvents"_s }, { u"on"_s, false } });
    QVERIFY(!m_bridge->simulator().eventPacing().isBatching());
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimEventPacing)
#include "TestBridgeSimEventPacing.moc"
