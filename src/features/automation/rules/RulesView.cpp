/*
 * Builds the page that lists a bridge's rules and lets the user search, filter, sort, inspect and
 * change them. Store signals that bring new data lead to remakeRows, which turns the snapshot into
 * m_rows; refreshShown then picks the visible rows and decides which stacked pages are up.
 * Searching, filtering, selecting and asking to delete go to RulesViewState first, and the widgets
 * follow its change signals, so the table, menu and inspector end in the same handlers. Toggles,
 * repairs and deletions are handed to m_writes as coroutines under the rule's id, and a failure
 * comes back as a sentence for the error box. Live refresh starts when the page is shown and stops
 * when it is hidden.
 */
#include "features/automation/rules/RulesView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationContext.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/RuleTexts.h"
#include "features/automation/V1LiveRefresh.h"
#include "features/automation/V1WriteQueue.h"
#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/rules/RuleEditorSheet.h"
#include "features/automation/rules/RuleInspector.h"
#include "features/automation/rules/RulesFilterBar.h"
#include "features/automation/rules/RulesTable.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/PageShortcut.h"
#include "shared/Separator.h"
#include "shared/SheetDialog.h"
#include "shared/SidePanel.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Rule;

namespace vantrelisk
{

namespace
{

// The values are indexes into m_pages, so the pages must be inserted in this order: QStackedWidget
// appends when an index lies past its end, and a page added too early would land at the wrong
// number.
enum Page
{
    noRulesPage,
    listPage
};

// Indexes into m_listContent, inserted from 0 to 4 in this order by the constructor. A new value
// needs its widget inserted at the matching place.
enum ListPage
{
    loadingPage,
    nothingToFixPage,
    noMatchPage,
    tablePage,
    failedPage
};

// Indexes into m_panel. Page 0 is permanent, while page 1 exists only as long as there is an
// inspector.
enum PanelPage
{
    noSelectionPage,
    inspectorPage
};

// The rules, the sensors that trigger them and the rooms, lights and scenes they name: a rule read without the
// lists it names would be told with names made up and a health that calls what was never read removed.
constexpr unsigned rulesViewLists
    = pellanor::V1Datastore::rulesList | pellanor::V1Datastore::sensorsList | pellanor::V1Datastore::restList;

// Qt maps Qt::CTRL to the Command key on macOS. The tooltips build their text from these same
// sequences with NativeText, so changing a key here changes its hint too.
const QKeySequence newRuleKeys(Qt::CTRL | Qt::ALT | Qt::Key_N);
const QKeySequence inspectorKeys(Qt::CTRL | Qt::ALT | Qt::Key_I);

}

QString ruleDeleteTitle(const V1Rule &rule)
{
    return u"Delete rule \u201C"_s + toQString(rule.name.view()) + u"\u201D?"_s;
}

// Only a rule from another owner gets the longer warning. When the rule has no owner, or the
// snapshot knows no name for it, the sentence falls back to "It was created by another app".
QString ruleDeleteMessage(const V1Rule &rule, const pellanor::V1Snapshot &snapshot, std::string_view appKey)
{
    if (ruleMadeHere(rule, appKey)) {
        return u"This removes it from the bridge."_s;
    }
    const auto owner = snapshot.ownerName(rule.owner ? std::optional(rule.owner->str()) : std::nullopt);
    return u"It was created by "_s + (owner ? toQString(*owner) : u"another app"_s)
        + u" \u2014 that app may stop working as expected. This can't be undone."_s;
}

QString newRuleHelp(std::size_t ruleCount)
{
    if (canStartNewRule(ruleCount)) {
        return u"New rule ("_s + newRuleKeys.toString(QKeySequence::NativeText) + u')';
    }
    return u"The bridge is full ("_s + QString::number(pellanor::V1Limits::maxRules) + u" rules)"_s;
}

// The limit itself is excluded: with one rule fewer than maxRules there is room for one more, at
// maxRules there is none. The cast keeps both sides of the comparison unsigned.
bool canStartNewRule(std::size_t ruleCount)
{
    return ruleCount < std::size_t(pellanor::V1Limits::maxRules);
}

// Members are initialised in the order the header declares them, not the order written here.
// m_store must stay declared before m_writes, because observe is given the already bound
// reference.
RulesView::RulesView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(context.model.v1Stores().store(context.connection.id()))
    , m_state(new RulesViewState(context.settings, this))
    , m_writes(V1WriteQueue::observe(m_store, context.connection, pellanor::V1ResourceKind::rules))
    , m_live(new V1LiveRefresh(context.clock, this))
    , m_watcher(new pellanor::ConnectionWatcher(context.connection,
          { pellanor::ResourceType::room, pellanor::ResourceType::zone, pellanor::ResourceType::bridgeHome,
              pellanor::ResourceType::scene, pellanor::ResourceType::light, pellanor::ResourceType::device },
          {}, this))
{
    setObjectName(u"rulesView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // makeToolRow reads m_state and m_store, so it can run only after the initialiser list. The
    // enabled state and tooltip of its New Rule button are filled in later by refreshChrome.
    outer->addWidget(makeToolRow());
    auto *toolDivider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(toolDivider);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"rulesPages"_s);
    m_pages->insertWidget(noRulesPage,
        new EmptyState(u"No rules yet"_s, u"point.3.connected.trianglepath.dotted"_s,
            u"Rules run on the bridge itself, so they keep working when your computer is off. Use them to make "
            u"switches and sensors do exactly what you want."_s,
            EmptyState::Style::page,
            EmptyStateAction { .title = u"New Rule\u2026"_s, .help = {}, .isEnabled = true,
                .action = [this] { m_state->newRule(ctx()); } },
            EmptyStateAction { .title = u"Set Up a Switch\u2026"_s, .help = {}, .isEnabled = true,
                .action = [this] { m_context.model.setSelectedSection(AppSection::switches); } }));

    auto *list = new QWidget;
    list->setObjectName(u"rulesList"_s);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_filterBar = new RulesFilterBar(list);
    column->addWidget(m_filterBar);
    auto *filterDivider = separatorLine(Qt::Horizontal, list);
    column->addWidget(filterDivider);
    m_error = new AutoLoadFailure(m_store, rulesViewLists, u"The rules couldn't be read."_s, list);
    m_error->setObjectName(u"rulesLoadError"_s);
    column->addWidget(m_error);
    auto *errorDivider = separatorLine(Qt::Horizontal, list);
    m_errorDivider = errorDivider;
    column->addWidget(errorDivider);

    m_listContent = new QStackedWidget(list);
    m_listContent->setObjectName(u"rulesListContent"_s);
    auto *loading = new QWidget(m_listContent);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto *spinner = new BusyIndicator(20, loading);
    spinner->setRevealed(true, false);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(u"Loading rules\u2026"_s, loading);
    setTextRole(loadingText, Theme::secondaryLabel);
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_listContent->insertWidget(loadingPage, loading);
    m_listContent->insertWidget(nothingToFixPage,
        new EmptyState(u"Nothing needs fixing"_s, u"checkmark.circle"_s,
            u"Every rule refers to things that still exist."_s, EmptyState::Style::placeholder));
    m_listContent->insertWidget(noMatchPage,
        new EmptyState(u"No matching rules"_s, u"line.3.horizontal.decrease.circle"_s,
            u"Try clearing the filters or search."_s, EmptyState::Style::placeholder));
    m_table = new RulesTable(context.settings, m_listContent);
    m_table->setObjectName(u"rulesTable"_s);
    m_table->setAccessibleName(u"Rules"_s);
    m_table->setFrameShape(QFrame::NoFrame);
    m_listContent->insertWidget(tablePage, m_table);
    m_listContent->insertWidget(failedPage, new QWidget(m_listContent)); // the failure line above says it all
    column->addWidget(m_listContent, 1);

    m_panel = new QStackedWidget;
    m_panel->setObjectName(u"rulesInspectorPanel"_s);
    m_panel->insertWidget(noSelectionPage,
        new EmptyState(u"No rule selected"_s, u"point.3.connected.trianglepath.dotted"_s,
            u"Select a rule to see what it does and when it last ran. Double-click to edit it."_s,
            EmptyState::Style::placeholder));
    m_side = new SidePanel(list, m_panel, inspectorWidth, m_pages);
    m_side->setPresented(m_state->showInspector(), false);
    m_pages->insertWidget(listPage, m_side);
    outer->addWidget(m_pages, 1);

    // A new snapshot or read state can change the rows themselves, so those two signals rebuild
    // them. The refresh time and the loading flag only affect what is displayed, and the kept rows
    // serve again.
    connect(&m_store, &pellanor::V1Datastore::snapshotChanged, this, &RulesView::remakeRows);
    connect(&m_store, &pellanor::V1Datastore::lastRefreshChanged, this, &RulesView::refreshShown);
    connect(&m_store, &pellanor::V1Datastore::isLoadingChanged, this, &RulesView::refreshShown);
    connect(&m_store, &pellanor::V1Datastore::readStateChanged, this, &RulesView::remakeRows);
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, [this] {
        // The index goes first because ruleRows reads it through ctx(); in the other order the
        // rows would be built from the old one.
        remakeIndex();
        remakeRows();
    });
    connect(m_state, &RulesViewState::searchChanged, this, [this] {
        // While the user types, field and state already agree and the text is left alone, which
        // keeps the cursor in place. They differ when the state was changed elsewhere, such as by
        // the filter bar's clear request; the blocker then stops textChanged from sending the same
        // text back to the state.
        if (m_search->text() != m_state->search()) {
            const QSignalBlocker blocker(m_search);
            m_search->setText(m_state->search());
        }
        refreshShown();
    });
    connect(m_state, &RulesViewState::filterChanged, this, &RulesView::refreshShown);
    connect(m_state, &RulesViewState::madeByChanged, this, &RulesView::refreshShown);
    connect(m_state, &RulesViewState::groupedChanged, this, &RulesView::refreshShown);
    // A selection change needs no new rows: only the highlight moves and the inspector follows.
    connect(m_state, &RulesViewState::selectionChanged, this, [this] {
        m_table->showSelection(m_state->selection());
        refreshInspector();
    });
    connect(m_state, &RulesViewState::showInspectorChanged, this, [this] {
        m_side->setPresented(m_state->showInspector());
        m_inspectorButton->setChecked(m_state->showInspector());
    });
    tickWithClock(m_context.clock, this, [this] {
        // One reading of the time serves both, so the table and the inspector never count from
        // different moments. Neither the rows nor the inspector is rebuilt on a tick.
        const QDateTime now = m_context.model.v1Stores().now();
        m_table->setNow(now);
        if (m_inspector) {
            m_inspector->setNow(now);
        }
    });
    // The presenter is given a function and not a finished context, so it gets the index as it
    // stands at the time of the call. A save that reports an id selects that rule; without one the
    // selection stays as it was.
    m_editor = new RuleEditorSheetPresenter(this, *m_state, [this] { return ctx(); },
        [this](const std::optional<std::string> &savedID) {
            if (savedID) {
                m_state->setSelection(*savedID);
            }
        });
    // The boxes react to the state and are not opened by whoever asks, so a delete asked for in
    // the table, the menu or the inspector brings up the same question.
    connect(m_state, &RulesViewState::confirmDeleteChanged, this, &RulesView::showDeleteQuestion);
    connect(m_state, &RulesViewState::actionErrorChanged, this, &RulesView::showActionError);
    connect(m_writes, &PageJob::failureTold, this, [this](const QString &sentence) {
        m_state->setActionError(sentence);
        refreshInspector(true); // a switch that asked for a change shows the rule as it stayed
    });

