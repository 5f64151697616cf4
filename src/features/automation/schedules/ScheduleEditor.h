/*
 * Declares the form in which a classic schedule is edited, with its state kept apart from its
 * controls. The state is the optional original, the draft, the fields and the flags for advanced
 * mode and a running save; the controls are child widgets held by plain pointer. Outside code
 * reads both through const accessors and ends the edit with save() or cancel(). The job of a save
 * is announced by saveStarted and watched through a QPointer, since job and form can end in either
 * order.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/automation/AutomationContext.h"
#include "features/automation/schedules/ScheduleEditing.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Time.h"
#include "pellanor/v1/V1Validation.h"

// Forward declarations are enough because the class holds these types by pointer. Code that calls
// into a widget got from an accessor must include that widget's own header.
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vantrelisk
{

class AutoDurationField;
class AutoIssuesList;
class ClassicSaveJob;
class AutoSegmented;
class AutoTimeOfDayPicker;
class AutoWeekdayToggles;
class HueSwitch;
class ScheduleDoEditor;
class V1ActionEditor;

using ScheduleClosed = std::function<void(const std::optional<std::string> &scheduleID)>;

// One classic schedule, new or stored: its timing as a one-off, weekly or timer schedule, its command in plain terms
// or as a raw action, a summary and the validator's findings, written on Save. It reports its end through
// `onClose`: the saved id, or nothing after Cancel. The save runs as a job under the store (`saveStarted`): one
// that ends after Cancel reports its id to whoever watches the job.
class AutoScheduleEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoScheduleEditor)

public:
    // The clock and time zone come from the caller, and no public setter moves them afterwards.
    AutoScheduleEditor(const AutomationContext &ctx, std::optional<pellanor::V1Schedule> original,
        pellanor::V1Schedule draft, ScheduleClosed onClose, QDateTime now, QTimeZone zone, QWidget *parent = nullptr);

    // A reference to the live member: copy it if it must outlast the editor or stay as it is
    // through further edits.
    const pellanor::V1Schedule &draft() const { return m_draft; }
    const ScheduleEditing::Fields &fields() const { return m_fields; }
    // Returned by value, so the caller's copy stays as it was when later edits change the draft.
    pellanor::V1Schedule effectiveSchedule() const;
    std::vector<pellanor::V1Issue> issues() const;
    bool isAdvanced() const { return m_advanced; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }

    QLineEdit *nameField() const { return m_name; }
    HueSwitch *onSwitch() const { return m_on; }
    AutoSegmented *kindPicker() const { return m_kind; }
    QDateTimeEdit *datePicker() const { return m_date; }
    AutoWeekdayToggles *weekdayToggles() const { return m_weekdays; }
    AutoTimeOfDayPicker *timePicker() const { return m_time; }
    AutoDurationField *durationField() const { return m_duration; }
    AutoSegmented *repeatPicker() const { return m_repeat; }
    QToolButton *repeatUp() const { return m_repeatUp; }
    QToolButton *repeatDown() const { return m_repeatDown; }
    QLabel *repeatLabel() const { return m_repeatLabel; }
    QCheckBox *randomizeBox() const { return m_randomize; }
    AutoDurationField *randomField() const { return m_random; }
    QCheckBox *autodeleteBox() const { return m_autodelete; }
    ScheduleDoEditor *doEditor() const { return m_do; }
    V1ActionEditor *actionEditor() const { return m_action; }
    QCheckBox *advancedBox() const { return m_advancedBox; }
    QLabel *summary() const { return m_summary; }
    QLineEdit *noteField() const { return m_note; }
    AutoIssuesList *issuesList() const { return m_issues; }
    QLabel *errorText() const { return m_errorText; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

    void save();
    void cancel();
    // Members are destroyed before the QWidget base deletes the child widgets, so nothing that a
    // dying child calls back into may touch them.
    ~AutoScheduleEditor() override;

protected:
    // Gets the keys that a focused child leaves unaccepted, so a text field sees its typing first.
    void keyPressEvent(QKeyEvent *event) override;

signals:
    void saveStarted(vantrelisk::ClassicSaveJob *job);

private:
    QWidget *makeHeader();
    QWidget *makeWhen(QWidget *page);
    QWidget *makeDo(QWidget *page);
    QWidget *makeFooter();
    void setFields(const ScheduleEditing::Fields &fields);
    void setAdvanced(bool advanced);
    void setCommand(const pellanor::V1Action &command);
    void refresh();

    AutomationContext m_ctx;
    std::optional<pellanor::V1Schedule> m_original;
    pellanor::V1Schedule m_draft;
    ScheduleClosed m_onClose;
    // Turns null by itself when the job is destroyed, so test it before each use.
    QPointer<ClassicSaveJob> m_job;
    QDateTime m_now;
    QTimeZone m_zone;
    // Members are initialised in the order declared here: the fields come after the draft, clock
    // and zone and may be derived from them in the initialiser list, but not the other way round.
    ScheduleEditing::Fields m_fields;
    bool m_advanced = false;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLineEdit *m_name = nullptr;
    HueSwitch *m_on = nullptr;
    AutoSegmented *m_kind = nullptr;
    // A stack shows one page at a time but keeps the hidden ones alive, with whatever their
    // controls hold.
    QStackedWidget *m_kindFields = nullptr;
    QDateTimeEdit *m_date = nullptr;
    AutoWeekdayToggles *m_weekdays = nullptr;
    AutoTimeOfDayPicker *m_time = nullptr;
    AutoDurationField *m_duration = nullptr;
    AutoSegmented *m_repeat = nullptr;
    QWidget *m_repeatStepper = nullptr;
    QLabel *m_repeatLabel = nullptr;
    QToolButton *m_repeatUp = nullptr;
    QToolButton *m_repeatDown = nullptr;
    QCheckBox *m_randomize = nullptr;
    QWidget *m_randomRow = nullptr;
    AutoDurationField *m_random = nullptr;
    QCheckBox *m_autodelete = nullptr;
    QStackedWidget *m_commandPages = nullptr;
    ScheduleDoEditor *m_do = nullptr;
    V1ActionEditor *m_action = nullptr;
    QCheckBox *m_advancedBox = nullptr;
    QLabel *m_summary = nullptr;
    QLineEdit *m_note = nullptr;
    AutoIssuesList *m_issues = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

}
