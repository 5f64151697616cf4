/*
 * Checks how a rule turns into an editing request, how owners are named and filtered, and how the
 * view state signals and stores its changes. Two sample rules carry much of it: one built from a
 * recipe, which opens guided, and one that opens advanced, as a raw draft. The request functions
 * are called on plain values, while the state object holds one current request and replaces it on
 * each edit. The last test builds a second state over the same settings to see what was kept.
 */
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "features/automation/AutomationContext.h"
#include "features/automation/RulesViewState.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using vantrelisk::RulesEditing;
using vantrelisk::RulesMadeBy;

namespace
{

V1Snapshot snapshot(std::string_view text)
{
    return V1Snapshot::fromFull(*JSONValue::parse(text));
}

// A rule the guided editor can show: at sunset, switch group 1 on.
V1Rule recipeRule(std::string name, std::string status)
{
    V1RuleRecipe recipe { .name = std::move(name),
        .trigger = V1RuleRecipe::DaylightTrigger { .sunset = true },
        .checks = {},
        .steps = { V1RuleRecipe::PowerStep { .groupID = "1", .on = true } } };
    // Conditions and actions come out of the recipe, which is why they can be read back as one.
    // The fields set below are added on top.
    V1Rule rule = recipe.rule();
    rule.id = "7";
    rule.status = std::move(status);
    rule.owner = V1Text("somekey");
    rule.lastTriggered = V1Text("2030-01-01T10:00:00");
    rule.timesTriggered = 12;
    return rule;
}

// One it cannot: a condition on a CLIP flag, and a delete.
V1Rule rawRule(std::string name, std::string status)
{
    // The id and the count of 4 differ from what a fresh rule has, so duplicating() can see that
    // the copy resets them.
    V1Rule rule = V1Rule::make("9", std::move(name), std::move(status), true,
        { V1Condition("/sensors/40/state/flag", V1Operator::dx, std::nullopt) },
        { V1Action::make("/schedules/3", "DELETE", JSONObject {}) });
    rule.timesTriggered = 4;
    return rule;
}

}

class TestRulesViewState : public QObject
{
    Q_OBJECT

private slots:
    void openingARule();
    void duplicating_data();
    void duplicating();
    void requestsAreTheirTokens();
    void makerFilters();
    void owners();
    void newRuleWithoutTemplates();
    void stateAndItsSettings();
};

void TestRulesViewState::openingARule()
{
    // Both kinds of request keep the rule as original(), which a duplicate does not have. The
    // advanced one also starts its draft as the whole rule, unchanged.
    const V1Rule guided = recipeRule("Sunset", "enabled");
    const RulesEditing first = vantrelisk::editingRequest(guided);
    QVERIFY(first.isGuided());
    QCOMPARE(first.original(), std::optional(guided));

    const V1Rule raw = rawRule("Flag", "enabled");
    const RulesEditing advanced = vantrelisk::editingRequest(raw);
    QVERIFY(!advanced.isGuided());
    QCOMPARE(advanced.original(), std::optional(raw));
    QCOMPARE(std::get<RulesEditing::Advanced>(advanced.request).draft, raw);
}

void TestRulesViewState::duplicating_data()
{
    // readsAsRecipe picks the sample rule. copyStatus counts only for the raw ones, as a guided
    // request is checked as a recipe and returns early.
    QTest::addColumn<bool>("readsAsRecipe");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("copyName");
    QTest::addColumn<QString>("copyStatus");
    QTest::newRow("enabled") << true << u"Kitchen switch"_s << u"enabled"_s << u"Copy of Kitchen switch"_s
                             << u"enabled"_s;
    QTest::newRow("disabled") << false << u"Kitchen switch"_s << u"disabled"_s << u"Copy of Kitchen switch"_s
                              << u"disabled"_s;
    // A status other than enabled or disabled isn't copied; the copy starts as enabled.
    QTest::newRow("other status") << false << u"Hall"_s << u"resourcedeleted"_s << u"Copy of Hall"_s << u"enabled"_s;
    // "Copy of " takes 8 of the 32 characters allowed, which leaves 24 of the name: a to x stay,
    // and y, z and 0123 go.
    QTest::newRow("30 characters") << true << u"abcdefghijklmnopqrstuvwxyz0123"_s << u"enabled"_s
                                   << u"Copy of abcdefghijklmnopqrstuvwx"_s << u"enabled"_s;
    // Characters as a reader counts them: a flag and a toned thumb are one each, never cut in half.
    QTest::newRow("graphemes")
        << false
        << u"🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱👍🏽👍🏽"_s
        << u"enabled"_s
        << u"Copy of 🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱👍🏽"_s
        << u"enabled"_s;
}