    connect(m_filterBar, &RulesFilterBar::filterEdited, m_state, &RulesViewState::setFilter);
    connect(m_filterBar, &RulesFilterBar::madeByEdited, m_state, &RulesViewState::setMadeBy);
    connect(m_filterBar, &RulesFilterBar::groupedEdited, m_state, &RulesViewState::setGrouped);
    // Clears what can hide rows. Grouping, sort order and selection are left as they are.
    connect(m_filterBar, &RulesFilterBar::clearRequested, this, [this] {
        m_state->setFilter(RulesFilter::all);
        m_state->setMadeBy({});
        m_state->setSearch({});
    });

    connect(m_table, &RulesTable::selectionEdited, m_state, &RulesViewState::setSelection);
    connect(m_table, &RulesTable::primaryRequested, this, &RulesView::openEditor);
    connect(m_table, &RulesTable::deleteRequested, this, [this](const std::string &id) {
        // The table sends only an id. If that rule has left the snapshot in the meantime, nothing
        // is asked.
        if (const V1Rule *rule = m_store.snapshot().rule(id)) {
            m_state->setConfirmDelete(*rule);
        }
    });
    connect(m_table, &RulesTable::menuRequested, this, &RulesView::showMenu);
    connect(m_table, &RulesTable::sortClicked, this,
        [this](const RuleSortKey &key) { setSortOrder(ruleSortClicked(m_sortOrder, key)); });

