/*
 * Shows a bridge's switches in a searchable list beside a page for the chosen one, and keeps both
 * current as presses arrive. A change in the bridge's resources runs remake, which rebuilds the
 * full list, the subtitles and the filtered list; refreshRows and refreshDetail then paint from
 * them. Live events go through takeEvents into m_live, which the same two refreshes read.
 * Subtitles are matched to switches by index, so both vectors have to be rebuilt together. The
 * event subscription lasts from a show of the widget to its hide, whereas the lists follow the
 * connection watcher.
 */
#include "features/automation/switches/SwitchesView.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutoBatteryBadge.h"
#include "features/automation/AutoListPane.h"
#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/V1LiveRefresh.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SwitchModel;

namespace vantrelisk
{

namespace
{

// The values double as indexes into the stack, so the pages have to be inserted in this order:
// QStackedWidget appends a page whose index lies past its count.
enum SwitchesPage
{
    noSwitchesPage,
    splitPage
};

// Index 1 stays without a widget until refreshDetail makes the first switch page.
enum DetailPage
{
    noSelectionPage,
    switchPage
};

}

QString switchCountText(std::size_t shown, std::size_t all)
{
    // Equal counts also cover a search that matches everything. After a search the plural follows
    // the total, so one match among five reads "1 of 5 switches".
    if (shown == all) {
        return QString::number(all) + (all == 1 ? u" switch"_s : u" switches"_s);
    }
    return QString::number(shown) + u" of "_s + QString::number(all) + u" switches"_s;
}

std::vector<AutoSwitchInfo> filteredSwitches(
    const std::vector<AutoSwitchInfo> &all, const QString &search, const std::vector<QString> &subtitles)
{
    // Spaces and tabs only: other white space is part of what was typed.
    qsizetype begin = 0;
    qsizetype end = search.size();
    // The bounds close in from both ends and stop where they meet, so text made of blanks alone
    // leaves an empty range and counts as no search, while " a b " becomes "a b".
    while (begin < end && (search[begin] == u' ' || search[begin] == u'\t')) {
        ++begin;
    }
    while (end > begin && (search[end - 1] == u' ' || search[end - 1] == u'\t')) {
        --end;
    }
    const QString text = search.mid(begin, end - begin);
    if (text.isEmpty()) {
        return all;
    }
    std::vector<AutoSwitchInfo> kept;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const QString name = QString::fromStdString(all[index].device.name());
        // The subtitles run parallel to the full list; a switch past their end can still match by
        // its name.
        const QString subtitle = index < subtitles.size() ? subtitles[index] : QString();
        if (name.contains(text, Qt::CaseInsensitive) || subtitle.contains(text, Qt::CaseInsensitive)) {
            kept.push_back(all[index]);
        }
    }
    return kept;
}

QString switchSymbol(SwitchModel::Shape shape)
{
    switch (shape) {
    case SwitchModel::Shape::smartButton:
        return u"button.programmable"_s;
    case SwitchModel::Shape::tap:
        return u"circle.grid.cross"_s;
    case SwitchModel::Shape::tapDial:
        return u"dial.medium"_s;
    case SwitchModel::Shape::wallModule:
        return u"lightswitch.off"_s;
    // These shapes share the symbol after the switch. With no default label, a shape added to the
    // enum can draw a compiler warning here, and it gets the same symbol until it has a case.
    case SwitchModel::Shape::dimmer:
    case SwitchModel::Shape::dimmerV2:
    case SwitchModel::Shape::generic:
        break;
    }
    return u"lightswitch.on"_s;
}

