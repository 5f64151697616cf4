/*
 * Lists the trigger rules as rows and keeps those rows in step with the stored settings. The
 * settings hold the real list: adding, removing and editing each copy it, change the copy and
 * store it whole, and the triggersChanged signal then leads to rebuild, which updates or replaces
 * the rows. Beside this, the tab follows the selected bridge connection and watches its rooms,
 * because the suggested triggers can be offered only when there is a room to aim at. Changes in
 * the trigger history only refresh each row's last run.
 */
#include "features/settings/MacTriggersTab.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "features/settings/HotkeyListPage.h"
#include "features/settings/MacTriggerApps.h"
#include "features/settings/MacTriggerRow.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/EmptyState.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

MacTriggerRule madeRule(MacTriggerEvent event, MacAction action, double delay)
{
    MacTriggerRule rule;
    rule.event = event;
    rule.action = std::move(action);
    rule.delaySeconds = delay;
    return rule;
}

// No room gives no target, so a rule can still be made before any room is known.
std::optional<MacActionTarget> roomTarget(const std::optional<pellanor::HueGroup> &room)
{
    if (!room) {
        return std::nullopt;
    }
    return MacActionTarget { .type = "room", .id = room->id };
}

}

// Works without a connection or rooms too: the rule then has no target. It sets no bridgeID,
// unlike the suggestions.
MacTriggerRule defaultTrigger(pellanor::BridgeConnection *current)
{
    std::optional<pellanor::HueGroup> room;
    if (current && !current->rooms()->empty()) {
        room = current->rooms()->front();
    }
    return madeRule(MacTriggerEvent::screenLocked,
        MacAction { .kind = MacAction::Kind::turnOff, .target = roomTarget(room) }, 0);
}

// Goes by the order of rooms(): with a kitchen, a studio and an office in that order, the studio
// is taken. The room is returned as a copy, and an empty result means the bridge has no rooms at
// all.
std::optional<pellanor::HueGroup> suggestedRoom(pellanor::BridgeConnection &current)
{
    const auto rooms = current.rooms();
    if (rooms->empty()) {
        return std::nullopt;
    }
    for (const pellanor::HueGroup &room : *rooms) {
        const std::string archetype = room.archetype();
        if (archetype == "office" || archetype == "computer" || archetype == "studio") {
            return room;
        }
    }
    return rooms->front();
}

std::vector<MacTriggerRule> suggestedTriggers(pellanor::BridgeConnection &current)
{
    const std::optional<pellanor::HueGroup> room = suggestedRoom(current);
    if (!room) {
        return {};
    }
    // All three suggestions share the room and carry this bridge's id, so they differ only in
    // event, kind and delay.
    const auto action = [&](MacAction::Kind kind) {
        return MacAction { .kind = kind, .bridgeID = current.id(), .target = roomTarget(room) };
    };
    // The sleep rule has delay 0 because delayApplies rules out a delay for that event.
    return { madeRule(MacTriggerEvent::screenLocked, action(MacAction::Kind::turnOff), 30),
        madeRule(MacTriggerEvent::willSleep, action(MacAction::Kind::turnOff), 0),
        madeRule(MacTriggerEvent::screenUnlocked, action(MacAction::Kind::turnOn), 0) };
}

// A null `apps` is replaced by the session's own source, so m_apps can be dereferenced for every
// row. The signals are connected first; followCurrent and rebuild then draw the starting state,
// which no signal announces.
MacTriggersTab::MacTriggersTab(AppModel &model, IntegrationSettings &settings, MacTriggerCenter &center,
    std::shared_ptr<const RunningApplications> apps, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
    , m_center(center)
    , m_apps(apps ? std::move(apps) : std::make_shared<SessionApplications>())
    , m_page(new SettingsListPage(u"Add Trigger"_s,
          u"Before sleep, Vantrelisk holds the computer awake for up to 4 s so the command gets through."_s, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_page);
    connect(m_page->addButton(), &QPushButton::clicked, this, &MacTriggersTab::add);
    connect(&m_settings, &IntegrationSettings::triggersChanged, this, &MacTriggersTab::rebuild);
    connect(&m_center, &MacTriggerCenter::historyChanged, this, &MacTriggersTab::refreshFirings);
    connect(&m_model, &AppModel::connectionsChanged, this, &MacTriggersTab::followCurrent);
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, &MacTriggersTab::followCurrent);
    followCurrent();
    rebuild();
}

// Defined here because the header only forward-declares ConnectionWatcher, and the unique_ptr
// needs the complete type to delete it.
MacTriggersTab::~MacTriggersTab() = default;

// Runs when the connections or the selection change. The watcher is replaced only if the current
// connection is another one, but the empty state is checked every time.
void MacTriggersTab::followCurrent()
{
    pellanor::BridgeConnection *current = m_model.current();
    if (current != m_followed) {
        m_followed = current;
        // The old watcher goes before a new one is made, and its link to refreshEmptyState goes
        // with it. Without a current connection none takes its place.
        m_watcher.reset();
        if (current) {
            // The suggestions need a room.
            m_watcher = std::make_unique<pellanor::ConnectionWatcher>(
                *current, std::vector<pellanor::ResourceType> { pellanor::ResourceType::room });
            connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &MacTriggersTab::refreshEmptyState);
        }
    }
    refreshEmptyState();
}

