#pragma once

#include <optional>
#include <span>
#include <string>

#include <QObject>
#include <QString>

#include "pellanor/model/ResourceRef.h"
#include "shell/SysRequestDraft.h"
#include "shell/SysSensorSelection.h"

namespace vantrelisk
{

class AppModel;

// How one screen asks a System screen to show something: the request waits in a field until the screen addressed
// comes into view, takes it and clears the field, so each request is handed over once. A write of a value equal
// to the stored one changes nothing and notifies nobody. Main thread only.
class SystemNavigator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemNavigator)

public:
    // Which pane the API explorer shows; the raw value is also the mode's label.
    enum class ExplorerMode
    {
        request,
        resources
    };
    static QString rawValue(ExplorerMode mode); // "Request", "Resources"
    static std::span<const ExplorerMode> allExplorerModes();

    explicit SystemNavigator(QObject *parent = nullptr);

    ExplorerMode explorerMode() const { return m_explorerMode; }
    const std::optional<pellanor::ResourceRef> &browserTarget() const { return m_browserTarget; }
    const std::optional<SysRequestDraft> &composerPreset() const { return m_composerPreset; }
    const std::optional<std::string> &devicesSelection() const { return m_devicesSelection; }
    const std::optional<SysSensorSelection> &sensorsSelection() const { return m_sensorsSelection; }

    void setExplorerMode(ExplorerMode mode);
    void setBrowserTarget(std::optional<pellanor::ResourceRef> target);
    void setComposerPreset(std::optional<SysRequestDraft> preset);
    void setDevicesSelection(std::optional<std::string> deviceID);
    void setSensorsSelection(std::optional<SysSensorSelection> selection);

    // The hand-over on the consumer's side: the waiting value, and the field cleared.
    std::optional<pellanor::ResourceRef> takeBrowserTarget();
    std::optional<SysRequestDraft> takeComposerPreset();
    std::optional<std::string> takeDevicesSelection();
    std::optional<SysSensorSelection> takeSensorsSelection();

    // Opens the resource browser at `ref`: the target, then the mode, then the API explorer's section.
    void reveal(const pellanor::ResourceRef &ref, AppModel &model);
    // Loads `draft` into the request composer: the preset, then the mode, then the API explorer's section.
    void compose(const SysRequestDraft &draft, AppModel &model);

signals:
    void explorerModeChanged();
    void browserTargetChanged();
    void composerPresetChanged();
    void devicesSelectionChanged();
    void sensorsSelectionChanged();

private:
    ExplorerMode m_explorerMode = ExplorerMode::request;
    std::optional<pellanor::ResourceRef> m_browserTarget;
    std::optional<SysRequestDraft> m_composerPreset;
    std::optional<std::string> m_devicesSelection;
    std::optional<SysSensorSelection> m_sensorsSelection;
};

// The draft the request composer shows when it comes into view: a waiting preset, taken from the navigator, or
// else the draft it kept last time.
SysRequestDraft composerDraftOnAppear(SystemNavigator &navigator, const SysRequestDraft &kept);

}
