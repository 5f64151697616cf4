/*
 * Lists the stored hotkey bindings as editable rows and keeps rows and storage in step. Changes
 * run in a circle: a row emits edited or removeClicked, the tab alters a copy of the list and
 * passes it to IntegrationSettings, and hotkeysChanged leads to rebuild, which reuses the rows or
 * makes new ones. Conflicts and the last fired binding come from HotkeyCenter and pass through
 * refreshRows alone. Rows and bindings are matched by position there, so m_rows has to keep the
 * order of the stored list. A single-shot timer runs refreshRows once more when a fired mark is
 * due to go.
 */
#include "features/settings/HotkeysTab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/settings/HotkeyListPage.h"
#include "features/settings/KeyRecorder.h"
#include "features/settings/MacActionEditor.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Control and option as stored: Super+Alt on this desktop, which neither GNOME nor Plasma takes for itself.
constexpr std::uint32_t superAlt = KeyCombo::control | KeyCombo::option;

// No bridge and a bridge without rooms give the same result, so callers have one case to handle.
std::optional<MacActionTarget> firstRoom(pellanor::BridgeConnection *current)
{
    if (!current) {
        return std::nullopt;
    }
    const auto rooms = current->rooms();
    if (rooms->empty()) {
        return std::nullopt;
    }
    return MacActionTarget { .type = "room", .id = rooms->front().id };
}

// Fields not passed in keep the defaults of HotkeyBinding.
HotkeyBinding madeBinding(std::optional<KeyCombo> combo, MacAction action)
{
    HotkeyBinding made;
    made.combo = std::move(combo);
    made.action = std::move(action);
    return made;
}

}

// Works without a bridge too: the action then has no target and the user picks one in the row.
HotkeyBinding defaultHotkey(pellanor::BridgeConnection *current)
{
    return madeBinding(std::nullopt, MacAction { .kind = MacAction::Kind::toggle, .target = firstRoom(current) });
}

// Gives one binding or four: turning everything off needs no room, so it is added before the room
// check, and the other three share the first room.
std::vector<HotkeyBinding> suggestedHotkeys(pellanor::BridgeConnection &current)
{
    std::vector<HotkeyBinding> made;
    made.push_back(madeBinding(KeyCombo { .keyCode = '0', .carbonModifiers = superAlt, .keyLabel = "0" },
        MacAction { .kind = MacAction::Kind::allOff }));
    const std::optional<MacActionTarget> room = firstRoom(&current);
    if (!room) {
        return made;
    }
    // The key code is the lower-case letter, while the label is the capital the user sees.
    made.push_back(madeBinding(KeyCombo { .keyCode = 'l', .carbonModifiers = superAlt, .keyLabel = "L" },
        MacAction { .kind = MacAction::Kind::toggle, .target = room }));
    made.push_back(madeBinding(KeyCombo { .keyCode = 0xff52, .carbonModifiers = superAlt, .keyLabel = "Up" },
        MacAction { .kind = MacAction::Kind::brighter, .target = room, .value = 15.0 }));
    made.push_back(madeBinding(KeyCombo { .keyCode = 0xff54, .carbonModifiers = superAlt, .keyLabel = "Down" },
        MacAction { .kind = MacAction::Kind::dimmer, .target = room, .value = 15.0 }));
    return made;
}

// The limit is exclusive: with 3000 ms, a mark shows at 2999 and is gone at 3000. A missing
// firedID equals no binding, so it marks nothing.
bool showsFiredMark(const QUuid &binding, const std::optional<QDateTime> &fired, const std::optional<QUuid> &firedID,
    const QDateTime &now)
{
    return fired && firedID == binding && fired->msecsTo(now) < firedMarkMs;
}

HotkeyRow::HotkeyRow(const HotkeyBinding &binding, AppModel &model, HotkeySuspension &hotkeys, QWidget *parent)
    : QWidget(parent)
    , m_id(binding.id)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(10);

    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(u"enabled"_s);
    m_enabled->setAccessibleName(u"Enabled"_s);
    row->addWidget(m_enabled);

    m_recorder = new KeyComboRecorder(hotkeys, this);
    row->addWidget(m_recorder);

    row->addWidget(new SymbolView(u"arrow.right"_s, QSize(14, 14), Theme::tertiaryLabel, this));

    m_editor = new MacActionEditor(model, this);
    row->addWidget(m_editor);
    row->addStretch(1);

    m_fired = new SymbolView(u"bolt.fill"_s, QSize(14, 14), Theme::yellow, this);
    m_fired->setObjectName(u"firedMark"_s);
    m_fired->setToolTip(u"Fired just now"_s);
    // Transparent and hidden, to agree with m_showsFired starting as false.
    m_fired->setOpacity(0);
    m_fired->hide();
    row->addWidget(m_fired);
    m_firedFade = new QVariantAnimation(this);
    m_firedFade->setDuration(firedFadeMs);
    m_firedFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_firedFade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_fired->setOpacity(value.toDouble()); });
    // Runs after fades in both directions: the mark stays after fading in and is hidden after
    // fading out.
    connect(m_firedFade, &QVariantAnimation::finished, this, [this] { m_fired->setVisible(m_showsFired); });

    m_remove = new QToolButton(this);
    m_remove->setObjectName(u"remove"_s);
    m_remove->setIcon(symbolIcon(u"minus.circle"));
    m_remove->setAutoRaise(true);
    setSymbolHelp(m_remove, u"Remove"_s);
    row->addWidget(m_remove);

    // Filled before the edit signals are connected, so nothing set here can come out as an edit.
    // Conflict and fired start as false; the tab sets the real values in refreshRows.
    present(binding, false, false);

    // Whichever part changed, the whole binding is sent, read afresh from the controls.
    connect(m_enabled, &QCheckBox::clicked, this, [this] { emit edited(current()); });
    connect(m_recorder, &KeyComboRecorder::comboEdited, this, [this] { emit edited(current()); });
    connect(m_editor, &MacActionEditor::actionEdited, this, [this] { emit edited(current()); });
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeClicked(m_id); });
}