    addPageShortcut(this, newRuleKeys, [this] {
        // The shortcut does not pass through the New Rule button, so the button being disabled
        // does not hold it back and the limit has to be checked here as well.
        if (canStartNewRule(m_store.snapshot().rules.size())) {
            m_state->newRule(ctx());
        }
    });
    addPageShortcut(this, inspectorKeys, [this] { m_state->setShowInspector(!m_state->showInspector()); });

    // The search, filters and rule the user left the page with.
    struct Kept
    {
        QString search;
        RulesFilter filter;
        RulesMadeBy madeBy;
        std::optional<std::string> selection;
    };
    PageMemory &memory = m_context.model.pageMemory();
    // The memory is kept under the connection id, so each bridge has its own search and filters.
    // Restoring comes after the connects above, so a restored search also reaches the search field
    // through searchChanged.
    if (const Kept *kept = memory.recall<Kept>(m_context.connection.id(), "rules")) {
        m_state->setSearch(kept->search);
        m_state->setFilter(kept->filter);
        m_state->setMadeBy(kept->madeBy);
        m_state->setSelection(kept->selection);
    }
    // The lambda holds the page memory by reference and reads the state when it runs, so both must
    // still exist when the page is left.
    keepOnLeaving(this, [this, &memory] {
        memory.keep(m_context.connection.id(), "rules",
            Kept { .search = m_state->search(),
                .filter = m_state->filter(),
                .madeBy = m_state->madeBy(),
                .selection = m_state->selection() });
    });

