/*
 * Exercises what a user can do when a bridge connection breaks: change the address, pair again,
 * remove the bridge, or trust a changed certificate. The tests build a world around either a
 * running simulator or merely remembered bridges, act through real buttons, menus, sheets or model
 * setters, and then read the result back from the model, the saved registry and the credential
 * store. Two kinds of time are in play: retry and polling pauses run on a manual clock that a test
 * must advance, while network answers and deferred deletions arrive through the event loop and are
 * awaited with the QTRY macros. Trusting and pairing can put another connection object in the
 * model, so the tests look the connection up again afterwards.
 */
#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/AppContext.h"
#include "app/BridgePicker.h"
#include "app/BridgeProblemActions.h"
#include "app/BridgeRepairPresenter.h"
#include "app/BridgeRepairSheets.h"
#include "app/BridgeSyncingView.h"
#include "app/ConnectionStatusBar.h"
#include "app/PairingView.h"
#include "app/Sidebar.h"
#include "pellanor/network/HueClient.h"
#include "shared/SheetDialog.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/ClippedText.h"
#include "support/Events.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeConnection;
using pellanor::DiscoveredBridge;
using vantrelisk::AppContext;
using vantrelisk::AppModel;
using vantrelisk::BridgeAddressSheet;
using vantrelisk::BridgeRepair;
using vrktest::ModelWorld;
using Status = BridgeConnection::Status;

