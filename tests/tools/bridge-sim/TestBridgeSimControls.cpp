/*
 * Checks the means by which a test can make the simulated bridge fail, stall, restart or change
 * its certificate, and see what it was asked. Each test starts a fresh simulator from its seed
 * state and pairs with it, then sets a control directly on the simulator and sends requests
 * through the client. The answer is compared with the control, and often the simulator's own
 * resources are read as well, to tell whether a write took effect. Several tests finish with an
 * ordinary request, which shows that the control has run out or been lifted.
 */
#include <memory>

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "tools/bridge-sim/SimHttp.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Answer;
using bridgesimtest::Client;
using bridgesimtest::Stream;

namespace
{

// A light of the seed state that starts switched on. The tests therefore write off to it: still on
// means that the write was refused, off that it was carried out.
const QString sofaLamp = u"0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13"_s;

}

// The controls a test steers the simulator with: failures, delays, certificates, and the record of requests.
class TestBridgeSimControls final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failsTheNextRequests_data();
    void failsTheNextRequests();
    void delaysAnswers();
    void presentsCertificateNamedAfterBridge();
    void presentsAnotherCertificate_data();
    void presentsAnotherCertificate();
    void recordsRequestsWithKeyMasked();
    void restartKeepsWhatBridgeKeeps();
    void refusesChangesToUnknownResources();
    void refusesTheNextWrites_data();
    void refusesTheNextWrites();
    void reportsErrorsBesideCarriedOutWrites();
    void refusesMatchingRequestsUntilStopped();

private:
    // The client is built from this fixture, so it is declared after it and goes first on
    // destruction.
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

// Starts from the seed state each time, so a light switched off by one test is on again for the
// next.
void TestBridgeSimControls::init()
{
    BridgeSimulator::Options options;
    options.stateFile = BridgeSimulator::seedStateFile();
    m_bridge = std::make_unique<SimulatorFixture>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimControls::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeSimControls::failsTheNextRequests_data()
{
    QTest::addColumn<BridgeSimulator::Failure>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("403") << BridgeSimulator::Failure::forbidden << 403
                         << QByteArray(R"({"data":[],"errors":[{"description":"unauthorized user"}]})");
    QTest::newRow("503") << BridgeSimulator::Failure::unavailable << 503 << QByteArray();
    // The status reports success, so only reading the body reveals this failure.
    QTest::newRow("not JSON") << BridgeSimulator::Failure::notJson << 200
                              << QByteArray("<html><body>Bridge busy</body></html>");
}

// Two failures are ordered and two requests use them up: the config read and the event stream. The
// third request must therefore be answered normally.
void TestBridgeSimControls::failsTheNextRequests()
{
    QFETCH(BridgeSimulator::Failure, failure);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_bridge->simulator().failNextRequests(failure, 2);

    // Any path fails, the key-less ones and the event stream included; a failed write changes nothing.
    const Answer config = m_client->request("GET", u"/api/config"_s);
    QCOMPARE(config.status, status);
    QCOMPARE(config.body, body);
    // The stream's request is refused like any other, so its reply finishes instead of staying
    // open, and the simulator counts no stream.
    Stream stream(*m_client, m_key);
    QTRY_VERIFY(stream.reply()->isFinished());
    QCOMPARE(stream.reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(m_bridge->simulator().eventStreamCount(), 0);
    QCOMPARE(m_bridge->simulator().pendingFailures(), 0);

    const Answer after = m_client->request("GET", u"/api/config"_s);
    QCOMPARE(after.status, 200);
    // The config gives the bridge id in upper case, hence the conversion before comparing.
    QCOMPARE(after.object().value(u"bridgeid"_s).toString(), m_bridge->simulator().bridgeId().toUpper());
}

void TestBridgeSimControls::refusesTheNextWrites_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("429") << 429 << QByteArray(R"({"data":[],"errors":[{"description":"Too Many Requests"}]})");
    QTest::newRow("400") << 400 << QByteArray(R"({"data":[],"errors":[{"description":"Bad Request"}]})");
    // Status 0 stands for no HTTP answer at all: the connection is dropped, and the client reports
    // a network error instead of a status.
    QTest::newRow("dropped") << 0 << QByteArray();
}

void TestBridgeSimControls::refusesTheNextWrites()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QString lamp = u"/clip/v2/resource/light/"_s + sofaLamp;
    m_bridge->simulator().refuseNextWrites(status, 10); // Qt sends a dropped request up to four times

    // Reads pass; the write is refused and changes nothing.
    QCOMPARE(m_client->request("GET", lamp, {}, m_key).status, 200);
    const Answer refused = m_client->request("PUT", lamp, R"({"on":{"on":false}})", m_key);
    QCOMPARE(refused.status, status);
    QCOMPARE(refused.body, body);
    if (status == 0) {
        QVERIFY(refused.error != QNetworkReply::NoError);
    }
    // The arrow reads the optional without a check, so the lamp has to exist in the seed state.
    QCOMPARE(m_bridge->simulator().resource(u"light"_s, sofaLamp)->value(u"on"_s).toObject().value(u"on"_s),
        QJsonValue(true));
}

