/*
 * Shows a bridge's lights as a table or a grid, with filters, a search, a count and an inspector
 * pane. A store change or a new filter, sort order or layout ends in refresh(), which builds the
 * rows again, filters them and fills the view in use. A selection made in either view goes through
 * selectionEdited(), which records it and updates the count and the inspector. m_syncing is raised
 * while the code itself changes the table, its header or the search field, so that their signals
 * are not taken for the user's.
 */
#include "features/home/lights/LightsView.h"

#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeLightRow.h"
#include "features/home/HomeSettings.h"
#include "features/home/lights/HomeLightGrid.h"
#include "features/home/lights/HomeLightTable.h"
#include "features/home/lights/HomeLightTableModel.h"
#include "features/home/lights/HomeLightsMenu.h"
#include "features/home/lights/HomeLightsSelection.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/LightCommands.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/PageShortcut.h"
#include "shared/Separator.h"
#include "shared/SidePanel.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "shell/ScreenRegistry.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

constexpr int inspectorWidth = 370;

// The indexes of the pages in m_content. The constructor inserts the pages in this order, each at
// the next free index; out of order, the numbers would no longer name the right page.
enum ContentPage
{
    tablePage,
    gridPage,
    noMatchPage,
    noLightsPage
};

struct CapabilityEntry
{
    HomeCapability capability;
    QString title;
    QString symbol;
};

// An entry's position here is its index in the pop-up: makeFilterBar() adds one item for each, its
// handler reads the entry at the chosen index, and showFilters() goes the other way. Index 3, for
// example, is Gradient in both.
const std::vector<CapabilityEntry> &capabilityEntries()
{
    static const std::vector<CapabilityEntry> entries {
        { HomeCapability::all, u"Any capability"_s, u"square.grid.2x2"_s },
        { HomeCapability::color, u"Colour"_s, u"paintpalette"_s },
        { HomeCapability::ambiance, u"White ambiance (no colour)"_s, u"thermometer.sun"_s },
        { HomeCapability::gradient, u"Gradient"_s, u"rectangle.split.3x1"_s },
        { HomeCapability::dimmable, u"Dimmable white only"_s, u"sun.min"_s },
        { HomeCapability::onOff, u"On/off only"_s, u"power"_s },
    };
    return entries;
}

// The power-on picker's entries; an empty title is a divider.
const std::vector<std::pair<QString, PowerOnFilter>> &powerOnEntries()
{
    // The divider keeps its place in the list because the combo box counts a separator as an item
    // too: "Bright white" is index 2 in both.
    static const std::vector<std::pair<QString, PowerOnFilter>> entries {
        { u"Any power-on"_s, PowerOnFilter {} },
        { QString(), PowerOnFilter {} },
        { u"Bright white"_s, PowerOnFilter::of(PowerOnPreset::safety) },
        { u"Power-loss recovery"_s, PowerOnFilter::of(PowerOnPreset::powerfail) },
        { u"Last on state"_s, PowerOnFilter::of(PowerOnPreset::lastOnState) },
        { u"Custom"_s, PowerOnFilter::of(PowerOnPreset::custom) },
        { u"Can't be changed"_s, PowerOnFilter { .kind = PowerOnFilter::Kind::unsupported } },
    };
    return entries;
}

// The filters in one row, or a row for each group when the pane is too narrow for one, so that no filter and not the
// count is cut short (a large desktop font widens them all). Decided again whenever what the groups need changes (a
// search shows "Clear", the count grows), not only when the bar is resized.
class FilterBar final : public QWidget
{
public:
    explicit FilterBar(QWidget *parent)
        : QWidget(parent)
        , m_box(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_box->setContentsMargins(12, 8, 12, 8);
        m_box->setSpacing(10);
    }

