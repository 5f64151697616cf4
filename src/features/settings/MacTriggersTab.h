#pragma once

#include <memory>
#include <vector>

#include <QUuid>
#include <QWidget>

#include "features/integration/MacTriggers.h"

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
struct HueGroup;
}

namespace vantrelisk
{

class AppModel;
class IntegrationSettings;
class MacTriggerCenter;
class MacTriggerRow;
class RunningApplications;
class SettingsListPage;

// The rule "Add Trigger" appends: the screen locks, the first room of the bridge goes off, at once, on whichever
// bridge is selected when it runs.
MacTriggerRule defaultTrigger(pellanor::BridgeConnection *current);
// The room the suggestions aim at: the first by name that is an office, computer room or studio, else the first.
std::optional<pellanor::HueGroup> suggestedRoom(pellanor::BridgeConnection &current);
// Lock → off after 30 s, sleep → off, unlock → on, tied to this bridge; none without a room.
std::vector<MacTriggerRule> suggestedTriggers(pellanor::BridgeConnection &current);

// The computer's trigger rules: one row each with its last run, suggestions while there are none. Every change is
// stored at once; the trigger centre reads the list at each event.
class MacTriggersTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTriggersTab)

public:
    // Without `apps`, the session's running applications.
    MacTriggersTab(AppModel &model, IntegrationSettings &settings, MacTriggerCenter &center,
        std::shared_ptr<const RunningApplications> apps = nullptr, QWidget *parent = nullptr);
    ~MacTriggersTab() override;

    std::vector<MacTriggerRow *> rows() const { return m_rows; }
    SettingsListPage *page() const { return m_page; }

private:
    void add();
    void addSuggestions();
    void remove(const QUuid &id);
    void write(const MacTriggerRule &rule);
    void rebuild();
    void refreshFirings();
    void followCurrent();
    void refreshEmptyState();

    AppModel &m_model;
    IntegrationSettings &m_settings;
    MacTriggerCenter &m_center;
    std::shared_ptr<const RunningApplications> m_apps;
    SettingsListPage *m_page;
    std::vector<MacTriggerRow *> m_rows;
    pellanor::BridgeConnection *m_followed = nullptr;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    std::optional<bool> m_emptyEnabled;
};

}
