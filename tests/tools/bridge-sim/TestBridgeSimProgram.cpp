/*
 * Starts the built bridge-sim executable as a child process and checks it purely through its
 * pipes, exit code and two local ports. launch() reads the first JSON line from standard output
 * into the shared ready object, and control() and bridge() take their port numbers from it, so
 * neither is of use before a launch has succeeded. The same object holds the certificate digest
 * that the TLS handlers connected in init() compare with, so a test changes which certificate is
 * accepted by changing that object. cleanup() ends a process that is still running and clears the
 * object, which gives the next test function or data row a fresh program.
 */
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTest>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"
#include "tools/bridge-sim/SimHttp.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk::sim;
using bridgesimtest::Answer;
using bridgesimtest::finish;

// The bridge-sim program, driven from outside as a person or a script would: its ready line, its HTTPS port and
// its control port.
class TestBridgeSimProgram final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void printsReadyLineAndServesBridge();
    void controlPortDrivesSimulator();
    void controlPortRefusesBadCommands_data();
    void controlPortRefusesBadCommands();
    void enterPressesLinkButton();
    void quitCommandEndsProgram();
    void refusesBadArguments_data();
    void refusesBadArguments();

private:
    bool launch(const QStringList &arguments);
    QJsonObject control(const QJsonObject &command, int *status = nullptr);
    Answer bridge(const QByteArray &method, const QString &path, const QByteArray &body = {}, const QString &key = {});

    // One QProcess object serves every test function in turn, so a run must have ended before the
    // next start; cleanup() sees to that.
    QProcess m_process;
    // The parsed ready line of the current run. It is empty until launch() fills it and again
    // after cleanup(). Its digest entry may be replaced while a test runs.
    QJsonObject m_ready;
    // Kept for the whole test case rather than rebuilt for each test. It is a pointer so that
    // cleanupTestCase() can destroy it before it waits for the network threads.
    std::unique_ptr<QNetworkAccessManager> m_manager = std::make_unique<QNetworkAccessManager>();
};