    remakeIndex();
    m_table->showSortOrder(m_sortOrder);
    // Fills the page from what the store already holds; without this call it would wait for the
    // next store signal.
    remakeRows();
}

RulesView::~RulesView()
{
    // m_writes is a QPointer because the queue is not owned here and may already be gone.
    if (m_writes) {
        m_writes->release(); // writes asked for still go out; a failure from now on is an error toast
    }
    delete m_editor; // while the request its sheet clears still stands
    // Both boxes are children of this widget and would otherwise go in the QWidget base
    // destructor, after the members of this class. Deleting them here is harmless when none is
    // open, since deleting null does nothing.
    delete m_deleteQuestion;
    delete m_errorAlert;
}

QWidget *RulesView::makeToolRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"rulesToolRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *title = new QLabel(u"Rules"_s, bar);
    title->setObjectName(u"rulesTitle"_s);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);

    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"searchField"_s);
    m_search->setProperty("searchField", true);
    m_search->setPlaceholderText(u"Names, rooms, scenes, sensors"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setFixedWidth(220);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->setSearch(text); });
    row->addWidget(m_search);

    row->addWidget(new AutoReloadButton(m_store, bar));

    m_newRule = new QToolButton(bar);
    m_newRule->setObjectName(u"newRule"_s);
    m_newRule->setText(u"New Rule"_s);
    m_newRule->setIcon(symbolIcon(u"plus"));
    m_newRule->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newRule->setAutoRaise(true);
    connect(m_newRule, &QToolButton::clicked, this, [this] { m_state->newRule(ctx()); });
    row->addWidget(m_newRule);

    m_inspectorButton = new QToolButton(bar);
    m_inspectorButton->setObjectName(u"inspectorButton"_s);
    m_inspectorButton->setText(u"Inspector"_s);
    m_inspectorButton->setAccessibleName(u"Inspector"_s);
    m_inspectorButton->setIcon(symbolIcon(u"sidebar.trailing"));
    m_inspectorButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setChecked(m_state->showInspector());
    m_inspectorButton->setAutoRaise(true);
    m_inspectorButton->setToolTip(
        u"Show or hide the rule inspector ("_s + inspectorKeys.toString(QKeySequence::NativeText) + u')');
    // A click has already flipped the checkable button before this runs. The state flips too, and
    // showInspectorChanged then sets the button from the state, so they agree: shown, click,
    // button unchecked, state false, setChecked(false) changes nothing. setChecked does not emit
    // clicked, so there is no loop.
    connect(m_inspectorButton, &QToolButton::clicked, this,
        [this] { m_state->setShowInspector(!m_state->showInspector()); });
    row->addWidget(m_inspectorButton);
    return bar;
}

