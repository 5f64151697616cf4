/*
 * Drives the views for adding a bridge, both alone and inside the main window's sheet, from a
 * typed address or a discovered row to a stored connection. Widgets are looked up by object name
 * and clicked or typed into, while a simulated bridge answers the real requests. Time passes
 * through world.clock, which a test advances by hand, so a poll or a timeout comes when the test
 * asks for it. Network answers need the event loop and are awaited with the QTRY macros; what
 * happens inside a click is compared directly. AppContext carries the probe and pair functions,
 * and a test that gates or counts them replaces them before it builds the view.
 */
#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/AppContext.h"
#include "app/BridgeProblemActions.h"
#include "app/HostForm.h"
#include "app/OnboardingView.h"
#include "app/PairingView.h"
#include "app/RootView.h"
#include "pellanor/network/HueClient.h"
#include "shared/SheetDialog.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/Events.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeInfo;
using pellanor::DiscoveredBridge;
using vantrelisk::AppContext;
using vantrelisk::AppModel;
using vantrelisk::OnboardingView;
using vantrelisk::RowTrailing;
using vrktest::ModelWorld;

// The macro specialises a Qt template, so it has to stand outside any namespace. rowTexts_data
// uses both types as columns of its table.
Q_DECLARE_METATYPE(DiscoveredBridge)
Q_DECLARE_METATYPE(RowTrailing)

namespace
{

// Lets a coroutine go on only once opened; open() resumes it at once, inside the call, so a test can deliver an
// answer at a moment of its choosing (for instance while a closed sheet still waits for its deletion).
class Gate final
{
public:
    // The awaiter holds a reference to the gate, so the gate must outlive whatever coroutine is
    // suspended on it.
    auto operator co_await()
    {
        struct Awaiter
        {
            Gate &gate;
            // A gate opened before anyone reaches it lets the coroutine through without
            // suspending, so open() may come before or after the wait.
            bool await_ready() const { return gate.m_open; }
            // There is room for one waiting coroutine: a second one would overwrite the first
            // handle, and the first would never be resumed.
            void await_suspend(std::coroutine_handle<> waiting) { gate.m_waiting = waiting; }
            void await_resume() const { }
        };
        return Awaiter { *this };
    }
    void open()
    {
        // Set before resuming, so that a coroutine reaching the gate again during the resume
        // passes straight through.
        m_open = true;
        if (m_waiting) {
            // The handle is emptied before the coroutine runs on. A second open() then finds
            // nothing to resume, instead of resuming a coroutine that may have finished by then.
            std::exchange(m_waiting, {}).resume();
        }
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiting;
};

// Asks the real address, then holds the answer until opened.
class ProbeGate final
{
public:
    // The returned function counts in this object and waits at its gate, so the ProbeGate must
    // stay alive and in place until the probes it started are finished.
    AppContext::Probe probe()
    {
        // The lambda is a coroutine, and its captured this is read from the function object after
        // each suspension too. The copy kept in context.probe must therefore live as long as a
        // probe runs. The host is taken by value, so the coroutine holds its own copy.
        return [this](QString host) -> QCoro::Task<BridgeInfo> {
            // QCoro tasks start at once, so the count has risen by the time the call returns. That
            // is why tests can compare started right after a key press, without waiting.
            ++started;
            // If the probe throws, the coroutine leaves here: answered and finished stay as they
            // were and the gate is not reached.
            BridgeInfo info = co_await pellanor::HueClient::probe(host);
            ++answered;
            co_await m_gate;
            ++finished;
            co_return info;
        };
    }
    void open() { m_gate.open(); }

    // The three counts follow one probe through its stages: called, answered but held at the gate,
    // and let go. At no time is finished above answered, or answered above started.
    int started = 0;
    int answered = 0;
    int finished = 0;

private:
    Gate m_gate;
};

// The real pairing request, counted as it is sent: a poll that should not happen shows at once.
pellanor::PairingSession::Pair countedPair(int &sent)
{
    // The counter is captured by reference and must outlive the returned function. The lambda is
    // no coroutine itself: it counts, hands its arguments on and returns the task, so nothing
    // reads the closure once the call is over.
    return [&sent](BridgeInfo bridge, QString deviceType) {
        ++sent;
        return pellanor::HueClient::pair(std::move(bridge), std::move(deviceType));
    };
}

// A simulated bridge and an application without bridges whose pairing requests are counted.
struct CountedPairingWorld
{
    // The body runs after all the members are initialised, so pairRequests is already 0 here
    // although it is declared last.
    CountedPairingWorld() { context.pair = countedPair(pairRequests); }

