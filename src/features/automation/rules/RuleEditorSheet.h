#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "shared/SheetDialog.h"

namespace vantrelisk
{

class AutoRuleEditor;
class AutoRuleGuidedEditor;
class ClassicSaveJob;
class RulesViewState;

using RuleSaved = std::function<void(const std::optional<std::string> &ruleID)>;

// The content of the rule editor's sheet: the editor for the state's editing request, made afresh for every
// request token. When the editor ends, the request is cleared (only if it is still the one it was opened for,
// so a late save never closes an editor opened since) and `onSaved` hears the saved id, or nothing. A save the
// editor started is heard to its end even when this sheet has gone meanwhile (Cancel while the bridge answers).
class RuleEditorSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleEditorSheet)

public:
    static constexpr QSize minimumSheetSize { 760, 560 };
    static constexpr QSize idealSheetSize { 880, 760 };

    RuleEditorSheet(const AutomationContext &ctx, RulesViewState &state, RuleSaved onSaved, QWidget *parent = nullptr);

    // Out of line: the editors' classes are only declared here.
    AutoRuleEditor *editor() const;
    AutoRuleGuidedEditor *guidedEditor() const;
    std::optional<QUuid> shownToken() const { return m_token; }

    QSize sizeHint() const override { return idealSheetSize; }
    QSize minimumSizeHint() const override { return minimumSheetSize; }

private:
    void follow();
    void closeEditor(const QUuid &token, const std::optional<std::string> &ruleID);
    void openAdvanced(const QUuid &token, const pellanor::V1Rule &rule);
    void watchSave(const QUuid &token, ClassicSaveJob *job);

    AutomationContext m_ctx;
    QPointer<RulesViewState> m_state;
    RuleSaved m_onSaved;
    std::optional<QUuid> m_token;
    QPointer<AutoRuleEditor> m_editor;
    QPointer<AutoRuleGuidedEditor> m_guided;
};

// What the Rules screen makes once: while the state holds an editing request, a window-modal sheet over `window`
// shows the editor for it; clearing the request closes the sheet, and closing the sheet clears the request. The
// context is asked afresh for each sheet, as the screen's index follows its redraws.
class RuleEditorSheetPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleEditorSheetPresenter)

public:
    RuleEditorSheetPresenter(
        QWidget *window, RulesViewState &state, std::function<AutomationContext()> context, RuleSaved onSaved);
    ~RuleEditorSheetPresenter() override;

    SheetDialog *sheet() const { return m_sheet; }
    RuleEditorSheet *content() const;

private:
    void follow();

    QPointer<QWidget> m_window;
    RulesViewState &m_state;
    std::function<AutomationContext()> m_context;
    RuleSaved m_onSaved;
    QPointer<SheetDialog> m_sheet;
};

}
