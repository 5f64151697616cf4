#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "AppTestSupport.h"
#include "app/AppContext.h"
#include "app/BridgeProblemActions.h"
#include "app/BridgeRepairPresenter.h"
#include "app/BridgeRepairSheets.h"
#include "app/SheetDialog.h"
#include "pellanor/store/StoreTestSupport.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::ModelWorld;
using pellanor::BridgeConnection;
using pellanor::DiscoveredBridge;
using vantrelisk::AppContext;
using vantrelisk::AppModel;
using vantrelisk::BridgeAddressSheet;
using vantrelisk::BridgeRepair;
using Status = BridgeConnection::Status;

Q_DECLARE_METATYPE(std::vector<DiscoveredBridge>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace
{

DiscoveredBridge seen(const std::string &id, std::optional<std::string> host)
{
    return DiscoveredBridge {
        .id = id, .serviceName = "Hue Bridge", .modelId = std::nullopt, .host = host, .info = {}
    };
}

void enter(BridgeAddressSheet &sheet, const QString &address)
{
    auto *field = sheet.findChild<QLineEdit *>(u"address"_s);
    field->setText(address);
    QTest::keyClick(field, Qt::Key_Return);
}

// A model whose one bridge is the simulator, paired.
struct RepairWorld
{
    storetest::SimulatedBridge live;
    ModelWorld world;
    AppModel *model = nullptr;
    std::unique_ptr<AppContext> context;

    bool start(const std::string &host = {})
    {
        if (!live.start()) {
            return false;
        }
        model = &world.loadModel();
        pellanor::BridgeInfo info = live.info();
        if (!host.empty()) {
            info.host = host;
        }
        model->addPairedBridge(info, live.bridgeCredentials());
        context = std::make_unique<AppContext>(*model, world.clock);
        return true;
    }
    BridgeConnection &bridge() { return *model->current(); }
};

}

class TestBridgeRepair final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { apptest::drainEvents(); }
    void foundAddress_data();
    void foundAddress();
    void sameBridgeIgnoresCase();
    void addressSheetRefusesWhatItCannotUse();
    void addressSheetMovesTheBridge();
    void pairAgainTakesTheNewKey();
    void closingPairAgainCancels();
    void presenterFollowsTheModel();
    void removalConfirmation();
    void trustPinsTheCertificateTheUserSaw();
};

void TestBridgeRepair::foundAddress_data()
{
    QTest::addColumn<std::vector<DiscoveredBridge>>("discovered");
    QTest::addColumn<std::optional<QString>>("found");
    QTest::newRow("elsewhere") << std::vector { seen("OTHER", "10.0.0.2"), seen("AAA", "10.0.0.9") }
                               << std::optional(u"10.0.0.9"_s);
    QTest::newRow("at its own address") << std::vector { seen("AAA", "10.0.0.7") } << std::optional<QString>();
    QTest::newRow("unresolved") << std::vector { seen("AAA", std::nullopt) } << std::optional<QString>();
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
    QVERIFY(vantrelisk::isSameBridge("001788fffe5a1b2c", "001788FFFE5A1B2C"));
    QVERIFY(!vantrelisk::isSameBridge("001788FFFE5A1B2D", "001788FFFE5A1B2C"));
}

