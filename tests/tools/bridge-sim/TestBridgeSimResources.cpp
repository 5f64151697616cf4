/*
 * Checks how the simulator reads, changes, creates and deletes resources, and which requests and
 * start options it refuses. Expected answers are built from the seed state file, read from disk by
 * the helpers below, and so do not depend on what the simulator holds in memory. Each test gets
 * its own simulator and key from init(), and rejected requests are followed by a comparison of the
 * whole state with the seed. The last tests leave that simulator aside and start their own, one
 * from the home fixture and others from options that must fail.
 */
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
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

const QString resourcesSofaLamp = u"0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13"_s;
const QString resourcesRelaxScene = u"7c5a3e1f-9b8d-4f2a-b6e4-8d0c2a4f6e83"_s;
// Anchored at both ends and limited to lower case, so an id with anything around the UUID does not
// match.
const QRegularExpression uuidForm(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);

// Gives the data array of a state file. An unreadable file, invalid JSON or a missing array all
// end as an empty array, so a wrong path shows up as a failed comparison and not as an error of
// its own.
QJsonArray resourcesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(u"data"_s).toArray();
}

// Reads the file again on each call, so a caller may change the returned array without affecting
// later comparisons.
QJsonArray seed()
{
    return resourcesOf(BridgeSimulator::seedStateFile());
}

// Keeps the file's order, which matters because QJsonArray comparisons depend on order.
QJsonArray seedWhere(const std::function<bool(const QJsonObject &)> &keep)
{
    QJsonArray result;
    for (const QJsonValue &resource : seed()) {
        if (keep(resource.toObject())) {
            result.append(resource);
        }
    }
    return result;
}

// An unknown id gives an empty object, which then fails to match any real answer.
QJsonObject seedResource(const QString &id)
{
    const QJsonArray found = seedWhere([&id](const QJsonObject &r) { return r.value(u"id"_s).toString() == id; });
    return found.isEmpty() ? QJsonObject() : found.first().toObject();
}

// Builds the envelope that /clip/v2 answers share. Both arrays are present in every case: success
// leaves errors empty, and a refusal has empty data and one description. Tests compare whole
// objects with it, so an additional member in an answer fails them too.
QJsonObject bridgeAnswer(const QJsonArray &data, const QString &error = {})
{
    QJsonArray errors;
    if (!error.isEmpty()) {
        errors.append(QJsonObject { { u"description"_s, error } });
    }
    return QJsonObject { { u"data"_s, data }, { u"errors"_s, errors } };
}

// Writes are answered with a pointer to the resource, its id and type, and not with its content.
QJsonObject reference(const QString &id, const QString &type)
{
    return bridgeAnswer(QJsonArray { QJsonObject { { u"rid"_s, id }, { u"rtype"_s, type } } });
}

// An answer without data gives an empty string here, as each step of the chain yields an empty
// value when its member is absent.
QString firstRid(const Answer &answer)
{
    return answer.object().value(u"data"_s).toArray().at(0).toObject().value(u"rid"_s).toString();
}

BridgeSimulator::Options seedOptions()
{
    BridgeSimulator::Options options;
    options.stateFile = BridgeSimulator::seedStateFile();
    return options;
}

}

class TestBridgeSimResources final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsResources_data();
    void readsResources();
    void refusesRequestsWithoutValidKey_data();
    void refusesRequestsWithoutValidKey();
    void answersBadRequestsWithBridgeErrors_data();
    void answersBadRequestsWithBridgeErrors();
    void putMergesBodyIntoResource();
    void postCreatesResourceWithNewId();
    void deleteRemovesResource();

    void startsFromHomeFixture();
    void refusesUnusableStart_data();
    void refusesUnusableStart();

