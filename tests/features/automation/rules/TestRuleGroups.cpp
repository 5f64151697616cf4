/*
 * Checks how rules are sorted into table sections by what triggers them. A trigger source is
 * described as a key, title, symbol and order number; a rule's event is put into short text; and
 * finished rows are gathered into ordered groups. The first two are data-driven, with each row
 * pairing an input with its expected result, and the last runs the whole path from a store of
 * rules to groups. All of them build their store with the fixture's storeWith and read it through
 * contextOf, and the expected names come from that fixture's devices.
 */
#include <QTest>

#include "RulesFixture.h"
#include "features/automation/rules/RuleRows.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Buttons.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace rulestest;
using vantrelisk::RuleGroupInfo;


// What sets a rule off, as a section of the table and as the short "When" text.
class TestRuleGroups : public QObject
{
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void eventText_data();
    void eventText();
    void groupsInOrder();
};

// Keys are built from a letter for the kind plus the id, so sensor 8 gives "s8", group 1 gives
// "g1" and light 3 gives "l3". Removed sensors, time and other sources use a fixed word instead.
// The order number places the section: switches 0, daylight and device sensors 1, lights and
// groups 2, time 3, CLIP sensors 4, other 8, removed 9.
void TestRuleGroups::describe_data()
{
    using Kind = V1RuleSource::Kind;
    QTest::addColumn<V1RuleSource>("source");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("order");
    // The key holds no id, so rules for different missing sensors land in one shared section at
    // the end.
    QTest::newRow("removed sensor") << V1RuleSource { Kind::sensor, "44" } << u"removed"_s << u"Removed devices"_s
                                    << u"questionmark.circle"_s << 9;
    QTest::newRow("daylight, whatever its name")
        << V1RuleSource { Kind::sensor, "1" } << u"s1"_s << u"Sunrise & sunset"_s << u"sun.horizon"_s << 1;
    QTest::newRow("switch") << V1RuleSource { Kind::sensor, "8" } << u"s8"_s << u"Dimmer"_s << u"lightswitch.on"_s
                            << 0;
    // Symbol and order are decided separately: this sensor looks like a switch but sorts at 4 with
    // the CLIP flag, not at 0 with the dimmer.
    QTest::newRow("CLIP switch: switch symbol, app order")
        << V1RuleSource { Kind::sensor, "20" } << u"s20"_s << u"Remote"_s << u"lightswitch.on"_s << 4;
    QTest::newRow("CLIP flag") << V1RuleSource { Kind::sensor, "21" } << u"s21"_s << u"Night flag"_s
                               << u"switch.2"_s << 4;
    QTest::newRow("motion") << V1RuleSource { Kind::sensor, "5" } << u"s5"_s << u"Hall sensor"_s
                            << u"figure.walk.motion"_s << 1;
    QTest::newRow("light level") << V1RuleSource { Kind::sensor, "6" } << u"s6"_s << u"Hall light level"_s
                                 << u"sensor"_s << 1;
    QTest::newRow("all lights") << V1RuleSource { Kind::group, "0" } << u"g0"_s << u"All lights"_s << u"house"_s
                                << 2;
    QTest::newRow("room") << V1RuleSource { Kind::group, "1" } << u"g1"_s << u"Kitchen"_s
                          << u"square.split.bottomrightquarter"_s << 2;
    // Unlike a missing sensor, a missing group keeps its own key and place, and its title is made
    // from the id.
    QTest::newRow("missing group") << V1RuleSource { Kind::group, "9" } << u"g9"_s << u"Group 9"_s
                                   << u"lightbulb.2"_s << 2;
    QTest::newRow("light") << V1RuleSource { Kind::light, "3" } << u"l3"_s << u"Desk lamp"_s << u"lightbulb"_s << 2;
    QTest::newRow("missing light") << V1RuleSource { Kind::light, "7" } << u"l7"_s << u"Light 7"_s
                                   << u"lightbulb"_s << 2;
    QTest::newRow("time") << V1RuleSource { Kind::time, {} } << u"time"_s << u"Time of day"_s << u"clock"_s << 3;
    QTest::newRow("other") << V1RuleSource { Kind::other, {} } << u"other"_s << u"Other"_s << u"circle.dotted"_s
                           << 8;
}

void TestRuleGroups::describe()
{
    QFETCH(V1RuleSource, source);
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(int, order);
    // No rules are needed, because a source is described from the bridge's sensors, groups and
    // lights alone.
    auto store = storeWith({});
    const RuleGroupInfo group = vantrelisk::RuleGroup::describe(source, contextOf(*store));
    QCOMPARE(group, (RuleGroupInfo { key.toStdString(), title, symbol, order }));
}