void TestBridgeRepair::addressSheetRefusesWhatItCannotUse()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    vantrelisk::sim::BridgeSimulator::Options options;
    options.bridgeId = u"001788fffe000001"_s;
    options.name = u"Loft"_s;
    storetest::SimulatedBridge other(options);
    QVERIFY2(other.sim.start(), qPrintable(other.sim.errorString()));
    BridgeAddressSheet sheet(*repair.context, repair.bridge());
    const std::string host = repair.bridge().info().host;
    QCOMPARE(sheet.findChild<QLineEdit *>(u"address"_s)->text(), pellanor::toQString(host));
    QSignalSpy dismissed(&sheet, &BridgeAddressSheet::dismissRequested);

    enter(sheet, u"  \t"_s);
    QVERIFY(!sheet.findChild<QPushButton *>(u"connect"_s)->isEnabled());
    QVERIFY(!sheet.isChecking());

    enter(sheet, u" "_s + other.sim.hostAndPort() + u" "_s);
    QVERIFY(sheet.isChecking());
    QTRY_VERIFY(!sheet.isChecking());
    QCOMPARE(sheet.error(), u"That's a different bridge (Loft, 001788FFFE000001)."_s);

    enter(sheet, u" 127.0.0.1:9 "_s);
    QTRY_VERIFY(!sheet.isChecking());
    QVERIFY2(sheet.error().startsWith(u"Couldn't reach a Hue bridge at 127.0.0.1:9: "_s), qPrintable(sheet.error()));
    QCOMPARE(repair.bridge().info().host, host); // untouched
    QCOMPARE(dismissed.count(), 0);
}

void TestBridgeRepair::addressSheetMovesTheBridge()
{
    RepairWorld repair;
    QVERIFY2(repair.start(apptest::deadHost), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    repair.world.browser->announce(pellanor::toQString(bridge.id()), repair.live.sim.hostAndPort());
    BridgeAddressSheet sheet(*repair.context, bridge);
    QTRY_VERIFY(!sheet.findChild<QWidget *>(u"foundBanner"_s)->isHidden());
    QSignalSpy dismissed(&sheet, &BridgeAddressSheet::dismissRequested);

    QTest::mouseClick(sheet.findChild<QPushButton *>(u"useFound"_s), Qt::LeftButton);
    QTRY_COMPARE(dismissed.count(), 1);
    QCOMPARE(bridge.info().host, pellanor::toStdString(repair.live.sim.hostAndPort()));
    QCOMPARE(repair.world.registry.load().front().host, bridge.info().host);
    QTRY_COMPARE(bridge.status(), Status::connected());
}

void TestBridgeRepair::pairAgainTakesTheNewKey()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    const std::string oldKey = repair.bridge().credentials().appKey;
    QVERIFY(repair.live.sim->revokeApplicationKey(pellanor::toQString(oldKey)));
    repair.live.sim->pressLinkButton();
    vantrelisk::BridgePairAgainSheet sheet(*repair.context, repair.bridge());
    QSignalSpy dismissed(&sheet, &vantrelisk::BridgePairAgainSheet::dismissRequested);
    QTRY_COMPARE(dismissed.count(), 1);
    BridgeConnection &replaced = *repair.model->current();
    QVERIFY(replaced.credentials().appKey != oldKey);
    QCOMPARE(repair.world.credentials.items().at(pellanor::toQString(replaced.id()).toUpper()),
        pellanor::CredentialStore::encode(replaced.credentials()));
    QTRY_COMPARE(replaced.status(), Status::connected());
}

void TestBridgeRepair::closingPairAgainCancels()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    const std::string oldKey = repair.bridge().credentials().appKey;
    {
        vantrelisk::BridgePairAgainSheet sheet(*repair.context, repair.bridge());
        QTRY_COMPARE(repair.live.count(u"POST"_s, u"/api"_s), 1);
        QTRY_VERIFY(sheet.session()->state() != pellanor::PairingSession::State(pellanor::PairingSession::Idle {}));
    }
    repair.live.sim->pressLinkButton();
    repair.world.clock.advance(5s);
    QTest::qWait(50); // room for a poll that should not come
    QCOMPARE(repair.live.count(u"POST"_s, u"/api"_s), 1);
    QCOMPARE(repair.model->current()->credentials().appKey, oldKey);
}

