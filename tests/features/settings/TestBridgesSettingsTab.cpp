/*
 * Drives a BridgesSettingsTab through its own buttons and compares its labels with the model, the
 * settings store and a simulated bridge. Tests that need a tab build a SettingsWorld, pair their
 * bridges through the model and then open the tab; rows stand in pairing order, so they are
 * addressed by index. What a connection or the simulator changes arrives through the event loop
 * and is awaited with the QTRY macros, while most results of a click are checked at once. Rows are
 * fetched from the tab again after a change, since a click may alter which rows and buttons exist.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "bridge-sim/BridgeSimulator.h"
#include "features/settings/BridgesSettingsTab.h"
#include "features/settings/SettingsWorld.h"
#include "pellanor/core/Text.h"
#include "shared/ElidedLabel.h"
#include "shell/AppSettings.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace
{

// An ElidedLabel of that name wins over a plain QLabel. A plain label that is missing or hidden
// reads as an empty string, so a row without counts shows two spaces between its bars in
// shownRows.
QString textOf(const QWidget &row, const QString &name)
{
    if (auto *elided = row.findChild<ElidedLabel *>(name)) {
        return elided->text();
    }
    // isHidden is true only for a label hidden itself; isVisible would also be false for every
    // label of a tab that was never shown, as in several of these tests.
    auto *label = row.findChild<QLabel *>(name);
    return label && !label->isHidden() ? label->text() : QString();
}

// Each row as "name [Current] | status | counts | buttons".
QStringList shownRows(const BridgesSettingsTab &tab)
{
    QStringList rows;
    for (const BridgeSettingsRow *row : tab.rows()) {
        QStringList buttons;
        // The buttons come in the order of the object tree, so the expected strings pin their
        // order as well as their texts.
        for (const QPushButton *button : row->findChildren<QPushButton *>()) {
            buttons << button->text();
        }
        // The badge counts by existing, not by being visible: a row that is not current must have
        // no such label at all.
        rows << textOf(*row, u"bridgeName"_s)
                + (row->findChild<QLabel *>(u"currentBadge"_s) ? u" [Current]"_s : QString()) + u" | "_s
                + textOf(*row, u"bridgeStatus"_s) + u" | "_s + textOf(*row, u"bridgeCounts"_s) + u" | "_s
                + buttons.join(u", "_s);
    }
    return rows;
}

// A row index out of range throws, but a name the row lacks gives null;
// makeCurrentSelectsAndStores relies on that null to show that a button is gone.
QPushButton *button(const BridgesSettingsTab &tab, std::size_t row, const QString &name)
{
    return tab.rows().at(row)->findChild<QPushButton *>(name);
}

vantrelisk::sim::BridgeSimulator::Options simulatorWithID(const QString &id, const QString &name)
{
    // Only the id and the name replace the seeded options, so the simulated home keeps its lights
    // and rooms.
    vantrelisk::sim::BridgeSimulator::Options options = vrktest::seedOptions();
    options.bridgeId = id;
    options.name = name;
    return options;
}

}

// The Bridges tab against simulated bridges: rows that follow each connection, making current, reconnecting,
// removing after a question, and adding another.
class TestBridgesSettingsTab final : public QObject
{
    Q_OBJECT

private slots:
    // Runs what the test left queued (a connection's run loop ending, its answers cancelled), which is never freed
    // otherwise.
    void cleanup() { testsupport::drainPostedEvents(); }
    void texts();
    void noBridgeStillOffersAdding();
    void rowsFollowTheirConnections();
    void makeCurrentSelectsAndStores();
    void removingAsksFirst();
    void reconnectStartsAFreshRun();
};

void TestBridgesSettingsTab::texts()
{
    // The model "BSB003" reads as "Hue Bridge Pro", while the simulated bridge in
    // rowsFollowTheirConnections reads as "Hue Bridge".
    const pellanor::BridgeInfo info = pellanor::BridgeInfo::make("001788FFFE5A1B2C", "Attic", "192.168.1.20", "BSB003");
    QCOMPARE(bridgeDetailLine(info), u"Hue Bridge Pro · 192.168.1.20 · 001788FFFE5A1B2C"_s);
    // Without a time the counts stay empty even though 12 and 3 are given. With one, zeros are
    // spelled out, so a bridge not yet loaded differs from an empty one.
    QCOMPARE(bridgeCountsText(std::nullopt, 12, 3), QString());
    QCOMPARE(bridgeCountsText(QDateTime::currentDateTime(), 12, 3), u"· 12 lights · 3 rooms"_s);
    QCOMPARE(bridgeCountsText(QDateTime::currentDateTime(), 0, 0), u"· 0 lights · 0 rooms"_s);
    QCOMPARE(removeBridgeTitle(u"Attic"_s), u"Remove Attic?"_s);
    QCOMPARE(removeBridgeTitle(std::nullopt), u"Remove bridge?"_s);
}

void TestBridgesSettingsTab::noBridgeStillOffersAdding()
{
    settingstest::SettingsWorld world;
    int opened = 0;
    BridgesSettingsTab tab(world.app, [&opened] { ++opened; });
    QVERIFY(tab.rows().empty());
    QVERIFY(tab.emptyText());
    QCOMPARE(tab.emptyText()->text(), u"No bridges paired yet."_s);
    // One click has two effects: the model enters its adding state, and the callback given to the
    // tab runs exactly once.
    tab.findChild<QPushButton *>(u"addBridge"_s)->click();
    QVERIFY(world.app.isAddingBridge());
    QCOMPARE(opened, 1);
    QCOMPARE(tab.findChild<QLabel *>(u"bridgesFooter"_s)->text(),
        u"Credentials live in your keyring. Nothing leaves your network."_s);
}

void TestBridgesSettingsTab::rowsFollowTheirConnections()
{
    // Declared before the world, so the simulator is destroyed after the model whose connection
    // talks to it.
    vrktest::SimulatedBridge live(simulatorWithID(u"001788fffe000011"_s, u"Live"_s));
    QVERIFY2(live.start(), qPrintable(live.sim->errorString()));
    settingstest::SettingsWorld world;
    world.app.addPairedBridge(live.info(), live.bridgeCredentials());
    // The bridge paired last becomes the selected one, so Shed carries the badge and only the live
    // row offers Make Current.
    world.app.addPairedBridge(vrktest::bridgeInfo("DEAD", "Shed"), vrktest::keyFor("DEAD")); // nothing answers
    vantrelisk::AppModel &model = world.app;
    BridgesSettingsTab tab(model, {});
    QCOMPARE(tab.rows().size(), 2u);
    BridgeConnection *connected = model.connections().front();
    BridgeConnection *dead = model.connections().back();
    // The expected counts are taken from the connection, so its first full sync must be over
    // before they are read.
    QTRY_VERIFY(connected->lastFullSync().has_value());
    const auto lights = connected->lights()->size();
    const auto rooms = connected->rooms()->size();
    QVERIFY(lights > 0);
    const QString counts = u"· %1 lights · %2 rooms"_s.arg(lights).arg(rooms);
    // Both sides are evaluated on each try, so the expected text follows the dead connection's
    // status while its attempts are still failing.
    QTRY_COMPARE(shownRows(tab),
        (QStringList { pellanor::toQString(connected->info().name) + u" | Connected | "_s + counts
                + u" | Make Current, Reconnect, Remove…"_s,
            u"Shed [Current] | "_s + dead->status().label() + u" |  | Reconnect, Remove…"_s }));
    // However long the failure's message, it is cut and the buttons stay in the row.
    tab.resize(664, 420);
    // The geometry checked below needs a laid-out window, so the tab is shown and exposed first.
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    for (const BridgeSettingsRow *row : tab.rows()) {
        const QPushButton *remove = row->findChild<QPushButton *>(u"remove"_s);
        QVERIFY(QRect(QPoint(0, 0), tab.size()).contains(QRect(remove->mapTo(&tab, QPoint(0, 0)), remove->size())));
    }
    QCOMPARE(textOf(*tab.rows().front(), u"bridgeDetail"_s),
        u"Hue Bridge · "_s + pellanor::toQString(connected->info().host) + u" · "_s
            + pellanor::toQString(connected->id()));

    // The counts follow the bridge's resources.
    QTRY_COMPARE(live.sim->eventStreamCount(), 1);
    // The wait for the event stream comes first because the tab learns of the deletion from the
    // bridge; without a stream it could be missed and the count would stay at the old number.
    live.sim->deleteResource(u"light"_s, QString::fromStdString(vrktest::seed::light));
    QTRY_COMPARE(
        textOf(*tab.rows().front(), u"bridgeCounts"_s), u"· %1 lights · %2 rooms"_s.arg(lights - 1).arg(rooms));
}

void TestBridgesSettingsTab::makeCurrentSelectsAndStores()
{
    settingstest::SettingsWorld world;
    world.app.addPairedBridge(vrktest::bridgeInfo("AAA", "Attic"), vrktest::keyFor("AAA"));
    world.app.addPairedBridge(vrktest::bridgeInfo("BBB", "Basement"), vrktest::keyFor("BBB"));
    BridgesSettingsTab tab(world.app, {});
    QVERIFY(tab.rows().at(1)->findChild<QLabel *>(u"currentBadge"_s)); // the newest paired is selected
    // Pairing has already stored a selection. Removing the key means the value found after the
    // click can only have been written by that click.
    world.settings.remove(settings::selectedBridgeID.key());

    button(tab, 0, u"makeCurrent"_s)->click();
    QCOMPARE(world.app.selectedBridgeID(), std::optional<std::string>("AAA"));
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString(), u"AAA"_s);
    QVERIFY(tab.rows().at(0)->findChild<QLabel *>(u"currentBadge"_s));
    // The button changes sides with the badge: the new current row loses it and the former one
    // gains it.
    QVERIFY(!button(tab, 0, u"makeCurrent"_s));
    QVERIFY(button(tab, 1, u"makeCurrent"_s));
}

void TestBridgesSettingsTab::removingAsksFirst()
{
    settingstest::SettingsWorld world;
    world.app.addPairedBridge(vrktest::bridgeInfo("AAA", "Attic"), vrktest::keyFor("AAA"));
    world.app.addPairedBridge(vrktest::bridgeInfo("BBB", "Basement"), vrktest::keyFor("BBB"));
    BridgesSettingsTab tab(world.app, {});
    tab.show();

    button(tab, 1, u"remove"_s)->click();
    // The click returns while the question is still open, so the tab must not wait for the answer
    // in a nested event loop; the test would hang there.
    QMessageBox *question = tab.pendingQuestion();
    QVERIFY(question);
    QCOMPARE(question->text(), u"Remove Basement?"_s);
    QCOMPARE(question->informativeText(),
        u"Vantrelisk stops using this bridge and deletes its key from this computer. Nothing on the bridge changes, "
        "and you can pair it again later."_s);
    // Cancelling leaves both bridges paired. The question itself goes away through the event loop,
    // hence the wait.
    question->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!tab.pendingQuestion());
    QCOMPARE(vrktest::ids(world.app.connections()), (std::vector<std::string> { "AAA", "BBB" }));

    // The current bridge goes: the first remaining one becomes current.
    button(tab, 1, u"remove"_s)->click();
    // The model drops the bridge and stops its sensor history within the click; the stored key is
    // deleted later and is awaited.
    tab.pendingQuestion()->findChild<QPushButton *>(u"removeBridgeConfirm"_s)->click();
    QCOMPARE(vrktest::ids(world.app.connections()), std::vector<std::string> { "AAA" });
    QCOMPARE(world.sensorHistory.stopped, std::vector<std::string> { "BBB" });
    QTRY_VERIFY(!world.credentials.items().contains(u"BBB"_s));
    QCOMPARE(shownRows(tab).size(), 1);
    QVERIFY(tab.rows().at(0)->findChild<QLabel *>(u"currentBadge"_s));

    // Removing the last bridge leaves no row to be current, and the empty text returns.
    button(tab, 0, u"remove"_s)->click();
    tab.pendingQuestion()->findChild<QPushButton *>(u"removeBridgeConfirm"_s)->click();
    QVERIFY(tab.rows().empty());
    QVERIFY(tab.emptyText());
}

void TestBridgesSettingsTab::reconnectStartsAFreshRun()
{
    vrktest::SimulatedBridge live(vrktest::seedOptions());
    QVERIFY2(live.start(), qPrintable(live.sim->errorString()));
    settingstest::SettingsWorld world;
    world.app.addPairedBridge(live.info(), live.bridgeCredentials());
    BridgeConnection *bridge = world.app.current();
    QTRY_VERIFY(bridge->status().isConnected());
    BridgesSettingsTab tab(world.app, {});
    // The baseline is taken before the click, so that one reconnect must add exactly one sync.
    const int syncs = live.syncs();
    std::vector<QString> seen;
    QObject context;
    // The labels are collected as the signals arrive, because "Disconnected" may pass too quickly
    // for a look at the row to catch it. The context is declared after the list and goes first,
    // which cuts the connection before the list is gone.
    connect(bridge, &BridgeConnection::statusChanged, &context, [&] { seen.push_back(bridge->status().label()); });

    button(tab, 0, u"reconnect"_s)->click();
    QVERIFY(!seen.empty());
    // The row read "Connected" before the click too, so only this first label and the extra sync
    // prove that a new run took place.
    QCOMPARE(seen.front(), u"Disconnected"_s);
    QTRY_COMPARE(textOf(*tab.rows().at(0), u"bridgeStatus"_s), u"Connected"_s);
    QTRY_COMPARE(live.syncs(), syncs + 1);
}

VRK_TEST_MAIN(TestBridgesSettingsTab)
#include "TestBridgesSettingsTab.moc"