void TestRuleGroups::eventText_data()
{
    using R = V1RuleRecipe;
    QTest::addColumn<V1Rule>("rule");
    QTest::addColumn<QString>("text");
    // The label comes from the switch model itself, so the test follows its wording and checks
    // that the model's name for button 2 is used.
    const QString dimmerButton2 = toQString(SwitchModel::forModel("RWL021", 4).label(2));
    QTest::newRow("button of a known switch")
        << recipeRule("1", R::ButtonTrigger { "8", 2, ButtonEventKind::longRelease })
        << dimmerButton2 + u" \u00B7 long press"_s;
    // Without the sensor there is no model to name its buttons, so the text falls back to the
    // button number.
    QTest::newRow("button of a switch that is gone")
        << recipeRule("1", R::ButtonTrigger { "44", 2, ButtonEventKind::longRelease })
        << u"Button 2 \u00B7 long press"_s;
    QTest::newRow("hold") << recipeRule("1", R::ButtonTrigger { "44", 1, ButtonEventKind::repeat })
                          << u"Button 1 \u00B7 hold"_s;
    QTest::newRow("motion") << recipeRule("1", R::MotionTrigger { "5" }) << u"Motion detected"_s;
    QTest::newRow("no motion") << recipeRule("1", R::NoMotionTrigger { "5", 5 }) << u"No motion for 5 min"_s;
    // The false in this trigger selects turning off, and the one in the daylight trigger below
    // selects sunrise.
    QTest::newRow("room off") << recipeRule("1", R::RoomTrigger { "1", false }) << u"Turns off"_s;
    QTest::newRow("sunrise") << recipeRule("1", R::DaylightTrigger { false }) << u"At sunrise"_s;

    // Not a recipe (a CLIP flag and a delete): the trigger in words, the sensor's name dropped, first letter up.
    const V1Rule flag = rule("2", "Flag rule", { V1Condition("/sensors/21/state/flag", V1Operator::dx, std::nullopt) },
        { V1Action::make("/schedules/3", "DELETE", JSONObject {}) });
    const auto describer = contextOf(*storeWith({})).describer();
    QString words = toQString(plainText(describer.summarize(flag).triggers.at(0)));
    QVERIFY2(words.startsWith(u"Night flag "_s), qPrintable(words));
    // "Night flag " is ten characters and a space, so mid(11) leaves just the wording after the
    // name. The check above guards this cut against a changed prefix.
    words = words.mid(11);
    words[0] = words[0].toUpper();
    QTest::newRow("trigger in words") << flag << words;
    // An eq condition limits when a rule may run but is not listed as a trigger. With nothing to
    // describe, the rule's own name is used.
    QTest::newRow("no trigger: the name")
        << rule("3", "Only a gate", { V1Condition("/sensors/21/state/flag", V1Operator::eq, "true") },
               { V1Action::make("/schedules/3", "DELETE", JSONObject {}) })
        << u"Only a gate"_s;
}

void TestRuleGroups::eventText()
{
    QFETCH(V1Rule, rule);
    QFETCH(QString, text);
    // The store holds the rule under test, so the describer works on the same bridge state the
    // rule belongs to.
    auto store = storeWith({ rule });
    const auto ctx = contextOf(*store);
    const auto describer = ctx.describer();
    QCOMPARE(vantrelisk::RuleGroup::title(rule, ctx, describer, describer.summarize(rule)), text);
}

void TestRuleGroups::groupsInOrder()
{
    using R = V1RuleRecipe;
    const V1Condition atNight("/config/localtime", V1Operator::in, "T22:00:00/T23:00:00");
    // The rules are stored out of section order on purpose: the first is a time rule, whose
    // section comes fourth, and the second belongs to a missing switch, whose section comes last.
    auto store = storeWith({
        rule("1", "Late", { atNight }, { groupOn() }),
        recipeRule("2", R::ButtonTrigger { "44", 1, ButtonEventKind::shortRelease }, "Gone switch"),
        recipeRule("3", R::MotionTrigger { "5" }, "Hall"),
        rule("4", "Later", { atNight }, { groupOn() }),
        recipeRule("5", R::ButtonTrigger { "8", 1, ButtonEventKind::shortRelease }, "Dimmer on"),
        rule("6", "Kitchen on", { V1Condition("/groups/1/state/any_on", V1Operator::dx, std::nullopt) },
            { groupOn() }),
    });
    const std::vector<vantrelisk::RuleTableRow> rows = vantrelisk::ruleRows(contextOf(*store));
    std::vector<const vantrelisk::RuleTableRow *> pointers;
    for (const auto &row : rows) {
        // The groups work on pointers into rows, so that vector must stay alive and unchanged
        // while they are in use.
        pointers.push_back(&row);
    }
    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> members;
    for (const vantrelisk::RuleRowGroup &group : vantrelisk::ruleRowGroups(pointers)) {
        keys.push_back(group.id);
        members.emplace_back();
        for (const auto *row : group.rows) {
            members.back().push_back(row->rule.id);
        }
    }
    // By order number this is 0 for the dimmer, 1 for the motion sensor, 2 for the kitchen, 3 for
    // time and 9 for the removed switch. Six rules give five sections because rules 1 and 4 share
    // the time window.
    QCOMPARE(keys, (std::vector<std::string> { "s8", "s5", "g1", "time", "removed" }));
    QCOMPARE(members.at(3), (std::vector<std::string> { "1", "4" })); // in the given order

    // Equal order and titles equal but for case: by key.
    vantrelisk::RuleTableRow a = rows.front();
    a.groupKey = "b";
    a.trigger = u"Porch"_s;
    a.groupOrder = 1;
    vantrelisk::RuleTableRow b = a;
    b.groupKey = "a";
    b.trigger = u"porch"_s;
    // Row a, with key "b", is passed first, and "Porch" would also come first in a case-sensitive
    // comparison. Getting "a" first therefore shows that the key decided.
    const auto tied = vantrelisk::ruleRowGroups({ &a, &b });
    QCOMPARE(tied.at(0).id, std::string("a"));
    QCOMPARE(tied.at(1).id, std::string("b"));
}

VRK_TEST_MAIN(TestRuleGroups)
#include "TestRuleGroups.moc"