void HotkeyRow::present(const HotkeyBinding &binding, bool conflict, bool fired)
{
    m_enabled->setChecked(binding.enabled);
    m_recorder->setCombo(binding.combo);
    m_recorder->setConflict(conflict);
    m_editor->setAction(binding.action);
    showFired(fired);
}

// An unchanged state returns early, so the frequent calls from refreshRows do not restart a
// running fade.
void HotkeyRow::showFired(bool fired)
{
    if (fired == m_showsFired) {
        return;
    }
    m_showsFired = fired;
    m_firedFade->stop();
    if (!isVisible()) {
        // Nobody watches a fade here: the mark lands where it is going.
        m_fired->setOpacity(fired ? 1 : 0);
        m_fired->setVisible(fired);
        return;
    }
    m_fired->show();
    {
        // A stopped animation works its value out again from new ends and would report it at once.
        const QSignalBlocker quiet(m_firedFade);
        // Starts from the present opacity, so a fade that is reversed halfway, say at 0.4, turns
        // round there without a jump.
        m_firedFade->setStartValue(m_fired->opacity());
        m_firedFade->setEndValue(fired ? 1.0 : 0.0);
    }
    // Started after the blocker is gone; otherwise neither the opacity steps nor the end of the
    // fade would be reported.
    m_firedFade->start();
}

// The id is the one the row was created with, which lets write find the stored binding.
HotkeyBinding HotkeyRow::current() const
{
    HotkeyBinding binding;
    binding.id = m_id;
    binding.enabled = m_enabled->isChecked();
    binding.combo = m_recorder->combo();
    binding.action = m_editor->action();
    return binding;
}

HotkeysTab::HotkeysTab(AppModel &model, IntegrationSettings &settings, HotkeyCenter &center, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
    , m_center(center)
    , m_suspension(std::make_unique<CenterSuspension>(center))
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
    , m_page(new SettingsListPage(u"Add Hotkey"_s,
          u"Hotkeys work everywhere while Vantrelisk is running (in the system tray is enough)."_s, this))
    , m_firedTimer(new QTimer(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_page);
    m_firedTimer->setSingleShot(true);
    // Nothing else signals that a mark has run out, so the timer triggers the refresh that removes
    // it.
    connect(m_firedTimer, &QTimer::timeout, this, &HotkeysTab::refreshRows);
    connect(m_page->addButton(), &QPushButton::clicked, this, &HotkeysTab::add);

    connect(&m_settings, &IntegrationSettings::hotkeysChanged, this, &HotkeysTab::rebuild);
    connect(&m_center, &HotkeyCenter::conflictsChanged, this, &HotkeysTab::refreshRows);
    connect(&m_center, &HotkeyCenter::lastFiredChanged, this, &HotkeysTab::refreshRows);
    connect(&m_model, &AppModel::connectionsChanged, this, &HotkeysTab::refreshEmptyState);
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, &HotkeysTab::refreshEmptyState);
    // The signals above only tell of later changes, so the present state is fetched here.
    refreshEmptyState();
    rebuild();
}

// Defined here because the header only declares CenterSuspension, and unique_ptr needs the full
// type to delete it.
HotkeysTab::~HotkeysTab() = default;

// The function must not be empty, as refreshRows calls it right away.
void HotkeysTab::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    refreshRows();
}

