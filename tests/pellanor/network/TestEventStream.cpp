#include <sys/socket.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonObject>
#include <QSslSocket>
#include <QTest>

#include <QElapsedTimer>

#include "bridge-sim/DeviceBurst.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using pellanor::EventStream;
using pellanor::HueClient;
using pellanor::HueError;
using pellanor::HueEvent;
using pellanor::TransportError;
using vantrelisk::sim::BridgeSimulator;
using vantrelisk::sim::SimulatorFixture;

namespace
{

using vantrelisk::sim::DeviceBurst;

DeviceBurst::Change lightChangeIn(const HueEvent &event)
{
    const pellanor::JSONValue *id = event.data.empty() ? nullptr : event.data.front().find("id");
    const pellanor::JSONValue *brightness
        = event.data.empty() ? nullptr : event.data.front().findPath("dimming.brightness");
    return DeviceBurst::Change { .lightId = id && id->asString() ? QString::fromStdString(*id->asString()) : QString(),
        .brightness = brightness ? brightness->doubleValue().value_or(-1) : -1 };
}

// The least the system holds before it wakes the reader of the stream's socket; 0 without a socket.
int wakeThresholdOf(const EventStream &stream)
{
    const auto *socket = stream.findChild<QSslSocket *>();
    int value = 0;
    socklen_t size = sizeof value;
    if (!socket || socket->socketDescriptor() < 0
        || ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_RCVLOWAT, &value, &size) != 0) {
        return 0;
    }
    return value;
}

// Takes events until the stream ends; `ended` tells whether it ended, with or without an error.
QCoro::Task<> takeAll(
    EventStream *stream, std::shared_ptr<QList<DeviceBurst::Change>> seen, std::shared_ptr<bool> ended)
{
    try {
        while (const pellanor::SharedEvent event = co_await stream->next()) {
            seen->append(lightChangeIn(*event));
        }
    } catch (...) {
    }
    *ended = true;
}

}

class TestEventStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void changesArriveAsEventsInOrder();
    void longEventsWeighAsTheyHold();
    void burstArrivesWholeWhileTheLoopIsBusy();
    void streamHeldWhileEventsStreamIn();
    void cleanCloseEndsTheStreamNormally();
    void droppedStreamFailsAndANewOneReads();
    void refusedStreams_data();
    void refusedStreams();
    void withoutKeyNoRequestIsMade();
    void droppingTheStreamCancelsTheRequest();
    void silentStreamTimesOut();
    void undrainedStreamEndsPastItsBacklog_data();
    void undrainedStreamEndsPastItsBacklog();

private:
    std::unique_ptr<EventStream> openStream(HueClient &client);

    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<HueClient> m_client;
};

void TestEventStream::init()
{
    m_bridge = std::make_unique<SimulatorFixture>(seedOptions());
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_bridge->simulator().consequences().setEnabled(false); // these count the events of their own changes
    m_client = std::make_unique<HueClient>(hostOf(*m_bridge), bridgeIDOf(*m_bridge), m_bridge->pair().username);
}

void TestEventStream::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

