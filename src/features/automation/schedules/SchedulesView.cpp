/*
 * Builds the Schedules screen and keeps its table, inspector and dialogs in step with the bridge's
 * store. New data in the store calls remakeRows, which makes the rows for one moment, and then
 * refreshShown, which filters and sorts them, picks the page and updates the inspector. Search and
 * sort changes enter at refreshShown, so they don't rebuild the rows. Actions carry a schedule's
 * id, not a pointer, and look it up again in the current snapshot. Toggles and deletes go through
 * the write queue, while creating, duplicating and editing share one sheet.
 */
#include "features/automation/schedules/SchedulesView.h"
#include "features/automation/ClassicSaveJob.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/V1LiveRefresh.h"
#include "features/automation/V1WriteQueue.h"
#include "features/automation/schedules/ScheduleEditor.h"
#include "features/automation/schedules/ScheduleInspector.h"
#include "features/automation/schedules/ScheduleTable.h"
#include "features/automation/schedules/ScheduleText.h"
#include "pellanor/core/Setting.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/PageShortcut.h"
#include "shared/Separator.h"
#include "shared/SheetDialog.h"
#include "shared/SidePanel.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/BridgeTimeZone.h"
#include "shell/PageMemory.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::toStdString;
using pellanor::V1Schedule;

namespace vantrelisk
{

namespace
{

// The values are page indexes of m_pages, so they must keep the order in which the pages are
// inserted; the same goes for the two enums below with m_listContent and m_panel.
enum SchedulesPage
{
    schedulesEmptyPage,
    schedulesLoadingPage,
    schedulesListPage
};

enum SchedulesListPage
{
    schedulesNoMatchPage,
    schedulesTablePage
};

enum SchedulesPanelPage
{
    schedulesNoSelectionPage,
    schedulesInspectorPage
};

const QKeySequence scheduleInspectorKeys(Qt::CTRL | Qt::ALT | Qt::Key_I);
const pellanor::Setting<bool> scheduleInspectorSetting { u"schedules.inspector"_s, true };
constexpr QSize scheduleSheetMinimum { 620, 560 };
// The schedules, and the rooms, lights and scenes their commands name.
constexpr unsigned schedulesViewLists = pellanor::V1Datastore::schedulesList | pellanor::V1Datastore::restList;
constexpr QSize scheduleSheetIdeal { 680, 680 };

// A template on the empty page: its symbol, title and subtitle on a rounded card.
class ScheduleTemplateCard final : public QAbstractButton
{
public:
    ScheduleTemplateCard(const AutoScheduleTemplate &choice, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"template."_s + choice.id);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(choice.title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        column->addWidget(new SymbolView(choice.symbol, QSize(20, 20), Theme::accent, this), 0, Qt::AlignLeft);
        auto *title = new QLabel(choice.title, this);
        title->setFont(textFont(TextStyle::headline));
        title->setWordWrap(true);
        column->addWidget(title);
        auto *subtitle = new QLabel(choice.subtitle, this);
        subtitle->setFont(textFont(TextStyle::caption));
        subtitle->setWordWrap(true);
        setTextRole(subtitle, Theme::secondaryLabel);
        column->addWidget(subtitle);
        column->addStretch(1);
        setMinimumHeight(104);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(190, 104)); }
    // The labels wrap, so a narrower card needs more height; a layout asks for heightForWidth()
    // only if this is true.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::max(104, layout()->heightForWidth(width)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel, so the rim, 1 wide, falls on whole pixels and isn't cut off at
        // the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, palette().color(QPalette::AlternateBase));
        const QColor rim = Theme::color(Theme::separator, palette());
        painter.setPen(QPen(withAlpha(rim, 0.6), 1));
        painter.drawPath(shape);
    }
};

}