    // The order of the members matters: model is taken from world, and context is built from both.
    // Tests also unpack the struct by position with a structured binding, so a new or moved field
    // means changing those lines. The simulator is not started here; each test starts it and
    // reports a failure itself.
    vrktest::SimulatedBridge live;
    ModelWorld world;
    AppModel &model = world.loadModel();
    AppContext context { model, world.clock };
    int pairRequests = 0;
};

// The id and the service name are fixed, and the expected texts in rowTexts_data repeat them. The
// three optional parts are what the rows vary.
DiscoveredBridge discovered(
    std::optional<std::string> model, std::optional<std::string> host, std::optional<BridgeInfo> info)
{
    return DiscoveredBridge { .id = "001788FFFE5A1B2C",
        .serviceName = "Hue Bridge - 5A1B2C",
        .modelId = std::move(model),
        .host = std::move(host),
        .info = std::move(info) };
}

// The pairing's pause after an answer is the next thing the clock will do.
bool pollWaits(const pellanor::ManualClock &clock)
{
    // False while a request is under way without a pause set, and false for a wake-up at any other
    // distance. Waiting for this to become true therefore means waiting until the last request was
    // answered and the session went to sleep.
    return clock.nextWakeUp()
        && *clock.nextWakeUp() - clock.now() == pellanor::Clock::Duration(pellanor::PairingSession::pollInterval);
}

// isHidden() tells whether the row itself was hidden, not whether it is on screen, so this also
// works on a view that was never shown.
QList<vantrelisk::DiscoveredBridgeRow *> shownRows(const OnboardingView &view)
{
    QList<vantrelisk::DiscoveredBridgeRow *> rows;
    for (auto *row : view.findChildren<vantrelisk::DiscoveredBridgeRow *>()) {
        if (!row->isHidden()) {
            rows << row;
        }
    }
    return rows;
}

// Several labels of a view may share a name, and findChild would return the first even if it is
// hidden. The result is null when none is showing, which one test expects.
QLabel *shownLabel(const QWidget &view, const QString &name)
{
    for (auto *label : view.findChildren<QLabel *>(name)) {
        if (!label->isHidden()) {
            return label;
        }
    }
    return nullptr;
}

// Types an address into the chooser and presses Return.
void enterAddress(OnboardingView &view, const QString &address)
{
    // The field must exist under this name; a missing one would crash the test here and not fail
    // it with a message.
    auto *field = view.findChild<QLineEdit *>(u"address"_s);
    field->setText(address);
    // The key goes to the field directly, so the view needs neither a window nor the focus.
    QTest::keyClick(field, Qt::Key_Return);
}

}

class TestOnboarding final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, and after each row of a data-driven one, whether
    // it passed or failed.
    void cleanup() { vrktest::drainEvents(); }
    void rowTexts_data();
    void rowTexts();
    void pairsByAddressAndLinkButton();
    void failedProbeNamesTheTrimmedAddress();
    void blankAddressAndRepeatedReturn();
    void hostFormProblems_data();
    void hostFormProblems();
    void malformedAddressIsNamedBeforeAnyRequest();
    void pairingGoesOnPastAChangedCertificate();
    void discoveredBridgesAsTheyResolve();
    void closingTheSheetDropsItsProbe();
    void closingTheSheetStopsItsPairing();
    void sheetClosesAfterPairing();
    void bridgeWithoutAKeyIsPairedAgainFromTheAlert();
    void pairingTimesOutThenCancelOrTryAgain();
    void escapeClosesTheSheetFromTheChooser();
};

