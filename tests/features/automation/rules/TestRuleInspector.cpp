/*
 * Checks the inspector first through its free functions, where a condition, health or count goes
 * in and a symbol or text comes out, and then as a live widget whose buttons are clicked. The
 * widget tests pass in callbacks that log to a string list, a settings file of their own and a
 * clock that moves only by hand, so requests and timing can be read exactly. The two "Try It"
 * tests send real requests to a simulated bridge and wait on the event loop for its answers. The
 * last test draws the widget and looks for clipped text.
 */
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "RulesFixture.h"
#include "features/automation/rules/RuleInspector.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "shared/PowerToggle.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace rulestest;
using vantrelisk::RuleInspector;


namespace
{

// The callbacks hold the list by reference, so it has to outlive the inspector they are given to.
// Each one appends a single word, which lets a test compare both what was asked and in which
// order.
vantrelisk::RuleInspectorActions recording(QStringList &asked)
{
    return { .onEdit = [&asked] { asked.append(u"edit"_s); },
        .onDuplicate = [&asked] { asked.append(u"duplicate"_s); },
        .onDelete = [&asked] { asked.append(u"delete"_s); },
        .onToggle = [&asked](bool on) { asked.append(on ? u"on"_s : u"off"_s); },
        .onRepair =
            [&asked](std::optional<V1Rule> repaired) {
                // Logs how many actions the repaired rule still has, so "repair 2" shows that a
                // cut-down rule was handed over. A repair without a rule would log "repair 0".
                asked.append(u"repair "_s + QString::number(repaired ? repaired->actions.size() : 0));
            } };
}

}

// One rule in detail: its texts, its health banner, its details and JSON, and "Try It" against the bridge.
class TestRuleInspector : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration and feeds each test from the slot of
    // the same name ending in _data, so the two names must change together.
    void conditionSymbols_data();
    void conditionSymbols();
    void bannerTexts_data();
    void bannerTexts();
    void countedTexts();
    void details();
    void rawJSONHidesKeys();
    void brokenRuleOffersRepair();
    void stoppedRuleCannotBeSwitched();
    void tryItRunsTheActions();
    void aTryFailingAfterTheInspectorWentIsTold();
    void drawn();

private:
    // Shared by the tests, which each take a different file name in it, so settings stored by one
    // are not read by another. The folder is deleted with the test object, after the settings
    // objects local to the tests are gone.
    QTemporaryDir m_dir;
};

// Pairs each condition with its symbol and with whether it counts as a trigger. The two are
// separate answers: a button event and a presence change have symbols of their own and are
// triggers, while darkness and temperature have symbols but only gate the rule.
void TestRuleInspector::conditionSymbols_data()
{
    QTest::addColumn<V1Condition>("condition");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("trigger");
    QTest::newRow("local time") << V1Condition("/config/localtime", V1Operator::in, "T08:00:00/T09:00:00")
                                << u"clock"_s << false;
    QTest::newRow("button event") << V1Condition("/sensors/8/state/buttonevent", V1Operator::eq, "1002")
                                  << u"button.programmable"_s << true;
    QTest::newRow("presence") << motionChange << u"figure.walk.motion"_s << true;
    QTest::newRow("dark") << V1Condition("/sensors/6/state/dark", V1Operator::eq, "true") << u"sun.max"_s << false;
    QTest::newRow("temperature") << V1Condition("/sensors/7/state/temperature", V1Operator::gt, "2000")
                                 << u"thermometer.medium"_s << false;
    QTest::newRow("flag") << V1Condition("/sensors/21/state/flag", V1Operator::eq, "true") << u"switch.2"_s << false;
    QTest::newRow("group any on") << V1Condition("/groups/1/state/any_on", V1Operator::eq, "true") << u"lightbulb"_s
                                  << false;
    // Here the operator decides, not the address: the same lastupdated address gives a waveform
    // with dx and a timer with ddx.
    QTest::newRow("changed") << V1Condition("/sensors/8/state/lastupdated", V1Operator::dx, std::nullopt)
                             << u"waveform.path"_s << true;
    QTest::newRow("changed a while ago") << V1Condition("/sensors/8/state/lastupdated", V1Operator::ddx, "PT00:05:00")
                                         << u"timer"_s << true;
    QTest::newRow("anything else") << V1Condition("/sensors/8/config/battery", V1Operator::lt, "10")
                                   << u"circle.dotted"_s << false;
}

