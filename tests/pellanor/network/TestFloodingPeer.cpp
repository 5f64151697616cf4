#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <QCryptographicHash>
#include <QTest>
#include <QTimer>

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
using vantrelisk::hostile::PeerProcess;
using Fault = HostilePeer::Fault;

namespace
{

constexpr qint64 megabyte = 1024 * 1024;
// The most a flood of events may add to the whole process.
constexpr qint64 floodGrowthLimit = 64 * megabyte;
// What a client adds besides its answers: its TLS state and the allocator's own slack.
constexpr qint64 clientSlack = 16 * megabyte;
// Qt's connections to one host, each of which may hold one read buffer beside the answers.
constexpr qint64 connectionsPerHost = 6;
// What may be on its way between the peer and the client when the client gives up: the kernel's buffers on
// loopback, the peer's own queue and Qt's socket buffer.
constexpr qint64 inFlightSlack = 32 * megabyte;
// The most a client holds for answers that never end, besides its own slack: the cap, and the read buffers of as
// many connections as hold one of them. Past the flood limit, a peer that never ends its answers could cost more
// than any flood of events.
constexpr qint64 answerGrowthLimit(qint64 connections, qint64 readBuffer = HueClient::readBufferBytes)
{
    return HueClient::maxAnswerBytes + connections * readBuffer + clientSlack;
}
static_assert(answerGrowthLimit(connectionsPerHost) < floodGrowthLimit);
static_assert(answerGrowthLimit(1, HueClient::streamBufferBytes) < floodGrowthLimit);
constexpr int floodMs = 3000;
constexpr int pacedRate = 2000;

// The sanitizer holds freed memory in quarantine and pads every block, so the process's figures say nothing about
// what the program keeps.
#ifdef __SANITIZE_ADDRESS__
constexpr bool memoryIsMeasured = false;
#else
constexpr bool memoryIsMeasured = true;
#endif

// Which events arrived, and the most a reader found waiting at once: what one turn handed on.
struct Arrivals
{
    std::vector<qint64> numbers;
    std::size_t mostAtOnce = 0;
};

// The peer numbers its events from 1, in the last group of their ids.
qint64 numberOf(const HueEvent &event)
{
    return QByteArray::fromStdString(event.id.substr(event.id.rfind('-') + 1)).toLongLong();
}

// Takes an event as it comes, then all that wait beside it, until the feed ends.
template <class Feed> QCoro::Task<> readAll(Feed *feed, std::shared_ptr<Arrivals> arrivals)
{
    while (const pellanor::SharedEvent event = co_await feed->next()) {
        const std::vector<pellanor::SharedEvent> waiting = feed->takeAvailable();
        arrivals->numbers.push_back(numberOf(*event));
        for (const pellanor::SharedEvent &other : waiting) {
            arrivals->numbers.push_back(numberOf(*other));
        }
        arrivals->mostAtOnce = std::max(arrivals->mostAtOnce, waiting.size() + 1);
    }
}

QCoro::Task<> readStream(std::unique_ptr<EventStream> stream, std::shared_ptr<Arrivals> arrivals,
    std::shared_ptr<std::exception_ptr> ended, std::shared_ptr<bool> done)
{
    try {
        co_await readAll(stream.get(), arrivals);
    } catch (...) {
        *ended = std::current_exception();
    }
    *done = true;
}

QCoro::Task<> readSubscription(std::unique_ptr<EventSubscription> subscription, std::shared_ptr<Arrivals> arrivals)
{
    co_await readAll(subscription.get(), arrivals);
}

// Whether the events are 1, 2, 3, … as the peer numbered them: none lost, none twice.
bool inOrder(const std::vector<qint64> &numbers)
{
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != qint64(i) + 1) {
            return false;
        }
    }
    return true;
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

// Counts the event loop's turns until stopped: a zero timer fires once a turn and hashes `work` bytes, so that a
// peer's bytes pile up between turns.
class TurnCounter
{
public:
    explicit TurnCounter(qsizetype work)
        : m_work(work, 'w')
    {
        m_timer.setInterval(0);
        m_timer.callOnTimeout([this] {
            ++m_turns;
            QCryptographicHash::hash(m_work, QCryptographicHash::Sha256);
        });
        m_timer.start();
    }

    qint64 stop()
    {
        m_timer.stop();
        return m_turns;
    }

private:
    QByteArray m_work;
    QTimer m_timer;
    qint64 m_turns = 0;
};

}