void TestOnboarding::rowTexts_data()
{
    QTest::addColumn<DiscoveredBridge>("bridge");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("pro");
    QTest::addColumn<RowTrailing>("trailing");
    // The probe's answer differs from the advert in both name and model, so the row that uses it
    // shows which source wins: BSB003 against the advert's BSB002, and Upstairs against the
    // service name.
    BridgeInfo pro = BridgeInfo::make("001788FFFE5A1B2C", "Upstairs", "10.0.0.8", "BSB003");
    QTest::newRow("not probed yet") << discovered("BSB002", "10.0.0.8", std::nullopt) << u"Hue Bridge - 5A1B2C"_s
                                    << u"BSB002 \u00b7 10.0.0.8 \u00b7 001788FFFE5A1B2C"_s << false
                                    << RowTrailing::spinner;
    QTest::newRow("probed Pro overrides the advert")
        << discovered("BSB002", "10.0.0.8", pro) << u"Upstairs"_s
        << u"Hue Bridge Pro \u00b7 10.0.0.8 \u00b7 001788FFFE5A1B2C"_s << true << RowTrailing::pairButton;
    // Absent parts leave no separator behind: without a model and a host, the details are the bare
    // id. The name falls back to the advertised service name.
    QTest::newRow("only an id") << discovered(std::nullopt, std::nullopt, std::nullopt) << u"Hue Bridge - 5A1B2C"_s
                                << u"001788FFFE5A1B2C"_s << false << RowTrailing::spinner;
}

void TestOnboarding::rowTexts()
{
    QFETCH(DiscoveredBridge, bridge);
    QFETCH(QString, name);
    QFETCH(QString, details);
    QFETCH(bool, pro);
    QFETCH(RowTrailing, trailing);
    QCOMPARE(vantrelisk::discoveredName(bridge), name);
    QCOMPARE(vantrelisk::discoveredDetails(bridge), details);
    QCOMPARE(vantrelisk::discoveredIsPro(bridge), pro);
    QCOMPARE(vantrelisk::discoveredTrailing(bridge, false), trailing);
    // Being paired overrides the probe's state: the same bridge that gave a spinner or a button
    // above now gives the paired mark, even if it was not probed.
    QCOMPARE(vantrelisk::discoveredTrailing(bridge, true), RowTrailing::paired);
}

void TestOnboarding::pairsByAddressAndLinkButton()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    OnboardingView view(context, false);
    QVERIFY(!view.findChild<QPushButton *>(u"cancel"_s)); // no Cancel at first run

    // The blanks around the address must not reach the probe or the stored host, yet the field
    // keeps them as typed; both are checked further down.
    enterAddress(view, u" \t"_s + live.sim.hostAndPort() + u"  "_s);
    QTRY_VERIFY(view.pairing());
    QTRY_COMPARE(
        view.pairing()->state(), pellanor::PairingSession::State(pellanor::PairingSession::WaitingForButton { 60 }));
    QVERIFY(model.connections().empty());

    QTRY_VERIFY(pollWaits(world.clock)); // the first attempt was answered: not pressed
    // Pressing the button before the first answer could let the first attempt succeed, and the
    // repeated poll would go untested.
    live.sim->pressLinkButton();
    // Moves the clock by exactly the pause, which wakes the session for its second attempt.
    world.clock.advance(pellanor::PairingSession::pollInterval);
    QTRY_COMPARE(model.connections().size(), 1u);
    const std::string id = pellanor::toStdString(live.sim->bridgeId()).c_str();
    QCOMPARE(pellanor::upperCased(model.current()->id()), pellanor::upperCased(id));
    // The stored host keeps the port, since the simulator is reached at an address that includes
    // one.
    QCOMPARE(model.current()->info().host, pellanor::toStdString(live.sim.hostAndPort()));
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString().toStdString(), model.current()->id());
    QCOMPARE(world.registry.load().size(), 1u);
    QCOMPARE(view.findChild<QLineEdit *>(u"address"_s)->text(), u" \t"_s + live.sim.hostAndPort() + u"  "_s);
    QTRY_COMPARE(model.current()->status(), pellanor::BridgeConnection::Status::connected());
}