// Returns true only once a whole line has arrived and parsed to a JSON object with content. A
// program that starts but prints something else first therefore counts as a failed launch, not as
// one with default ports.
bool TestBridgeSimProgram::launch(const QStringList &arguments)
{
    m_process.start(QStringLiteral(BRIDGE_SIM_PROGRAM), arguments);
    if (!m_process.waitForStarted(10'000)) {
        return false;
    }
    QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
    // Output can arrive in pieces, so a read signal does not mean that the line is complete; the
    // loop waits until a newline is buffered. The ten seconds apply to each wait for more output,
    // not to the launch as a whole.
    while (!m_process.canReadLine()) {
        if (!output.wait(10'000)) {
            return false;
        }
    }
    // Text that is not a JSON object yields an empty object here, which the return below turns
    // into failure.
    m_ready = QJsonDocument::fromJson(m_process.readLine()).object();
    return !m_ready.isEmpty();
}

// Runs before every test function and every data row, when no program has been launched yet. The
// handlers can still be connected here because they look up the digest when a handshake happens,
// not when they are connected.
void TestBridgeSimProgram::init()
{
    // Only the certificate the program announced is accepted. A connection that once ignored its errors ignores
    // them again when it reconnects, so every handshake is checked as well.
    auto announced = [this](QNetworkReply *reply) {
        // The captured pointer means the current ready object is read on each call. That is how a
        // test can move trust to a new certificate without reconnecting anything.
        return sha256Hex(reply->sslConfiguration().peerCertificate())
            == m_ready.value(u"certificateSha256"_s).toString();
    };
    // Errors are ignored only for a matching digest. For another certificate the handler does
    // nothing, and the request then fails with the TLS error as usual.
    connect(m_manager.get(), &QNetworkAccessManager::sslErrors, this, [announced](QNetworkReply *reply) {
        if (announced(reply)) {
            reply->ignoreSslErrors();
        }
    });
    // This signal comes after the handshake and before the request's data is exchanged, so an
    // abort here stops a connection whose certificate does not match before anything is sent over
    // it.
    connect(m_manager.get(), &QNetworkAccessManager::encrypted, this, [announced](QNetworkReply *reply) {
        if (!announced(reply)) {
            reply->abort();
        }
    });
}

void TestBridgeSimProgram::cleanup()
{
    // Tests that saw the program exit skip this. The others leave it running, and it must be gone
    // before the next start(), since a QProcess refuses to start while its previous program runs.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    // init() connects both handlers again for each test. Without this they would pile up on the
    // shared manager, one more pair for every test function and data row.
    m_manager->disconnect(this);
    m_ready = {};
    testsupport::drainPostedEvents();
}

void TestBridgeSimProgram::cleanupTestCase()
{
    // The manager has to go first: the wait below is for network threads to end, and a living
    // manager can keep its own thread running.
    m_manager.reset();
    QTRY_VERIFY(!vantrelisk::sim::networkThreadsRunning()); // its OpenSSL state is freed as its thread ends
}

// Posts one JSON command over plain HTTP to the loopback control port and returns the answer's
// object. The status is written only when the caller passes a pointer, so tests that care just
// about the body can leave it out.
QJsonObject TestBridgeSimProgram::control(const QJsonObject &command, int *status)
{
    QNetworkRequest request(QUrl(u"http://127.0.0.1:"_s + QString::number(m_ready.value(u"controlPort"_s).toInt())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const Answer answer = finish(m_manager->post(request, QJsonDocument(command).toJson()));
    if (status) {
        *status = answer.status;
    }
    return answer.object();
}

// Sends any method to the simulated bridge over HTTPS. The path follows the port number directly,
// so it has to begin with a slash. An empty key leaves the key header out altogether instead of
// sending it blank.
Answer TestBridgeSimProgram::bridge(
    const QByteArray &method, const QString &path, const QByteArray &body, const QString &key)
{
    QNetworkRequest request(QUrl(u"https://127.0.0.1:"_s + QString::number(m_ready.value(u"port"_s).toInt()) + path));
    if (!key.isEmpty()) {
        request.setRawHeader("hue-application-key", key.toUtf8());
    }
    return finish(m_manager->sendCustomRequest(request, method, body));
}

void TestBridgeSimProgram::printsReadyLineAndServesBridge()
{
    QVERIFY(launch({ u"--state"_s, BridgeSimulator::seedStateFile(), u"--bridge-id"_s, u"ECB5FAFFFE0A1B2C"_s }));
    // The id was given in upper case. The ready line prints it in lower case, while the bridge's
    // own config answer below gives it in upper case.
    QCOMPARE(m_ready.value(u"bridgeId"_s).toString(), u"ecb5fafffe0a1b2c"_s);
    QCOMPARE(m_ready.value(u"address"_s).toString(), u"127.0.0.1"_s);
    QCOMPARE(m_ready.value(u"state"_s).toString(), BridgeSimulator::seedStateFile());
    QVERIFY(m_ready.value(u"port"_s).toInt() > 0);
    QVERIFY(m_ready.value(u"controlPort"_s).toInt() > 0);
    // SHA-256 gives 32 bytes, so its hexadecimal form has 64 characters.
    QCOMPARE(m_ready.value(u"certificateSha256"_s).toString().size(), 64);

    const Answer config = bridge("GET", u"/api/config"_s);
    QCOMPARE(config.status, 200);
    QCOMPARE(config.object().value(u"bridgeid"_s).toString(), u"ECB5FAFFFE0A1B2C"_s);
    // The MAC address is the bridge id without its middle FFFE: ECB5FA FFFE 0A1B2C becomes
    // ec:b5:fa:0a:1b:2c.
    QCOMPARE(config.object().value(u"mac"_s).toString(), u"ec:b5:fa:0a:1b:2c"_s);
}

// One long session on a single program. The steps build on each other: the key from pairing is
// used for the reads, and the recorded requests are counted from the launch on, so an added bridge
// call changes the numbers further down.
void TestBridgeSimProgram::controlPortDrivesSimulator()
{
    QVERIFY(launch({ u"--state"_s, BridgeSimulator::seedStateFile() }));
    int status = 0;
    const QJsonObject state = control({ { u"command"_s, u"status"_s } }, &status);
    QCOMPARE(status, 200);
    QCOMPARE(state.value(u"ok"_s), QJsonValue(true));
    QCOMPARE(state.value(u"bridgeId"_s), m_ready.value(u"bridgeId"_s));
    QCOMPARE(state.value(u"linkButton"_s), QJsonValue(false));

    // Pairing through the link button, pressed from outside.
    const QByteArray pairing = R"({"devicetype":"vantrelisk#desk","generateclientkey":true})";
    // The same pairing body is sent before and after the button press. Only the press differs, so
    // it alone accounts for the change from error 101 to a key.
    QCOMPARE(bridge("POST", u"/api"_s, pairing).array()[0].toObject().value(u"error"_s).toObject().value(u"type"_s),
        QJsonValue(101));
    QCOMPARE(control({ { u"command"_s, u"pressLinkButton"_s } }).value(u"ok"_s), QJsonValue(true));
    const QString key = bridge("POST", u"/api"_s, pairing)
                            .array()[0]
                            .toObject()
                            .value(u"success"_s)
                            .toObject()
                            .value(u"username"_s)
                            .toString();
    QCOMPARE(key.size(), 40);

    // A device changes, then the next request fails as told.
    const QString lamp = u"0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13"_s;
    QCOMPARE(control({ { u"command"_s, u"changeResource"_s }, { u"rtype"_s, u"light"_s }, { u"rid"_s, lamp },
                         { u"patch"_s, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, false } } } } } })
                 .value(u"ok"_s),
        QJsonValue(true));
    QCOMPARE(control({ { u"command"_s, u"failNextRequests"_s }, { u"failure"_s, u"unavailable"_s }, { u"count"_s, 1 } })
                 .value(u"ok"_s),
        QJsonValue(true));
    const QString path = u"/clip/v2/resource/light/"_s + lamp;
    // A count of 1 uses up the failure on this request. The identical request after it succeeds
    // and shows the lamp switched off by the earlier change.
    QCOMPARE(bridge("GET", path, {}, key).status, 503);
    const Answer light = bridge("GET", path, {}, key);
    QCOMPARE(light.status, 200);
    QCOMPARE(light.object().value(u"data"_s).toArray()[0].toObject().value(u"on"_s).toObject().value(u"on"_s),
        QJsonValue(false));

    // What the program recorded, with the key masked.
    const QJsonArray requests = control({ { u"command"_s, u"requests"_s } }).value(u"requests"_s).toArray();
    // Two pairing posts and two reads of the lamp make four. The read answered with 503 is
    // recorded too, while commands sent to the control port are not.
    QCOMPARE(requests.size(), 4);
    const QJsonObject last = requests[3].toObject();
    QCOMPARE(last.value(u"method"_s).toString(), u"GET"_s);
    QCOMPARE(last.value(u"path"_s).toString(), path);
    QVERIFY(last.value(u"headers"_s).toArray().contains(QJsonArray { u"hue-application-key"_s, maskedKey }));
    // Searches the whole serialized record, so the key may not turn up in a path, header or body
    // either.
    QVERIFY(!QJsonDocument(requests).toJson().contains(key.toUtf8()));
    QCOMPARE(control({ { u"command"_s, u"clearRequests"_s } }).value(u"ok"_s), QJsonValue(true));
    QCOMPARE(control({ { u"command"_s, u"requests"_s } }).value(u"requests"_s).toArray(), QJsonArray());

    // A new certificate, announced by its digest.
    const QJsonObject swapped = control({ { u"command"_s, u"presentCertificate"_s } });
    QCOMPARE(swapped.value(u"ok"_s), QJsonValue(true));
    QVERIFY(swapped.value(u"certificateSha256"_s) != m_ready.value(u"certificateSha256"_s));
    // The ready object still holds the old digest, so the handlers reject the new certificate. No
    // HTTP answer is received, which shows as status 0 together with a network error.
    const Answer refused = bridge("GET", u"/api/config"_s);
    QCOMPARE(refused.status, 0);
    QVERIFY(refused.error != QNetworkReply::NoError);
    // From here on the new digest is the accepted one, and the same request on the same manager
    // goes through.
    m_ready[u"certificateSha256"_s] = swapped.value(u"certificateSha256"_s);
    QCOMPARE(bridge("GET", u"/api/config"_s).status, 200);
}