// QTest keeps the values of its data tables as meta-types, so a type used with addColumn and
// QFETCH has to be known to that system under the same spelling.
Q_DECLARE_METATYPE(std::vector<DiscoveredBridge>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(vantrelisk::ProblemActionRows)

namespace
{

// Holds every pairing request until opened, then answers with a new key. open() resumes the request at once,
// inside the call, so a test can deliver the answer at a moment of its choosing.
class PairGate final
{
public:
    // The request refers back to this gate while it is suspended, so the gate must outlive it.
    // There is one slot for a waiting coroutine: a second request made before open() would
    // overwrite the first one's handle.
    pellanor::PairingSession::Pair pair()
    {
        return [this](pellanor::BridgeInfo, QString) -> QCoro::Task<std::optional<pellanor::BridgeCredentials>> {
            // A QCoro task starts running when it is called, so the count has already risen when
            // the call returns, even though the answer is still held back. Tests can therefore
            // compare it without waiting.
            ++sent;
            co_await Awaiter { *this };
            co_return pellanor::BridgeCredentials { .appKey = "new-key", .clientKey = std::nullopt };
        };
    }
    void open()
    {
        // Set before resuming, so a request made from inside the resumed code finds the gate open
        // and passes await_ready() without suspending.
        m_open = true;
        if (m_waiting) {
            // The handle is taken out before it is resumed. A nested or later open() then finds an
            // empty slot and cannot resume the same coroutine twice.
            std::exchange(m_waiting, {}).resume();
        }
    }

    int sent = 0;

private:
    struct Awaiter
    {
        PairGate &gate;
        bool await_ready() const { return gate.m_open; }
        void await_suspend(std::coroutine_handle<> waiting) { gate.m_waiting = waiting; }
        void await_resume() const { }
    };
    bool m_open = false;
    std::coroutine_handle<> m_waiting;
};

// The real pairing request, counted as it is sent: a poll that should not happen shows at once.
pellanor::PairingSession::Pair repairCountedPair(int &sent)
{
    // The counter is captured by reference, so it must still exist whenever a request is sent. It
    // rises before the real request begins, whatever the answer turns out to be.
    return [&sent](pellanor::BridgeInfo bridge, QString deviceType) {
        ++sent;
        return pellanor::HueClient::pair(std::move(bridge), std::move(deviceType));
    };
}

QPushButton *buttonTitled(const QWidget &parent, const QString &title)
{
    for (QPushButton *button : parent.findChildren<QPushButton *>()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// A discovery entry in which only the id and the host vary. A host of std::nullopt stands for a
// bridge that was announced but whose address is not resolved.
DiscoveredBridge seen(const std::string &id, std::optional<std::string> host)
{
    return DiscoveredBridge {
        .id = id, .serviceName = "Hue Bridge", .modelId = std::nullopt, .host = host, .info = {}
    };
}

// Replaces the whole text of the field and submits it with Return, the keyboard way to start the
// check, so it also reaches the sheet while its connect button is disabled.
void enter(BridgeAddressSheet &sheet, const QString &address)
{
    auto *field = sheet.findChild<QLineEdit *>(u"address"_s);
    field->setText(address);
    QTest::keyClick(field, Qt::Key_Return);
}

// Lets the connection's retry waits pass until it stops at the changed certificate; false when it does not.
bool stopsAtTheNewCertificate(pellanor::ManualClock &clock, const BridgeConnection &bridge)
{
    // The predicate runs again and again while events are processed. Each miss moves the manual
    // clock one second on, so a retry pause of any length ends after enough rounds, and between
    // rounds the real network traffic gets its turn. The limit of 20000 is in real milliseconds,
    // not in manual clock time.
    return QTest::qWaitFor(
        [&] {
            if (bridge.problem() == BridgeConnection::Problem::certificateChanged) {
                return true;
            }
            clock.advance(1s); // whichever wait the loop is in
            return false;
        },
        20000);
}

// A model whose one bridge is the simulator, paired.
struct RepairWorld
{
    // Members are destroyed in reverse order: the context goes first, then the world whose model
    // it refers to, and the simulator last, so the connection never outlives the server it talks
    // to.
    vrktest::SimulatedBridge live;
    ModelWorld world;
    AppModel *model = nullptr;
    std::unique_ptr<AppContext> context;
    // Read by start(), so a test that wants another name must set it before calling that.
    std::string name = "Bridge";

    // Returns false when the simulator cannot start; its error string then tells why, and model
    // and context stay null. A non-empty host replaces only the address, while the id and the
    // credentials remain the simulator's. A test can so begin with a bridge that is unreachable
    // and later lead it to the right address.
    bool start(const std::string &host = {})
    {
        if (!live.start()) {
            return false;
        }
        model = &world.loadModel();
        pellanor::BridgeInfo info = live.info();
        info.name = name;
        if (!host.empty()) {
            info.host = host;
        }
        model->addPairedBridge(info, live.bridgeCredentials());
        context = std::make_unique<AppContext>(*model, world.clock);
        return true;
    }
    // Valid only after start() has succeeded. It asks the model on every call, so after a repair
    // it gives the connection that is current then, which may differ from a reference taken
    // earlier.
    BridgeConnection &bridge() { return *model->current(); }
};

}

// QTest runs the private slots in the order of their declaration. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once for each
// row.
class TestBridgeRepair final : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after every test function and data row, so events one test leaves behind,
    // deferred deletions among them, are not delivered in the middle of the next.
    void cleanup() { vrktest::drainEvents(); }
    void foundAddress_data();
    void foundAddress();
    void sameBridgeIgnoresCase();
    void addressSheetRefusesWhatItCannotUse();
    void addressSheetMovesTheBridge();
    void addressCheckOutlivesTheSheet();
    void pairAgainTakesTheNewKey();
    void closingPairAgainCancels();
    void closedPairAgainIgnoresAnAnswerOnItsWay();
    void presenterFollowsTheModel();
    void removalConfirmation();
    void problemActionRows_data();
    void problemActionRows();
    void problemButtonsRequestRepairs();
    void trustPinsTheCertificateTheUserSaw();
    void trustWithoutARecordedCertificateAsksAfterTryingAgain();
    void restartedBridgeIsTrustedFromTheStatusLine();
    void pairAgainTrustsTheChangedCertificate();
    void repairViewsShowTheirWholeTexts();
    void textsNameThisComputer_data();
    void textsNameThisComputer();
};

void TestBridgeRepair::foundAddress_data()
{
    QTest::addColumn<std::vector<DiscoveredBridge>>("discovered");
    QTest::addColumn<std::optional<QString>>("found");
    QTest::newRow("elsewhere") << std::vector { seen("OTHER", "10.0.0.2"), seen("AAA", "10.0.0.9") }
                               << std::optional(u"10.0.0.9"_s);
    QTest::newRow("at its own address") << std::vector { seen("AAA", "10.0.0.7") } << std::optional<QString>();
    QTest::newRow("unresolved") << std::vector { seen("AAA", std::nullopt) } << std::optional<QString>();
    // The lower-case id is not accepted here, unlike in isSameBridge(), which the next test
    // covers.
    QTest::newRow("ids compared exactly") << std::vector { seen("aaa", "10.0.0.9") } << std::optional<QString>();
    QTest::newRow("first usable entry") << std::vector { seen("AAA", "10.0.0.7"), seen("AAA", "10.0.0.8") }
                                        << std::optional(u"10.0.0.8"_s);
}

void TestBridgeRepair::foundAddress()
{
    QFETCH(std::vector<DiscoveredBridge>, discovered);
    QFETCH(std::optional<QString>, found);
    QCOMPARE(vantrelisk::foundAddress(discovered, "AAA", "10.0.0.7"), found);
}

void TestBridgeRepair::sameBridgeIgnoresCase()
{
    QVERIFY(vantrelisk::isSameBridge("001788fffe5a1b2c", "00EBFE49FBA01C7C"));
    // Only the last digit differs, D against C, so ignoring case must not turn into a looser
    // comparison.
    QVERIFY(!vantrelisk::isSameBridge("001788FFFE5A1B2D", "00EBFE49FBA01C7C"));
}

void TestBridgeRepair::addressSheetRefusesWhatItCannotUse()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    vantrelisk::sim::BridgeSimulator::Options options;
    // Given in lower case on purpose: the error expected below shows the id in upper case.
    options.bridgeId = u"001788fffe000001"_s;
    options.name = u"Loft"_s;
    vrktest::SimulatedBridge other(options);
    QVERIFY2(other.sim.start(), qPrintable(other.sim.errorString()));
    // In the sheet as the program opens it: it grows with each error, none cut through its letters.
    vantrelisk::SheetDialog dialog(nullptr);
    auto &sheet = *new BridgeAddressSheet(*repair.context, repair.bridge());
    dialog.setContent(&sheet);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The height before any error is the baseline for checking that the dialog grows.
    const int bare = dialog.height();
    const std::string host = repair.bridge().info().host;
    QCOMPARE(sheet.findChild<QLineEdit *>(u"address"_s)->text(), pellanor::toQString(host));
    QSignalSpy dismissed(&sheet, &BridgeAddressSheet::dismissRequested);

    // Blanks alone count as no address: connect is disabled, and Return must not start a check
    // either.
    enter(sheet, u"  \t"_s);
    QVERIFY(!sheet.findChild<QPushButton *>(u"connect"_s)->isEnabled());
    QVERIFY(!sheet.isChecking());

    // The blanks around the address must not spoil the request. The check has begun by the time
    // enter() returns, and what answers is a real bridge with another id, so it is refused by
    // identity and not for being unreachable.
    enter(sheet, u" "_s + other.sim.hostAndPort() + u" "_s);
    QVERIFY(sheet.isChecking());
    QTRY_VERIFY(!sheet.isChecking());
    QCOMPARE(sheet.error(), u"That's a different bridge (Loft, 001788FFFE000001)."_s);
    // The dialog takes its new height through later layout events, so this waits instead of
    // comparing at once.
    QTRY_VERIFY(dialog.height() > bare);
    VERIFY_NO_CLIPPED_TEXT(dialog);

    enter(sheet, u"bridge!"_s); // named at once, before any request
    QVERIFY(!sheet.isChecking());
    QCOMPARE(sheet.error(), u"\u201C!\u201D can't be part of an address."_s);

    enter(sheet, u" 127.0.0.1:9 "_s);
    QTRY_VERIFY(!sheet.isChecking());
    // Only the beginning is compared, because the rest is the reason for the network failure,
    // whose wording can differ between systems.
    QVERIFY2(sheet.error().startsWith(u"Couldn't reach a Hue bridge at 127.0.0.1:9: "_s), qPrintable(sheet.error()));
    // Pending layout requests must be handled first, or the clipping check would measure the sheet
    // as it was before this error.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(dialog); // the longest error
    QCOMPARE(repair.bridge().info().host, host); // untouched
    QCOMPARE(dismissed.count(), 0);
}

void TestBridgeRepair::addressSheetMovesTheBridge()
{
    RepairWorld repair;
    // Starting at an address where the bridge does not answer leaves the connection in its retry
    // loop, so that reaching connected at the end proves the move worked.
    QVERIFY2(repair.start(vrktest::deadHost), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    // Announces the stored id at the simulator's address. Since that differs from the dead one,
    // the sheet has something to offer in its banner.
    repair.world.browser->announce(pellanor::toQString(bridge.id()), repair.live.sim.hostAndPort());
    BridgeAddressSheet sheet(*repair.context, bridge);
    // isHidden() is used because the sheet is never shown: isVisible() would be false for the
    // banner in any case, while isHidden() tells whether it was hidden explicitly.
    QTRY_VERIFY(!sheet.findChild<QWidget *>(u"foundBanner"_s)->isHidden());
    QSignalSpy dismissed(&sheet, &BridgeAddressSheet::dismissRequested);

    QTest::mouseClick(sheet.findChild<QPushButton *>(u"useFound"_s), Qt::LeftButton);
    QTRY_COMPARE(dismissed.count(), 1);
    QCOMPARE(bridge.info().host, pellanor::toStdString(repair.live.sim.hostAndPort()));
    // The saved entry must have moved too, or the next start of the program would go back to the
    // dead address.
    QCOMPARE(repair.world.registry.load().front().host, bridge.info().host);
    QTRY_COMPARE(bridge.status(), Status::connected());
}

void TestBridgeRepair::addressCheckOutlivesTheSheet()
{
    RepairWorld repair;
    QVERIFY2(repair.start(vrktest::deadHost), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    {
        // The sheet lives only in this block, so its destruction falls while the request is still
        // under way. The rest of the check must work without the sheet and still move the bridge.
        BridgeAddressSheet sheet(*repair.context, bridge);
        enter(sheet, repair.live.sim.hostAndPort());
        QVERIFY(sheet.isChecking());
    } // closed while "Checking…" shows: the check still finishes
    QTRY_COMPARE(bridge.info().host, pellanor::toStdString(repair.live.sim.hostAndPort()));
    QTRY_COMPARE(bridge.status(), Status::connected());
}

void TestBridgeRepair::pairAgainTakesTheNewKey()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    const std::string oldKey = repair.bridge().credentials().appKey;
    // With the old key revoked, the connected status at the end can only come from the new key.
    QVERIFY(repair.live.sim->revokeApplicationKey(pellanor::toQString(oldKey)));
    // Pressed before the sheet opens, so that the simulator is ready to hand out a key when it is
    // asked.
    repair.live.sim->pressLinkButton();
    vantrelisk::BridgePairAgainSheet sheet(*repair.context, repair.bridge());
    QSignalSpy dismissed(&sheet, &vantrelisk::BridgePairAgainSheet::dismissRequested);
    QTRY_COMPARE(dismissed.count(), 1);
    // Taken from the model again, since the connection passed to the sheet may have been replaced
    // by the pairing.
    BridgeConnection &replaced = *repair.model->current();
    QVERIFY(replaced.credentials().appKey != oldKey);
    // The credential store uses the bridge id in upper case as its key, hence the conversion
    // before the lookup. The stored value must be the encoding of exactly the credentials now in
    // use.
    QCOMPARE(repair.world.credentials.items().at(pellanor::toQString(replaced.id()).toUpper()),
        pellanor::CredentialStore::encode(replaced.credentials()));
    QTRY_COMPARE(replaced.status(), Status::connected());
}

void TestBridgeRepair::closingPairAgainCancels()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    const std::string oldKey = repair.bridge().credentials().appKey;
    int pairRequests = 0;
    // Put in place before the sheet is built, so that its very first request is already counted.
    repair.context->pair = repairCountedPair(pairRequests);
    {
        vantrelisk::BridgePairAgainSheet sheet(*repair.context, repair.bridge());
        QTRY_COMPARE(repair.live.count(u"POST"_s, u"/api"_s), 1);
        // A pending wake-up on the manual clock shows that the session has had its answer and
        // sleeps until the next poll. Closing the sheet earlier would test cancelling a request in
        // flight, which is another case.
        QTRY_VERIFY(repair.world.clock.hasWakeUps()); // answered: not pressed, pausing
    }
    // With the button pressed, a poll that wrongly survived would also succeed, so it would show
    // in the changed key as well as in the count.
    repair.live.sim->pressLinkButton();
    repair.world.clock.advance(5s); // past the pause: a poll still running would ask again now
    QCOMPARE(pairRequests, 1);
    QCOMPARE(repair.model->current()->credentials().appKey, oldKey);
}

void TestBridgeRepair::closedPairAgainIgnoresAnAnswerOnItsWay()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    PairGate gate;
    context.pair = gate.pair();
    QWidget window;
    vantrelisk::BridgeRepairPresenter presenter(context, &window);
    // Kept as a pointer for its identity: pairing that took effect would put another connection in
    // its place, even if the data looked alike.
    BridgeConnection *before = model.current();

    // The presenter opens the sheet inside this call and the sheet sends its request at once,
    // which is why the count can be checked on the next line.
    model.setBridgeRepair(BridgeRepair::pairAgain("AAA"));
    QCOMPARE(gate.sent, 1);
    presenter.sheet()->reject();
    gate.open(); // the bridge answers before the closed sheet is deleted
    QCOMPARE(model.current(), before);
    // The checks are repeated after the closed sheet is really deleted, because an answer could
    // also be applied late, through a queued event.
    vrktest::drainEvents();
    QCOMPARE(model.current(), before);
    QCOMPARE(model.current()->credentials(), vrktest::keyFor("AAA"));
    QCOMPARE(world.credentials.items().at(u"AAA"_s), pellanor::CredentialStore::encode(vrktest::keyFor("AAA")));
}

