/*
 * Runs a simulated bridge and checks what listeners on its event stream receive: the events a
 * change causes, their framing as text, the greetings sent while nothing changes, the refusal of
 * an unknown key and the two ways a stream can end. Before each test a new bridge is started from
 * the seed state and paired, which gives the key and client that the Stream objects use. Streams
 * connect asynchronously, so a test that makes changes first waits until eventStreamCount() shows
 * its listeners. Afterwards client and bridge are taken down again.
 */
#include <memory>

#include <QRegularExpression>
#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Answer;
using bridgesimtest::Client;
using bridgesimtest::Stream;

namespace
{

// Ids from the seed state that startBridge() loads. The expected events repeat them literally, so
// they have to change together with that state.
const QString streamSofaLamp = u"0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13"_s;
const QString streamSofaDevice = u"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c51"_s;
const QString streamRoomLights = u"f5c3b1d9-7e2a-4b4f-8c8d-6a3e9f2b5d02"_s;
const QString streamRoom = u"3a7f9c1e-5b2d-4e8a-a6c4-9d1f3b5e7a20"_s;
const QString streamRelaxScene = u"7c5a3e1f-9b8d-4f2a-b6e4-8d0c2a4f6e83"_s;

QJsonObject streamOwner(const QString &id, const QString &type)
{
    return QJsonObject { { u"rid"_s, id }, { u"rtype"_s, type } };
}

// An event without the two members that differ on every run.
QJsonObject withoutStamp(QJsonObject event)
{
    event.remove(u"creationtime"_s);
    event.remove(u"id"_s);
    return event;
}

}

class TestBridgeSimEventStream final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendsEveryChangeToEveryListener();
    void framesEachEventAsTheBridgeDoes();
    void greetsAndKeepsListenersAlive();
    void refusesListenerWithoutValidKey();
    void endsStreams_data();
    void endsStreams();

