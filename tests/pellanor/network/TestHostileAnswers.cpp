#include <chrono>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "hostile-peer/HostilePeer.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueClientWorker.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/WatchedReads.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::HueClient;
using pellanor::HueError;
using pellanor::TransportError;
using vantrelisk::hostile::HostilePeer;
using Fault = HostilePeer::Fault;

namespace
{

std::unique_ptr<HueClient> clientOf(const HostilePeer &peer)
{
    return std::make_unique<HueClient>(
        peer.hostAndPort(), HostilePeer::bridgeId, u"hostile-key"_s, peer.certificateSha256());
}

}

// A peer that answers with faults: every answer must end, and none may pass for a good one.
class TestHostileAnswers final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    // The clients' network threads free their OpenSSL state as they end, which must be before the program does.
    void cleanupTestCase() { QTRY_VERIFY(!vantrelisk::sim::networkThreadsRunning()); }

    void brokenAnswersAreErrors_data();
    void brokenAnswersAreErrors();
    void unsoundLengthClosesTheConnection_data();
    void unsoundLengthClosesTheConnection();
    void soundLengthKeepsTheConnection();
    void tricklingAnswersMeetTheDeadline_data();
    void tricklingAnswersMeetTheDeadline();
    void endlessEventLineEndsTheStream();
    void largeRefusalReadsAsBefore_data();
    void largeRefusalReadsAsBefore();
};

void TestHostileAnswers::brokenAnswersAreErrors_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("HTML with 200") << Fault::htmlOk;
    QTest::newRow("invalid UTF-8 with 200") << Fault::invalidUtf8Ok;
    QTest::newRow("nesting past the limit with 200") << Fault::deepNestingOk;
    QTest::newRow("redirect with an empty body") << Fault::emptyRedirect;
    QTest::newRow("not modified") << Fault::notModified;
    QTest::newRow("negative length") << Fault::negativeLength;
    QTest::newRow("two lengths that disagree") << Fault::conflictingLengths;
}

void TestHostileAnswers::brokenAnswersAreErrors()
{
    QFETCH(Fault, fault);
    HostilePeer peer(fault);
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    auto client = clientOf(peer);
    // Nesting past the reader's cap is refused with the reason; the rest are just unexpected.
    const QString reason = fault == Fault::deepNestingOk
        ? u"The JSON text nests deeper than 64 levels, far deeper than any bridge answer."_s
        : QString();
    const HueError unexpected(HueError::InvalidResponse { .reason = reason });

    const auto all = awaitTask(client->getAll());
    QVERIFY(all.done);
    QCOMPARE(all.errorAs<HueError>(), unexpected);
    QVERIFY(all.errorAs<HueError>()->description().startsWith(u"The bridge returned an unexpected response."_s));
    QCOMPARE(
        awaitTask(client->put(pellanor::ResourceType::light, "a", pellanor::JSONValue::object({}))).errorAs<HueError>(),
        unexpected);
    QCOMPARE(awaitTask(client->v1("GET", u"/config"_s)).errorAs<HueError>(), unexpected);
}

void TestHostileAnswers::unsoundLengthClosesTheConnection_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("negative length") << Fault::negativeLength;
    QTest::newRow("two lengths that disagree") << Fault::conflictingLengths;
}

void TestHostileAnswers::unsoundLengthClosesTheConnection()
{
    QFETCH(Fault, fault);
    HostilePeer peer(fault);
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    auto client = clientOf(peer);
    // What is left on a connection after such an answer would be read as the next answer: it is not used again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QCOMPARE(awaitTask(client->getAll()).errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
        QTRY_COMPARE(peer.openConnections(), 0);
        QCOMPARE(peer.requestCount(), attempt);
    }
    // The event stream's answer is judged by the same rule.
    const std::unique_ptr<pellanor::EventStream> stream = client->events();
    const auto outcome = awaitTask(stream->next(), 10'000);
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
}