void TestBridgeRepair::presenterFollowsTheModel()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    world.remember(vrktest::bridgeInfo("BBB", "Basement"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    QWidget window;
    vantrelisk::BridgeRepairPresenter presenter(context, &window);

    model.setBridgeRepair(BridgeRepair::changeAddress("AAA"));
    // A QPointer turns null when its object is deleted, which lets the test see the replaced sheet
    // go. That happens through the event loop, hence the wait further down.
    QPointer<vantrelisk::SheetDialog> first = presenter.sheet();
    QVERIFY(qobject_cast<BridgeAddressSheet *>(first->content()));
    model.setBridgeRepair(BridgeRepair::pairAgain("AAA")); // another identity replaces the sheet
    QVERIFY(qobject_cast<vantrelisk::BridgePairAgainSheet *>(presenter.sheet()->content()));
    QTRY_VERIFY(!first);

    // Control also runs from the sheet to the model: closing it clears the request, so the same
    // repair can be asked for again.
    presenter.sheet()->reject();
    QCOMPARE(model.bridgeRepair(), std::nullopt);
    QCOMPARE(presenter.sheet(), nullptr);

    model.setBridgeRepair(BridgeRepair::changeAddress("BBB"));
    QVERIFY(presenter.sheet());
    model.forget("BBB"); // removed elsewhere: no empty sheet stays
    QCOMPARE(presenter.sheet(), nullptr);
    QCOMPARE(model.bridgeRepair(), std::nullopt);

    // An unknown id opens no sheet, and the request is cleared rather than left pending in the
    // model.
    model.setBridgeRepair(BridgeRepair::changeAddress("nope"));
    QCOMPARE(presenter.sheet(), nullptr);
    QCOMPARE(model.bridgeRepair(), std::nullopt);
}

void TestBridgeRepair::removalConfirmation()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    world.remember(vrktest::bridgeInfo("BBB", "Basement"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    QWidget window;
    vantrelisk::BridgeRepairPresenter presenter(context, &window);
    // With no removal pending there is no name to show, so the title falls back to the general
    // question. The unknown id "ZZZ" at the end of this test takes the same path.
    QCOMPARE(vantrelisk::removalTitle(model), u"Remove bridge?"_s);

    model.setPendingBridgeRemoval("BBB");
    QMessageBox *box = presenter.removalConfirmation();
    QCOMPARE(box->text(), u"Remove Basement?"_s);
    QCOMPARE(box->informativeText(), vantrelisk::removalMessage());
    box->reject(); // dismissed: nothing removed
    QCOMPARE(model.pendingBridgeRemoval(), std::nullopt);
    QCOMPARE(model.connections().size(), 2u);

    // The request must be set again, because dismissing the first box cleared it.
    model.setPendingBridgeRemoval("BBB");
    presenter.removalConfirmation()->findChild<QPushButton *>(u"remove"_s)->click();
    QCOMPARE(vrktest::ids(model.connections()), std::vector<std::string> { "AAA" });
    QCOMPARE(model.pendingBridgeRemoval(), std::nullopt);

    model.setPendingBridgeRemoval("ZZZ");
    QCOMPARE(presenter.removalConfirmation()->text(), u"Remove bridge?"_s);
}

void TestBridgeRepair::problemActionRows_data()
{
    using vantrelisk::ProblemButton;
    QTest::addColumn<std::optional<BridgeConnection::Problem>>("problem");
    QTest::addColumn<vantrelisk::ProblemActionRows>("rows");
    // The outer list holds the rows and each inner list the buttons of one row in order, so the
    // comparison fixes the layout as well as the choice. The same rows serve an unreachable bridge
    // and a failure with no recorded problem.
    const vantrelisk::ProblemActionRows cannotReach { { ProblemButton::tryAgain, ProblemButton::changeAddress },
        { ProblemButton::pairAgain, ProblemButton::removeBridge } };
    QTest::newRow("unreachable") << std::optional(BridgeConnection::Problem::unreachable) << cannotReach;
    QTest::newRow("failed without a problem") << std::optional<BridgeConnection::Problem>() << cannotReach;
    QTest::newRow("key rejected") << std::optional(BridgeConnection::Problem::keyRejected)
                                  << vantrelisk::ProblemActionRows { { ProblemButton::pairAgain },
                                         { ProblemButton::changeAddress, ProblemButton::removeBridge } };
    // Trusting stands alone in the first row, and the other three ways out share the second.
    // Trying again is left out.
    QTest::newRow("certificate changed") << std::optional(BridgeConnection::Problem::certificateChanged)
                                         << vantrelisk::ProblemActionRows { { ProblemButton::trustCertificate },
                                                { ProblemButton::pairAgain, ProblemButton::changeAddress,
                                                    ProblemButton::removeBridge } };
}

void TestBridgeRepair::problemActionRows()
{
    QFETCH(std::optional<BridgeConnection::Problem>, problem);
    QFETCH(vantrelisk::ProblemActionRows, rows);
    QCOMPARE(vantrelisk::problemActionRows(problem), rows);
}

void TestBridgeRepair::problemButtonsRequestRepairs()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    AppModel &model = world.loadModel();
    BridgeConnection &bridge = *model.current();
    // The manual clock is not advanced here, so the connection stays in its pause, and any new
    // attempt must come from the button.
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting); // waiting before its next attempt
    QWidget window;
    auto *actions = new vantrelisk::BridgeProblemActions(model, bridge, &window);

    // No presenter exists in this test, so a click can be judged purely by the request it leaves
    // in the model.
    QTest::mouseClick(buttonTitled(*actions, u"Change Address\u2026"_s), Qt::LeftButton);
    QCOMPARE(model.bridgeRepair(), std::optional(BridgeRepair::changeAddress("AAA")));
    QTest::mouseClick(buttonTitled(*actions, u"Pair Again\u2026"_s), Qt::LeftButton);
    QCOMPARE(model.bridgeRepair(), std::optional(BridgeRepair::pairAgain("AAA")));
    QTest::mouseClick(buttonTitled(*actions, u"Remove Bridge\u2026"_s), Qt::LeftButton);
    QCOMPARE(model.pendingBridgeRemoval(), std::optional<std::string>("AAA"));
    QCOMPARE(model.connections().size(), 1u); // only asked

    std::vector<Status::Kind> seen;
    connect(&bridge, &BridgeConnection::statusChanged, actions, [&] { seen.push_back(bridge.status().kind()); });
    QTest::mouseClick(buttonTitled(*actions, u"Try Again"_s), Qt::LeftButton);
    // Makes sure there are two entries before the range below reaches for them. Later ones are
    // ignored, as they depend on how far the new attempt has come.
    QVERIFY(seen.size() >= 2);
    // Restarted at once, without waiting out the retry pause.
    QCOMPARE(std::vector(seen.begin(), seen.begin() + 2),
        (std::vector { Status::Kind::disconnected, Status::Kind::connecting }));
}

