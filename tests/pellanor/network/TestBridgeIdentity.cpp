/*
 * Checks how a bridge is recognised before it is used: first the JSON forms of BridgeInfo and
 * BridgeCredentials, then HueClient::probe and HueClient::pair against a simulator. A probe gives
 * a BridgeInfo with the certificate's fingerprint, and pairing takes that info and refuses a
 * bridge that does not match it. Many tests read the simulator's request log to see what was sent,
 * or that nothing was, so the number and order of calls within a test matter. The tasks run
 * through awaitTask, which hands back a value or an error.
 */
#include <QTest>

#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueError.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using pellanor::BridgeCredentials;
using pellanor::BridgeInfo;
using pellanor::HueClient;
using pellanor::HueError;
using pellanor::JSONCodingError;
using pellanor::JSONValue;
using vantrelisk::sim::BridgeSimulator;
using vantrelisk::sim::SimulatorFixture;

class TestBridgeIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bridgeInfoJSON();
    void bridgeInfoDecodingRules_data();
    void bridgeInfoDecodingRules();
    void modelName_data();
    void modelName();
    void credentialsJSON();

    void probeReadsTheBridgeAndItsCertificate();
    void probeChecksTheCertificateName_data();
    void probeChecksTheCertificateName();
    void probeFailures_data();
    void probeFailures();
    void pairingBeforeAndAfterTheLinkButton();
    void pairingSendsAtMostFortyCharacters();
    void pairingReportsOtherErrors();
    void pairingReachesOnlyTheProbedBridge();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
};

// Qt Test calls this before every test function and every data row, so a pressed link button, a
// swapped certificate, a planned failure or the request log never carries over.
void TestBridgeIdentity::init()
{
    m_bridge = std::make_unique<SimulatorFixture>(seedOptions());
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
}

void TestBridgeIdentity::cleanup()
{
    // The simulator goes first, so that whatever its teardown posts is already queued when the
    // events are drained.
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeIdentity::bridgeInfoJSON()
{
    // make turns the id into upper case; the JSON below lists its keys in alphabetical order.
    const BridgeInfo full = BridgeInfo::make("001788fffe5a1b2c", "Hue", "192.168.1.20", "BSB002", "1.2", "1.67", "ab");
    QCOMPARE(full.id, "001788FFFE5A1B2C");
    QCOMPARE(full.json().compactString(),
        R"({"apiVersion":"1.67","certificateSHA256":"ab","host":"192.168.1.20","id":"001788FFFE5A1B2C",)"
        R"("modelId":"BSB002","name":"Hue","swVersion":"1.2"})");
    QCOMPARE(BridgeInfo::decode(full.json()), full);

    // Optionals without a value are left out of the JSON, not written as null.
    const BridgeInfo bare = BridgeInfo::make("x", "n", "h");
    QCOMPARE(bare.json().compactString(), R"({"host":"h","id":"X","name":"n"})");

    BridgeInfo other = full;
    // The fingerprint takes part in the comparison, so the same bridge with another certificate is
    // not equal.
    other.certificateSHA256 = "cd";
    QVERIFY(other != full);
}

void TestBridgeIdentity::bridgeInfoDecodingRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    // Decoding keeps the id as written, unlike make, which would turn it into ABC.
    QTest::newRow("lower-case id kept") << QByteArray(R"({"id":"abc","name":"n","host":"h"})") << true;
    QTest::newRow("null optional") << QByteArray(R"({"id":"a","name":"n","host":"h","modelId":null})") << true;
    QTest::newRow("unknown member ignored") << QByteArray(R"({"id":"a","name":"n","host":"h","x":1})") << true;
    QTest::newRow("missing host") << QByteArray(R"({"id":"a","name":"n"})") << false;
    QTest::newRow("null name") << QByteArray(R"({"id":"a","name":null,"host":"h"})") << false;
    // An optional member may be absent or null, but one of the wrong kind fails the whole object.
    QTest::newRow("optional of another kind")
        << QByteArray(R"({"id":"a","name":"n","host":"h","swVersion":2})") << false;
    QTest::newRow("snake-case key is not read")
        << QByteArray(R"({"id":"a","name":"n","host":"h","model_id":"BSB002"})") << true;
    QTest::newRow("not an object") << QByteArray(R"([])") << false;
}

