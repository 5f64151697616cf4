#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/SwitchPlan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class BusyIndicator;

// The choices of a slot's action picker, in its order.
enum class MotionActionChoice
{
    scene,
    brightness,
    nothing
};

// The sheet's logic, apart from the widgets that show it.
namespace MotionSheetLogic
{
inline constexpr std::size_t maxSlots = 4;
inline constexpr std::int64_t offMinutes[] = { 1, 2, 3, 5, 10, 15, 20, 30, 45, 60 };

// The bridge's rule count once the plan is written: kept rules are already there and count once.
std::int64_t ruleCountAfter(const pellanor::SwitchPlan &plan, const pellanor::V1Snapshot &snapshot);
// "Will add 3 rules, remove 2, add a status sensor · 41 of 250 rules used.", or "No changes to the bridge.".
QString planText(const pellanor::SwitchPlan &plan, std::int64_t after);
bool canSave(bool busy, std::int64_t after, bool isNew, const pellanor::SwitchPlan &plan,
    const pellanor::MotionSetup &setup);
// Scene slots whose scene is not among the group's scenes get the group's first scene, or 100 % without one.
pellanor::MotionSetup fixScenes(pellanor::MotionSetup setup, const std::vector<pellanor::V1Scene> &groupScenes);
// The slot "Add Time of Day" appends: the last slot's times swapped, at 50 %.
pellanor::MotionSetup::Slot nextSlot(const pellanor::MotionSetup &setup);
pellanor::MotionSetup::Action actionFor(MotionActionChoice choice, const std::vector<pellanor::V1Scene> &groupScenes);
MotionActionChoice choiceOf(const pellanor::MotionSetup::Action &action);
QString offEntry(std::int64_t minutes); // "After 1 minute", "After 2 minutes"
}

// Edits what one motion sensor makes the lights do and writes it to the bridge as classic rules and status
// sensors, or removes it. The plan is made afresh against the current snapshot for every change. A write goes on
// when the sheet is closed; its failure then lands in the connection's recent errors.
class MotionSetupSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MotionSetupSheet)

public:
    MotionSetupSheet(const AutomationContext &ctx, std::string deviceName, pellanor::MotionSetup initial, bool isNew,
        QWidget *parent = nullptr);
    ~MotionSetupSheet() override;

    const pellanor::MotionSetup &setup() const { return m_setup; }
    bool isNew() const { return m_isNew; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const pellanor::SwitchPlan &plan() const { return m_plan; }
    std::int64_t ruleCountAfter() const { return m_after; }

    void fixScenes();
    // Writes the plan, then closes the sheet or shows what failed. Never throws.
    void apply(pellanor::SwitchPlan plan);

    QSize sizeHint() const override { return { 700, 720 }; }
    QSize minimumSizeHint() const override { return { 640, 600 }; }

    QLabel *title() const { return m_title; }
    QComboBox *groupPicker() const { return m_group; }
    QToolButton *addSlotButton() const { return m_addSlot; }
    QCheckBox *darkToggle() const { return m_dark; }
    QCheckBox *leaveToggle() const { return m_leave; }
    QComboBox *offPicker() const { return m_off; }
    QCheckBox *dimToggle() const { return m_dim; }
    QLabel *planLabel() const { return m_planLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *removeButton() const { return m_remove; }
    QMessageBox *removeQuestion() const; // out of line: the type is only declared here
    QWidget *slotRow(std::size_t index) const;
    std::vector<QString> shortRows() const; // the "In short" sentences as shown

private:
    QWidget *makeHeader();
    QWidget *makeRoomCard();
    QWidget *makeMotionCard();
    QWidget *makeStopsCard();
    QWidget *makeShortCard();
    QWidget *makeFooter();
    QWidget *makeSlotRow(std::size_t index);
    void rebuildSlots();
    void edited(); // the working copy changed: the plan and everything it decides
    void redraw();
    void setBusy(bool busy);
    void save();
    void askRemove();
    void remove();
    void closeSheet();
    std::vector<pellanor::V1Scene> groupScenes() const;

    AutomationContext m_ctx;
    std::string m_deviceName;
    pellanor::MotionSetup m_setup;
    bool m_isNew;
    bool m_busy = false;
    std::optional<QString> m_error;
    pellanor::SwitchPlan m_plan;
    std::int64_t m_after = 0;

    QLabel *m_title = nullptr;
    QComboBox *m_group = nullptr;
    QVBoxLayout *m_slots = nullptr;
    std::vector<QWidget *> m_slotRows;
    QToolButton *m_addSlot = nullptr;
    QCheckBox *m_dark = nullptr;
    QCheckBox *m_leave = nullptr;
    QComboBox *m_off = nullptr;
    QCheckBox *m_dim = nullptr;
    QVBoxLayout *m_short = nullptr;
    QLabel *m_planLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_errorRow = nullptr;
    QPushButton *m_remove = nullptr;
    BusyIndicator *m_spinner = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_primary = nullptr;
    QPointer<QMessageBox> m_question;
    QPointer<QObject> m_seen; // while an apply runs and the sheet is shown
};

}
