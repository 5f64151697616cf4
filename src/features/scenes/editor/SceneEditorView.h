#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "pellanor/core/Setting.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/scenes/SceneDraft.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class MoreMenu;
class SceneActionSwatch;
class SceneArtwork;
class ScenesModel;
class SceneLightEditor;
class SceneSaveJob;
class ScenePaletteEditor;
class SplitSettingsHub;

namespace settings
{
inline const pellanor::Setting<double> sceneEditorWidth { QStringLiteral("split.sceneEditor.width"), 260 };
}

// What the scene editor page shows, as plain functions.
namespace SceneEditorText
{
// "3 colours · speed 40%", or "No dynamic palette" without colours or whites.
QString paletteCaption(const pellanor::SceneDraft &draft);
// "Save changes to “name”?"; "this scene" while nothing is loaded.
QString closeTitle(const pellanor::SceneDraft *draft);
// The light's name in the sidebar: "Light" without one, "Unknown light" when the bridge lacks it.
QString lightName(pellanor::BridgeConnection &bridge, const std::string &lightID);
// The actions in the order of their lights' names; lights the bridge lacks first, equal names as they were.
std::vector<pellanor::SceneLightDraft> sortedByName(
    std::vector<pellanor::SceneLightDraft> lights, pellanor::BridgeConnection &bridge);
// The lights of the scene's room or zone that the scene lacks and the bridge knows, in the room's order.
std::vector<std::string> addableLights(const pellanor::SceneDraft &draft, pellanor::BridgeConnection &bridge);
// The name field keeps the first 32 characters typed.
QString typedName(const QString &text);
}

// What the live preview sends.
namespace SceneEditorPreview
{
// The light bodies that differ from the last ones sent, in list order; `sent` takes them.
std::vector<std::pair<std::string, pellanor::JSONValue>> changedBodies(
    const std::vector<pellanor::SceneLightDraft> &lights, pellanor::BridgeConnection &bridge,
    std::map<std::string, pellanor::JSONValue> &sent);
}

// The page that edits one scene: its name, palette and dynamics and each light's action, with a live preview on the
// lights that puts them back when it ends, and Save through the scenes model.
class SceneEditorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneEditorView)

public:
    struct Palette
    {
        bool operator==(const Palette &) const = default;
    };
    using Item = std::variant<Palette, std::string>; // the palette, or a light's id

    // Without split settings the sidebar's width is not kept.
    SceneEditorView(std::string sceneID, ScenesModel &model, pellanor::BridgeConnection &bridge,
        SplitSettingsHub *splits = nullptr, QWidget *parent = nullptr);
    ~SceneEditorView() override;

    const std::optional<pellanor::SceneDraft> &draft() const { return m_draft; }
    const std::optional<pellanor::SceneDraft> &original() const { return m_original; }
    const std::optional<Item> &selection() const { return m_selection; }
    bool isDirty() const { return m_draft != m_original; }
    bool livePreview() const { return m_livePreview; }
    bool isSaving() const { return m_saving; }
    const std::vector<pellanor::SceneLightDraft> &restoreStates() const { return m_restoreStates; }
    QMessageBox *closeConfirmation() const { return m_confirmation; }
    SceneLightEditor *lightEditor() const;
    ScenePaletteEditor *paletteEditor() const;
    QWidget *sidebar() const { return m_sidebar; }
    MoreMenu *moreMenu() const { return m_more; }
    QToolButton *addLightButton() const { return m_addLight; }

    // What the page's controls do.
    void load();
    void select(const Item &item);
    void setName(const QString &typed);
    void editLight(const pellanor::SceneLightDraft &action); // dropped when the draft lacks that light
    void editDraft(const pellanor::SceneDraft &draft); // the palette editor's edits
    void setLivePreview(bool on);
    void captureCurrent();
    void applyToAll(const std::string &sourceID);
    void addLight(const std::string &lightID);
    void remove(const std::string &lightID);
    void revert();
    void save(bool thenClose);
    void close();
    void recallSaved();
    void compare();
    void blink(const std::string &lightID);

signals:
    void saveFinished(bool saved);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:

    void build();
    QWidget *buildEditor();
    void setDraft(std::optional<pellanor::SceneDraft> draft); // every change of the draft goes through here
    void applyLive();
    void restoreLights();
    void leave(); // removes the page's route
    void refresh(); // redraws from the state
    void refreshSidebar();
    void refreshDetail();
    void refreshActionBar();

    std::string m_sceneID;
    ScenesModel &m_model;
    QPointer<pellanor::BridgeConnection> m_bridge;
    SplitSettingsHub *m_splits;
    std::optional<pellanor::SceneDraft> m_draft;
    std::optional<pellanor::SceneDraft> m_original;
    std::optional<Item> m_selection;
    bool m_livePreview = false;
    std::vector<pellanor::SceneLightDraft> m_restoreStates;
    std::map<std::string, pellanor::JSONValue> m_lastApplied;
    bool m_saving = false;
    QPointer<SceneSaveJob> m_saveJob; // outlives the page

    QStackedWidget *m_content = nullptr;
    QToolButton *m_closeButton = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_editor = nullptr;
    QWidget *m_sidebar = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_groupName = nullptr;
    QWidget *m_paletteRow = nullptr;
    QVBoxLayout *m_lightRows = nullptr;
    QToolButton *m_addLight = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_preview = nullptr;
    MoreMenu *m_more = nullptr;
    QPushButton *m_revert = nullptr;
    QPushButton *m_save = nullptr;
    QVBoxLayout *m_detail = nullptr;
    QPointer<SceneLightEditor> m_lightEditor;
    QPointer<ScenePaletteEditor> m_paletteEditor;
    std::string m_editorLight; // the light the shown light editor was made for
    QPointer<QMessageBox> m_confirmation;
    // The sidebar's light rows as last built: rebuilt when the lights or the selection change, else updated.
    struct LightRow
    {
        QWidget *row = nullptr;
        SceneActionSwatch *swatch = nullptr;
        QLabel *summary = nullptr;
        QCheckBox *on = nullptr;
    };
    std::vector<LightRow> m_rows;
    std::vector<std::string> m_rowIDs;
    std::optional<Item> m_rowSelection;
    SceneArtwork *m_paletteArt = nullptr;
    QLabel *m_paletteCaption = nullptr;
    bool m_paletteSelected = false;
};

}