namespace SchedulesScreen
{

QString subtitle(std::size_t count)
{
    if (count == 0) {
        return {};
    }
    return QString::number(count) + u" of "_s + QString::number(pellanor::V1Limits::maxSchedules) + u" used"_s;
}

bool canCreate(std::size_t count)
{
    return count < std::size_t(pellanor::V1Limits::maxSchedules);
}

QString newHelp(std::size_t count)
{
    if (canCreate(count)) {
        return u"New schedule"_s;
    }
    return u"The bridge is full ("_s + QString::number(pellanor::V1Limits::maxSchedules) + u" schedules)"_s;
}

QString noMatchMessage(const QString &search)
{
    return u"Nothing matches \u201C"_s + search + u"\u201D."_s;
}

QString deleteTitle(const V1Schedule &schedule)
{
    return u"Delete schedule \u201C"_s + toQString(schedule.name.view()) + u"\u201D?"_s;
}

// Makes an unsaved copy: `schedule` is taken by value, so the stored record stays as it is, and
// the cleared id no longer names the original. The name is cut after the prefix is added, so a
// long one loses its end, not its "Copy of ".
V1Schedule duplicate(V1Schedule schedule, const std::string &appKey)
{
    schedule.id.clear();
    schedule.name = toStdString(
        pellanor::firstCharacters(u"Copy of "_s + toQString(schedule.name.view()), pellanor::V1Limits::maxNameLength));
    const std::string_view address = schedule.command.address.view();
    if (address.starts_with("/api/")) {
        // Looks for the slash after the key, starting at 5, the length of "/api/". In
        // "/api/old/groups/1/action" it is at index 8, so `rest` is "/groups/1/action" and only
        // the key changes. Without that slash `rest` is empty.
        const std::size_t end = address.find('/', 5);
        const std::string_view rest = end == std::string_view::npos ? std::string_view() : address.substr(end);
        // `rest` still views the old address; the new text is built in full before the assignment
        // replaces it.
        schedule.command.address = "/api/" + appKey + std::string(rest);
    }
    return schedule;
}

}

QString ScheduleEditingRequest::identity() const
{
    if (original) {
        return u"edit-"_s + toQString(original->id);
    }
    return u"new-"_s + toQString(draft.name.view()) + u'-' + toQString(draft.localtime.view());
}