AutoSwitchRow::AutoSwitchRow(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_symbol = new SymbolView(u"lightswitch.on"_s, QSize(28, 20), Theme::secondaryLabel, this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setFont(textFont(TextStyle::body, QFont::Medium));
    // Plain text keeps a device name that looks like markup from being laid out as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(this);
    m_subtitle->setFont(textFont(TextStyle::caption));
    m_subtitle->setTextFormat(Qt::PlainText);
    setTextRole(m_subtitle, Theme::secondaryLabel);
    m_time = new QLabel(this);
    m_time->setFont(textFont(TextStyle::caption));
    m_time->setTextFormat(Qt::PlainText);
    column->addWidget(m_name);
    column->addWidget(m_subtitle);
    column->addWidget(m_time);
    row->addLayout(column, 1);
    row->addSpacing(4);
    m_battery = new AutoBatteryBadge(this);
    row->addWidget(m_battery, 0, Qt::AlignVCenter);
}

void AutoSwitchRow::show(
    const AutoSwitchInfo &info, const QString &subtitle, const AutoSwitchEvent *lastEvent, const QDateTime &now)
{
    // Strictly less than 5000 ms: a press 4999 ms old is lit and one of 5000 is not. An event
    // dated after now has a negative age and counts as lit too.
    m_lit = lastEvent && lastEvent->date.msecsTo(now) < litSeconds * 1000;
    // A new event bounces the symbol once; the first showing of the row only takes the event in.
    const QUuid eventID = lastEvent ? lastEvent->id : QUuid();
    if (m_shownOnce && lastEvent && eventID != m_lastEventID) {
        m_symbol->bounce();
    }
    m_shownOnce = true;
    // Stored after the comparison above. Without an event the null id is kept, so the first live
    // press after the row appeared differs from it and bounces the symbol.
    m_lastEventID = eventID;
    m_symbol->setSymbol(switchSymbol(info.model.shape));
    m_symbol->setRole(m_lit ? Theme::accent : Theme::secondaryLabel);
    m_name->setText(QString::fromStdString(info.device.name()));
    m_subtitle->setText(subtitle.isEmpty() ? u"Switch"_s : subtitle);

    // A press seen live wins over the time found in the switch's own data, which stands in until
    // one arrives.
    const std::optional<QDateTime> time = lastEvent ? std::optional(lastEvent->date) : SwitchIcon::lastPressed(info);
    if (m_lit) {
        m_time->setText(u"Pressed just now"_s);
    } else if (time) {
        m_time->setText(u"Last pressed "_s + SysFormat::relative(time, now, SysFormat::Relative::wide));
    }
    // A lit row has an event and therefore a time. With neither source the line is hidden and its
    // old text stays in the label, which is why timeText checks the visibility first.
    m_time->setVisible(time.has_value());
    setTextRole(m_time, m_lit ? Theme::accent : Theme::tertiaryLabel);

    // Null when the switch has no power data or that data holds no state; the badge then gets
    // neither a level nor a text. The pointer reaches into info, so it is good for this call only.
    const auto *power = info.power && info.power->powerState ? &*info.power->powerState : nullptr;
    m_battery->setBattery(power ? power->batteryLevel : std::nullopt,
        power && power->batteryState ? std::optional(QString::fromStdString(*power->batteryState)) : std::nullopt);
}

QString AutoSwitchRow::timeText() const
{
    // isVisibleTo looks at the label's state relative to this row, so the text is reported even
    // while the row itself is not on the screen.
    return m_time->isVisibleTo(this) ? m_time->text() : QString();
}

SwitchesView::SwitchesView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(context.model.v1Stores().store(context.connection.id()))
    , m_liveRefresh(new V1LiveRefresh(context.clock, this))
    , m_watcher(new pellanor::ConnectionWatcher(context.connection,
          { pellanor::ResourceType::device, pellanor::ResourceType::button, pellanor::ResourceType::relativeRotary,
              pellanor::ResourceType::devicePower, pellanor::ResourceType::room },
          pellanor::ConnectionWatcher::Aspect::lastFullSync, this))
{
    setObjectName(u"switchesView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeToolRow());
    auto *divider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(divider);
    // Buttons other applications set up are read from the classic rules: without them the page would show less.
    outer->addWidget(new AutoLoadFailure(m_store, v1AutomationLists,
        u"The bridge's rules couldn't be read, so buttons that other apps set up may be missing here."_s, this));

    m_pages = new QStackedWidget(this);
    m_pages->insertWidget(noSwitchesPage,
        new EmptyState(u"No switches yet"_s, u"lightswitch.on"_s,
            u"Add a Hue dimmer switch, smart button, tap dial or wall switch module, then choose exactly what each "
            u"button does. It all runs on the bridge."_s,
            EmptyState::Style::page,
            EmptyStateAction { .title = u"Add Switches"_s, .help = {}, .isEnabled = true,
                .action = [this] { addSwitches(); } }));

    m_detail = new QStackedWidget;
    m_detail->setMinimumWidth(520);
    m_detail->insertWidget(noSelectionPage,
        new EmptyState(u"No switch selected"_s, u"lightswitch.on"_s,
            u"Choose a switch to see live button presses and set up what each button does."_s,
            EmptyState::Style::placeholder));

    auto *split = new MasterDetailSplit(context.model.splitSettings(), u"switches"_s, makeList(), m_detail,
        MasterDetailBounds { .minWidth = 260, .idealWidth = 290, .maxWidth = 400, .minDetailWidth = 360 });
    m_pages->insertWidget(splitPage, split);
    outer->addWidget(m_pages, 1);

    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &SwitchesView::remake);
    // "Last pressed …" ages while the screen stays open.
    tickWithClock(m_context.clock, this, [this] { refreshRows(); });
    // The search and the switch the user left the page with.
    struct Kept
    {
        QString search;
        std::optional<std::string> selection;
    };
    // Reading and writing use the same connection id and key, so each bridge gets back its own
    // search and selection.
    PageMemory &memory = m_context.model.pageMemory();
    if (const Kept *kept = memory.recall<Kept>(m_context.connection.id(), "switches")) {
        // Setting the text would otherwise run the search handler, refreshing the list and the
        // detail while m_all is still empty and the selection not yet restored.
        const QSignalBlocker quiet(m_search);
        m_search->setText(kept->search);
        m_selection = kept->selection;
    }
    keepOnLeaving(this, [this, &memory] {
        memory.keep(
            m_context.connection.id(), "switches", Kept { .search = m_search->text(), .selection = m_selection });
    });
    // Has to come last: it reads the search field, fills the list and both page stacks made above,
    // and needs the recalled search and selection for its first pass.
    remake();
}

SwitchesView::~SwitchesView() = default;

AutoSwitchDrawing *SwitchesView::drawing() const
{
    // Null until a switch page has been made. Choosing another switch replaces the page, so don't
    // hold on to this pointer across selections.
    return m_page ? m_page->drawing() : nullptr;
}

void SwitchesView::setConfiguratorFactory(SwitchConfiguratorFactory factory)
{
    // Kept as well as passed on: the constructor may already have made a page, and refreshDetail
    // gives this copy to those it makes later.
    m_configurator = std::move(factory);
    if (m_page) {
        m_page->setConfiguratorFactory(m_configurator);
    }
}

void SwitchesView::setRecordsFolder(QString folder)
{
    m_recordsFolder = std::move(folder);
    // As with the factory, a page that already exists has to be told directly, since the stored
    // folder is read when a page is made.
    if (m_page) {
        m_page->setRecordsFolder(m_recordsFolder);
    }
}

QWidget *SwitchesView::makeToolRow()
{
    const AutoToolRow tools = makeAutoToolRow({ .title = u"Switches"_s,
                                                  .searchPlaceholder = u"Name, room or model"_s,
                                                  .addName = u"addSwitches"_s,
                                                  .addText = u"Add Switches"_s,
                                                  .addToolTip = u"Search for new switches and sensors"_s },
        m_store, this);
    m_search = tools.search;
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // Filters from the full list again, not from m_shown, so deleting a letter brings rows
        // back. The detail is refreshed as well because, with nothing chosen, the first row shown
        // is the selection and may have changed.
        m_shown = filteredSwitches(m_all, m_search->text(), m_subtitles);
        refreshRows();
        refreshDetail();
    });
    connect(tools.add, &QToolButton::clicked, this, [this] { addSwitches(); });
    return tools.bar;
}