// Each row pairs a command with the exact error text expected, so rewording a message in the
// program means changing it here as well.
void TestBridgeSimProgram::controlPortRefusesBadCommands_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown command") << QJsonObject { { u"command"_s, u"reboot"_s } } << u"unknown command: reboot"_s;
    QTest::newRow("unknown failure") << QJsonObject { { u"command"_s, u"failNextRequests"_s },
        { u"failure"_s, u"500"_s } } << u"\"failure\" is one of forbidden, unavailable, notJson"_s;
    QTest::newRow("change of unknown resource") << QJsonObject { { u"command"_s, u"changeResource"_s },
        { u"rtype"_s, u"light"_s }, { u"rid"_s, u"nope"_s }, { u"patch"_s, QJsonObject() } }
                                                << u"no such resource"_s;
    QTest::newRow("resource without type") << QJsonObject { { u"command"_s, u"addResource"_s },
        { u"resource"_s, QJsonObject() } } << u"\"resource\" needs a string \"type\" and an unused id"_s;
}

void TestBridgeSimProgram::controlPortRefusesBadCommands()
{
    QFETCH(QJsonObject, command);
    QFETCH(QString, error);
    QVERIFY(launch({ u"--state"_s, BridgeSimulator::seedStateFile() }));
    int status = 0;
    // The whole object is compared, so a refusal carries these two members and nothing else. The
    // extra parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE(control(command, &status), (QJsonObject { { u"ok"_s, false }, { u"error"_s, error } }));
    QCOMPARE(status, 400);
}