// Put together anew on each call, because m_index is replaced whenever the watched resources
// change. The pointers refer to the connection and the store, which must outlive any use of the
// result.
AutomationContext RulesView::ctx() const
{
    return { &m_context.connection, &m_store, m_index };
}

void RulesView::remakeIndex()
{
    m_index = pellanor::makeV1IDIndex(m_context.connection);
}

// Until all the lists in rulesViewLists have been read the rows stay empty, and refreshShown uses
// the read state to tell that apart from a bridge without rules.
void RulesView::remakeRows()
{
    m_rows = m_store.wasRead(rulesViewLists) ? ruleRows(ctx()) : std::vector<RuleTableRow> {};
    refreshShown();
}

// The pointers lead into m_rows and dangle as soon as remakeRows assigns a new vector. Use them at
// once and do not keep them across a store signal.
std::vector<const RuleTableRow *> RulesView::shown() const
{
    return visibleRuleRows(m_rows, m_state->filter(), m_state->madeBy(), m_state->search(), m_sortOrder);
}

void RulesView::setSortOrder(RuleSortOrder order)
{
    m_sortOrder = std::move(order);
    m_table->showSortOrder(m_sortOrder);
    refreshShown();
}

// Brings the whole page in line with m_rows, the state and the store. It ends by refreshing the
// New Rule button and the inspector, so callers need not do that themselves.
void RulesView::refreshShown()
{
    const std::vector<const RuleTableRow *> visible = shown();
    // The table is given rows of its own, so it does not depend on m_rows, which may be replaced
    // while the table still shows the earlier ones.
    std::vector<RuleTableRow> copies;
    copies.reserve(visible.size());
    for (const RuleTableRow *row : visible) {
        copies.push_back(*row);
    }
    m_table->setRows(std::move(copies), m_state->grouped(), m_context.model.v1Stores().now());
    m_table->showSelection(m_state->selection());

    // Counted over all rows and not just the visible ones. With 40 rules of which 2 need a fix,
    // and a search that leaves 3, the bar gets total 40, broken 2 and shown 3.
    std::size_t broken = 0;
    for (const RuleTableRow &row : m_rows) {
        broken += row.needsFix ? 1 : 0;
    }
    m_filterBar->setState({ .filter = m_state->filter(),
        .madeBy = m_state->madeBy(),
        .search = m_state->search(),
        .grouped = m_state->grouped(),
        .owners = ruleOwners(m_store.snapshot()),
        .total = m_rows.size(),
        .broken = broken,
        .shown = visible.size(),
        .countsKnown = !v1StateUnknown(m_store, rulesViewLists) });

    const bool read = m_store.wasRead(rulesViewLists);
    const std::optional<QString> failure = m_store.readError(rulesViewLists);
    // Empty rows alone do not mean that the bridge has no rules, as they are also empty before the
    // first read. Without the read check the "No rules yet" page would appear during loading.
    if (read && m_rows.empty()) {
        m_pages->setCurrentIndex(noRulesPage);
    } else {
        m_pages->setCurrentIndex(listPage);
    }
    // The spinner is for the first read only. On a later reload the lists count as read, so the
    // present rows stay on screen.
    if (m_store.isLoading() && !read) {
        m_listContent->setCurrentIndex(loadingPage);
    } else if (failure && m_rows.empty()) {
        // With no rules read there is nothing a filter could hide.
        m_listContent->setCurrentIndex(failedPage);
    } else if (visible.empty()) {
        m_listContent->setCurrentIndex(m_state->filter() == RulesFilter::problems ? nothingToFixPage : noMatchPage);
    } else {
        m_listContent->setCurrentIndex(tablePage);
    }
    // A failure can stand beside rows from an earlier read; the table then stays up below the
    // failure line, and this divider separates the two.
    m_errorDivider->setVisible(failure.has_value());
    refreshChrome();
    refreshInspector();
}