// Rebuilt only when a current bridge appears or goes away, since that is all the suggestions
// button depends on. Switching between two bridges changes nothing here: the actions look up the
// current one when clicked. The first call builds it in any case, as the page has none yet.
void HotkeysTab::refreshEmptyState()
{
    const bool enabled = m_model.current() != nullptr;
    if (m_page->emptyState() && enabled == m_emptyEnabled) {
        return;
    }
    m_emptyEnabled = enabled;
    // The keys named as the rows will show them.
    const auto keys = [](const char *label) {
        // No key code is given, as this combination is made for its text only and is not stored.
        return QString::fromStdString(KeyCombo { .carbonModifiers = superAlt, .keyLabel = label }.display());
    };
    m_page->setEmptyState(new EmptyState(u"No Hotkeys"_s, u"keyboard"_s,
        u"Control your lights from any app: toggle the office with %1, dim the lounge, or turn everything off."_s.arg(
            keys("O")),
        EmptyState::Style::page,
        EmptyStateAction { .title = u"Add Hotkey"_s, .help = {}, .isEnabled = true, .action = [this] { add(); } },
        EmptyStateAction { .title = u"Add Suggested Hotkeys"_s,
            .help = u"%1 all off, and %2 / %3 / %4 to toggle, brighten and dim your first room"_s.arg(
                keys("0"), keys("L"), keys("Up"), keys("Down")),
            .isEnabled = enabled,
            .action = [this] { addSuggestions(); } }));
}

// Touches no row itself; the new one appears when hotkeysChanged reaches rebuild.
void HotkeysTab::add()
{
    std::vector<HotkeyBinding> list = m_settings.hotkeys();
    list.push_back(defaultHotkey(m_model.current()));
    m_settings.setHotkeys(std::move(list));
}

void HotkeysTab::addSuggestions()
{
    pellanor::BridgeConnection *current = m_model.current();
    // Checked again at the click, because suggestedHotkeys takes a reference and needs a bridge.
    if (!current) {
        return;
    }
    std::vector<HotkeyBinding> list = m_settings.hotkeys();
    for (HotkeyBinding &made : suggestedHotkeys(*current)) {
        list.push_back(std::move(made));
    }
    // The whole set is stored in one call, not one call for each binding.
    m_settings.setHotkeys(std::move(list));
}

// The id refers to a member of the row being removed. It stays valid during this call because the
// page deletes rows later, from the event loop.
void HotkeysTab::remove(const QUuid &id)
{
    std::vector<HotkeyBinding> list = m_settings.hotkeys();
    std::erase_if(list, [&id](const HotkeyBinding &binding) { return binding.id == id; });
    m_settings.setHotkeys(std::move(list));
}

// An id no longer in the list is ignored, so a late edit from a removed row cannot bring its
// binding back.
void HotkeysTab::write(const HotkeyBinding &binding)
{
    std::vector<HotkeyBinding> list = m_settings.hotkeys();
    bool found = false;
    for (HotkeyBinding &stored : list) {
        if (stored.id == binding.id) {
            stored = binding;
            found = true;
        }
    }
    // Storing an equal list is skipped, as each store makes the hot keys be grabbed again.
    if (found && list != m_settings.hotkeys()) {
        m_settings.setHotkeys(std::move(list));
    }
}

// Keeps the widgets while the ids and their order match, so editing a binding does not destroy the
// recorder or editor in use. Rows A, B against a list A, B are reused; with only B left the sizes
// differ and all rows are made anew.
void HotkeysTab::rebuild()
{
    const std::vector<HotkeyBinding> &list = m_settings.hotkeys();
    bool same = list.size() == m_rows.size();
    for (std::size_t i = 0; same && i < list.size(); ++i) {
        same = list[i].id == m_rows[i]->id();
    }
    if (!same) {
        // Dropped before setRows schedules the old widgets for deletion; these pointers own
        // nothing.
        m_rows.clear();
        std::vector<QWidget *> widgets;
        for (const HotkeyBinding &binding : list) {
            // Created without a parent, which setRows then supplies.
            auto *row = new HotkeyRow(binding, m_model, *m_suspension);
            connect(row, &HotkeyRow::edited, this, &HotkeysTab::write);
            connect(row, &HotkeyRow::removeClicked, this, &HotkeysTab::remove);
            m_rows.push_back(row);
            widgets.push_back(row);
        }
        m_page->setRows(widgets);
    }
    // Needed in both cases: reused rows may have new content, and new rows do not know their
    // conflict or fired state yet.
    refreshRows();
}

void HotkeysTab::refreshRows()
{
    const std::vector<HotkeyBinding> &list = m_settings.hotkeys();
    const std::optional<HotkeyCenter::Fired> &fired = m_center.lastFired();
    // Read once, so all rows and the timer below measure against the same moment.
    const QDateTime now = m_now();
    // Both sizes bound the loop, because signals from m_center also lead here and need not wait
    // for a rebuild after the list has changed.
    for (std::size_t i = 0; i < list.size() && i < m_rows.size(); ++i) {
        const HotkeyBinding &binding = list[i];
        m_rows[i]->present(binding, m_center.conflicts().contains(binding.id),
            showsFiredMark(binding.id, fired ? std::optional(fired->date) : std::nullopt,
                fired ? std::optional(fired->binding) : std::nullopt, now));
    }
    // The timer is set anew from the time left: a binding fired 1200 ms ago leaves 1800 ms. Firing
    // again moves the end back, and an expired mark starts no timer.
    m_firedTimer->stop();
    if (fired) {
        const qint64 left = firedMarkMs - fired->date.msecsTo(now);
        if (left > 0) {
            m_firedTimer->start(int(left));
        }
    }
}

}