    // Returns the row to put a group's filters in. The first group gets no stretch, so spare width
    // in the one-row form goes to the groups after it.
    QHBoxLayout *addGroup()
    {
        auto *group = new QWidget(this);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_box->addWidget(group, m_groups.empty() ? 0 : 1);
        m_groups.push_back(group);
        return row;
    }

protected:
    bool event(QEvent *event) override
    {
        // Qt sends this when a child's size needs change, which is how a longer count or a newly
        // shown button gets here while the bar keeps its width.
        if (event->type() == QEvent::LayoutRequest) {
            arrange(width());
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        arrange(event->size().width());
        QWidget::resizeEvent(event);
    }

private:
    // Adds up the groups' size hints, the gaps and the margins. Groups of 300, 280 and 200 need
    // 780 + 2 * 10 + 24 = 824: at 824 they share one row, at 823 they stack. The hints do not
    // depend on the present direction, so the bar does not flip to and fro at one width.
    void arrange(int width)
    {
        const QMargins margins = m_box->contentsMargins();
        int needed = margins.left() + margins.right() + m_box->spacing() * (int(m_groups.size()) - 1);
        for (const QWidget *group : m_groups) {
            needed += group->sizeHint().width();
        }
        const auto direction = width >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (direction != m_box->direction()) {
            m_box->setDirection(direction);
        }
    }

    QBoxLayout *m_box;
    std::vector<QWidget *> m_groups;
};

// A filter's pop-up as wide as its longest entry. Entries named by the user (rooms) have no longest: that one is
// held to a width of its own and cuts a long name.
QComboBox *makePopUp(
    const QString &name, const QString &label, const QString &help, QWidget *parent, int maximumWidth = QWIDGETSIZE_MAX)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(label);
    box->setToolTip(help);
    // A minimum set by hand replaces the one the box works out from its entries, so a narrow row
    // can squeeze it down to this.
    box->setMinimumWidth(64);
    box->setMaximumWidth(maximumWidth);
    // The width follows the entries after the first show too, which the room pop-up needs, as its
    // list is filled again while the page is up.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Checkable, but not exclusive by itself: the caller puts the segments in a QButtonGroup for that.
// An empty symbol leaves a button with text only, as the state filter has.
QToolButton *makeSegment(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    if (!symbol.isEmpty()) {
        button->setIcon(symbolIcon(symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

// The count at the end of the filter bar: the longest of its texts that fits. Its layouts always give it room for
// the base text ("3 of 12"); the full one shows where the row has more.
class CountLabel final : public QLabel
{
public:
    explicit CountLabel(QWidget *parent)
        : QLabel(parent)
    {
        setObjectName(u"lightsCount"_s);
        setFont(figureFont(TextStyle::callout));
        setTextRole(this, Theme::secondaryLabel);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // The size hint rests on the base text alone, so only a change of that one calls for a new
    // layout. fit() works with the present width; if the layout then gives another, resizeEvent()
    // fits the text again.
    void setTexts(const QString &full, const QString &base)
    {
        const bool baseChanged = base != m_base;
        m_full = full;
        m_base = base;
        if (baseChanged) {
            updateGeometry();
        }
        fit();
    }

    // QLabel's own hints follow the text on show: once cut down to the base text or to nothing,
    // the label would ask for less room and might never get back to the longer text.
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return { fontMetrics().horizontalAdvance(m_base) + margins.left() + margins.right() + 2 * margin(),
            fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin() };
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() { setText(homeLightsFittingCount(m_full, m_base, contentsRect().width(), fontMetrics())); }

    QString m_full;
    QString m_base;
};
}

// Tries the full text, then the base one, then gives an empty string; a text exactly as wide as
// the room fits. With texts of 140 and 60 pixels, a width of 150 shows the full one, 100 the base
// one and 40 nothing. A count is not cut, since "3 of 12" could then read "3 of 1".
QString homeLightsFittingCount(const QString &full, const QString &base, int width, const QFontMetrics &metrics)
{
    if (metrics.horizontalAdvance(full) <= width) {
        return full;
    }
    if (metrics.horizontalAdvance(base) <= width) {
        return base;
    }
    return {};
}

// The order matters: refresh() fills the table or grid, the pickers, the subtitle and the count,
// so all of them must exist first, and the kept filters must be back in m_filters before it runs.
LightsView::LightsView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_watcher(new pellanor::ConnectionWatcher(context.connection,
          { ResourceType::light, ResourceType::device, ResourceType::room, ResourceType::zone,
              ResourceType::zigbeeConnectivity },
          {}, this))
    , m_model(new HomeLightTableModel(this))
{
    setObjectName(u"lightsView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeToolRow());
    auto *toolDivider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(toolDivider);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *main = new QWidget(this);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeFilterBar());
    auto *filterDivider = separatorLine(Qt::Horizontal, main);
    column->addWidget(filterDivider);

    m_content = new QStackedWidget(main);
    m_content->setObjectName(u"lightsContent"_s);
    m_table = new HomeLightTableView(*m_model, m_content);
    m_table->setObjectName(u"lightsTable"_s);
    m_table->setAccessibleName(u"Lights"_s);
    m_table->setFrameShape(QFrame::NoFrame);
    m_grid = new HomeLightGrid(context.connection, context.settings, m_content);
    m_content->insertWidget(tablePage, m_table);
    m_content->insertWidget(gridPage, m_grid);
    m_content->insertWidget(noMatchPage,
        new EmptyState(u"No matching lights"_s, u"line.3.horizontal.decrease.circle"_s,
            u"Try clearing the filters or search."_s, EmptyState::Style::placeholder));
    m_content->insertWidget(noLightsPage,
        new EmptyState(u"No lights yet"_s, u"lightbulb.2"_s,
            u"Lights you add to this bridge appear here, with their colour, brightness and settings."_s,
            EmptyState::Style::page,
            EmptyStateAction { .title = u"Add Lights…"_s, .help = {}, .isEnabled = true, .action = [this] {
                                  addLights();
                              } }));
    column->addWidget(m_content, 1);
    auto *pane = new QWidget;
    pane->setObjectName(u"lightsInspector"_s);
    // updateInspector() keeps at most one content widget in this layout and takes the old one out
    // before it adds the next.
    m_inspectorLayout = new QVBoxLayout(pane);
    m_inspectorLayout->setContentsMargins(0, 0, 0, 0);
    m_side = new SidePanel(main, pane, inspectorWidth, this);
    // Builds the content that updateInspector() put off while the pane was sliding.
    connect(m_side, &SidePanel::settled, this, &LightsView::updateInspector);
    row->addWidget(m_side, 1);
    outer->addLayout(row, 1);

    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &LightsView::refresh);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Without this, a selection that the table loses while refresh() refills it would be taken
        // for the user's and overwrite m_selection.
        if (m_syncing) {
            return;
        }
        // Read afresh from the whole table, not from the signal's changes. The table holds only
        // the rows that pass the filters, so a selected light that a filter hides leaves
        // m_selection with the user's next change here.
        std::set<std::string> selected;
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows()) {
            if (const HomeLightTableRow *row = m_model->row(index.row())) {
                selected.insert(row->id());
            }
        }
        selectionEdited(std::move(selected));
    });
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this](int section, Qt::SortOrder order) {
            // refresh() sets the sort indicator itself, which sends this signal; unguarded, it
            // would call setSortOrder() and so refresh() again from within.
            if (m_syncing) {
                return;
            }
            // Header sections and HomeLightColumn share their numbers; refresh() casts the other
            // way to place the arrow.
            setSortOrder(homeLightSortClicked(m_sortOrder,
                { .column = HomeLightColumn(section), .ascending = order == Qt::AscendingOrder }));
        });
    connect(m_table, &HomeLightTableView::toggleRequested, this, [this](const QString &lightID) {
        // The store's state, which may be newer than the row's copy.
        const std::string id = pellanor::toStdString(lightID);
        const std::shared_ptr<const pellanor::Light> light = m_context.connection.light(id);
        // A light the store no longer has counts as off, so the request is then to switch on.
        pellanor::setOn(m_context.connection, id, !(light && light->isOn()), homeTransitionMs(m_context.settings));
    });
    connect(m_table, &HomeLightTableView::brightnessEdited, this, [this](const QString &id, double percent) {
        pellanor::setBrightness(
            m_context.connection, pellanor::toStdString(id), percent, homeTransitionMs(m_context.settings));
    });
    connect(m_table, &HomeLightTableView::primaryRequested, this, [this] { primaryAction(m_selection); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        const std::optional<std::string> id = m_table->lightAt(position);
        std::set<std::string> ids;
        if (id) {
            // With A and B selected, a right click on B opens a menu for both, and one on C a menu
            // for C alone, with A and B still selected. A click beside the rows passes an empty
            // set.
            ids = m_selection.contains(*id) ? m_selection : std::set<std::string> { *id };
        }
        // An item view gives the position in its viewport's coordinates, not in its own, which
        // would be off by the header's height.
        showMenu(ids, m_table->viewport()->mapToGlobal(position));
    });
    connect(m_grid, &HomeLightGrid::selectionEdited, this,
        [this](const std::set<std::string> &selection) { selectionEdited(selection); });
    connect(m_grid, &HomeLightGrid::menuRequested, this, [this](const std::string &id, const QPoint &at) {
        showMenu(m_selection.contains(id) ? m_selection : std::set<std::string> { id }, at);
    });

    addPageShortcut(
        this, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), [this] { setInspectorShown(!isInspectorShown()); });
    // Space switches the chosen lights, unless the focused control takes the space bar itself.
    addPageShortcut(this, QKeySequence(Qt::Key_Space), [this] {
        if (!m_selection.empty()) {
            toggle(m_selection);
        }
    });

    // The filters and search the user left the page with; the selection is kept in the settings.
    if (const auto *kept = m_context.model.pageMemory().recall<HomeLightFilters>(m_context.connection.id(), pageName)) {
        // Set directly, not through setFilters(), as refresh() runs below in any case.
        m_filters = *kept;
    }
    // Kept under the connection's id as well as the page's name, so one bridge's room filter does
    // not come back on another's page.
    keepOnLeaving(this, [this] { m_context.model.pageMemory().keep(m_context.connection.id(), pageName, m_filters); });
    refresh();
    // The pane follows the stored setting from the start. What is selected is settled later, when
    // showEvent() calls seedSelection().
    showInspector();
}