void RulesView::refreshChrome()
{
    // Counts the snapshot's rules and not m_rows, because m_rows is held empty until the sensors
    // and the other lists have been read too.
    const std::size_t count = m_store.snapshot().rules.size();
    m_newRule->setEnabled(canStartNewRule(count));
    m_newRule->setToolTip(newRuleHelp(count));
}

// Ends in one of three ways: no rule to show removes the inspector, the same id keeps the widget
// and at most updates it, and another id replaces it. With force an unchanged rule is set again,
// which puts back a control the user moved.
void RulesView::refreshInspector(bool force)
{
    // A selected id counts as no selection while the lists are unread or when the snapshot no
    // longer has that rule. The selection in the state is not cleared here, so the inspector can
    // return once the rule is there.
    const V1Rule *rule = m_state->selection() && m_store.wasRead(rulesViewLists)
        ? m_store.snapshot().rule(*m_state->selection())
        : nullptr;
    if (!rule) {
        if (m_inspector) {
            m_panel->removeWidget(m_inspector);
            // deleteLater and not delete, because this can be reached while one of the inspector's
            // own actions is still on the stack.
            m_inspector->deleteLater();
            m_inspector = nullptr;
        }
        m_panel->setCurrentIndex(noSelectionPage);
        return;
    }
    if (m_inspector && m_inspector->rule().id == rule->id) {
        if (force || !(m_inspector->rule() == *rule)) {
            m_inspector->setRule(ctx(), *rule);
        }
        return;
    }
    if (m_inspector) {
        // The old inspector must leave the stack before the new one goes in at index 1; otherwise
        // it would be pushed on to index 2 and remain among the pages.
        m_panel->removeWidget(m_inspector);
        m_inspector->deleteLater();
    }
    // The actions keep a copy of the id, because rule points into the snapshot and may not outlive
    // it. withRule looks the rule up again when the action fires, so it works on the current
    // version and does nothing if the rule is gone.
    const std::string id = rule->id;
    auto withRule = [this, id](auto act) {
        return [this, id, act] {
            if (const V1Rule *current = m_store.snapshot().rule(id)) {
                act(*current);
            }
        };
    };
    RuleInspectorActions actions {
        .onEdit = [this, id] { openEditor(id); },
        .onDuplicate = withRule([this](const V1Rule &current) { m_state->duplicate(current); }),
        .onDelete = withRule([this](const V1Rule &current) { m_state->setConfirmDelete(current); }),
        .onToggle =
            [this, id](bool enabled) {
                if (const V1Rule *current = m_store.snapshot().rule(id)) {
                    toggle(*current, enabled);
                }
            },
        .onRepair =
            [this, id](std::optional<V1Rule> repaired) {
                if (const V1Rule *current = m_store.snapshot().rule(id)) {
                    repair(*current, std::move(repaired));
                }
            },
    };
    m_inspector = new RuleInspector(ctx(), *rule, std::move(actions), m_context.settings, m_context.clock, m_panel);
    m_inspector->setNow(m_context.model.v1Stores().now());
    m_panel->insertWidget(inspectorPage, m_inspector);
    m_panel->setCurrentIndex(inspectorPage);
}

