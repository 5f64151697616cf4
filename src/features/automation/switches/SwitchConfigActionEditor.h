#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchConfigLogic.h"
#include "pellanor/v1/SwitchConfiguration.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class V1GroupPicker;

// The card of one switch action: its kind, its group and the kind's own settings. Every edit writes a whole new
// action, reported through `actionEdited`; the caller owns the value and keeps it in its slot.
class AutoSwitchActionEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSwitchActionEditor)

public:
    AutoSwitchActionEditor(const AutomationContext &ctx, pellanor::SwitchAction action, pellanor::ButtonEventKind event,
        QWidget *parent = nullptr);

    const pellanor::SwitchAction &action() const { return m_action; }
    // The caller's value; no signal.
    void setAction(const pellanor::SwitchAction &action);

    QComboBox *kindPicker() const { return m_kind; }
    V1GroupPicker *groupPicker() const { return m_group; } // null while the kind has no group
    QToolButton *removeButton() const { return m_remove; }
    QWidget *details() const { return m_details; }
    QSlider *slider() const { return m_slider; }
    QLabel *valueLabel() const { return m_value; } // the slider's percentage
    QLabel *dimTip() const { return m_tip; }
    QPushButton *addButton() const { return m_add; } // "Add scene" or "Add raw action"
    QCheckBox *restartAfter() const { return m_restart; }
    QSpinBox *idleSeconds() const { return m_idle; }
    QComboBox *onScenePicker() const { return m_onScene; }
    // A cycle's row buttons: up, down and remove for each scene.
    const std::vector<QToolButton *> &rowButtons() const { return m_rowButtons; }

signals:
    void actionEdited(const pellanor::SwitchAction &action);
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void edit(pellanor::SwitchAction action, bool rebuild = true);
    void rebuild();
    QWidget *makeDetails();
    QWidget *makeToggle(const pellanor::SwitchToggle &toggle);
    QWidget *makeRecall(const pellanor::SwitchRecall &recall);
    QWidget *makeCycle(const pellanor::SceneCycle &cycle);
    QWidget *makeSlider(bool dimming);
    QWidget *makeCustom(const pellanor::SwitchCustom &custom);
    void editCycle(const std::function<void(pellanor::SceneCycle &)> &change);

    AutomationContext m_ctx;
    pellanor::SwitchAction m_action;
    pellanor::ButtonEventKind m_event;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_details = nullptr;
    QComboBox *m_kind = nullptr;
    V1GroupPicker *m_group = nullptr;
    QToolButton *m_remove = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_dimLabel = nullptr;
    QLabel *m_tip = nullptr;
    QPushButton *m_add = nullptr;
    QCheckBox *m_restart = nullptr;
    QSpinBox *m_idle = nullptr;
    QComboBox *m_onScene = nullptr;
    std::vector<QToolButton *> m_rowButtons;
};

}
