/*
 * Checks the bridge's older interface under /api and the application id from /auth/v1. Each test
 * talks HTTP to a new simulated bridge whose clock is m_now, so time moves when a test adds to it
 * and not by waiting. Pairing needs the link button pressed shortly before and yields a key, which
 * then goes into the path for /api and separately with the request for the other calls. On /api,
 * errors arrive as a JSON array with status 200, so tests compare the body and not just the
 * status.
 */
#include <memory>

#include <QRegularExpression>
#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "tools/bridge-sim/SimHttp.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Answer;
using bridgesimtest::Client;

namespace
{

// Builds the full answer to a failed request: an array with one "error" object. Tests compare it
// as a whole, so type, address and wording must all match.
QJsonArray olderError(int type, const QString &address, const QString &description)
{
    return QJsonArray { QJsonObject { { u"error"_s,
        QJsonObject { { u"type"_s, type }, { u"address"_s, address }, { u"description"_s, description } } } } };
}

// What the bridge tells anyone, with or without a key. It is compared as a whole, so an additional
// member in the answer fails the test. The bridge id is the MAC address with FFFE in the middle:
// 001788, FFFE, 5A1B2C.
const QJsonObject publicFacts {
    { u"name"_s, u"Hue Bridge Simulator"_s },
    { u"datastoreversion"_s, u"163"_s },
    { u"swversion"_s, u"1967054020"_s },
    { u"apiversion"_s, u"1.67.0"_s },
    { u"mac"_s, u"00:17:88:5a:1b:2c"_s },
    { u"bridgeid"_s, u"001788FFFE5A1B2C"_s },
    { u"factorynew"_s, false },
    { u"replacesbridgeid"_s, QJsonValue::Null },
    { u"modelid"_s, u"BSB002"_s },
    { u"starterkitid"_s, u""_s },
};

}

// Pairing, the public and full configuration, and the application id.
class TestBridgeSimOlderInterface final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tellsPublicFactsWithoutKey();
    void pairsOnlyWhileLinkButtonIsOpen();
    void pairsWithoutClientKeyUnlessAsked();
    void refusesBadPairingBodies_data();
    void refusesBadPairingBodies();
    void givesFullConfigToKeyHolders();
    void answersOtherPathsWithOlderErrors_data();
    void answersOtherPathsWithOlderErrors();
    void answersApplicationId();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    // The bridge's time in milliseconds. init() does not reset it, so tests may rely on
    // differences but not on the value itself.
    qint64 m_now = 1'000'000;
};