void TestBridgeRepair::trustPinsTheCertificateTheUserSaw()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    const std::string id = bridge.id();
    // An open event stream means the connection is fully up under the old pin, so the change of
    // certificate meets a working connection.
    QTRY_COMPARE(repair.live.sim->eventStreamCount(), 1);
    const std::string shown = pellanor::toStdString(repair.live.sim->presentNewCertificate());
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    // Lets the retry pause pass. The new attempt then meets the certificate that does not match
    // the pin.
    repair.world.clock.advance(2s);
    QTRY_COMPARE(bridge.problem(), std::optional(BridgeConnection::Problem::certificateChanged));

    QWidget window;
    auto *actions = new vantrelisk::BridgeProblemActions(*repair.model, bridge, &window);
    QPushButton *trustButton = nullptr;
    for (QPushButton *button : actions->findChildren<QPushButton *>()) {
        if (button->text() == u"Trust New Certificate\u2026"_s) {
            trustButton = button;
        }
    }
    QTest::mouseClick(trustButton, Qt::LeftButton);
    QPointer<QMessageBox> alert = actions->trustAlert();
    QCOMPARE(alert->text(), u"Trust the new certificate?"_s);
    // The fingerprint is the only thing that tells the user which certificate is being trusted, so
    // the text is compared in full, including the value the simulator reported.
    QCOMPARE(alert->informativeText(),
        vantrelisk::trustAlertMessage(pellanor::toQString(bridge.info().name))
            + u"\n\nSHA-256 fingerprint of the certificate it now presents:\n"_s
            + vantrelisk::certificateFingerprint(shown));
    alert->findChild<QPushButton *>(u"cancel"_s)->click(); // nothing changes
    QTRY_VERIFY(!alert);
    // The very same object must remain: cancelling may neither rebuild the connection nor clear
    // its problem.
    QCOMPARE(repair.model->connection(id), &bridge);
    QCOMPARE(bridge.problem(), std::optional(BridgeConnection::Problem::certificateChanged));

    QTest::mouseClick(trustButton, Qt::LeftButton);
    alert = actions->trustAlert();

    repair.live.sim->presentNewCertificate(); // something else answers by the time the user decides
    alert->findChild<QPushButton *>(u"trust"_s)->click();
    BridgeConnection &trusting = *repair.model->connection(id);
    // Three certificates are involved: the one pinned at pairing, the second shown in the alert,
    // and the third the simulator presents now. The pin must become the second, so the connection
    // fails again on the third instead of accepting whatever answers.
    QCOMPARE(trusting.info().certificateSHA256, std::optional(shown));
    QTRY_COMPARE(trusting.status(), Status::failed(BridgeConnection::certificateChangedMessage));
    QCOMPARE(repair.world.registry.load().front().certificateSHA256, std::optional(shown));
}