void TestRuleInspector::conditionSymbols()
{
    QFETCH(V1Condition, condition);
    QFETCH(QString, symbol);
    QFETCH(bool, trigger);
    QCOMPARE(vantrelisk::ruleConditionSymbol(condition), symbol);
    QCOMPARE(pellanor::v1IsTriggerLike(condition), trigger); // drawn in the accent
}

void TestRuleInspector::bannerTexts_data()
{
    QTest::addColumn<V1RuleHealth>("health");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text"); // empty: no banner
    const V1RuleHealth healthy;
    // The lists hold positions in the rule, so { 0 } is its first condition and, below, { 1 } its
    // second action. A broken trigger has a flag of its own because it changes the text.
    const V1RuleHealth triggerGone { .brokenConditions = { 0 }, .brokenActions = {}, .triggerBroken = true };
    const V1RuleHealth partGone { .brokenConditions = {}, .brokenActions = { 1 }, .triggerBroken = false };
    QTest::newRow("enabled") << healthy << u"enabled"_s << QString();
    QTest::newRow("disabled") << healthy << u"disabled"_s << QString();
    QTest::newRow("loop") << healthy << u"loopdetected"_s
                          << u"The bridge stopped this rule because it triggered itself in a loop."_s;
    QTest::newRow("deleted resource") << healthy << u"resourcedeleted"_s
                                      << u"A sensor, group or scene this rule references was deleted, so the bridge "
                                         u"no longer runs it."_s;
    QTest::newRow("any other word") << healthy << u"error"_s << u"The bridge reports status \u201Cerror\u201D."_s;
    // Fixes the precedence: with a broken trigger and "loopdetected" together, the text about the
    // trigger wins over the one about the loop.
    QTest::newRow("trigger gone, status aside")
        << triggerGone << u"loopdetected"_s << u"What sets this rule off has been removed, so it can never run."_s;
    // A broken part raises the banner even though the bridge still says "enabled", so the status
    // alone does not settle whether there is one.
    QTest::newRow("part gone") << partGone << u"enabled"_s
                               << u"Part of this rule refers to something that's been removed."_s;
}

void TestRuleInspector::bannerTexts()
{
    QFETCH(V1RuleHealth, health);
    QFETCH(QString, status);
    QFETCH(QString, text);
    // The function returns no value when there is no banner. Turning that into an empty string
    // lets one text column describe both outcomes.
    QCOMPARE(vantrelisk::ruleBannerText(health, status.toStdString()).value_or(QString()), text);
}

void TestRuleInspector::countedTexts()
{
    // Starts with two of each for the plural and then drops one of each for the singular, as the
    // two words are counted separately.
    V1Rule kept = rule("1", "Kept", { motionChange, motionChange }, { groupOn(), groupOn() });
    QCOMPARE(vantrelisk::ruleRepairHelp(kept), u"Keeps the rest of the rule: 2 conditions and 2 actions"_s);
    kept.conditions.pop_back();
    kept.actions.pop_back();
    QCOMPARE(vantrelisk::ruleRepairHelp(kept), u"Keeps the rest of the rule: 1 condition and 1 action"_s);
    QCOMPARE(vantrelisk::ruleTryResult(1, 0), u"Ran 1 action"_s);
    QCOMPARE(vantrelisk::ruleTryResult(0, 0), u"Ran 0 actions"_s);
    // As soon as something failed, the text gives the failures alone: 2 and 2 read "2 failed",
    // with no word about actions that ran.
    QCOMPARE(vantrelisk::ruleTryResult(2, 2), u"2 failed"_s);
}