LightsView::~LightsView()
{
    // Left to QWidget's destructor, the sheet would be deleted as a child after this class's own
    // members are gone, and its destroyed handler works on m_zoneRequest.
    delete m_zoneSheet; // while the request it clears still stands
}

QWidget *LightsView::makeToolRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"lightsToolRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(u"Lights"_s, bar);
    title->setObjectName(u"lightsTitle"_s);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    titles->addWidget(title);
    m_subtitle = new QLabel(bar);
    m_subtitle->setObjectName(u"lightsSubtitle"_s);
    m_subtitle->setFont(textFont(TextStyle::subheadline));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    auto *layout = new QWidget(bar);
    layout->setObjectName(u"lightsLayout"_s);
    layout->setAccessibleName(u"Layout"_s);
    layout->setToolTip(u"Table or grid"_s);
    auto *segments = new QHBoxLayout(layout);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_layoutButtons = new QButtonGroup(layout);
    m_layoutButtons->setExclusive(true);
    QToolButton *table = makeSegment(u"Table"_s, u"tablecells"_s, layout);
    table->setObjectName(u"layoutTable"_s);
    QToolButton *grid = makeSegment(u"Grid"_s, u"square.grid.2x2"_s, layout);
    grid->setObjectName(u"layoutGrid"_s);
    for (QToolButton *button : { table, grid }) {
        button->setToolTip(u"Table or grid"_s);
        segments->addWidget(button);
    }
    // Id 0 is the table and 1 the grid, both in the handler below and in setLayoutSetting().
    m_layoutButtons->addButton(table, 0);
    m_layoutButtons->addButton(grid, 1);
    (isGrid() ? grid : table)->setChecked(true);
    // idClicked comes from a click and not from setChecked(), so setLayoutSetting() can check a
    // button without coming back here.
    connect(m_layoutButtons, &QButtonGroup::idClicked, this,
        [this](int id) { setLayoutSetting(id == 1 ? u"grid"_s : u"table"_s); });
    row->addWidget(layout);

    auto *add = new QToolButton(bar);
    add->setObjectName(u"addLights"_s);
    add->setText(u"Add Lights"_s);
    add->setIcon(symbolIcon(u"plus"_s));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    // Only the tooltip uses this text; the button itself is not given the shortcut.
    const QString addKeys
        = QKeySequence(Qt::SHIFT | Qt::ALT | Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText);
    add->setToolTip(u"Search for new lights ("_s + addKeys + u')');
    connect(add, &QToolButton::clicked, this, &LightsView::addLights);
    row->addWidget(add);

    m_inspectorButton = new QToolButton(bar);
    m_inspectorButton->setObjectName(u"inspectorButton"_s);
    m_inspectorButton->setText(u"Inspector"_s);
    m_inspectorButton->setAccessibleName(u"Inspector"_s);
    m_inspectorButton->setIcon(symbolIcon(u"sidebar.trailing"_s));
    m_inspectorButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setAutoRaise(true);
    const QString inspectorKeys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText);
    m_inspectorButton->setToolTip(u"Show or hide the inspector ("_s + inspectorKeys + u')');
    // The click has already flipped the button, but the stored setting decides: showInspector()
    // sets the button again from it.
    connect(m_inspectorButton, &QToolButton::clicked, this, [this] { setInspectorShown(!isInspectorShown()); });
    row->addWidget(m_inspectorButton);

    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"lightsSearch"_s);
    m_search->setProperty("searchField", true);
    m_search->setPlaceholderText(u"Name, room, model or ID"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setFixedWidth(220);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_syncing) {
            return;
        }
        // Each filter control works on a copy. Changing m_filters in place would make setFilters()
        // find no difference and skip the refresh.
        HomeLightFilters filters = m_filters;
        filters.search = text;
        setFilters(std::move(filters));
    });
    row->addWidget(m_search);
    return bar;
}

