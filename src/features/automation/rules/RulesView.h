#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/automation/RulesViewState.h"
#include "features/automation/rules/RuleRows.h"
#include "pellanor/v1/V1IDIndex.h"
#include "shell/ScreenContext.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace pellanor
{
class ConnectionWatcher;
class V1Datastore;
}

namespace vantrelisk
{

class AutoLoadFailure;

class RuleEditorSheetPresenter;
class RuleInspector;
class RulesFilterBar;
class RulesTable;
class V1WriteQueue;
class SidePanel;
class V1LiveRefresh;

// The texts of the delete question.
QString ruleDeleteTitle(const pellanor::V1Rule &rule);
QString ruleDeleteMessage(const pellanor::V1Rule &rule, const pellanor::V1Snapshot &snapshot, std::string_view appKey);
// The "New Rule" button's tooltip, and whether it can start one.
QString newRuleHelp(std::size_t ruleCount);
bool canStartNewRule(std::size_t ruleCount);

// The Rules section: the bridge's classic rules, grouped by what sets them off, with search and filters, the
// inspector of the selected rule beside them, and the editor sheet, delete question and error alert. Rows are made
// again when the classic state or the id index changes; search, filters and sort run on the kept rows.
class RulesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RulesView)

public:
    static constexpr int inspectorWidth = 340;

    explicit RulesView(const ScreenContext &context, QWidget *parent = nullptr);
    ~RulesView() override;

    AutomationContext ctx() const;
    RulesViewState &state() const { return *m_state; }
    const std::vector<RuleTableRow> &rows() const { return m_rows; }
    std::vector<const RuleTableRow *> shown() const;
    const RuleSortOrder &sortOrder() const { return m_sortOrder; }
    void setSortOrder(RuleSortOrder order);

    // What the table, the inspector and the menus ask; each write goes through the rule's queue.
    void toggle(const pellanor::V1Rule &rule, bool enabled);
    void repair(const pellanor::V1Rule &rule, std::optional<pellanor::V1Rule> repaired);
    void remove(const pellanor::V1Rule &rule);
    void openEditor(const std::string &ruleID);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *newRuleButton() const { return m_newRule; }
    QToolButton *inspectorButton() const { return m_inspectorButton; }
    RulesFilterBar *filterBar() const { return m_filterBar; }
    RulesTable *table() const { return m_table; }
    RuleInspector *inspector() const { return m_inspector; }
    SidePanel *sidePanel() const { return m_side; }
    QStackedWidget *pages() const { return m_pages; }
    QStackedWidget *listContent() const { return m_listContent; }
    AutoLoadFailure *loadFailure() const { return m_error; }
    QDialog *editorSheet() const;
    RuleEditorSheetPresenter *editorPresenter() const { return m_editor; }
    QMessageBox *deleteQuestion() const { return m_deleteQuestion; }
    QMessageBox *errorAlert() const { return m_errorAlert; }
    V1LiveRefresh *liveRefresh() const { return m_live; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeToolRow();
    void remakeIndex();
    void remakeRows();
    void refreshShown();
    void refreshInspector(bool force = false);
    void refreshChrome();
    void showMenu(const std::string &ruleID, const QPoint &globalPosition);
    void showDeleteQuestion();
    void showActionError();

    ScreenContext m_context;
    pellanor::V1Datastore &m_store;
    RulesViewState *m_state;
    QPointer<V1WriteQueue> m_writes;
    V1LiveRefresh *m_live;
    pellanor::ConnectionWatcher *m_watcher;
    pellanor::V1IDIndex m_index;
    std::vector<RuleTableRow> m_rows;
    RuleSortOrder m_sortOrder { RuleSortKey { .column = RuleColumn::id, .ascending = true } };

    QLineEdit *m_search = nullptr;
    QToolButton *m_newRule = nullptr;
    QToolButton *m_inspectorButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    SidePanel *m_side = nullptr;
    RulesFilterBar *m_filterBar = nullptr;
    AutoLoadFailure *m_error = nullptr;
    QWidget *m_errorDivider = nullptr;
    QStackedWidget *m_listContent = nullptr;
    RulesTable *m_table = nullptr;
    QStackedWidget *m_panel = nullptr;
    RuleInspector *m_inspector = nullptr;
    RuleEditorSheetPresenter *m_editor = nullptr;
    QPointer<QMessageBox> m_deleteQuestion;
    QPointer<QMessageBox> m_errorAlert;
};

}