// The address was just changed, so the new client has refused nothing yet: trusting then tries again under the old
// pin first, and asks about the certificate that refusal shows.
void TestBridgeRepair::trustWithoutARecordedCertificateAsksAfterTryingAgain()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    const std::string id = bridge.id();
    const std::optional<std::string> pinned = bridge.info().certificateSHA256;
    QVERIFY(pinned);
    QTRY_COMPARE(repair.live.sim->eventStreamCount(), 1);
    const std::string shown = pellanor::toStdString(repair.live.sim->presentNewCertificate());
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    repair.world.clock.advance(2s);
    QTRY_COMPARE(bridge.problem(), std::optional(BridgeConnection::Problem::certificateChanged));
    bridge.disconnectFromBridge(); // so the rebuilt client stays idle until the user decides
    const std::string host = bridge.info().host;
    // Moving away and back leaves the address as it was but rebuilds the client, and with it goes
    // the record of the refused certificate. The problem itself stays, so the trust button is
    // still offered.
    bridge.updateHost("192.0.2.1");
    bridge.updateHost(host);
    QVERIFY(!vantrelisk::presentedCertificate(bridge));
    QCOMPARE(bridge.problem(), std::optional(BridgeConnection::Problem::certificateChanged));

    QWidget window;
    auto *actions = new vantrelisk::BridgeProblemActions(*repair.model, bridge, &window);
    QPushButton *trustButton = buttonTitled(*actions, u"Trust New Certificate\u2026"_s);
    QVERIFY(trustButton);
    QTest::mouseClick(trustButton, Qt::LeftButton);
    QVERIFY(!actions->trustAlert()); // nothing to show yet
    QCOMPARE(bridge.status(), Status::connecting());
    QTRY_VERIFY(actions->trustAlert());
    QVERIFY(actions->trustAlert()->informativeText().endsWith(vantrelisk::certificateFingerprint(shown)));
    // Until the user confirms, the connection, its pin and the saved entry must all be the old
    // ones, even though a new attempt was made.
    QCOMPARE(repair.model->connection(id), &bridge);
    QCOMPARE(bridge.info().certificateSHA256, pinned);
    QCOMPARE(repair.world.registry.load().front().certificateSHA256, pinned);
    actions->trustAlert()->findChild<QPushButton *>(u"trust"_s)->click();
    QCOMPARE(repair.model->connection(id)->info().certificateSHA256, std::optional(shown));
}

