#include "features/automation/RuleTexts.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include "features/automation/RulesViewState.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1Time.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Condition;
using pellanor::V1Operator;
using pellanor::V1Rule;

namespace vantrelisk
{

namespace
{

const QString inspectorDash = u"\u2014"_s;

QString countedWords(std::size_t count, const QString &word)
{
    return QString::number(qulonglong(count)) + u' ' + word + (count == 1 ? QString() : u"s"_s);
}

}

pellanor::JSONValue ruleJSONKeysMasked(const pellanor::JSONValue &value, bool top)
{
    if (const std::string *text = value.asString()) {
        return text->find("/api/") == std::string::npos ? value
                                                       : pellanor::JSONValue(
                                                             pellanor::V1Describer::shownAddress(*text));
    }
    if (const pellanor::JSONArray *items = value.asArray()) {
        pellanor::JSONArray copy;
        for (const pellanor::JSONValue &item : *items) {
            copy.push_back(ruleJSONKeysMasked(item, false));
        }
        return copy;
    }
    if (const pellanor::JSONObject *members = value.asObject()) {
        pellanor::JSONValue copy = pellanor::JSONObject {};
        for (const auto &[key, member] : *members) {
            const bool isOwner = top && key.view() == "owner" && member.asString();
            copy.set(key.view(), isOwner ? pellanor::JSONValue("<key>") : ruleJSONKeysMasked(member, false));
        }
        return copy;
    }
    return value;
}

QString ruleConditionSymbol(const V1Condition &condition)
{
    const pellanor::V1Address address = condition.parsedAddress();
    if (address.kind == pellanor::V1ResourceKind::config) {
        return u"clock"_s;
    }
    const std::string leaf = address.leaf();
    if (leaf == "buttonevent") {
        return u"button.programmable"_s;
    }
    if (leaf == "presence") {
        return u"figure.walk.motion"_s;
    }
    if (leaf == "dark" || leaf == "daylight" || leaf == "lightlevel") {
        return u"sun.max"_s;
    }
    if (leaf == "temperature") {
        return u"thermometer.medium"_s;
    }
    if (leaf == "status" || leaf == "flag") {
        return u"switch.2"_s;
    }
    if (leaf == "any_on" || leaf == "all_on" || leaf == "on") {
        return u"lightbulb"_s;
    }
    if (leaf == "lastupdated") {
        return condition.op() == V1Operator::dx ? u"waveform.path"_s : u"timer"_s;
    }
    return u"circle.dotted"_s;
}

bool ruleConditionReadsAsTrigger(const V1Condition &condition)
{
    const V1Operator op = condition.op();
    return op == V1Operator::dx || op == V1Operator::ddx || op == V1Operator::stable || op == V1Operator::notStable;
}

QString ruleStatusExplanation(const std::string &status)
{
    if (status == "resourcedeleted") {
        return u"A sensor, group or scene this rule references was deleted, so the bridge no longer runs it."_s;
    }
    if (status == "loopdetected") {
        return u"The bridge stopped this rule because it triggered itself in a loop."_s;
    }
    return u"The bridge reports status \u201C"_s + toQString(status) + u"\u201D."_s;
}

std::optional<QString> ruleBannerText(const pellanor::V1RuleHealth &health, const std::string &status)
{
    if (!health.isHealthy()) {
        return health.triggerBroken ? u"What sets this rule off has been removed, so it can never run."_s
                                    : u"Part of this rule refers to something that's been removed."_s;
    }
    if (status != "enabled" && status != "disabled") {
        return ruleStatusExplanation(status);
    }
    return std::nullopt;
}

QString ruleRepairHelp(const V1Rule &repaired)
{
    return u"Keeps the rest of the rule: "_s + countedWords(repaired.conditions.size(), u"condition"_s) + u" and "_s
        + countedWords(repaired.actions.size(), u"action"_s);
}

QString ruleTryResult(std::size_t actionCount, int failures)
{
    if (failures == 0) {
        return u"Ran "_s + countedWords(actionCount, u"action"_s);
    }
    return QString::number(failures) + u" failed"_s;
}

bool ruleMadeHere(const V1Rule &rule, std::string_view appKey)
{
    return rule.isAppCreated() || (!appKey.empty() && rule.owner && rule.owner->str() == appKey);
}

std::vector<std::pair<QString, QString>> ruleDetailRows(
    const V1Rule &rule, const pellanor::V1Snapshot &snapshot, const QDateTime &now)
{
    std::vector<std::pair<QString, QString>> rows;
    QString madeBy = inspectorDash;
    if (rule.isAppCreated()) {
        madeBy = u"Vantrelisk"_s;
    } else if (rule.owner) {
        // An unknown owner's key is the app's password to the bridge: its label never shows the key itself.
        madeBy = toQString(ownerLabel(rule.owner->str(), snapshot));
    }
    rows.emplace_back(u"Made by"_s, madeBy);
    rows.emplace_back(u"Rule"_s,
        toQString(rule.id) + u" \u00B7 "_s + QString::number(rule.conditions.size()) + u'/'
            + QString::number(pellanor::V1Limits::maxConditions) + u" conditions \u00B7 "_s
            + QString::number(rule.actions.size()) + u'/' + QString::number(pellanor::V1Limits::maxActions)
            + u" actions"_s);
    const QLocale locale;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto created = rule.created ? pellanor::V1Time::parseUTC(rule.created->view()) : std::nullopt;
    rows.emplace_back(u"Created"_s,
        created ? DateFormat::abbreviatedDateTime(*created, zone, locale) : inspectorDash);
    const auto lastRun = rule.lastTriggered ? pellanor::V1Time::parseUTC(rule.lastTriggered->view()) : std::nullopt;
    rows.emplace_back(lastRunName,
        lastRun ? DateFormat::skeleton(*lastRun, u"yMMMd"_s, zone, locale) + u", "_s
                + DateFormat::skeleton(*lastRun, u"jms"_s, zone, locale) + u" ("_s
                + SysFormat::relative(lastRun, now, SysFormat::Relative::wide) + u')'
                : u"Never"_s);
    rows.emplace_back(u"Times run"_s, QString::number(rule.timesTriggered));
    QStringList links;
    for (const pellanor::V1ResourceLink &link : snapshot.links("/rules/" + rule.id)) {
        const auto owner = snapshot.ownerName(link.owner);
        links.append(toQString(link.name) + u" ("_s + (owner ? toQString(*owner) : u"?"_s) + u')');
    }
    if (!links.isEmpty()) {
        rows.emplace_back(u"Resource links"_s, links.join(u", "_s));
    }
    return rows;
}

QString ruleRawJSON(const V1Rule &rule)
{
    return toQString(ruleJSONKeysMasked(rule.raw, true).prettyString());
}

bool applyRuleJSON(V1Rule &draft, const QString &text)
{
    auto value = pellanor::JSONValue::parse(pellanor::toStdString(text));
    if (!value) {
        return false;
    }
    const bool hasStatus = value->find("status") != nullptr;
    auto read = V1Rule::fromJSON(draft.id, std::move(*value));
    if (!read) {
        return false;
    }
    draft.name = read->name;
    draft.conditions = std::move(read->conditions);
    draft.actions = std::move(read->actions);
    if (hasStatus) {
        draft.status = read->status;
    }
    return true;
}

}
