/*
 * Holds requests from one screen to another until the receiver takes them. Setters all go through
 * one helper that stores and then signals, and the take methods clear their field through the same
 * setters, so a hand-over also signals. Showing something in the explorer fills the field and the
 * mode before switching the section.
 */
#include "shell/SystemNavigator.h"

#include <array>
#include <utility>

#include "shell/AppModel.h"

namespace vantrelisk
{

namespace
{

// Stores `value` and notifies only when it differs from what is there.
template <typename T, typename Notify> void assign(T &field, T value, Notify notify)
{
    if (field == value) {
        return;
    }
    // The value is stored before the notification, so a listener that reads the field back sees
    // the new one.
    field = std::move(value);
    notify();
}

}

QString SystemNavigator::rawValue(ExplorerMode mode)
{
    return mode == ExplorerMode::request ? QStringLiteral("Request") : QStringLiteral("Resources");
}

std::span<const SystemNavigator::ExplorerMode> SystemNavigator::allExplorerModes()
{
    static constexpr std::array modes { ExplorerMode::request, ExplorerMode::resources };
    return modes;
}

SystemNavigator::SystemNavigator(QObject *parent)
    : QObject(parent)
{
}

void SystemNavigator::setExplorerMode(ExplorerMode mode)
{
    assign(m_explorerMode, mode, [this] { emit explorerModeChanged(); });
}

void SystemNavigator::setBrowserTarget(std::optional<pellanor::ResourceRef> target)
{
    assign(m_browserTarget, std::move(target), [this] { emit browserTargetChanged(); });
}

void SystemNavigator::setComposerPreset(std::optional<SysRequestDraft> preset)
{
    assign(m_composerPreset, std::move(preset), [this] { emit composerPresetChanged(); });
}

void SystemNavigator::setDevicesSelection(std::optional<std::string> deviceID)
{
    assign(m_devicesSelection, std::move(deviceID), [this] { emit devicesSelectionChanged(); });
}

void SystemNavigator::setSensorsSelection(std::optional<SysSensorSelection> selection)
{
    assign(m_sensorsSelection, std::move(selection), [this] { emit sensorsSelectionChanged(); });
}

// Copies the value before the setter clears the field. With nothing waiting, it returns empty and
// emits no signal, since the field doesn't change; the other take methods work alike.
std::optional<pellanor::ResourceRef> SystemNavigator::takeBrowserTarget()
{
    auto value = m_browserTarget;
    setBrowserTarget(std::nullopt);
    return value;
}

std::optional<SysRequestDraft> SystemNavigator::takeComposerPreset()
{
    auto value = m_composerPreset;
    setComposerPreset(std::nullopt);
    return value;
}

std::optional<std::string> SystemNavigator::takeDevicesSelection()
{
    auto value = m_devicesSelection;
    setDevicesSelection(std::nullopt);
    return value;
}

std::optional<SysSensorSelection> SystemNavigator::takeSensorsSelection()
{
    auto value = m_sensorsSelection;
    setSensorsSelection(std::nullopt);
    return value;
}

// The section changes last, so a screen that appears in response already finds its target and mode
// in place.
void SystemNavigator::reveal(const pellanor::ResourceRef &ref, AppModel &model)
{
    setBrowserTarget(ref);
    setExplorerMode(ExplorerMode::resources);
    model.setSelectedSection(AppSection::explorer);
}

void SystemNavigator::compose(const SysRequestDraft &draft, AppModel &model)
{
    setComposerPreset(draft);
    setExplorerMode(ExplorerMode::request);
    model.setSelectedSection(AppSection::explorer);
}

// A waiting preset wins over `kept` and is used up here, so the next call falls back to `kept`
// unless a new preset was set.
SysRequestDraft composerDraftOnAppear(SystemNavigator &navigator, const SysRequestDraft &kept)
{
    return navigator.takeComposerPreset().value_or(kept);
}

}