// The widgets come first, since remakeRows at the end writes to many of them. The search, order
// and selection kept from the last visit go in before that call, so the first fill already uses
// them. A `zone` passed in takes the place of the bridge's own.
SchedulesView::SchedulesView(const ScreenContext &context, std::optional<QTimeZone> zone, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(context.model.v1Stores().store(context.connection.id()))
    , m_writes(V1WriteQueue::observe(m_store, context.connection, pellanor::V1ResourceKind::schedules))
    , m_zone(std::move(zone))
    , m_index(pellanor::makeV1IDIndex(context.connection))
{
    setObjectName(u"schedulesView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeToolRow());
    auto *toolDivider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(toolDivider);
    m_loadFailure = new AutoLoadFailure(m_store, schedulesViewLists, u"The schedules couldn't be read."_s, this);
    outer->addWidget(m_loadFailure);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"schedulesPages"_s);
    m_pages->insertWidget(schedulesEmptyPage, makeEmptyPage());

    auto *loading = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    m_loadingSpinner = new BusyIndicator(20, loading);
    m_loadingSpinner->setRevealed(true, false);
    loadingColumn->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(u"Loading schedules\u2026"_s, loading);
    setTextRole(m_loadingText, Theme::secondaryLabel);
    loadingColumn->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_pages->insertWidget(schedulesLoadingPage, loading);

    m_listContent = new QStackedWidget;
    m_listContent->setObjectName(u"schedulesListContent"_s);
    auto *noMatch
        = new EmptyState(u"No matching schedules"_s, u"magnifyingglass"_s, u" "_s, EmptyState::Style::placeholder);
    m_listContent->insertWidget(schedulesNoMatchPage, noMatch);
    // The single space given as the message above is a marker: the label is found by that text and
    // kept, so refreshShown can reword it later. Changing the space in one place alone would leave
    // the message blank.
    for (QLabel *label : noMatch->findChildren<QLabel *>()) {
        if (label->text() == u" "_s) {
            m_noMatch = label; // the message follows the search
        }
    }
    m_table = new ScheduleTable(m_listContent);
    m_table->setObjectName(u"schedulesTable"_s);
    m_table->setAccessibleName(u"Schedules"_s);
    m_table->setFrameShape(QFrame::NoFrame);
    m_listContent->insertWidget(schedulesTablePage, m_table);

    m_panel = new QStackedWidget;
    m_panel->setObjectName(u"schedulesInspectorPanel"_s);
    m_panel->insertWidget(schedulesNoSelectionPage,
        new EmptyState(u"No schedule selected"_s, u"calendar.badge.clock"_s,
            u"Select a schedule to see when it runs next. Double-click to edit it."_s, EmptyState::Style::placeholder));
    m_side = new SidePanel(m_listContent, m_panel, inspectorWidth, m_pages);
    m_side->setPresented(showsInspector(), false);
    m_pages->insertWidget(schedulesListPage, m_side);
    outer->addWidget(m_pages, 1);

    connect(&m_store, &pellanor::V1Datastore::snapshotChanged, this, &SchedulesView::remakeRows);
    // A reload with nothing new still reads the rows again at the new moment.
    connect(&m_store, &pellanor::V1Datastore::readStateChanged, this, &SchedulesView::remakeRows);
    connect(&m_store, &pellanor::V1Datastore::isLoadingChanged, this, &SchedulesView::refreshShown);
    connect(&m_store, &pellanor::V1Datastore::readStateChanged, this, &SchedulesView::refreshShown);

    connect(m_writes, &PageJob::failureTold, this, [this](const QString &sentence) {
        showActionError(sentence);
        refreshInspector(); // the switch shows the schedule as it stayed
    });
    connect(m_table, &ScheduleTable::selectionEdited, this, &SchedulesView::setSelection);
    connect(m_table, &ScheduleTable::primaryRequested, this, &SchedulesView::edit);
    connect(m_table, &ScheduleTable::deleteRequested, this, &SchedulesView::askToDelete);
    connect(m_table, &ScheduleTable::menuRequested, this, &SchedulesView::showMenu);
    connect(m_table, &ScheduleTable::sortClicked, this, [this](const ScheduleSort &sort) {
        // The clicked key leads and the others follow in their old order, each key once: with A
        // then B in force, a click on B gives B then A.
        std::vector<ScheduleSort> order { sort };
        for (const ScheduleSort &kept : m_sortOrder) {
            if (kept.key != sort.key) {
                order.push_back(kept);
            }
        }
        setSortOrder(std::move(order));
    });

    tickWithClock(m_context.clock, this, [this] { followClock(); });

    addPageShortcut(this, scheduleInspectorKeys, [this] {
        // The inspector button is hidden while there are no schedules, so the shortcut does
        // nothing then either.
        if (!m_store.schedules().empty()) {
            setShowInspector(!showsInspector());
        }
    });

    // The search, order and selection the user left the page with.
    struct Kept
    {
        QString search;
        std::vector<ScheduleSort> sortOrder;
        std::optional<std::string> selection;
    };
    // Kept under the connection's id, so each bridge's screen comes back with its own search,
    // order and selection.
    PageMemory &memory = m_context.model.pageMemory();
    if (const Kept *kept = memory.recall<Kept>(m_context.connection.id(), "schedules")) {
        m_searchText = kept->search;
        // Without the blocker, setText would call setSearch through textChanged and refresh the
        // list before the kept order and selection are in place.
        const QSignalBlocker quiet(m_search);
        m_search->setText(kept->search);
        m_sortOrder = kept->sortOrder;
        m_selection = kept->selection;
    }
    // The lambda holds a reference to the page memory, which therefore has to outlive this view;
    // the members are read when the lambda runs, not now.
    keepOnLeaving(this, [this, &memory] {
        memory.keep(m_context.connection.id(), "schedules",
            Kept { .search = m_searchText, .sortOrder = m_sortOrder, .selection = m_selection });
    });

    m_table->showSortOrder(m_sortOrder);
    remakeRows();
}

SchedulesView::~SchedulesView()
{
    if (m_writes) {
        m_writes->release(); // writes asked for still go out; a failure from now on is an error toast
    }
    // These are children of the view, but left to ~QWidget they would be deleted after the view's
    // own members are gone, while their handlers use those members. Deleting a null pointer does
    // nothing.
    delete m_sheet;
    delete m_deleteQuestion;
    delete m_errorAlert;
}

QWidget *SchedulesView::makeToolRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"schedulesToolRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(u"Schedules"_s, bar);
    title->setObjectName(u"schedulesTitle"_s);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    titles->addWidget(title);
    m_subtitle = new QLabel(bar);
    m_subtitle->setObjectName(u"schedulesSubtitle"_s);
    m_subtitle->setFont(textFont(TextStyle::caption));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"searchField"_s);
    m_search->setProperty("searchField", true);
    m_search->setPlaceholderText(u"Filter schedules"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setFixedWidth(220);
    connect(m_search, &QLineEdit::textChanged, this, &SchedulesView::setSearch);
    row->addWidget(m_search);

    row->addWidget(new AutoReloadButton(m_store, bar));

    m_new = new QToolButton(bar);
    m_new->setObjectName(u"newSchedule"_s);
    m_new->setText(u"New Schedule"_s);
    m_new->setIcon(symbolIcon(u"plus"));
    m_new->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_new->setPopupMode(QToolButton::InstantPopup);
    m_new->setAutoRaise(true);
    auto *menu = new QMenu(m_new);
    // Filled anew at each opening, so the one-off's date, the group and the key are those of that
    // moment. Each action holds a copy of its draft, since the list of templates lasts only for
    // the loop.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const AutoScheduleTemplate &choice : AutoScheduleTemplate::all(ctx(), now(), zone())) {
            QAction *action = menu->addAction(symbolIcon(choice.symbol), choice.title);
            connect(action, &QAction::triggered, this, [this, draft = choice.schedule] { create(draft); });
        }
    });
    m_new->setMenu(menu);
    row->addWidget(m_new);

    m_inspectorButton = new QToolButton(bar);
    m_inspectorButton->setObjectName(u"inspectorButton"_s);
    m_inspectorButton->setText(u"Inspector"_s);
    m_inspectorButton->setAccessibleName(u"Inspector"_s);
    m_inspectorButton->setIcon(symbolIcon(u"sidebar.trailing"));
    m_inspectorButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setChecked(showsInspector());
    m_inspectorButton->setAutoRaise(true);
    m_inspectorButton->setToolTip(
        u"Show or hide the schedule inspector ("_s + scheduleInspectorKeys.toString(QKeySequence::NativeText) + u')');
    // setChecked() doesn't emit `clicked`, so when setShowInspector updates the button, also after
    // the shortcut, it doesn't come back here.
    connect(m_inspectorButton, &QToolButton::clicked, this, [this] { setShowInspector(!showsInspector()); });
    row->addWidget(m_inspectorButton);
    return bar;
}

