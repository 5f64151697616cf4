/*
 * Shows the rooms or the zones of one bridge as a searchable list beside a detail page, and lets
 * the user create, edit and delete them. Free functions derive what is shown (matches, selection,
 * state line, delete texts, empty page), and the widgets display it. Bridge changes, typing in the
 * search, a newly stored selection and showing the page all lead to refresh(), which filters the
 * groups, settles the selection, brings the rows up to date and then swaps or updates the detail
 * page. The chosen ID lives in the settings; the filtered list and the selected group are copies
 * that each refresh replaces. Edits and deletes run in window-modal dialogs whose callbacks check
 * that the browser still exists.
 */
#include "features/rooms/HomeGroupBrowser.h"

#include <cmath>
#include <exception>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "features/home/HomeMenus.h"
#include "features/home/HomeSettings.h"
#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "features/rooms/HomeGroupDetail.h"
#include "features/rooms/HomeGroupEditor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/Light.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/AccessibleTree.h"
#include "shared/ChosenRows.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/ListFooter.h"
#include "shared/PageShortcut.h"
#include "shared/PowerToggle.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "shell/PageWrite.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using pellanor::BridgeConnection;
using pellanor::HueGroup;
using pellanor::Light;
using pellanor::ResourceType;
using pellanor::toQString;

namespace
{

constexpr int listWidth = 260;
constexpr int groupIDRole = Qt::UserRole + 1;

bool containsText(const QString &text, const QString &search)
{
    return text.contains(search, Qt::CaseInsensitive);
}

// Lower case, for use inside a sentence; callers form the plural by adding an "s", which suits
// both words.
QString kindWord(bool isZone)
{
    return isZone ? u"zone"_s : u"room"_s;
}

}

// Keeps a group when its name, its archetype's display name or the name of one of its lights
// contains the search, ignoring case. The order of the input is kept. Searching for "lamp" keeps a
// room named "Office" if it holds a light named "Desk Lamp". A blank search returns the whole
// list.
std::vector<HueGroup> filterHomeGroups(
    BridgeConnection &connection, const std::vector<HueGroup> &groups, const QString &search)
{
    const QString text = pellanor::trimmed(search);
    if (text.isEmpty()) {
        return groups;
    }
    std::vector<HueGroup> kept;
    for (const HueGroup &group : groups) {
        bool hit = containsText(toQString(group.name()), text)
            || containsText(HomeArchetypes::displayName(group.archetype()), text);
        if (!hit) {
            // Any one light decides, so the lights are read in place, neither copied nor put in order.
            for (const std::string &id : pellanor::lightIDs(connection, group.ref())) {
                // An ID that the connection can't resolve to a light yields null and is passed
                // over, so it can't make the group match.
                const std::shared_ptr<const Light> light = connection.light(id);
                if (light && containsText(toQString(light->name()), text)) {
                    hit = true;
                    break;
                }
            }
        }
        if (hit) {
            kept.push_back(group);
        }
    }
    return kept;
}

// The stored ID is looked up among all groups, not just the filtered ones, so typing a search
// doesn't change the open page. With groups a, b, c, the filter leaving c and b stored, the result
// is b; with an unknown ID stored it is c, the first match. The fallback isn't written to the
// settings. No stored group and no match gives no selection.
std::optional<HueGroup> selectedHomeGroup(
    const std::vector<HueGroup> &groups, const std::vector<HueGroup> &filtered, const QString &storedSelection)
{
    const std::string stored = pellanor::toStdString(storedSelection);
    for (const HueGroup &group : groups) {
        if (group.id == stored) {
            return group;
        }
    }
    if (filtered.empty()) {
        return std::nullopt;
    }
    return filtered.front();
}

// For callers that have no light list at hand; the overload below takes one, so that a row can
// reuse the same lights for its colours.
HomeGroupRowState homeGroupRowState(BridgeConnection &connection, const HueGroup &group)
{
    return homeGroupRowState(connection, group, pellanor::lights(connection, group));
}

