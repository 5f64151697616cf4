// Reads arbitrary bytes as a classic datastore document and runs what the Rules screen derives from it: the rows
// of every rule, their search, filters, sorting and grouping, the inspector's texts, and the JSON mode's apply of
// the same bytes to each rule. Beyond running without a crash, leak or undefined behaviour, the rows must keep to
// their rules, the ordering must be consistent (the table sorts with it), a refused apply must change nothing and
// the shown JSON must never carry the owner's key.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include "features/automation/AutomationContext.h"
#include "features/automation/RuleTexts.h"
#include "features/automation/RulesViewState.h"
#include "features/automation/rules/RuleRows.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1RuleRecipe.h"

namespace
{

using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::V1Rule;

void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define CHECK(condition) checkAt((condition), __LINE__)

int sign(int value)
{
    return (value > 0) - (value < 0);
}

constexpr RuleColumn columns[] = { RuleColumn::status, RuleColumn::when, RuleColumn::trigger, RuleColumn::does,
    RuleColumn::onlyIf, RuleColumn::madeBy, RuleColumn::lastRun, RuleColumn::runs, RuleColumn::name, RuleColumn::id };

void checkOrdering(const std::vector<RuleTableRow> &rows)
{
    // A comparison that is not antisymmetric makes the table's stable sort undefined.
    const std::size_t shown = std::min<std::size_t>(rows.size(), 12);
    for (const RuleColumn column : columns) {
        for (std::size_t a = 0; a < shown; ++a) {
            CHECK(compareRuleRows(rows[a], rows[a], column) == 0);
            for (std::size_t b = a + 1; b < shown; ++b) {
                CHECK(sign(compareRuleRows(rows[a], rows[b], column))
                    == -sign(compareRuleRows(rows[b], rows[a], column)));
            }
        }
    }
}

void checkVisible(const std::vector<RuleTableRow> &rows, const QString &search)
{
    const std::vector<RulesMadeBy> makers { RulesMadeBy {}, RulesMadeBy { RulesMadeBy::Kind::vantrelisk, {} },
        RulesMadeBy::app(rows.empty() || !rows.front().rule.owner ? std::string("x")
                                                                  : rows.front().rule.owner->str()) };
    for (const RulesFilter filter : allRulesFilters) {
        for (const RulesMadeBy &madeBy : makers) {
            for (const RuleColumn column : columns) {
                const RuleSortOrder order { { column, column != RuleColumn::name }, { RuleColumn::id, true } };
                const auto visible = visibleRuleRows(rows, filter, madeBy, search, order);
                CHECK(visible.size() <= rows.size());
                for (std::size_t i = 1; i < visible.size(); ++i) {
                    CHECK(compareRuleRows(*visible[i - 1], *visible[i], column) * (order[0].ascending ? 1 : -1)
                        <= 0);
                }
                std::size_t grouped = 0;
                for (const RuleRowGroup &group : ruleRowGroups(visible)) {
                    CHECK(!group.rows.empty());
                    grouped += group.rows.size();
                }
                CHECK(grouped == visible.size());
            }
        }
    }
    // Enabled and disabled never overlap, and an empty search with every filter open shows every row.
    CHECK(visibleRuleRows(rows, RulesFilter::all, {}, {}, {}).size() == rows.size());
    CHECK(visibleRuleRows(rows, RulesFilter::enabled, {}, {}, {}).size()
            + visibleRuleRows(rows, RulesFilter::disabled, {}, {}, {}).size()
        <= rows.size());
}

void checkInspector(const V1Rule &rule, const pellanor::V1Snapshot &snapshot, const QDateTime &now)
{
    for (const pellanor::V1Condition &condition : rule.conditions) {
        CHECK(!ruleConditionSymbol(condition).isEmpty());
        (void)ruleConditionReadsAsTrigger(condition);
    }
    (void)ruleStatusExplanation(rule.status);
    const pellanor::V1RuleHealth health = pellanor::V1RuleHealth::of(rule, snapshot);
    (void)ruleBannerText(health, rule.status);
    if (const std::optional<V1Rule> repaired = health.repaired(rule)) {
        CHECK(!ruleRepairHelp(*repaired).isEmpty());
    }
    (void)ruleTryResult(rule.actions.size(), int(rule.actions.size() / 2));
    const auto details = ruleDetailRows(rule, snapshot, now);
    CHECK(details.size() >= 5);
    CHECK(details.front().first == QStringLiteral("Made by"));

    const QString raw = ruleRawJSON(rule);
    if (const JSONValue *owner = rule.raw.find("owner"); owner && owner->asString()) {
        const std::optional<JSONValue> shown = JSONValue::parse(pellanor::toStdString(raw));
        CHECK(shown && shown->find("owner") && shown->find("owner")->asString()
            && *shown->find("owner")->asString() == "<key>");
    }
}

void checkApply(const V1Rule &rule, const QString &text)
{
    V1Rule draft = rule;
    if (applyRuleJSON(draft, text)) {
        CHECK(draft.id == rule.id); // the text never renames which rule is edited
    } else {
        CHECK(draft.id == rule.id && draft.name == rule.name && draft.status == rule.status
            && draft.conditions.size() == rule.conditions.size() && draft.actions.size() == rule.actions.size());
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "FuzzRuleRows";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv); // the collator and locale want an application

    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QString text = QString::fromUtf8(bytes);
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

    pellanor::V1Datastore store { pellanor::V1Datastore::ClientProvider {} };
    std::optional<JSONValue> document = JSONValue::parse(bytes);
    if (document && document->asObject()) {
        store.loadOffline(*document);
    }
    const AutomationContext ctx { nullptr, &store, {} };
    const std::vector<RuleTableRow> rows = ruleRows(ctx);
    CHECK(rows.size() == store.rules().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CHECK(rows[i].rule.id == store.rules()[i].id);
        (void)rows[i].idNumber();
        (void)rows[i].lastRunSort();
    }
    checkOrdering(rows);
    // The search is the input's first line, as a user might type it.
    checkVisible(rows, text.left(int(text.indexOf(u'\n') < 0 ? 16 : text.indexOf(u'\n'))).left(16));
    std::size_t broken = 0;
    for (const RuleTableRow &row : rows) {
        broken += row.needsFix ? 1 : 0;
    }
    CHECK(!rulesFilterLabel(RulesFilter::problems, broken).isEmpty());

    const pellanor::V1Describer describer = ctx.describer();
    for (const V1Rule &rule : store.rules()) {
        (void)describer.summarize(rule).sentence();
        checkInspector(rule, store.snapshot(), now);
        checkApply(rule, text);
    }
    checkApply(V1Rule {}, text);
    return 0;
}