// Answers that end where their head says leave their connection for the next request: one handshake and one
// certificate check serve them all.
void TestHostileAnswers::soundLengthKeepsTheConnection()
{
    HostilePeer peer(Fault::htmlOk);
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    auto client = clientOf(peer);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QCOMPARE(awaitTask(client->getAll()).errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
    }
    QCOMPARE(peer.requestCount(), 3);
    QCOMPARE(peer.connectionsMade(), 1);
}

void TestHostileAnswers::tricklingAnswersMeetTheDeadline_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("a byte every 100 ms") << Fault::slowBody;
    QTest::newRow("a body without end") << Fault::endlessBody;
}

void TestHostileAnswers::tricklingAnswersMeetTheDeadline()
{
    QFETCH(Fault, fault);
    HostilePeer peer(fault);
    peer.setSlowInterval(100);
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    auto client = clientOf(peer);
    client->setRequestDeadline(1500ms); // the idle limit stays at its 15 s, which the trickle never reaches

    const auto outcome = awaitTask(client->getAll(), 10'000);
    QVERIFY(outcome.done);
    QCOMPARE(outcome.errorAs<TransportError>(), TransportError(QNetworkReply::TimeoutError));
}

void TestHostileAnswers::endlessEventLineEndsTheStream()
{
    HostilePeer peer(Fault::endlessLine);
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    auto client = clientOf(peer);
    const std::unique_ptr<pellanor::EventStream> stream = client->events();

    const auto outcome = awaitTask(stream->next(), 10'000);
    QVERIFY(outcome.done);
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
}

void TestHostileAnswers::largeRefusalReadsAsBefore_data()
{
    QTest::addColumn<bool>("throughConnection");
    QTest::newRow("the client's read") << false;
    QTest::newRow("the connection's full sync") << true;
}

// A resource list of sentences alone, too long to be read on the window's thread, is the bridge's refusal, told
// with the same sentences as when it was read there.
void TestHostileAnswers::largeRefusalReadsAsBefore()
{
    QFETCH(bool, throughConnection);
    QByteArray body = QByteArrayLiteral(R"({"errors":[)");
    for (int i = 0; body.size() < 1536 * 1024; ++i) {
        body += (i ? "," : "") + QByteArrayLiteral(R"({"description":"busy )") + QByteArray::number(i) + "\"}";
    }
    body += QByteArrayLiteral(R"(],"data":[]})");
    QTemporaryDir dir;
    QFile file(dir.filePath(u"refusal.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(body) == body.size());
    file.close();
    qputenv("VRK_PEER_ANSWER", file.fileName().toLocal8Bit());
    const auto unset = qScopeGuard([] { qunsetenv("VRK_PEER_ANSWER"); });
    std::optional<HueError> before;
    try {
        HueClient::readV2Answer(pellanor::RawResponse { .status = 200, .body = body, .headers = {} });
    } catch (const HueError &error) {
        before = error;
    }
    QVERIFY(before && before->is<HueError::Bridge>());

    HostilePeer peer(Fault::fileAnswer);
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    const vrktest::WatchedReads watched;
    if (throughConnection) {
        // The refusal is found in the tree the worker read for its scan.
        pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
            pellanor::toStdString(HostilePeer::bridgeId), "Hostile", pellanor::toStdString(peer.hostAndPort()));
        info.certificateSHA256 = pellanor::toStdString(peer.certificateSha256());
        pellanor::BridgeConnection connection(
            info, pellanor::BridgeCredentials { .appKey = "hostile-key", .clientKey = std::nullopt });
        const auto synced = awaitTask(connection.fullSync(), 60'000);
        QVERIFY(synced.done);
        QCOMPARE(synced.errorAs<HueError>(), before);
    } else {
        auto client = clientOf(peer);
        const auto all = awaitTask(client->getAll(), 60'000);
        QVERIFY(all.done);
        QCOMPARE(all.errorAs<HueError>(), before);
        const std::vector<vrktest::WatchedReads::Read> reads = watched.reads();
        QCOMPARE(reads.size(), 1u);
        QCOMPARE(reads.front().bytes, body.size());
        QVERIFY2(!reads.front().onMainThread, "a large answer was read on the window's thread");
    }
}

VRK_TEST_GUILESS_MAIN(TestHostileAnswers)
#include "TestHostileAnswers.moc"
