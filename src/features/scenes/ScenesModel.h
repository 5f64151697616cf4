#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "features/scenes/SceneRoutes.h"
#include "pellanor/core/Setting.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/SceneCommands.h"
#include "shell/AppRequests.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
class Clock;
struct HueScene;
struct SceneDraft;
}

namespace vantrelisk
{

class SplitSettingsHub;

enum class SceneSort
{
    name,
    recent
};

namespace settings
{
inline const pellanor::Setting<QString> scenesSort { QStringLiteral("scenes.sort"), QStringLiteral("name") };
inline const pellanor::Setting<QString> scenesRecallAction { QStringLiteral("scenes.recallAction"),
    QStringLiteral("active") };
inline const pellanor::Setting<int> scenesTransitionMs { QStringLiteral("scenes.transitionMs"), 0 };
}

// The state of one Scenes page or scene sheet: its stack of pages, the selected scene, the gallery's search, filter
// and sort, the recall options, the sheets and dialogs asked for, and the banner that confirms what was done; and
// the scene operations every page shares. Main thread only. Each property has its own signal; assigning the value
// it already holds signals nothing.
class ScenesModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenesModel)

public:
    // `settings` are the profile's: the recall and sort choices, and where a file dialog of a page starts.
    ScenesModel(QSettings &settings, pellanor::Clock &clock, QObject *parent = nullptr);

    static constexpr int bannerMs = 3000;

    const std::vector<SceneRoute> &path() const { return m_path; }
    void setPath(std::vector<SceneRoute> path);
    void push(SceneRoute route);
    void pop(); // the last page, if any
    bool presentedInSheet() const { return m_presentedInSheet; }
    void setPresentedInSheet(bool inSheet) { m_presentedInSheet = inSheet; }
    // Where pages keep the widths of their splits; none in a sheet opened without them.
    SplitSettingsHub *splitSettings() const { return m_splitSettings; }
    QSettings &settings() const { return m_settings; }
    void setSplitSettings(SplitSettingsHub *hub) { m_splitSettings = hub; }
    ScenesTab tab() const { return m_tab; }
    void setTab(ScenesTab tab);
    const std::optional<std::string> &selection() const { return m_selection; }
    void setSelection(std::optional<std::string> sceneID);
    const std::optional<QString> &pendingImage() const { return m_pendingImage; }
    void setPendingImage(std::optional<QString> path);
    const std::optional<std::string> &reveal() const { return m_reveal; }
    void setReveal(std::optional<std::string> sceneID);
    const std::optional<SceneSheet> &sheet() const { return m_sheet; }
    void setSheet(std::optional<SceneSheet> sheet);
    const std::optional<std::string> &pendingDelete() const { return m_pendingDelete; }
    void setPendingDelete(std::optional<std::string> sceneID);
    const std::optional<std::string> &pendingSmartDelete() const { return m_pendingSmartDelete; }
    void setPendingSmartDelete(std::optional<std::string> id);
    const std::shared_ptr<const pellanor::SceneTransferFile> &exportFile() const { return m_exportFile; }
    void setExportFile(std::shared_ptr<const pellanor::SceneTransferFile> file);
    bool isImporting() const { return m_importing; }
    void setImporting(bool importing);
    const QString &banner() const { return m_banner; } // empty: none
    void setBanner(const QString &text);
    const std::optional<std::string> &groupFilter() const { return m_groupFilter; }
    void setGroupFilter(std::optional<std::string> groupID);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);
    SceneSort sort() const { return m_sort; }
    void setSort(SceneSort sort); // stored on every call
    pellanor::SceneRecallAction recallAction() const { return m_recallAction; }
    void setRecallAction(pellanor::SceneRecallAction action); // stored on every call
    int transitionMs() const { return m_transitionMs; }
    void setTransitionMs(int ms); // stored on every call, as given
    std::optional<std::int64_t> transition() const; // none below 1 ms

    // Creates a scene from the draft and returns its id, or none. Waits up to 25 × 100 ms for the scene to reach
    // the store, then selects and reveals it. Failures go to the connection as "Create scene".
    QCoro::Task<std::optional<std::string>> create(
        pellanor::SceneDraft draft, QPointer<pellanor::BridgeConnection> bridge, bool recall);
    // Writes the draft over the scene; false and a "Save scene" report when the bridge refuses.
    QCoro::Task<bool> update(std::string sceneID, pellanor::SceneDraft draft, QPointer<pellanor::BridgeConnection> bridge);
    // Deletes the scene on the bridge and never throws: a failure goes to the connection's recent errors as
    // "Delete scene". It finishes even when the model goes first, and then only reports.
    QCoro::Task<> deleteScene(std::string sceneID, QPointer<pellanor::BridgeConnection> bridge);
    // Queues the recall; no action means the stored one, and a dynamic recall of a scene without palette colours
    // recalls it as "active".
    void recall(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge,
        std::optional<pellanor::SceneRecallAction> action = std::nullopt,
        std::optional<double> brightness = std::nullopt);
    // Reads a scene file and pushes its import page, or flashes that it holds no scenes.
    void importFile(const QString &path);
    // Shows the text for 3 s; a newer text restarts the time.
    void flash(const QString &text);
    // As flash, drawn as a failure: what the user asked for did not happen.
    void flashFailure(const QString &text);
    bool bannerIsFailure() const { return m_bannerFailure; }

signals:
    void pathChanged();
    void tabChanged();
    void selectionChanged();
    void pendingImageChanged();
    void revealChanged();
    void sheetChanged();
    void pendingDeleteChanged();
    void pendingSmartDeleteChanged();
    void exportFileChanged();
    void importingChanged();
    void bannerChanged();
    void groupFilterChanged();
    void searchChanged();
    void showInspectorChanged();
    void sortChanged();
    void recallActionChanged();
    void transitionMsChanged();
    void deleteFinished(); // the bridge answered, whatever it said

private:
    void showBanner(const QString &text, bool failure);

    QSettings &m_settings;
    pellanor::Clock &m_clock;
    std::vector<SceneRoute> m_path;
    bool m_presentedInSheet = false;
    SplitSettingsHub *m_splitSettings = nullptr;
    ScenesTab m_tab = ScenesTab::scenes;
    std::optional<std::string> m_selection;
    std::optional<QString> m_pendingImage;
    std::optional<std::string> m_reveal;
    std::optional<SceneSheet> m_sheet;
    std::optional<std::string> m_pendingDelete;
    std::optional<std::string> m_pendingSmartDelete;
    std::shared_ptr<const pellanor::SceneTransferFile> m_exportFile;
    bool m_importing = false;
    QString m_banner;
    bool m_bannerFailure = false;
    std::optional<std::string> m_groupFilter;
    QString m_search;
    bool m_showInspector = true;
    SceneSort m_sort = SceneSort::name;
    pellanor::SceneRecallAction m_recallAction = pellanor::SceneRecallAction::active;
    int m_transitionMs = 0;
    QObject *m_bannerTimer = nullptr; // the context of the running banner wait; replaced by each flash
};

// Creates a scene from the draft and returns its id, or none; a failure goes to the connection as "Create scene".
// Needs no page or model, so work whose page went can finish with it.
QCoro::Task<std::optional<std::string>> createScene(
    pellanor::SceneDraft draft, QPointer<pellanor::BridgeConnection> bridge);

QString sceneQuoted(const QString &name); // “name”
// "Deleted “name”"
QString sceneDeletedBanner(const QString &name);
QString rawValue(SceneSort sort);
SceneSort sceneSortFromRaw(const QString &raw);

}
