#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QSpinBox>
#include <QWidget>

#include "features/scenes/SceneJobs.h"
#include "features/scenes/smart/SmartSceneDraft.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class BusyIndicator;

class SceneGroupPicker;
class ScenesModel;
class SmartSceneTimeline;

// The transition stepper: 5 s steps below a minute, 30 s from a minute on, shown as "1 min 30 s".
class SmartSceneTransitionBox final : public QSpinBox
{
    Q_OBJECT

public:
    explicit SmartSceneTransitionBox(QWidget *parent = nullptr);
    void stepBy(int steps) override;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;
};

// Creates a smart scene, or edits one: its name, room or zone, transition, activation and day schedules.
class SmartSceneEditorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartSceneEditorView)

public:
    SmartSceneEditorView(std::optional<std::string> smartSceneID, ScenesModel &model,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    ~SmartSceneEditorView() override;

    const SmartSceneDraft &draft() const { return m_draft; }
    // Edits as the controls make them; each refreshes the page.
    void edit(const std::function<void(SmartSceneDraft &)> &change);
    void setGroupID(std::optional<std::string> id); // a new smart scene is seeded again
    std::vector<pellanor::HueScene> groupScenes() const;
    QStringList issues() const;
    bool isBusy() const { return m_job && m_job->isRunning(); }
    SmartSceneSaveJob *job() const { return m_job; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *addDayButton() const { return m_addDay; }
    SmartSceneTransitionBox *transitionBox() const { return m_transition; }
    void save();

signals:
    void saveFinished(bool saved);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void refresh();
    void rebuildDays();
    // Hands the name and activation as they stand to a save that runs.
    void followInSave();
    QWidget *daySetCard(const SmartSceneDaySet &day);
    QWidget *slotRow(const QUuid &dayID, const SmartSceneSlot &slot, bool removable);

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::optional<std::string> m_id;
    SmartSceneDraft m_draft;
    bool m_loaded = false;
    QPointer<SmartSceneSaveJob> m_job; // the running save, which outlives the page
    bool m_rebuildQueued = false;
    QLineEdit *m_name = nullptr;
    SceneGroupPicker *m_picker = nullptr;
    SmartSceneTransitionBox *m_transition = nullptr;
    QCheckBox *m_activate = nullptr;
    SmartSceneTimeline *m_preview = nullptr;
    QVBoxLayout *m_dayCards = nullptr;
    QPushButton *m_addDay = nullptr;
    QWidget *m_issues = nullptr;
    QPushButton *m_save = nullptr;
    BusyIndicator *m_saving = nullptr;
};

}