void TestBridgeIdentity::bridgeInfoDecodingRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    // The parse result is dereferenced unchecked, so each row has to be valid JSON; only the
    // decoding is in question.
    const auto info = BridgeInfo::decode(*JSONValue::parse(json.toStdString()));
    QCOMPARE(info.has_value(), decodes);
    if (info) {
        // Every row that decodes has one of these two ids and no usable modelId, so the same
        // checks fit them all. For the snake-case row the second check is the point: the key is
        // ignored rather than read.
        QVERIFY(info->id == "abc" || info->id == "a");
        QVERIFY(!info->modelId);
    }
}

void TestBridgeIdentity::modelName_data()
{
    QTest::addColumn<QString>("modelId"); // null: none
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << QString() << u"Hue Bridge"_s;
    QTest::newRow("v1") << u"BSB001"_s << u"Hue Bridge (v1)"_s;
    QTest::newRow("v2") << u"BSB002"_s << u"Hue Bridge"_s;
    QTest::newRow("pro") << u"BSB003"_s << u"Hue Bridge Pro"_s;
    // A model that is not known is returned as its own name.
    QTest::newRow("lower case is not matched") << u"bsb003"_s << u"bsb003"_s;
}

void TestBridgeIdentity::modelName()
{
    QFETCH(QString, modelId);
    QFETCH(QString, name);
    BridgeInfo info = BridgeInfo::make("a", "n", "h");
    if (!modelId.isNull()) {
        info.modelId = modelId.toStdString();
    }
    QCOMPARE(QString::fromStdString(info.modelName()), name);
}

void TestBridgeIdentity::credentialsJSON()
{
    const BridgeCredentials both { .appKey = "k", .clientKey = "c" };
    // A missing client key is left out when written, and a null is read back as missing. The
    // application key has no such freedom: it must be there and be a string.
    const BridgeCredentials keyOnly { .appKey = "k", .clientKey = std::nullopt };
    QCOMPARE(both.json().compactString(), R"({"appKey":"k","clientKey":"c"})");
    QCOMPARE(BridgeCredentials::decode(both.json()), both);
    QCOMPARE(keyOnly.json().compactString(), R"({"appKey":"k"})");
    QCOMPARE(BridgeCredentials::decode(*JSONValue::parse(R"({"appKey":"k","clientKey":null})")), keyOnly);
    QVERIFY(!BridgeCredentials::decode(*JSONValue::parse(R"({"appKey":1})")));
    QVERIFY(!BridgeCredentials::decode(*JSONValue::parse(R"({"clientKey":"c"})")));
}

void TestBridgeIdentity::probeReadsTheBridgeAndItsCertificate()
{
    const QString host = u" "_s + hostOf(*m_bridge); // passed back exactly, blank included
    const auto probed = awaitTask(HueClient::probe(host));
    QVERIFY2(probed.value, qPrintable(pellanor::describeError(probed.error)));
    const BridgeInfo expected {
        .id = bridgeIDOf(*m_bridge).toStdString(),
        .name = "Hue Bridge Simulator",
        .host = host.toStdString(),
        .modelId = "BSB002",
        .swVersion = "1967054020",
        .apiVersion = "1.67.0",
        .certificateSHA256 = m_bridge->certificateSha256().toStdString(),
    };
    QCOMPARE(*probed.value, expected);
    // value(0) gives an empty request if none was logged, so the test then fails at the comparison
    // instead of stopping on a bad index.
    const auto request = m_bridge->simulator().requests().value(0);
    QCOMPARE(request.path, u"/api/config"_s);
    // Probing comes before pairing, when there is no key to send.
    QVERIFY(!request.hasHeader(u"hue-application-key"));
}