// The simulator restarts with a certificate of its own making while the mirror is synced, so the sections keep their
// content and the problem shows in the status line and the picker: both offer trusting the new certificate; refusing
// leaves the connection failed, and trusting pins exactly the certificate shown and syncs the mirror again.
void TestBridgeRepair::restartedBridgeIsTrustedFromTheStatusLine()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    const std::string id = bridge.id();
    const std::optional<std::string> oldPin = bridge.info().certificateSHA256;
    QTRY_COMPARE(bridge.status(), Status::connected());
    // Remembered to check at the end that the mirror was filled again in full.
    const std::size_t lights = bridge.lights()->size();
    QVERIFY(lights > 0);
    const std::string pin = pellanor::toStdString(repair.live.restartWithNewCertificate());
    QVERIFY2(!pin.empty(), qPrintable(repair.live.sim.errorString()));
    QVERIFY(std::optional(pin) != oldPin);
    QVERIFY2(stopsAtTheNewCertificate(repair.world.clock, bridge), qPrintable(bridge.status().label()));
    QCOMPARE(bridge.status(), Status::failed(BridgeConnection::certificateChangedMessage));

    vantrelisk::Sidebar window(*repair.model); // the status line as the main window shows it
    auto *bar = window.findChild<vantrelisk::ConnectionStatusBar *>();
    QTRY_VERIFY(bar->state().showsRetry);
    auto *retry = bar->findChild<QToolButton *>(u"retry"_s);
    QVERIFY(!retry->isHidden());
    QMenu *menu = bar->problemMenu();
    QCOMPARE(retry->menu(), menu);
    // Emitted by hand so that the entries are up to date as on opening, without a popup that would
    // grab the input.
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction *action : menu->actions()) {
        entries << (action->isSeparator() ? u"---"_s : action->text());
    }
    QCOMPARE(entries,
        (QStringList { u"Trust New Certificate\u2026"_s, u"Pair Again\u2026"_s, u"Change Address\u2026"_s, u"---"_s,
            u"Remove Bridge\u2026"_s }));

    // Retry is Try Again: a new attempt at once, which meets the same certificate.
    std::vector<Status::Kind> seen;
    connect(&bridge, &BridgeConnection::statusChanged, bar, [&] { seen.push_back(bridge.status().kind()); });
    QTest::mouseClick(retry, Qt::LeftButton, {}, QPoint(6, retry->height() / 2)); // on its title, not its arrow
    // Compared right after the click, before events are processed, so the list holds exactly the
    // restart and not yet the refusal that follows.
    QCOMPARE(seen, (std::vector { Status::Kind::disconnected, Status::Kind::connecting }));
    QTRY_COMPARE(bridge.status(), Status::failed(BridgeConnection::certificateChangedMessage));

    // The picker's Troubleshoot menu asks the same question; refused, nothing changes.
    QWidget pickerWindow;
    QMenu pickerMenu(&pickerWindow);
    vantrelisk::fillBridgeMenu(pickerMenu, *repair.model);
    QAction *troubleshoot = nullptr;
    for (QAction *action : pickerMenu.actions()) {
        // Keeps the last entry that has a submenu. Plain entries leave the earlier find untouched.
        troubleshoot = action->menu() ? action : troubleshoot;
    }
    QVERIFY(troubleshoot);
    QCOMPARE(troubleshoot->menu()->actions().front()->text(), u"Trust New Certificate\u2026"_s);
    // Triggered without opening the menu. The alert is then found under the window that owns the
    // picker menu, by its object name.
    troubleshoot->menu()->actions().front()->trigger();
    QPointer<QMessageBox> alert = pickerWindow.findChild<QMessageBox *>(u"trustAlert"_s);
    QVERIFY(alert);
    QVERIFY(alert->informativeText().endsWith(vantrelisk::certificateFingerprint(pin)));
    alert->findChild<QPushButton *>(u"cancel"_s)->click();
    QTRY_VERIFY(!alert);
    QCOMPARE(repair.model->connection(id), &bridge);
    QCOMPARE(bridge.status(), Status::failed(BridgeConnection::certificateChangedMessage));
    // Refusing must leave the old pin both in memory and in the saved entry. Otherwise a restart
    // of the program would trust what the user declined.
    QCOMPARE(bridge.info().certificateSHA256, oldPin);
    QCOMPARE(repair.world.registry.load().front().certificateSHA256, oldPin);

    menu->actions().front()->trigger();
    alert = window.findChild<QMessageBox *>(u"trustAlert"_s);
    QVERIFY(alert);
    QCOMPARE(alert->text(), u"Trust the new certificate?"_s);
    QVERIFY(alert->informativeText().endsWith(vantrelisk::certificateFingerprint(pin)));
    alert->findChild<QPushButton *>(u"trust"_s)->click();
    BridgeConnection *trusted = repair.model->connection(id);
    QCOMPARE(trusted->info().certificateSHA256, std::optional(pin));
    QCOMPARE(repair.world.registry.load().front().certificateSHA256, std::optional(pin));
    QTRY_COMPARE(trusted->status(), Status::connected());
    QCOMPARE(trusted->lights()->size(), lights);
}

