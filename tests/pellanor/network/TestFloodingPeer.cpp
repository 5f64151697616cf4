#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QTest>

#include "hostile-peer/HostilePeer.h"
#include "hostile-peer/ProcessMemory.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::EventStream;
using pellanor::EventSubscription;
using pellanor::HueClient;
using pellanor::HueError;
using pellanor::HueEvent;
using vantrelisk::hostile::HostilePeer;
using vantrelisk::hostile::PeerThread;
using Fault = HostilePeer::Fault;

namespace
{

constexpr qint64 megabyte = 1024 * 1024;
// The most a flood of events may add to the whole process.
constexpr qint64 floodGrowthLimit = 64 * megabyte;
// What a client adds besides its answer: its network thread, TLS state and the allocator's own slack.
constexpr qint64 clientSlack = 16 * megabyte;
// What may be on its way between the peer and the client when the client gives up: the kernel's buffers on
// loopback, the peer's own queue and Qt's socket buffer.
constexpr qint64 inFlightSlack = 32 * megabyte;
constexpr int floodMs = 3000;
constexpr int pacedRate = 2000;

// The sanitizer holds freed memory in quarantine and pads every block, so the process's figures say nothing about
// what the program keeps.
#ifdef __SANITIZE_ADDRESS__
constexpr bool memoryIsMeasured = false;
#else
constexpr bool memoryIsMeasured = true;
#endif

QCoro::Task<> readStream(std::unique_ptr<EventStream> stream, std::shared_ptr<std::vector<qint64>> arrivals,
    std::shared_ptr<std::exception_ptr> ended, std::shared_ptr<bool> done, std::shared_ptr<const QElapsedTimer> clock)
{
    try {
        while (const pellanor::SharedEvent event = co_await stream->next()) {
            arrivals->push_back(clock->elapsed());
        }
    } catch (...) {
        *ended = std::current_exception();
    }
    *done = true;
}

QCoro::Task<> readSubscription(std::unique_ptr<EventSubscription> subscription,
    std::shared_ptr<std::vector<qint64>> arrivals, std::shared_ptr<const QElapsedTimer> clock)
{
    while (const pellanor::SharedEvent event = co_await subscription->next()) {
        arrivals->push_back(clock->elapsed());
    }
}

// The quarters of the first 80 % of the flood, counted from the first event, that saw no event.
QList<int> quietQuarters(const std::vector<qint64> &arrivals)
{
    QList<int> quiet { 0, 1, 2, 3 };
    if (arrivals.empty()) {
        return quiet;
    }
    const qint64 first = arrivals.front();
    const qint64 quarter = floodMs * 8 / 10 / 4;
    for (const qint64 at : arrivals) {
        quiet.removeOne(int((at - first) / quarter));
    }
    return quiet;
}

bool hasErrorIn(const BridgeConnection &connection, const QString &context)
{
    for (const BridgeConnection::ErrorEntry &entry : connection.recentErrors()) {
        if (entry.context == context) {
            return true;
        }
    }
    return false;
}

enum class Request
{
    getAll,
    getAllBytes,
    get,
    put,
    post,
    deleteResource,
    v1,
    applicationID,
    events,
    probe,
    pair
};

QCoro::Task<> send(Request request, HueClient *client, pellanor::BridgeInfo bridge)
{
    using pellanor::JSONValue;
    using pellanor::ResourceType;
    switch (request) {
    case Request::getAll:
        co_await client->getAll();
        break;
    case Request::getAllBytes:
        co_await client->getAllBytes();
        break;
    case Request::get:
        co_await client->get(ResourceType::light, "a");
        break;
    case Request::put:
        co_await client->put(ResourceType::light, "a", JSONValue::object({}));
        break;
    case Request::post:
        co_await client->post(ResourceType::scene, JSONValue::object({}));
        break;
    case Request::deleteResource:
        co_await client->deleteResource(ResourceType::scene, "a");
        break;
    case Request::v1:
        co_await client->v1("GET", u"/config"_s);
        break;
    case Request::applicationID:
        co_await client->applicationID();
        break;
    case Request::events: {
        const std::unique_ptr<EventStream> stream = client->events();
        while (const pellanor::SharedEvent event = co_await stream->next()) { }
        break;
    }
    case Request::probe:
        co_await HueClient::probe(pellanor::toQString(bridge.host));
        break;
    case Request::pair:
        co_await HueClient::pair(bridge, u"vantrelisk#flood"_s);
        break;
    }
}

}