QWidget *SchedulesView::makeEmptyPage()
{
    auto *scroll = new QScrollArea;
    scroll->setAccessibleName(u"Schedules"_s);
    scroll->setObjectName(u"schedulesEmpty"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_emptyPage = scroll;
    return scroll;
}

void SchedulesView::fillEmptyPage()
{
    auto *scroll = static_cast<QScrollArea *>(m_emptyPage);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(18);
    column->addStretch(1);
    auto *tile = new SymbolView(u"calendar.badge.clock"_s, QSize(28, 28), Theme::accent, page);
    auto *tileBox = new QWidget(page);
    tileBox->setFixedSize(64, 64);
    tileBox->setObjectName(u"emptyTile"_s);
    // Lets a plain QWidget paint its style sheet background; the #emptyTile selector keeps the
    // tint off the symbol inside.
    tileBox->setAttribute(Qt::WA_StyledBackground, true);
    tileBox->setStyleSheet(u"#emptyTile { border-radius: 16px; background: %1; }"_s.arg(
        withAlpha(Theme::color(Theme::accent, palette()), 0.12).name(QColor::HexArgb)));
    auto *tileLayout = new QVBoxLayout(tileBox);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tile->setParent(tileBox);
    tileLayout->addWidget(tile, 0, Qt::AlignCenter);
    column->addWidget(tileBox, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto *title = new QLabel(u"No schedules yet"_s, page);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto *message = new QLabel(u"Schedules run on the bridge at a set time or after a delay: wake-ups, timers, and "
                               u"\u201Csomeone's home\u201D lighting while you're away. Pick one to start."_s,
        page);
    message->setFont(textFont(TextStyle::callout));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    message->setMaximumWidth(440);
    message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextRole(message, Theme::secondaryLabel);
    // Centred at up to 440 wide: the label takes the width, the stretches what is left.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(message, 1000);
    messageRow->addStretch(1);
    texts->addLayout(messageRow);
    column->addLayout(texts);

    m_templateGrid = new QWidget(page);
    m_templateGrid->setObjectName(u"templateGrid"_s);
    m_templateGrid->setMaximumWidth(640);
    new AdaptiveGridLayout(190, 640, 10, m_templateGrid);
    m_templateGrid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred under the title like the message, at up to 640 wide.
    auto *gridRow = new QHBoxLayout;
    gridRow->addStretch(1);
    gridRow->addWidget(m_templateGrid, 1000);
    gridRow->addStretch(1);
    column->addLayout(gridRow);
    column->addStretch(1);
    scroll->setWidget(page);
}

void SchedulesView::fillTemplates()
{
    const KeptPlace kept(*this);
    if (!m_templateGrid) {
        fillEmptyPage(); // made the first time a bridge without schedules is shown
    }
    QLayout *grid = m_templateGrid->layout();
    // takeAt() hands over the layout item alone, so its card is deleted too; otherwise old cards
    // would stay in the grid widget beside the new ones.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AutoScheduleTemplate &choice : AutoScheduleTemplate::all(ctx(), now(), zone())) {
        auto *card = new ScheduleTemplateCard(choice, m_templateGrid);
        connect(card, &QAbstractButton::clicked, this, [this, draft = choice.schedule] { create(draft); });
        grid->addWidget(card);
    }
}

// Made anew for each use, because remakeRows replaces m_index; don't keep one across a store
// change.
AutomationContext SchedulesView::ctx() const
{
    return { &m_context.connection, &m_store, m_index };
}

QDateTime SchedulesView::now() const
{
    return m_context.model.v1Stores().now();
}

// The config is read at each call, so a new time zone on the bridge counts from the next time the
// rows are made, unless the constructor was given a fixed zone.
QTimeZone SchedulesView::zone() const
{
    return m_zone ? *m_zone : bridgeTimeZone(m_context.connection, &m_store.snapshot().config);
}

void SchedulesView::remakeRows()
{
    // The index comes first because ctx() hands it to scheduleRows. One moment serves all the
    // rows, and showEvent compares it with the clock to tell whether they are still fresh.
    m_index = pellanor::makeV1IDIndex(m_context.connection);
    m_rowsMadeAt = now();
    m_rows = scheduleRows(ctx(), *m_rowsMadeAt, zone());
    refreshShown();
}

void SchedulesView::followClock()
{
    const QDateTime moment = now();
    // A run that has come moves its row's next run on, and the order with it; else only the texts age.
    for (const ScheduleTableRow &row : m_rows) {
        // The comparison includes equality to match nextRun, which gives only times strictly after
        // its moment: a run due exactly now already counts as passed.
        if (row.next && *row.next <= moment) {
            remakeRows();
            return;
        }
    }
    m_table->setNow(moment);
    if (m_inspector) {
        m_inspector->setNow(moment);
    }
}

std::vector<ScheduleTableRow> SchedulesView::shown() const
{
    return filteredSchedules(m_rows, m_searchText, m_sortOrder);
}

void SchedulesView::setSelection(const std::optional<std::string> &id)
{
    // m_selection is set before the table is told, so if the table reports the same id back, this
    // check ends the round.
    if (id == m_selection) {
        return;
    }
    m_selection = id;
    m_table->showSelection(m_selection);
    refreshInspector();
}

void SchedulesView::setSortOrder(std::vector<ScheduleSort> order)
{
    m_sortOrder = std::move(order);
    m_table->showSortOrder(m_sortOrder);
    refreshShown();
}

// Serves both typing and a search set from code. When typed, the field already holds the text;
// otherwise the blocker keeps textChanged from calling this method again.
void SchedulesView::setSearch(const QString &text)
{
    if (m_search->text() != text) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(text);
    }
    m_searchText = text;
    refreshShown();
}