// A peer that sends faster than the program reads, from a process of its own: this process stays within bounds,
// whoever reads events gets every one of them, and no answer reaches a request it was not sent for.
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
    void answerIsReadInManyTurns();
    void longLineIsParsedInManyTurns();
    void oneByteChunksHoldTheirBytes();
    void answersSideBySideShareTheCap();
    void answerNobodyAskedForIsNeverHandedOn();
    void answersNearTheCapsCostWhatTheBudgetAllows_data();
    void answersNearTheCapsCostWhatTheBudgetAllows();
    void eventsPastTheBudgetEndTheStreamWithTheReason_data();
    void eventsPastTheBudgetEndTheStreamWithTheReason();
};

namespace
{

void addFloods()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("events as fast as they go") << Fault::eventFlood;
    QTest::newRow("events of 200 lights as fast as they go") << Fault::largeEventFlood;
    QTest::newRow("2,000 events a second") << Fault::pacedEvents;
    QTest::newRow("lines of 12,000 events") << Fault::batchedEvents;
    QTest::newRow("events just under the line cap") << Fault::nearCapEvents;
    QTest::newRow("events of small items just under the line cap") << Fault::smallItemEvents;
}

std::unique_ptr<PeerProcess> startPeer(Fault fault, int floodDuration)
{
    auto peer = std::make_unique<PeerProcess>(fault);
    peer->setFloodDuration(floodDuration);
    peer->setEventsPerSecond(pacedRate);
    if (!peer->start()) {
        qWarning("%s", qPrintable(peer->errorString()));
        return nullptr;
    }
    return peer;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / megabyte, 'f', 1) + u" MB"_s;
}

}

void TestFloodingPeer::streamReaderGetsEveryEvent_data()
{
    addFloods();
}