void RulesView::toggle(const V1Rule &rule, bool enabled)
{
    const QString context
        = (enabled ? u"Turn on rule \u201C"_s : u"Turn off rule \u201C"_s) + toQString(rule.name.view()) + u"\u201D"_s;
    // The task may run after this call has returned, so it holds copies of the id and the wanted
    // state and a guarded pointer to the store. Nothing of the view is captured, so a queued
    // change can still go out once the page is closed.
    m_writes->run(rule.id, context, [store = QPointer(&m_store), id = rule.id, enabled]() -> QCoro::Task<> {
        if (store) {
            co_await store->setRule(id, enabled);
        }
    });
}

void RulesView::repair(const V1Rule &rule, std::optional<V1Rule> repaired)
{
    // No repaired rule means there is nothing to write, so nothing is queued.
    if (!repaired) {
        return;
    }
    const QString context = u"Repair rule \u201C"_s + toQString(rule.name.view()) + u"\u201D"_s;
    m_writes->run(rule.id, context, [store = QPointer(&m_store), id = rule.id, fixed = *repaired]() -> QCoro::Task<> {
        if (store) {
            co_await store->updateRule(id, fixed);
        }
    });
}

void RulesView::remove(const V1Rule &rule)
{
    QPointer self(this);
    const QString context = u"Delete rule \u201C"_s + toQString(rule.name.view()) + u"\u201D"_s;
    m_writes->run(rule.id, context, [self, store = QPointer(&m_store), id = rule.id]() -> QCoro::Task<> {
        if (!store) {
            co_return;
        }
        co_await store->deleteRule(id);
        // The view can be destroyed during the await, so self is checked afterwards. The selection
        // is cleared only if it is still the deleted rule; if the user has picked another one
        // meanwhile, that choice stays.
        if (self && self->m_state->selection() == id) {
            self->m_state->setSelection(std::nullopt);
        }
    });
}

void RulesView::openEditor(const std::string &ruleID)
{
    if (const V1Rule *rule = m_store.snapshot().rule(ruleID)) {
        m_state->edit(*rule);
    }
}

void RulesView::showMenu(const std::string &ruleID, const QPoint &globalPosition)
{
    const V1Rule *found = m_store.snapshot().rule(ruleID);
    const std::vector<RuleMenuEntry> entries = ruleMenuEntries(found);
    if (entries.empty()) {
        return;
    }
    // Reading through found relies on ruleMenuEntries giving no entries for a null rule, so that
    // the return above has been taken. The copy is needed because popup does not block: the
    // snapshot may change while the menu is open.
    const V1Rule rule = *found;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RuleMenuEntry entry : entries) {
        if (entry == RuleMenuEntry::separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(ruleMenuTitle(entry));
        if (entry == RuleMenuEntry::remove) {
            markDestructive(action);
        }
        connect(action, &QAction::triggered, this, [this, entry, rule] {
            switch (entry) {
            case RuleMenuEntry::edit:
                openEditor(rule.id);
                break;
            case RuleMenuEntry::duplicate:
                m_state->duplicate(rule);
                break;
            case RuleMenuEntry::disable:
            case RuleMenuEntry::enable:
                // Serves both entries by asking for the opposite of the status the menu was opened
                // with: "enabled" gives false and turns the rule off, any other status gives true.
                toggle(rule, rule.status != "enabled");
                break;
            case RuleMenuEntry::remove:
                m_state->setConfirmDelete(rule);
                break;
            // Never connected, since separators are passed over above; the case only completes the
            // switch.
            case RuleMenuEntry::separator:
                break;
            }
        });
    }
    menu->popup(globalPosition);
}

