#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/schedules/ScheduleRows.h"
#include "pellanor/v1/V1IDIndex.h"
#include "shared/SheetDialog.h"
#include "shell/ScreenContext.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace pellanor
{
class V1Datastore;
}

namespace vantrelisk
{

class AutoLoadFailure;
class AutoScheduleEditor;
class V1WriteQueue;
class BusyIndicator;
class ScheduleInspector;
class ScheduleTable;
class SidePanel;

// The texts and rules of the Schedules screen, apart from its widgets.
namespace SchedulesScreen
{
QString subtitle(std::size_t count); // "12 of 100 used"; empty without schedules
bool canCreate(std::size_t count);
QString newHelp(std::size_t count);
QString noMatchMessage(const QString &search); // the search as typed
QString deleteTitle(const pellanor::V1Schedule &schedule);
// A draft of a copy: no id, "Copy of " and the name within the bridge's 32 characters, and this application's key
// in the command's address, as a schedule's command runs under the key in its address.
pellanor::V1Schedule duplicate(pellanor::V1Schedule schedule, const std::string &appKey);
}

// What the editor sheet shows: a new draft or a stored schedule. Each request has its own token, so a save that
// ends after its sheet was closed never closes one opened since.
struct ScheduleEditingRequest
{
    std::optional<pellanor::V1Schedule> original;
    pellanor::V1Schedule draft;
    QUuid token = QUuid::createUuid();

    QString identity() const; // "new-<name>-<localtime>" or "edit-<id>"
};

// The Schedules section: the bridge's classic schedules with their next runs, search, the inspector of the selected
// one, templates, the editor sheet, the delete question and the error alert. It follows only its classic store.
class SchedulesView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SchedulesView)

public:
    static constexpr int inspectorWidth = 340;

    // One-off times and next runs are read on the bridge's clock: in `zone` when one is given, else in the zone the
    // bridge reports.
    explicit SchedulesView(
        const ScreenContext &context, std::optional<QTimeZone> zone = std::nullopt, QWidget *parent = nullptr);
    ~SchedulesView() override;

    AutoLoadFailure *loadFailure() const { return m_loadFailure; }
    QTimeZone zone() const; // the bridge's local times are read and written in it

    AutomationContext ctx() const;
    const std::vector<ScheduleTableRow> &rows() const { return m_rows; }
    std::vector<ScheduleTableRow> shown() const;
    const std::optional<std::string> &selection() const { return m_selection; }
    void setSelection(const std::optional<std::string> &id);
    const std::vector<ScheduleSort> &sortOrder() const { return m_sortOrder; }
    void setSortOrder(std::vector<ScheduleSort> order);
    void setSearch(const QString &text);
    bool showsInspector() const;
    void setShowInspector(bool show);
    const std::optional<ScheduleEditingRequest> &editing() const { return m_editing; }

    // The screen's actions, as the table, the inspector, the menu and the templates ask them.
    void edit(const std::string &id);
    void duplicate(const std::string &id);
    void create(const pellanor::V1Schedule &draft);
    void toggle(const std::string &id, bool enabled);
    void askToDelete(const std::string &id);
    void remove(const std::string &id);

    QLabel *subtitleLabel() const { return m_subtitle; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *newButton() const { return m_new; }
    QToolButton *inspectorButton() const { return m_inspectorButton; }
    QStackedWidget *pages() const { return m_pages; }
    QStackedWidget *listContent() const { return m_listContent; }
    QWidget *emptyPage() const { return m_emptyPage; }
    ScheduleTable *table() const { return m_table; }
    ScheduleInspector *inspector() const { return m_inspector; }
    SidePanel *sidePanel() const { return m_side; }
    SheetDialog *editorSheet() const { return m_sheet; }
    AutoScheduleEditor *editor() const;
    QMessageBox *deleteQuestion() const { return m_deleteQuestion; }
    QMessageBox *errorAlert() const { return m_errorAlert; }
    QLabel *noMatchLabel() const { return m_noMatch; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeToolRow();
    QWidget *makeEmptyPage();
    void fillEmptyPage();
    void fillTemplates();
    void remakeRows();
    void followClock();
    void refreshShown();
    void refreshInspector();
    void showMenu(const std::string &id, const QPoint &globalPosition);
    void openEditor(std::optional<pellanor::V1Schedule> original, pellanor::V1Schedule draft);
    void closeEditor(const QUuid &token);
    void showActionError(const QString &text);
    QDateTime now() const;

    ScreenContext m_context;
    pellanor::V1Datastore &m_store;
    QPointer<V1WriteQueue> m_writes; // switches and deletes, which finish and tell their failure after the page goes
    std::optional<QTimeZone> m_zone;
    pellanor::V1IDIndex m_index;
    std::vector<ScheduleTableRow> m_rows;
    std::vector<ScheduleSort> m_sortOrder { ScheduleSort {} };
    std::optional<std::string> m_selection;
    QString m_searchText;
    std::optional<ScheduleEditingRequest> m_editing;
    std::optional<QDateTime> m_rowsMadeAt;
    AutoLoadFailure *m_loadFailure = nullptr;
    BusyIndicator *m_loadingSpinner = nullptr;
    QLabel *m_loadingText = nullptr;

    QLabel *m_subtitle = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_new = nullptr;
    QToolButton *m_inspectorButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_templateGrid = nullptr;
    QStackedWidget *m_listContent = nullptr;
    QLabel *m_noMatch = nullptr;
    ScheduleTable *m_table = nullptr;
    SidePanel *m_side = nullptr;
    QStackedWidget *m_panel = nullptr;
    ScheduleInspector *m_inspector = nullptr;
    QPointer<SheetDialog> m_sheet;
    QPointer<QMessageBox> m_deleteQuestion;
    QPointer<QMessageBox> m_errorAlert;
};

}