void TestOnboarding::failedProbeNamesTheTrimmedAddress()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    OnboardingView view(context, false);
    enterAddress(view, u"  "_s + QString::fromStdString(vrktest::deadHost) + u" "_s);
    auto *error = view.findChild<QLabel *>(u"manualError"_s);
    // The wait ends at once if no probe was started; the checks of the error after it are what
    // then fail.
    QTRY_VERIFY(!view.isProbing());
    QVERIFY(!error->isHidden());
    QVERIFY2(error->text().startsWith(u"Couldn't reach a Hue bridge at 127.0.0.1:9: "_s), qPrintable(error->text()));
    // Some reason must follow the colon. Its wording is left open, so only the length is compared.
    QVERIFY(error->text().size() > u"Couldn't reach a Hue bridge at 127.0.0.1:9: "_s.size());
    QVERIFY(!view.pairing());
    QVERIFY(view.findChild<QPushButton *>(u"connect"_s)->isEnabled()); // the user can correct it and try again
}

void TestOnboarding::blankAddressAndRepeatedReturn()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    // Holding the answer keeps the view in its probing state for as long as the checks need,
    // however fast the simulator replies.
    ProbeGate gate;
    context.probe = gate.probe();
    OnboardingView view(context, false);
    auto *connect = view.findChild<QPushButton *>(u"connect"_s);
    QVERIFY(!connect->isEnabled());
    enterAddress(view, u"   "_s);
    QVERIFY(!connect->isEnabled());
    QCOMPARE(gate.started, 0);

    enterAddress(view, live.sim.hostAndPort());
    // The second Return comes while the first probe is held, so it must not start another: started
    // stays at 1.
    QTest::keyClick(view.findChild<QLineEdit *>(u"address"_s), Qt::Key_Return);
    QCOMPARE(gate.started, 1);
    QVERIFY(!connect->isEnabled()); // while the probe runs
    // The real answer may not be in yet. The gate then simply stays open, and the probe passes it
    // when the answer comes.
    gate.open();
    QTRY_VERIFY(view.pairing());
    QVERIFY(connect->isEnabled());
}

void TestOnboarding::hostFormProblems_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("problem"); // empty: the form is sound
    // These two texts are shared by several rows, since different mistakes lead to the same
    // advice.
    const QString fourNumbers = u"An IPv4 address has four numbers separated by dots, such as 192.168.1.2."_s;
    const QString badPort = u"The port after \u201C:\u201D must be a number from 1 to 65535."_s;
    QTest::newRow("IPv4") << u"192.168.1.2"_s << QString();
    QTest::newRow("IPv4 with a port") << u"127.0.0.1:8443"_s << QString();
    QTest::newRow("host name") << u"hue-bridge.local"_s << QString();
    QTest::newRow("underscore") << u"hue_bridge"_s << QString();
    // One dot at the very end is allowed, while an empty part in the middle, as in bridge..local
    // below, is a problem.
    QTest::newRow("fully qualified") << u"bridge.example.org."_s << QString();
    QTest::newRow("host name with a port") << u"localhost:65535"_s << QString();
    // Without brackets the last colon of an IPv6 address does not start a port; a port needs the
    // bracketed form, as two rows below.
    QTest::newRow("IPv6") << u"fd00::2"_s << QString();
    QTest::newRow("IPv6 with its interface") << u"fe80::1%eth0"_s << QString();
    QTest::newRow("IPv6 with a port") << u"[::1]:8443"_s << QString();
    // This text has both blanks and an exclamation mark, and the blanks are what gets named.
    QTest::newRow("words") << u"not an address!"_s << u"An address has no spaces."_s;
    QTest::newRow("odd character") << u"bridge!"_s << u"\u201C!\u201D can't be part of an address."_s;
    QTest::newRow("another script") << u"br\u00FCcke"_s << u"\u201C\u00FC\u201D can't be part of an address."_s;
    QTest::newRow("a network, not an address")
        << u"192.168.1.0/24"_s << u"\u201C/\u201D can't be part of an address."_s;
    QTest::newRow("a link") << u"https://192.168.1.2"_s << u"Enter the address alone, without \u201Chttps://\u201D."_s;
    // Numbers and dots alone are judged as an IPv4 address, so this is not let through as a host
    // name with three parts.
    QTest::newRow("three numbers") << u"192.168.1"_s << fourNumbers;
    QTest::newRow("an empty number") << u"192.168..2"_s << fourNumbers;
    QTest::newRow("number too large")
        << u"192.168.1.300"_s
        << u"\u201C300\u201D is too large for an IPv4 address: each of its four numbers goes from 0 to 255."_s;
    QTest::newRow("leading zero")
        << u"192.168.01.2"_s << u"Write the numbers of an IPv4 address without leading zeros, as in 192.168.1.2."_s;
    QTest::newRow("no port after the colon") << u"192.168.1.2:"_s << badPort;
    QTest::newRow("port too large") << u"192.168.1.2:70000"_s << badPort;
    QTest::newRow("port zero") << u"bridge:0"_s << badPort;
    QTest::newRow("port in words") << u"bridge:https"_s << badPort;
    QTest::newRow("only a port") << u":443"_s << u"Enter the bridge's IP address or host name before the port."_s;
    QTest::newRow("unclosed bracket") << u"[fd00::2"_s
                                      << u"An IPv6 address in brackets needs its closing \u201C]\u201D."_s;
    QTest::newRow("text after the bracket")
        << u"[fd00::2]443"_s << u"Only a port can follow \u201C]\u201D, as in [fd00::2]:443."_s;
    QTest::newRow("bad IPv6") << u"fd00:::2"_s << u"\u201Cfd00:::2\u201D isn't a valid IPv6 address."_s;
    QTest::newRow("IPv4 in brackets") << u"[10.0.0.2]"_s << u"\u201C10.0.0.2\u201D isn't a valid IPv6 address."_s;
    QTest::newRow("two dots") << u"bridge..local"_s << u"A host name has no empty part between its dots."_s;
    QTest::newRow("hyphen at an end") << u"bridge-.local"_s
                                      << u"A part of a host name can't begin or end with \u201C-\u201D."_s;
    // 64 characters, one more than a part may have.
    QTest::newRow("part too long") << QString(64, u'a')
                                   << u"Each part of a host name between dots has at most 63 characters."_s;
    // Five times 60 letters and a dot make 305 characters, past the 253 allowed. Each part stays
    // under 63, so the total length is the one thing wrong.
    QTest::newRow("name too long") << QString(QString(60, u'a') + u'.').repeated(5)
                                   << u"A host name has at most 253 characters."_s;
}