private:
    // The default of 10 s keeps repeated greetings out of the test that counts messages;
    // greetsAndKeepsListenersAlive() passes 20 ms to see several.
    void startBridge(int keepAliveMs = 10'000);

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

// Pairs once for m_key after the bridge is up, since both the requests and the streams need a
// valid key. Called again within a test, it replaces the bridge, key and client that init() made.
void TestBridgeSimEventStream::startBridge(int keepAliveMs)
{
    BridgeSimulator::Options options;
    options.stateFile = BridgeSimulator::seedStateFile();
    options.keepAliveIntervalMs = keepAliveMs;
    m_bridge = std::make_unique<SimulatorFixture>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    // These count the events of the changes they make; what a bridge does after them has tests of its own.
    m_bridge->simulator().consequences().setEnabled(false);
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimEventStream::init()
{
    startBridge();
}

void TestBridgeSimEventStream::cleanup()
{
    // The client was built from the bridge, so it goes first. Draining comes last, so that events
    // posted during the teardown are not left for the next test.
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Makes six changes through HTTP and directly on the simulator, then compares the complete list of
// events. Comparing whole lists also catches an extra event or a wrong order.
void TestBridgeSimEventStream::sendsEveryChangeToEveryListener()
{
    Stream first(*m_client, m_key);
    Stream second(*m_client, m_key);
    // Both listeners must be counted before the first change, or one could connect too late and
    // miss it.
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 2);

    // Changes by a client, then changes as if devices and the bridge made them.
    const QByteArray off = R"({"on":{"on":false},"type":"light"})";
    // The body names only "on", and the expected event likewise carries just that member beside
    // the ones that identify the light and its owner.
    QCOMPARE(m_client->request("PUT", u"/clip/v2/resource/light/"_s + streamSofaLamp, off, m_key).status, 200);
    const Answer created = m_client->request("POST", u"/clip/v2/resource/zone"_s,
        R"({"metadata":{"name":"Upstairs","archetype":"home"},"children":[]})", m_key);
    // The bridge chooses the id of a new zone, so it is read from the answer: data[0].rid.
    const QString zone = created.object().value(u"data"_s).toArray().at(0).toObject().value(u"rid"_s).toString();
    // A new zone comes with its grouped light, which follows the zone's (no) lights at once.
    const QString zoneLights = m_bridge->simulator()
                                   .resource(u"zone"_s, zone)
                                   ->value(u"services"_s)
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(u"rid"_s)
                                   .toString();
    // Expected twice below, once as "add" and once as "update": the new grouped light is announced
    // already off at brightness 0, and the update that follows repeats the same members.
    const QJsonObject zoneLight { { u"id"_s, zoneLights }, { u"type"_s, u"grouped_light"_s },
        { u"owner"_s, streamOwner(zone, u"zone"_s) }, { u"on"_s, QJsonObject { { u"on"_s, false } } },
        { u"dimming"_s, QJsonObject { { u"brightness"_s, 0 } } } };
    // The event for a deletion is expected to hold just id, id_v1 and type, not the scene's
    // content.
    QCOMPARE(m_client->request("DELETE", u"/clip/v2/resource/scene/"_s + streamRelaxScene, {}, m_key).status, 200);
    QVERIFY(m_bridge->simulator().changeResource(u"grouped_light"_s, streamRoomLights,
        QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 40.0 } } } }));
    // This resource has no id_v1, so neither its add nor its delete event shows one. The add event
    // carries the object as given here.
    const QJsonObject motion { { u"id"_s, u"m1"_s }, { u"type"_s, u"motion"_s }, { u"enabled"_s, true } };
    QCOMPARE(m_bridge->simulator().addResource(motion), u"m1"_s);
    QVERIFY(m_bridge->simulator().deleteResource(u"motion"_s, u"m1"_s));

    // Eight events for six changes, because creating the zone gives three: the zone, its grouped
    // light and that light's update. Each event has one item in its data array.
    const QList<QJsonObject> expected {
        { { u"type"_s, u"update"_s },
            { u"data"_s,
                QJsonArray { QJsonObject { { u"id"_s, streamSofaLamp }, { u"id_v1"_s, u"/lights/1"_s },
                    { u"type"_s, u"light"_s }, { u"owner"_s, streamOwner(streamSofaDevice, u"device"_s) },
                    { u"service_id"_s, 0 }, { u"on"_s, QJsonObject { { u"on"_s, false } } } } } } },
        { { u"type"_s, u"add"_s },
            { u"data"_s,
                QJsonArray { QJsonObject { { u"id"_s, zone }, { u"type"_s, u"zone"_s }, { u"children"_s, QJsonArray() },
                    { u"metadata"_s, QJsonObject { { u"name"_s, u"Upstairs"_s }, { u"archetype"_s, u"home"_s } } },
                    { u"services"_s,
                        QJsonArray {
                            QJsonObject { { u"rid"_s, zoneLights }, { u"rtype"_s, u"grouped_light"_s } } } } } } } },
        { { u"type"_s, u"add"_s }, { u"data"_s, QJsonArray { zoneLight } } },
        { { u"type"_s, u"update"_s }, { u"data"_s, QJsonArray { zoneLight } } },
        { { u"type"_s, u"delete"_s },
            { u"data"_s,
                QJsonArray { QJsonObject { { u"id"_s, streamRelaxScene }, { u"id_v1"_s, u"/scenes/Xq3rT8kLmN2pV7wB"_s },
                    { u"type"_s, u"scene"_s } } } } },
        { { u"type"_s, u"update"_s },
            { u"data"_s,
                QJsonArray { QJsonObject { { u"id"_s, streamRoomLights }, { u"id_v1"_s, u"/groups/1"_s },
                    { u"type"_s, u"grouped_light"_s }, { u"owner"_s, streamOwner(streamRoom, u"room"_s) },
                    { u"dimming"_s, QJsonObject { { u"brightness"_s, 40.0 } } } } } } },
        { { u"type"_s, u"add"_s }, { u"data"_s, QJsonArray { motion } } },
        { { u"type"_s, u"delete"_s },
            { u"data"_s, QJsonArray { QJsonObject { { u"id"_s, u"m1"_s }, { u"type"_s, u"motion"_s } } } } },
    };
    // Events arrive through the event loop, so the sizes are awaited first and the contents
    // compared once the lists are complete.
    QTRY_COMPARE(first.events().size(), expected.size());
    QTRY_COMPARE(second.events().size(), expected.size());
    QList<QJsonObject> received;
    for (const QJsonObject &event : first.events()) {
        received.append(withoutStamp(event));
    }
    QCOMPARE(received, expected);
    // Here the stamps stay in: both listeners must see the same id and creation time, so an event
    // is stamped once and not per listener.
    QCOMPARE(second.events(), first.events());
}