// The counts come from the single lights, but the power state and the brightness come from the
// bridge's grouped light, so the two sources can briefly disagree. Without a grouped light, the
// fields filled from it keep their defaults.
HomeGroupRowState homeGroupRowState(
    BridgeConnection &connection, const HueGroup &group, const std::vector<Light> &lights)
{
    HomeGroupRowState state;
    state.lightCount = int(lights.size());
    for (const Light &light : lights) {
        // A light that reports no on state still counts towards the total, but not as lit.
        if (light.on && light.on->on) {
            ++state.onCount;
        }
    }
    if (const auto grouped = pellanor::groupedLight(connection, group)) {
        state.hasGroupedLight = true;
        state.isOn = grouped->on && grouped->on->on;
        if (grouped->dimming && grouped->dimming->brightness) {
            state.brightness = *grouped->dimming->brightness;
        }
    }
    return state;
}

// Whether the line reads as on depends on the count of lit lights, not on isOn. Two of five lit at
// 42.5 gives "2 of 5 on · 43%"; lit lights without a known brightness show 0%. With none lit, one
// light gives "Off · 1 light" and zero lights give "Off · 0 lights".
QString homeGroupStateLine(const HomeGroupRowState &state)
{
    if (state.onCount > 0) {
        const long percent = std::lround(state.brightness.value_or(0.0)); // halves away from zero
        return u"%1 of %2 on · %3%"_s.arg(state.onCount).arg(state.lightCount).arg(percent);
    }
    return u"Off · "_s + QString::number(state.lightCount) + (state.lightCount == 1 ? u" light"_s : u" lights"_s);
}

// Just a count of one takes the singular: "1 room", but "0 rooms" and "3 zones".
QString homeGroupCountText(std::size_t count, bool isZone)
{
    return QString::number(count) + u' ' + kindWord(isZone) + (count == 1 ? u""_s : u"s"_s);
}

QString homeGroupDeleteTitle(const std::optional<HueGroup> &group, bool isZone)
{
    if (!group) {
        return isZone ? u"Delete Zone?"_s : u"Delete Room?"_s;
    }
    return u"Delete "_s + toQString(group->name()) + u"?"_s;
}

// The wording differs by kind because the effects do: lights keep their place when a zone goes,
// while a room's devices lose their room. The scenes are left to the bridge; the delete below
// sends just the removal of the group.
QString homeGroupDeleteMessage(const HueGroup &group, bool isZone)
{
    const QString name = toQString(group.name());
    if (isZone) {
        return u"The lights stay where they are; scenes that belong to \u201C"_s + name
            + u"\u201D are removed by the bridge."_s;
    }
    return u"The devices in \u201C"_s + name
        + u"\u201D become unassigned, and the room\u2019s scenes are removed by the bridge."_s;
}

// Extends the common group menu, so its entries come first and the destructive one stands last.
// Both callbacks are moved into the items and run when the user picks them.
HomeMenu homeGroupRowMenu(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group,
    std::function<void()> onEdit, std::function<void()> onDelete)
{
    HomeMenu items = homeGroupMenu(connection, group);
    items.push_back(HomeMenuItem::divider());
    items.push_back({ .title = u"Edit\u2026"_s, .action = std::move(onEdit) });
    items.push_back({ .title = u"Delete\u2026"_s, .destructive = true, .action = std::move(onDelete) });
    return items;
}

// Chooses among three pages. Zones ignore bridgeHasLights. Rooms offer creation first when the
// bridge has lights; otherwise adding lights becomes the primary action, which needs no
// connection, and creating a room moves to the secondary button.
HomeGroupEmptyPage homeGroupEmptyPage(bool isZone, bool bridgeHasLights)
{
    if (isZone) {
        return HomeGroupEmptyPage { .title = u"No zones yet"_s,
            .symbol = u"circle.dashed"_s,
            .message
            = u"Zones group lights across rooms, like \u201CDownstairs\u201D or \u201CTV area\u201D, so you can "
              u"control them together."_s,
            .primary = u"New Zone\u2026"_s,
            .primaryNeedsConnection = true,
            .primaryAddsLights = false,
            .secondary = {} };
    }
    if (bridgeHasLights) {
        return HomeGroupEmptyPage { .title = u"No rooms yet"_s,
            .symbol = u"square.split.2x2"_s,
            .message = u"Rooms group your lights so you can control them together, and give them their own scenes."_s,
            .primary = u"New Room\u2026"_s,
            .primaryNeedsConnection = true,
            .primaryAddsLights = false,
            .secondary = {} };
    }
    return HomeGroupEmptyPage { .title = u"No rooms yet"_s,
        .symbol = u"square.split.2x2"_s,
        .message = u"Rooms group your lights so you can control them together. Add some lights first."_s,
        .primary = u"Add Lights\u2026"_s,
        .primaryNeedsConnection = false,
        .primaryAddsLights = true,
        .secondary = u"New Room\u2026"_s };
}