bool SchedulesView::showsInspector() const
{
    return scheduleInspectorSetting.read(m_context.settings);
}

// The stored setting decides: showsInspector reads it each time, and the panel and the button are
// brought in line with it here.
void SchedulesView::setShowInspector(bool show)
{
    scheduleInspectorSetting.write(m_context.settings, show);
    m_side->setPresented(show);
    m_inspectorButton->setChecked(show);
}

// Brings the whole screen in line with the rows, search, order, selection and store. `count` is
// the number of schedules in the store, while `empty` speaks of the rows the search leaves: 3
// schedules and no match show the no-match page inside the list page, not the empty page.
void SchedulesView::refreshShown()
{
    const std::size_t count = m_store.schedules().size();
    std::vector<ScheduleTableRow> visible = shown();
    // Taken before the move below, after which `visible` can't be relied on.
    const bool empty = visible.empty();
    m_table->setRows(std::move(visible), now());
    m_table->showSelection(m_selection);
    if (m_noMatch) {
        m_noMatch->setText(SchedulesScreen::noMatchMessage(m_searchText));
    }
    m_listContent->setCurrentIndex(empty ? schedulesNoMatchPage : schedulesTablePage);
    const bool read = m_store.wasRead(schedulesViewLists);
    // A count of 0 means a bridge without schedules only once the lists have been read. Until then
    // the loading page is shown, even if the count isn't 0.
    if (read && count == 0) {
        // The empty page is the stack's first, so a page made after the read starts on it with nothing filled in.
        if (m_pages->currentIndex() != schedulesEmptyPage || !m_templateGrid) {
            fillTemplates();
        }
        m_pages->setCurrentIndex(schedulesEmptyPage);
    } else if (!read) {
        // A load that failed ends the spinner; the failure above says why and offers Retry.
        const bool loading = m_store.isLoading() || !m_store.readError(schedulesViewLists);
        m_loadingSpinner->setVisible(loading);
        m_loadingText->setVisible(loading);
        m_pages->setCurrentIndex(schedulesLoadingPage);
    } else {
        m_pages->setCurrentIndex(schedulesListPage);
    }
    m_subtitle->setText(SchedulesScreen::subtitle(count));
    m_subtitle->setVisible(count > 0);
    m_new->setEnabled(SchedulesScreen::canCreate(count));
    m_new->setToolTip(SchedulesScreen::newHelp(count));
    m_inspectorButton->setVisible(count > 0);
    refreshInspector();
}