void TestOnboarding::hostFormProblems()
{
    QFETCH(QString, host);
    QFETCH(QString, problem);
    // The function returns no value for a sound form, which compares equal to the empty text in
    // the table.
    QCOMPARE(vantrelisk::hostFormProblem(host).value_or(QString()), problem);
    if (problem.isEmpty()) { // what passes makes an address the client can ask
        // Strict mode makes QUrl refuse malformed text instead of mending it. The empty path
        // checks that nothing of the form spilled over behind the host and port.
        const QUrl url(u"https://"_s + pellanor::HueClient::urlHost(host), QUrl::StrictMode);
        QVERIFY2(url.isValid() && !url.host().isEmpty() && url.path().isEmpty(), qPrintable(url.errorString()));
    }
}

void TestOnboarding::malformedAddressIsNamedBeforeAnyRequest()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    ProbeGate gate;
    context.probe = gate.probe();
    OnboardingView view(context, false);
    // The outer blanks are trimmed and harmless; the inner ones are the problem to be named.
    enterAddress(view, u" not an address! "_s);
    QCOMPARE(gate.started, 0);
    QVERIFY(!view.isProbing());
    auto *error = view.findChild<QLabel *>(u"manualError"_s);
    QVERIFY(!error->isHidden());
    QCOMPARE(error->text(), u"An address has no spaces."_s);
    QVERIFY(view.findChild<QPushButton *>(u"connect"_s)->isEnabled()); // corrected, it goes through
    view.resize(640, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    vrktest::saveShot(view, u"onboarding-address-form"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
}

// The bridge restarts with a new certificate between the probe and the pairing: the pairing stops at the pin of the
// probe, offers trusting the certificate shown, and then pairs under it.
void TestOnboarding::pairingGoesOnPastAChangedCertificate()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    ProbeGate gate;
    context.probe = gate.probe();
    OnboardingView view(context, false);
    enterAddress(view, live.sim.hostAndPort());
    // The probe must have its answer before the restart, or it would already see the new
    // certificate and nothing would have changed by the time of the pairing.
    QTRY_COMPARE(gate.answered, 1);
    const std::string pin = pellanor::toStdString(live.restartWithNewCertificate());
    QVERIFY2(!pin.empty(), qPrintable(live.sim.errorString()));
    // Pressed before the pairing starts, so that a refusal can come from the certificate and not
    // from the link button.
    live.sim->pressLinkButton();
    gate.open();
    // The pairing is null until the held answer is passed on, so it has to be tested before its
    // state is read.
    QTRY_VERIFY(view.pairing() && std::holds_alternative<pellanor::PairingSession::Failed>(view.pairing()->state()));
    auto *trust = view.pairingView()->findChild<QPushButton *>(u"trustCertificate"_s);
    QVERIFY(!trust->isHidden());
    QTest::mouseClick(trust, Qt::LeftButton);
    auto *alert = view.findChild<QMessageBox *>(u"trustAlert"_s);
    QVERIFY(alert);
    QVERIFY(alert->informativeText().endsWith(vantrelisk::certificateFingerprint(pin)));
    alert->findChild<QPushButton *>(u"trust"_s)->click();
    QTRY_COMPARE(model.connections().size(), 1u);
    QCOMPARE(model.current()->info().certificateSHA256, std::optional(pin));
    QTRY_COMPARE(model.current()->status(), pellanor::BridgeConnection::Status::connected());
}