void TestRuleInspector::details()
{
    V1Rule theirs = rule("7", "Hall", { motionChange }, { groupOn() });
    theirs.owner = V1Text(unknownApp);
    theirs.timesTriggered = 3;
    // The word "none" in place of a time has to read as "Never". The run count is set to 3 all the
    // same, which shows that the two rows are filled independently of each other.
    theirs.lastTriggered = V1Text("none");
    auto store = storeWith({ theirs });
    const V1Rule &stored = *store->snapshot().rule("7");
    const auto rows = vantrelisk::ruleDetailRows(stored, store->snapshot(), QDateTime::currentDateTimeUtc());
    QCOMPARE(rows.at(0).first, u"Made by"_s);
    // "App " takes four of the eight characters, which leaves four to tell one unknown app from
    // another.
    QVERIFY2(rows.at(0).second.startsWith(u"App "_s) && rows.at(0).second.size() == 8, qPrintable(rows.at(0).second));
    // Those four characters must not be the opening of the key itself, since the row is on screen
    // and the key gives access to the bridge.
    QVERIFY(!unknownApp.starts_with(rows.at(0).second.mid(4).toStdString()));
    QCOMPARE(rows.at(1), (std::pair { u"Rule"_s, u"7 \u00B7 1/8 conditions \u00B7 1/8 actions"_s }));
    QCOMPARE(rows.at(2), (std::pair { u"Created"_s, u"\u2014"_s }));
    QCOMPARE(rows.at(3), (std::pair { u"Last run"_s, u"Never"_s }));
    QCOMPARE(rows.at(4), (std::pair { u"Times run"_s, u"3"_s }));
    QCOMPARE(rows.size(), std::size_t(5)); // no link holds it

    V1Rule mine = theirs;
    // Only the name changes and the owner stays the unknown app, so it is the "VRK: " prefix that
    // makes the rule count as this app's own.
    mine.name = V1Text("VRK: Hall");
    auto mineStore = storeWith({ mine });
    QCOMPARE(vantrelisk::ruleDetailRows(*mineStore->snapshot().rule("7"), mineStore->snapshot(), {}).at(0).second,
        u"Vantrelisk"_s);
    // Dates in the abbreviated style, the last run's time with seconds and the relative time in words, in the
    // user's locale.
    V1Rule ran = theirs;
    ran.created = V1Text("2026-03-05T09:00:00");
    ran.lastTriggered = V1Text("2026-03-06T09:00:05");
    auto ranStore = storeWith({ ran });
    // Keeps the current default locale, which is shared by the whole process, so that it can be
    // put back below.
    const QLocale before;
    QLocale::setDefault(QLocale(u"en_US"_s));
    // Exactly three hours after the last run when the rule's time, which carries no zone, is read
    // as UTC: 09:00:05 to 12:00:05.
    const QDateTime now(QDate(2026, 3, 6), QTime(12, 0, 5), QTimeZone::utc());
    const auto ranRows = vantrelisk::ruleDetailRows(*ranStore->snapshot().rule("7"), ranStore->snapshot(), now);
    // Restored before the checks, because a failing check leaves the function at once and later
    // tests would then run in English.
    QLocale::setDefault(before);
    QVERIFY2(ranRows.at(2).second.startsWith(u"Mar 5, 2026, "_s), qPrintable(ranRows.at(2).second));
    QVERIFY2(ranRows.at(3).second.startsWith(u"Mar 6, 2026, "_s) && ranRows.at(3).second.contains(u":05"_s)
            && ranRows.at(3).second.endsWith(u" (3 hours ago)"_s),
        qPrintable(ranRows.at(3).second));
}

void TestRuleInspector::rawJSONHidesKeys()
{
    // Places the key in both spots where a rule can carry it here, the action's address and the
    // owner, so that hiding just one of them fails the test.
    V1Rule theirs = rule("7", "Hall", { motionChange },
        { V1Action::make("/api/" + otherApp + "/groups/1/action", "PUT", JSONObject { { "on", true } }) });
    theirs.owner = V1Text(otherApp);
    auto store = storeWith({ theirs });
    const QString json = vantrelisk::ruleRawJSON(*store->snapshot().rule("7"));
    QVERIFY2(!json.contains(toQString(otherApp)), qPrintable(json));
    QVERIFY2(json.contains(u"\"owner\" : \"<key>\""_s), qPrintable(json));
    // Only the key's segment of the address is replaced. The rest stays readable, so the JSON
    // still shows what the action does.
    QVERIFY(json.contains(u"/api/<key>/groups/1/action"_s));
}