QWidget *SwitchesView::makeList()
{
    m_list = new AutoListPane({ .list = u"switchList"_s, .row = u"switchRow"_s, .add = u"Add Switches"_s },
        [this] { addSwitches(); }, [this](const QString &id) { select(id.toStdString()); },
        [this](const QString &id) -> QWidget * { return row(id.toStdString()); });
    // Sits in the rows' own holder, so it appears where the rows would be; refreshRows decides
    // whether it is visible.
    m_noMatch = new QLabel(u"No switches match."_s, m_list->rowsHolder());
    setTextRole(m_noMatch, Theme::secondaryLabel);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setContentsMargins(30, 30, 30, 30);
    m_list->rowsLayout()->insertWidget(0, m_noMatch);
    return m_list;
}

void SwitchesView::addSwitches()
{
    startAddingDevices(m_context.model);
}

std::optional<std::string> SwitchesView::effectiveSelection() const
{
    // A choice is returned even when the search hides it or the switch is gone. refreshDetail
    // looks it up in the full list, so a hidden switch keeps its page and a vanished one gives way
    // to the placeholder.
    if (m_selection) {
        return m_selection;
    }
    return m_shown.empty() ? std::nullopt : std::optional(m_shown.front().id());
}

void SwitchesView::select(const std::string &deviceID)
{
    m_selection = deviceID;
    refreshRows();
    refreshDetail();
}