void TestOnboarding::discoveredBridgesAsTheyResolve()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("PAIREDBRIDGE", "Known"));
    // The model's own probe of discovered bridges is replaced: it answers at once and takes the
    // host from the advert, so no simulator is needed.
    AppModel &model = world.makeModel([](QString host) -> QCoro::Task<BridgeInfo> {
        co_return BridgeInfo::make("NEWBRIDGE", "Study", pellanor::toStdString(host), "BSB002");
    });
    model.load();
    AppContext context(model, world.clock);
    OnboardingView view(context, true);
    QCOMPARE(view.findChild<QLabel *>(u"discoveryState"_s)->text(), u"Searching\u2026"_s);
    emit world.browser->stateChanged(pellanor::ServiceBrowser::State::waiting, u"Waiting: no network"_s);
    QTRY_COMPARE(shownLabel(view, u"discoveryState"_s)->text(), model.discovery().lastError().value());

    world.browser->announce(u"NEWBRIDGE"_s, std::nullopt); // not resolved yet
    world.browser->announce(u"PAIREDBRIDGE"_s, u"10.0.0.9"_s);
    QTRY_COMPARE(shownRows(view).size(), 2);
    QCOMPARE(shownLabel(view, u"discoveryState"_s), nullptr); // a listed bridge hides the problem
    auto rows = shownRows(view);
    QVERIFY(rows[0]->findChild<QWidget *>(u"resolving"_s));
    QVERIFY(!rows[0]->findChild<QPushButton *>(u"pair"_s));
    QVERIFY(rows[1]->findChild<QWidget *>(u"paired"_s));

    world.browser->announce(u"NEWBRIDGE"_s, u"10.0.0.8"_s); // resolved, then probed
    // The rows are looked up anew at each try, and once more below, because the lists taken before
    // the update may no longer match what the view shows.
    QTRY_VERIFY(shownRows(view)[0]->findChild<QPushButton *>(u"pair"_s));
    rows = shownRows(view);
    QCOMPARE(rows[0]->findChild<QLabel *>(u"name"_s)->text(), u"Study"_s);
    QCOMPARE(rows[0]->findChild<QLabel *>(u"details"_s)->text(), u"Hue Bridge \u00b7 10.0.0.8 \u00b7 NEWBRIDGE"_s);
    // The glyph is set in a frame 36 wide, so the texts begin 12 beyond it.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (auto *row : shownRows(view)) {
        QCOMPARE(row->findChild<QLabel *>(u"name"_s)->mapTo(row, QPoint()).x(), 36 + 12);
    }
    QTest::mouseClick(rows[0]->findChild<QPushButton *>(u"pair"_s), Qt::LeftButton);
    // No waiting here: the row was probed already, so its button leads straight to the pairing,
    // with the name the probe gave.
    QVERIFY(view.pairing());
    QCOMPARE(view.pairing()->bridge().name, "Study");
}