// Without a selection, or when its schedule has gone from the snapshot, the inspector is removed.
// For the same schedule it is kept and given the new data, so it isn't rebuilt at each store
// change. For another schedule a new one is built. m_selection itself isn't cleared here, so a
// schedule that comes back is shown again.
void SchedulesView::refreshInspector()
{
    const V1Schedule *schedule = m_selection ? m_store.snapshot().schedule(*m_selection) : nullptr;
    if (!schedule) {
        if (m_inspector) {
            m_panel->removeWidget(m_inspector);
            m_inspector->deleteLater();
            m_inspector = nullptr;
        }
        m_panel->setCurrentIndex(schedulesNoSelectionPage);
        return;
    }
    if (m_inspector && m_inspector->schedule().id == schedule->id) {
        m_inspector->setSchedule(ctx(), *schedule, now());
        return;
    }
    if (m_inspector) {
        m_panel->removeWidget(m_inspector);
        m_inspector->deleteLater();
    }
    // The actions run after this call has ended, so they hold a copy of the id; `schedule` points
    // into the snapshot, which a store change may replace.
    const std::string id = schedule->id;
    ScheduleInspectorActions actions {
        .onEdit = [this, id] { edit(id); },
        .onDuplicate = [this, id] { duplicate(id); },
        .onDelete = [this, id] { askToDelete(id); },
        .onToggle = [this, id](bool enabled) { toggle(id, enabled); },
    };
    m_inspector
        = new ScheduleInspector(ctx(), *schedule, std::move(actions), m_context.settings, now(), zone(), m_panel);
    // The old inspector is out of the stack by now, so the new one lands at index 1, as the enum
    // says.
    m_panel->insertWidget(schedulesInspectorPage, m_inspector);
    m_panel->setCurrentIndex(schedulesInspectorPage);
}

void SchedulesView::edit(const std::string &id)
{
    if (const V1Schedule *schedule = m_store.snapshot().schedule(id)) {
        openEditor(*schedule, *schedule);
    }
}

void SchedulesView::duplicate(const std::string &id)
{
    // Opened without an original, so the copy counts as a new schedule. It gets this connection's
    // key, since the address may carry that of another program.
    if (const V1Schedule *schedule = m_store.snapshot().schedule(id)) {
        openEditor(std::nullopt, SchedulesScreen::duplicate(*schedule, m_context.connection.credentials().appKey));
    }
}

void SchedulesView::create(const V1Schedule &draft)
{
    openEditor(std::nullopt, draft);
}

