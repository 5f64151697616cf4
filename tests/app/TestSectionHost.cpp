/*
 * Follows what the section host shows from an unsynced bridge to a mounted screen. Until the first
 * sync its content is a syncing view with texts and repair buttons chosen from the connection's
 * status and problem. After the sync it is a deferred section, which shows a placeholder, builds
 * its screen after a short delay and mounts it on a later turn of the event loop. Most delays run
 * on the test world's clock, which the tests advance by hand, while mounting and the live
 * connection need real event loop turns.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/AppContext.h"
#include "app/BridgeProblemActions.h"
#include "app/BridgeSyncingView.h"
#include "app/SectionHost.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/Events.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeConnection;
using vantrelisk::AppContext;
using vantrelisk::AppModel;
using vantrelisk::AppSection;
using vantrelisk::DeferredSection;
using vantrelisk::ProblemButton;
using vantrelisk::SectionHost;
using vrktest::ModelWorld;
using Status = BridgeConnection::Status;
using Problem = BridgeConnection::Problem;
using Buttons = std::vector<ProblemButton>;

// Lets the alias serve as a test data column, which carries its values by meta type. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Buttons)

namespace
{

// Asks isHidden() and not isVisible(): the views here are never shown, so a child would count as
// invisible even when nobody hid it.
QStringList buttonTitles(const QWidget &widget)
{
    QStringList titles;
    for (const QPushButton *button : widget.findChildren<QPushButton *>()) {
        if (!button->isHidden()) {
            titles << button->text();
        }
    }
    return titles;
}

// A model with one bridge whose connection never reaches the network, and a context counting built screens.
struct HostWorld
{
    // Declaration order matters: members are initialised from top to bottom, and the model comes
    // from the world, the context from both, and the bridge from the model.
    ModelWorld world;
    AppModel &model;
    AppContext context;
    BridgeConnection &bridge;
    int built = 0;

    // The comma expression stores the bridge before the model loads, so current() has one to
    // return when it is dereferenced for the last reference.
    HostWorld()
        : model((world.remember(vrktest::bridgeInfo("AAA", "Attic")), world.loadModel()))
        , context(model, world.clock)
        , bridge(*model.current())
    {
        bridge.disconnectFromBridge();
        // The factory captures this, so a HostWorld has to stay where it was made for as long as
        // its context may build screens. Rooms is the one section registered, so built counts
        // rooms screens and nothing else.
        context.registry.addScreen(AppSection::rooms, [this](const vantrelisk::ScreenContext &) {
            ++built;
            auto *screen = new QLabel(u"rooms screen"_s);
            screen->setObjectName(u"roomsScreen"_s);
            return screen;
        });
    }
};

}

class TestSectionHost final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void syncingTexts_data();
    void syncingTexts();
    void problemRows_data();
    void problemRows();
    void syncingViewUntilTheFirstSync();
    void syncingViewOffersActionsWhenStuck();
    void sectionIsBuiltAfterItsPlaceholder();
    void quickSwitchesBuildNothing();
    void unbuiltSectionNamesItself();
};

void TestSectionHost::syncingTexts_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    const QString loading = u"Loading lights, rooms, scenes and sensors from 10.0.0.7."_s;
    QTest::newRow("connecting") << Status::connecting() << u"Connecting to Attic\u2026"_s << loading;
    // A disconnected bridge reads just like a connecting one, with the same title and detail.
    QTest::newRow("disconnected") << Status::disconnected() << u"Connecting to Attic\u2026"_s << loading;
    // The failure's own message comes first, then a line break and the advice with the address
    // filled in.
    QTest::newRow("reconnecting") << Status::reconnecting(u"Timed out."_s) << u"Trying to reach Attic\u2026"_s
                                  << u"Timed out.\nStill trying 10.0.0.7 automatically. If its address has changed, "
                                     u"enter the new one."_s;
    // Once failed, the message stands alone: no promise of further tries is added to it.
    QTest::newRow("failed") << Status::failed(u"Key rejected."_s) << u"Can't reach Attic"_s << u"Key rejected."_s;
}

void TestSectionHost::syncingTexts()
{
    QFETCH(Status, status);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QCOMPARE(vantrelisk::syncingTexts(status, u"Attic"_s, u"10.0.0.7"_s), (vantrelisk::SyncingTexts { title, detail }));
}

// The first list holds the actions put forward for the problem and the second the rest. Removing
// the bridge comes last in each case, and trying again is left out where the certificate or the
// key is the problem.
void TestSectionHost::problemRows_data()
{
    QTest::addColumn<std::optional<Problem>>("problem");
    QTest::addColumn<Buttons>("first");
    QTest::addColumn<Buttons>("second");
    QTest::newRow("certificate changed") << std::optional(Problem::certificateChanged)
                                         << Buttons { ProblemButton::trustCertificate }
                                         << Buttons { ProblemButton::pairAgain, ProblemButton::changeAddress,
                                                ProblemButton::removeBridge };
    QTest::newRow("key rejected") << std::optional(Problem::keyRejected) << Buttons { ProblemButton::pairAgain }
                                  << Buttons { ProblemButton::changeAddress, ProblemButton::removeBridge };
    QTest::newRow("unreachable") << std::optional(Problem::unreachable)
                                 << Buttons { ProblemButton::tryAgain, ProblemButton::changeAddress }
                                 << Buttons { ProblemButton::pairAgain, ProblemButton::removeBridge };
    // No known problem gives the same rows as an unreachable bridge.
    QTest::newRow("failed without a problem")
        << std::optional<Problem>() << Buttons { ProblemButton::tryAgain, ProblemButton::changeAddress }
        << Buttons { ProblemButton::pairAgain, ProblemButton::removeBridge };
}

void TestSectionHost::problemRows()
{
    QFETCH(std::optional<Problem>, problem);
    QFETCH(Buttons, first);
    QFETCH(Buttons, second);
    QCOMPARE(vantrelisk::problemActionRows(problem), (vantrelisk::ProblemActionRows { first, second }));
}

void TestSectionHost::syncingViewUntilTheFirstSync()
{
    HostWorld host;
    host.model.setSelectedSection(AppSection::rooms);
    SectionHost view(host.context, host.bridge);
    QVERIFY(qobject_cast<vantrelisk::BridgeSyncingView *>(view.content()));
    host.model.setSelectedSection(AppSection::lights); // nothing changes until the sync
    QVERIFY(qobject_cast<vantrelisk::BridgeSyncingView *>(view.content()));
    QCOMPARE(view.content()->findChild<QLabel *>(u"title"_s)->text(), u"Connecting to Attic\u2026"_s);

    // Stands in for the first sync without a network. The host must swap its content within this
    // call, since no event loop turn follows before the check, and it must take up lights, the
    // section chosen while syncing.
    host.bridge.loadOffline(vrktest::homeResources());
    auto *deferred = qobject_cast<DeferredSection *>(view.content());
    QVERIFY(deferred);
    QCOMPARE(deferred->section(), AppSection::lights);

    host.model.setSelectedSection(std::nullopt); // none shows the overview
    QCOMPARE(qobject_cast<DeferredSection *>(view.content())->section(), AppSection::overview);
}

// Needs a live simulated bridge, because the rejected key has to come back from a real connection
// attempt.
void TestSectionHost::syncingViewOffersActionsWhenStuck()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    AppModel &model = world.loadModel();
    model.addPairedBridge(live.info(), live.bridgeCredentials());
    BridgeConnection &bridge = *model.current();
    // Dropped before the key is revoked, so the view is made for a bridge that has not failed yet
    // and starts with its actions hidden.
    bridge.disconnectFromBridge();
    QVERIFY(live.sim->revokeApplicationKey(live.credentials.username));
    vantrelisk::BridgeSyncingView view(model, bridge);
    auto *actions = view.findChild<vantrelisk::BridgeProblemActions *>();
    QVERIFY(actions->isHidden());
    QVERIFY(view.isPulsing());

    bridge.connectToBridge();
    QTRY_COMPARE(bridge.status(), Status::failed(BridgeConnection::keyRejectedMessage));
    QTRY_VERIFY(!actions->isHidden()); // the view hears of it on the watcher's next frame
    QVERIFY(!view.isPulsing()); // a failed bridge stands still
    QCOMPARE(view.findChild<QLabel *>(u"title"_s)->text(), u"Can't reach Bridge"_s);
    // These are the two rows for a rejected key read in order: pairing again, then the address and
    // removal.
    QCOMPARE(buttonTitles(*actions),
        (QStringList { u"Pair Again\u2026"_s, u"Change Address\u2026"_s, u"Remove Bridge\u2026"_s }));

    // This list takes in hidden buttons too, so the indexes match the titles above only while no
    // hidden button comes before them.
    const QList<QPushButton *> buttons = actions->findChildren<QPushButton *>();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // A click leaves a request in the model, tied to the bridge's id. The later clicks work the
    // same way, and the last one leaves a removal pending.
    QCOMPARE(model.bridgeRepair(), std::optional(vantrelisk::BridgeRepair::pairAgain(bridge.id())));
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(model.bridgeRepair(), std::optional(vantrelisk::BridgeRepair::changeAddress(bridge.id())));
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QCOMPARE(model.pendingBridgeRemoval(), std::optional(bridge.id()));
}

void TestSectionHost::sectionIsBuiltAfterItsPlaceholder()
{
    HostWorld host;
    host.bridge.loadOffline(vrktest::homeResources());
    host.model.setSelectedSection(AppSection::rooms);
    SectionHost view(host.context, host.bridge);
    auto *deferred = qobject_cast<DeferredSection *>(view.content());
    auto *placeholder = deferred->findChild<vantrelisk::SectionPlaceholder *>();
    QCOMPARE(placeholder->findChild<QLabel *>(u"title"_s)->text(), u"Rooms"_s);
    QVERIFY(!placeholder->showsSpinner());

    // One millisecond short of the delay must build nothing, and the next one must build: with a
    // delay of 24 ms, that is 23 and then 24.
    host.world.clock.advance(DeferredSection::mountDelay - 1ms);
    QCOMPARE(host.built, 0);
    host.world.clock.advance(1ms);
    QCOMPARE(host.built, 1);
    // Built at this turn, laid out and shown at the next: the window answers between the two.
    QVERIFY(!deferred->isMounted());
    // The clock stands still here; it takes the real event loop to mount the screen.
    QTRY_VERIFY(deferred->isMounted());
    QCOMPARE(deferred->screen()->objectName(), u"roomsScreen"_s);

    // A placeholder left before 150 ms never shows its spinner; one that stays does.
    vantrelisk::SectionPlaceholder lingering(AppSection::lights, host.context);
    // This placeholder has no section host around it, so nothing replaces it while the clock runs
    // to 149 ms and then 150.
    host.world.clock.advance(vantrelisk::SectionPlaceholder::spinnerDelay - 1ms);
    QVERIFY(!lingering.showsSpinner());
    host.world.clock.advance(1ms);
    QVERIFY(lingering.showsSpinner());
}

void TestSectionHost::quickSwitchesBuildNothing()
{
    HostWorld host;
    host.bridge.loadOffline(vrktest::homeResources());
    host.model.setSelectedSection(AppSection::rooms);
    SectionHost view(host.context, host.bridge);
    // Rooms would be due at 24 ms but is left at 10, and lights is due at 34. Had the switch not
    // cancelled the first wait, built would be 1 by then.
    host.world.clock.advance(10ms);
    host.model.setSelectedSection(AppSection::lights);
    host.world.clock.advance(DeferredSection::mountDelay);
    QCOMPARE(host.built, 0); // rooms was left before its 24 ms

    host.model.setSelectedSection(AppSection::rooms); // coming back builds a new screen
    host.world.clock.advance(DeferredSection::mountDelay);
    // Rooms has been built once by now. Leaving and returning with no time passing still discards
    // that screen, so the wait starts over and the count reaches 2.
    host.model.setSelectedSection(AppSection::lights);
    host.model.setSelectedSection(AppSection::rooms);
    host.world.clock.advance(DeferredSection::mountDelay);
    QCOMPARE(host.built, 2);
}

void TestSectionHost::unbuiltSectionNamesItself()
{
    HostWorld host;
    host.bridge.loadOffline(vrktest::homeResources());
    // HostWorld registers no screen for motion, so the section falls back to one that shows its
    // own title.
    host.model.setSelectedSection(AppSection::motion);
    SectionHost view(host.context, host.bridge);
    host.world.clock.advance(DeferredSection::mountDelay);
    // The screen can be read as soon as it is built, before it is mounted.
    QWidget *screen = qobject_cast<DeferredSection *>(view.content())->screen();
    QVERIFY(qobject_cast<vantrelisk::UnbuiltSection *>(screen));
    auto *title = screen->findChild<QLabel *>(u"title"_s);
    QCOMPARE(title->text(), u"Motion & Sunset"_s);

    // It stays for the whole run, so it follows the desktop between light and dark.
    const QColor before = title->palette().color(QPalette::WindowText);
    QPalette dark = view.palette();
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    // Set on the host, so the title has to pick the change up through its parents after it was
    // built.
    view.setPalette(dark);
    // Asks for a different colour and not an exact one, which leaves the title free to derive its
    // shade from the palette.
    QVERIFY(title->palette().color(QPalette::WindowText) != before);
}

VRK_TEST_MAIN(TestSectionHost)
#include "TestSectionHost.moc"