void TestOnboarding::closingTheSheetDropsItsProbe()
{
    CountedPairingWorld setup;
    // Bound by reference, so these names are the members of setup themselves and pairRequests
    // follows the count as it grows.
    auto &[live, world, model, context, pairRequests] = setup;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    live.sim->pressLinkButton(); // a pairing, were one started, would succeed at once
    ProbeGate gate;
    context.probe = gate.probe();
    vantrelisk::RootView root(context);
    model.setAddingBridge(true);
    auto *sheetView = qobject_cast<OnboardingView *>(root.addBridgeSheet()->content());
    enterAddress(*sheetView, live.sim.hostAndPort());
    QTRY_COMPARE(gate.answered, 1);

    QTest::mouseClick(sheetView->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    QVERIFY(!model.isAddingBridge());
    // The root view forgets the sheet at once, while the dialog object itself is deleted later by
    // the event loop. Nothing that runs the event loop may be put between here and the opening of
    // the gate, or the answer would no longer meet a closed but living sheet.
    QVERIFY(!root.addBridgeSheet());
    gate.open(); // the answer arrives before the closed sheet is deleted
    // open() resumes the probe inside the call, so the late answer has been delivered in full by
    // now.
    QCOMPARE(gate.finished, 1);
    world.clock.advance(5s);
    QCOMPARE(pairRequests, 0);
    // The simulator's own record backs up the counter, which sees just the requests made through
    // context.pair.
    QCOMPARE(live.count(u"POST"_s, u"/api"_s), 0);
    QVERIFY(model.connections().empty());
}

void TestOnboarding::closingTheSheetStopsItsPairing()
{
    CountedPairingWorld setup;
    auto &[live, world, model, context, pairRequests] = setup;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    vantrelisk::RootView root(context);
    model.setAddingBridge(true);
    // A QPointer turns null when the dialog is deleted, which lets the test wait for the deletion
    // further down.
    QPointer<vantrelisk::SheetDialog> sheet = root.addBridgeSheet();
    auto *sheetView = qobject_cast<OnboardingView *>(sheet->content());
    QCOMPARE(sheet->size(), QSize(640, 520));
    enterAddress(*sheetView, live.sim.hostAndPort());
    QTRY_VERIFY(pollWaits(world.clock)); // asked once, waiting for the button
    QCOMPARE(live.count(u"POST"_s, u"/api"_s), 1);

    sheet->reject(); // closed by other means than its Cancel
    QVERIFY(!model.isAddingBridge());
    live.sim->pressLinkButton();
    world.clock.advance(5s); // past the pause: a poll still running would ask again now
    QCOMPARE(pairRequests, 1);
    QVERIFY(model.connections().empty());
    QTRY_VERIFY(!sheet);
    // Counted once more after the event loop has run, since a request sent at the last moment
    // would reach the simulator only then.
    QCOMPARE(live.count(u"POST"_s, u"/api"_s), 1);
}

void TestOnboarding::sheetClosesAfterPairing()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    // With the button pressed beforehand the first request succeeds, so this test never advances
    // the clock.
    live.sim->pressLinkButton();
    ModelWorld world;
    // With a bridge already known the window shows its split view, and onboarding appears in the
    // sheet. The count of two below is this bridge and the new one.
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    vantrelisk::RootView root(context);
    QVERIFY(root.splitView());
    model.setAddingBridge(true);
    enterAddress(*qobject_cast<OnboardingView *>(root.addBridgeSheet()->content()), live.sim.hostAndPort());
    QTRY_COMPARE(model.connections().size(), 2u);
    QVERIFY(!model.isAddingBridge());
    QTRY_VERIFY(!root.addBridgeSheet());
    QCOMPARE(pellanor::upperCased(model.current()->id()), pellanor::upperCased(live.sim->bridgeId().toStdString()));
}