void TestRuleInspector::brokenRuleOffersRepair()
{
    QSettings settings(m_dir.filePath(u"repair.ini"_s), QSettings::IniFormat);
    ManualClock clock;
    // Group 44 is gone and is used by one condition and one action. The motion change still works
    // as the trigger, so the rule is worth keeping: 2 conditions become 1 and 3 actions become 2,
    // the numbers in the tooltip and in "repair 2".
    const V1Rule broken = rule("4", "Porch", { motionChange, V1Condition("/groups/44/state/any_on", V1Operator::eq, "true") },
        { groupOn(), groupOn("44"), groupOn() });
    auto store = storeWith({ broken });
    QStringList asked;
    RuleInspector inspector(contextOf(*store), *store->snapshot().rule("4"), recording(asked), settings, clock);
    QVERIFY(inspector.banner());
    QCOMPARE(inspector.banner()->findChild<QLabel *>(u"ruleBannerText"_s)->text(),
        u"Part of this rule refers to something that's been removed."_s);
    QVERIFY(inspector.repairButton());
    QCOMPARE(inspector.repairButton()->text(), u"Remove Broken Parts"_s);
    QCOMPARE(inspector.repairButton()->toolTip(), u"Keeps the rest of the rule: 1 condition and 2 actions"_s);
    inspector.repairButton()->click();
    // The buttons are found by object name, so renaming one in the inspector breaks this lookup.
    // The delete button in the banner reports through the same callback as any other delete.
    inspector.findChild<QPushButton *>(u"ruleEdit"_s)->click();
    inspector.findChild<QPushButton *>(u"ruleBannerDelete"_s)->click();
    QCOMPARE(asked, (QStringList { u"repair 2"_s, u"edit"_s, u"delete"_s }));

    // Its trigger gone: no repair, only delete.
    const V1Rule orphan = rule("5", "Gone", { V1Condition("/sensors/44/state/presence", V1Operator::dx, std::nullopt) },
        { groupOn() });
    auto orphanStore = storeWith({ orphan });
    RuleInspector second(contextOf(*orphanStore), *orphanStore->snapshot().rule("5"), recording(asked), settings, clock);
    QVERIFY(second.banner());
    QVERIFY(!second.repairButton());
}

void TestRuleInspector::stoppedRuleCannotBeSwitched()
{
    QSettings settings(m_dir.filePath(u"stopped.ini"_s), QSettings::IniFormat);
    ManualClock clock;
    // Both rules are off, for different reasons. The first was stopped by the bridge, so its
    // switch is locked and a banner explains why; the second was switched off and can simply be
    // switched on again.
    auto store = storeWith({ rule("1", "Loop", { motionChange }, { groupOn() }, "loopdetected"),
        rule("2", "Off", { motionChange }, { groupOn() }, "disabled") });
    QStringList asked;
    RuleInspector stopped(contextOf(*store), *store->snapshot().rule("1"), recording(asked), settings, clock);
    QVERIFY(!stopped.enabledSwitch()->isEnabled());
    QVERIFY(stopped.banner());
    // None of the rule's parts is broken, so there is nothing for a repair to remove, although a
    // banner is shown.
    QVERIFY(!stopped.repairButton());

    RuleInspector off(contextOf(*store), *store->snapshot().rule("2"), recording(asked), settings, clock);
    QVERIFY(!off.banner());
    QVERIFY(off.enabledSwitch()->isEnabled());
    QVERIFY(!off.enabledSwitch()->isOn());
}