AutoSelectableRow *SwitchesView::row(const std::string &deviceID) const
{
    return m_list->row(deviceID);
}

ListFooter *SwitchesView::footer() const
{
    return m_list->footer();
}

QDateTime SwitchesView::now() const
{
    return m_context.model.v1Stores().now();
}

void SwitchesView::remake()
{
    m_all = AutoSwitchInfo::all(m_context.connection);
    // The subtitles take their positions from m_all and the filter below reads both, so they have
    // to be filled between the two.
    m_subtitles.clear();
    for (const AutoSwitchInfo &info : m_all) {
        m_subtitles.push_back(SwitchIcon::subtitle(info, m_context.connection));
    }
    m_shown = filteredSwitches(m_all, m_search->text(), m_subtitles);
    // The empty page waits for a full sync. Before one, an empty list may just mean that nothing
    // has been loaded yet, so the split stays up.
    m_pages->setCurrentIndex(
        m_all.empty() && m_context.connection.lastFullSync() ? noSwitchesPage : splitPage);
    refreshRows();
    refreshDetail();
    // refreshDetail keeps the page while the same switch stays chosen, so new data for it is
    // handed over here. If its switch has left the list, the page keeps what it had.
    if (m_page) {
        const auto info = std::find_if(
            m_all.begin(), m_all.end(), [this](const AutoSwitchInfo &each) { return each.id() == m_page->info().id(); });
        if (info != m_all.end()) {
            m_page->setSwitches(*info, m_all);
        }
    }
}

void SwitchesView::refreshRows()
{
    // Rows are kept per device while it stays listed, so a press repaints one row rather than making them all.
    const std::optional<std::string> selected = effectiveSelection();
    const QDateTime moment = now();
    m_list->placeRows(
        m_shown, 0,
        [this](const AutoSwitchInfo &info) {
            // The id is captured by value because info belongs to a list that the next remake or
            // search replaces, while the row's action lives on.
            return AutoListPane::NewRow { new AutoSwitchRow, [this, id = info.id()] { select(id); } };
        },
        [&](QWidget &content, const AutoSwitchInfo &info) {
            // The subtitle is found through the position in the full list, not the row's own: if
            // the third switch is the single match, it sits in row 0 but needs subtitle 2.
            std::size_t allIndex = 0;
            while (allIndex < m_all.size() && m_all[allIndex].id() != info.id()) {
                ++allIndex;
            }
            // The cast holds because the callback above creates every row's content as an
            // AutoSwitchRow; changing one means changing the other.
            static_cast<AutoSwitchRow &>(content).show(info,
                allIndex < m_subtitles.size() ? m_subtitles[allIndex] : QString(), m_live.lastEvent(info.id()), moment);
        },
        selected);
    QStringList ids;
    for (const AutoSwitchInfo &info : m_shown) {
        ids << QString::fromStdString(info.id());
    }
    m_noMatch->setVisible(m_shown.empty());
    // The chosen id may be absent from ids, since a search can hide the chosen switch without
    // clearing the choice.
    m_list->setNavigation(ids, selected ? std::optional(QString::fromStdString(*selected)) : std::nullopt,
        switchCountText(m_shown.size(), m_all.size()));
}