std::unique_ptr<EventStream> TestEventStream::openStream(HueClient &client)
{
    const int before = m_bridge->simulator().eventStreamCount();
    auto stream = client.events();
    if (!QTest::qWaitFor([&] { return m_bridge->simulator().eventStreamCount() > before; }, 10'000)) {
        qWarning("the stream did not open");
    }
    return stream;
}

// Events longer than a step are read and weighed on a worker: each weighs what it holds, as the backlog counts it
// on the window's thread, and reaches its reader whole and in order.
void TestEventStream::longEventsWeighAsTheyHold()
{
    auto stream = openStream(*m_client);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    const std::vector<int> sizes { 3000, 1, 2500 };
    for (std::size_t event = 0; event < sizes.size(); ++event) {
        QJsonArray items;
        for (int i = 0; i < sizes[event]; ++i) {
            items.append(QJsonObject { { u"id"_s, u"item-%1-%2"_s.arg(event).arg(i) }, { u"type"_s, u"light"_s },
                { u"dimming"_s, QJsonObject { { u"brightness"_s, double(i % 100) } } } });
        }
        m_bridge->simulator().sendEvent(u"update"_s, items);
    }
    for (std::size_t event = 0; event < sizes.size(); ++event) {
        const auto next = awaitTask(stream->next());
        QVERIFY2(next.value && *next.value, qPrintable(pellanor::describeError(next.error)));
        const pellanor::SharedEvent &shared = *next.value;
        QCOMPARE(shared->data.size(), std::size_t(sizes[event]));
        QCOMPARE(*shared->data.back().find("id")->asString(),
            "item-" + std::to_string(event) + "-" + std::to_string(sizes[event] - 1));
        HueEvent record = *shared;
        record.data = pellanor::JSONArray(); // its items' block goes too
        QCOMPARE(pellanor::heldBytes(*shared), pellanor::heldBytes(record) + pellanor::heldBytes(shared->data));
    }
}

void TestEventStream::changesArriveAsEventsInOrder()
{
    auto stream = openStream(*m_client);
    auto &bridge = m_bridge->simulator();
    QVERIFY(bridge.changeResource(u"light"_s, QString::fromStdString(seed::light),
        QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, false } } } }));
    const QString added = bridge.addResource(
        QJsonObject { { u"type"_s, u"scene"_s }, { u"metadata"_s, QJsonObject { { u"name"_s, u"Read"_s } } } });
    QVERIFY(bridge.deleteResource(u"scene"_s, added));

    std::vector<HueEvent> events;
    for (int i = 0; i < 3; ++i) {
        const auto next = awaitTask(stream->next());
        QVERIFY2(next.value && *next.value, qPrintable(pellanor::describeError(next.error)));
        events.push_back(**next.value);
    }
    QVERIFY(events[0].kind == HueEvent::Kind::update);
    QVERIFY(events[1].kind == HueEvent::Kind::add);
    QVERIFY(events[2].kind == HueEvent::Kind::delete_);
    const auto &changed = events[0].data.at(0);
    QCOMPARE(*changed.find("id")->asString(), seed::light);
    QCOMPARE(*changed.find("type")->asString(), "light");
    QVERIFY(changed.findPath("on.on")->boolValue() == false);
    QCOMPARE(*events[2].data.at(0).find("id")->asString(), added.toStdString());
    for (const auto &event : events) {
        QVERIFY(!event.id.empty());
    }
    QVERIFY(!stream->isFinished());
    // Read on this thread from a socket of its own: no network thread hands each arrival on with a wake-up of its
    // own.
    QVERIFY(!vantrelisk::sim::networkThreadsRunning());

    const auto request = bridge.requests().value(0);
    QCOMPARE(request.path, u"/eventstream/clip/v2"_s);
    QCOMPARE(request.header(u"Accept"), u"text/event-stream"_s);
    QCOMPARE(request.header(u"hue-application-key"), vantrelisk::sim::maskedKey);
}

// While a receiver is busy with one arrival, more of the stream comes in: each wait must still be resumed once,
// and "no event" must mean the stream has ended.
void TestEventStream::burstArrivesWholeWhileTheLoopIsBusy()
{
    auto stream = openStream(*m_client);
    connect(stream.get(), &EventStream::eventsAvailable, this, [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 300'000) { }
    });
    auto seen = std::make_shared<QList<DeviceBurst::Change>>();
    auto ended = std::make_shared<bool>(false);
    takeAll(stream.get(), seen, ended);

    DeviceBurst burst(m_bridge->simulator(), 4000, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(burst.isFinished(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(seen->size() >= burst.sent().size() || *ended, 20'000);
    QVERIFY(!*ended);
    QCOMPARE(*seen, burst.sent());
    QVERIFY(!stream->isFinished());
}

// While events stream in, what arrives between two reads waits in the system instead of waking the program; once
// the stream is quiet, every arrival wakes it again, so the last change of a burst and a lone one come at once.
void TestEventStream::streamHeldWhileEventsStreamIn()
{
    auto stream = openStream(*m_client);
    QCOMPARE(wakeThresholdOf(*stream), 1);
    auto seen = std::make_shared<QList<DeviceBurst::Change>>();
    auto ended = std::make_shared<bool>(false);
    takeAll(stream.get(), seen, ended);

    DeviceBurst burst(m_bridge->simulator(), 300, 1000);
    int most = 0;
    while (!burst.isFinished() || seen->size() < burst.sent().size()) {
        QVERIFY(!*ended);
        most = std::max(most, wakeThresholdOf(*stream));
        QTest::qWait(1);
    }
    QVERIFY2(most > 1, "the stream woke the program at every arrival");
    QCOMPARE(*seen, burst.sent());
    QTRY_COMPARE_WITH_TIMEOUT(wakeThresholdOf(*stream), 1, 1000);

    QVERIFY(m_bridge->simulator().changeResource(u"light"_s, QString::fromStdString(seed::light),
        QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 3.0 } } } }));
    QTRY_COMPARE_WITH_TIMEOUT(seen->size(), burst.sent().size() + 1, 1000);
}