void TestBridgeIdentity::probeChecksTheCertificateName_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("another bridge") << u"ffffffffffffffff"_s << false;
    // A certificate without a name has nothing that could contradict the id, so it is accepted.
    QTest::newRow("no common name") << QString() << true;
    QTest::newRow("upper-case id") << u"001788FFFE5A1B2C"_s << true;
}

void TestBridgeIdentity::probeChecksTheCertificateName()
{
    QFETCH(QString, commonName);
    QFETCH(bool, accepted);
    // Swapped before the probe connects, so the probe meets the new certificate and its
    // fingerprint is the one compared below.
    QVERIFY(!m_bridge->simulator().presentNewCertificate(commonName.isNull() ? u""_s : commonName).isEmpty());
    const auto probed = awaitTask(HueClient::probe(hostOf(*m_bridge)));
    QVERIFY(probed.done);
    if (accepted) {
        QVERIFY(probed.value);
        QCOMPARE(QString::fromStdString(*probed.value->certificateSHA256), m_bridge->certificateSha256());
    } else {
        // The error carries the id the bridge reported, in upper case, and the name found in the
        // certificate, as it was written there.
        QCOMPARE(
            probed.errorAs<HueError>(), HueError(HueError::CertificateMismatch { bridgeIDOf(*m_bridge), commonName }));
    }
}

void TestBridgeIdentity::probeFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("description");
    QTest::newRow("unavailable") << int(BridgeSimulator::Failure::unavailable) << u"HTTP 503"_s;
    QTest::newRow("forbidden") << int(BridgeSimulator::Failure::forbidden) << u"HTTP 403"_s;
    QTest::newRow("not JSON") << int(BridgeSimulator::Failure::notJson)
                              << u"The bridge's public configuration could not be read."_s;
}

void TestBridgeIdentity::probeFailures()
{
    QFETCH(int, failure);
    QFETCH(QString, description);
    // Only one request is made to fail, so a probe that tried again would succeed and the test
    // would notice.
    m_bridge->simulator().failNextRequests(BridgeSimulator::Failure(failure), 1);
    const auto probed = awaitTask(HueClient::probe(hostOf(*m_bridge)));
    QVERIFY(probed.done);
    QCOMPARE(pellanor::describeError(probed.error), description);
}

