#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTime>
#include <QWidget>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace pellanor
{
class BridgeConnection;
struct SceneDraft;
struct SceneLightDraft;
struct ScenePaletteDraft;
}

namespace vantrelisk
{

class SceneEditorSection;
class SceneGroupPicker;
class SceneSaveJob;
class ScenesModel;

namespace SceneCreation
{

// "Snapshot " and the time in the locale's short form.
QString snapshotName(const QTime &time);
// The palette the lit lights make: their colours and gradient points, the first white, at their mean brightness
// (80 with none lit); empty when that gives neither colours nor whites.
pellanor::ScenePaletteDraft paletteFromLights(const std::vector<pellanor::SceneLightDraft> &lights);
// The scene a save of the group's lights now makes.
pellanor::SceneDraft currentStateDraft(pellanor::BridgeConnection &bridge, const std::string &groupID,
    const std::string &name, bool includePalette);
// The copy of a scene into a room or zone: the actions as they are in the scene's own group, else mapped onto the
// target's lights by name, then type, then spread. None when the scene or the target is gone.
std::optional<pellanor::SceneDraft> duplicateDraft(pellanor::BridgeConnection &bridge, const std::string &sceneID,
    const std::optional<std::string> &groupID, const std::string &name);
// The name a copy into the group is proposed under.
std::string duplicateName(
    pellanor::BridgeConnection &bridge, const std::string &sceneID, const std::optional<std::string> &groupID);

}

// Saves what a room's or zone's lights show now as a new scene of it.
class SceneSaveCurrentSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneSaveCurrentSheet)

public:
    SceneSaveCurrentSheet(QDialog &sheet, std::optional<std::string> initialGroupID, ScenesModel &model,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    ~SceneSaveCurrentSheet() override;

    const std::optional<std::string> &groupID() const { return m_groupID; }
    void setGroupID(std::optional<std::string> id); // as the picker does: the name follows
    QLineEdit *nameField() const { return m_name; }
    QCheckBox *paletteToggle() const { return m_includePalette; }
    QCheckBox *editorToggle() const { return m_openEditor; }
    QPushButton *saveButton() const { return m_save; }
    SceneGroupPicker *picker() const { return m_picker; }
    bool isBusy() const { return m_busy; }
    void save();

signals:
    void finished(bool created);

private:
    void refresh();

    QPointer<QDialog> m_sheet;
    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::optional<std::string> m_groupID;
    bool m_busy = false;
    QPointer<SceneSaveJob> m_job; // outlives the sheet
    SceneGroupPicker *m_picker = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_includePalette = nullptr;
    QCheckBox *m_openEditor = nullptr;
    SceneEditorSection *m_preview = nullptr;
    QWidget *m_grid = nullptr;
    QPushButton *m_save = nullptr;
};

// Copies a scene into its own or another room or zone.
class SceneDuplicateSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneDuplicateSheet)

public:
    SceneDuplicateSheet(QDialog &sheet, std::string sceneID, ScenesModel &model, pellanor::BridgeConnection &bridge,
        QWidget *parent = nullptr);
    ~SceneDuplicateSheet() override;

    const std::optional<std::string> &groupID() const { return m_groupID; }
    void setGroupID(std::optional<std::string> id);
    QLineEdit *nameField() const { return m_name; }
    QPushButton *duplicateButton() const { return m_duplicate; }
    QLabel *titleLabel() const { return m_title; }
    bool isBusy() const { return m_busy; }
    void duplicate();

signals:
    void finished(bool created);

private:
    void refresh();

    QPointer<QDialog> m_sheet;
    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::string m_sceneID;
    std::optional<std::string> m_groupID;
    bool m_busy = false;
    QPointer<SceneSaveJob> m_job; // outlives the sheet
    QLabel *m_title = nullptr;
    QWidget *m_art = nullptr;
    SceneGroupPicker *m_picker = nullptr;
    QLineEdit *m_name = nullptr;
    SceneEditorSection *m_preview = nullptr;
    QWidget *m_grid = nullptr;
    QPushButton *m_duplicate = nullptr;
};

}