// A peer that sends faster than the program reads: the process stays within bounds, and whoever reads events
// still gets them.
class TestFloodingPeer final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    // The clients' network threads free their OpenSSL state as they end, which must be before the program does.
    void cleanupTestCase() { QTRY_VERIFY(!vantrelisk::sim::networkThreadsRunning()); }

    void streamReaderGetsEveryEvent_data();
    void streamReaderGetsEveryEvent();
    void connectionFeedsItsReaders_data();
    void connectionFeedsItsReaders();
    void endlessAnswerStopsAtTheCap_data();
    void endlessAnswerStopsAtTheCap();
};

void TestFloodingPeer::streamReaderGetsEveryEvent_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("events as fast as they go") << Fault::eventFlood;
    QTest::newRow("events of 200 lights as fast as they go") << Fault::largeEventFlood;
    QTest::newRow("2,000 events a second") << Fault::pacedEvents;
}

// The stream's own reader keeps up with any flood: the bridge's writes wait rather than the events piling up, so
// the stream never reaches its backlog's limit and ends cleanly with the flood, every event delivered.
void TestFloodingPeer::streamReaderGetsEveryEvent()
{
    QFETCH(Fault, fault);
    PeerThread thread(fault);
    HostilePeer &peer = thread.peer();
    peer.setFloodDuration(floodMs);
    peer.setEventsPerSecond(pacedRate);
    QVERIFY2(thread.start(), qPrintable(peer.errorString()));
    HueClient client(peer.hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer.certificateSha256());

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto arrivals = std::make_shared<std::vector<qint64>>();
    auto ended = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    readStream(client.events(), arrivals, ended, done, clock);
    QTRY_VERIFY_WITH_TIMEOUT(*done, floodMs + 30'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    qInfo("%zu events of %lld read; the process grew by %.1f MB", arrivals->size(),
        static_cast<long long>(peer.eventsSent()), double(growth) / megabyte);

    QVERIFY2(!*ended, qPrintable(pellanor::describeError(*ended)));
    QCOMPARE(peer.floodsEnded(), 1);
    QCOMPARE(qint64(arrivals->size()), peer.eventsSent());
    QCOMPARE(quietQuarters(*arrivals), QList<int>());
    if (memoryIsMeasured) {
        QVERIFY2(growth < floodGrowthLimit, qPrintable(QString::number(double(growth) / megabyte) + u" MB"_s));
    }
}

void TestFloodingPeer::connectionFeedsItsReaders_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("every");
    QTest::newRow("events as fast as they go") << Fault::eventFlood << false;
    QTest::newRow("events of 200 lights as fast as they go") << Fault::largeEventFlood << false;
    QTest::newRow("2,000 events a second") << Fault::pacedEvents << true;
}