// The answer has status 207 and holds both halves: data names the changed light, and errors lists
// the given texts in their order. The errors don't undo the write, so the lamp must be off. The
// setting covers a single write.
void TestBridgeSimControls::reportsErrorsBesideCarriedOutWrites()
{
    const QString lamp = u"/clip/v2/resource/light/"_s + sofaLamp;
    m_bridge->simulator().answerNextWritesWithErrors({ u"first"_s, u"second"_s });

    const Answer partly = m_client->request("PUT", lamp, R"({"on":{"on":false}})", m_key);
    QCOMPARE(partly.status, 207);
    // The extra parentheses are needed: the macro would otherwise take the commas between the
    // braces as separators of its own arguments.
    QCOMPARE(partly.object().value(u"data"_s).toArray(),
        (QJsonArray { QJsonObject { { u"rid"_s, sofaLamp }, { u"rtype"_s, u"light"_s } } }));
    QCOMPARE(partly.object().value(u"errors"_s).toArray(),
        (QJsonArray {
            QJsonObject { { u"description"_s, u"first"_s } }, QJsonObject { { u"description"_s, u"second"_s } } }));
    QCOMPARE(m_bridge->simulator().resource(u"light"_s, sofaLamp)->value(u"on"_s).toObject().value(u"on"_s),
        QJsonValue(false)); // carried out

    const Answer next = m_client->request("PUT", lamp, R"({"on":{"on":true}})", m_key);
    QCOMPARE(next.status, 200);
    QCOMPARE(next.object().value(u"errors"_s).toArray(), QJsonArray());
}

// A classic interface that cannot answer: every matching read is refused until stopped; other paths pass.
void TestBridgeSimControls::refusesMatchingRequestsUntilStopped()
{
    // This path carries the key itself, so the requests below pass none as a header. It begins
    // with /api/, the prefix that is refused, whereas the light's path begins with /clip/.
    const QString rules = u"/api/"_s + m_key + u"/rules"_s;
    m_bridge->simulator().refuseRequests("GET", u"/api/"_s, 503);
    // Repeated to show that the refusal isn't used up by requests, unlike the controls that take a
    // count.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QCOMPARE(m_client->request("GET", rules).status, 503);
    }
    QCOMPARE(m_client->request("GET", u"/clip/v2/resource/light/"_s + sofaLamp, {}, m_key).status, 200);
    m_bridge->simulator().stopRefusingRequests();
    QCOMPARE(m_client->request("GET", rules).status, 200);
}

void TestBridgeSimControls::delaysAnswers()
{
    m_bridge->simulator().setResponseDelay(300);
    // Started before sending, so the measured time covers the whole delay and can't fall short of
    // 300 ms because of a late start.
    QElapsedTimer sent;
    sent.start();
    QNetworkReply *reply
        = m_client->send("PUT", u"/clip/v2/resource/light/"_s + sofaLamp, R"({"on":{"on":false}})", m_key);
    // The change is made on arrival; only the answer waits.
    QTRY_COMPARE(m_bridge->simulator().resource(u"light"_s, sofaLamp)->value(u"on"_s).toObject().value(u"on"_s),
        QJsonValue(false));
    const Answer answer = bridgesimtest::finish(reply);
    QVERIFY2(sent.elapsed() >= 300, qPrintable(QString::number(sent.elapsed())));
    QCOMPARE(answer.status, 200);

    m_bridge->simulator().setResponseDelay(0);
    QCOMPARE(m_client->request("GET", u"/api/config"_s).status, 200);
}

