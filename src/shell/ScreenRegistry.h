#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/AppRequests.h"
#include "shell/AppSection.h"

class QDialog;
class QObject;
class QWidget;

namespace pellanor
{
class BridgeConnection;
struct Device;
}

namespace vantrelisk
{

class ScenesModel;
struct SceneFlowOrigin;
struct SceneRoute;
struct SceneSheet;
struct ScreenContext;
class RulesViewState;
struct AutomationContext;
enum class SceneRouteKind : int;
enum class SceneSheetKind : int;

// The screens and sheets that feature folders offer, filled by each folder's registration function when the program
// starts. A section without a screen, or a sheet without a factory, shows a plain placeholder instead.
class ScreenRegistry final
{
public:
    using ScreenFactory = std::function<QWidget *(const ScreenContext &context)>;
    using AddDevicesFactory
        = std::function<QWidget *(QDialog &sheet, std::optional<std::string> roomID, const ScreenContext &context)>;
    using DeviceEditFactory = std::function<QWidget *(QDialog &sheet, const pellanor::Device &device,
        std::optional<std::string> lightID, const ScreenContext &context)>;
    // The sheet that deletes a device from the bridge once its name has been typed.
    using DeleteDeviceFactory
        = std::function<QWidget *(QDialog &sheet, const pellanor::Device &device, const ScreenContext &context)>;
    using ReplaceLightFactory
        = std::function<QWidget *(QDialog &sheet, const ReplaceLightRequest &request, const ScreenContext &context)>;
    // The inspector of one light, found by id at every redraw.
    using LightInspectorFactory = std::function<QWidget *(const std::string &lightID, const ScreenContext &context)>;
    // The inspector of several lights at once, ids in ascending order.
    using BulkLightInspectorFactory
        = std::function<QWidget *(const std::vector<std::string> &lightIDs, const ScreenContext &context)>;
    // The editor of a new zone with these lights ticked; it titles the sheet.
    using ZoneEditorFactory
        = std::function<QWidget *(QDialog &sheet, std::vector<std::string> lightIDs, const ScreenContext &context)>;

    // A scene page in a sheet of its own, opened from outside the Scenes section; its pages come from `registry`.
    using SceneFlowFactory = std::function<QWidget *(
        QDialog &sheet, const SceneRoute &route, const SceneFlowOrigin &origin, const ScreenRegistry &registry)>;
    // The save-current or duplicate sheet over `window`, deleted when closed, saving through `model`; its content
    // comes from `registry`.
    using SceneSheetFactory = std::function<QDialog *(QWidget *window, const SceneSheet &which, ScenesModel &model,
        pellanor::BridgeConnection &connection, const ScreenRegistry &registry)>;
    // The page of a route of the Scenes navigation, one maker for each kind, for the model whose stack shows it; null
    // when the route lacks what the page needs.
    using ScenePageFactory = std::function<QWidget *(
        const SceneRoute &route, ScenesModel &model, pellanor::BridgeConnection &connection)>;
    // The content of a sheet that makes a scene, one maker for each kind, saving through `model`; null when the
    // sheet lacks what it needs.
    using SceneSheetContentFactory = std::function<QWidget *(
        QDialog &sheet, const SceneSheet &which, ScenesModel &model, pellanor::BridgeConnection &connection)>;
    // The Smart Scenes tab of the Scenes section.
    using SmartScenesTabFactory = std::function<QWidget *(ScenesModel &model, pellanor::BridgeConnection &connection)>;

    // Opens the editor of a new entertainment area, or of the one with `areaID`, in a sheet over `over`'s window;
    // `onSaved` hears the id of the area saved.
    using AreaEditorOpener = std::function<void(QWidget &over, pellanor::BridgeConnection &bridge,
        std::optional<std::string> areaID, std::function<void(const std::string &areaID)> onSaved)>;