void TestRulesViewState::duplicating()
{
    QFETCH(bool, readsAsRecipe);
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(QString, copyName);
    QFETCH(QString, copyStatus);
    const V1Rule rule = readsAsRecipe ? recipeRule(toStdString(name), toStdString(status))
                                      : rawRule(toStdString(name), toStdString(status));
    const RulesEditing request = vantrelisk::duplicateRequest(rule);
    QVERIFY(!request.original());
    QCOMPARE(request.isGuided(), readsAsRecipe);
    // Holds the expected name itself to the limit; comparing it below then holds the code to it.
    // In the graphemes row just one of the two thumbs is cut, although each takes several code
    // units.
    QVERIFY(characterCount(copyName) <= 32);
    if (readsAsRecipe) {
        const V1RuleRecipe &recipe = std::get<RulesEditing::Guided>(request.request).recipe;
        QCOMPARE(toQString(recipe.name), copyName);
        QCOMPARE(recipe.rule().conditions.size(), rule.conditions.size());
        return;
    }
    const V1Rule &copy = std::get<RulesEditing::Advanced>(request.request).draft;
    QCOMPARE(toQString(copy.name), copyName);
    QCOMPARE(toQString(copy.status), copyStatus);
    QVERIFY(copy.id.empty());
    QVERIFY(!copy.owner && !copy.created && !copy.lastTriggered);
    QCOMPARE(copy.timesTriggered, 0);
    QVERIFY(!copy.recycle);
    QCOMPARE(copy.conditions.size(), rule.conditions.size());
    QCOMPARE(copy.conditions.front().address, rule.conditions.front().address);
    QCOMPARE(copy.actions.front().method, rule.actions.front().method);
}

void TestRulesViewState::requestsAreTheirTokens()
{
    const V1Rule rule = recipeRule("Sunset", "enabled");
    const RulesEditing first = vantrelisk::editingRequest(rule);
    const RulesEditing second = vantrelisk::editingRequest(rule);
    // Each request gets its own token, even for the same rule, and equality looks at nothing else.
    // That lets a repeated edit of one rule count as a change.
    QVERIFY(!(first == second));
    RulesEditing same = vantrelisk::duplicateRequest(rawRule("x", "enabled"));
    same.token = first.token;
    QVERIFY(same == first); // whatever else differs
}

void TestRulesViewState::makerFilters()
{
    QVERIFY(!(RulesMadeBy::app("aaaa") == RulesMadeBy::app("bbbb")));
    QVERIFY(RulesMadeBy::app("aaaa") == RulesMadeBy::app("aaaa"));
    QVERIFY(!(RulesMadeBy {} == RulesMadeBy { RulesMadeBy::Kind::vantrelisk, {} }));
    // With the kind any, the second value is left out of both equality and hash; the two have to
    // agree for use in a hash container.
    QVERIFY((RulesMadeBy { RulesMadeBy::Kind::any, "ignored" } == RulesMadeBy {}));
    QCOMPARE(qHash(RulesMadeBy { RulesMadeBy::Kind::any, "ignored" }), qHash(RulesMadeBy {}));
    QVERIFY(qHash(RulesMadeBy::app("aaaa")) != qHash(RulesMadeBy::app("bbbb")));
}

void TestRulesViewState::owners()
{
    const V1Snapshot state = snapshot(R"({
      "config": {"whitelist": {
        "k-zed-0123456789": {"name": "Zed app"},
        "k-alpha-0123456789": {"name": "Alpha#phone"}
      }},
      "rules": {
        "1": {"name": "a", "owner": "k-zed-0123456789", "conditions": [], "actions": []},
        "2": {"name": "b", "owner": "k-alpha-0123456789", "conditions": [], "actions": []},
        "3": {"name": "c", "owner": "k-zed-0123456789", "conditions": [], "actions": []},
        "4": {"name": "d", "owner": "secretkeyofagoneapp", "conditions": [], "actions": []},
        "5": {"name": "VRK:mine", "owner": "k-own-0123456789", "conditions": [], "actions": []},
        "6": {"name": "KX:mine", "owner": "k-kx-0123456789", "conditions": [], "actions": []},
        "7": {"name": "no owner", "conditions": [], "actions": []}
      }})");
    const auto owners = vantrelisk::ruleOwners(state);
    // Seven rules give three owners: the one with two rules is listed once, and the rules named
    // VRK: or KX: and the one without an owner are left out. The expected order follows the
    // labels, Alpha, App, Zed, not the keys.
    QCOMPARE(owners.size(), std::size_t(3));
    QCOMPARE(owners[0], (std::pair<std::string, std::string>("k-alpha-0123456789", "Alpha (phone)")));
    QCOMPARE(owners[2], (std::pair<std::string, std::string>("k-zed-0123456789", "Zed app")));
    const std::string unknown = owners[1].second;
    // The key isn't in the whitelist, so there is no name to show: the label is "App " and four
    // characters, 8 in all.
    QVERIFY2(unknown.starts_with("App ") && unknown.size() == 8, unknown.c_str());
    QVERIFY(unknown.find("secr") == std::string::npos); // none of the key's characters
    QCOMPARE(vantrelisk::ownerLabel("secretkeyofagoneapp", state), unknown); // the same app, the same label
    QVERIFY(vantrelisk::ownerLabel("anothergoneapp", state) != unknown);
}