void MacTriggersTab::refreshEmptyState()
{
    pellanor::BridgeConnection *current = m_model.current();
    const bool enabled = current && !current->rooms()->empty();
    // m_emptyEnabled starts without a value, which equals neither true nor false, so the first
    // call always builds the empty state. Later calls rebuild it only when the suggestions become
    // available or unavailable, not at every change to a room.
    if (m_emptyEnabled == enabled) {
        return;
    }
    m_emptyEnabled = enabled;
    m_page->setEmptyState(new EmptyState(u"No Computer Triggers"_s, u"laptopcomputer.and.arrow.down"_s,
        u"Let your computer drive the lights: turn the office off when you lock the screen or the computer sleeps, "
        u"bring it back when you return, or set a scene when a video-call app opens."_s,
        EmptyState::Style::page,
        EmptyStateAction { .title = u"Add Trigger"_s, .help = {}, .isEnabled = true, .action = [this] { add(); } },
        EmptyStateAction { .title = u"Add Suggested Triggers"_s,
            .help = u"Lock the screen \u2192 office off after 30 s, sleep \u2192 office off, unlock \u2192 office on"_s,
            .isEnabled = enabled,
            .action = [this] { addSuggestions(); } }));
}

void MacTriggersTab::add()
{
    std::vector<MacTriggerRule> list = m_settings.triggers();
    list.push_back(defaultTrigger(m_model.current()));
    m_settings.setTriggers(std::move(list));
}

// Looks up the connection again, since it may have gone since the button was drawn. The new rules
// go after the existing ones and are stored in one step, so the list changes once and not three
// times.
void MacTriggersTab::addSuggestions()
{
    pellanor::BridgeConnection *current = m_model.current();
    if (!current) {
        return;
    }
    std::vector<MacTriggerRule> made = suggestedTriggers(*current);
    if (made.empty()) {
        return; // the rooms went between drawing and the click
    }
    std::vector<MacTriggerRule> list = m_settings.triggers();
    list.insert(list.end(), made.begin(), made.end());
    m_settings.setTriggers(std::move(list));
}

void MacTriggersTab::remove(const QUuid &id)
{
    std::vector<MacTriggerRule> list = m_settings.triggers();
    std::erase_if(list, [&id](const MacTriggerRule &rule) { return rule.id == id; });
    m_settings.setTriggers(std::move(list));
}

// Replaces the stored rule with the same id. A rule that is no longer stored is not added back, so
// a late edit cannot revive a removed one, and an unchanged list is not stored again.
void MacTriggersTab::write(const MacTriggerRule &rule)
{
    std::vector<MacTriggerRule> list = m_settings.triggers();
    bool found = false;
    for (MacTriggerRule &stored : list) {
        if (stored.id == rule.id) {
            stored = rule;
            found = true;
        }
    }
    if (found && list != m_settings.triggers()) {
        m_settings.setTriggers(std::move(list));
    }
}

// If the ids are the same in the same order, the existing rows only get new values. This matters
// during an edit, when the row that emitted the signal is still at work: it keeps its widget and
// focus. Any added, removed or moved rule makes new rows for the whole list.
void MacTriggersTab::rebuild()
{
    const std::vector<MacTriggerRule> &list = m_settings.triggers();
    bool same = list.size() == m_rows.size();
    // The sizes are compared first, so m_rows[i] is never read past its end.
    for (std::size_t i = 0; same && i < list.size(); ++i) {
        same = list[i].id == m_rows[i]->rule().id;
    }
    if (same) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            m_rows[i]->present(list[i]);
        }
    } else {
        // This drops only the pointers; the widgets themselves are handled through the page, which
        // receives the new set below.
        m_rows.clear();
        std::vector<QWidget *> widgets;
        for (const MacTriggerRule &rule : list) {
            auto *row = new MacTriggerRow(rule, m_model, *m_apps);
            connect(row, &MacTriggerRow::edited, this, &MacTriggersTab::write);
            connect(row, &MacTriggerRow::removeClicked, this, &MacTriggersTab::remove);
            connect(row, &MacTriggerRow::testClicked, this, [this](const MacTriggerRule &tested) { m_center.test(tested); });
            m_rows.push_back(row);
            widgets.push_back(row);
        }
        m_page->setRows(widgets);
    }
    // Needed after both branches: new rows start with no last run shown.
    refreshFirings();
}

// Takes the first history entry with the row's rule id as its last run, so it relies on the
// history being ordered newest first. A rule with no entry passes an empty value, which hides the
// display.
void MacTriggersTab::refreshFirings()
{
    const std::deque<MacTriggerCenter::Firing> &history = m_center.history();
    for (MacTriggerRow *row : m_rows) {
        std::optional<MacTriggerCenter::Firing> last;
        for (const MacTriggerCenter::Firing &firing : history) {
            if (firing.rule == row->rule().id) {
                last = firing;
                break;
            }
        }
        row->setLastFiring(last);
    }
}

}