void TestBridgeIdentity::pairingBeforeAndAfterTheLinkButton()
{
    const auto probed = awaitTask(HueClient::probe(hostOf(*m_bridge)));
    QVERIFY(probed.value);

    // Pairing has two layers of optional: the outer one says that the task ended without an error,
    // the inner one whether the bridge gave out a key. An unpressed button is therefore a normal
    // answer, with the inner one empty.
    const auto early = awaitTask(HueClient::pair(*probed.value, u"vantrelisk#test"_s));
    QVERIFY(early.done && early.value);
    QVERIFY(!early.value->has_value());

    m_bridge->simulator().pressLinkButton();
    const auto paired = awaitTask(HueClient::pair(*probed.value, u"vantrelisk#test"_s));
    QVERIFY(paired.value && paired.value->has_value());
    const BridgeCredentials &credentials = **paired.value;
    QVERIFY(m_bridge->simulator().isApplicationKeyValid(QString::fromStdString(credentials.appKey)));
    QVERIFY(credentials.clientKey && credentials.clientKey->size() == 32);

    const auto requests = m_bridge->simulator().requests();
    // One request for the probe and one for each attempt to pair, in that order; index 2 is the
    // successful one.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[1].method, u"POST"_s);
    QCOMPARE(requests[1].path, u"/api"_s);
    QCOMPARE(requests[2].body, QByteArray(R"({"devicetype":"vantrelisk#test","generateclientkey":true})"));
}

void TestBridgeIdentity::pairingSendsAtMostFortyCharacters()
{
    m_bridge->simulator().pressLinkButton();
    // The prefix has 11 characters and 39 more make 50. Cut to 40, the name sent keeps the prefix
    // and 29 of the n's.
    const QString fifty = u"vantrelisk#"_s + QString(39, u'n'); // 50 characters
    // Built by hand without a fingerprint, which pairing accepts as long as the id fits. As no
    // probe runs, the first logged request is the pairing itself.
    const BridgeInfo bridge
        = BridgeInfo::make(bridgeIDOf(*m_bridge).toStdString(), "n", hostOf(*m_bridge).toStdString());
    const auto paired = awaitTask(HueClient::pair(bridge, fifty));
    QVERIFY(paired.value && paired.value->has_value());
    QCOMPARE(m_bridge->simulator().requests().value(0).body,
        QByteArray(R"({"devicetype":")") + fifty.left(40).toUtf8() + QByteArray(R"(","generateclientkey":true})"));

    // Whole characters only: an emoji is never split.
    const QString emoji = QString(39, u'e') + u"\U0001F4A1\U0001F4A1"_s;
    // The name has 39 + 2 = 41 characters, of which 40 are sent: the e's and one emoji. That emoji
    // takes two UTF-16 units, so the simulator counts 41. Since it refuses the name, only the end
    // of the task is checked here and the request body tells the rest.
    QVERIFY(awaitTask(HueClient::pair(bridge, emoji)).done); // the simulator counts UTF-16 units and refuses it
    QCOMPARE(m_bridge->simulator().requests().value(1).body,
        QByteArray(R"({"devicetype":")") + (QString(39, u'e') + u"\U0001F4A1"_s).toUtf8()
            + QByteArray(R"(","generateclientkey":true})"));
}

void TestBridgeIdentity::pairingReportsOtherErrors()
{
    const BridgeInfo bridge
        = BridgeInfo::make(bridgeIDOf(*m_bridge).toStdString(), "n", hostOf(*m_bridge).toStdString());
    const auto outcome = awaitTask(HueClient::pair(bridge, QString())); // the bridge refuses an empty name
    const auto error = outcome.errorAs<HueError>();
    QVERIFY(error);
    // An error reported by the bridge itself comes through as V1 with its type and address,
    // whereas the unpressed button gives an empty result.
    QCOMPARE(error->as<HueError::V1>()->type, 7);
    QCOMPARE(error->as<HueError::V1>()->address, u"/"_s);

    m_bridge->simulator().failNextRequests(BridgeSimulator::Failure::notJson, 1);
    // When pairing, an unreadable answer surfaces as the JSON error itself.
    QVERIFY(awaitTask(HueClient::pair(bridge, u"x"_s)).errorAs<JSONCodingError>());
}

void TestBridgeIdentity::pairingReachesOnlyTheProbedBridge()
{
    BridgeInfo bridge = BridgeInfo::make(bridgeIDOf(*m_bridge).toStdString(), "n", hostOf(*m_bridge).toStdString());
    // As long as a real SHA-256 in hexadecimal, but not the simulator's, so only the value
    // differs.
    bridge.certificateSHA256 = std::string(64, 'a');
    // With the button pressed a request that got through would be granted a key, so a refusal can
    // only come from the client's own check.
    m_bridge->simulator().pressLinkButton();
    const auto outcome = awaitTask(HueClient::pair(bridge, u"x"_s));
    QVERIFY(outcome.errorAs<HueError>() && outcome.errorAs<HueError>()->is<HueError::CertificateChanged>());
    // The log is empty because the client gave up before sending any request, so the mismatched
    // bridge never saw the device name.
    QVERIFY(m_bridge->simulator().requests().isEmpty());

    // Without a stored fingerprint the certificate's name is still held against the id, and this
    // second check has to refuse on its own.
    bridge.certificateSHA256.reset();
    bridge.id = "FFFFFFFFFFFFFFFF"; // another bridge answers at this address
    QVERIFY(awaitTask(HueClient::pair(bridge, u"x"_s)).errorAs<HueError>()->is<HueError::CertificateMismatch>());
    QVERIFY(m_bridge->simulator().requests().isEmpty());
}

VRK_TEST_GUILESS_MAIN(TestBridgeIdentity)
#include "TestBridgeIdentity.moc"