private:
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimResources::init()
{
    // Uses the seed file and not the default state, because the expected values below come from
    // the seed.
    m_bridge = std::make_unique<SimulatorFixture>(seedOptions());
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    // The plain handling of each method; what a bridge does after a write has tests of its own.
    m_bridge->simulator().consequences().setEnabled(false);
    // Pairing needs a started simulator. The key is fetched anew for each test, so a test that
    // revokes it does not disturb the others.
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimResources::cleanup()
{
    // The client was made from the fixture and goes first. Events still queued by either are
    // delivered before the next test begins.
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestBridgeSimResources::readsResources_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonArray>("expected");
    QTest::newRow("every resource, in the state's order") << u"/clip/v2/resource"_s << seed();
    QTest::newRow("one type") << u"/clip/v2/resource/grouped_light"_s
                              << seedWhere([](const QJsonObject &r) { return r[u"type"_s] == u"grouped_light"_s; });
    QTest::newRow("one resource") << u"/clip/v2/resource/light/"_s + resourcesSofaLamp
                                  << QJsonArray { seedResource(resourcesSofaLamp) };
    // A known type without any resource is answered with 200 and an empty list. A type the
    // simulator does not know gets 404, as the rows for bad requests show.
    QTest::newRow("a bridge type the home lacks") << u"/clip/v2/resource/motion"_s << QJsonArray {};
}

void TestBridgeSimResources::readsResources()
{
    QFETCH(QString, path);
    QFETCH(QJsonArray, expected);
    const Answer answer = m_client->request("GET", path, {}, m_key);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.headers.value("content-type"), QByteArray("application/json"));
    // Compares the complete envelope, so it also proves that the errors array is empty.
    QCOMPARE(answer.object(), bridgeAnswer(expected));
}

// The rows cover reading, writing, deleting and the event stream, since each of these paths has to
// check the key.
void TestBridgeSimResources::refusesRequestsWithoutValidKey_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key"); // "valid" names the paired key
    QTest::addColumn<bool>("revoke");
    QTest::newRow("no key") << QByteArray("GET") << u"/clip/v2/resource"_s << QString() << false;
    // This key has the usual 40 characters, so it is turned down for being unknown and not for its
    // form.
    QTest::newRow("unknown key") << QByteArray("PUT") << u"/clip/v2/resource/light/"_s + resourcesSofaLamp
                                 << u"0123456789abcdef0123456789abcdef01234567"_s << false;
    QTest::newRow("revoked key") << QByteArray("DELETE") << u"/clip/v2/resource/light/"_s + resourcesSofaLamp
                                 << u"valid"_s << true;
    QTest::newRow("revoked key, event stream") << QByteArray("GET") << u"/eventstream/clip/v2"_s << u"valid"_s << true;
}

void TestBridgeSimResources::refusesRequestsWithoutValidKey()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(bool, revoke);
    // The rows are built before init() has paired, so they cannot contain the real key and carry a
    // placeholder that is exchanged here.
    if (key == u"valid"_s) {
        key = m_key;
    }
    if (revoke) {
        // The key was valid until this moment, which shows that it is checked on each request and
        // that an earlier pairing is not enough.
        QVERIFY(m_bridge->simulator().revokeApplicationKey(m_key));
    }
    const Answer answer = m_client->request(method, path, R"({"on":{"on":false}})", key);
    QCOMPARE(answer.status, 403);
    QCOMPARE(answer.object(), bridgeAnswer({}, u"unauthorized user"_s));
    // The write and delete rows would have altered the lamp had they been carried out before the
    // key was checked.
    QCOMPARE(m_bridge->simulator().resources(), seed());
}

void TestBridgeSimResources::answersBadRequestsWithBridgeErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");
    const QString lamp = u"/clip/v2/resource/light/"_s + resourcesSofaLamp;
    QTest::newRow("unknown id") << QByteArray("GET") << u"/clip/v2/resource/light/nope"_s << QByteArray() << 404
                                << u"Not Found"_s;
    // The lamp exists, but not as a room. A lookup by id alone would find it and wrongly answer
    // 200.
    QTest::newRow("id of another type") << QByteArray("GET") << u"/clip/v2/resource/room/"_s + resourcesSofaLamp
                                        << QByteArray() << 404 << u"Not Found"_s;
    QTest::newRow("unknown type") << QByteArray("GET") << u"/clip/v2/resource/lamp"_s << QByteArray() << 404
                                  << u"Not Found"_s;
    QTest::newRow("put to unknown id") << QByteArray("PUT") << u"/clip/v2/resource/light/nope"_s
                                       << QByteArray(R"({"on":{"on":false}})") << 404 << u"Not Found"_s;
    QTest::newRow("delete of unknown id")
        << QByteArray("DELETE") << u"/clip/v2/resource/scene/nope"_s << QByteArray() << 404 << u"Not Found"_s;
    // Broken JSON, an array and an empty body share one error, because a write needs a JSON
    // object.
    QTest::newRow("put, body not JSON") << QByteArray("PUT") << lamp << QByteArray(R"({"on":)") << 400
                                        << u"Body contains invalid JSON"_s;
    QTest::newRow("put, body an array") << QByteArray("PUT") << lamp << QByteArray("[]") << 400
                                        << u"Body contains invalid JSON"_s;
    QTest::newRow("put, no body") << QByteArray("PUT") << lamp << QByteArray() << 400
                                  << u"Body contains invalid JSON"_s;
    QTest::newRow("post, body not JSON") << QByteArray("POST") << u"/clip/v2/resource/zone"_s << QByteArray("zone")
                                         << 400 << u"Body contains invalid JSON"_s;
    // The bodies in these two rows are valid JSON objects, so the 405 can only come from using the
    // method on that kind of path: PUT needs an id and POST must not have one.
    QTest::newRow("put without id") << QByteArray("PUT") << u"/clip/v2/resource/light"_s
                                    << QByteArray(R"({"on":{"on":false}})") << 405 << u"method not allowed"_s;
    QTest::newRow("post to an id") << QByteArray("POST") << lamp << QByteArray(R"({"on":{"on":false}})") << 405
                                   << u"method not allowed"_s;
}