void TestBridgeSimControls::presentsCertificateNamedAfterBridge()
{
    QSslCertificate seen;
    // The signal comes once a TLS handshake is complete, not with each request. A request on a
    // connection already open would leave the captured certificate as it was.
    connect(&m_client->manager(), &QNetworkAccessManager::encrypted, this,
        [&seen](QNetworkReply *reply) { seen = reply->sslConfiguration().peerCertificate(); });
    QCOMPARE(m_client->request("GET", u"/api/config"_s).status, 200);

    QCOMPARE(seen, m_bridge->simulator().certificate());
    QCOMPARE(sha256Hex(seen), m_bridge->certificateSha256());
    // A SHA-256 digest has 32 bytes, written as 64 hexadecimal digits.
    QCOMPARE(m_bridge->certificateSha256().size(), 64);
    QCOMPARE(seen.subjectInfo(QSslCertificate::CommonName), QStringList { u"001788fffe5a1b2c"_s });
    QVERIFY(seen.isSelfSigned());
    QVERIFY(seen.expiryDate() > QDateTime::currentDateTimeUtc().addYears(10));
}

void TestBridgeSimControls::presentsAnotherCertificate_data()
{
    QTest::addColumn<std::optional<QString>>("commonName");
    QTest::addColumn<QStringList>("expectedNames");
    // Without a value the common name stays the bridge's own id and only the key is new, so the
    // digest differs although the name doesn't.
    QTest::newRow("same name, new key") << std::optional<QString>() << QStringList { u"001788fffe5a1b2c"_s };
    QTest::newRow("another bridge") << std::optional<QString>(u"ecb5fafffe0a1b2c"_s)
                                    << QStringList { u"ecb5fafffe0a1b2c"_s };
    QTest::newRow("no common name") << std::optional<QString>(u""_s) << QStringList();
}

// The certificate is swapped while a stream is open. The simulator's count must be 0 as soon as
// the call returns, whereas the client learns of the closed connection a little later and is
// waited for.
void TestBridgeSimControls::presentsAnotherCertificate()
{
    QFETCH(std::optional<QString>, commonName);
    QFETCH(QStringList, expectedNames);
    QSslCertificate seen;
    connect(&m_client->manager(), &QNetworkAccessManager::encrypted, this,
        [&seen](QNetworkReply *reply) { seen = reply->sslConfiguration().peerCertificate(); });
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(m_bridge->simulator().eventStreamCount(), 1);
    const QString original = m_bridge->certificateSha256();

    const QString digest = m_bridge->simulator().presentNewCertificate(commonName);
    QCOMPARE(digest, m_bridge->certificateSha256());
    QVERIFY(digest != original);
    // Open connections end, so the next request meets the new certificate.
    QCOMPARE(m_bridge->simulator().eventStreamCount(), 0);
    QTRY_VERIFY(stream.reply()->isFinished());
    QCOMPARE(m_client->request("GET", u"/api/config"_s).status, 200);
    QCOMPARE(sha256Hex(seen), digest);
    QCOMPARE(seen.subjectInfo(QSslCertificate::CommonName), expectedNames);

    // Going back must also lead to a new handshake, or the captured certificate would still be the
    // replacement.
    m_bridge->simulator().presentOriginalCertificate();
    QCOMPARE(m_client->request("GET", u"/api/config"_s).status, 200);
    QCOMPARE(sha256Hex(seen), original);
}