void TestBridgeRepair::presenterFollowsTheModel()
{
    ModelWorld world;
    world.remember(apptest::bridgeInfo("AAA", "Attic"));
    world.remember(apptest::bridgeInfo("BBB", "Basement"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    QWidget window;
    vantrelisk::BridgeRepairPresenter presenter(context, &window);

    model.setBridgeRepair(BridgeRepair::changeAddress("AAA"));
    QPointer<vantrelisk::SheetDialog> first = presenter.sheet();
    QVERIFY(qobject_cast<BridgeAddressSheet *>(first->content()));
    model.setBridgeRepair(BridgeRepair::pairAgain("AAA")); // another identity replaces the sheet
    QVERIFY(qobject_cast<vantrelisk::BridgePairAgainSheet *>(presenter.sheet()->content()));
    QTRY_VERIFY(!first);

    presenter.sheet()->reject();
    QCOMPARE(model.bridgeRepair(), std::nullopt);
    QCOMPARE(presenter.sheet(), nullptr);

    model.setBridgeRepair(BridgeRepair::changeAddress("BBB"));
    QVERIFY(presenter.sheet());
    model.forget("BBB"); // removed elsewhere: no empty sheet stays
    QCOMPARE(presenter.sheet(), nullptr);
    QCOMPARE(model.bridgeRepair(), std::nullopt);

    model.setBridgeRepair(BridgeRepair::changeAddress("nope"));
    QCOMPARE(presenter.sheet(), nullptr);
    QCOMPARE(model.bridgeRepair(), std::nullopt);
}

void TestBridgeRepair::removalConfirmation()
{
    ModelWorld world;
    world.remember(apptest::bridgeInfo("AAA", "Attic"));
    world.remember(apptest::bridgeInfo("BBB", "Basement"));
    AppModel &model = world.loadModel();
    AppContext context(model, world.clock);
    QWidget window;
    vantrelisk::BridgeRepairPresenter presenter(context, &window);
    QCOMPARE(vantrelisk::removalTitle(model), u"Remove bridge?"_s);

    model.setPendingBridgeRemoval("BBB");
    QMessageBox *box = presenter.removalConfirmation();
    QCOMPARE(box->text(), u"Remove Basement?"_s);
    QCOMPARE(box->informativeText(), vantrelisk::removalMessage());
    box->reject(); // dismissed: nothing removed
    QCOMPARE(model.pendingBridgeRemoval(), std::nullopt);
    QCOMPARE(model.connections().size(), 2u);

    model.setPendingBridgeRemoval("BBB");
    presenter.removalConfirmation()->findChild<QPushButton *>(u"remove"_s)->click();
    QCOMPARE(apptest::ids(model.connections()), std::vector<std::string> { "AAA" });
    QCOMPARE(model.pendingBridgeRemoval(), std::nullopt);

    model.setPendingBridgeRemoval("ZZZ");
    QCOMPARE(presenter.removalConfirmation()->text(), u"Remove bridge?"_s);
}

void TestBridgeRepair::trustPinsTheCertificateTheUserSaw()
{
    RepairWorld repair;
    QVERIFY2(repair.start(), qPrintable(repair.live.sim.errorString()));
    BridgeConnection &bridge = repair.bridge();
    const std::string id = bridge.id();
    QTRY_COMPARE(repair.live.sim->eventStreamCount(), 1);
    const std::string shown = pellanor::toStdString(repair.live.sim->presentNewCertificate());
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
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
    QMessageBox *alert = actions->trustAlert();
    QCOMPARE(alert->text(), u"Trust the new certificate?"_s);
    QCOMPARE(alert->informativeText(), vantrelisk::trustAlertMessage(pellanor::toQString(bridge.info().name)));

    repair.live.sim->presentNewCertificate(); // something else answers by the time the user decides
    alert->findChild<QPushButton *>(u"trust"_s)->click();
    BridgeConnection &trusting = *repair.model->connection(id);
    QCOMPARE(trusting.info().certificateSHA256, std::optional(shown));
    QTRY_COMPARE(trusting.status(), Status::failed(BridgeConnection::certificateChangedMessage));
    QCOMPARE(repair.world.registry.load().front().certificateSHA256, std::optional(shown));
}

QTEST_MAIN(TestBridgeRepair)
#include "TestBridgeRepair.moc"
