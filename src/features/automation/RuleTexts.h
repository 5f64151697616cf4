#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QString>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"

// The rule texts the inspector and the editor's JSON mode work out without drawing, apart from their widgets.

namespace vantrelisk
{

// The name of the details row whose relative time ages with the screen's clock.
inline const QString lastRunName = QStringLiteral("Last run");

// The inspector's texts, worked out without drawing.
QString ruleConditionSymbol(const pellanor::V1Condition &condition);
// Read as a trigger in words: the change operators only (a button event is drawn as a trigger but told plainly).
bool ruleConditionReadsAsTrigger(const pellanor::V1Condition &condition);
QString ruleStatusExplanation(const std::string &status);
// The banner's headline, or none when the rule is healthy and its status a normal one.
std::optional<QString> ruleBannerText(const pellanor::V1RuleHealth &health, const std::string &status);
QString ruleRepairHelp(const pellanor::V1Rule &repaired);
QString ruleTryResult(std::size_t actionCount, int failures);
// A rule this program made: one of its own name prefixes, or created with the application key it talks with now
// (a rule made in the editor keeps the name the user typed).
bool ruleMadeHere(const pellanor::V1Rule &rule, std::string_view appKey);
// "Made by", "Rule", "Created", "Last run", "Times run" and, when links hold the rule, "Resource links".
std::vector<std::pair<QString, QString>> ruleDetailRows(
    const pellanor::V1Rule &rule, const pellanor::V1Snapshot &snapshot, const QDateTime &now);
// The rule's JSON as the bridge gave it, with every application key masked: the owner and "/api/<key>/" paths.
QString ruleRawJSON(const pellanor::V1Rule &rule);
// The tree with every string holding "/api/<key>" masked; at the top, a string "owner" member replaced whole.
pellanor::JSONValue ruleJSONKeysMasked(const pellanor::JSONValue &value, bool top);
// Takes name, conditions, actions (and status, when the text has one) from JSON text of a rule; false, changing
// nothing, for text that does not read as an object.
bool applyRuleJSON(pellanor::V1Rule &draft, const QString &text);

}