// The key travels in two places, as a header in the first request and inside the path in the
// second, and must be masked in both. The rest of the path, with its query, is kept as sent.
void TestBridgeSimControls::recordsRequestsWithKeyMasked()
{
    qint64 now = 5'000;
    // The clock reads the local variable by reference, so adding 250 moves the simulator's time:
    // the first request arrives at 5000 and the other two at 5250, however long they really take.
    m_bridge->simulator().setClock([&now] { return now; });
    const QByteArray body = R"({"dimming":{"brightness":42}})";
    QCOMPARE(m_client->request("PUT", u"/clip/v2/resource/light/"_s + sofaLamp, body, m_key).status, 200);
    now += 250;
    QCOMPARE(m_client->request("GET", u"/api/"_s + m_key + u"/config?x=1"_s).status, 200);
    QCOMPARE(m_client->request("GET", u"/api/config"_s).status, 200);

    const QList<RecordedRequest> requests = m_bridge->simulator().requests();
    // The list isn't cleared beforehand, so a count of 3 also shows that pairing in init() leaves
    // no entry.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].method, u"PUT"_s);
    QCOMPARE(requests[0].path, u"/clip/v2/resource/light/"_s + sofaLamp);
    QCOMPARE(requests[0].header(u"Hue-Application-Key"), maskedKey);
    QCOMPARE(requests[0].header(u"content-type"), u"application/json"_s);
    QCOMPARE(requests[0].body, body);
    QCOMPARE(requests[1].path, u"/api/"_s + maskedKey + u"/config?x=1"_s);
    QVERIFY(!requests[1].hasHeader(u"hue-application-key"));
    QCOMPARE(requests[2].path, u"/api/config"_s);
    QCOMPARE(requests[0].arrivalMs, 5'000);
    QCOMPARE(requests[1].arrivalMs, 5'250);
    QCOMPARE(requests[2].arrivalMs, 5'250);
    // Searches the whole JSON form, so the key would be found in whichever field it had slipped
    // into.
    for (const RecordedRequest &request : requests) {
        QVERIFY(!QJsonDocument(request.toJson()).toJson().contains(m_key.toUtf8()));
    }

    m_bridge->simulator().clearRequests();
    QVERIFY(m_bridge->simulator().requests().isEmpty());
}

// Port, certificate, key and resources must all outlast a stop: the last request uses the old key
// and finds the lamp still off, as written before. The port and digest are noted first, to be
// compared after the restart.
void TestBridgeSimControls::restartKeepsWhatBridgeKeeps()
{
    BridgeSimulator &simulator = m_bridge->simulator();
    const QString path = u"/clip/v2/resource/light/"_s + sofaLamp;
    QCOMPARE(m_client->request("PUT", path, R"({"on":{"on":false}})", m_key).status, 200);
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(simulator.eventStreamCount(), 1);
    const quint16 port = simulator.port();
    const QString digest = simulator.certificateSha256();

    simulator.stop();
    QVERIFY(!simulator.isListening());
    QTRY_VERIFY(stream.reply()->isFinished());
    QCOMPARE(simulator.eventStreamCount(), 0);
    // With nobody listening on the port the connection is refused, so there is an error and no
    // HTTP status.
    const Answer away = m_client->request("GET", u"/api/config"_s);
    QCOMPARE(away.status, 0);
    QCOMPARE(away.error, QNetworkReply::ConnectionRefusedError);

    QVERIFY2(simulator.start(), qPrintable(simulator.errorString()));
    QCOMPARE(simulator.port(), port);
    QCOMPARE(simulator.certificateSha256(), digest);
    const Answer back = m_client->request("GET", path, {}, m_key);
    QCOMPARE(back.status, 200);
    QCOMPARE(back.object().value(u"data"_s).toArray().at(0).toObject().value(u"on"_s),
        QJsonValue(QJsonObject { { u"on"_s, false } }));
}

// Each refused call reports it by its result, false or an empty id, and must leave the list of
// resources exactly as it was.
void TestBridgeSimControls::refusesChangesToUnknownResources()
{
    BridgeSimulator &simulator = m_bridge->simulator();
    const QJsonArray before = simulator.resources();
    Stream stream(*m_client, m_key);
    QTRY_COMPARE(simulator.eventStreamCount(), 1);

    QVERIFY(!simulator.changeResource(
        u"light"_s, u"nope"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    // The id exists, but belongs to a light: type and id have to match together.
    QVERIFY(
        !simulator.changeResource(u"room"_s, sofaLamp, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    QVERIFY(!simulator.deleteResource(u"scene"_s, u"nope"_s));
    QCOMPARE(simulator.addResource(QJsonObject { { u"metadata"_s, QJsonObject() } }), QString());
    // An id already in use is refused even under another type, so ids are unique across the whole
    // home.
    QCOMPARE(simulator.addResource(QJsonObject { { u"id"_s, sofaLamp }, { u"type"_s, u"motion"_s } }), QString());
    QCOMPARE(simulator.resources(), before);

    // Nothing was announced: the next event is the first one.
    QVERIFY(
        simulator.changeResource(u"light"_s, sofaLamp, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } } }));
    // The lamp was on already, so a change that sets the same value is announced too.
    QTRY_COMPARE(stream.events().size(), 1);
}

// The moc output is included after this because the Q_OBJECT class is defined in this .cpp file
// and not in a header.
VRK_TEST_GUILESS_MAIN(TestBridgeSimControls)
#include "TestBridgeSimControls.moc"