void SwitchesView::refreshDetail()
{
    const std::optional<std::string> selected = effectiveSelection();
    const auto info = selected ? std::find_if(m_all.begin(), m_all.end(),
                                     [&](const AutoSwitchInfo &each) { return each.id() == *selected; })
                               : m_all.end();
    // The end iterator stands both for no selection and for an id that is no longer listed. The
    // old page is covered rather than deleted, so coming back to the same switch uses it again.
    if (info == m_all.end()) {
        m_detail->setCurrentIndex(noSelectionPage);
        return;
    }
    // Another switch gets a page of its own, with no sheet open.
    if (!m_page || m_page->info().id() != info->id()) {
        const KeptPlace kept(*m_detail);
        if (m_page) {
            // removeWidget takes the page out of the stack without deleting it, which frees index
            // 1 for the new page. The deletion itself waits for the event loop, so code still
            // running on the old page can finish.
            m_detail->removeWidget(m_page);
            m_page->deleteLater();
        }
        m_page = new AutoSwitchPage(m_context, m_store, *info, m_all);
        // A new page has neither the factory nor the folder, so both are passed on before it is
        // shown.
        m_page->setConfiguratorFactory(m_configurator);
        m_page->setRecordsFolder(m_recordsFolder);
        m_detail->insertWidget(switchPage, m_page);
    }
    const auto states = m_live.states.find(info->id());
    const auto rotary = m_live.rotary.find(info->id());
    // A switch without recorded presses or turns still gets a call, with an empty map and no
    // rotary value; otherwise the page would not hear that its last press was cleared.
    m_page->setLive(states == m_live.states.end() ? std::map<int, AutoButtonPress> {} : states->second,
        rotary == m_live.rotary.end() ? std::nullopt : std::optional(rotary->second), m_live.feed);
    m_detail->setCurrentIndex(switchPage);
}

void SwitchesView::takeEvents()
{
    if (!m_events) {
        return;
    }
    // One lookup and one moment serve the whole batch, so the events taken together are handed the
    // same time.
    const AutoSwitchLive::Lookup lookup = AutoSwitchLive::Lookup::of(m_context.connection);
    const QDateTime moment = now();
    bool changed = false;
    for (const pellanor::SharedEvent &event : m_events->takeAvailable()) {
        for (const pellanor::JSONValue &object : event->data) {
            // A moved serial is the sign that the object mattered to a switch. The result is
            // gathered over the batch, so one such object among many is enough for a refresh.
            const std::int64_t before = m_live.serial;
            const auto clearing = m_live.take(object, moment, lookup);
            changed = changed || m_live.serial != before;
            if (clearing) {
                // The press leaves the detail page after 6 s. The value from take is copied into
                // the callback, which runs long after this loop has ended. The rows are left alone
                // here because their light has its own limit of 5 s.
                m_context.clock.callAt(m_context.clock.now() + pressShown, this, [this, clearing = *clearing] {
                    m_live.clear(clearing);
                    refreshDetail();
                });
            }
        }
    }
    if (!changed) {
        return;
    }
    // Taken once: a later turn or hold must not pull the selection back from a switch chosen since.
    if (m_live.selection) {
        m_selection = std::exchange(m_live.selection, std::nullopt);
    }
    // Both run after the selection has moved, so the highlighted row and the page change to the
    // pressed switch in the same pass.
    refreshRows();
    refreshDetail();
    // The row's light goes out once the press is no longer recent.
    m_context.clock.callAt(m_context.clock.now() + std::chrono::seconds(AutoSwitchRow::litSeconds)
            + std::chrono::milliseconds(1),
        this, [this] { refreshRows(); });
}

void SwitchesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Loading and listening start on the application's own show, such as a change to
    // this page.
    if (event->spontaneous()) {
        return;
    }
    v1InitialLoad(m_store, now());
    m_liveRefresh->start(m_context.connection, m_store);
    // A second show without a hide between them keeps the running subscription, so takeEvents is
    // not connected twice.
    if (!m_events) {
        m_events = m_context.connection.events();
        connect(m_events.get(), &pellanor::EventSubscription::eventsAvailable, this, &SwitchesView::takeEvents);
    }
}

void SwitchesView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The counterpart of showEvent: a minimised window goes on listening, while leaving the page
    // stops it. Dropping the subscription also ends its signal connection; the presses already in
    // m_live stay.
    if (!event->spontaneous()) {
        m_liveRefresh->stop();
        m_events.reset();
    }
}

}
