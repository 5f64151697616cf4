/*
 * Drives the sheet that takes a dimmer's buttons over from other applications' rules, against a
 * simulated bridge, and checks the sheet's texts, the rules left on the bridge and the record
 * written to disk. For each test, init() seeds five known rules, connects a fresh model to the
 * simulator and picks the dimmer; the tests then click the sheet's real buttons. Results are read
 * straight from the simulator, so they do not depend on the app's own store being up to date.
 * Faults, held answers and changed rules are set up before the click they should affect. The raw
 * connection and store pointers belong to the current world and are valid only until cleanup().
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "bridge-sim/ClassicHold.h"
#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchTakeoverSheet.h"
#include "pellanor/v1/SwitchTakeoverRecord.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1IDIndex.h"
#include "shared/BusyIndicator.h"
#include "shared/FooterMessage.h"
#include "shell/AppModel.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

namespace takeovertest
{

const QString anaKey = u"3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e"_s; // "Hue#iPhone of Ana"
const QString ipadKey = u"a1b2c3d4e5f60718293a4b5c6d7e8f90"_s; // "iConnectHue#iPad"

// Builds a rule in the bridge's v1 JSON form, always on sensor 8 and always acting on group 1. One
// code gives an exact match; two codes give an open range, so 3999 and 4004 match 4000 to 4003.
// The ids are given by the caller as keys of the rules object, not stored in the rule.
QJsonObject takeoverRule(const QString &name, const QString &owner, const QJsonArray &codes, const QJsonObject &body,
    const QString &status = u"enabled"_s)
{
    QJsonArray conditions;
    if (codes.size() == 1) {
        conditions.append(QJsonObject { { u"address"_s, u"/sensors/8/state/buttonevent"_s }, { u"operator"_s, u"eq"_s },
            { u"value"_s, codes[0] } });
    } else {
        conditions.append(QJsonObject { { u"address"_s, u"/sensors/8/state/buttonevent"_s }, { u"operator"_s, u"gt"_s },
            { u"value"_s, codes[0] } });
        conditions.append(QJsonObject { { u"address"_s, u"/sensors/8/state/buttonevent"_s }, { u"operator"_s, u"lt"_s },
            { u"value"_s, codes[1] } });
    }
    // The event code stays the same when a button is pressed twice in a row, so a rule also needs
    // the change of timestamp to fire on each press.
    conditions.append(QJsonObject { { u"address"_s, u"/sensors/8/state/lastupdated"_s }, { u"operator"_s, u"dx"_s } });
    QJsonObject rule { { u"name"_s, name }, { u"status"_s, status }, { u"conditions"_s, conditions },
        { u"actions"_s,
            QJsonArray { QJsonObject {
                { u"address"_s, u"/groups/1/action"_s }, { u"method"_s, u"PUT"_s }, { u"body"_s, body } } } } };
    // An empty owner leaves the field out altogether instead of sending an empty string.
    if (!owner.isEmpty()) {
        rule.insert(u"owner"_s, owner);
    }
    return rule;
}

}

using namespace takeovertest;

// Taking the dimmer's buttons over from two named applications and one the bridge does not list, against the
// simulator: the record, the checks before each deletion, and Undo.
class TestSwitchTakeover : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, apart from the specially named ones:
    // initTestCase() runs once, init() and cleanup() around every test. Helpers therefore belong
    // in the plain private section below.
    void initTestCase();
    void init();
    void cleanup();
    void texts();
    void takeOverAndUndo();
    void recordIsOnDiskBeforeAnyDeletion();
    void noRecordNoDeletion();
    void failedDeletionStillCompletes();
    void reusedIDIsLeftAlone();
    void failedRestoreStaysOpenAndUndoesTheRest();

private:
    std::unique_ptr<SwitchTakeoverSheet> sheet(std::set<int> buttons, const QString &folder);
    QJsonObject rulesOnBridge();
    QStringList ruleNames();
    // Lies inside the world's own folder, so it changes with each new world. That is what lets
    // tests expect exactly one record file.
    QString folder() const { return m_world->folder.path() + u"/SwitchTakeovers"_s; }

    // Declared before the world, so that even plain member destruction takes the world down first,
    // in the same order as cleanup().
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    BridgeConnection *m_connection = nullptr;
    V1Datastore *m_store = nullptr;
    AutoSwitchInfo m_dimmer;
    // Counts how often the sheet has called its close callback; one test object serves all tests,
    // so init() sets it back to 0.
    int m_closed = 0;
};

void TestSwitchTakeover::initTestCase()
{
    // The expected strings are English, so the result must not depend on the locale of the
    // machine.
    QLocale::setDefault(QLocale(u"en_GB"_s));
}

// Rules are seeded before the model connects, so the store's refresh already finds them. For
// buttons 1 and 4 the seed holds rules 2 and 6 (codes 1002 and 1000) and rule 5 (4002). Rule 7
// (2002, button 2) and the range rule 8 are there to show what must survive.
void TestSwitchTakeover::init()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.otherApplications = true;
    m_bridge = std::make_unique<vrktest::SimulatedBridge>(options);
    QVERIFY(m_bridge->start());
    const QJsonObject rules {
        { u"2"_s, takeoverRule(u"Dimmer on"_s, anaKey, { u"1002"_s }, { { u"on"_s, true } }) },
        { u"5"_s, takeoverRule(u"Dimmer off"_s, ipadKey, { u"4002"_s }, { { u"on"_s, false } }) },
        // A range is no gesture the switch page can read: it stays through a take-over.
        { u"8"_s, takeoverRule(u"Dimmer range"_s, ipadKey, { u"3999"_s, u"4004"_s }, { { u"on"_s, false } }) },
        { u"6"_s,
            takeoverRule(
                u"Dimmer instant"_s, u"ffffffffffffffffffffffffffffffff"_s, { u"1000"_s }, { { u"bri"_s, 254 } }) },
        { u"7"_s, takeoverRule(u"Dimmer up"_s, anaKey, { u"2002"_s }, { { u"bri_inc"_s, 30 } }) },
    };
    QVERIFY(m_bridge->sim.simulator().older().seed(QJsonObject { { u"rules"_s, rules } }));
    m_world = std::make_unique<vrktest::ModelWorld>();
    const BridgeInfo info = m_bridge->info();
    m_world->registry.upsert(info);
    m_world->credentials.save(m_bridge->bridgeCredentials(), toQString(info.id));
    m_world->loadModel();
    // Each wait depends on the one before: the connection has to exist, then be fully synced,
    // before the store is refreshed and the switches are listed from it.
    QTRY_VERIFY(m_world->model->connection(info.id));
    m_connection = m_world->model->connection(info.id);
    QTRY_VERIFY(m_connection->lastFullSync());
    m_store = &m_world->model->v1Stores().store(m_connection->id());
    m_store->refresh();
    QTRY_VERIFY(m_store->lastRefresh() && !m_store->snapshot().rules.empty());
    // Finds the switch by its v1 sensor id, the one every seeded rule addresses; the comparison
    // after the loop stops the test early if that switch was not listed.
    for (const AutoSwitchInfo &each : AutoSwitchInfo::all(*m_connection)) {
        if (each.v1SensorID == std::optional<std::string>("8")) {
            m_dimmer = each;
        }
    }
    QCOMPARE(m_dimmer.v1SensorID, std::optional<std::string>("8"));
    m_closed = 0;
}

void TestSwitchTakeover::cleanup()
{
    // The model goes before the simulator it talks to, and events still posted are drained last so
    // that none reaches the next test.
    m_world.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Builds a sheet as the app would, with an index made from the connection at this moment. The
// context holds raw pointers into the world, so the sheet must be destroyed before cleanup(); a
// local in the test function guarantees that.
std::unique_ptr<SwitchTakeoverSheet> TestSwitchTakeover::sheet(std::set<int> buttons, const QString &folder)
{
    const AutomationContext ctx { .bridge = m_connection, .store = m_store, .index = makeV1IDIndex(*m_connection) };
    return std::make_unique<SwitchTakeoverSheet>(ctx, m_dimmer, std::move(buttons), folder, [this] { ++m_closed; });
}

QJsonObject TestSwitchTakeover::rulesOnBridge()
{
    return m_bridge->sim.simulator().older().ownState().value(u"rules"_s).toObject();
}

// Sorted names, because a restored rule is created anew and may come back under a different id.
QStringList TestSwitchTakeover::ruleNames()
{
    QStringList names;
    const QJsonObject rules = rulesOnBridge();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        names << it.value().toObject().value(u"name"_s).toString();
    }
    names.sort();
    return names;
}

void TestSwitchTakeover::texts()
{
    AutoSwitchInfo info = m_dimmer;
    QCOMPARE(SwitchTakeoverText::buttonNames(info, { 1, 2, 3, 4 }), u"All Buttons"_s);
    QCOMPARE(SwitchTakeoverText::buttonNames(info, { 4, 1 }), u"On/Off and Hue Buttons"_s);
    QCOMPARE(SwitchTakeoverText::buttonNames(info, { 1, 2, 4 }), u"On/Off, Brighter and Hue Buttons"_s);
    // With a single-button switch the choice covers every button, yet the text still names the
    // button rather than saying "All Buttons".
    info.buttons.resize(1);
    QCOMPARE(SwitchTakeoverText::buttonNames(info, { 1 }), u"On/Off Button"_s);
    QCOMPARE(SwitchTakeoverText::doneLine(m_dimmer, { 1, 2, 3, 4 }),
        QString::fromStdString(m_dimmer.device.name())
            + u" now runs on Vantrelisk's rules for all buttons. You can edit them from the switch page."_s);
    QCOMPARE(SwitchTakeoverText::savedLine(0),
        u"The 0 old rules are saved on this computer. Undo puts them back and removes Vantrelisk's rules for these "
        u"buttons."_s);
    QVERIFY(SwitchTakeoverText::savedLine(1).startsWith(u"The 1 old rule is saved"_s));

    const auto shown = sheet({ 1, 4 }, folder());
    QCOMPARE(shown->title(), u"Take Over On/Off and Hue Buttons"_s);
    const std::optional<SwitchTakeoverPlan> plan = shown->job()->plan();
    QVERIFY(plan);
    // Three rules, one for each kind of owner: Ana's rule 2, rule 6 whose owner key the bridge
    // does not list and which is called "another app", and the iPad's rule 5. The range rule also
    // belongs to the iPad but is not counted.
    QCOMPARE(SwitchTakeoverText::removeLine(*plan, m_store->snapshot()),
        u"Remove 3 rules made by Hue (iPhone of Ana), another app and iConnectHue (iPad)"_s);
    QCOMPARE(SwitchTakeoverText::addLine(plan->plan), u"Add 3 Vantrelisk rules"_s);
    QCOMPARE(SwitchTakeoverText::replaceLine(plan->plan), QString());
    // Works on a copy, so the counts can be changed freely without touching the plan the sheet
    // shows.
    SwitchPlan counted = plan->plan;
    counted.createSensors.resize(3);
    counted.create.resize(1);
    QCOMPARE(SwitchTakeoverText::addLine(counted), u"Add 1 Vantrelisk rule and 3 counter"_s);
    QVERIFY(shown->primary()->isEnabled());
}

void TestSwitchTakeover::takeOverAndUndo()
{
    const auto shown = sheet({ 1, 4 }, folder());
    const QJsonObject before = rulesOnBridge();
    // The checks up to the screenshot follow without a wait, so the working state has to be set by
    // the click itself, not later by an answer from the bridge.
    shown->primary()->click();
    // While it runs, a spinner stands in for the button's words, which the button keeps room for.
    QVERIFY(!shown->spinner()->isHidden());
    QCOMPARE(shown->primary()->text(), QString());
    QVERIFY(!shown->primary()->isEnabled());
    QVERIFY(shown->primary()->minimumWidth() > shown->spinner()->width());
    shown->resize(680, 600);
    vrktest::saveShot(*shown, u"switches-takeover-working"_s);
    QTRY_COMPARE(shown->title(), u"Taken Over"_s);
    QVERIFY(shown->spinner()->isHidden());
    QCOMPARE(shown->primary()->text(), u"Done"_s);
    QCOMPARE(shown->errorText(), QString());
    QCOMPARE(shown->secondary()->text(), u"Undo"_s);
    QStringList names = ruleNames();
    QVERIFY(
        !names.contains(u"Dimmer on"_s) && !names.contains(u"Dimmer off"_s) && !names.contains(u"Dimmer instant"_s));
    QVERIFY(names.contains(u"Dimmer up"_s)); // button 2 was not chosen
    QVERIFY(names.contains(u"Dimmer range"_s));
    QCOMPARE(std::count_if(names.begin(), names.end(), [](const QString &n) { return n.startsWith(u"VRK:"_s); }), 3);

    // One record, naming what went in the order it went, each in a form that makes the rule again.
    const QStringList files = QDir(folder()).entryList({ u"*.json"_s }, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(QDir(folder()).filePath(files.front()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto record = SwitchTakeoverRecord::decode(file.readAll().toStdString());
    QVERIFY(record);
    QCOMPARE(record->fileName(), files.front());
    QCOMPARE(record->buttons, (std::vector<std::int64_t> { 1, 4 }));
    QCOMPARE(record->deleted.size(), std::size_t(3));
    // Both sides go through V1Rule before they are compared, so differences in JSON layout do not
    // matter, only what would be sent to create the rule.
    const auto off = std::find_if(record->deleted.begin(), record->deleted.end(),
        [](const SwitchTakeoverRecord::SavedRule &rule) { return rule.name == "Dimmer off"; });
    QVERIFY(off != record->deleted.end());
    const std::string beforeText = QJsonDocument(before.value(u"5"_s).toObject()).toJson().toStdString();
    QCOMPARE(off->rule().body(true), V1Rule::fromJSON({}, JSONValue::parse(beforeText).value())->body(true));
    // The job's own result equals the decoded file, so nothing is lost in writing and reading the
    // record.
    QCOMPARE(*shown->job()->done(), *record);

    shown->secondary()->click(); // Undo
    QTRY_COMPARE(m_closed, 1);
    QVERIFY(!shown->job()->isRunning());
    // Exactly the five seeded names: the old rules are back and none of the added "VRK:" rules
    // remains.
    QCOMPARE(ruleNames(),
        (QStringList { u"Dimmer instant"_s, u"Dimmer off"_s, u"Dimmer on"_s, u"Dimmer range"_s, u"Dimmer up"_s }));
    const QJsonObject after = rulesOnBridge();
    // Searches by name since the id may have changed; the name list above already proves that a
    // match exists.
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.value().toObject().value(u"name"_s) == u"Dimmer off"_s) {
            QCOMPARE(it.value().toObject().value(u"status"_s).toString(), u"enabled"_s);
            QCOMPARE(
                it.value().toObject().value(u"conditions"_s), before.value(u"5"_s).toObject().value(u"conditions"_s));
        }
    }
}

void TestSwitchTakeover::recordIsOnDiskBeforeAnyDeletion()
{
    const auto shown = sheet({ 1 }, folder());
    // Must be armed before the click. The simulator carries out the deletion but keeps back its
    // answer, which freezes the job at a point where the disk can be inspected.
    m_bridge->sim.simulator().classicHold().holdNext(u"/rules/2"_s, u"DELETE"_s);
    shown->primary()->click();
    // The bridge has the first deletion; its answer waits. By now the record lists every rule about to go.
    QTRY_VERIFY(!rulesOnBridge().contains(u"2"_s));
    const QStringList files = QDir(folder()).entryList({ u"*.json"_s }, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(QDir(folder()).filePath(files.front()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto record = SwitchTakeoverRecord::decode(file.readAll().toStdString());
    QVERIFY(record);
    QStringList saved;
    for (const auto &rule : record->deleted) {
        saved << QString::fromStdString(rule.name);
    }
    saved.sort();
    // Button 1 alone covers rules 2 and 6, and both are listed although only the first deletion
    // has been seen to happen.
    QCOMPARE(saved, (QStringList { u"Dimmer instant"_s, u"Dimmer on"_s }));
    m_bridge->sim.simulator().classicHold().release();
    QTRY_COMPARE(shown->title(), u"Taken Over"_s);
}

void TestSwitchTakeover::noRecordNoDeletion()
{
    // A file where the folder should be: no record can be written, so nothing changes on the bridge.
    QFile blocker(folder());
    // Opening and closing leaves an empty file at the folder's path; this works only because no
    // sheet has created the folder yet.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = ruleNames();
    const auto shown = sheet({ 1, 4 }, folder());
    shown->primary()->click();
    QTRY_VERIFY(!shown->errorText().isEmpty());
    QVERIFY2(shown->errorText().startsWith(u"Couldn't save the old rules on this computer, so nothing was changed: "_s),
        qPrintable(shown->errorText()));
    // Said in the footer with its symbol, in red, on two lines at most.
    const auto *footer = shown->findChild<vantrelisk::FooterMessage *>(u"takeoverError"_s);
    QCOMPARE(footer->symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(footer->role(), vantrelisk::Theme::red);
    QVERIFY(footer->lines().size() <= vantrelisk::FooterMessage::maxLines);
    vrktest::saveShot(*shown, u"switches-takeover-error"_s);
    QVERIFY(!shown->job()->isRunning());
    QVERIFY(!shown->job()->done());
    QCOMPARE(ruleNames(), before);
}

void TestSwitchTakeover::failedDeletionStillCompletes()
{
    const auto shown = sheet({ 1, 4 }, folder());
    // Only the deletion of rule 5 is refused, so the other two must still go and the sheet must
    // still reach its finished state, with the error shown beside it.
    m_bridge->sim.simulator().older().failNext(3, u"resource, /rules/5, not available"_s, u"/rules/5"_s, u"DELETE"_s);
    shown->primary()->click();
    QTRY_COMPARE(shown->title(), u"Taken Over"_s);
    QVERIFY2(
        shown->errorText().startsWith(u"Couldn't remove \u201CDimmer off\u201D: "_s), qPrintable(shown->errorText()));
    QVERIFY(ruleNames().contains(u"Dimmer off"_s));
    // The finished record names just the rules that really went: three were planned, one was
    // refused, two remain. Listing "Dimmer off" would claim a deletion that never happened.
    QStringList saved;
    for (const auto &rule : shown->job()->done()->deleted) {
        saved << QString::fromStdString(rule.name);
    }
    saved.sort();
    QCOMPARE(saved, (QStringList { u"Dimmer instant"_s, u"Dimmer on"_s }));
}

void TestSwitchTakeover::reusedIDIsLeftAlone()
{
    // The sheet is made before the swap, so its plan still takes rule 6 for "Dimmer instant".
    const auto shown = sheet({ 1, 4 }, folder());
    QVERIFY(shown->primary()->isEnabled());
    // Behind the store's back, rule 6 was deleted and the bridge gave its id to a new rule of someone else.
    QJsonObject rules = rulesOnBridge();
    // Starts from the bridge's current rules and replaces one entry, so the others are seeded
    // again unchanged.
    rules.insert(u"6"_s, takeoverRule(u"Kitchen motion"_s, anaKey, { u"3002"_s }, { { u"on"_s, true } }));
    QVERIFY(m_bridge->sim.simulator().older().seed(QJsonObject { { u"rules"_s, rules } }));
    shown->primary()->click();
    QTRY_COMPARE(shown->title(), u"Taken Over"_s);
    QVERIFY(ruleNames().contains(u"Kitchen motion"_s));
    QVERIFY(!ruleNames().contains(u"Dimmer on"_s));
    // Leaving the rule alone is not enough; the record must not claim it either.
    for (const auto &rule : shown->job()->done()->deleted) {
        QVERIFY(rule.name != "Kitchen motion");
    }
}

void TestSwitchTakeover::failedRestoreStaysOpenAndUndoesTheRest()
{
    const auto shown = sheet({ 1, 4 }, folder());
    shown->primary()->click();
    QTRY_COMPARE(shown->title(), u"Taken Over"_s);
    // Armed after the take-over has finished, so the failure hits the restoring and not the
    // creation of the new rules.
    m_bridge->sim.simulator().older().failNext(901, u"Internal error, 901"_s, u"/rules"_s, u"POST"_s, 2);
    shown->secondary()->click();
    QTRY_VERIFY(!shown->job()->isRunning() && !shown->errorText().isEmpty());
    QCOMPARE(m_closed, 0);
    QVERIFY2(shown->errorText().startsWith(u"Couldn't restore \u201C"_s), qPrintable(shown->errorText()));
    // Two rules were never touched and two were restored, which makes 4. Had the three added rules
    // stayed, there would be 7.
    QCOMPARE(ruleNames().size(), 4); // one of the three is still missing

    shown->secondary()->click(); // again: only what is missing
    QTRY_COMPARE(m_closed, 1);
    // Each name appears once, so the second Undo did not create the already restored rules again.
    QCOMPARE(ruleNames(),
        (QStringList { u"Dimmer instant"_s, u"Dimmer off"_s, u"Dimmer on"_s, u"Dimmer range"_s, u"Dimmer up"_s }));
}

VRK_TEST_MAIN(TestSwitchTakeover)
#include "TestSwitchTakeover.moc"