// Builds the parts once and leaves them empty; setGroup() fills them and may be called again for
// each new state.
HomeGroupListRow::HomeGroupListRow(BridgeConnection &connection, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_icon(new HomeGroupIcon(30, this))
    , m_name(new QLabel(this))
    , m_state(new QLabel(this))
    , m_power(new PowerToggle(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(10);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name->setObjectName(u"groupName"_s);
    texts->addWidget(m_name);
    m_state->setObjectName(u"stateLine"_s);
    m_state->setFont(textFont(TextStyle::caption));
    setTextRole(m_state, Theme::secondaryLabel);
    texts->addWidget(m_state);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    m_power->setObjectName(u"groupPower"_s);
    m_power->setControlSize(ControlSize::mini);
    row->addWidget(m_power);
    // The handler just sends the command, with the transition time read from the settings at that
    // moment. The row takes its next state from setGroup() when a refresh follows. A toggle before
    // the first setGroup() does nothing.
    connect(m_power, &PowerToggle::toggleRequested, this, [this](bool on) {
        if (m_group) {
            pellanor::setOn(m_connection, *m_group, on, homeTransitionMs(m_settings));
        }
    });
}

// Fetches the lights once and uses them for the counts, the icon colours and the toggle's tint, so
// all of these describe the same moment.
void HomeGroupListRow::setGroup(const HueGroup &group)
{
    m_group = group;
    const std::vector<Light> lights = pellanor::lights(m_connection, group);
    const HomeGroupRowState state = homeGroupRowState(m_connection, group, lights);
    m_icon->setGroup(group);
    m_icon->setColors(homeColors(lights));
    m_icon->setOn(state.isOn);
    m_name->setText(toQString(group.name()));
    m_state->setText(homeGroupStateLine(state));
    // The switch shows the grouped light's state, so a group without one gets no switch.
    m_power->setVisible(state.hasGroupedLight);
    m_power->setOn(state.isOn);
    m_power->setTint(homeTint(lights));
    m_power->setAccessibleName(toQString(group.name()) + u" power"_s);
}

QString HomeGroupListRow::stateLine() const
{
    return m_state->text();
}

// A kind other than zone is treated as room. m_kind has to be initialised before m_watcher, whose
// list of watched types reads it. Lights and grouped lights are watched because the rows show
// their state, the status because it enables the create button of the empty page, and the last
// full sync because it tells an empty bridge from one not yet loaded.
HomeGroupBrowser::HomeGroupBrowser(ResourceType kind, const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind == ResourceType::zone ? ResourceType::zone : ResourceType::room)
    , m_context(context)
    , m_watcher(new pellanor::ConnectionWatcher(context.connection,
          { m_kind, ResourceType::light, ResourceType::groupedLight, ResourceType::device },
          pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::lastFullSync, this))
    , m_search(new QLineEdit(this))
    , m_pages(new QStackedWidget(this))
    , m_list(new QListWidget)
    , m_footer(new ListFooter)
    , m_detail(new QStackedWidget)
{
    setObjectName(isZone() ? u"zonesBrowser"_s : u"roomsBrowser"_s);
    const QString word = isZone() ? u"Zone"_s : u"Room"_s;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // No toolbar in this shell: the search and the new button stand above the list.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    top->setSpacing(8);
    m_search->setObjectName(u"groupSearch"_s);
    m_search->setProperty("searchField", true);
    m_search->setPlaceholderText(u"Filter "_s + kindWord(isZone()) + u"s"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    // 260 - 16 = 244: after the left margin of 8 the field ends at 252, leaving 8 before the edge
    // of the list column below.
    m_search->setFixedWidth(listWidth - 16);
    top->addWidget(m_search);
    top->addStretch(1);
    auto *newButton = new QPushButton(symbolIcon(u"plus"), u"New "_s + word, this);
    newButton->setObjectName(u"newGroup"_s);
    newButton->setToolTip(u"New "_s + word + u" (Ctrl+Alt+N)"_s);
    connect(newButton, &QPushButton::clicked, this, &HomeGroupBrowser::newGroup);
    top->addWidget(newButton);
    addPageShortcut(this, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), [this] { newGroup(); });
    outer->addLayout(top);
    auto *topDivider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(topDivider);
    outer->addWidget(m_pages, 1);

    auto *browser = new QWidget;
    auto *row = new QHBoxLayout(browser);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *listColumn = new QWidget;
    listColumn->setFixedWidth(listWidth);
    auto *listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_list->setObjectName(u"groupList"_s);
    m_list->setAccessibleName(isZone() ? u"Zones"_s : u"Rooms"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter() see the list's key presses before the list handles them.
    m_list->installEventFilter(this);
    listLayout->addWidget(m_list, 1);
    m_footer->addLeading(new ListFooterButton(u"plus"_s, u"New "_s + word, true, [this] { newGroup(); }));
    // Reads m_selected at the click, not at construction, so it acts on the latest selection.
    // refresh() disables the button while there is none.
    m_minus = new ListFooterButton(u"minus"_s, u"Delete "_s + word, true, [this] {
        if (m_selected) {
            askToDelete(*m_selected);
        }
    });
    m_footer->addLeading(m_minus);
    listLayout->addWidget(m_footer);
    row->addWidget(listColumn);
    auto *divider = separatorLine(Qt::Vertical);
    row->addWidget(divider);
    m_detail->setMinimumWidth(0);
    row->addWidget(m_detail, 1);
    // Must be the first page added: refresh() returns to it by index 0, and the empty page is
    // appended after it.
    m_pages->addWidget(browser);

    connect(m_search, &QLineEdit::textChanged, this, &HomeGroupBrowser::refresh);
    // The search the user left the page with; the chosen room or zone is kept in the settings.
    const std::string page = isZone() ? "zones" : "rooms";
    if (const auto *kept = m_context.model.pageMemory().recall<QString>(m_context.connection.id(), page)) {
        // textChanged is already connected to refresh(), so the signal is held back while the page
        // is still being set up. The refresh() at the end of the constructor applies the restored
        // text.
        const QSignalBlocker quiet(m_search);
        m_search->setText(*kept);
    }
    // Kept under the bridge's ID and the page name, so rooms and zones, and different bridges,
    // each get their own search back.
    keepOnLeaving(
        this, [this, page] { m_context.model.pageMemory().keep(m_context.connection.id(), page, m_search->text()); });
    keepChosenRowWidgets(m_list);
    exposeRowWidgets(m_list);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (m_refreshing || !item) {
            return; // a deselection leaves the stored selection alone
        }
        storeSelection(item->data(groupIDRole).toString());
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QListWidgetItem *item = m_list->itemAt(at);
        if (!item) {
            return;
        }
        const std::string id = pellanor::toStdString(item->data(groupIDRole).toString());
        const auto found = std::ranges::find_if(m_filtered, [&](const HueGroup &g) { return g.id == id; });
        if (found == m_filtered.end()) {
            return;
        }
        // Copied because the menu stays open after this handler returns, and a refresh meanwhile
        // can replace m_filtered and what the iterator points to.
        const HueGroup group = *found;
        QPointer<HomeGroupBrowser> self(this);
        auto *menu = new QMenu(this);
        menu->setObjectName(u"groupRowMenu"_s);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(*menu,
            homeGroupRowMenu(
                m_context.connection, group,
                [self, group] {
                    if (self) {
                        self->editGroup(group);
                    }
                },
                [self, group] {
                    if (self) {
                        self->askToDelete(group);
                    }
                }));
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &HomeGroupBrowser::refresh);
    refresh();
}

// Two settings, so choosing a zone doesn't disturb the chosen room.
const pellanor::Setting<QString> &HomeGroupBrowser::selectionSetting() const
{
    return isZone() ? settings::homeSelectedZone : settings::homeSelectedRoom;
}

QString HomeGroupBrowser::storedSelection() const
{
    return selectionSetting().read(m_context.settings);
}

// The write has to come first, since refresh() reads the setting back to find the selected group.
// An empty ID clears the choice, and the refresh then falls back to the first match.
void HomeGroupBrowser::storeSelection(const QString &id)
{
    selectionSetting().write(m_context.settings, id);
    refresh();
}

void HomeGroupBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    window()->setWindowTitle(isZone() ? u"Zones"_s : u"Rooms"_s);
    refresh(); // another screen may have chosen a group meanwhile
}

// Delete and Backspace act on the group whose detail page is open. The event is consumed just in
// that case; with no selection, or with other keys, the list handles it as usual.
bool HomeGroupBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && m_selected) {
            askToDelete(*m_selected);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomeGroupBrowser::refresh()
{
    BridgeConnection &connection = m_context.connection;
    const auto groups = isZone() ? connection.zones() : connection.rooms();
    const bool synced = connection.lastFullSync().has_value();
    // An empty list proves that there are no groups only after a full sync. Before that, the
    // browser page stays up instead of claiming there are none.
    if (groups->empty() && synced) {
        rebuildEmptyPage(!connection.lights()->empty());
        m_pages->setCurrentWidget(m_emptyPage);
        // Cleared so that the row menu, the Delete key and the callbacks of an older detail page
        // find no group to act on behind the empty page.
        m_filtered.clear();
        m_selected.reset();
        return;
    }
    m_pages->setCurrentIndex(0);

    m_filtered = filterHomeGroups(connection, *groups, m_search->text());
    m_selected = selectedHomeGroup(*groups, m_filtered, storedSelection());

    // Clearing the list and setting the current item below emit currentItemChanged. The flag keeps
    // that handler from storing a selection and entering refresh() again.
    m_refreshing = true;
    std::vector<std::string> shownIDs;
    for (int i = 0; i < m_list->count(); ++i) {
        shownIDs.push_back(pellanor::toStdString(m_list->item(i)->data(groupIDRole).toString()));
    }
    std::vector<std::string> wantedIDs;
    for (const HueGroup &group : m_filtered) {
        wantedIDs.push_back(group.id);
    }
    // Compares IDs in order. With rows a, b, c, a search leaving a and c makes new rows, while a
    // renamed b or a changed brightness leaves the IDs equal and the widgets in place.
    if (shownIDs != wantedIDs) {
        // Another set or order of rows: the rows are made again; otherwise each row only takes its group's state.
        const KeptPlace kept(*m_list);
        m_list->clear();
        // The list owns the widgets set on its items and discards them in clear(), so the map must
        // be emptied with it.
        m_rows.clear();
        for (const HueGroup &group : m_filtered) {
            auto *item = new QListWidgetItem(m_list);
            item->setData(groupIDRole, toQString(group.id));
            auto *rowWidget = new HomeGroupListRow(connection, m_context.settings);
            m_list->setItemWidget(item, rowWidget);
            m_rows[group.id] = rowWidget;
        }
    }
    // Rows and m_filtered hold the same IDs in the same order by now, so one index serves both and
    // at() finds a widget for each group.
    for (int index = 0; index < int(m_filtered.size()); ++index) {
        const HueGroup &group = m_filtered[std::size_t(index)];
        QListWidgetItem *item = m_list->item(index);
        HomeGroupListRow *rowWidget = m_rows.at(group.id);
        rowWidget->setGroup(group);
        // The item doesn't take its height from the widget by itself, so the hint is set again
        // after setGroup() has changed the texts.
        item->setSizeHint(rowWidget->sizeHint());
        if (m_selected && m_selected->id == group.id) {
            m_list->setCurrentItem(item);
        }
    }
    if (!m_selected || std::ranges::none_of(m_filtered, [&](const HueGroup &g) { return g.id == m_selected->id; })) {
        m_list->clearSelection(); // a selection hidden by the search keeps its page, without a highlighted row
    }
    m_refreshing = false;

    // Counts all groups, not the matches: with 7 rooms and a search leaving 2, the footer still
    // reads "7 rooms".
    m_footer->setTrailingText(homeGroupCountText(groups->size(), isZone()));
    m_minus->setEnabled(m_selected.has_value());
    showDetail();
}

// Keeps the current page where it can: the page of the same group takes the new data, and an
// unchanged "no matching" page stays. Otherwise the page is replaced, so frequent refreshes don't
// reset what the user is looking at.
void HomeGroupBrowser::showDetail()
{
    const std::string id = m_selected ? m_selected->id : std::string();
    if (auto *page = qobject_cast<HomeGroupDetail *>(m_detailPage); page && m_selected && id == m_detailID) {
        page->setGroup(*m_selected); // the same group, perhaps renamed or with other members
        return;
    }
    // An empty m_detailID marks the "no matching" page. Its message quotes the search, so going
    // from "lam" to "lamp" still needs a new page; the text it was built for is kept as a
    // property.
    if (!m_selected && m_detailPage && m_detailID.empty()
        && m_detailPage->property("search").toString() == m_search->text()) {
        return;
    }
    m_detailID = id;
    if (m_detailPage) {
        m_detail->removeWidget(m_detailPage);
        // Deletion waits for the event loop, so a page whose own handler led here isn't destroyed
        // while that handler runs.
        m_detailPage->deleteLater();
    }
    if (m_selected) {
        // A new page for every group, so no state of one group's page reaches another's.
        const HueGroup group = *m_selected;
        QPointer<HomeGroupBrowser> self(this);
        m_detailPage = new HomeGroupDetail(
            m_context, group,
            [self, id] {
                // The page may be outlived by its group's selection, so the callback acts only
                // while its own group is selected. It passes on m_selected, which may be newer
                // than the group the page was created with.
                if (self && self->m_selected && self->m_selected->id == id) {
                    self->editGroup(*self->m_selected);
                }
            },
            [self, id] {
                if (self && self->m_selected && self->m_selected->id == id) {
                    self->askToDelete(*self->m_selected);
                }
            });
    } else {
        m_detailPage = new EmptyState(u"No matching "_s + kindWord(isZone()) + u"s"_s, u"magnifyingglass"_s,
            u"Nothing matches \u201C"_s + m_search->text() + u"\u201D."_s, EmptyState::Style::placeholder);
        m_detailPage->setObjectName(u"noMatch"_s);
        m_detailPage->setProperty("search", m_search->text());
    }
    m_detail->addWidget(m_detailPage);
    m_detail->setCurrentWidget(m_detailPage);
}

// Called on each refresh without groups, but builds a new page only the first time or when the
// bridge gains its first light or loses its last. The button below is updated every time, as the
// connection can change while the page stays.
void HomeGroupBrowser::rebuildEmptyPage(bool hasLights)
{
    if (!m_emptyPage || m_emptyPageHasLights != hasLights) {
        if (m_emptyPage) {
            m_pages->removeWidget(m_emptyPage);
            m_emptyPage->deleteLater();
        }
        m_emptyPageHasLights = hasLights;
        const HomeGroupEmptyPage page = homeGroupEmptyPage(isZone(), hasLights);
        AppModel &model = m_context.model;
        EmptyStateAction primary { .title = page.primary, .help = {}, .isEnabled = true, .action = {} };
        if (page.primaryAddsLights) {
            primary.action = [&model] {
                // The room ID is reset before the flag is raised, so whatever reacts to the flag
                // finds no room left from an earlier request.
                model.setAddDevicesRoomID(std::nullopt);
                model.setAddingDevices(true);
            };
        } else {
            primary.action = [this] { newGroup(); };
        }
        std::optional<EmptyStateAction> secondary;
        if (!page.secondary.isEmpty()) {
            secondary = EmptyStateAction { .title = page.secondary, .help = {}, .isEnabled = true, .action = [this] {
                                              newGroup();
                                          } };
        }
        m_emptyPage
            = new EmptyState(page.title, page.symbol, page.message, EmptyState::Style::page, primary, secondary);
        m_emptyPage->setObjectName(u"emptyPage"_s);
        m_pages->addWidget(m_emptyPage);
    }
    // Creating needs a connected bridge; adding lights does not.
    const HomeGroupEmptyPage page = homeGroupEmptyPage(isZone(), hasLights);
    if (page.primaryNeedsConnection) {
        // Takes the first push button found in the page as the primary one, so this depends on the
        // order in which EmptyState creates its buttons. value(0) gives null if there is none.
        if (QPushButton *button = m_emptyPage->findChildren<QPushButton *>().value(0)) {
            button->setEnabled(m_context.connection.status().isConnected());
        }
    }
}

// A request without a group asks the editor for a new one; editGroup() differs just in passing the
// group.
void HomeGroupBrowser::newGroup()
{
    openEditor(
        HomeGroupEditorRequest { .id = QUuid::createUuid(), .kind = m_kind, .group = std::nullopt, .preselected = {} });
}

void HomeGroupBrowser::editGroup(const HueGroup &group)
{
    openEditor(HomeGroupEditorRequest { .id = QUuid::createUuid(), .kind = m_kind, .group = group, .preselected = {} });
}

// Closes an editor already open before showing another. The sheet deletes itself on closing, and
// open() returns at once, so the results arrive through the two callbacks.
void HomeGroupBrowser::openEditor(HomeGroupEditorRequest request)
{
    if (m_editorSheet) {
        m_editorSheet->close();
    }
    auto *sheet = new QDialog(this);
    sheet->setObjectName(u"groupEditorSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(800, 600);
    sheet->setWindowTitle(homeGroupEditorTitle(request));
    QPointer<HomeGroupBrowser> self(this);
    auto *editor = new HomeGroupEditor(
        *sheet, std::move(request), m_context.connection,
        [self](std::optional<std::string> id) {
            if (self && id) {
                // Selects the saved group. Should the connection not list it yet, refresh() shows
                // the fallback, and the stored ID takes effect at the refresh after it arrives.
                self->storeSelection(toQString(*id));
            }
        },
        [self](const HueGroup &group) {
            if (self) {
                self->askToDelete(group);
            }
        },
        sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    m_editorSheet = sheet;
    sheet->open();
}

// Asks first and deletes on confirmation. Every way to delete from this page comes through here:
// minus button, Delete key, row menu, detail page and editor.
void HomeGroupBrowser::askToDelete(const HueGroup &group)
{
    if (m_dialog) {
        m_dialog->close();
    }
    auto *box = new QMessageBox(QMessageBox::Warning, homeGroupDeleteTitle(group, isZone()),
        homeGroupDeleteTitle(group, isZone()), QMessageBox::NoButton, this);
    box->setObjectName(u"deleteConfirmation"_s);
    box->setInformativeText(homeGroupDeleteMessage(group, isZone()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove = box->addButton(isZone() ? u"Delete Zone"_s : u"Delete Room"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmDelete"_s);
    // The reject role makes this the button that Escape and closing the box stand for, so neither
    // can delete.
    box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    QPointer<HomeGroupBrowser> self(this);
    // The group is captured by value: the argument may refer to m_selected, which a refresh can
    // replace while the box is open.
    connect(remove, &QPushButton::clicked, this, [self, group] {
        if (!self) {
            return;
        }
        // The delete completes when the browser goes first; a failure then is told in the recent errors.
        BridgeConnection &connection = self->m_context.connection;
        const QString context = (self->isZone() ? u"Delete zone \u201C"_s : u"Delete room \u201C"_s)
            + toQString(group.name()) + u"\u201D"_s;
        PageWrite::start(
            connection, *self, context,
            [connection = QPointer(&connection), group]() -> QCoro::Task<std::optional<QString>> {
                try {
                    if (connection) {
                        co_await connection->remove(group.type, group.id, BridgeConnection::Partial::fails);
                    }
                } catch (...) {
                    co_return pellanor::describeError(std::current_exception());
                }
                co_return std::nullopt;
            },
            [self, group](const std::optional<QString> &error) {
                if (!self) {
                    return;
                }
                if (error) {
                    self->showError(*error);
                } else if (self->storedSelection() == toQString(group.id)) {
                    self->storeSelection(QString());
                }
                // Emitted after a failure as well as after a success, so it tells that the attempt
                // has ended, not that the group is gone.
                emit self->deleteFinished();
            });
    });
    m_dialog = box;
    box->open();
}

// Shares m_dialog with the delete confirmation, so showing an error closes an open confirmation
// and the two don't stack.
void HomeGroupBrowser::showError(const QString &message)
{
    if (m_dialog) {
        m_dialog->close();
    }
    auto *box = new QMessageBox(QMessageBox::Warning, u"Couldn\u2019t complete that"_s,
        u"Couldn\u2019t complete that"_s, QMessageBox::Ok, this);
    box->setObjectName(u"errorAlert"_s);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_dialog = box;
    box->open();
}

}