// Pairing again under the old pin ends at the changed certificate: the pairing view offers trusting it, and the
// pairing then goes on under the certificate the user confirmed.
void TestBridgeRepair::pairAgainTrustsTheChangedCertificate()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    const std::string id = bridge.id();
    QTRY_COMPARE(bridge.status(), Status::connected());
    const std::string pin = pellanor::toStdString(repair.live.restartWithNewCertificate());
    QVERIFY2(!pin.empty(), qPrintable(repair.live.sim.errorString()));
    QVERIFY2(stopsAtTheNewCertificate(repair.world.clock, bridge), qPrintable(bridge.status().label()));
    // Pressed before the sheet opens, though the first attempt cannot use it: that one stops at
    // the certificate. The press serves the attempt that follows once the user trusts it.
    repair.live.sim->pressLinkButton();

    vantrelisk::BridgePairAgainSheet sheet(*repair.context, bridge);
    QSignalSpy dismissed(&sheet, &vantrelisk::BridgePairAgainSheet::dismissRequested);
    QTRY_VERIFY(std::holds_alternative<pellanor::PairingSession::Failed>(sheet.session()->state()));
    auto *view = sheet.findChild<vantrelisk::PairingView *>();
    QCOMPARE(view->statusLine().text, BridgeConnection::certificateChangedMessage);
    // Another try under the old pin would meet the same refusal, so the view offers trust in its
    // place.
    QVERIFY(view->findChild<QPushButton *>(u"tryAgain"_s)->isHidden());
    auto *trust = view->findChild<QPushButton *>(u"trustCertificate"_s);
    QVERIFY(!trust->isHidden());
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    vrktest::saveShot(sheet, u"pair-again-certificate-changed"_s);
    VERIFY_NO_CLIPPED_TEXT(sheet);

    QTest::mouseClick(trust, Qt::LeftButton);
    QMessageBox *alert = sheet.findChild<QMessageBox *>(u"trustAlert"_s);
    QVERIFY(alert);
    QVERIFY(alert->informativeText().endsWith(vantrelisk::certificateFingerprint(pin)));
    alert->findChild<QPushButton *>(u"trust"_s)->click();
    // The new pin is in the model as soon as the user confirms, before pairing has finished. Only
    // then can the pairing request get past the certificate.
    QCOMPARE(repair.model->connection(id)->info().certificateSHA256, std::optional(pin));
    QTRY_COMPARE(dismissed.count(), 1); // paired under the new pin
    BridgeConnection *paired = repair.model->connection(id);
    QCOMPARE(paired->info().certificateSHA256, std::optional(pin));
    // The simulator's original key must have been replaced, which tells a real pairing from a mere
    // reconnection with the old key.
    QVERIFY(paired->credentials().appKey != repair.live.bridgeCredentials().appKey);
    QTRY_COMPARE(paired->status(), Status::connected());
}

