#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/AutomationContext.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/SwitchTakeoverRecord.h"
#include "shell/PageJob.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrelisk
{

class FooterMessage;

class BusyIndicator;

// The words of the take-over sheet, apart from the widgets that show them.
namespace SwitchTakeoverText
{
// "All Buttons" when every button of a switch with two or more is chosen, else "On and Off Buttons".
QString buttonNames(const AutoSwitchInfo &info, const std::set<int> &buttons);
// Whose rules go, each name once, sorted; owners the bridge doesn't name are "another app".
QString ownerNames(const pellanor::SwitchTakeoverPlan &plan, const pellanor::V1Snapshot &snapshot);
QString gestureWord(pellanor::ButtonEventKind event);
QString intro(std::size_t buttonCount);
QString addLine(const pellanor::SwitchPlan &plan);
QString removeLine(const pellanor::SwitchTakeoverPlan &plan, const pellanor::V1Snapshot &snapshot);
QString replaceLine(const pellanor::SwitchPlan &plan); // empty when nothing of the application's is replaced
QString doneLine(const AutoSwitchInfo &info, const std::set<int> &buttons);
QString savedLine(std::size_t savedCount);
}

// One take-over of a switch's buttons and its undo, carried out against the bridge one request at a time. It is
// owned by the bridge's classic store, so a sheet closed half-way leaves it to finish; it goes once it is idle and
// its sheet has let it go. Main thread.
class SwitchTakeoverJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchTakeoverJob)

public:
    // `recordsFolder` empty: no record can be kept, so no other application's rule is removed.
    SwitchTakeoverJob(AutomationContext ctx, AutoSwitchInfo info, std::set<int> buttons, QString recordsFolder);

    // From the store's current classic state; none for a switch without a classic sensor.
    std::optional<pellanor::SwitchTakeoverPlan> plan() const;
    bool canTakeOver() const;

    const std::optional<pellanor::SwitchTakeoverRecord> &done() const { return m_done; }
    const std::optional<QString> &error() const { return m_error; }

    void takeOver();
    void undo();

signals:
    void finishedUndo(); // everything was put back: the sheet closes

private:
    QCoro::Task<> perform();
    QCoro::Task<> runUndo(pellanor::SwitchTakeoverRecord record);
    std::optional<QString> write(const pellanor::SwitchTakeoverRecord &record) const;

    AutomationContext m_ctx;
    AutoSwitchInfo m_info;
    std::set<int> m_buttons;
    QString m_folder;
    std::optional<pellanor::SwitchTakeoverRecord> m_done;
    std::optional<QString> m_error;
    std::set<std::size_t> m_restored; // saved rules already made again by an undo
};

// The sheet that takes buttons of a switch over from other applications: what they will do as Vantrelisk's own
// rules, what won't carry over and what changes on the bridge; then Undo.
class SwitchTakeoverSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchTakeoverSheet)

public:
    SwitchTakeoverSheet(const AutomationContext &ctx, const AutoSwitchInfo &info, std::set<int> buttons,
        const QString &recordsFolder, std::function<void()> onClose, QWidget *parent = nullptr);
    ~SwitchTakeoverSheet() override;

    SwitchTakeoverJob *job() const { return m_job; }
    QString title() const;
    QPushButton *primary() const { return m_primary; } // "Take Over", then "Done"
    QPushButton *secondary() const { return m_secondary; } // "Cancel", then "Undo"
    QString errorText() const;
    BusyIndicator *spinner() const { return m_spinner; } // in place of "Take Over" while it runs

private:
    void refresh();
    void fillContent();

    AutomationContext m_ctx;
    AutoSwitchInfo m_info;
    std::set<int> m_buttons;
    std::function<void()> m_onClose;
    QPointer<SwitchTakeoverJob> m_job;
    QLabel *m_title = nullptr;
    QWidget *m_content = nullptr;
    FooterMessage *m_error = nullptr;
    QPushButton *m_secondary = nullptr;
    QPushButton *m_primary = nullptr;
    BusyIndicator *m_spinner = nullptr;
    bool m_showsDone = false;
};

}