void TestBridgeSimResources::answersBadRequestsWithBridgeErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, description);
    const Answer answer = m_client->request(method, path, body, m_key);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.object(), bridgeAnswer({}, description));
    // A refused request must leave no partial change behind, so the full state is compared with
    // the seed.
    QCOMPARE(m_bridge->simulator().resources(), seed());
}

// Sends a body that mixes real changes with members the simulator must not take over, then reads
// the lamp back and compares it as a whole.
void TestBridgeSimResources::putMergesBodyIntoResource()
{
    const QString path = u"/clip/v2/resource/light/"_s + resourcesSofaLamp;
    // The id and type in the body try to turn the lamp into another resource. The lamp has to keep
    // both, or it could no longer be found under its path.
    const QByteArray body = R"({"dimming":{"brightness":25.5},"on":{"on":false},"id":"other","type":"room",
                               "dynamics":{"duration":400}})";
    const Answer put = m_client->request("PUT", path, body, m_key);
    QCOMPARE(put.status, 200);
    QCOMPARE(put.object(), reference(resourcesSofaLamp, u"light"_s));

    QJsonObject expected = seedResource(resourcesSofaLamp);
    expected[u"on"_s] = QJsonObject { { u"on"_s, false } };
    // Nested objects are merged and not replaced: the body gives a brightness of 25.5 only, and
    // the minimum level of 0.2 from the seed stays beside it.
    expected[u"dimming"_s] = QJsonObject { { u"brightness"_s, 25.5 }, { u"min_dim_level"_s, 0.2 } };
    // A transition's duration is not kept, as on a bridge.
    QCOMPARE(m_client->request("GET", path, {}, m_key).object(), bridgeAnswer(QJsonArray { expected }));
}

void TestBridgeSimResources::postCreatesResourceWithNewId()
{
    const QJsonObject zone {
        { u"metadata"_s, QJsonObject { { u"name"_s, u"Upstairs"_s }, { u"archetype"_s, u"home"_s } } },
        { u"children"_s, QJsonArray { QJsonObject { { u"rid"_s, resourcesSofaLamp }, { u"rtype"_s, u"light"_s } } } },
    };
    const QByteArray body = QJsonDocument(zone).toJson();
    const Answer first = m_client->request("POST", u"/clip/v2/resource/zone"_s, body, m_key);
    // The same body is posted twice to show that a POST creates a new resource each time and does
    // not look for an equal one.
    const Answer second = m_client->request("POST", u"/clip/v2/resource/zone"_s, body, m_key);
    QCOMPARE(first.status, 200);
    const QString id = firstRid(first);
    // The id is made by the simulator, so its form is all that can be predicted. It is passed on
    // to the later checks.
    QVERIFY2(uuidForm.match(id).hasMatch(), qPrintable(id));
    QCOMPARE(first.object(), reference(id, u"zone"_s));
    QVERIFY(firstRid(second) != id);

    // What should be stored is the posted object plus the two members the simulator fills in.
    QJsonObject stored = zone;
    stored[u"id"_s] = id;
    stored[u"type"_s] = u"zone"_s;
    QJsonObject got = m_client->request("GET", u"/clip/v2/resource/zone/"_s + id, {}, m_key).object();
    // A new zone comes with its own grouped light.
    QJsonObject item = got[u"data"_s].toArray().at(0).toObject();
    // Taking the services out of the item lets everything else be compared exactly with what was
    // posted. The grouped light's id is new each time and cannot be predicted, so only the number
    // of services and the type are checked.
    const QJsonArray services = item.take(u"services"_s).toArray();
    QCOMPARE(services.size(), 1);
    QCOMPARE(services.at(0).toObject().value(u"rtype"_s).toString(), u"grouped_light"_s);
    got[u"data"_s] = QJsonArray { item };
    QCOMPARE(got, bridgeAnswer(QJsonArray { stored }));
}