// The stream's own reader keeps up with any flood, however the events are batched: the bridge's writes wait rather
// than the events piling up, and a line of many events is handed on in parts with the reader's turn between them,
// so the stream never reaches its backlog's limit and ends cleanly with the flood, every event delivered.
void TestFloodingPeer::streamReaderGetsEveryEvent()
{
    QFETCH(Fault, fault);
    const std::unique_ptr<PeerProcess> peer = startPeer(fault, floodMs);
    QVERIFY(peer);
    HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    auto arrivals = std::make_shared<Arrivals>();
    auto ended = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    // A backlog far smaller than one line: only what the reader has not taken counts against it.
    readStream(client.events({ .events = 2 * EventStream::partEvents }), arrivals, ended, done);
    QTRY_VERIFY_WITH_TIMEOUT(*done, floodMs + 60'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    QVERIFY(peer->refresh());
    qInfo("%zu events of %lld read; the process grew by %s", arrivals->numbers.size(),
        static_cast<long long>(peer->eventsSent()), qPrintable(megabytes(growth)));

    QVERIFY2(!*ended, qPrintable(pellanor::describeError(*ended)));
    QCOMPARE(peer->floodsEnded(), 1);
    QVERIFY(peer->eventsSent() > 0);
    QCOMPARE(qint64(arrivals->numbers.size()), peer->eventsSent());
    QVERIFY(inOrder(arrivals->numbers));
    // A step hands on a part of a line, and one step's events wait at a time.
    QVERIFY2(arrivals->mostAtOnce <= EventStream::partEvents, qPrintable(QString::number(arrivals->mostAtOnce)));
    if (memoryIsMeasured) {
        QVERIFY2(growth < floodGrowthLimit, qPrintable(megabytes(growth)));
    }
}

void TestFloodingPeer::connectionFeedsItsReaders_data()
{
    addFloods();
}

// A connection's subscriber that reads receives every event of any flood; one that does not is dropped and
// recorded, and the connection's own stream is never dropped. The subscribers share each event, so those that do
// not read hold one backlog's worth of events between them, not one each.
void TestFloodingPeer::connectionFeedsItsReaders()
{
    QFETCH(Fault, fault);
    const std::unique_ptr<PeerProcess> peer = startPeer(fault, floodMs);
    QVERIFY(peer);
    pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
        pellanor::toStdString(HostilePeer::bridgeId), "Flood", pellanor::toStdString(peer->hostAndPort()));
    info.certificateSHA256 = pellanor::toStdString(peer->certificateSha256());
    auto connection = std::make_unique<BridgeConnection>(
        info, pellanor::BridgeCredentials { .appKey = "flood-key", .clientKey = std::nullopt });
    // Far smaller than one line, as above.
    connection->setEventBacklogLimit({ .events = 2 * EventStream::partEvents });

    auto arrivals = std::make_shared<Arrivals>();
    readSubscription(connection->events(), arrivals);
    const std::unique_ptr<EventSubscription> unread = connection->events({ .events = 100 });
    // Two that never read hold the same events, not a copy each.
    const std::unique_ptr<EventSubscription> neverRead = connection->events();
    const std::unique_ptr<EventSubscription> neverReadEither = connection->events();
    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    connection->connectToBridge();
    // The stream ends with the flood; the connection then waits before it opens another.
    QTRY_VERIFY_WITH_TIMEOUT(peer->floodsEnded() == 1, floodMs + 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(connection->status().kind() == BridgeConnection::Status::Kind::reconnecting, 60'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    QVERIFY(peer->refresh());
    // The last events applied may still wait for the reader's turn.
    QTRY_COMPARE(qint64(arrivals->numbers.size()), peer->eventsSent());
    qInfo("%zu events of %lld read; the process grew by %s", arrivals->numbers.size(),
        static_cast<long long>(peer->eventsSent()), qPrintable(megabytes(growth)));

    QVERIFY(inOrder(arrivals->numbers));
    QVERIFY(hasErrorIn(*connection, u"Events"_s));
    QVERIFY(!hasErrorIn(*connection, u"Event stream"_s));
    QVERIFY(unread->pendingCount() <= 100);
    if (memoryIsMeasured) {
        QVERIFY2(growth < floodGrowthLimit, qPrintable(megabytes(growth)));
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
    const std::unique_ptr<PeerProcess> peer = startPeer(Fault::bodyFlood, 600'000); // far longer than the client takes
    QVERIFY(peer);
    pellanor::BridgeInfo bridge = pellanor::BridgeInfo::make(
        pellanor::toStdString(HostilePeer::bridgeId), "Flood", pellanor::toStdString(peer->hostAndPort()));
    bridge.certificateSHA256 = pellanor::toStdString(peer->certificateSha256());
    auto client = std::make_unique<HueClient>(
        peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    const auto outcome = awaitTask(send(Request(request), client.get(), bridge), 50'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    QVERIFY(peer->refresh());
    qInfo(
        "%s sent; the process grew by %s", qPrintable(megabytes(peer->bodyBytesSent())), qPrintable(megabytes(growth)));

    QVERIFY(outcome.done);
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
    QVERIFY2(peer->bodyBytesSent() <= HueClient::maxAnswerBytes + inFlightSlack,
        qPrintable(megabytes(peer->bodyBytesSent())));
    if (memoryIsMeasured) {
        const qint64 readBuffer
            = Request(request) == Request::events ? HueClient::streamBufferBytes : HueClient::readBufferBytes;
        QVERIFY2(growth <= answerGrowthLimit(1, readBuffer), qPrintable(megabytes(growth)));
    }
}

// A large answer is taken a little at a time, with the event loop turning between the parts, so other work goes on
// while it arrives. The loop is kept busy with work of its own, as a program's is, so that the peer's bytes pile up
// on the connection between turns; a turn must still take no more than a read buffer of them. Counted, not timed: a
// zero timer fires once a turn (and does the work), and the answer that reaches the cap must have taken many turns.
void TestFloodingPeer::answerIsReadInManyTurns()
{
    // A turn reads at most a read buffer, twice when a read left over from the last turn comes first; this leaves
    // twice that.
    constexpr qint64 mostBytesPerTurn = 4 * HueClient::readBufferBytes;
    const std::unique_ptr<PeerProcess> peer = startPeer(Fault::bodyFlood, 600'000);
    QVERIFY(peer);
    HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());

    TurnCounter counter(256 * 1024);
    const auto outcome = awaitTask(client.getAll(), 50'000);
    const qint64 turns = counter.stop();
    qInfo("an answer of %s read in %lld turns", qPrintable(megabytes(HueClient::maxAnswerBytes)),
        static_cast<long long>(turns));

    QVERIFY(outcome.done);
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
    QVERIFY2(turns >= HueClient::maxAnswerBytes / mostBytesPerTurn, qPrintable(QString::number(turns)));
}

// A long line of many events is parsed a little at a time too, with the event loop turning between the parts, so
// the loop does not stall while a line near the cap is parsed. Counted as for an answer: a zero timer fires once a
// turn and does work of its own, enough that the peer's bytes are always there when the stream next reads (no turn
// goes by waiting for them), and the line's first event must have taken as many turns as reading and parsing the
// line take steps. Parsed whole, it comes about as soon as the line has been read.
void TestFloodingPeer::longLineIsParsedInManyTurns()
{
    const std::unique_ptr<PeerProcess> peer = startPeer(Fault::batchedEvents, 600'000);
    QVERIFY(peer);
    HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());

    TurnCounter counter(4 * 1024 * 1024);
    const std::unique_ptr<EventStream> stream = client.events();
    // The line's events come out together once all of it has parsed, so the first comes after the whole line.
    auto first = awaitTask(stream->next(), 50'000);
    const qint64 turns = counter.stop();
    QVERIFY(first.done && first.value && *first.value);

    std::vector<pellanor::SharedEvent> line { std::move(*first.value) };
    while (line.size() < std::size_t(HostilePeer::eventsPerLine)) {
        std::vector<pellanor::SharedEvent> waiting = stream->takeAvailable();
        if (waiting.empty()) {
            auto next = awaitTask(stream->next(), 50'000);
            QVERIFY(next.done && next.value && *next.value);
            waiting.push_back(std::move(*next.value));
        }
        line.insert(line.end(), std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
    }
    line.resize(std::size_t(HostilePeer::eventsPerLine));
    QCOMPARE(numberOf(*line.back()), qint64(HostilePeer::eventsPerLine));
    // The line holds each event's id and data as the bridge wrote them (and a little more): a lower bound on its
    // bytes. The event the most of them is under twice its measure.
    qint64 lineBytes = 0;
    qint64 largest = 0;
    for (const pellanor::SharedEvent &event : line) {
        qint64 bytes = qint64(event->id.size());
        for (const pellanor::JSONValue &element : event->data) {
            bytes += qint64(element.compactString().size());
        }
        lineBytes += bytes;
        largest = std::max(largest, bytes);
    }
    // A turn runs one step of the stream, and a step either reads or parses. It reads at most `stepBytes` of the
    // socket, which carries the line: lineBytes / stepBytes reads at least. It parses whole events until it has
    // parsed `stepBytes` of them, so one past that at most: lineBytes / (stepBytes + 2 * largest) parses at least.
    const qint64 reads = lineBytes / EventStream::stepBytes;
    const qint64 parses = lineBytes / (EventStream::stepBytes + 2 * largest);
    qInfo("the first of a line of %d events (over %s) came after %lld turns; at least %lld reads and %lld parses",
        HostilePeer::eventsPerLine, qPrintable(megabytes(lineBytes)), static_cast<long long>(turns),
        static_cast<long long>(reads), static_cast<long long>(parses));
    QVERIFY2(lineBytes > 2 * megabyte, qPrintable(megabytes(lineBytes))); // a long line, near the cap of 4 MB
    QVERIFY2(turns >= reads + parses, qPrintable(QString::number(turns)));
}

// An answer in chunks of one byte each, which Qt reads a chunk at a time: it holds no more than the bytes that came,
// and ends at the request's deadline if not at the cap.
void TestFloodingPeer::oneByteChunksHoldTheirBytes()
{
    const std::unique_ptr<PeerProcess> peer = startPeer(Fault::byteChunks, 600'000);
    QVERIFY(peer);
    HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());
    client.setRequestDeadline(std::chrono::seconds(10));

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    const auto outcome = awaitTask(client.getAll(), 50'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    QVERIFY(peer->refresh());
    qInfo(
        "%s sent; the process grew by %s", qPrintable(megabytes(peer->bodyBytesSent())), qPrintable(megabytes(growth)));

    QVERIFY(outcome.done);
    QVERIFY(outcome.errorAs<HueError>() == HueError(HueError::InvalidResponse {})
        || outcome.errorAs<pellanor::TransportError>() == pellanor::TransportError(QNetworkReply::TimeoutError));
    if (memoryIsMeasured) {
        // What came, to the cap.
        const qint64 held = std::min(peer->bodyBytesSent(), HueClient::maxAnswerBytes);
        QVERIFY2(growth <= answerGrowthLimit(1) - HueClient::maxAnswerBytes + held, qPrintable(megabytes(growth)));
    }
}

// Six endless answers at once, as many as Qt opens connections to one host: together they are held to the one cap
// of the client (and a read buffer each), every one of them refused with the error of an answer too large.
void TestFloodingPeer::answersSideBySideShareTheCap()
{
    const std::unique_ptr<PeerProcess> peer = startPeer(Fault::bodyFlood, 600'000);
    QVERIFY(peer);
    auto client = std::make_unique<HueClient>(
        peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    std::vector<std::shared_ptr<Outcome<pellanor::JSONArray>>> outcomes;
    for (qint64 i = 0; i < connectionsPerHost; ++i) {
        outcomes.push_back(launch(client->getAll()));
    }
    for (const auto &outcome : outcomes) {
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 120'000);
    }
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    QVERIFY(peer->refresh());
    qInfo(
        "%s sent; the process grew by %s", qPrintable(megabytes(peer->bodyBytesSent())), qPrintable(megabytes(growth)));

    for (const auto &outcome : outcomes) {
        QCOMPARE(outcome->errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
    }
    QCOMPARE(peer->requestCount(), int(connectionsPerHost));
    if (memoryIsMeasured) {
        QVERIFY2(growth <= answerGrowthLimit(connectionsPerHost), qPrintable(megabytes(growth)));
    }
}

// A peer that sends a whole answer more than it was asked for, once the connection is idle: the next request gets
// its own answer, and so does every one after it.
void TestFloodingPeer::answerNobodyAskedForIsNeverHandedOn()
{
    const std::unique_ptr<PeerProcess> peer = startPeer(Fault::unaskedAnswer, floodMs);
    QVERIFY(peer);
    HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());
    const auto answerOf = [](const pellanor::JSONArray &data) {
        const pellanor::JSONValue *id = data.empty() ? nullptr : data.front().find("id");
        return id && id->asString() ? pellanor::toQString(*id->asString()) : u"(none)"_s;
    };

    QCOMPARE(answerOf(finish(client.get(pellanor::ResourceType::light))), u"answer-1"_s);
    // The peer sends it unless the connection has gone first.
    QTRY_VERIFY(peer->refresh() && (peer->unaskedSent() == 1 || peer->openConnections() == 0));
    for (int request = 2; request <= 4; ++request) {
        QCOMPARE(answerOf(finish(client.get(pellanor::ResourceType::light))), u"answer-"_s + QString::number(request));
    }
}

void TestFloodingPeer::answersNearTheCapsCostWhatTheBudgetAllows_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("throughConnection");
    QTest::addColumn<bool>("refused");
    // Whether the reader gets past indexing it, and may spend up to its budget.
    QTest::addColumn<bool>("indexed");
    QTest::newRow("40 MiB of zeros, read by the client") << Fault::zeroAnswer << false << true << false;
    QTest::newRow("40 MiB of zeros, the connection's full sync") << Fault::zeroAnswer << true << true << false;
    QTest::newRow("10 MB of zeros, read by the client") << Fault::smallZeroAnswer << false << true << false;
    QTest::newRow("10 MB of zeros, the connection's full sync") << Fault::smallZeroAnswer << true << true << false;
    QTest::newRow("8 MB nested to the depth cap, read by the client") << Fault::nestedAnswer << false << true << false;
    QTest::newRow("8 MB nested to the depth cap, the connection's full sync")
        << Fault::nestedAnswer << true << true << false;
    QTest::newRow("2,000,000 small objects, read by the client") << Fault::smallObjectAnswer << false << true << false;
    QTest::newRow("4,000,000 empty objects, read by the client") << Fault::emptyObjectAnswer << false << true << false;
    QTest::newRow("3,400,000 zeros, over the budget as read, read by the client")
        << Fault::overBudgetZeroAnswer << false << true << true;
    QTest::newRow("3,000,000 zeros, under the budget, read by the client")
        << Fault::budgetZeroAnswer << false << false << true;
    QTest::newRow("30 MB of long keys, read by the client") << Fault::longKeyAnswer << false << false << true;
    QTest::newRow("40 MiB of long strings, read by the client") << Fault::longStringAnswer << false << false << true;
}

// One valid answer under the answer cap, shaped to cost many times its bytes once read: past the reader's budget
// it is refused before its tree is whole, with an error that says why; under it, it is read (and found to be no
// resource list). Refused before it is indexed whole, the process grows by little more than the answer; read
// further, by no more than the answer and the budget. Either way it gives back all but a little once the answer
// has gone.
void TestFloodingPeer::answersNearTheCapsCostWhatTheBudgetAllows()
{
    QFETCH(Fault, fault);
    QFETCH(bool, throughConnection);
    QFETCH(bool, refused);
    QFETCH(bool, indexed);
    const std::unique_ptr<PeerProcess> peer = startPeer(fault, floodMs);
    QVERIFY(peer);
    const HueError refusal(
        HueError::InvalidResponse { .reason = u"The JSON text would take more than 96 MB of memory once read."_s });

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    if (throughConnection) {
        pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
            pellanor::toStdString(HostilePeer::bridgeId), "Flood", pellanor::toStdString(peer->hostAndPort()));
        info.certificateSHA256 = pellanor::toStdString(peer->certificateSha256());
        auto connection = std::make_unique<BridgeConnection>(
            info, pellanor::BridgeCredentials { .appKey = "flood-key", .clientKey = std::nullopt });
        connection->connectToBridge();
        QTRY_VERIFY_WITH_TIMEOUT(hasErrorIn(*connection, u"Sync"_s), 60'000);
        const auto sync = std::find_if(connection->recentErrors().begin(), connection->recentErrors().end(),
            [](const BridgeConnection::ErrorEntry &entry) { return entry.context == u"Sync"_s; });
        QCOMPARE(sync->message, refusal.description());
    } else {
        HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());
        const auto outcome = awaitTask(client.getAll(), 60'000);
        QVERIFY(outcome.done);
        QCOMPARE(outcome.errorAs<HueError>(), refused ? refusal : HueError(HueError::InvalidResponse {}));
    }
    testsupport::drainPostedEvents();
    // The full sync gives memory back on the reader's thread, once the answer has gone.
    QTRY_VERIFY_WITH_TIMEOUT(vantrelisk::hostile::residentBytes() - before < 8 * megabyte || !memoryIsMeasured, 10'000);
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    const qint64 after = vantrelisk::hostile::residentBytes() - before;
    qInfo("the process grew by %s, and kept %s", qPrintable(megabytes(growth)), qPrintable(megabytes(after)));
    if (memoryIsMeasured) {
        const qint64 limit
            = indexed ? HueClient::maxAnswerBytes + qint64(pellanor::jsonMaxReadBytes) + clientSlack : floodGrowthLimit;
        QVERIFY2(growth < limit, qPrintable(megabytes(growth)));
        QVERIFY2(after < 8 * megabyte, qPrintable(megabytes(after)));
    }
}

void TestFloodingPeer::eventsPastTheBudgetEndTheStreamWithTheReason_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("some two million zeros") << Fault::zeroEvents;
    QTest::newRow("arrays nested to the depth cap") << Fault::nestedEvents;
}

// Events just under the line cap, valid, whose trees would cost many times the line: the first is refused for what
// reading it would cost before it is built, and the stream ends with that reason rather than growing.
void TestFloodingPeer::eventsPastTheBudgetEndTheStreamWithTheReason()
{
    QFETCH(Fault, fault);
    const std::unique_ptr<PeerProcess> peer = startPeer(fault, 600'000);
    QVERIFY(peer);
    HueClient client(peer->hostAndPort(), HostilePeer::bridgeId, u"flood-key"_s, peer->certificateSha256());

    const qint64 before = vantrelisk::hostile::residentBytes();
    QVERIFY(vantrelisk::hostile::resetPeakResident());
    auto arrivals = std::make_shared<Arrivals>();
    auto ended = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    readStream(client.events(), arrivals, ended, done);
    QTRY_VERIFY_WITH_TIMEOUT(*done, 60'000);
    testsupport::drainPostedEvents();
    const qint64 growth = vantrelisk::hostile::peakResidentBytes() - before;
    const qint64 after = vantrelisk::hostile::residentBytes() - before;
    qInfo("the process grew by %s, and kept %s", qPrintable(megabytes(growth)), qPrintable(megabytes(after)));

    QVERIFY(arrivals->numbers.empty());
    QVERIFY(*ended);
    QCOMPARE(pellanor::describeError(*ended),
        HueError(
            HueError::InvalidResponse { .reason = u"The JSON text would take more than 24 MB of memory once read."_s })
            .description());
    if (memoryIsMeasured) {
        QVERIFY2(growth < floodGrowthLimit, qPrintable(megabytes(growth)));
        QVERIFY2(after < 8 * megabyte, qPrintable(megabytes(after)));
    }
}

VRK_TEST_GUILESS_MAIN(TestFloodingPeer)
#include "TestFloodingPeer.moc"
