/*
 * Keeps the factories that build screens, sheets, inspectors and editors, so a caller gets a view
 * without knowing the code that makes it. Some factories are looked up by section or scene kind,
 * others stand alone for one sheet or view. A make call passes its arguments to the matching
 * factory and returns the result, or nullptr when none is registered. Registration must therefore
 * come before the first request for that view.
 */
#include "shell/ScreenRegistry.h"

#include "shell/ScreenContext.h"

namespace vantrelisk
{

void ScreenRegistry::addScreen(AppSection section, ScreenFactory factory)
{
    // A second call for the same section replaces the earlier factory.
    m_screens[section] = std::move(factory);
}

bool ScreenRegistry::hasScreen(AppSection section) const
{
    const auto found = m_screens.find(section);
    // An entry holding an empty factory counts as no screen. makeScreen applies the same test, so
    // true here means that it will call a factory.
    return found != m_screens.end() && found->second;
}

QWidget *ScreenRegistry::makeScreen(AppSection section, const ScreenContext &context) const
{
    // Uses find because operator[] would insert an empty entry for an unknown section, which a
    // const method cannot do.
    const auto found = m_screens.find(section);
    return found != m_screens.end() && found->second ? found->second(context) : nullptr;
}

QWidget *ScreenRegistry::makeAddDevicesSheet(
    QDialog &sheet, std::optional<std::string> roomID, const ScreenContext &context) const
{
    return m_addDevices ? m_addDevices(sheet, std::move(roomID), context) : nullptr;
}

QWidget *ScreenRegistry::makeDeviceEditSheet(QDialog &sheet, const pellanor::Device &device,
    std::optional<std::string> lightID, const ScreenContext &context) const
{
    return m_deviceEdit ? m_deviceEdit(sheet, device, std::move(lightID), context) : nullptr;
}

QWidget *ScreenRegistry::makeDeleteDeviceSheet(
    QDialog &sheet, const pellanor::Device &device, const ScreenContext &context) const
{
    return m_deleteDevice ? m_deleteDevice(sheet, device, context) : nullptr;
}

QWidget *ScreenRegistry::makeReplaceLightSheet(
    QDialog &sheet, const ReplaceLightRequest &request, const ScreenContext &context) const
{
    return m_replaceLight ? m_replaceLight(sheet, request, context) : nullptr;
}

QWidget *ScreenRegistry::makeLightInspector(const std::string &lightID, const ScreenContext &context) const
{
    return m_lightInspector ? m_lightInspector(lightID, context) : nullptr;
}

QWidget *ScreenRegistry::makeBulkLightInspector(
    const std::vector<std::string> &lightIDs, const ScreenContext &context) const
{
    return m_bulkLightInspector ? m_bulkLightInspector(lightIDs, context) : nullptr;
}

QWidget *ScreenRegistry::makeZoneEditorSheet(
    QDialog &sheet, std::vector<std::string> lightIDs, const ScreenContext &context) const
{
    return m_zoneEditor ? m_zoneEditor(sheet, std::move(lightIDs), context) : nullptr;
}

QWidget *ScreenRegistry::makeSceneFlowSheet(QDialog &sheet, const SceneRoute &route, const SceneFlowOrigin &origin) const
{
    // The registry passes itself along, so what the factory builds can ask it for further views.
    return m_sceneFlow ? m_sceneFlow(sheet, route, origin, *this) : nullptr;
}

QDialog *ScreenRegistry::makeSceneSheet(
    QWidget *window, const SceneSheet &which, ScenesModel &model, pellanor::BridgeConnection &connection) const
{
    return m_sceneSheet ? m_sceneSheet(window, which, model, connection, *this) : nullptr;
}

QWidget *ScreenRegistry::makeScenePage(SceneRouteKind kind, const SceneRoute &route, ScenesModel &model,
    pellanor::BridgeConnection &connection) const
{
    // The kind alone picks the factory; the route is handed on without being read here.
    const auto found = m_scenePages.find(kind);
    return found != m_scenePages.end() && found->second ? found->second(route, model, connection) : nullptr;
}

QWidget *ScreenRegistry::makeSceneSheetContent(SceneSheetKind kind, QDialog &sheet, const SceneSheet &which,
    ScenesModel &model, pellanor::BridgeConnection &connection) const
{
    const auto found = m_sceneSheetContents.find(kind);
    return found != m_sceneSheetContents.end() && found->second ? found->second(sheet, which, model, connection)
                                                                : nullptr;
}

QWidget *ScreenRegistry::makeSmartScenesTab(ScenesModel &model, pellanor::BridgeConnection &connection) const
{
    return m_smartScenesTab ? m_smartScenesTab(model, connection) : nullptr;
}

// The result says whether an editor is registered, not whether anything was saved. Saving is told
// through onSaved, which is never called when this returns false.
bool ScreenRegistry::openAreaEditor(QWidget &over, pellanor::BridgeConnection &bridge,
    std::optional<std::string> areaID, std::function<void(const std::string &areaID)> onSaved) const
{
    if (!m_areaEditor) {
        return false;
    }
    m_areaEditor(over, bridge, std::move(areaID), std::move(onSaved));
    return true;
}

QObject *ScreenRegistry::makeRuleEditorSheet(
    QWidget &window, RulesViewState &state, const std::function<AutomationContext()> &context) const
{
    // `context` is handed on as a function and not called here, so the factory's side decides when
    // the automation context is read.
    return m_ruleEditor ? m_ruleEditor(window, state, context) : nullptr;
}

}
