#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "features/automation/RulesViewState.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"

namespace vantrelisk
{

struct AutomationContext;

// What a rule listens to, as a section of the grouped rules list: key, title, symbol and place among sections.
struct RuleGroupInfo
{
    std::string key;
    QString title;
    QString symbol;
    int order = 0;
    bool operator==(const RuleGroupInfo &) const = default;
};

namespace RuleGroup
{
RuleGroupInfo describe(const pellanor::V1RuleSource &source, const AutomationContext &ctx);
// The short text of what sets the rule off. `describer` names a switch's buttons.
QString title(const pellanor::V1Rule &rule, const AutomationContext &ctx, const pellanor::V1Describer &describer,
    const pellanor::V1RuleSummary &summary);
}

// One row of the rules table, made from a rule and the bridge's classic state as they are now.
struct RuleTableRow
{
    pellanor::V1Rule rule;
    std::string groupKey;
    QString trigger;
    QString triggerSymbol;
    int groupOrder = 0;
    QString event;
    pellanor::V1Phrases does;
    QString doesText;
    QString onlyIf;
    QString madeBy;
    std::optional<QDateTime> lastRun;
    bool needsFix = false;

    static RuleTableRow make(
        const pellanor::V1Rule &rule, const AutomationContext &ctx, const pellanor::V1Describer &describer);

    std::int64_t idNumber() const;
    int statusOrder() const; // broken first, then enabled, then the rest
    double lastRunSort() const; // seconds since 1970, 0 when never
};

// One row per rule of the store's snapshot, in snapshot order, from one describer.
std::vector<RuleTableRow> ruleRows(const AutomationContext &ctx);

// A rule id read as a whole number, an optional sign first; 0 for anything else or beyond 64 bits.
std::int64_t ruleIDNumber(std::string_view id);

// The sortable columns of the rules table, in their default order.
enum class RuleColumn
{
    status,
    when,
    trigger,
    does,
    onlyIf,
    madeBy,
    lastRun,
    runs,
    name,
    id
};
inline constexpr int ruleColumnCount = 10;
QString ruleColumnTitle(RuleColumn column);
QString ruleColumnID(RuleColumn column); // the key its width and place are kept under

struct RuleSortKey
{
    RuleColumn column = RuleColumn::id;
    bool ascending = true;
    bool operator==(const RuleSortKey &) const = default;
};
using RuleSortOrder = std::vector<RuleSortKey>; // each key decides only ties of the ones before it

// A click on a column's header: that column first, then the earlier keys of other columns.
RuleSortOrder ruleSortClicked(const RuleSortOrder &order, RuleSortKey clicked);
// Negative, zero or positive, as `a` sorts before, with or after `b` under one column.
int compareRuleRows(const RuleTableRow &a, const RuleTableRow &b, RuleColumn column);

// The search text without surrounding blanks; line breaks are kept.
QString trimmedSearch(const QString &search);
bool ruleRowPasses(const RuleTableRow &row, RulesFilter filter, const RulesMadeBy &madeBy, const QString &trimmed);
// The rows that pass the filters and the search, sorted stably by `order`.
std::vector<const RuleTableRow *> visibleRuleRows(const std::vector<RuleTableRow> &rows, RulesFilter filter,
    const RulesMadeBy &madeBy, const QString &search, const RuleSortOrder &order);

struct RuleRowGroup
{
    std::string id;
    QString title;
    QString symbol;
    int order = 0;
    std::vector<const RuleTableRow *> rows;
};
// Sections of the grouped table, rows in their given order: by order, then lower-cased title, then key.
std::vector<RuleRowGroup> ruleRowGroups(const std::vector<const RuleTableRow *> &rows);

// "Needs Fixing (3)" while something is broken, else the filter's own name.
QString rulesFilterLabel(RulesFilter filter, std::size_t broken);

}
