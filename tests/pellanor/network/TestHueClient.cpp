/*
 * Runs a HueClient against a bridge simulator that is started anew for each test, and checks both
 * what the client returns and what the simulator recorded of its requests. init() starts the
 * simulator and pairs with it, pairedClient() builds a client from the host, bridge ID and key
 * gained there, and awaitTask() runs one of the client's tasks and hands back its value or its
 * error. The requests are recorded in the order they arrive and looked up by position, so a test
 * has to await one call before it makes the next. Helpers for host names and key masking are
 * checked from tables, without a request.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "home-gen/HomeGen.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "support/WatchedReads.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueClientWorker.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueError.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using pellanor::HueClient;
using pellanor::HueError;
using pellanor::HueResponse;
using pellanor::JSONArray;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;
using pellanor::TransportError;
using vantrelisk::sim::BridgeSimulator;
using vantrelisk::sim::SimulatorFixture;

// Qt Test runs the private slots in the order declared here and calls init() and cleanup() around
// each data row, not just around each function. A slot whose name ends in _data fills the table
// for the slot of the same name without that ending.
class TestHueClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void urlHost_data();
    void urlHost();
    void unusableHostFailsAtTheTransport();
    void resourceRequestsAsTheBridgeSeesThem();
    void readsResources();
    void resourceErrors_data();
    void resourceErrors();
    void idsThatAreNotPlainAreRefusedBeforeSending_data();
    void idsThatAreNotPlainAreRefusedBeforeSending();
    void typeIsOneEncodedSegment();
    void withoutKeyNothingIsSent();
    void olderInterface();
    void largeAnswersAreReadOffTheWindowsThread_data();
    void largeAnswersAreReadOffTheWindowsThread();
    void applicationID();
    void maskApplicationKey_data();
    void maskApplicationKey();
    void firstContactPinsTheCertificate();
    void changedCertificateIsRefusedOnTheNextConnection();
    void certificateOfAnotherBridgeIsRefused();
    void refusalIsNotBlamedForALaterNetworkFailure();
    void destroyingTheClientCancelsItsRequests();
    void silentBridgeTimesOut();

private:
    // Without a pin the client accepts the first certificate it meets, as long as that names the
    // expected bridge. With a pin the certificate's SHA-256 has to match it.
    std::unique_ptr<HueClient> pairedClient(std::optional<QString> pin = std::nullopt);

    // Replaced for each data row, so a revoked key, an injected failure or a recorded request
    // cannot reach the next row.
    std::unique_ptr<SimulatorFixture> m_bridge;
    // The key gained by pairing in init(). Besides going into the clients, it is searched for in
    // error texts, where it must not appear.
    QString m_key;
};

// A failed start returns from init() before pair() is called, and Qt Test then skips the test
// function instead of running it without a bridge.
void TestHueClient::init()
{
    m_bridge = std::make_unique<SimulatorFixture>(seedOptions());
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
}

void TestHueClient::cleanup()
{
    // The bridge goes first, so that events posted while it is torn down are drained here too and
    // do not run during the next test.
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Reads host and ID from the running simulator, so init() must have succeeded. The caller owns the
// client; destroyingTheClientCancelsItsRequests() relies on that to destroy it while a request is
// pending.
std::unique_ptr<HueClient> TestHueClient::pairedClient(std::optional<QString> pin)
{
    return std::make_unique<HueClient>(hostOf(*m_bridge), bridgeIDOf(*m_bridge), m_key, pin);
}

void TestHueClient::urlHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("urlHost");
    QTest::newRow("IPv4 with blanks") << u" \t192.168.1.20  "_s << u"192.168.1.20"_s;
    // The zone after the percent sign is dropped and the address goes into brackets, because a
    // bare colon in a URL's host would be read as the start of a port.
    QTest::newRow("IPv6 with zone") << u"fe80::1%en0"_s << u"[fe80::1]"_s;
    QTest::newRow("bracketed IPv6") << u"[fe80::1]"_s << u"[fe80::1]"_s;
    QTest::newRow("host name") << u"hue-bridge.local"_s << u"hue-bridge.local"_s;
    // A single colon followed by a number is a port, so the text stays as it is.
    QTest::newRow("host and port") << u"127.0.0.1:8443"_s << u"127.0.0.1:8443"_s;
    QTest::newRow("bracketed IPv6 and port") << u"[::1]:8443"_s << u"[::1]:8443"_s;
    // What follows the only colon is no number and so cannot be a port: the text is treated like
    // an IPv6 address, and a:b becomes [a:b].
    QTest::newRow("one colon, no port") << u"a:b"_s << u"[a:b]"_s;
}

void TestHueClient::urlHost()
{
    QFETCH(QString, host);
    QFETCH(QString, urlHost);
    QCOMPARE(HueClient::urlHost(host), urlHost);
}

void TestHueClient::unusableHostFailsAtTheTransport()
{
    // A name with blanks cannot stand in a URL. The client is built all the same, with
    // bridge.invalid as its host, a name under a reserved domain that does not resolve. The
    // mistake therefore arrives as a failed task, like any other network failure, and the
    // constructor needs no error path.
    HueClient client(u"not a host"_s, std::nullopt, u"key"_s);
    QCOMPARE(client.baseURL().host(), u"bridge.invalid"_s);
    const auto outcome = awaitTask(client.getAll());
    QVERIFY(outcome.done);
    QVERIFY(outcome.errorAs<TransportError>());
}

void TestHueClient::resourceRequestsAsTheBridgeSeesThem()
{
    auto client = pairedClient();
    // The members are given as on, dimming, yet the recorded body starts with dimming: objects are
    // written with their names sorted. That fixed order is what lets the bodies below be compared
    // byte for byte.
    const JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) },
        { "dimming", JSONValue::object({ { "brightness", 50 } }) } });
    const auto put = awaitTask(client->put(ResourceType::light, seed::light, body));
    QVERIFY(put.value);
    QCOMPARE(put.value->refs(), (std::vector { ResourceRef { .rid = seed::light, .rtype = ResourceType::light } }));
    QVERIFY(put.value->errors.empty());

    const auto post = awaitTask(client->post(ResourceType::room,
        JSONValue::object({ { "metadata", JSONValue::object({ { "name", "Den" }, { "archetype", "other" } }) },
            { "children", JSONValue::array({}) } })));
    QVERIFY(post.value);
    // The bridge picks the new room's ID, so it can only be learnt from this answer. The delete
    // and its expected path both use it.
    const auto created = post.value->refs();
    QCOMPARE(created.size(), 1u);
    QVERIFY(created[0].rtype == ResourceType::room);

    const auto deleted = awaitTask(client->deleteResource(ResourceType::room, created[0].rid));
    QVERIFY(deleted.value);
    QCOMPARE(deleted.value->refs(), created);

    // Three entries for put, post and delete: the pairing in init() leaves none here. The count is
    // checked first because the lines below index the list.
    const QList<vantrelisk::sim::RecordedRequest> requests = m_bridge->simulator().requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].method, u"PUT"_s);
    QCOMPARE(requests[0].path, u"/clip/v2/resource/light/"_s + QString::fromStdString(seed::light));
    QCOMPARE(requests[0].body, QByteArray(R"({"dimming":{"brightness":50},"on":{"on":true}})"));
    QCOMPARE(requests[0].header(u"Content-Type"), u"application/json"_s);
    // The simulator keeps the header's value masked, so this proves that a key was sent but not
    // which one.
    QCOMPARE(requests[0].header(u"hue-application-key"), vantrelisk::sim::maskedKey);
    QCOMPARE(requests[1].method, u"POST"_s);
    QCOMPARE(requests[1].path, u"/clip/v2/resource/room"_s);
    QCOMPARE(requests[1].body, QByteArray(R"({"children":[],"metadata":{"archetype":"other","name":"Den"}})"));
    QCOMPARE(requests[2].method, u"DELETE"_s);
    QCOMPARE(requests[2].path, u"/clip/v2/resource/room/"_s + QString::fromStdString(created[0].rid));
    // A DELETE has no body, so it must not announce a content type either.
    QVERIFY(requests[2].body.isEmpty());
    QVERIFY(!requests[2].hasHeader(u"Content-Type"));
    QVERIFY(!requests[2].hasHeader(u"Cookie"));

    // The bridge took the change.
    const auto light = m_bridge->simulator().resource(u"light"_s, QString::fromStdString(seed::light));
    QCOMPARE(light->value(u"dimming"_s).toObject().value(u"brightness"_s).toDouble(), 50.0);
}

void TestHueClient::readsResources()
{
    auto client = pairedClient();
    const auto all = awaitTask(client->getAll());
    QVERIFY(all.value);
    // Compared with the simulator's own count, so that a resource dropped while the answer is
    // decoded would show.
    QCOMPARE(all.value->size(), std::size_t(m_bridge->simulator().resources().size()));

    const auto lights = awaitTask(client->get(ResourceType::light));
    QVERIFY(lights.value);
    QCOMPARE(lights.value->size(), 2u);

    // Asking for one ID still yields a list, here with a single element. Its size is checked
    // before front() is used, which needs a list that is not empty.
    const auto one = awaitTask(client->get(ResourceType::groupedLight, seed::groupedLight));
    QVERIFY(one.value);
    QCOMPARE(one.value->size(), 1u);
    QCOMPARE(*one.value->front().find("id")->asString(), seed::groupedLight);

    const auto requests = m_bridge->simulator().requests();
    QCOMPARE(requests[0].path, u"/clip/v2/resource"_s);
    QCOMPARE(requests[1].path, u"/clip/v2/resource/light"_s);
    QCOMPARE(requests[0].method, u"GET"_s);
}

void TestHueClient::resourceErrors_data()
{
    QTest::addColumn<int>("failure"); // -1: none
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("description"); // of the error
    // The ID is well formed but unknown to the bridge, so this 404 is the simulator's own answer
    // and no failure is injected.
    QTest::newRow("unknown id") << -1 << u"00000000-0000-4000-8000-000000000000"_s << u"HTTP 404: Not Found"_s;
    QTest::newRow("forbidden") << int(BridgeSimulator::Failure::forbidden) << QString::fromStdString(seed::light)
                               << u"HTTP 403: unauthorized user"_s;
    // This answer brings no messages, so the text ends after the status, with no colon.
    QTest::newRow("unavailable") << int(BridgeSimulator::Failure::unavailable) << QString::fromStdString(seed::light)
                                 << u"HTTP 503"_s;
    // Status 200 alone does not make an answer valid: a body that cannot be parsed has to end in
    // an error, not in an empty list.
    QTest::newRow("not JSON with status 200")
        << int(BridgeSimulator::Failure::notJson) << QString::fromStdString(seed::light)
        << u"The bridge returned an unexpected response."_s;
}

void TestHueClient::resourceErrors()
{
    QFETCH(int, failure);
    QFETCH(QString, id);
    QFETCH(QString, description);
    // The failure is armed for one request only, the next to arrive, so this has to come before
    // the get below.
    if (failure >= 0) {
        m_bridge->simulator().failNextRequests(BridgeSimulator::Failure(failure), 1);
    }
    auto client = pairedClient();
    const auto outcome = awaitTask(client->get(ResourceType::light, id.toStdString()));
    QVERIFY(outcome.done);
    const auto error = outcome.errorAs<HueError>();
    QVERIFY(error);
    QCOMPARE(error->description(), description);
    QVERIFY(!error->description().contains(m_key));
}

// The ID becomes part of the request's path. Each of these would change where the request goes:
// "../../api/config" climbs out of the resource tree, and "a?b=c" would turn its end into a query.
void TestHueClient::idsThatAreNotPlainAreRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("climbs out") << u"../../api/config"_s;
    QTest::newRow("slash") << u"a/b"_s;
    // With an empty ID the path would name the whole type instead of one resource.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << u"."_s;
    // Once decoded, %2e%2e is "..", so looking for dots and slashes alone would let it through.
    QTest::newRow("encoded") << u"%2e%2e"_s;
    QTest::newRow("query") << u"a?b=c"_s;
}

void TestHueClient::idsThatAreNotPlainAreRefusedBeforeSending()
{
    QFETCH(QString, id);
    auto client = pairedClient();
    const auto put = awaitTask(client->put(ResourceType::light, id.toStdString(), JSONValue::object({})));
    QVERIFY(put.errorAs<HueError>() && put.errorAs<HueError>()->is<HueError::Unsupported>());
    const auto removed = awaitTask(client->deleteResource(ResourceType::light, id.toStdString()));
    QVERIFY(removed.errorAs<HueError>() && removed.errorAs<HueError>()->is<HueError::Unsupported>());
    // The errors alone would not tell a refusal in the client from one by the bridge. The empty
    // list shows that neither call reached it.
    QVERIFY(m_bridge->simulator().requests().isEmpty());
}

void TestHueClient::typeIsOneEncodedSegment()
{
    auto client = pairedClient();
    // Unlike an ID, an odd type is encoded and sent rather than refused. The blank becomes %20 and
    // each slash %2F, so the text stays one segment and the dots in it cannot climb; the bridge
    // simply answers 404.
    const auto outcome = awaitTask(client->get(ResourceType::fromRawValue("odd type/../x")));
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::Http { 404, { u"Not Found"_s } }));
    QCOMPARE(m_bridge->simulator().requests().value(0).path, u"/clip/v2/resource/odd%20type%2F..%2Fx"_s);
}

void TestHueClient::withoutKeyNothingIsSent()
{
    HueClient client(hostOf(*m_bridge), bridgeIDOf(*m_bridge));
    // Both interfaces must fail with this same error before sending, although they carry the key
    // in different places, one in a header and the other in the path.
    const HueError notPaired(HueError::NotPaired {});
    QCOMPARE(awaitTask(client.getAll()).errorAs<HueError>(), notPaired);
    QCOMPARE(awaitTask(client.v1("GET", u"config"_s)).errorAs<HueError>(), notPaired);
    QVERIFY(m_bridge->simulator().requests().isEmpty());

    // A raw request asked to authenticate goes out without a key header.
    const auto raw = awaitTask(client.raw("GET", u"/api/config"_s, std::nullopt, true));
    QCOMPARE(raw.value->status, 200);
    QVERIFY(!m_bridge->simulator().requests().value(0).hasHeader(u"hue-application-key"));
}

void TestHueClient::olderInterface()
{
    // The calls below pass "config", "/rules/99" and an empty path. The recorded paths show that
    // the client puts exactly one slash between key and path, and none after the key when the path
    // is empty.
    auto client = pairedClient();
    const auto config = awaitTask(client->v1("GET", u"config"_s));
    QVERIFY(config.value);
    QVERIFY(config.value->find("whitelist") || config.value->find("name"));

    const auto missing = awaitTask(client->v1("GET", u"/rules/99"_s));
    const auto error = missing.errorAs<HueError>();
    QVERIFY(error);
    // This error carries the type and address the bridge gave in its answer, which an Http error
    // would not. The pointer is taken from the local variable error, which therefore has to stay
    // alive while it is used.
    const auto *v1 = error->as<HueError::V1>();
    QVERIFY(v1);
    QCOMPARE(v1->type, 3);
    QCOMPARE(v1->address, u"/rules/99"_s);

    const auto root = awaitTask(client->v1("GET", QString()));
    QVERIFY(root.value);
    QVERIFY(root.value->find("rules"));

    const auto requests = m_bridge->simulator().requests();
    QCOMPARE(requests[0].path, u"/api/***/config"_s);
    QCOMPARE(requests[1].path, u"/api/***/rules/99"_s);
    QCOMPARE(requests[2].path, u"/api/***"_s);
    // The older interface carries the key in the path only.
    QVERIFY(!requests[0].hasHeader(u"hue-application-key"));

    // Comes after the calls above because they need a valid key. From here on the bridge answers
    // this client with error type 1.
    m_bridge->simulator().revokeApplicationKey(m_key);
    const auto revoked = awaitTask(client->v1("GET", u"lights"_s));
    QVERIFY(revoked.errorAs<HueError>() && revoked.errorAs<HueError>()->as<HueError::V1>());
    QCOMPARE(revoked.errorAs<HueError>()->as<HueError::V1>()->type, 1);
    // Here the key is part of the address, so an error text that quoted the whole path would show
    // it.
    QVERIFY(!revoked.errorAs<HueError>()->description().contains(m_key));

    // The key is still revoked, yet 503 is expected: the injected failure comes before the key is
    // looked at. The client reports it as an Http error without messages, not as a V1 error.
    m_bridge->simulator().failNextRequests(BridgeSimulator::Failure::unavailable, 1);
    QCOMPARE(awaitTask(client->v1("GET", u"config"_s)).errorAs<HueError>(), HueError(HueError::Http { 503, {} }));
}

