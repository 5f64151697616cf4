/*
 * Drives PairingSession against the simulator and checks its states, the number of pairing
 * requests and the credentials it hands over. init() starts a bridge, probes it for the BridgeInfo
 * each session needs and makes a new ManualClock. The session sends a request, pauses on that
 * clock and asks again until the button is pressed, an error comes or the time is up. The requests
 * themselves travel in real time, so a test waits with waitForPause() for the answer before it
 * moves the clock. The last tests cover the device name and how it is shortened for sending.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/ComputerName.h"
#include "pellanor/network/HueError.h"
#include "pellanor/network/PairingSession.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeCredentials;
using pellanor::BridgeInfo;
using pellanor::HueClient;
using pellanor::HueError;
using pellanor::ManualClock;
using pellanor::PairingSession;
using vantrelisk::sim::SimulatorFixture;
using State = PairingSession::State;

// The link-button wait against the simulator; the countdown and the pauses run on a clock the test moves.
class TestPairingSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pairsOnceTheButtonIsPressed();
    void buttonAlreadyPressedPairsAtOnce();
    void deadlineEndsTheWait();
    void zeroTimeoutFailsWithoutARequest();
    void cancelDuringThePauseStopsPolling();
    void startAgainRestartsTheCountdown();
    void otherErrorsEndTheWait_data();
    void otherErrorsEndTheWait();
    void defaultDeviceTypeNamesTheComputer_data();
    void defaultDeviceTypeNamesTheComputer();
    void pairingSendsTheFirstFortyCharacters();

private:
    // Counts the requests to /api, where a key is asked for, so other traffic with the bridge does
    // not matter.
    int pairRequests() const;
    // Waits until the session has an answer and is pausing before its next request.
    bool waitForPause();

    std::unique_ptr<SimulatorFixture> m_bridge;
    // What the probe in init() learnt, including the certificate's fingerprint that a session
    // holds the bridge to.
    BridgeInfo m_info;
    // The sessions take the clock by reference. They are local to the test functions and so are
    // gone before the next init() replaces it.
    std::unique_ptr<ManualClock> m_clock;
    ManualClock &clock() { return *m_clock; }
};

void TestPairingSession::init()
{
    m_clock = std::make_unique<ManualClock>();
    m_bridge = std::make_unique<SimulatorFixture>(seedOptions());
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    const auto probed = awaitTask(HueClient::probe(hostOf(*m_bridge)));
    QVERIFY(probed.value);
    m_info = *probed.value;
    // Drops the probe's own requests, so that the tests see only what the session sends.
    m_bridge->simulator().clearRequests();
}

void TestPairingSession::cleanup()
{
    // The clock is left alone until the next init(), so events drained here still find it in
    // place.
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

int TestPairingSession::pairRequests() const
{
    int count = 0;
    for (const auto &request : m_bridge->simulator().requests()) {
        count += request.path == u"/api"_s ? 1 : 0;
    }
    return count;
}

bool TestPairingSession::waitForPause()
{
    // A wake-up registered on the clock means that the session has its answer and is pausing. The
    // limit of 10 s is real time, since the answer comes over a real connection; when it runs out,
    // false goes to the caller's QVERIFY.
    return QTest::qWaitFor([&] { return clock().hasWakeUps(); }, 10'000);
}

void TestPairingSession::pairsOnceTheButtonIsPressed()
{
    PairingSession session(m_info, clock());
    std::vector<State> states;
    // Connected before start(), which changes the state at once; connected later, the list would
    // miss the first 60.
    connect(&session, &PairingSession::stateChanged, this, [&] { states.push_back(session.state()); });
    std::optional<BridgeCredentials> paired;
    session.start(u"vantrelisk#test"_s, 60, [&](const BridgeCredentials &credentials) {
        // A failing QVERIFY returns only from this lambda. The credentials then stay unset, and
        // the wait for them below fails as well.
        QVERIFY(std::holds_alternative<PairingSession::Paired>(session.state())); // paired before the call
        paired = credentials;
    });
    QCOMPARE(session.state(), State(PairingSession::WaitingForButton { 60 }));
    QVERIFY(waitForPause());
    QCOMPARE(pairRequests(), 1);

    // One millisecond short of the pause, so nothing may be sent yet. The button is pressed before
    // the last one passes, and the second request then finds it pressed.
    clock().advance(1499ms);
    QCOMPARE(pairRequests(), 1); // the pause is 1.5 s
    m_bridge->simulator().pressLinkButton();
    clock().advance(1ms);
    QTRY_VERIFY(paired.has_value());
    QVERIFY(m_bridge->simulator().isApplicationKeyValid(QString::fromStdString(paired->appKey)));
    // After 1.5 s of 60, 58.5 s are left, which is rounded up to 59.
    QCOMPARE(states,
        (std::vector<State> { PairingSession::WaitingForButton { 60 }, PairingSession::WaitingForButton { 59 },
            PairingSession::Paired {} }));
    QCOMPARE(pairRequests(), 2);
}

void TestPairingSession::buttonAlreadyPressedPairsAtOnce()
{
    // Pressed before the start, so the first request already succeeds. The clock is not moved in
    // this test, and no pause may be left on it.
    m_bridge->simulator().pressLinkButton();
    PairingSession session(m_info, clock());
    bool paired = false;
    session.start(u"vantrelisk#test"_s, 60, [&](const BridgeCredentials &) { paired = true; });
    QTRY_VERIFY(paired);
    QCOMPARE(session.state(), State(PairingSession::Paired {}));
    QVERIFY(!clock().hasWakeUps());
}

void TestPairingSession::deadlineEndsTheWait()
{
    PairingSession session(m_info, clock());
    bool paired = false;
    session.start(u"vantrelisk#test"_s, 2, [&](const BridgeCredentials &) { paired = true; });
    QVERIFY(waitForPause());
    clock().advance(1500ms); // 0.5 s left: shown as 1
    QCOMPARE(session.state(), State(PairingSession::WaitingForButton { 1 }));
    // Waits for the second answer. Moving the clock earlier could pass the time before the session
    // had begun its pause.
    QVERIFY(waitForPause());
    clock().advance(1500ms);
    QCOMPARE(session.state(), State(PairingSession::Failed { u"Timed out waiting for the link button."_s }));
    // One request at the start and one after 1.5 s; the deadline at 2 s comes before a third.
    QCOMPARE(pairRequests(), 2);
    QVERIFY(!paired);
    QVERIFY(!clock().hasWakeUps());
}

void TestPairingSession::zeroTimeoutFailsWithoutARequest()
{
    PairingSession session(m_info, clock());
    session.start(u"vantrelisk#test"_s, 0, [](const BridgeCredentials &) {});
    // The failure is there as soon as start() returns, without the event loop having run.
    QCOMPARE(session.state(), State(PairingSession::Failed { u"Timed out waiting for the link button."_s }));
    // Real time, in which a request sent by mistake would reach the bridge and be counted.
    QTest::qWait(50);
    QCOMPARE(pairRequests(), 0);
}

void TestPairingSession::cancelDuringThePauseStopsPolling()
{
    PairingSession session(m_info, clock());
    session.start(u"vantrelisk#test"_s, 60, [](const BridgeCredentials &) {});
    QVERIFY(waitForPause());
    session.cancel();
    QCOMPARE(session.state(), State(PairingSession::Idle {}));
    // Far beyond the 1.5 s pause, so a wake-up left behind by cancel() would send a second
    // request.
    clock().advance(10s);
    QTest::qWait(50);
    QCOMPARE(pairRequests(), 1);
    QCOMPARE(session.state(), State(PairingSession::Idle {}));
}

void TestPairingSession::startAgainRestartsTheCountdown()
{
    PairingSession session(m_info, clock());
    session.start(u"vantrelisk#test"_s, 60, [](const BridgeCredentials &) {});
    QVERIFY(waitForPause());
    clock().advance(1500ms);
    QCOMPARE(session.state(), State(PairingSession::WaitingForButton { 59 }));
    // Moving the clock has just let the first loop send its second request, whose answer may still
    // be on its way when the new loop starts.
    session.start(u"vantrelisk#test"_s, 30, [](const BridgeCredentials &) {});
    QCOMPARE(session.state(), State(PairingSession::WaitingForButton { 30 }));
    // The answer of the old loop's request changes nothing; only one loop goes on.
    QTRY_COMPARE(pairRequests(), 3);
    QVERIFY(waitForPause());
    // A second loop still running would show up here as a fourth request or as a countdown other
    // than 30.
    QTest::qWait(50);
    QCOMPARE(pairRequests(), 3);
    QCOMPARE(session.state(), State(PairingSession::WaitingForButton { 30 }));
}

void TestPairingSession::otherErrorsEndTheWait_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("pin"); // empty: the probed one
    QTest::addColumn<QString>("sentence");
    // An empty device type, which the bridge refuses with error 7. Asking again would not help, so
    // the wait ends although 60 s were allowed.
    QTest::newRow("bridge refuses the name")
        << QString() << QString() << u"invalid value, , for parameter, devicetype (error 7 at /)"_s;
    // The sentence for a changed certificate leaves out the fingerprints, so an error with an
    // empty payload gives the expected text.
    QTest::newRow("certificate is not the probed one")
        << u"vantrelisk#test"_s << QString(64, u'a') << HueError(HueError::CertificateChanged {}).description();
}

void TestPairingSession::otherErrorsEndTheWait()
{
    QFETCH(QString, deviceType);
    QFETCH(QString, pin);
    QFETCH(QString, sentence);
    BridgeInfo info = m_info;
    if (!pin.isEmpty()) {
        info.certificateSHA256 = pin.toStdString();
    }
    PairingSession session(info, clock());
    session.start(deviceType, 60, [](const BridgeCredentials &) {});
    QTRY_VERIFY(std::holds_alternative<PairingSession::Failed>(session.state()));
    QCOMPARE(std::get<PairingSession::Failed>(session.state()).message, sentence);
    QVERIFY(!clock().hasWakeUps());
}

namespace
{

// Hands out fixed names in place of the computer's own. Those not given are null strings, which
// count as missing.
struct Names final : pellanor::ComputerNameSource
{
    Names(QString pretty, QString staticName = {}, QString network = {})
        : pretty(std::move(pretty))
        , staticName(std::move(staticName))
        , network(std::move(network))
    {
    }
    QString pretty, staticName, network;
    QString prettyHostname() const override { return pretty; }
    QString staticHostname() const override { return staticName; }
    QString networkHostname() const override { return network; }
};

// Long enough to be cut when it is sent, and with letters outside ASCII, so that counting bytes
// and counting characters give different results.
const QString longName = u"Zo\u00eb\u2019s M\u00fcnchen Werkstatt-Rechner \u00e0 l\u2019\u00e9tage"_s;

}

void TestPairingSession::defaultDeviceTypeNamesTheComputer_data()
{
    QTest::addColumn<QString>("pretty");
    QTest::addColumn<QString>("staticName");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("deviceType");
    QTest::newRow("pretty name with spaces and non-ASCII letters")
        << u"Zo\u00eb\u2019s Mac mini"_s << u"zoe-mini"_s << u"zoe-mini.lan"_s
        << u"vantrelisk#Zo\u00eb\u2019s Mac mini"_s;
    // defaultDeviceType() does not shorten anything; that happens only when the session sends the
    // name.
    QTest::newRow("over-long name kept whole") << longName << QString() << QString() << u"vantrelisk#"_s + longName;
    // A pretty name made of blanks counts as missing. The static name is then preferred to the
    // network name, although both are there.
    QTest::newRow("no pretty name: the static host name")
        << u"  "_s << u"zoe-mini"_s << u"x"_s << u"vantrelisk#zoe-mini"_s;
    QTest::newRow("then the network host name")
        << QString() << QString() << u"zoe-mini.lan"_s << u"vantrelisk#zoe-mini.lan"_s;
    // The last resort is a fixed word, so the part after the # is not left empty.
    QTest::newRow("no name at all") << QString() << QString() << QString() << u"vantrelisk#computer"_s;
}

void TestPairingSession::defaultDeviceTypeNamesTheComputer()
{
    QFETCH(QString, pretty);
    QFETCH(QString, staticName);
    QFETCH(QString, network);
    QFETCH(QString, deviceType);
    const Names names(pretty, staticName, network);
    QCOMPARE(PairingSession::defaultDeviceType(names), deviceType);
}

void TestPairingSession::pairingSendsTheFirstFortyCharacters()
{
    const QString deviceType = PairingSession::defaultDeviceType(Names(longName));
    // Guards the test itself: a name of 40 characters or fewer would pass without being cut.
    QVERIFY(deviceType.size() > 40);
    m_bridge->simulator().pressLinkButton();
    PairingSession session(m_info, clock());
    std::optional<BridgeCredentials> paired;
    session.start(deviceType, 60, [&](const BridgeCredentials &credentials) { paired = credentials; });
    QTRY_VERIFY(paired.has_value());
    const auto requests = m_bridge->simulator().requests();
    const auto pairing
        = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return r.path == u"/api"_s; });
    QVERIFY(pairing != requests.end());
    // The body is parsed rather than searched as text, so it does not matter how the letters are
    // escaped in the JSON.
    const QString sent = QJsonDocument::fromJson(pairing->body).object().value(u"devicetype"_s).toString();
    // left(40) counts UTF-16 units, one for each letter here: the 11 of "vantrelisk#" and the
    // first 29 of the name. A cut after 40 bytes of UTF-8 would come out shorter.
    QCOMPARE(sent, deviceType.left(40));
}

VRK_TEST_GUILESS_MAIN(TestPairingSession)
#include "TestPairingSession.moc"