void TestBridgeSimProgram::enterPressesLinkButton()
{
    QVERIFY(launch({ u"--state"_s, BridgeSimulator::seedStateFile() }));
    QCOMPARE(control({ { u"command"_s, u"status"_s } }).value(u"linkButton"_s), QJsonValue(false));
    m_process.write("\n");
    // The newline travels through standard input and the status query through the control port, so
    // their order is not fixed. The macro evaluates its expression anew on each try, which sends a
    // fresh query until the button reads as pressed.
    QTRY_COMPARE(control({ { u"command"_s, u"status"_s } }).value(u"linkButton"_s), QJsonValue(true));
}

void TestBridgeSimProgram::quitCommandEndsProgram()
{
    QVERIFY(launch({ u"--state"_s, BridgeSimulator::seedStateFile() }));
    QCOMPARE(control({ { u"command"_s, u"quit"_s } }).value(u"ok"_s), QJsonValue(true));
    // The program may be gone while the answer is still being read; waitForFinished() would then say false.
    QTRY_COMPARE_WITH_TIMEOUT(m_process.state(), QProcess::NotRunning, 10'000);
    // Checked together, these tell an orderly end apart from a crash, for which the exit code
    // alone has no meaning.
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 0);
}

// The messages are fragments to be found in the error output. Port 70000 lies above the highest
// port number, 65535, and the id 0017 has 4 digits where 16 are wanted.
void TestBridgeSimProgram::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("port out of range") << QStringList { u"--port"_s, u"70000"_s } << QByteArray("a port is a number");
    QTest::newRow("bridge id too short") << QStringList { u"--bridge-id"_s, u"0017"_s } << QByteArray("16 hexadecimal");
    QTest::newRow("state file missing") << QStringList { u"--state"_s, u"/nonexistent/home.json"_s }
                                        << QByteArray("cannot read the state file");
}

void TestBridgeSimProgram::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // Started without launch(), which would wait for a ready line that a refused start does not
    // print. Waiting for the exit also leaves both output channels buffered for the reads below.
    m_process.start(QStringLiteral(BRIDGE_SIM_PROGRAM), arguments);
    QVERIFY(m_process.waitForFinished(10'000));
    QCOMPARE(m_process.exitCode(), 2);
    // A script that waits for the ready line must not mistake an error for it, so the complaint
    // goes to standard error alone.
    QVERIFY(m_process.readAllStandardOutput().isEmpty());
    const QByteArray error = m_process.readAllStandardError();
    QVERIFY2(error.contains(message), error.constData());
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimProgram)
#include "TestBridgeSimProgram.moc"