// Checks the raw text of the stream as well as the parsed events, since a client depends on the
// exact line layout.
void TestBridgeSimEventStream::framesEachEventAsTheBridgeDoes()
{
    Stream listener(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    // The bridge can count the stream before its headers have reached the client, hence a second
    // wait.
    QTRY_COMPARE(
        listener.reply()->header(QNetworkRequest::ContentTypeHeader).toString(), u"text/event-stream; charset=utf-8"_s);
    // For i = 0, 1, 2 this writes on, off, on, so the second and third writes each reverse the one
    // before.
    for (int i = 0; i < 3; ++i) {
        m_bridge->simulator().changeResource(
            u"light"_s, streamSofaLamp, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, i % 2 == 0 } } } });
    }
    QTRY_COMPARE(listener.events().size(), 3);

    // ": hi" first, then per event an "id:" line and a "data:" line with a one-event array, each ended by a blank line.
    static const QRegularExpression eventMessage(u"^id: \\d+:\\d+\ndata: \\[\\{.*\\}\\]$"_s);
    // Whole seconds with a trailing Z; fractions of a second would not match.
    static const QRegularExpression creationTime(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s);
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    const QList<QByteArray> messages = listener.messages();
    // One greeting and three events. This holds as long as no further greeting falls due, which
    // the 10 s interval of init() provides for.
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.first(), QByteArray(": hi"));
    QStringList ids;
    for (const QByteArray &message : messages.mid(1)) {
        QVERIFY2(eventMessage.match(QString::fromUtf8(message)).hasMatch(), message.constData());
        // The first line of a message is its "id:" line. The three collected lines must differ, so
        // removing duplicates has to leave three.
        ids.append(QString::fromUtf8(message.split('\n').first()));
    }
    ids.removeDuplicates();
    QCOMPARE(ids.size(), 3);
    // The id inside the JSON is separate from the "id:" line checked above, and it too must differ
    // from event to event.
    QSet<QString> eventIds;
    for (const QJsonObject &event : listener.events()) {
        QVERIFY2(creationTime.match(event.value(u"creationtime"_s).toString()).hasMatch(),
            qPrintable(event.value(u"creationtime"_s).toString()));
        QVERIFY(uuid.match(event.value(u"id"_s).toString()).hasMatch());
        eventIds.insert(event.value(u"id"_s).toString());
    }
    QCOMPARE(eventIds.size(), 3);
}

void TestBridgeSimEventStream::greetsAndKeepsListenersAlive()
{
    // Replaces the bridge of init() with one that greets every 20 ms. Three messages then mean the
    // first greeting and at least two repeats.
    startBridge(20);
    Stream listener(*m_client, m_key);
    QTRY_VERIFY(listener.messages().size() >= 3);
    for (const QByteArray &message : listener.messages()) {
        QCOMPARE(message, QByteArray(": hi"));
    }
    // A line that starts with a colon is a comment in the event-stream format, so greetings keep
    // the connection busy without showing up as events.
    QVERIFY(listener.events().isEmpty());
    QVERIFY(!listener.reply()->isFinished());
}

void TestBridgeSimEventStream::refusesListenerWithoutValidKey()
{
    // A refused listener gets a finished reply with status 403 instead of an open stream, and it
    // must not be counted among the streams.
    Stream listener(*m_client, u"not-a-key"_s);
    QTRY_VERIFY(listener.reply()->isFinished());
    QCOMPARE(listener.reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    QCOMPARE(m_bridge->simulator().eventStreamCount(), 0);
}

// "drop" picks the call that ends the streams; "cleanEnd" tells whether the client's reply should
// then finish without an error.
void TestBridgeSimEventStream::endsStreams_data()
{
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("cleanEnd");
    QTest::newRow("dropped") << true << false;
    QTest::newRow("closed cleanly") << false << true;
}

void TestBridgeSimEventStream::endsStreams()
{
    QFETCH(bool, drop);
    QFETCH(bool, cleanEnd);
    // Held by pointer so that it can be replaced by a new stream below, while the second one stays
    // ended for comparison.
    auto first = std::make_unique<Stream>(*m_client, m_key);
    Stream second(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 2);
    // Created after both streams are counted, so their connecting cannot satisfy the check for the
    // signal.
    QSignalSpy changed(&m_bridge->simulator(), &BridgeSimulator::eventStreamsChanged);
    if (drop) {
        m_bridge->simulator().dropEventStreams();
    } else {
        m_bridge->simulator().closeEventStreams();
    }
    // The bridge's own count must be zero as soon as the call returns, so there is no waiting
    // here. The client learns of the end over the network, so its replies are awaited.
    QCOMPARE(m_bridge->simulator().eventStreamCount(), 0);
    QVERIFY(!changed.isEmpty());
    QTRY_VERIFY(first->reply()->isFinished());
    QTRY_VERIFY(second.reply()->isFinished());
    // Compares "no error" with the expected flag: a clean close must give NoError, a drop may give
    // any other error.
    QCOMPARE(first->reply()->error() == QNetworkReply::NoError, cleanEnd);
    QCOMPARE(second.reply()->error() == QNetworkReply::NoError, cleanEnd);

    // The listener comes back and hears the next change.
    first = std::make_unique<Stream>(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    m_bridge->simulator().changeResource(
        u"light"_s, streamSofaLamp, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, false } } } });
    QTRY_COMPARE(first->events().size(), 1);
    // An ended stream does not reconnect by itself, so the change reaches the new listener alone.
    QCOMPARE(second.events().size(), 0);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimEventStream)
#include "TestBridgeSimEventStream.moc"