void TestBridgeSimOlderInterface::init()
{
    BridgeSimulator::Options options;
    options.stateFile = BridgeSimulator::seedStateFile();
    m_bridge = std::make_unique<SimulatorFixture>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    // The bridge calls this whenever it needs the time, so a change to m_now takes effect at once.
    // Capturing this is fine because cleanup() destroys the bridge while the test object still
    // exists.
    m_bridge->simulator().setClock([this] { return m_now; });
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimOlderInterface::cleanup()
{
    // The client was built from the bridge and therefore goes first; leftover posted events are
    // drained before the next bridge starts.
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeSimOlderInterface::tellsPublicFactsWithoutKey()
{
    const Answer answer = m_client->request("GET", u"/api/config"_s);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.object(), publicFacts);
}

// Tries to pair before the button is pressed, 1 ms before it closes and at the moment it closes.
// The same body is sent each time, so the button alone decides.
void TestBridgeSimOlderInterface::pairsOnlyWhileLinkButtonIsOpen()
{
    const QByteArray body = R"({"devicetype":"vantrelisk#Ada's desk","generateclientkey":true})";
    const QJsonArray notPressed = olderError(101, u""_s, u"link button not pressed"_s);
    QCOMPARE(m_client->request("POST", u"/api"_s, body).array(), notPressed);

    m_bridge->simulator().pressLinkButton();
    // 29 999 ms after the press the button still counts as pressed; adding 1 ms further down makes
    // it exactly 30 000, and pairing is refused again.
    m_now += 29'999;
    const Answer paired = m_client->request("POST", u"/api"_s, body);
    QCOMPARE(paired.status, 200);
    const QJsonObject success = paired.array().at(0).toObject().value(u"success"_s).toObject();
    // keys() returns the names sorted, which is why clientkey comes before username.
    QCOMPARE(success.keys(), (QStringList { u"clientkey"_s, u"username"_s }));
    QVERIFY2(QRegularExpression(u"^[A-Za-z0-9-]{40}$"_s).match(success.value(u"username"_s).toString()).hasMatch(),
        "an application key is 40 characters");
    // 32 upper-case hexadecimal digits, that is 16 bytes.
    QVERIFY(QRegularExpression(u"^[0-9A-F]{32}$"_s).match(success.value(u"clientkey"_s).toString()).hasMatch());
    // Uses the new key at once on the newer interface, to show that pairing here opens that one
    // too.
    const Answer resources
        = m_client->request("GET", u"/clip/v2/resource/bridge"_s, {}, success.value(u"username"_s).toString());
    QCOMPARE(resources.status, 200);

    // The button stays open for 30 s, as on the bridge; a second application may pair meanwhile.
    const Answer again = m_client->request("POST", u"/api"_s, body);
    // The same device type pairs a second time but must get a key of its own, not the earlier one
    // again.
    QVERIFY(again.array().at(0).toObject().value(u"success"_s).toObject().value(u"username"_s)
        != success.value(u"username"_s));
    m_now += 1;
    QCOMPARE(m_client->request("POST", u"/api"_s, body).array(), notPressed);
}

// Without generateclientkey in the body, the answer must hold the username and nothing else.
void TestBridgeSimOlderInterface::pairsWithoutClientKeyUnlessAsked()
{
    m_bridge->simulator().pressLinkButton();
    const Answer answer = m_client->request("POST", u"/api"_s, R"({"devicetype":"vantrelisk#desk"})");
    QCOMPARE(answer.array().at(0).toObject().value(u"success"_s).toObject().keys(), QStringList { u"username"_s });
}

void TestBridgeSimOlderInterface::refusesBadPairingBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonArray>("expected");
    // Shared by four rows: bodies that are valid JSON but not an object, lack the device type, or
    // have a member of the wrong type.
    const QJsonArray missing = olderError(5, u"/"_s, u"invalid/missing parameters in body"_s);
    QTest::newRow("not JSON") << QByteArray("devicetype=x") << olderError(2, u"/"_s, u"body contains invalid JSON"_s);
    QTest::newRow("an array") << QByteArray(R"(["vantrelisk#desk"])") << missing;
    QTest::newRow("no device type") << QByteArray(R"({"generateclientkey":true})") << missing;
    QTest::newRow("device type a number") << QByteArray(R"({"devicetype":7})") << missing;
    QTest::newRow("client key flag a string")
        << QByteArray(R"({"devicetype":"a#b","generateclientkey":"yes"})") << missing;
    // "vantrelisk#" has 11 characters, and 30 more make 41. The refusal must quote the complete
    // value in its description.
    const QString longName = u"vantrelisk#"_s + QString(30, u'x'); // 41 characters
    QTest::newRow("device type of 41 characters")
        << QByteArray(R"({"devicetype":")" + longName.toUtf8() + R"("})")
        << olderError(7, u"/devicetype"_s, u"invalid value, "_s + longName + u", for parameter, devicetype"_s);
}

// Sends the bad body, then pairs properly and reads the whitelist, to show that the refused
// request left no entry behind.
void TestBridgeSimOlderInterface::refusesBadPairingBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonArray, expected);
    m_bridge->simulator().pressLinkButton(); // so that only the body can be at fault
    const Answer answer = m_client->request("POST", u"/api"_s, body);
    // A refusal still has status 200; the error is in the body.
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.array(), expected);

    const QString key = m_bridge->pair().username;
    const QJsonObject whitelist
        = m_client->request("GET", u"/api/"_s + key + u"/config"_s).object().value(u"whitelist"_s).toObject();
    // Only the pairing that succeeded added a key beside the fixture's two other applications.
    QStringList keys { key, u"3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e"_s, u"9f8e7d6c5b4a39281706f5e4d3c2b1a0"_s };
    // keys() returns sorted names, and the new key's place among them is not known beforehand, so
    // the expected list is sorted too.
    keys.sort();
    QCOMPARE(whitelist.keys(), keys);
}