void SchedulesView::openEditor(std::optional<V1Schedule> original, V1Schedule draft)
{
    // Each request gets a new sheet; one still open is replaced.
    if (m_sheet) {
        SheetDialog *old = m_sheet;
        // Cleared before the old sheet is hidden, so its finished handler, should it still run,
        // finds no match and leaves the new request alone.
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    m_editing = ScheduleEditingRequest { .original = std::move(original), .draft = std::move(draft) };
    // The token tells this request from later ones: a callback that comes late carries its own
    // token, and closeEditor ignores it if another sheet has been opened since.
    const QUuid token = m_editing->token;
    auto *sheet = new SheetDialog(this);
    sheet->setObjectName(u"scheduleEditorSheet"_s);
    sheet->setWindowTitle(u"Schedule"_s);
    auto *editor = new AutoScheduleEditor(
        ctx(), m_editing->original, m_editing->draft,
        [self = QPointer(this), token](const std::optional<std::string> &) {
            if (self) {
                self->closeEditor(token);
            }
        },
        now(), zone());
    // The save outlives the sheet (Cancel while the bridge answers): the saved schedule is selected all the same.
    connect(editor, &AutoScheduleEditor::saveStarted, this, [this](ClassicSaveJob *job) {
        job->tellFailuresThrough(&m_context.connection, u"Save schedule"_s);
        // The connection ends with the view, not with the sheet. Only a job that is done without
        // an error moves the selection; after a failure it stays where it was.
        connect(job, &PageJob::finished, this, [this, job = QPointer(job)] {
            if (job && job->isDone() && !job->error()) {
                setSelection(job->savedID());
            }
        });
    });
    sheet->setContent(editor);
    sheet->setMinimumSize(scheduleSheetMinimum);
    sheet->resize(scheduleSheetIdeal);
    // Covers the dialog finishing on its own, as when it is rejected. A sheet that has been
    // replaced no longer equals m_sheet and is ignored.
    connect(sheet, &QDialog::finished, this, [this, sheet, token] {
        if (m_sheet == sheet) {
            closeEditor(token);
        }
    });
    m_sheet = sheet;
    sheet->open();
}

void SchedulesView::closeEditor(const QUuid &token)
{
    if (!m_editing || m_editing->token != token) {
        return; // a save that ended after its sheet was closed: the sheet open now stays
    }
    // The request and m_sheet are both cleared before the sheet is hidden, so a second call set
    // off by that finds no request and returns.
    m_editing.reset();
    if (m_sheet) {
        SheetDialog *sheet = m_sheet;
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater(); // the editor closing it may still be on the stack
    }
}

AutoScheduleEditor *SchedulesView::editor() const
{
    return m_sheet ? qobject_cast<AutoScheduleEditor *>(m_sheet->content()) : nullptr;
}

void SchedulesView::toggle(const std::string &id, bool enabled)
{
    const V1Schedule *schedule = m_store.snapshot().schedule(id);
    // A schedule gone from the snapshot is named by its id, so a message still says which was
    // meant; the write is asked for all the same.
    const QString name = schedule ? toQString(schedule->name.view()) : toQString(id);
    const QString context = (enabled ? u"Turn on schedule \u201C"_s : u"Turn off schedule \u201C"_s) + name + u"\u201D"_s;
    // The write may run later, so it holds a guarded pointer to the store and copies of its
    // arguments, and does nothing if the store is gone by then.
    m_writes->run(id, context, [store = QPointer(&m_store), id, enabled]() -> QCoro::Task<> {
        if (store) {
            co_await store->setSchedule(id, enabled);
        }
    });
}

void SchedulesView::askToDelete(const std::string &id)
{
    const V1Schedule *found = m_store.snapshot().schedule(id);
    if (!found) {
        return;
    }
    // At most one question is open: a new request drops the old one unanswered.
    delete m_deleteQuestion;
    auto *question = new QMessageBox(this);
    question->setObjectName(u"scheduleDeleteQuestion"_s);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setText(SchedulesScreen::deleteTitle(*found));
    question->setInformativeText(u"This removes it from the bridge and can't be undone."_s);
    QPushButton *confirm = question->addButton(u"Delete Schedule"_s, QMessageBox::DestructiveRole);
    confirm->setObjectName(u"scheduleDeleteConfirm"_s);
    question->addButton(QMessageBox::Cancel);
    // Enter then picks Cancel, so deleting takes a deliberate choice.
    question->setDefaultButton(QMessageBox::Cancel);
    // The id asked about is the one deleted, whatever is selected by then.
    connect(question, &QMessageBox::finished, this, [this, question, confirm, asked = found->id] {
        // Escape counts as Cancel here, so only the delete button leads to remove().
        const bool confirmed = question->clickedButton() == confirm;
        m_deleteQuestion = nullptr;
        question->deleteLater();
        if (confirmed) {
            remove(asked);
        }
    });
    m_deleteQuestion = question;
    question->open();
}

void SchedulesView::remove(const std::string &id)
{
    const V1Schedule *schedule = m_store.snapshot().schedule(id);
    const QString context = u"Delete schedule \u201C"_s + (schedule ? toQString(schedule->name.view()) : toQString(id))
        + u"\u201D"_s;
    // The captures of a coroutine lambda live in the lambda, not in the coroutine, so the queue
    // has to keep it alive until the task ends: `self` and `id` are read after the wait.
    m_writes->run(id, context, [self = QPointer(this), store = QPointer(&m_store), id]() -> QCoro::Task<> {
        if (!store) {
            co_return;
        }
        co_await store->deleteSchedule(id);
        // During the wait the view may have closed or the user may have selected another schedule,
        // so both are checked now. If deleteSchedule throws, this isn't reached and the selection
        // stays.
        if (self && self->m_selection == id) {
            self->setSelection(std::nullopt);
        }
    });
}

void SchedulesView::showActionError(const QString &text)
{
    delete m_errorAlert;
    auto *alert = new QMessageBox(this);
    alert->setObjectName(u"scheduleErrorAlert"_s);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(u"Couldn't update the schedule"_s);
    alert->setInformativeText(text);
    alert->addButton(QMessageBox::Ok);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_errorAlert == alert) {
            m_errorAlert = nullptr;
            alert->deleteLater();
        }
    });
    m_errorAlert = alert;
    alert->open();
}