// A bridge whose certificate changed, named as the simulator names itself: the problem view and both repair sheets
// show every line of their texts.
void TestBridgeRepair::repairViewsShowTheirWholeTexts()
{
    RepairWorld repair;
    repair.name = "Hue Bridge Simulator";
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    QTRY_COMPARE(repair.live.sim->eventStreamCount(), 1);
    repair.live.sim->presentNewCertificate();
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    repair.world.clock.advance(2s);
    QTRY_COMPARE(bridge.problem(), std::optional(BridgeConnection::Problem::certificateChanged));

    vantrelisk::BridgeSyncingView problem(*repair.model, bridge);
    problem.resize(640, 480); // the detail pane of a small main window
    problem.show();
    QVERIFY(QTest::qWaitForWindowExposed(&problem));
    QCOMPARE(problem.findChild<QLabel *>(u"title"_s)->text(), u"Can't reach Hue Bridge Simulator"_s);
    vrktest::saveShot(problem, u"bridge-problem"_s);
    VERIFY_NO_CLIPPED_TEXT(problem);

    // The status line at the sidebar's narrowest, with Retry and the menu of the other ways out.
    vantrelisk::ConnectionStatusBar bar(*repair.model, bridge);
    // The text wraps, so the height has to be computed from the narrow width. A fixed height could
    // cut lines that the check below is meant to find.
    bar.resize(200, bar.heightForWidth(200));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    vrktest::saveShot(bar, u"status-line-certificate-changed"_s);
    VERIFY_NO_CLIPPED_TEXT(bar);
    bar.problemMenu()->popup(bar.mapToGlobal(QPoint(0, bar.height())));
    QVERIFY(QTest::qWaitForWindowExposed(bar.problemMenu()));
    vrktest::saveShot(*bar.problemMenu(), u"status-line-problem-menu"_s);
    bar.problemMenu()->hide();

    QWidget pickerWindow;
    QMenu pickerMenu(&pickerWindow);
    vantrelisk::fillBridgeMenu(pickerMenu, *repair.model);
    QMenu *troubleshoot = pickerMenu.findChild<QMenu *>();
    troubleshoot->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(troubleshoot));
    vrktest::saveShot(*troubleshoot, u"picker-troubleshoot-certificate-changed"_s);
    troubleshoot->hide();

    QWidget window;
    window.resize(640, 480);
    window.show();
    // Asks directly, without a button, because the refused attempt above has already recorded
    // which certificate to show.
    vantrelisk::askToTrustCertificate(*repair.model, bridge, &window);
    auto *alert = window.findChild<QMessageBox *>(u"trustAlert"_s);
    QVERIFY(alert);
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    vrktest::saveShot(*alert, u"trust-certificate-alert"_s);
    VERIFY_NO_CLIPPED_TEXT(*alert);

    BridgeAddressSheet address(*repair.context, bridge);
    address.show();
    QVERIFY(QTest::qWaitForWindowExposed(&address));
    vrktest::saveShot(address, u"change-address-sheet"_s);
    VERIFY_NO_CLIPPED_TEXT(address);

    vantrelisk::BridgePairAgainSheet pairAgain(*repair.context, bridge);
    pairAgain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pairAgain));
    vrktest::saveShot(pairAgain, u"pair-again-sheet"_s);
    VERIFY_NO_CLIPPED_TEXT(pairAgain);
}

// The program runs on any desktop: what it tells the user about the key speaks of this computer.
void TestBridgeRepair::textsNameThisComputer_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("removal")
        << vantrelisk::removalMessage()
        << u"Vantrelisk stops using this bridge and deletes its key from this computer. Nothing on "
           u"the bridge changes, and you can pair it again later."_s;
    QTest::newRow("key rejected") << BridgeConnection::keyRejectedMessage
                                  << u"The bridge no longer accepts this computer's key. It may have been removed in "
                                     u"the Hue app, or the bridge was reset."_s;
}

void TestBridgeRepair::textsNameThisComputer()
{
    // The whole text is compared, so any change of wording in the program has to be made in the
    // table too.
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QCOMPARE(shown, text);
}

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
VRK_TEST_MAIN(TestBridgeRepair)
#include "TestBridgeRepair.moc"