QDialog *RulesView::editorSheet() const
{
    return m_editor->sheet();
}

// Runs when a request is set and also when it is cleared. A box still open is dropped first, so
// there is at most one and it matches the present request.
void RulesView::showDeleteQuestion()
{
    delete m_deleteQuestion;
    const std::optional<V1Rule> &rule = m_state->confirmDelete();
    if (!rule) {
        return;
    }
    auto *question = new QMessageBox(this);
    question->setObjectName(u"ruleDeleteQuestion"_s);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setText(ruleDeleteTitle(*rule));
    question->setInformativeText(ruleDeleteMessage(*rule, m_store.snapshot(), m_context.connection.credentials().appKey));
    QPushButton *remove = question->addButton(u"Delete Rule"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"ruleDeleteConfirm"_s);
    question->addButton(QMessageBox::Cancel);
    // Pressing Enter straight away cancels, so deleting takes a deliberate choice.
    question->setDefaultButton(QMessageBox::Cancel);
    connect(question, &QMessageBox::finished, this, [this, question, remove] {
        // The order matters. The rule is copied before the request is cleared, and
        // m_deleteQuestion is emptied before setConfirmDelete, whose signal runs
        // showDeleteQuestion again; that would otherwise delete the box while it is still emitting
        // finished.
        const std::optional<V1Rule> asked = m_state->confirmDelete();
        const bool confirmed = question->clickedButton() == remove;
        m_deleteQuestion = nullptr;
        question->deleteLater();
        m_state->setConfirmDelete(std::nullopt);
        if (confirmed && asked) {
            // The local button is also called remove, so the method has to be reached through
            // this.
            this->remove(*asked);
        }
    });
    m_deleteQuestion = question;
    question->open();
}

void RulesView::showActionError()
{
    delete m_errorAlert;
    const std::optional<QString> &error = m_state->actionError();
    if (!error) {
        return;
    }
    auto *alert = new QMessageBox(this);
    alert->setObjectName(u"ruleErrorAlert"_s);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(u"Couldn't update the rule"_s);
    alert->setInformativeText(*error);
    alert->addButton(QMessageBox::Ok);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // Only the alert still on record clears the error. The pointer is emptied before
        // setActionError, because that signal leads back into showActionError, which deletes
        // whatever m_errorAlert holds.
        if (m_errorAlert == alert) {
            m_errorAlert = nullptr;
            alert->deleteLater();
            m_state->setActionError(std::nullopt);
        }
    });
    m_errorAlert = alert;
    alert->open();
}

void RulesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. The page was not left in that case, so nothing is started again.
    if (event->spontaneous()) {
        return;
    }
    v1InitialLoad(m_store, m_context.model.v1Stores().now());
    m_live->start(m_context.connection, m_store);
    // A selection restored from an earlier visit is kept. Otherwise the first row in the current
    // filter and sort order is taken, or none if no rows have been made yet.
    if (!m_state->selection()) {
        const std::vector<const RuleTableRow *> visible = shown();
        if (!visible.empty()) {
            m_state->setSelection(visible.front()->rule.id);
        }
    }
}

void RulesView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The counterpart of showEvent: minimising the window does not stop the live refresh,
    // switching to another page does.
    if (!event->spontaneous()) {
        m_live->stop();
    }
}

}