void SchedulesView::showMenu(const std::string &id, const QPoint &globalPosition)
{
    const V1Schedule *found = m_store.snapshot().schedule(id);
    const std::vector<ScheduleMenuEntry> entries = scheduleMenuEntries(found);
    if (entries.empty()) {
        return;
    }
    // Relies on scheduleMenuEntries giving no entries for a null schedule: the return above is all
    // that stands before this access.
    const bool enabled = found->status == "enabled";
    auto *menu = new QMenu(this);
    menu->setObjectName(u"scheduleMenu"_s);
    // popup() below returns at once, so the menu lives on the heap and frees itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ScheduleMenuEntry entry : entries) {
        if (entry == ScheduleMenuEntry::separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(scheduleMenuTitle(entry));
        if (entry == ScheduleMenuEntry::remove) {
            markDestructive(action);
        }
        // `enabled` is the state at the time the menu opened, so turnOn and turnOff can share a
        // branch. The methods called here look the schedule up again by id, as it may have changed
        // or gone meanwhile.
        connect(action, &QAction::triggered, this, [this, entry, id, enabled] {
            switch (entry) {
            case ScheduleMenuEntry::edit:
                edit(id);
                break;
            case ScheduleMenuEntry::duplicate:
                duplicate(id);
                break;
            case ScheduleMenuEntry::turnOff:
            case ScheduleMenuEntry::turnOn:
                toggle(id, !enabled);
                break;
            case ScheduleMenuEntry::remove:
                askToDelete(id);
                break;
            case ScheduleMenuEntry::separator:
                break;
            }
        });
    }
    menu->popup(globalPosition);
}

void SchedulesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored; the screen has been set up by then.
    if (event->spontaneous()) {
        return;
    }
    v1InitialLoad(m_store, now());
    // Rows made within the last second (by the constructor, just before the screen is first shown) still hold;
    // the store's changes remake them as they come.
    if (!m_rowsMadeAt || std::abs(m_rowsMadeAt->msecsTo(now())) >= 1000) {
        remakeRows();
    }
    // A selection kept from the last visit stands; otherwise the first row in the shown order is
    // selected, so the inspector has something to show. Rows that arrive after this event aren't
    // selected by themselves.
    if (!m_selection) {
        const std::vector<ScheduleTableRow> visible = shown();
        if (!visible.empty()) {
            setSelection(visible.front().id());
        }
    }
}

}
