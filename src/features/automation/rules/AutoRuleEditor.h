#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/automation/AutomationContext.h"
#include "features/automation/RuleTexts.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Snapshot.h"
#include "pellanor/v1/V1Validation.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class AutoIssuesList;
class ClassicSaveJob;
class AutoJSONEditor;
class AutoPhraseText;
class AutoSegmented;
class HueSwitch;
class V1ActionEditor;
class V1ConditionEditor;

// "12/32": the name's characters as the bridge counts them, against its limit.
QString ruleNameCounterText(const std::string &name);
bool ruleNameIsTooLong(const std::string &name);
// "all must be true · 3/8".
QString ruleCountText(const QString &lead, std::size_t count, int limit);
// Said when a stored rule is not one this program made: whose it is, by the stored rule's owner.
std::optional<QString> ruleOwnershipWarning(
    const std::optional<pellanor::V1Rule> &original, const pellanor::V1Snapshot &snapshot, std::string_view appKey);
// Swaps the action with its neighbour `offset` places away; false, changing nothing, past either end.
bool moveRuleAction(pellanor::V1Rule &draft, std::size_t index, int offset);
// What the editor shows and blocks on: the validator's findings for the draft against the store's rules.
std::vector<pellanor::V1Issue> ruleDraftIssues(
    const pellanor::V1Rule &draft, const pellanor::V1Snapshot &snapshot, bool isNew);

// The advanced editor of one classic rule: name, status, conditions and actions, as a builder or as JSON, with a
// preview in words and the validator's findings. Nothing reaches the bridge before Save. It reports its end
// through `onClose`: the saved rule's id, or nothing after Cancel; what follows is the opener's. The save itself
// runs as a job under the store (`saveStarted`), so it ends as asked when the editor goes first.
class AutoRuleEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoRuleEditor)

public:
    using OnClose = std::function<void(const std::optional<std::string> &ruleID)>;

    AutoRuleEditor(const AutomationContext &ctx, std::optional<pellanor::V1Rule> original, pellanor::V1Rule draft,
        OnClose onClose, QWidget *parent = nullptr);

    const pellanor::V1Rule &draft() const { return m_draft; }
    bool isNew() const { return !m_original; }
    bool isJSONMode() const { return m_jsonMode; }
    void setJSONMode(bool json);
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    void save();
    void cancel();
    ~AutoRuleEditor() override;

signals:
    void saveStarted(vantrelisk::ClassicSaveJob *job);

public:

    QLineEdit *nameField() const { return m_name; }
    QLabel *nameCounter() const { return m_counter; }
    HueSwitch *enabledSwitch() const { return m_enabled; }
    AutoSegmented *modePicker() const { return m_mode; }
    QLabel *ownershipWarning() const { return m_ownership; }
    AutoPhraseText *preview() const { return m_preview; }
    QLabel *conditionCount() const { return m_conditionCount; }
    QLabel *actionCount() const { return m_actionCount; }
    QToolButton *addConditionButton() const { return m_addCondition; }
    QToolButton *addActionButton() const { return m_addAction; }
    std::vector<V1ConditionEditor *> conditionEditors() const;
    std::vector<V1ActionEditor *> actionEditors() const;
    QToolButton *moveUpButton(std::size_t index) const;
    QToolButton *moveDownButton(std::size_t index) const;
    QToolButton *removeActionButton(std::size_t index) const;
    AutoJSONEditor *jsonEditor() const { return m_json; }
    AutoIssuesList *issuesList() const { return m_issues; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct ActionRow
    {
        std::uint64_t id = 0;
        QWidget *box = nullptr;
        QLabel *position = nullptr;
        AutoPhraseText *phrase = nullptr;
        QToolButton *up = nullptr;
        QToolButton *down = nullptr;
        QToolButton *remove = nullptr;
        V1ActionEditor *editor = nullptr;
    };

    QWidget *makeHeader();
    QWidget *makeBuilder();
    QWidget *makeJSONView();
    QWidget *makeFooter();
    void fillAddMenus();
    // Brings every view in line with the draft; `source` keeps the value the user is editing in it.
    void draftChanged(QWidget *source = nullptr);
    void syncConditions(QWidget *source);
    void syncActions(QWidget *source);
    void showIssues();
    void setSaving(bool saving);
    void removeCondition(std::uint64_t id);
    void removeAction(std::uint64_t id);
    std::size_t actionIndex(std::uint64_t id) const;

    AutomationContext m_ctx;
    std::optional<pellanor::V1Rule> m_original;
    pellanor::V1Rule m_draft;
    OnClose m_onClose;
    QPointer<ClassicSaveJob> m_job;
    bool m_jsonMode = false;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLineEdit *m_name = nullptr;
    QLabel *m_counter = nullptr;
    HueSwitch *m_enabled = nullptr;
    AutoSegmented *m_mode = nullptr;
    QLabel *m_ownership = nullptr;
    AutoPhraseText *m_preview = nullptr;
    QWidget *m_builder = nullptr;
    QWidget *m_jsonCard = nullptr;
    QLabel *m_conditionCount = nullptr;
    QLabel *m_actionCount = nullptr;
    QToolButton *m_addCondition = nullptr;
    QToolButton *m_addAction = nullptr;
    QVBoxLayout *m_conditionList = nullptr;
    QVBoxLayout *m_actionList = nullptr;
    QLabel *m_noConditions = nullptr;
    QLabel *m_noActions = nullptr;
    std::map<std::uint64_t, V1ConditionEditor *> m_conditionEditors;
    std::vector<std::uint64_t> m_conditionOrder;
    std::vector<ActionRow> m_actionRows;
    AutoJSONEditor *m_json = nullptr;
    AutoIssuesList *m_issues = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

}