void TestOnboarding::bridgeWithoutAKeyIsPairedAgainFromTheAlert()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    live.sim->pressLinkButton();
    ModelWorld world;
    // Remembered without its key, the bridge gives no connection on loading but a notice, and the
    // root view shows that notice as an alert as soon as it is built.
    world.remember(live.info(), false);
    AppModel &model = world.loadModel();
    QVERIFY(model.connections().empty());
    AppContext context(model, world.clock);
    vantrelisk::RootView root(context);

    QMessageBox *alert = root.noticeAlert();
    QVERIFY(alert);
    QCOMPARE(alert->text(), model.notices().front().text);
    auto *pairAgain = alert->findChild<QPushButton *>(u"pairAgain"_s);
    QVERIFY(pairAgain);
    QCOMPARE(pairAgain->text(), u"Pair Again\u2026"_s);
    // No address is typed this time: the remembered bridge is paired again directly, and the
    // button pressed above lets that succeed without moving the clock.
    pairAgain->click();
    QTRY_COMPARE(model.connections().size(), 1u);
    QCOMPARE(model.connections().front()->id(), live.info().id);
    QVERIFY(model.notices().empty());
    QVERIFY(!root.noticeAlert());
    QTRY_VERIFY(!root.addBridgeSheet());
}

void TestOnboarding::pairingTimesOutThenCancelOrTryAgain()
{
    CountedPairingWorld setup;
    auto &[live, world, model, context, pairRequests] = setup;
    QVERIFY2(live.sim.start(), qPrintable(live.sim.errorString()));
    OnboardingView view(context, false);
    view.resize(900, 600);
    view.show(); // laid out, so that clicks land on the buttons
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    vrktest::saveShot(view, u"onboarding"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
    enterAddress(view, live.sim.hostAndPort());
    QTRY_VERIFY(pollWaits(world.clock));
    const BridgeInfo probed = view.pairing()->bridge();
    auto *pairing = view.pairingView();
    QVERIFY(pairing->findChild<QPushButton *>(u"tryAgain"_s)->isHidden());

    // Only the next attempt finds the time up: the deadline is looked at before each request.
    world.clock.advance(60s);
    QTRY_VERIFY(pollWaits(world.clock));
    world.clock.advance(pellanor::PairingSession::pollInterval);
    QCOMPARE(pairing->statusLine().text, u"Timed out waiting for the link button."_s);
    QVERIFY(!pairing->findChild<QPushButton *>(u"tryAgain"_s)->isHidden());
    // How many requests fit before the time-out does not matter, so the checks below count from
    // here.
    const int afterTimeOut = pairRequests;

    QTest::mouseClick(pairing->findChild<QPushButton *>(u"tryAgain"_s), Qt::LeftButton);
    // Trying again replaces the pairing view. The old pointer serves for this comparison alone and
    // must not be used afterwards.
    QVERIFY(view.pairingView() != pairing);
    QCOMPARE(view.pairing()->bridge(), probed);
    QCOMPARE(view.pairingView()->statusLine().text, u"Waiting for the button\u2026 60s"_s);
    // The new attempt sends its first request inside the click, so the count is compared without
    // waiting.
    QCOMPARE(pairRequests, afterTimeOut + 1);
    // Lets that request be answered first, so that Cancel meets the session in its pause with a
    // wake-up still set.
    QTRY_VERIFY(pollWaits(world.clock));

    QTest::mouseClick(view.pairingView()->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    QVERIFY(!view.pairing());
    QVERIFY(!view.pairingView());
    QVERIFY(!view.findChild<QWidget *>(u"chooser"_s)->isHidden());
    world.clock.advance(5s); // the countdown does not go on
    QCOMPARE(pairRequests, afterTimeOut + 1);
    QCOMPARE(view.findChild<QLineEdit *>(u"address"_s)->text(), live.sim.hostAndPort());
}

void TestOnboarding::escapeClosesTheSheetFromTheChooser()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    vantrelisk::RootView root(context);
    root.show();
    model.setAddingBridge(true);
    vantrelisk::SheetDialog *sheet = root.addBridgeSheet();
    // Escape works here through a button's shortcut, and Qt delivers shortcuts only in the active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    vrktest::saveShot(*sheet, u"add-bridge-sheet"_s);
    VERIFY_NO_CLIPPED_TEXT(*sheet);
    QTest::keyClick(sheet->findChild<QLineEdit *>(u"address"_s), Qt::Key_Escape);
    QTRY_VERIFY(!model.isAddingBridge()); // a button's shortcut clicks it a moment later
    QTRY_VERIFY(!root.addBridgeSheet());
}

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it.
VRK_TEST_MAIN(TestOnboarding)
#include "TestOnboarding.moc"
