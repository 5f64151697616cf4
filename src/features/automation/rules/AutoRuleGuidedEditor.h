#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class AutoIssuesList;
class BusyIndicator;
class ClassicSaveJob;
class AutoPhraseText;

// Writes one classic rule as three cards over a recipe: what sets it off ("When"), optional checks ("Only if")
// and its steps ("Do"). While the user has not typed a name the rule carries one made from its trigger. "Try It"
// sends the steps once; nothing else reaches the bridge before Save. Ends through `onClose` (the saved id, or
// nothing after Cancel) or hands its rule to the advanced editor through `onAdvanced`.
class AutoRuleGuidedEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoRuleGuidedEditor)

public:
    using OnClose = std::function<void(const std::optional<std::string> &ruleID)>;
    using OnAdvanced = std::function<void(const pellanor::V1Rule &rule)>;

    AutoRuleGuidedEditor(const AutomationContext &ctx, std::optional<pellanor::V1Rule> original,
        pellanor::V1RuleRecipe recipe, OnClose onClose, OnAdvanced onAdvanced, QWidget *parent = nullptr);

    bool isNew() const { return !m_original; }
    const pellanor::V1RuleRecipe &recipe() const { return m_recipe; }
    // Every change of the recipe goes through here: the proposed name follows, the cards and summary redraw.
    void setRecipe(pellanor::V1RuleRecipe recipe);
    bool nameTouched() const { return m_nameTouched; }
    pellanor::V1Rule currentRule() const;
    void chooseTemplate(std::size_t index);

    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &tryResult() const { return m_tryResult; }
    void save();
    ~AutoRuleGuidedEditor() override;
    QCoro::Task<> tryIt();
    void cancel();

    QLineEdit *nameField() const { return m_name; }
    QLabel *heading() const { return m_heading; }
    QWidget *templateStrip() const { return m_templates; }
    std::vector<QToolButton *> templateCards() const;
    QLabel *ownershipWarning() const { return m_ownership; }
    QWidget *whenCard() const { return m_when; }
    QWidget *ifCard() const { return m_if; }
    QWidget *doCard() const { return m_do; }
    QToolButton *addCheckButton() const { return m_addCheck; }
    QToolButton *addStepButton() const { return m_addStep; }
    QLabel *checksNote() const { return m_checksNote; }
    QLabel *checksHint() const { return m_checksHint; }
    AutoPhraseText *summary() const { return m_summary; }
    AutoIssuesList *issuesList() const { return m_issues; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *advancedButton() const { return m_advanced; }
    QPushButton *tryButton() const { return m_try; }
    QLabel *tryResultLabel() const { return m_tryText; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

signals:
    void saveStarted(vantrelisk::ClassicSaveJob *job);

private:
    QWidget *makeHeader();
    QWidget *makeTemplateStrip(QWidget *parent);
    QWidget *makeFooter();
    void followName();
    // Rebuilds the rows of the three cards from the recipe; rows are addressed by position.
    void rebuildCards();
    void rebuildWhen();
    void rebuildIf();
    void rebuildDo();
    QWidget *checkRow(std::size_t index, const pellanor::V1RuleRecipe::Check &check, QWidget *parent);
    QWidget *stepRow(std::size_t index, const pellanor::V1RuleRecipe::Step &step, QWidget *parent);
    // Redraws what follows the recipe without touching the cards (a slider being dragged keeps its row).
    void showDerived();
    // Each control of a row changes the value as it stands when the control acts (a row may outlive edits made by
    // its own slider or stepper), found by the row's position; `rebuild` false keeps the rows in place.
    void editTrigger(const std::function<void(pellanor::V1RuleRecipe::Trigger &)> &change, bool rebuild = true);
    void editCheck(std::size_t index, const std::function<void(pellanor::V1RuleRecipe::Check &)> &change);
    void editStep(
        std::size_t index, const std::function<void(pellanor::V1RuleRecipe::Step &)> &change, bool rebuild = true);
    void applyEdit(pellanor::V1RuleRecipe next, bool rebuild);

    AutomationContext m_ctx;
    std::optional<pellanor::V1Rule> m_original;
    OnClose m_onClose;
    QPointer<ClassicSaveJob> m_job;
    OnAdvanced m_onAdvanced;
    pellanor::V1RuleRecipe m_recipe;
    bool m_nameTouched = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<QString> m_tryResult;

    QLineEdit *m_name = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_templates = nullptr;
    QLabel *m_ownership = nullptr;
    QWidget *m_when = nullptr;
    QWidget *m_if = nullptr;
    QWidget *m_do = nullptr;
    QVBoxLayout *m_whenRows = nullptr;
    QVBoxLayout *m_ifRows = nullptr;
    QVBoxLayout *m_doRows = nullptr;
    QToolButton *m_addCheck = nullptr;
    QToolButton *m_addStep = nullptr;
    QLabel *m_checksNote = nullptr;
    QLabel *m_checksHint = nullptr;
    AutoPhraseText *m_summary = nullptr;
    AutoIssuesList *m_issues = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_advanced = nullptr;
    QPushButton *m_try = nullptr;
    QLabel *m_tryText = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    BusyIndicator *m_savingSpinner = nullptr; // in the save button, in place of its label while saving
};

}
