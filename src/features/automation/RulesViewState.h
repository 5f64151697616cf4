#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QObject>
#include <QString>
#include <QUuid>

#include "pellanor/core/Hashing.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "pellanor/v1/V1Snapshot.h"

class QSettings;

namespace vantrelisk
{

struct AutomationContext;

// The status filter of the rules list.
enum class RulesFilter
{
    all,
    enabled,
    disabled,
    problems
};
inline constexpr std::array<RulesFilter, 4> allRulesFilters { RulesFilter::all, RulesFilter::enabled,
    RulesFilter::disabled, RulesFilter::problems };
QString rawValue(RulesFilter filter); // also its label

// Which maker's rules the list shows: any, this program's, or one other app's (by its owner key).
struct RulesMadeBy
{
    enum class Kind
    {
        any,
        vantrelisk,
        app
    };
    Kind kind = Kind::any;
    std::string key; // only for `app`

    static RulesMadeBy app(std::string key) { return { Kind::app, std::move(key) }; }
    bool operator==(const RulesMadeBy &that) const
    {
        return kind == that.kind && (kind != Kind::app || key == that.key);
    }
    auto hashedFields() const { return std::tuple(kind, kind == Kind::app ? key : std::string()); }
};
std::size_t qHash(const RulesMadeBy &madeBy, std::size_t seed = 0);

// A request to open the rule editor. Every request has its own token, and two requests are the same exactly when
// their tokens are.
struct RulesEditing
{
    struct Guided
    {
        std::optional<pellanor::V1Rule> original; // none for a new rule
        pellanor::V1RuleRecipe recipe;
    };
    struct Advanced
    {
        std::optional<pellanor::V1Rule> original;
        pellanor::V1Rule draft;
    };
    std::variant<Guided, Advanced> request;
    QUuid token = QUuid::createUuid();

    const std::optional<pellanor::V1Rule> &original() const;
    bool isGuided() const { return std::holds_alternative<Guided>(request); }
    bool operator==(const RulesEditing &that) const { return token == that.token; }
};

// Opening a rule: the guided editor when the rule reads as a recipe, else the advanced one on the rule itself.
RulesEditing editingRequest(const pellanor::V1Rule &rule);
// A new rule copying one: "Copy of " and its name cut to the name limit, disabled only when it is, and nothing of
// its id, owner, times or runs.
RulesEditing duplicateRequest(const pellanor::V1Rule &rule);
// A new rule in the guided editor, from the first of the bridge's rule templates.
RulesEditing newRuleRequest(const AutomationContext &ctx);

// The makers of the bridge's rules other than this program: (owner key, label), by label. A key the whitelist
// does not name is labelled "App " and four hex digits of its SHA-256, so the key itself is never shown.
std::vector<std::pair<std::string, std::string>> ruleOwners(const pellanor::V1Snapshot &snapshot);
std::string ownerLabel(const std::string &key, const pellanor::V1Snapshot &snapshot);

// The view state of the Rules screen and the requests it makes. "rules.grouped" and "rules.inspector" live in
// the settings (shared by every window, default on); the rest starts afresh with the screen. Main thread.
class RulesViewState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RulesViewState)

public:
    explicit RulesViewState(QSettings &settings, QObject *parent = nullptr);

    const std::optional<std::string> &selection() const { return m_selection; }
    void setSelection(std::optional<std::string> ruleID);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    RulesFilter filter() const { return m_filter; }
    void setFilter(RulesFilter filter);
    const RulesMadeBy &madeBy() const { return m_madeBy; }
    void setMadeBy(RulesMadeBy madeBy);
    bool grouped() const;
    void setGrouped(bool grouped);
    bool showInspector() const;
    void setShowInspector(bool show);

    const std::optional<RulesEditing> &editing() const { return m_editing; }
    void setEditing(std::optional<RulesEditing> editing);
    void newRule(const AutomationContext &ctx) { setEditing(newRuleRequest(ctx)); }
    void edit(const pellanor::V1Rule &rule) { setEditing(editingRequest(rule)); }
    void duplicate(const pellanor::V1Rule &rule) { setEditing(duplicateRequest(rule)); }

    const std::optional<pellanor::V1Rule> &confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(std::optional<pellanor::V1Rule> rule);
    const std::optional<QString> &actionError() const { return m_actionError; }
    void setActionError(std::optional<QString> error); // a later failure replaces the shown one

signals:
    void selectionChanged();
    void searchChanged();
    void filterChanged();
    void madeByChanged();
    void groupedChanged();
    void showInspectorChanged();
    void editingChanged();
    void confirmDeleteChanged();
    void actionErrorChanged();

private:
    QSettings &m_settings;
    std::optional<std::string> m_selection;
    QString m_search;
    RulesFilter m_filter = RulesFilter::all;
    RulesMadeBy m_madeBy;
    std::optional<RulesEditing> m_editing;
    std::optional<pellanor::V1Rule> m_confirmDelete;
    std::optional<QString> m_actionError;
};

}