// Reads the configuration with a valid key: it must contain the public facts unchanged and add
// details such as the whitelist.
void TestBridgeSimOlderInterface::givesFullConfigToKeyHolders()
{
    const Credentials credentials = m_bridge->pair(u"vantrelisk#desk"_s);
    // Pressed so that linkbutton has to be true in the configuration below.
    m_bridge->simulator().pressLinkButton();
    const QJsonObject config = m_client->request("GET", u"/api/"_s + credentials.username + u"/config"_s).object();
    for (auto it = publicFacts.begin(); it != publicFacts.end(); ++it) {
        QCOMPARE(config.value(it.key()), it.value());
    }
    QCOMPARE(config.value(u"linkbutton"_s), QJsonValue(true));
    QCOMPARE(config.value(u"timezone"_s), QJsonValue(u"Europe/London"_s));
    QCOMPARE(config.value(u"ipaddress"_s), QJsonValue(u"127.0.0.1"_s));
    // The whitelist is keyed by username, and the entry's name is the device type given when
    // pairing.
    const QJsonObject entry = config.value(u"whitelist"_s).toObject().value(credentials.username).toObject();
    QCOMPARE(entry.value(u"name"_s), QJsonValue(u"vantrelisk#desk"_s));
    // Date and time to the second, without a zone suffix.
    QVERIFY(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"_s)
                .match(entry.value(u"create date"_s).toString())
                .hasMatch());

    // With a key it does not know, the bridge still answers "config", with the public facts only.
    QCOMPARE(m_client->request("GET", u"/api/unknown-key/config"_s).object(), publicFacts);
}

void TestBridgeSimOlderInterface::answersOtherPathsWithOlderErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // "KEY" stands for a valid key
    QTest::addColumn<QJsonArray>("expected");
    // The address in an error leaves out "/api" and the key, so /api/unknown-key/lights becomes
    // "/lights". With nothing after the key, as in the next row, it is "/".
    QTest::newRow("unknown key") << QByteArray("GET") << u"/api/unknown-key/lights"_s
                                 << olderError(1, u"/lights"_s, u"unauthorized user"_s);
    QTest::newRow("unknown key, whole state")
        << QByteArray("GET") << u"/api/unknown-key"_s << olderError(1, u"/"_s, u"unauthorized user"_s);
    QTest::newRow("no such light") << QByteArray("GET") << u"/api/KEY/lights/99"_s
                                   << olderError(3, u"/lights/99"_s, u"resource, /lights/99, not available"_s);
    QTest::newRow("config takes no POST")
        << QByteArray("POST") << u"/api/KEY/config"_s
        << olderError(4, u"/config"_s, u"method, POST, not available for resource, /config"_s);
    // This path has no key, yet the expected error is about the method and not about an
    // unauthorized user.
    QTest::newRow("pairing is a POST") << QByteArray("GET") << u"/api"_s
                                       << olderError(4, u"/"_s, u"method, GET, not available for resource, /"_s);
}

void TestBridgeSimOlderInterface::answersOtherPathsWithOlderErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QJsonArray, expected);
    // The key can be filled in only here: Qt Test builds the rows before init() has started a
    // bridge, so no key exists at that point.
    path.replace(u"KEY"_s, m_bridge->pair().username);
    const Answer answer
        = m_client->request(method, path, method == "PUT" ? QByteArray(R"({"name":"x"})") : QByteArray());
    // These errors, too, come with status 200, unlike the 403 that /auth/v1 gives in the next
    // test.
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.array(), expected);
}

// The id is sent in a response header. It must be stable for one key, differ between keys, and be
// absent without a key.
void TestBridgeSimOlderInterface::answersApplicationId()
{
    const QString key = m_bridge->pair().username;
    const Answer first = m_client->request("GET", u"/auth/v1"_s, {}, key);
    QCOMPARE(first.status, 200);
    const QString id = QString::fromLatin1(first.headers.value("hue-application-id"));
    QVERIFY2(
        QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s).match(id).hasMatch(),
        qPrintable(id));
    // A second request with the same key must return the same id, so it cannot be made up anew for
    // each request.
    QCOMPARE(
        QString::fromLatin1(m_client->request("GET", u"/auth/v1"_s, {}, key).headers.value("hue-application-id")), id);
    // Pairs again inline to get a second key, standing for another application.
    const Answer other = m_client->request("GET", u"/auth/v1"_s, {}, m_bridge->pair().username);
    QVERIFY(!other.headers.value("hue-application-id").isEmpty());
    QVERIFY(QString::fromLatin1(other.headers.value("hue-application-id")) != id);

    // No key at all and an unknown key are both answered with 403.
    const Answer without = m_client->request("GET", u"/auth/v1"_s);
    QCOMPARE(without.status, 403);
    QVERIFY(!without.headers.contains("hue-application-id"));
    QCOMPARE(m_client->request("GET", u"/auth/v1"_s, {}, u"unknown-key"_s).status, 403);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimOlderInterface)
#include "TestBridgeSimOlderInterface.moc"