    // A later registration for the same section replaces the earlier one.
    void addScreen(AppSection section, ScreenFactory factory);
    void setAddDevicesSheet(AddDevicesFactory factory) { m_addDevices = std::move(factory); }
    void setDeviceEditSheet(DeviceEditFactory factory) { m_deviceEdit = std::move(factory); }
    void setDeleteDeviceSheet(DeleteDeviceFactory factory) { m_deleteDevice = std::move(factory); }
    void setReplaceLightSheet(ReplaceLightFactory factory) { m_replaceLight = std::move(factory); }
    void setLightInspector(LightInspectorFactory factory) { m_lightInspector = std::move(factory); }
    void setBulkLightInspector(BulkLightInspectorFactory factory) { m_bulkLightInspector = std::move(factory); }
    void setZoneEditorSheet(ZoneEditorFactory factory) { m_zoneEditor = std::move(factory); }
    void setSceneFlowSheet(SceneFlowFactory factory) { m_sceneFlow = std::move(factory); }
    void setSceneSheet(SceneSheetFactory factory) { m_sceneSheet = std::move(factory); }
    void setScenePage(SceneRouteKind kind, ScenePageFactory factory) { m_scenePages[kind] = std::move(factory); }
    void setSceneSheetContent(SceneSheetKind kind, SceneSheetContentFactory factory)
    {
        m_sceneSheetContents[kind] = std::move(factory);
    }
    void setSmartScenesTab(SmartScenesTabFactory factory) { m_smartScenesTab = std::move(factory); }
    void setAreaEditor(AreaEditorOpener opener) { m_areaEditor = std::move(opener); }

    bool hasScreen(AppSection section) const;
    // The section's screen, or null when no folder offers one (or its factory made none).
    QWidget *makeScreen(AppSection section, const ScreenContext &context) const;
    // The sheet's content, or null when no folder offers it.
    QWidget *makeAddDevicesSheet(QDialog &sheet, std::optional<std::string> roomID, const ScreenContext &context) const;
    QWidget *makeDeviceEditSheet(QDialog &sheet, const pellanor::Device &device, std::optional<std::string> lightID,
        const ScreenContext &context) const;
    QWidget *makeDeleteDeviceSheet(QDialog &sheet, const pellanor::Device &device, const ScreenContext &context) const;
    QWidget *makeReplaceLightSheet(
        QDialog &sheet, const ReplaceLightRequest &request, const ScreenContext &context) const;
    // Null when no folder offers one.
    QWidget *makeLightInspector(const std::string &lightID, const ScreenContext &context) const;
    QWidget *makeBulkLightInspector(const std::vector<std::string> &lightIDs, const ScreenContext &context) const;
    QWidget *makeZoneEditorSheet(QDialog &sheet, std::vector<std::string> lightIDs, const ScreenContext &context) const;
    QWidget *makeSceneFlowSheet(QDialog &sheet, const SceneRoute &route, const SceneFlowOrigin &origin) const;
    QDialog *makeSceneSheet(
        QWidget *window, const SceneSheet &which, ScenesModel &model, pellanor::BridgeConnection &connection) const;
    // The page or sheet content of `kind` (the route's or sheet's own), or null when no folder offers that kind or
    // its maker made none.
    QWidget *makeScenePage(SceneRouteKind kind, const SceneRoute &route, ScenesModel &model,
        pellanor::BridgeConnection &connection) const;
    QWidget *makeSceneSheetContent(SceneSheetKind kind, QDialog &sheet, const SceneSheet &which, ScenesModel &model,
        pellanor::BridgeConnection &connection) const;
    QWidget *makeSmartScenesTab(ScenesModel &model, pellanor::BridgeConnection &connection) const;
    // False, opening nothing, when no folder offers the editor.
    bool openAreaEditor(QWidget &over, pellanor::BridgeConnection &bridge, std::optional<std::string> areaID,
        std::function<void(const std::string &areaID)> onSaved) const;

    // The rule editor's sheet over `window`, following `state`'s editing request: open while the state holds one,
    // closed when it ends. `context` is asked afresh for each sheet. What it returns belongs to `window`.
    using RuleEditorFactory = std::function<QObject *(
        QWidget &window, RulesViewState &state, const std::function<AutomationContext()> &context)>;
    void setRuleEditorSheet(RuleEditorFactory factory) { m_ruleEditor = std::move(factory); }
    // Null when no folder offers it.
    QObject *makeRuleEditorSheet(
        QWidget &window, RulesViewState &state, const std::function<AutomationContext()> &context) const;

private:
    std::map<AppSection, ScreenFactory> m_screens;
    AddDevicesFactory m_addDevices;
    DeviceEditFactory m_deviceEdit;
    DeleteDeviceFactory m_deleteDevice;
    ReplaceLightFactory m_replaceLight;
    LightInspectorFactory m_lightInspector;
    BulkLightInspectorFactory m_bulkLightInspector;
    ZoneEditorFactory m_zoneEditor;
    SceneFlowFactory m_sceneFlow;
    SceneSheetFactory m_sceneSheet;
    std::map<SceneRouteKind, ScenePageFactory> m_scenePages;
    std::map<SceneSheetKind, SceneSheetContentFactory> m_sceneSheetContents;
    SmartScenesTabFactory m_smartScenesTab;
    AreaEditorOpener m_areaEditor;
    RuleEditorFactory m_ruleEditor;
};

}
