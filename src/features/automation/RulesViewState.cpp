#include "features/automation/RulesViewState.h"

#include <algorithm>
#include <functional>
#include <set>

#include <QCryptographicHash>
#include <QHashFunctions>
#include <QSettings>

#include "features/automation/AutomationContext.h"
#include "features/automation/RuleGuidedModel.h"
#include "pellanor/core/Setting.h"
#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using pellanor::V1Rule;
using pellanor::V1RuleRecipe;

namespace vantrelisk
{

namespace
{

const pellanor::Setting<bool> groupedSetting { u"rules.grouped"_s, true };
const pellanor::Setting<bool> inspectorSetting { u"rules.inspector"_s, true };

}

QString rawValue(RulesFilter filter)
{
    switch (filter) {
    case RulesFilter::all:
        return u"All"_s;
    case RulesFilter::enabled:
        return u"Enabled"_s;
    case RulesFilter::disabled:
        return u"Disabled"_s;
    case RulesFilter::problems:
        return u"Needs Fixing"_s;
    }
    return {};
}

std::size_t qHash(const RulesMadeBy &madeBy, std::size_t seed)
{
    seed = ::qHash(int(madeBy.kind), seed);
    return madeBy.kind == RulesMadeBy::Kind::app ? ::qHash(QByteArrayView(madeBy.key), seed) : seed;
}

const std::optional<V1Rule> &RulesEditing::original() const
{
    return std::visit([](const auto &request) -> const std::optional<V1Rule> & { return request.original; }, request);
}

RulesEditing editingRequest(const V1Rule &rule)
{
    if (auto recipe = V1RuleRecipe::fromRule(rule)) {
        return { .request = RulesEditing::Guided { .original = rule, .recipe = std::move(*recipe) } };
    }
    return { .request = RulesEditing::Advanced { .original = rule, .draft = rule } };
}

RulesEditing duplicateRequest(const V1Rule &rule)
{
    const QString name
        = pellanor::firstCharacters(u"Copy of "_s + pellanor::toQString(rule.name), pellanor::V1Limits::maxNameLength);
    V1Rule copy = V1Rule::make({}, pellanor::toStdString(name), rule.status == "disabled" ? "disabled" : "enabled",
        false, rule.conditions, rule.actions);
    if (auto recipe = V1RuleRecipe::fromRule(copy)) {
        recipe->name = copy.name;
        return { .request = RulesEditing::Guided { .original = std::nullopt, .recipe = std::move(*recipe) } };
    }
    return { .request = RulesEditing::Advanced { .original = std::nullopt, .draft = std::move(copy) } };
}

RulesEditing newRuleRequest(const AutomationContext &ctx)
{
    // The first template always exists: the last two need nothing of the bridge.
    V1RuleRecipe recipe = RuleTemplate::all(ctx).front().recipe;
    return { .request = RulesEditing::Guided { .original = std::nullopt, .recipe = std::move(recipe) } };
}

std::string ownerLabel(const std::string &key, const pellanor::V1Snapshot &snapshot)
{
    if (auto name = snapshot.ownerName(key)) {
        return *name;
    }
    // A whitelist key is the app's password to the bridge: name it by a digest, never by its characters.
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(key), QCryptographicHash::Sha256).toHex();
    return "App " + digest.left(4).toStdString();
}

std::vector<std::pair<std::string, std::string>> ruleOwners(const pellanor::V1Snapshot &snapshot)
{
    std::set<std::string> keys;
    for (const V1Rule &rule : snapshot.rules) {
        if (rule.owner && !rule.isAppCreated()) {
            keys.insert(rule.owner->str());
        }
    }
    std::vector<std::pair<std::string, std::string>> owners;
    for (const std::string &key : keys) {
        owners.emplace_back(key, ownerLabel(key, snapshot));
    }
    std::ranges::stable_sort(
        owners, std::less<> {}, [](const auto &owner) -> const std::string & { return owner.second; });
    return owners;
}

RulesViewState::RulesViewState(QSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void RulesViewState::setSelection(std::optional<std::string> ruleID)
{
    if (ruleID != m_selection) {
        m_selection = std::move(ruleID);
        emit selectionChanged();
    }
}

void RulesViewState::setSearch(const QString &search)
{
    if (search != m_search) {
        m_search = search;
        emit searchChanged();
    }
}

void RulesViewState::setFilter(RulesFilter filter)
{
    if (filter != m_filter) {
        m_filter = filter;
        emit filterChanged();
    }
}

void RulesViewState::setMadeBy(RulesMadeBy madeBy)
{
    if (!(madeBy == m_madeBy)) {
        m_madeBy = std::move(madeBy);
        emit madeByChanged();
    }
}

bool RulesViewState::grouped() const
{
    return groupedSetting.read(m_settings);
}

void RulesViewState::setGrouped(bool grouped)
{
    if (grouped != this->grouped()) {
        groupedSetting.write(m_settings, grouped);
        emit groupedChanged();
    }
}

bool RulesViewState::showInspector() const
{
    return inspectorSetting.read(m_settings);
}

void RulesViewState::setShowInspector(bool show)
{
    if (show != showInspector()) {
        inspectorSetting.write(m_settings, show);
        emit showInspectorChanged();
    }
}

void RulesViewState::setEditing(std::optional<RulesEditing> editing)
{
    const bool same = editing.has_value() == m_editing.has_value() && (!editing || *editing == *m_editing);
    m_editing = std::move(editing);
    if (!same) {
        emit editingChanged();
    }
}

void RulesViewState::setConfirmDelete(std::optional<V1Rule> rule)
{
    if (rule != m_confirmDelete) {
        m_confirmDelete = std::move(rule);
        emit confirmDeleteChanged();
    }
}

void RulesViewState::setActionError(std::optional<QString> error)
{
    m_actionError = std::move(error);
    emit actionErrorChanged(); // the same text again is a new failure to tell
}

}