// Builds three groups: room and state, capability and power-on, and the rest with the count. The
// pop-ups listen to activated and the buttons to clicks, which only the user causes, so
// showFilters() can set them without raising m_syncing.
QWidget *LightsView::makeFilterBar()
{
    auto *bar = new FilterBar(this);
    bar->setObjectName(u"lightsFilterBar"_s);
    QHBoxLayout *row = bar->addGroup();

    m_room = makePopUp(u"roomFilter"_s, u"Room"_s, u"Filter by room or zone"_s, bar, 170);
    connect(m_room, &QComboBox::activated, this, [this](int index) {
        // m_roomChoices has one filter for each item of the pop-up, dividers included. Both are
        // empty until rebuildRoomPicker() first runs.
        if (index < 0 || index >= int(m_roomChoices.size())) {
            return;
        }
        HomeLightFilters filters = m_filters;
        filters.room = m_roomChoices[std::size_t(index)];
        setFilters(std::move(filters));
    });
    row->addWidget(m_room);

    auto *state = new QWidget(bar);
    state->setObjectName(u"stateFilter"_s);
    state->setAccessibleName(u"State"_s);
    auto *segments = new QHBoxLayout(state);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_state = new QButtonGroup(state);
    m_state->setExclusive(true);
    for (const HomeStateFilter filter : allHomeStateFilters()) {
        QToolButton *button = makeSegment(label(filter), {}, state);
        button->setObjectName(u"state-"_s + rawValue(filter));
        // The button's id is the enum's value, which the handler casts back and showFilters() uses
        // to find the button.
        m_state->addButton(button, int(filter));
        segments->addWidget(button);
    }
    connect(m_state, &QButtonGroup::idClicked, this, [this](int id) {
        HomeLightFilters filters = m_filters;
        filters.state = HomeStateFilter(id);
        setFilters(std::move(filters));
    });
    row->addWidget(state);
    // Takes up the spare width, so the filters stay together on the left when the groups are
    // stacked and each has a whole row.
    row->addStretch();
    row = bar->addGroup();

    // Not held to 170 as the others are: "White ambiance (no colour)" needs more to read whole.
    m_capability = makePopUp(u"capabilityFilter"_s, u"Capability"_s, u"Filter by what the light can do"_s, bar);
    for (const CapabilityEntry &entry : capabilityEntries()) {
        m_capability->addItem(symbolIcon(entry.symbol), entry.title);
    }
    connect(m_capability, &QComboBox::activated, this, [this](int index) {
        HomeLightFilters filters = m_filters;
        filters.capability = capabilityEntries().at(std::size_t(index)).capability;
        setFilters(std::move(filters));
    });
    row->addWidget(m_capability);

    m_powerOn
        = makePopUp(u"powerOnFilter"_s, u"Power-on"_s, u"Filter by what the light does when power returns"_s, bar, 170);
    for (const auto &[title, filter] : powerOnEntries()) {
        if (title.isEmpty()) {
            m_powerOn->insertSeparator(m_powerOn->count());
        } else {
            m_powerOn->addItem(title);
        }
    }
    connect(m_powerOn, &QComboBox::activated, this, [this](int index) {
        HomeLightFilters filters = m_filters;
        filters.powerOn = powerOnEntries().at(std::size_t(index)).second;
        setFilters(std::move(filters));
    });
    row->addWidget(m_powerOn);
    row->addStretch();
    row = bar->addGroup();

    m_unreachable = new QToolButton(bar);
    m_unreachable->setObjectName(u"unreachableFilter"_s);
    m_unreachable->setIcon(symbolIcon(u"exclamationmark.triangle"_s));
    m_unreachable->setCheckable(true);
    m_unreachable->setAutoRaise(true);
    m_unreachable->setToolTip(u"Only show lights the bridge can’t reach"_s);
    m_unreachable->setAccessibleName(u"Only unreachable lights"_s);
    connect(m_unreachable, &QToolButton::clicked, this, [this](bool checked) {
        HomeLightFilters filters = m_filters;
        filters.unreachableOnly = checked;
        setFilters(std::move(filters));
    });
    row->addWidget(m_unreachable);

    m_clear = new QToolButton(bar);
    m_clear->setObjectName(u"clearFilters"_s);
    m_clear->setText(u"Clear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    setTextRole(m_clear, Theme::link);
    // The search text is one of the filters, so this empties the search field too, by way of
    // showFilters(). The sort order and the selection stay.
    connect(m_clear, &QToolButton::clicked, this, [this] { setFilters(HomeLightFilters {}); });
    row->addWidget(m_clear);

    row->addSpacing(6);
    m_count = new CountLabel(bar);
    // The count takes all the spare width of its group, which is what lets its longer text show.
    row->addWidget(m_count, 1);
    return bar;
}

// For a selection that comes from code, not from a click. The views are set even if m_selection
// already holds the same ids, since selectionEdited() then returns early and the table may not
// show them.
void LightsView::setSelection(std::set<std::string> selection)
{
    selectionEdited(std::move(selection));
    applySelectionToViews();
}

// Both views' signals and setSelection() end here. The early return for an equal set also stops a
// view that only reports back what it was given.
void LightsView::selectionEdited(std::set<std::string> selection)
{
    if (selection == m_selection) {
        return;
    }
    m_selection = std::move(selection);
    // An empty selection is not written, so the settings keep the last lights chosen for
    // seedSelection() to start from.
    if (!m_selection.empty()) {
        settings::homeSelectedLight.write(m_context.settings, homeStoredSelection(m_selection));
    }
    // The grid takes its selection along with its rows. The table needs nothing here: it already
    // shows the user's change, or setSelection() sets it next.
    if (isGrid()) {
        m_grid->setRows(m_shown, m_selection);
    }
    updateCount();
    updateInspector();
}

void LightsView::setFilters(HomeLightFilters filters)
{
    // Saves building every row again when nothing changed, as when the segment already checked is
    // clicked once more.
    if (filters == m_filters) {
        return;
    }
    m_filters = std::move(filters);
    refresh();
}

// Refreshes even if the order is the same: a click has already moved the header's arrow, and
// refresh() puts it back on the first column of the order.
void LightsView::setSortOrder(HomeLightSortOrder order)
{
    m_sortOrder = std::move(order);
    refresh();
}

void LightsView::refresh()
{
    m_allRows = m_rowBuilder.build(m_context.connection);
    m_shown = filteredHomeLightRows(m_allRows, m_filters, m_sortOrder, m_context.connection);
    // Counted over all rows, not the filtered ones, so the subtitle speaks of the whole bridge
    // whatever the filters hide.
    const int on = int(std::count_if(m_allRows.begin(), m_allRows.end(), [](const auto &r) { return r.onRank == 1; }));
    m_subtitle->setText(homeLightsSubtitle(on, int(m_allRows.size())));
    // Must come before showFilters(), which looks up the chosen room in the list made here.
    rebuildRoomPicker();
    showFilters();

    m_syncing = true;
    // With no sort order, the header's arrow is left as it is.
    if (!m_sortOrder.empty()) {
        m_table->horizontalHeader()->setSortIndicator(
            int(m_sortOrder.front().column), m_sortOrder.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    m_syncing = false;
    // With 12 lights and a search that fits none, the no-match page shows; with no lights at all,
    // the page that offers to add some. Neither view is refilled meanwhile, so both may hold old
    // rows until a refresh has some to show.
    if (m_shown.empty()) {
        m_content->setCurrentIndex(m_allRows.empty() ? noLightsPage : noMatchPage);
    } else if (isGrid()) {
        // Only the view in use gets the new rows. The other one catches up when setLayoutSetting()
        // switches to it and calls refresh().
        m_grid->setRows(m_shown, m_selection);
        m_content->setCurrentIndex(gridPage);
    } else {
        // Made while the old rows still stand, and held until the new rows and their selection are
        // in.
        const KeptPlace kept(*m_table); // rows that come or go above leave the one at the top there
        m_syncing = true;
        m_model->setRows(m_shown);
        // m_syncing is a plain flag, not a count: applySelectionToViews() raises and lowers it
        // itself, so it is called once this stretch is over.
        m_syncing = false;
        applySelectionToViews();
        m_content->setCurrentIndex(tablePage);
    }
    updateCount();
    updateInspector();
}

// Fills the room pop-up again only when something it shows has changed. Store changes of many
// kinds end in refresh(), and clearing the box on each would disturb a list the user has open.
void LightsView::rebuildRoomPicker()
{
    const pellanor::SharedList<pellanor::HueGroup> rooms = m_context.connection.rooms();
    const pellanor::SharedList<pellanor::HueGroup> zones = m_context.connection.zones();
    QString signature;
    for (const auto &list : { rooms, zones }) {
        // A null list adds no entries here, only the mark that ends it. The signature is thus at
        // least "||", which differs from the empty one at the start, so the first call does fill
        // the pop-up.
        if (list) {
            for (const pellanor::HueGroup &group : *list) {
                signature += toQString(group.id) + u'\t' + toQString(group.name()) + u'\t'
                    + toQString(group.archetype()) + u'\n';
            }
        }
        // Marks where each list ends, so a group with the same id, name and archetype gives
        // another signature as a zone than as a room.
        signature += u'|';
    }
    if (signature == m_roomSignature) {
        return;
    }
    m_roomSignature = signature;
    m_room->clear();
    m_roomChoices.clear();
    // This and the divider below are the only ways to add an item, so the pop-up and m_roomChoices
    // stay index for index. With two rooms: 0 is "All rooms", 1 a divider, 2 and 3 the rooms, 4
    // "Not in a room", 5 a divider and 6 the first zone.
    const auto add = [this](const QIcon &icon, const QString &title, HomeRoomFilter filter) {
        m_room->addItem(icon, title);
        m_roomChoices.push_back(std::move(filter));
    };
    const auto divider = [this] {
        m_room->insertSeparator(m_room->count());
        // The same filter as "All rooms" has, but showFilters() takes the first match, so index 0
        // is shown and not the divider.
        m_roomChoices.push_back({});
    };
    add({}, u"All rooms"_s, {});
    divider();
    if (rooms) {
        for (const pellanor::HueGroup &room : *rooms) {
            add(symbolIcon(HueSymbols::symbolForRoomArchetype(room.archetype(), false)), toQString(room.name()),
                HomeRoomFilter::room(room.id));
        }
    }
    add({}, u"Not in a room"_s, HomeRoomFilter::none());
    if (zones && !zones->empty()) {
        divider();
        for (const pellanor::HueGroup &zone : *zones) {
            add(symbolIcon(HueSymbols::symbolForRoomArchetype(zone.archetype(), true)), toQString(zone.name()),
                HomeRoomFilter::zone(zone.id));
        }
    }
}

void LightsView::showFilters()
{
    const auto room = std::find(m_roomChoices.begin(), m_roomChoices.end(), m_filters.room);
    // If the filtered room is gone from the bridge, the pop-up shows no choice, while the filter
    // itself still holds until the user changes it.
    m_room->setCurrentIndex(room == m_roomChoices.end() ? -1 : int(room - m_roomChoices.begin()));
    m_state->button(int(m_filters.state))->setChecked(true);
    for (std::size_t i = 0; i < capabilityEntries().size(); ++i) {
        if (capabilityEntries()[i].capability == m_filters.capability) {
            m_capability->setCurrentIndex(int(i));
        }
    }
    for (std::size_t i = 0; i < powerOnEntries().size(); ++i) {
        // A divider's filter equals that of "Any power-on", so it is passed over by its empty
        // title.
        if (!powerOnEntries()[i].first.isEmpty() && powerOnEntries()[i].second == m_filters.powerOn) {
            m_powerOn->setCurrentIndex(int(i));
            break;
        }
    }
    m_unreachable->setChecked(m_filters.unreachableOnly);
    m_clear->setVisible(m_filters.isFiltering());
    // Set only when it differs: setText() moves the cursor to the end, which would upset someone
    // typing in the middle of the text.
    if (m_search->text() != m_filters.search) {
        m_syncing = true;
        m_search->setText(m_filters.search);
        m_syncing = false;
    }
}

// Carries m_selection to the view in use. Ids with no row, such as lights hidden by a filter, are
// passed over here but stay in m_selection.
void LightsView::applySelectionToViews()
{
    if (isGrid()) {
        m_grid->setRows(m_shown, m_selection);
        return;
    }
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_selection.contains(m_model->row(row)->id())) {
            // Every column is selected, because selectedRows(), which the constructor's handler
            // reads, reports only rows that are selected in full.
            selection.select(m_model->index(row, 0), m_model->index(row, homeLightColumnCount - 1));
        }
    }
    m_syncing = true;
    // One call replaces the old selection as a whole, so the table never stands with nothing
    // selected in between.
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void LightsView::updateCount()
{
    const int shown = int(m_shown.size());
    const int total = int(m_allRows.size());
    // The cast holds because makeFilterBar() makes m_count a CountLabel, a type known only in this
    // file. The number selected goes into the full text alone, so it is the first thing to give
    // way when room is short.
    static_cast<CountLabel *>(m_count)->setTexts(
        homeLightsCountText(shown, total, int(m_selection.size())), homeLightsBaseCountText(shown, total));
}

// Swaps the pane's content when the lights to inspect change. It is called after every refresh, so
// it must cost little when they have not.
void LightsView::updateInspector()
{
    std::vector<std::string> inspected;
    for (const std::string &id : m_selection) {
        // A selected light the store no longer has is left out: with two selected and one removed,
        // the pane goes from the bulk inspector to that of the one left.
        if (m_context.connection.light(id)) {
            inspected.push_back(id);
        }
    }
    // m_inspected is unset while nothing is built, which differs from an empty list, for which "No
    // light selected" is built. The set's fixed order makes the comparison sound.
    if (m_inspected == inspected) {
        return;
    }
    // Cleared before the return below, so that the call made once the pane settles does not take
    // the content for already built.
    m_inspected.reset();
    if (m_inspectorContent) {
        m_inspectorLayout->removeWidget(m_inspectorContent);
        m_inspectorContent->hide();
        // This can run from within a signal of that same widget, so it is deleted only once
        // control is back in the event loop, and hidden until then.
        m_inspectorContent->deleteLater();
        m_inspectorContent = nullptr;
    }
    // A light's inspector takes long to build in a large home, and the loop draws nothing meanwhile: it is built
    // only once the pane shows at rest. The pane slides in empty first, so the user sees it open, and a click on
    // the toggle while it is built acts on the pane as it is on the screen.
    if (!m_side->isPresented() || m_side->isSliding()) {
        return;
    }
    m_inspected = inspected;
    QWidget *content = nullptr;
    if (inspected.empty()) {
        content = new EmptyState(u"No light selected"_s, u"lightbulb"_s,
            u"Select a light to see its settings. Ctrl-click or Shift-click to select several."_s,
            EmptyState::Style::placeholder);
    } else if (inspected.size() == 1) {
        // The registry may be absent or give no inspector; the pane then gets the fallback one, so
        // content is never null below.
        content = m_context.registry ? m_context.registry->makeLightInspector(inspected.front(), m_context) : nullptr;
        if (!content) {
            content = makeFallbackLightInspector(inspected.front(), m_context);
        }
    } else {
        // The inspector keeps this callback, so it checks that the view is still there before
        // using it.
        QPointer<LightsView> self(this);
        auto createZone = [self](const std::vector<std::string> &ids) {
            if (self) {
                self->openZoneEditor(ids);
            }
        };
        content = m_context.registry ? m_context.registry->makeBulkLightInspector(inspected, m_context, createZone)
                                     : nullptr;
        if (!content) {
            content = new EmptyState(QString::number(inspected.size()) + u" lights selected"_s, u"lightbulb.2"_s,
                QString(), EmptyState::Style::placeholder);
        }
    }
    // A name that the inspector gave itself is kept.
    content->setObjectName(content->objectName().isEmpty() ? u"lightsInspectorContent"_s : content->objectName());
    m_inspectorContent = content;
    m_inspectorLayout->addWidget(content);
    content->show(); // a layout shows a new child only on a later turn of the loop
}

void LightsView::showMenu(const std::set<std::string> &ids, const QPoint &globalPosition)
{
    const HomeMenu items = menu(ids);
    if (items.empty()) {
        return;
    }
    // popup() returns at once, so the menu cannot live on the stack. It deletes itself when
    // closed, or goes with the view, its parent.
    auto *popup = new QMenu(this);
    popup->setObjectName(u"lightsMenu"_s);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*popup, items);
    popup->popup(globalPosition);
}

HomeMenu LightsView::menu(const std::set<std::string> &ids)
{
    // The actions may be run after this call has returned, so they hold the view weakly and do
    // nothing once it is gone.
    QPointer<LightsView> self(this);
    return homeLightsMenu(m_context.connection, m_context.model, ids,
        { .createZone =
                [self](std::vector<std::string> ids) {
                    if (self) {
                        self->openZoneEditor(std::move(ids));
                    }
                },
            .showInspector =
                [self] {
                    if (self) {
                        self->setInspectorShown(true);
                    }
                } });
}

// Sends one command for each light. Unlike the table's own switch, it passes no transition time.
void LightsView::toggle(const std::set<std::string> &ids)
{
    for (const std::string &id : ids) {
        pellanor::toggle(m_context.connection, id);
    }
}

// One light opens its inspector, two or more are switched. An empty set also reaches toggle(),
// which then does nothing.
void LightsView::primaryAction(const std::set<std::string> &ids)
{
    if (ids.size() == 1) {
        setInspectorShown(true);
    } else {
        toggle(ids);
    }
}

// Works from m_allRows and m_shown, so refresh() must have run; the constructor sees to that.
void LightsView::seedSelection()
{
    const HomeLightsSeed seed = seedHomeLightsSelection(
        m_context.settings, m_context.connection, m_allRows, m_shown, m_selection, m_filters.unreachableOnly);
    // The filter goes first: setFilters() refreshes the rows, so that the seeded lights have rows
    // to select when setSelection() reaches the table.
    if (seed.unreachableOnly != m_filters.unreachableOnly) {
        HomeLightFilters filters = m_filters;
        filters.unreachableOnly = seed.unreachableOnly;
        setFilters(std::move(filters));
    }
    setSelection(seed.selection);
}

QWidget *LightsView::inspectorPane() const
{
    return m_side->panel();
}

// The stored setting is the only record of the user's choice. The button and the pane are both set
// from it in showInspector().
bool LightsView::isInspectorShown() const
{
    return settings::homeLightsInspector.read(m_context.settings);
}

void LightsView::setInspectorShown(bool shown)
{
    settings::homeLightsInspector.write(m_context.settings, shown);
    showInspector();
}

void LightsView::showInspector()
{
    const bool shown = isInspectorShown();
    m_side->setPresented(shown);
    m_inspectorButton->setChecked(shown);
    // On opening, content not yet built waits for the pane to settle. On closing, built content
    // stays, so opening again with the same lights builds nothing.
    updateInspector();
}

bool LightsView::isGrid() const
{
    // Any value other than "grid" means the table.
    return settings::homeLightsLayout.read(m_context.settings) == u"grid"_s;
}

void LightsView::setLayoutSetting(const QString &layout)
{
    settings::homeLightsLayout.write(m_context.settings, layout);
    // Read back through isGrid(), so the checked button agrees with the view that refresh() fills.
    m_layoutButtons->button(isGrid() ? 1 : 0)->setChecked(true);
    refresh();
}

void LightsView::addLights()
{
    // The room is cleared before the flag is raised, so whatever reacts to the flag finds no room
    // left from an earlier request.
    m_context.model.setAddDevicesRoomID(std::nullopt);
    m_context.model.setAddingDevices(true);
}

void LightsView::openZoneEditor(std::vector<std::string> ids)
{
    if (m_context.registry == nullptr) {
        return;
    }
    // The new request is recorded before the old sheet closes. The ids are copied here, as the
    // editor takes them by move below.
    m_zoneRequest = ZoneRequest { .id = QUuid::createUuid(), .lights = ids };
    if (m_zoneSheet) {
        m_zoneSheet->close();
    }
    auto *sheet = new QDialog(this);
    sheet->setObjectName(u"zoneEditorSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(800, 600);
    QWidget *editor = m_context.registry->makeZoneEditorSheet(*sheet, std::move(ids), m_context);
    if (editor == nullptr) {
        // The destroyed handler is not connected yet at this point, so the request has to be
        // cleared by hand.
        delete sheet;
        m_zoneRequest.reset();
        return;
    }
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    QPointer<LightsView> self(this);
    const QUuid id = m_zoneRequest->id;
    connect(sheet, &QObject::destroyed, this, [self, id] {
        // A closed sheet is deleted only later, when a newer request may have taken its place. If
        // sheet A closes because B is asked for, A's handler finds B's id and leaves that request
        // alone.
        if (self && self->m_zoneRequest && self->m_zoneRequest->id == id) {
            self->m_zoneRequest.reset();
        }
    });
    m_zoneSheet = sheet;
    // Returns at once, while the sheet blocks only its own window. m_zoneSheet lets the next
    // request close it and the destructor delete it.
    sheet->open();
}

void LightsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        seedSelection(); // each visit, not each time the window comes back
    }
}

}
