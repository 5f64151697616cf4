/*
 * Shows the rule editor that the shared RulesViewState asks for, inside a dialog over the window.
 * Control runs through the state's editing request: the presenter opens or drops the dialog when
 * it changes, and the sheet within swaps the guided and advanced editors. Callbacks carry the
 * token of the request they were made for, so a late one cannot end a newer request. Cancel comes
 * back through the editor, while a finished save is heard from its job and ends the request even
 * when the sheet is gone.
 */
#include "features/automation/rules/RuleEditorSheet.h"

#include <QVBoxLayout>

#include "features/automation/ClassicSaveJob.h"
#include "features/automation/RulesViewState.h"
#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "pellanor/core/Text.h"
#include "shared/SheetDialog.h"

using namespace Qt::StringLiterals;
using pellanor::V1Rule;

namespace vantrelisk
{

AutoRuleEditor *RuleEditorSheet::editor() const
{
    return m_editor;
}

AutoRuleGuidedEditor *RuleEditorSheet::guidedEditor() const
{
    return m_guided;
}

// The closing follow() picks up a request that was set before this sheet existed, for which no
// signal will come.
RuleEditorSheet::RuleEditorSheet(
    const AutomationContext &ctx, RulesViewState &state, RuleSaved onSaved, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_state(&state)
    , m_onSaved(std::move(onSaved))
{
    setObjectName(u"ruleEditorSheet"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&state, &RulesViewState::editingChanged, this, &RuleEditorSheet::follow);
    follow();
}

// Brings the shown editor in line with the state. It can run while one of the editors is still
// executing its own callback, which is why nothing is deleted directly.
void RuleEditorSheet::follow()
{
    std::optional<RulesEditing> editing;
    if (m_state) {
        editing = m_state->editing();
    }
    const std::optional<QUuid> token = editing ? std::optional(editing->token) : std::nullopt;
    // The same token means the same request, so a repeated signal leaves the open editor and its
    // unsaved input alone.
    if (token == m_token) {
        return;
    }
    m_token = token;
    for (QWidget *shown : { static_cast<QWidget *>(m_editor.data()), static_cast<QWidget *>(m_guided.data()) }) {
        if (shown) {
            // Deletion waits for the event loop, so the old editor is hidden now to keep it from
            // showing beside its successor.
            shown->hide();
            shown->deleteLater(); // it may be the one asking to close
        }
    }
    m_editor = nullptr;
    m_guided = nullptr;
    if (!editing) {
        return;
    }
    std::optional<V1Rule> original = editing->original();
    // The callbacks keep this copy because m_token may already belong to another request when they
    // run.
    const QUuid shown = *token;
    // A save is heard through its job (`watchSave`), which outlives this sheet; the editor reports Cancel only.
    auto onClose = [self = QPointer(this), shown](const std::optional<std::string> &ruleID) {
        if (self && !ruleID) {
            self->closeEditor(shown, std::nullopt);
        }
    };
    if (const auto *guided = std::get_if<RulesEditing::Guided>(&editing->request)) {
        m_guided = new AutoRuleGuidedEditor(m_ctx, std::move(original), guided->recipe, std::move(onClose),
            [self = QPointer(this), shown](const V1Rule &rule) {
                if (self) {
                    self->openAdvanced(shown, rule);
                }
            },
            this);
        connect(m_guided, &AutoRuleGuidedEditor::saveStarted, this,
            [this, shown](ClassicSaveJob *job) { watchSave(shown, job); });
        layout()->addWidget(m_guided);
        return;
    }
    // Any request that is not Guided must be Advanced; std::get throws if a further alternative is
    // added without a branch here.
    const auto &advanced = std::get<RulesEditing::Advanced>(editing->request);
    m_editor = new AutoRuleEditor(m_ctx, std::move(original), advanced.draft, std::move(onClose), this);
    connect(m_editor, &AutoRuleEditor::saveStarted, this, [this, shown](ClassicSaveJob *job) { watchSave(shown, job); });
    layout()->addWidget(m_editor);
}

// Goes through the state instead of creating the editor directly, which leaves follow() as the one
// place that builds and removes editors. A request that has been replaced meanwhile is left
// untouched.
void RuleEditorSheet::openAdvanced(const QUuid &token, const V1Rule &rule)
{
    // The advanced editor takes over the same stored rule, starting from what the guided one had.
    if (m_state && m_state->editing() && m_state->editing()->token == token) {
        m_state->setEditing(RulesEditing { .request = RulesEditing::Advanced {
                                               .original = m_state->editing()->original(), .draft = rule } });
    }
}

// setEditing() can run both follow() methods before it returns. They use deleteLater(), so this
// object and m_onSaved are still usable afterwards. The callback is told even if the token no
// longer matches.
void RuleEditorSheet::closeEditor(const QUuid &token, const std::optional<std::string> &ruleID)
{
    if (m_state && m_state->editing() && m_state->editing()->token == token) {
        m_state->setEditing(std::nullopt);
    }
    if (m_onSaved) {
        m_onSaved(ruleID);
    }
}

void RuleEditorSheet::watchSave(const QUuid &token, ClassicSaveJob *job)
{
    if (!m_state) {
        return;
    }
    // The stored rule is read now, for the failure title, since the request may be gone when the
    // job ends. A rule stored as Night gives "Save rule “Night”"; with no original the title is
    // "Create rule".
    const std::optional<V1Rule> original
        = m_state->editing() && m_state->editing()->token == token ? m_state->editing()->original() : std::nullopt;
    job->tellFailuresThrough(m_ctx.bridge,
        original ? u"Save rule \u201C"_s + pellanor::toQString(original->name.view()) + u"\u201D"_s : u"Create rule"_s);
    // Heard in the state's context: the state belongs to the screen, which outlives this sheet.
    connect(job, &PageJob::finished, m_state, [state = m_state, onSaved = m_onSaved, token, job = QPointer(job)] {
        if (!job || !job->isDone() || job->error()) {
            return; // the editor, if still open, shows the failure
        }
        // If the user has opened another rule while the save ran, the tokens differ and that
        // editor stays open; the saved id is still reported below.
        if (state && state->editing() && state->editing()->token == token) {
            state->setEditing(std::nullopt);
        }
        if (onSaved) {
            onSaved(job->savedID());
        }
    });
}

// The context comes as a function and is called for each dialog opened, so every sheet starts from
// the context of that moment.
RuleEditorSheetPresenter::RuleEditorSheetPresenter(
    QWidget *window, RulesViewState &state, std::function<AutomationContext()> context, RuleSaved onSaved)
    : QObject(window)
    , m_window(window)
    , m_state(state)
    , m_context(std::move(context))
    , m_onSaved(std::move(onSaved))
{
    connect(&state, &RulesViewState::editingChanged, this, &RuleEditorSheetPresenter::follow);
    follow();
}

RuleEditorSheetPresenter::~RuleEditorSheetPresenter()
{
    // The dialog is a child of the window, not of the presenter, so it would otherwise outlive the
    // presenter that its content depends on.
    delete m_sheet;
}

RuleEditorSheet *RuleEditorSheetPresenter::content() const
{
    return m_sheet ? qobject_cast<RuleEditorSheet *>(m_sheet->content()) : nullptr;
}

void RuleEditorSheetPresenter::follow()
{
    if (!m_state.editing()) {
        if (m_sheet) {
            SheetDialog *sheet = m_sheet;
            // Cleared before hiding, so that a finished signal from this dialog fails the
            // comparison in its handler and cannot end a request made since.
            m_sheet = nullptr;
            sheet->hide();
            sheet->deleteLater(); // the editor closing it may still be on the stack
        }
        return;
    }
    if (m_sheet || !m_window) {
        return; // the open sheet follows a new request itself
    }
    auto *sheet = new SheetDialog(m_window);
    sheet->setObjectName(u"ruleEditor"_s);
    sheet->setWindowTitle(u"Rule"_s);
    sheet->setContent(new RuleEditorSheet(m_context(), m_state, m_onSaved));
    sheet->setMinimumSize(RuleEditorSheet::minimumSheetSize);
    sheet->resize(RuleEditorSheet::idealSheetSize);
    // Closed by other means than the editor (the window's close button): the request ends with it.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Ending the request leads back into follow(), which then hides and releases the dialog.
        if (m_sheet == sheet) {
            m_state.setEditing(std::nullopt);
        }
    });
    // Recorded before opening, so a follow() that runs from here on finds the dialog and does not
    // make a second. open() returns at once instead of waiting for the dialog to close.
    m_sheet = sheet;
    sheet->open();
}

}