void TestRulesViewState::newRuleWithoutTemplates()
{
    V1Datastore store([] { return nullptr; });
    const vantrelisk::AutomationContext ctx { nullptr, &store, {} };
    // Asks anew on each call. ctx points to the store, so the second call sees the groups loaded
    // in between.
    const auto stepGroup = [&] {
        const RulesEditing request = vantrelisk::newRuleRequest(ctx);
        const auto &guided = std::get<RulesEditing::Guided>(request.request);
        // QVERIFY and QCOMPARE return without a value when they fail, which a lambda that yields a
        // string can't do. Wrapped like this they leave only the inner lambda, and the code after
        // them still runs.
        [&] { QVERIFY(!guided.original); }();
        [&] { QCOMPARE(guided.recipe.trigger, V1RuleRecipe::Trigger(V1RuleRecipe::DaylightTrigger { true })); }();
        return std::get<V1RuleRecipe::PowerStep>(guided.recipe.steps.at(0)).groupID;
    };
    QCOMPARE(stepGroup(), std::string("0")); // nothing loaded: all lights
    store.loadOffline(*JSONValue::parse(R"({"groups": {
        "2": {"name": "Upstairs", "type": "Zone", "lights": []},
        "4": {"name": "Lamp", "type": "Luminaire", "lights": []},
        "5": {"name": "Hall", "type": "Room", "lights": []}}})"));
    // Group 5 wins over the lower ids 2 and 4, which are a zone and a luminaire: the room is
    // preferred.
    QCOMPARE(stepGroup(), std::string("5"));
}

void TestRulesViewState::stateAndItsSettings()
{
    // Declared before the settings, so the folder is removed only after they have written their
    // file.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"profile.ini"_s), QSettings::IniFormat);
    {
        vantrelisk::RulesViewState state(settings);
        QVERIFY(state.grouped());
        QVERIFY(state.showInspector());
        QCOMPARE(state.filter(), vantrelisk::RulesFilter::all);
        QVERIFY(!state.editing() && !state.selection() && !state.confirmDelete() && !state.actionError());
        QSignalSpy grouped(&state, &vantrelisk::RulesViewState::groupedChanged);
        state.setGrouped(false);
        state.setGrouped(false);
        QCOMPARE(grouped.count(), 1);
        state.setShowInspector(false);

        QSignalSpy editing(&state, &vantrelisk::RulesViewState::editingChanged);
        const V1Rule rule = recipeRule("Sunset", "enabled");
        state.edit(rule);
        const QUuid first = state.editing()->token;
        state.edit(rule); // a new request replaces the shown one
        QVERIFY(state.editing()->token != first);
        state.setEditing(std::nullopt);
        // Two edits of the same rule and one clearing, each of them a change.
        QCOMPARE(editing.count(), 3);

        QSignalSpy errors(&state, &vantrelisk::RulesViewState::actionErrorChanged);
        state.setActionError(u"Couldn't reach the bridge"_s);
        state.setActionError(u"Couldn't reach the bridge"_s);
        // Unlike setGrouped(), which stays silent when the value is the same, a repeated message
        // signals again.
        QCOMPARE(errors.count(), 2);
    }
    QCOMPARE(settings.value(u"rules.grouped"_s).toBool(), false);
    QCOMPARE(settings.value(u"rules.inspector"_s).toBool(), false);
    // A state with no stored values starts with both true, as checked above, so false here comes
    // from the settings.
    vantrelisk::RulesViewState again(settings);
    QVERIFY(!again.grouped());
    QVERIFY(!again.showInspector());
    QCOMPARE(vantrelisk::rawValue(vantrelisk::RulesFilter::problems), u"Needs Fixing"_s);
}

VRK_TEST_MAIN(TestRulesViewState)
#include "TestRulesViewState.moc"