void TestRuleInspector::tryItRunsTheActions()
{
    ManualClock clock;
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(clock);
    V1Datastore store(connection.get());
    // The context holds plain pointers, so the connection and the store must outlive the
    // inspectors. Declaring them first ensures this, as locals are destroyed in reverse order.
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    QSettings settings(m_dir.filePath(u"try.ini"_s), QSettings::IniFormat);
    QStringList asked;

    const V1Rule works = rule("1", "Works", { motionChange }, { groupOn("1", false) });
    RuleInspector one(ctx, works, recording(asked), settings, clock);
    one.tryButton()->click();
    // True straight after the click, before the event loop has run and the bridge could answer.
    QVERIFY(one.isTrying());
    QTRY_COMPARE(one.tryResult(), std::optional(u"Ran 1 action"_s));
    QVERIFY(!one.tryButton()->isEnabled());
    QCOMPARE(one.tryButton()->text(), u"Ran 1 action"_s);
    // The result stays on the button for 3000 ms of the manual clock: at 2900 it is still there,
    // and 100 more bring back "Try It". Waiting for the bridge uses real time and does not move
    // this clock.
    clock.advance(std::chrono::milliseconds(2900));
    QVERIFY(one.isTrying());
    clock.advance(std::chrono::milliseconds(100));
    QVERIFY(!one.isTrying());
    QCOMPARE(one.tryButton()->text(), u"Try It"_s);
    QVERIFY(one.tryButton()->isEnabled());
    QCOMPARE(bridge.count(u"PUT"_s, u"/api/"_s), 1);

    // Two ways to fail: a group the bridge refuses and a method that is not sent at all. Both
    // count, which gives "2 failed", while the bridge sees no PATCH request.
    const V1Rule fails = rule("2", "Fails", { motionChange },
        { groupOn("99"), V1Action::make("/groups/1/action", "PATCH", JSONObject { { "on", true } }) });
    RuleInspector two(ctx, fails, recording(asked), settings, clock);
    two.tryButton()->click();
    QTRY_COMPARE(two.tryResult(), std::optional(u"2 failed"_s));
    QCOMPARE(bridge.count(u"PATCH"_s, u"/"_s), 0);
    QCOMPARE(store.snapshot(), V1Snapshot {}); // nothing read or changed
}

void TestRuleInspector::aTryFailingAfterTheInspectorWentIsTold()
{
    ManualClock clock;
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(clock);
    V1Datastore store(connection.get());
    const vantrelisk::AutomationContext ctx { connection.get(), &store, {} };
    QSettings settings(m_dir.filePath(u"went.ini"_s), QSettings::IniFormat);
    QStringList asked;
    // Taken before the click, so errors already recorded while connecting would not disturb the
    // comparison below.
    const std::size_t before = connection->recentErrors().size();
    {
        // The inner scope destroys the inspector while its request is still under way. The failure
        // then has no button to appear on and must reach the connection's list of errors instead,
        // with the rule's name as context.
        RuleInspector inspector(ctx, rule("3", "Hall", { motionChange }, { groupOn("99") }), recording(asked), settings,
            clock);
        inspector.tryButton()->click();
        QVERIFY(inspector.isTrying());
    } // gone before the bridge answered
    QTRY_COMPARE(connection->recentErrors().size(), before + 1);
    QCOMPARE(connection->recentErrors().back().context, u"Try rule \u201CHall\u201D"_s);
    QCOMPARE(connection->recentErrors().back().message, u"1 failed"_s);
    QCOMPARE(bridge.count(u"PUT"_s, u"/api/"_s), 1);
    // Lets events still queued be delivered first, so that a second, late report would be counted
    // by the check that follows.
    testsupport::drainPostedEvents();
    QCOMPARE(connection->recentErrors().size(), before + 1); // told once
}

void TestRuleInspector::drawn()
{
    QSettings settings(m_dir.filePath(u"drawn.ini"_s), QSettings::IniFormat);
    // Opens both sections, and has to come before the inspector is built with these settings, so
    // that the picture and the check for clipped text cover their contents too.
    settings.setValue(u"home.inspector.collapsed.rule.details"_s, false);
    settings.setValue(u"home.inspector.collapsed.rule.json"_s, false);
    ManualClock clock;
    // The missing group 44 brings up the banner and the repair button, and the long dates fill the
    // details, which makes the narrow width of 340 a real test for the texts.
    V1Rule broken = rule("4", "Porch at night", { motionChange, V1Condition("/sensors/6/state/dark", V1Operator::eq, "true") },
        { groupOn(), groupOn("44") });
    broken.owner = V1Text(otherApp);
    broken.timesTriggered = 12;
    broken.created = V1Text("2026-03-02T18:04:11");
    broken.lastTriggered = V1Text("2026-12-16T21:40:02");
    auto store = storeWith({ broken });
    QStringList asked;
    RuleInspector inspector(contextOf(*store), *store->snapshot().rule("4"), recording(asked), settings, clock);
    inspector.resize(340, 900);
    inspector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&inspector));
    vrktest::saveShot(inspector, u"rule-inspector"_s);
    VERIFY_NO_CLIPPED_TEXT(inspector);
}

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file, not in a header.
VRK_TEST_MAIN(TestRuleInspector)
#include "TestRuleInspector.moc"