// A connection's subscriber that reads receives events all through a flood; one that does not is dropped and
// recorded, and the connection's own stream is never dropped.
void TestFloodingPeer::connectionFeedsItsReaders()
{
    QFETCH(Fault, fault);
    QFETCH(bool, every);
    PeerThread thread(fault);
    HostilePeer &peer = thread.peer();
    peer.setFloodDuration(floodMs);
    peer.setEventsPerSecond(pacedRate);
    QVERIFY2(thread.start(), qPrintable(peer.errorString()));
    pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
        pellanor::toStdString(HostilePeer::bridgeId), "Flood", pellanor::toStdString(peer.hostAndPort()));
    info.certificateSHA256 = pellanor::toStdString(peer.certificateSha256());
    auto connection = std::make_unique<BridgeConnection>(
        info, pellanor::BridgeCredentials { .appKey = "flood-key", .clientKey = std::nullopt });

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto arrivals = std::make_shared<std::vector<qint64>>();
    readSubscription(connection->events(), arrivals, clock);
    const std::unique_ptr<EventSubscription> unread = connection->events({ .events = 100 });
    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    connection->connectToBridge();
    // The stream ends with the flood; the connection then waits before it opens another.
    QTRY_VERIFY_WITH_TIMEOUT(peer.floodsEnded() == 1, floodMs + 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(connection->status().kind() == BridgeConnection::Status::Kind::reconnecting, 30'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    qInfo("%zu events of %lld read; the process grew by %.1f MB", arrivals->size(),
        static_cast<long long>(peer.eventsSent()), double(growth) / megabyte);

    QCOMPARE(quietQuarters(*arrivals), QList<int>());
    if (every) {
        // The last events applied may still wait for the reader's turn.
        QTRY_COMPARE(qint64(arrivals->size()), peer.eventsSent());
    }
    QVERIFY(hasErrorIn(*connection, u"Events"_s));
    QVERIFY(!hasErrorIn(*connection, u"Event stream"_s));
    QVERIFY(unread->pendingCount() <= 100);
    if (memoryIsMeasured) {
        QVERIFY2(growth < floodGrowthLimit, qPrintable(QString::number(double(growth) / megabyte) + u" MB"_s));
    }
    connection.reset(); // ends the reading subscription
}

void TestFloodingPeer::endlessAnswerStopsAtTheCap_data()
{
    QTest::addColumn<int>("request");
    QTest::newRow("resource list") << int(Request::getAll);
    QTest::newRow("resource list as bytes") << int(Request::getAllBytes);
    QTest::newRow("one resource") << int(Request::get);
    QTest::newRow("change") << int(Request::put);
    QTest::newRow("creation") << int(Request::post);
    QTest::newRow("deletion") << int(Request::deleteResource);
    QTest::newRow("classic interface") << int(Request::v1);
    QTest::newRow("application id") << int(Request::applicationID);
    QTest::newRow("event stream") << int(Request::events);
    QTest::newRow("probe") << int(Request::probe);
    QTest::newRow("pairing") << int(Request::pair);
}

// Every request of the client: an answer that never ends is cut at the cap, with no more than the cap and one read
// buffer held, and the peer gets to send little more than that.
void TestFloodingPeer::endlessAnswerStopsAtTheCap()
{
    QFETCH(int, request);
    PeerThread thread(Fault::bodyFlood);
    HostilePeer &peer = thread.peer();
    peer.setFloodDuration(60'000); // far longer than the client takes to reach its cap
    QVERIFY2(thread.start(), qPrintable(peer.errorString()));
    pellanor::BridgeInfo bridge = pellanor::BridgeInfo::make(
        pellanor::toStdString(HostilePeer::bridgeId), "Flood", pellanor::toStdString(peer.hostAndPort()));
    bridge.certificateSHA256 = pellanor::toStdString(peer.certificateSha256());
    auto client = std::make_unique<HueClient>(
        peer.hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer.certificateSha256());

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    const auto outcome = awaitTask(send(Request(request), client.get(), bridge), 50'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    qInfo("%.1f MB sent; the process grew by %.1f MB", double(peer.bodyBytesSent()) / megabyte,
        double(growth) / megabyte);

    QVERIFY(outcome.done);
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
    QVERIFY(peer.bodyBytesSent() <= HueClient::maxAnswerBytes + inFlightSlack);
    if (memoryIsMeasured) {
        QVERIFY2(growth <= HueClient::maxAnswerBytes + HueClient::readBufferBytes + clientSlack,
            qPrintable(QString::number(double(growth) / megabyte) + u" MB"_s));
    }
}

VRK_TEST_GUILESS_MAIN(TestFloodingPeer)
#include "TestFloodingPeer.moc"