void TestBridgeSimResources::deleteRemovesResource()
{
    const QString path = u"/clip/v2/resource/scene/"_s + resourcesRelaxScene;
    const Answer deleted = m_client->request("DELETE", path, {}, m_key);
    QCOMPARE(deleted.status, 200);
    QCOMPARE(deleted.object(), reference(resourcesRelaxScene, u"scene"_s));
    QCOMPARE(m_client->request("GET", path, {}, m_key).status, 404);
    // The seed has no other scene, so once this one is deleted its type lists nothing. The list is
    // still a normal answer, while the deleted id itself gives 404.
    QCOMPARE(m_client->request("GET", u"/clip/v2/resource/scene"_s, {}, m_key).object(), bridgeAnswer({}));
}

// Uses a fixture built without options in place of the one from init(), to check that the default
// state file is the home fixture and that it is served in full and in the file's order.
void TestBridgeSimResources::startsFromHomeFixture()
{
    const QString home = QStringLiteral(VRK_FIXTURES_DIR) + u"/home.json"_s;
    if (!QFileInfo::exists(home)) {
        QSKIP("the shared home fixture is not there yet");
    }
    QCOMPARE(BridgeSimulator::defaultStateFile(), home);
    SimulatorFixture bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.errorString()));
    Client client(bridge);
    const Answer answer = client.request("GET", u"/clip/v2/resource"_s, {}, bridge.pair().username);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.object().value(u"data"_s).toArray(), resourcesOf(home));
}

void TestBridgeSimResources::refusesUnusableStart_data()
{
    QTest::addColumn<QByteArray>("state"); // written to a file; empty: no file at all
    QTest::addColumn<QString>("bridgeId");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    // A valid state with a single light. Rows that use it can fail only because of their bridge id
    // or address.
    const QByteArray lamp = R"({"data":[{"id":"a","type":"light"}]})";
    QTest::newRow("missing state file") << QByteArray() << QString() << u"127.0.0.1"_s << u"cannot read"_s;
    QTest::newRow("state not JSON") << QByteArray("{") << QString() << u"127.0.0.1"_s << u"not JSON"_s;
    // Resources are counted from zero in the message, so the first one is number 0.
    QTest::newRow("resource without id") << QByteArray(R"({"data":[{"type":"light"}]})") << QString() << u"127.0.0.1"_s
                                         << u"resource 0"_s;
    // The state here is a bare array without the data member around it. The expected error is
    // about the repeated id, so this form is read as a state too, and ids must be unique across
    // types.
    QTest::newRow("id twice") << QByteArray(R"([{"id":"a","type":"light"},{"id":"a","type":"room"}])") << QString()
                              << u"127.0.0.1"_s << u"repeats the id a"_s;
    // The id has the right length of 16, but its last character, z, is not a hexadecimal digit.
    QTest::newRow("bridge id not hex") << lamp << u"001788fffe5a1b2z"_s << u"127.0.0.1"_s << u"16 hexadecimal"_s;
    // This address would make the simulator reachable through every network interface, so it is
    // refused just like a LAN address.
    QTest::newRow("any address") << lamp << QString() << u"0.0.0.0"_s << u"loopback only"_s;
    QTest::newRow("a LAN address") << lamp << QString() << u"192.168.1.20"_s << u"loopback only"_s;
}

// Works on a BridgeSimulator directly, since the failed start and its error text are what is being
// tested. Each row must fail in start(), explain itself and leave nothing listening.
void TestBridgeSimResources::refusesUnusableStart()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, bridgeId);
    QFETCH(QString, address);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BridgeSimulator::Options options;
    options.stateFile = dir.filePath(u"state.json"_s);
    options.bridgeId = bridgeId;
    options.address = QHostAddress(address);
    if (!state.isEmpty()) {
        // The file object lives only in this block. Leaving the block closes it and writes out its
        // buffer, so the simulator reads the complete text afterwards.
        QFile file(options.stateFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(state);
    }
    BridgeSimulator simulator(options);
    QVERIFY(!simulator.start());
    // Only a fragment of the message is required, and the full text is printed if it does not
    // match.
    QVERIFY2(simulator.errorString().contains(error), qPrintable(simulator.errorString()));
    QVERIFY(!simulator.isListening());
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimResources)
#include "TestBridgeSimResources.moc"