void TestEventStream::cleanCloseEndsTheStreamNormally()
{
    auto stream = openStream(*m_client);
    QVERIFY(m_bridge->simulator().changeResource(u"light"_s, QString::fromStdString(seed::light),
        QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    m_bridge->simulator().closeEventStreams();

    const auto first = awaitTask(stream->next());
    QVERIFY(first.value && *first.value); // what came before the end is still read
    const auto end = awaitTask(stream->next());
    QVERIFY(end.done);
    QVERIFY(!end.error);
    QVERIFY(end.value && !*end.value);
    QVERIFY(stream->isFinished());
    QVERIFY(!stream->error());
}

void TestEventStream::droppedStreamFailsAndANewOneReads()
{
    auto stream = openStream(*m_client);
    m_bridge->simulator().dropEventStreams();
    const auto end = awaitTask(stream->next());
    QVERIFY(end.done);
    QVERIFY2(end.errorAs<TransportError>(), qPrintable(pellanor::describeError(end.error)));

    // The run loop reconnects by opening the stream again.
    auto again = openStream(*m_client);
    QVERIFY(m_bridge->simulator().changeResource(u"grouped_light"_s, QString::fromStdString(seed::groupedLight),
        QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    const auto next = awaitTask(again->next());
    QVERIFY(next.value && *next.value);
    QCOMPARE(*(*next.value)->data.at(0).find("id")->asString(), seed::groupedLight);
}

void TestEventStream::refusedStreams_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("description");
    QTest::newRow("forbidden: no messages") << u"forbidden"_s << u"HTTP 403"_s;
    QTest::newRow("unavailable") << u"unavailable"_s << u"HTTP 503"_s;
    QTest::newRow("changed certificate") << u"certificate"_s << HueError(HueError::CertificateChanged {}).description();
}

void TestEventStream::refusedStreams()
{
    QFETCH(QString, how);
    QFETCH(QString, description);
    auto &bridge = m_bridge->simulator();
    if (how == u"forbidden"_s) {
        bridge.failNextRequests(BridgeSimulator::Failure::forbidden, 1);
    } else if (how == u"unavailable"_s) {
        bridge.failNextRequests(BridgeSimulator::Failure::unavailable, 1);
    }
    HueClient pinned(
        hostOf(*m_bridge), bridgeIDOf(*m_bridge), m_bridge->pair().username, m_bridge->certificateSha256());
    if (how == u"certificate"_s) {
        bridge.presentNewCertificate();
    }
    auto stream = pinned.events();
    const auto end = awaitTask(stream->next());
    QVERIFY(end.done);
    QCOMPARE(pellanor::describeError(end.error), description);
    QVERIFY(stream->isFinished());
}

void TestEventStream::withoutKeyNoRequestIsMade()
{
    HueClient client(hostOf(*m_bridge), bridgeIDOf(*m_bridge));
    auto stream = client.events();
    QVERIFY(stream->isFinished());
    QCOMPARE(awaitTask(stream->next()).errorAs<HueError>(), HueError(HueError::NotPaired {}));
    QVERIFY(m_bridge->simulator().requests().isEmpty());
}

void TestEventStream::droppingTheStreamCancelsTheRequest()
{
    auto stream = openStream(*m_client);
    QCOMPARE(m_bridge->simulator().eventStreamCount(), 1);
    const auto waiting = launch(stream->next());
    stream.reset();
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 0);
    QTRY_VERIFY(waiting->done);
    QVERIFY(waiting->errorAs<TransportError>() && waiting->errorAs<TransportError>()->isCancellation());
}

void TestEventStream::silentStreamTimesOut()
{
    using namespace std::chrono_literals;
    m_client->setIdleTimeouts(15s, 300ms); // the simulator's keep-alive comes only every 10 s
    auto stream = openStream(*m_client);
    const auto end = awaitTask(stream->next());
    QCOMPARE(end.errorAs<TransportError>(), TransportError(QNetworkReply::TimeoutError));
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 0);
}

void TestEventStream::undrainedStreamEndsPastItsBacklog_data()
{
    QTest::addColumn<std::size_t>("events");
    QTest::addColumn<std::size_t>("bytes");
    QTest::newRow("too many events") << std::size_t(3) << std::size_t(1'000'000);
    QTest::newRow("too many bytes") << std::size_t(10'000) << std::size_t(2000);
}

// Nobody takes the events: past the limit of count or bytes they are dropped with the stream, which ends with the
// backlog it had.
void TestEventStream::undrainedStreamEndsPastItsBacklog()
{
    QFETCH(std::size_t, events);
    QFETCH(std::size_t, bytes);
    const pellanor::EventBacklog::Limit limit { .events = events, .bytes = bytes };
    auto stream = m_client->events(limit);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    for (int i = 0; i < 40; ++i) {
        QVERIFY(m_bridge->simulator().changeResource(u"light"_s, QString::fromStdString(seed::light),
            QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, 10.0 + i } } } }));
    }
    QTRY_VERIFY(stream->isFinished());
    QVERIFY(stream->takeAvailable().empty());
    try {
        std::rethrow_exception(stream->error());
    } catch (const HueError &error) {
        const auto *backlog = error.as<HueError::EventBacklog>();
        QVERIFY2(backlog, qPrintable(error.description()));
        QVERIFY(backlog->events > limit.events || backlog->bytes > limit.bytes);
        QVERIFY(backlog->events <= limit.events + 1); // the first event past the limit ends it
    } catch (...) {
        QFAIL(qPrintable(pellanor::describeError(std::current_exception())));
    }
}

VRK_TEST_GUILESS_MAIN(TestEventStream)
#include "TestEventStream.moc"