// The key is filled in by the test itself, since it comes from a bridge that the test pairs only
// while it runs.
void TestHueClient::largeAnswersAreReadOffTheWindowsThread_data()
{
    QTest::addColumn<QString>("path"); // {key} stands for the application key
    QTest::newRow("the resource list") << u"/clip/v2/resource"_s;
    QTest::newRow("the resources of one type") << u"/clip/v2/resource/light"_s;
    QTest::newRow("the older interface's whole state") << u"/api/{key}"_s;
}

// A large answer is read as a tree on a worker, so the window's loop turns meanwhile, and reads as it did when it was
// read on the window's thread.
void TestHueClient::largeAnswersAreReadOffTheWindowsThread()
{
    QFETCH(QString, path);
    // Declared before the bridge and so destroyed after it, which keeps the state file in place
    // for as long as the bridge runs.
    QTemporaryDir dir;
    // With 600 lights each of the three answers should exceed readApartBytes. That is checked
    // below, because a smaller answer would not show what the test is about.
    const std::string home = vantrelisk::homegen::scaledFixture({ .lights = 600 });
    QVERIFY(!home.empty());
    QFile file(dir.filePath(u"home.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(home.data(), qint64(home.size())) == qint64(home.size()));
    // Closing writes out what is still buffered, so the bridge finds the complete file when it
    // starts.
    file.close();
    BridgeSimulator::Options options = seedOptions();
    options.stateFile = file.fileName();
    SimulatorFixture bridge(options);
    QVERIFY2(bridge.start(), qPrintable(bridge.errorString()));
    const QString key = bridge.pair().username;
    HueClient client(hostOf(bridge), bridgeIDOf(bridge), key);

    const bool classic = path.startsWith(u"/api"_s);
    const QString target = QString(path).replace(u"{key}"_s, key);
    // The older path already holds the key, so only the newer one asks for the key header.
    const auto answer = awaitTask(client.raw("GET", target, std::nullopt, !classic));
    QVERIFY(answer.value);
    QVERIFY2(answer.value->body.size() > pellanor::readApartBytes,
        qPrintable(u"an answer of %1 bytes is too small to be read apart"_s.arg(answer.value->body.size())));
    const qsizetype size = answer.value->body.size();
    std::optional<JSONValue> expected = classic
        ? JSONValue::parse(std::string_view(answer.value->body.constData(), std::size_t(size)))
        : std::optional(JSONValue(HueClient::readV2Answer(*answer.value).data));
    QVERIFY(expected);

    // Watching starts after the expected tree has been built, as that was parsed on this thread
    // from the raw bytes. Created earlier, it could count those reads too and upset the single
    // read expected below.
    const WatchedReads watched;
    std::optional<JSONValue> read;
    if (classic) {
        read = awaitTask(client.v1("GET", u"/"_s)).value;
    } else {
        // v2() takes a path below /clip/v2, so that prefix is cut off: /clip/v2/resource/light
        // becomes /resource/light.
        const auto response = awaitTask(client.v2("GET", target.mid(qsizetype(std::string_view("/clip/v2").size()))));
        if (response.value) {
            read = JSONValue(response.value->data);
        }
    }
    QVERIFY(read);
    // The older interface's configuration tells the bridge's clock and each key's last use, which tick between the
    // two reads: it is left out of the comparison.
    for (JSONValue *state : { &*read, &*expected }) {
        if (pellanor::JSONObject *members = state->asObject()) {
            members->erase("config");
        }
    }
    QCOMPARE(*read, *expected);
    const std::vector<WatchedReads::Read> reads = watched.reads();
    QCOMPARE(reads.size(), 1u);
    // The equal byte count ties the watched read to this answer rather than to some other JSON.
    QCOMPARE(reads.front().bytes, size);
    QVERIFY2(!reads.front().onMainThread, "a large answer was read on the window's thread");
}

void TestHueClient::applicationID()
{
    auto client = pairedClient();
    const auto id = awaitTask(client->applicationID());
    QVERIFY(id.value);
    QVERIFY(!id.value->isEmpty());
    QCOMPARE(m_bridge->simulator().requests().value(0).path, u"/auth/v1"_s);

    m_bridge->simulator().revokeApplicationKey(m_key);
    // The client still holds a key, so this is not NotPaired; an answer without a usable ID is
    // reported as InvalidResponse.
    QCOMPARE(awaitTask(client->applicationID()).errorAs<HueError>(), HueError(HueError::InvalidResponse {}));
}

void TestHueClient::maskApplicationKey_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("masked");
    QTest::newRow("key and more") << u"/api/S3cr3tKey/lights/1"_s << u"/api/<key>/lights/1"_s;
    QTest::newRow("key alone") << u"/api/S3cr3tKey"_s << u"/api/<key>"_s;
    QTest::newRow("key and query") << u"/api/S3cr3tKey?x=1"_s << u"/api/<key>?x=1"_s;
    // Here "config" stands where a key would, but it is the public address and has to stay
    // readable.
    QTest::newRow("public config") << u"/api/config"_s << u"/api/config"_s;
    QTest::newRow("no key") << u"/lights/1/state"_s << u"/lights/1/state"_s;
    QTest::newRow("in a URL") << u"https://h/api/abc/config"_s << u"https://h/api/<key>/config"_s;
    // In these rows a question mark belongs to the key if a slash follows it later or if nothing
    // stands before it. Otherwise, as in S3cr3tKey?x=1 above, it starts the query and is kept.
    QTest::newRow("key starting with a question mark")
        << u"/api/?PT99d6c5b4a39281706f5e4d3c2ba1g0/orups/3/action"_s << u"/api/<key>/orups/3/action"_s;
    QTest::newRow("key holding a question mark") << u"/api/ab?cd#ef/lights/1"_s << u"/api/<key>/lights/1"_s;
    QTest::newRow("key that is a question mark") << u"/api/?"_s << u"/api/<key>"_s;
}

void TestHueClient::maskApplicationKey()
{
    QFETCH(QString, path);
    QFETCH(QString, masked);
    QCOMPARE(HueClient::maskApplicationKey(path), masked);
}

void TestHueClient::firstContactPinsTheCertificate()
{
    // Declared before the client, whose callback writes to it by reference.
    QStringList learnt;
    HueClient client(
        hostOf(*m_bridge), bridgeIDOf(*m_bridge), m_key, std::nullopt, [&](const QString &pin) { learnt.append(pin); });
    QVERIFY(awaitTask(client.getAll()).value);
    QCOMPARE(learnt, QStringList { m_bridge->certificateSha256() });
    QVERIFY(awaitTask(client.getAll()).value);
    // Still one entry after the second call: the pin is reported when it is learnt, not on each
    // contact.
    QCOMPARE(learnt.size(), 1);

    // A client given the pin talks to the same certificate without learning anything.
    auto pinned = pairedClient(m_bridge->certificateSha256().toUpper());
    // This pin went through toUpper(), while the learnt one has the form certificateSha256()
    // gives, so the comparison must not depend on the letters' case.
    QVERIFY(awaitTask(pinned->getAll()).value);
    QVERIFY(!pinned->trust()->lastFailure());
}

void TestHueClient::changedCertificateIsRefusedOnTheNextConnection()
{
    const QString pin = m_bridge->certificateSha256();
    auto client = pairedClient(pin);
    QVERIFY(awaitTask(client->getAll()).value);

    const QString presented = m_bridge->simulator().presentNewCertificate(); // same name, another key
    const auto outcome = awaitTask(client->put(ResourceType::light, seed::light, JSONValue::object({})));
    QVERIFY2(outcome.errorAs<HueError>(), qPrintable(pellanor::describeError(outcome.error)));
    // The pinned fingerprint comes first and the presented one second.
    QCOMPARE(outcome.errorAs<HueError>(), HueError(HueError::CertificateChanged { pin, presented }));
    // Refused before anything was sent on the new connection.
    QCOMPARE(m_bridge->simulator().requests().size(), 1);
    QCOMPARE(client->trust()->lastFailure(), HueError(HueError::CertificateChanged { pin, presented }));

    // A refusal is not final. With the first certificate back the same client works again, which
    // also shows that its pin was not overwritten by the one it refused.
    m_bridge->simulator().presentOriginalCertificate();
    QVERIFY(awaitTask(client->getAll()).value);
}

void TestHueClient::certificateOfAnotherBridgeIsRefused()
{
    // The client has no pin yet, so only the bridge ID named in the certificate can give the other
    // bridge away.
    m_bridge->simulator().presentNewCertificate(u"ffffffffffffffff"_s);
    auto client = pairedClient();
    const auto outcome = awaitTask(client->getAll());
    QCOMPARE(outcome.errorAs<HueError>(),
        HueError(HueError::CertificateMismatch { bridgeIDOf(*m_bridge), u"ffffffffffffffff"_s }));
    QVERIFY(m_bridge->simulator().requests().isEmpty());
}

void TestHueClient::refusalIsNotBlamedForALaterNetworkFailure()
{
    // 64 digits is the length of a SHA-256 in hexadecimal, so the pin has the right form but does
    // not match, and the first call is refused.
    auto client = pairedClient(QString(64, u'0'));
    QVERIFY(awaitTask(client->getAll()).errorAs<HueError>()->is<HueError::CertificateChanged>());
    m_bridge->stop();
    const auto outcome = awaitTask(client->getAll());
    QVERIFY(outcome.done);
    // The trust evaluator still remembers the first refusal. Were it consulted without regard to
    // the request, the stopped bridge would be reported as a changed certificate.
    QVERIFY(!outcome.errorAs<HueError>());
    QCOMPARE(outcome.errorAs<TransportError>(), TransportError(QNetworkReply::ConnectionRefusedError));
}

void TestHueClient::destroyingTheClientCancelsItsRequests()
{
    // Holds the answer back, so that the request is still open when the client is destroyed.
    m_bridge->simulator().setResponseDelay(300);
    auto client = pairedClient();
    // launch() returns without waiting for the end, and its outcome is held apart from the client,
    // so it can be read after the client is gone.
    const auto outcome = launch(client->getAll());
    // Makes sure that the request has reached the bridge; otherwise the client might go before
    // anything was sent.
    QTRY_COMPARE(m_bridge->simulator().requests().size(), 1);
    client.reset();
    // The task has to end even though its client no longer exists, or whoever awaits it would wait
    // for ever.
    QTRY_VERIFY(outcome->done);
    QVERIFY(outcome->errorAs<TransportError>() && outcome->errorAs<TransportError>()->isCancellation());
}

void TestHueClient::silentBridgeTimesOut()
{
    using namespace std::chrono_literals;
    // The answer takes ten times as long as the 200 ms allowed below, so the timeout comes first
    // even on a slow machine.
    m_bridge->simulator().setResponseDelay(2000);
    auto client = pairedClient();
    client->setIdleTimeouts(200ms, 200ms);
    const auto outcome = awaitTask(client->getAll());
    // Has to read as a timeout and not as a cancellation, which is what a destroyed client
    // reports.
    QCOMPARE(outcome.errorAs<TransportError>(), TransportError(QNetworkReply::TimeoutError));
    QCOMPARE(pellanor::describeError(outcome.error), u"The request timed out."_s);
}

VRK_TEST_GUILESS_MAIN(TestHueClient)
#include "TestHueClient.moc"
