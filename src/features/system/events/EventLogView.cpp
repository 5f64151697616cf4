/*
 * Shows a bridge's event log as a filterable, sortable table with a status bar above it and the
 * chosen event's JSON below. Log changes start a timer that ends in refresh(), which rebuilds the
 * rows, hands them to the model as insertions and removals, and then updates selection, status and
 * detail. User actions change the filter, order, pause state or selection first and call refresh()
 * directly. Names and summaries are made late, when a cell is drawn or a caller needs them,
 * through a row cache shared by the view and the model. The selection is held as an event id, so
 * it outlives the row numbers.
 */
#include "features/system/events/EventLogView.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "features/system/SysJSONViewer.h"
#include "features/system/events/EventLogDelegate.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Setting.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/DisplayText.h"
#include "shared/EmptyState.h"
#include "shared/FileDialogs.h"
#include "shared/KeptPlace.h"
#include "shared/MasterDetailSplit.h"
#include "shared/PageShortcut.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "shell/ScreenContext.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

const QKeySequence pauseKeys(Qt::CTRL | Qt::ALT | Qt::Key_P);

// Posted behind the repaints a redraw asks for: a widget's update() is posted at low priority, this lower still.
QEvent::Type refreshSettled()
{
    // Registered once, on the first call; later calls return the same number, which event()
    // compares against.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// The locale's time with seconds, without the zone the long format adds.
QString evTimeOfDay(const QTime &time)
{
    // "h:mm:ss AP t" becomes "h:mm:ss AP" once the zone letter and the space left behind are gone.
    // A zone in the middle of a format would leave two spaces, which are made one.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(u't').replace(u"  "_s, u" "_s);
    return QLocale().toString(time, format.trimmed());
}

QString evTime(const SysEventRow &row)
{
    return evTimeOfDay(sysEventDate(*row.entry).toLocalTime().time());
}

void evCopy(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}

// The rows of the table. Changes of the log insert and remove rows rather than reset the model, so the view keeps
// its scroll position and selection while events stream in.
class SysEventsModel final : public QAbstractTableModel
{
public:
    using Describe = std::function<void(SysEventRow &)>;

    SysEventsModel(QWidget *view, Describe describe)
        : QAbstractTableModel(view)
        , m_view(view)
        , m_describe(std::move(describe))
    {
    }

    const std::vector<SysEventRow> &rows() const { return m_rows; }

    // Brings the table to the given rows with the fewest signals it can. slide() handles the
    // streaming case. Otherwise rows that left are removed, the order of the rest is checked, and
    // new rows are inserted; a changed order falls back to a reset. On each path m_rows ends with
    // the ids of `rows` in their order.
    void setRows(const std::vector<SysEventRow> &rows)
    {
        if (slide(rows)) {
            return;
        }
        const auto holds = [](const std::vector<Id> &ids, const QUuid &uuid) {
            return std::binary_search(ids.begin(), ids.end(), idOf(uuid));
        };
        // Sorted once so each membership test is a binary search; comparing the two lists row by
        // row would grow with the product of their lengths.
        const std::vector<Id> incoming = sortedIds(rows.begin(), rows.end());
        // Rows that left, bottom up in runs.
        for (int i = int(m_rows.size()) - 1; i >= 0;) {
            if (holds(incoming, m_rows[std::size_t(i)].entry->id)) {
                --i;
                continue;
            }
            // Neighbours that left are gathered into one removal. Of rows A B C D with B and C
            // gone, one signal covers 1 to 2.
            int first = i;
            while (first > 0 && !holds(incoming, m_rows[std::size_t(first - 1)].entry->id)) {
                --first;
            }
            // Working upwards keeps the lower indexes valid: what was erased lay below the rows
            // still to be looked at.
            beginRemoveRows({}, first, i);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }
        // What stays must keep its order among the new rows; a new sort order moves everything.
        const std::vector<Id> kept = sortedIds(m_rows.begin(), m_rows.end());
        // k walks the rows that stayed while the loop walks the new list. With A B C kept and C B
        // A given, the first comparison is A against C, and the model is reset.
        std::size_t k = 0;
        for (const SysEventRow &row : rows) {
            if (holds(kept, row.entry->id)) {
                // The bound also catches an id given twice, which would otherwise step k past the
                // end.
                if (k >= m_rows.size() || m_rows[k].entry->id != row.entry->id) {
                    // A reset drops the view's selection, which refresh() sets again from its
                    // stored id, and makes the delegate forget its cells.
                    beginResetModel();
                    m_rows = rows;
                    endResetModel();
                    return;
                }
                ++k;
            }
        }
        // New rows, top down in runs. A row that stays is redrawn only when what it shows changed (its resource's
        // name): on a busy log nearly every row stays, and a redraw of them all would cost the whole table a frame.
        std::vector<int> changed;
        // At each step m_rows and rows agree above i. From C D to A B C E D: A and B go in at 0 to
        // 1, C is kept at 2, E goes in at 3 and D is kept at 4.
        for (std::size_t i = 0; i < rows.size();) {
            if (holds(kept, rows[i].entry->id)) {
                if (keep(m_rows[i], rows[i])) {
                    changed.push_back(int(i)); // rows above are in place already, so this is its final index
                }
                ++i;
                continue;
            }
            std::size_t last = i;
            while (last + 1 < rows.size() && !holds(kept, rows[last + 1].entry->id)) {
                ++last;
            }
            beginInsertRows({}, int(i), int(last));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(i),
                rows.begin() + std::ptrdiff_t(last + 1));
            endInsertRows();
            i = last + 1;
        }
        // Sent after the last insertion, when the numbers collected above and the model's rows
        // agree with the finished list.
        for (const int row : changed) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }

    // Sorted ids with a binary search, each id taken as two words: any order does for a search, and sets of nodes
    // cost an allocation per row, QUuid's own order a call per comparison.
    using Id = std::pair<quint64, quint64>;
    static Id idOf(const QUuid &uuid)
    {
        // Copied as raw bytes, which avoids reading a QUuid through a pointer of another type. The
        // resulting order means nothing outside this class, so both sides of a search must use
        // idOf().
        quint64 words[2];
        static_assert(sizeof(QUuid) == sizeof words);
        std::memcpy(words, &uuid, sizeof words);
        return Id { words[0], words[1] };
    }
    template <class It> static std::vector<Id> sortedIds(It from, It to)
    {
        std::vector<Id> ids;
        ids.reserve(std::size_t(to - from));
        for (; from != to; ++from) {
            ids.push_back(idOf(from->entry->id));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Takes what a row that stays is given; true when what it shows changed. A row that comes without its texts
    // keeps those it has; recheck() looks at them.
    static bool keep(SysEventRow &mine, const SysEventRow &given)
    {
        mine.seq = given.seq; // its position in the log may have moved
        if (mine.entry != given.entry) {
            mine.entry = given.entry;
        }
        // refresh() asks for rows without texts, so this is the usual way out. Clearing the old
        // texts here would have them made again at every redraw.
        if (!given.described) {
            return false;
        }
        // A row whose texts were not made yet has nothing outdated on screen, so taking its first
        // texts does not count as a change.
        const bool changed = mine.described && (mine.name != given.name || mine.summary != given.summary);
        if (mine.name != given.name) {
            mine.name = given.name;
        }
        if (mine.summary != given.summary) {
            mine.summary = given.summary;
        }
        mine.described = true;
        return changed;
    }

    // The change a busy log makes at every redraw: the rows that stay are one run in the same order, new rows come
    // on one end or both and old ones leave. Done with no sort of all the ids; false, changing nothing, for any
    // other change.
    bool slide(const std::vector<SysEventRow> &rows)
    {
        // With one side empty there is no run to find; setRows() then does the whole insertion or
        // removal.
        if (m_rows.empty() || rows.empty()) {
            return false;
        }
        // The run starts at the first row of one of the lists; a redraw's worth of rows is looked through for it.
        constexpr std::size_t reach = 512;
        // First guess: new rows came on top. With A B C held and N A B given, A is found at
        // givenFrom 1, the run is A B, C leaves at the bottom and N goes in above.
        std::size_t mineFrom = 0;
        std::size_t givenFrom = 0;
        const QUuid &top = m_rows.front().entry->id;
        while (givenFrom < rows.size() && givenFrom < reach && rows[givenFrom].entry->id != top) {
            ++givenFrom;
        }
        if (givenFrom == rows.size() || givenFrom == reach) {
            // Second guess: the old top row left. With A B C held and B C D given, B is found at
            // mineFrom 1, the run is B C, A leaves and D is added below.
            givenFrom = 0;
            const QUuid &first = rows.front().entry->id;
            while (mineFrom < m_rows.size() && mineFrom < reach && m_rows[mineFrom].entry->id != first) {
                ++mineFrom;
            }
            // A start further away than the reach is left to the general path, which bounds the
            // time spent on a search that may find nothing.
            if (mineFrom == m_rows.size() || mineFrom == reach) {
                return false;
            }
        }
        // Counts from a pair already known to match, so the run holds at least one row.
        std::size_t run = 0;
        while (mineFrom + run < m_rows.size() && givenFrom + run < rows.size()
            && m_rows[mineFrom + run].entry->id == rows[givenFrom + run].entry->id) {
            ++run;
        }
        // No row on either side of the run may be one that leaves: that would be a move, not a slide.
        std::vector<Id> leaving = sortedIds(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(mineFrom));
        const std::vector<Id> below = sortedIds(m_rows.begin() + std::ptrdiff_t(mineFrom + run), m_rows.end());
        // Two sorted lists placed end to end are not sorted as a whole, and the binary search
        // below needs them to be.
        leaving.insert(leaving.end(), below.begin(), below.end());
        std::sort(leaving.begin(), leaving.end());
        const auto leaves = [&](const SysEventRow &row) {
            return std::binary_search(leaving.begin(), leaving.end(), idOf(row.entry->id));
        };
        const auto aboveEnd = rows.begin() + std::ptrdiff_t(givenFrom);
        const auto belowBegin = rows.begin() + std::ptrdiff_t(givenFrom + run);
        // Example: A B C held, B C A given. A is found at givenFrom 2 with a run of one, so B and
        // C are leaving yet also arrive above it. That is a reorder, and nothing has been changed
        // so far.
        if (!leaving.empty()
            && (std::any_of(rows.begin(), aboveEnd, leaves) || std::any_of(belowBegin, rows.end(), leaves))) {
            return false;
        }
        // The bottom goes first, so mineFrom still counts the rows to take off the top. After both
        // removals m_rows is exactly the run.
        if (mineFrom + run < m_rows.size()) {
            beginRemoveRows({}, int(mineFrom + run), int(m_rows.size()) - 1);
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(mineFrom + run), m_rows.end());
            endRemoveRows();
        }
        if (mineFrom > 0) {
            beginRemoveRows({}, 0, int(mineFrom) - 1);
            m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(mineFrom));
            endRemoveRows();
        }
        std::vector<int> changed;
        // m_rows[i] and rows[givenFrom + i] are the same event here. This must come before the
        // insertion at the top, which would shift the left side.
        for (std::size_t i = 0; i < run; ++i) {
            if (keep(m_rows[i], rows[givenFrom + i])) {
                changed.push_back(int(givenFrom + i)); // its index once the rows above are in
            }
        }
        if (givenFrom > 0) {
            beginInsertRows({}, 0, int(givenFrom) - 1);
            m_rows.insert(m_rows.begin(), rows.begin(), aboveEnd);
            endInsertRows();
        }
        if (belowBegin != rows.end()) {
            // The last index is inclusive: two rows added to three are announced as 3 to 4.
            beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + std::size_t(rows.end() - belowBegin)) - 1);
            m_rows.insert(m_rows.end(), belowBegin, rows.end());
            endInsertRows();
        }
        for (const int row : changed) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
        return true;
    }

    // Rows whose texts were made are looked at again: those from `first` to `last` (the ones on screen) take their
    // resource's name as it is now, redrawn where it changed; the others let their texts go, and `dropped` is told,
    // so they are made again when next drawn. A list of a thousand rows so names only the few dozen it shows.
    void recheck(int first, int last, const std::function<void(const QUuid &)> &dropped)
    {
        for (int i = 0; i < int(m_rows.size()); ++i) {
            SysEventRow &row = m_rows[std::size_t(i)];
            if (!row.described) {
                continue;
            }
            // Rows off screen send no dataChanged. Dropping the delegate's cells is enough, as the
            // next paint reads data() again and that describes the row.
            if (i < first || i > last) {
                row.described = false;
                row.name.clear();
                row.summary.clear();
                dropped(row.entry->id);
                continue;
            }
            // A blank row with the same entry is described, so the name as it is now can be held
            // against the one on screen before anything is overwritten.
            SysEventRow fresh;
            fresh.entry = row.entry;
            fresh.described = false;
            m_describe(fresh);
            if (fresh.name != row.name) {
                row.name = std::move(fresh.name);
                emit dataChanged(index(i, 0), index(i, columnCount() - 1));
            }
        }
    }

    // A linear search from the top; -1 when the id is not in the list, which refresh() takes as
    // nothing to select.
    int row(const QUuid &id) const
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].entry->id == id) {
                return int(i);
            }
        }
        return -1;
    }

    // A table has no children, so a valid parent gets 0 here and in columnCount().
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The titles must stand in the order of SysEventColumn: data() and the header's click
        // handler turn a column number straight into that enum. The count of 5 is repeated in the
        // check below and in columnCount().
        static const char16_t *titles[] = { u"Time", u"Kind", u"Type", u"Resource", u"Change" };
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5) {
            return QString::fromUtf16(titles[section]);
        }
        return {};
    }

    // Const for Qt, yet it may write: reading the name or summary describes the row in place. The
    // delegate caches what it reads, so a paint of an unchanged cell does not come back here.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size())) {
            return {};
        }
        SysEventRow &row = m_rows[std::size_t(index.row())];
        const auto column = SysEventColumn(index.column());
        switch (column) {
        case SysEventColumn::time:
            if (role == Qt::DisplayRole) {
                return evTime(row);
            }
            if (role == Qt::ForegroundRole) {
                return color(Theme::secondaryLabel);
            }
            if (role == Qt::FontRole) {
                return textFont(TextStyle::callout);
            }
            break;
        case SysEventColumn::kind:
            if (role == Qt::DisplayRole) {
                return row.kind();
            }
            if (role == Qt::FontRole) {
                return textFont(TextStyle::caption, QFont::Medium);
            }
            // Adding, deleting and errors get colours of their own; an update, or a kind not named
            // here, stays in the secondary colour.
            if (role == Qt::ForegroundRole) {
                const QString kind = row.kind();
                return color(kind == u"add"_s ? Theme::green
                        : kind == u"delete"_s ? Theme::red
                        : kind == u"error"_s  ? Theme::orange
                                              : Theme::secondaryLabel);
            }
            break;
        case SysEventColumn::type:
            if (role == Qt::DisplayRole) {
                return row.type();
            }
            if (role == Qt::DecorationRole) {
                return symbolIcon(sysEventTypeSymbol(row.entry->type), color(Theme::secondaryLabel));
            }
            if (role == Qt::FontRole) {
                return monospacedFont(12);
            }
            if (role == Qt::ForegroundRole) {
                return color(Theme::secondaryLabel);
            }
            break;
        case SysEventColumn::name:
            if (role == Qt::DisplayRole) {
                // Done on demand, so a list refreshed without texts pays for the rows that are
                // read and not for its whole length.
                m_describe(row);
                return row.name;
            }
            break;
        case SysEventColumn::summary:
            if (role == Qt::DisplayRole) {
                m_describe(row);
                return row.summary;
            }
            break;
        }
        return {};
    }

private:
    // Colours come from the table's palette at the time of reading. The delegate keeps them, which
    // is why eventFilter() makes it forget on a palette change.
    QColor color(Theme::Role role) const { return Theme::color(role, m_view->palette()); }

    QWidget *m_view;
    Describe m_describe;
    mutable std::vector<SysEventRow> m_rows; // texts are made as they are read
};

// Builds the widgets first, then the connections, then restores what the page remembered, and
// refreshes last. refresh() touches the search field, the table, the covers, the buttons and the
// status labels, so all of them must exist before its first call.
EventLogView::EventLogView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_refreshTimer(new QTimer(this))
    , m_statusTimer(new QTimer(this))
{
    setObjectName(u"eventLogView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeToolRow());
    auto *divider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(divider);

    auto *top = new QWidget;
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    topColumn->addWidget(makeStatusBar());
    auto *statusDivider = separatorLine(Qt::Horizontal, top);
    topColumn->addWidget(statusDivider);
    auto *tableArea = new QWidget(top);
    auto *stack = new QStackedLayout(tableArea);
    // StackAll shows the pages on top of one another, so the table stays laid out beneath the two
    // covers and refresh() decides which of them lies over it.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_table = new QTableView(tableArea);
    m_table->setObjectName(u"eventsTable"_s);
    m_table->setAccessibleName(u"Events"_s);
    // The model describes rows through the same cache that refresh() and the detail panel use, so
    // a text made by one can serve the others.
    m_model = new SysEventsModel(
        m_table, [this](SysEventRow &row) { sysEventDescribe(row, m_context.connection, &m_rowCache); });
    m_table->setModel(m_model);
    // Looks the row up by number, so it needs an index inside the model; paint() checks validity
    // before calling it. setItemDelegate() takes no ownership, and the table as parent deletes the
    // delegate.
    m_delegate = new EventLogDelegate(
        *m_model, [this](const QModelIndex &index) { return m_model->rows()[std::size_t(index.row())].entry->id; },
        m_table);
    m_table->setItemDelegate(m_delegate);
    // Two objects are watched: the table for changes of font, palette, style and locale, its
    // viewport for mouse presses.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true);
    // Widths for the first four columns; the fifth stretches over what is left.
    const int widths[] = { 95, 54, 170, 220 };
    for (int column = 0; column < 4; ++column) {
        header->resizeSection(column, widths[column]);
    }
    header->setMinimumSectionSize(44);
    m_emptyCover = new EmptyState(u"Waiting for events"_s, u"dot.radiowaves.left.and.right"_s,
        u"Changes made by any app, switch, sensor or automation appear here as the bridge reports them."_s,
        EmptyState::Style::placeholder, std::nullopt, std::nullopt, tableArea);
    m_emptyCover->setObjectName(u"waitingForEvents"_s);
    // Both covers fill their background, or the table beneath would show through them.
    m_emptyCover->setAutoFillBackground(true);
    m_emptyCover->setBackgroundRole(QPalette::Base);
    m_noResults = new QLabel(tableArea);
    m_noResults->setObjectName(u"noResults"_s);
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    m_noResults->setAutoFillBackground(true);
    m_noResults->setBackgroundRole(QPalette::Base);
    setTextRole(m_noResults, Theme::secondaryLabel);
    stack->addWidget(m_table);
    stack->addWidget(m_emptyCover);
    stack->addWidget(m_noResults);
    topColumn->addWidget(tableArea, 1);

    auto *bottom = new QWidget;
    bottom->setObjectName(u"eventDetail"_s);
    m_detailLayout = new QVBoxLayout(bottom);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BottomPanelSplit(context.model.splitSettings(),
                         pellanor::Setting<double> { u"split.bottom.events"_s, 300.0 }, 200, 140, top, bottom, this),
        1);

    // Single shot, started by scheduleRefresh(): a burst of log changes ends in one refresh.
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &EventLogView::refresh);
    // Runs even when no event arrives, because the rate per minute depends on the present time and
    // has to fall while the log is quiet.
    m_statusTimer->setInterval(statusIntervalMs);
    connect(m_statusTimer, &QTimer::timeout, this, &EventLogView::refreshStatus);
    m_statusTimer->start();
    pellanor::EventLog &log = context.connection.eventLog();
    connect(&log, &pellanor::EventLog::entriesChanged, this, &EventLogView::scheduleRefresh);
    connect(&log, &pellanor::EventLog::capacityChanged, this, &EventLogView::scheduleRefresh);
    // Goes straight to the status bar: a changed connection alters the pill and leaves the rows
    // alone.
    connect(&context.connection, &pellanor::BridgeConnection::statusChanged, this, &EventLogView::refreshStatus);
    connect(header, &QHeaderView::sectionClicked, this,
        [this](int column) { setSortOrder(sysEventSortClicked(m_sortOrder, SysEventColumn(column))); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // refresh() changes the selection itself while it moves rows; without this check that
        // would be taken for the user's choice.
        if (m_selecting) {
            return;
        }
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            return; // rows leaving the list do not change what the user chose
        }
        // Kept as an id, because the row number shifts as soon as an event arrives above it.
        m_selection = m_model->rows()[std::size_t(rows.first().row())].entry->id;
        m_table->setFocus();
        refreshDetail();
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_table->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        // popup() returns at once, so the menu outlives this handler and deletes itself on
        // closing. It is built from the id, as the list may change while it is open.
        QMenu *menu = makeRowMenu(m_model->rows()[std::size_t(index.row())].entry->id, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    addPageShortcut(this, pauseKeys, [this] { togglePause(); });
    // The filters, search and event the user left the page with.
    struct Kept
    {
        SysEventFilter filter;
        std::optional<QUuid> selection;
    };
    PageMemory &memory = m_context.model.pageMemory();
    if (const Kept *kept = memory.recall<Kept>(m_context.connection.id(), "events")) {
        m_filter = kept->filter;
        m_selection = kept->selection;
        // Setting the text would otherwise emit textChanged and run a refresh of its own, ahead of
        // the one at the end of the constructor.
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_filter.search);
    }
    // Stored under the connection's id, so each bridge has filters and a selection of its own.
    keepOnLeaving(this, [this, &memory] {
        memory.keep(m_context.connection.id(), "events", Kept { .filter = m_filter, .selection = m_selection });
    });
    refresh();
}

EventLogView::~EventLogView() = default;

// Watches without consuming: the event goes on to the base class, and the table handles its clicks
// as usual.
bool EventLogView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // While the button is down refresh() holds the list in place, so the row pressed is
            // still under the pointer at release.
            m_pressing = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressing = false;
        }
    }
    if (watched == m_table) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::LocaleChange:
            m_delegate->forget(); // the kept texts were laid out and coloured for what was
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EventLogView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_detail) {
        // The header's symbol is drawn in the palette's colours.
        m_detail->hide();
        m_detail->deleteLater();
        // Cleared so that refreshDetail() builds the panel again; with a panel for the same event
        // in place it would return early.
        m_detail = nullptr;
        refreshDetail();
    }
}

QWidget *EventLogView::makeToolRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"eventsToolRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *title = new QLabel(u"Event Log"_s, bar);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"searchField"_s);
    m_search->setProperty("searchField", true);
    m_search->setPlaceholderText(u"Name, type, summary, id\u2026"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setFixedWidth(220);
    // The one place where a typed text enters the filter. setSearch() goes through the field and
    // so ends up here too.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter.search = text;
        refresh();
    });
    row->addWidget(m_search);
    m_pause = new QToolButton(bar);
    m_pause->setObjectName(u"pause"_s);
    m_pause->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pause->setAutoRaise(true);
    connect(m_pause, &QToolButton::clicked, this, &EventLogView::togglePause);
    row->addWidget(m_pause);
    m_filterButton = new QToolButton(bar);
    m_filterButton->setObjectName(u"filterMenu"_s);
    m_filterButton->setText(u"Filter"_s);
    m_filterButton->setToolTip(u"Filter by event kind and resource type"_s);
    m_filterButton->setAutoRaise(true);
    m_filterButton->setPopupMode(QToolButton::InstantPopup);
    auto *filterMenu = new QMenu(m_filterButton);
    // Filled anew at each opening, since the types in the log and their counts change while events
    // arrive.
    connect(filterMenu, &QMenu::aboutToShow, this, [this, filterMenu] {
        filterMenu->clear();
        fillFilterMenu(filterMenu);
    });
    m_filterButton->setMenu(filterMenu);
    row->addWidget(m_filterButton);
    auto *more = new QToolButton(bar);
    more->setObjectName(u"moreMenu"_s);
    more->setText(u"More"_s);
    more->setIcon(symbolIcon(u"square.and.arrow.up"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    auto *moreMenu = new QMenu(more);
    // The first export writes the list as it stands, frozen while paused; the second reads the
    // live log even then.
    connect(
        moreMenu->addAction(u"Export Shown Events\u2026"_s), &QAction::triggered, this, [this] { exportRows(rows()); });
    connect(moreMenu->addAction(u"Export All Events\u2026"_s), &QAction::triggered, this,
        [this] { exportRows(allRows()); });
    moreMenu->addSeparator();
    QAction *clear = moreMenu->addAction(u"Clear Log"_s);
    clear->setObjectName(u"clearLog"_s);
    markDestructive(clear);
    connect(clear, &QAction::triggered, this, &EventLogView::clearLog);
    more->setMenu(moreMenu);
    row->addWidget(more);
    return bar;
}

// The state pill is missing here: refreshStatus() makes it and puts it in front of these labels.
QWidget *EventLogView::makeStatusBar()
{
    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(u"eventsStatusBar"_s);
    auto *row = new QHBoxLayout(m_statusBar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    auto caption = [this](const QString &name, Theme::Role role) {
        auto *label = new QLabel(m_statusBar);
        label->setObjectName(name);
        label->setFont(textFont(TextStyle::caption));
        setTextRole(label, role);
        return label;
    };
    m_new = caption(u"newWhilePaused"_s, Theme::orange);
    m_counts = caption(u"eventCounts"_s, Theme::secondaryLabel);
    m_rate = caption(u"eventRate"_s, Theme::secondaryLabel);
    m_showAll = new QToolButton(m_statusBar);
    m_showAll->setObjectName(u"showAllTypes"_s);
    m_showAll->setText(u"Show All Types"_s);
    m_showAll->setAutoRaise(true);
    m_showAll->setFont(textFont(TextStyle::caption));
    setTextRole(m_showAll, Theme::link);
    // Shows hidden kinds again as well as hidden types, but leaves the search text in force.
    connect(m_showAll, &QToolButton::clicked, this, [this] {
        m_filter.hiddenKinds.clear();
        m_filter.hiddenTypes.clear();
        refresh();
    });
    m_capacity = caption(u"eventCapacity"_s, Theme::tertiaryLabel);
    row->addWidget(m_new);
    row->addWidget(m_counts);
    row->addWidget(m_rate);
    row->addWidget(m_showAll);
    row->addStretch(1);
    row->addWidget(m_capacity);
    return m_statusBar;
}

// Limits how often the table is redrawn. The wait grows with what the last redraw cost, so a slow
// one leaves the event loop time for other work.
void EventLogView::scheduleRefresh()
{
    // A running timer is not restarted, or a steady stream of events would keep pushing the
    // refresh away.
    if (m_refreshTimer->isActive()) {
        return;
    }
    // Before the first measured refresh the rest counts as already over, which leaves the plain
    // refreshDelay.
    const std::chrono::nanoseconds since(m_sinceRefresh.isValid() ? m_sinceRefresh.nsecsElapsed() : m_rest.count());
    // Rounded up so the rest is not cut short: with a rest of 180 ms and 130.4 ms gone, 49.6 ms
    // become 50, or refreshDelay if that is longer.
    m_refreshTimer->start(std::max<std::chrono::milliseconds>(
        refreshDelay, std::chrono::ceil<std::chrono::milliseconds>(m_rest - since)));
}

bool EventLogView::event(QEvent *event)
{
    if (event->type() == refreshSettled()) {
        // m_refreshCost has run since refresh() began, so it covers the rebuild and the repaints
        // handled before this event. The rest is that time multiplied by restPerCost, with
        // refreshDelay as its floor.
        m_rest = std::max<std::chrono::nanoseconds>(
            refreshDelay, std::chrono::nanoseconds(m_refreshCost.nsecsElapsed()) * restPerCost);
        // The rest counts from the end of the work, not from its start.
        m_sinceRefresh.start();
        return true;
    }
    return QWidget::event(event);
}

// refresh() leaves the texts out, so they are made here for callers that read whole rows. This is
// the costly way to the list: it describes all of it and not just what is on screen.
const std::vector<SysEventRow> &EventLogView::rows() const
{
    for (SysEventRow &row : m_rows) {
        sysEventDescribe(row, m_context.connection, &m_rowCache);
    }
    return m_rows;
}

// Reads the live log even while paused, and builds a new list without touching m_rows or the row
// cache.
std::vector<SysEventRow> EventLogView::allRows() const
{
    return sysEventRows(m_context.connection.eventLog().entries(), false, m_filter, m_sortOrder, m_context.connection);
}

// Rebuilds the list and brings each dependent part in line with it. The order matters: the scroll
// anchor is taken before the rows change, the scroll position set before the visible rows are
// worked out, and status and detail come last because they read m_rows.
void EventLogView::refresh()
{
    // A refresh still waiting on the timer is covered by this one.
    m_refreshTimer->stop();
    m_refreshCost.start();
    QCoreApplication::postEvent(this, new QEvent(refreshSettled()), Qt::LowEventPriority - 1);
    const SysEventEntries &source = m_paused ? m_frozen : m_context.connection.eventLog().entries();
    m_rows = sysEventRows(
        source, true, m_filter, m_sortOrder, m_context.connection, &m_rowCache, SysEventTexts::whenRead);
    m_rowCache.sweep();
    // Held until the selection is set again: removing rows, a reset and clearSelection() below can
    // all emit selectionChanged.
    m_selecting = true;
    // Rows that come above what the user reads, or while the pointer is on the list to choose a row, push nothing
    // down: the rows under the pointer stay the ones it is on. Only a list at its top, left alone, shows the newest.
    QScrollBar *bar = m_table->verticalScrollBar();
    // Read before setRows(), which can itself move the scroll bar.
    const bool holding = bar->value() > 0 || m_table->viewport()->underMouse() || m_pressing;
    const ScrollAnchor anchor = holding ? anchorOf(*m_table, *m_table) : ScrollAnchor {};
    m_model->setRows(m_rows);
    if (const std::optional<int> scroll = anchoredScroll(*m_table, *m_table, anchor);
        scroll && *scroll != bar->value()) {
        // The table takes its new range only when it lays its rows out, after this turn.
        bar->setMaximum(std::max(bar->maximum(), *scroll));
        bar->setValue(*scroll);
    }
    // Rows that came with their texts were already compared in the model's keep() and need no
    // second look.
    if (!m_rows.empty() && !m_rows.front().described) {
        // Rows past the table's bottom edge read -1: every row from the first shown one down is then on screen.
        const int first = std::max(0, m_table->rowAt(0));
        // Ten rows of 22 fill 220 of a viewport 400 high: rowAt(399) is -1, and the last row on
        // screen is then 9, the end of the list.
        const int bottom = m_table->rowAt(m_table->viewport()->height() - 1);
        const int last = bottom < 0 ? m_model->rowCount() - 1 : bottom;
        m_model->recheck(first, last, [this](const QUuid &id) { m_delegate->forgetRow(id); });
    }
    // An id without a row clears the table's selection but stays in m_selection, so the event is
    // selected again if a later filter brings it back.
    const int selected = m_selection ? m_model->row(*m_selection) : -1;
    if (selected >= 0) {
        m_table->selectionModel()->select(
            m_model->index(selected, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        m_table->selectionModel()->clearSelection();
    }
    m_selecting = false;
    // The header can mark one column, so it shows the first key; further keys sort without a sign.
    if (!m_sortOrder.empty()) {
        m_table->horizontalHeader()->setSortIndicator(
            int(m_sortOrder.front().column), m_sortOrder.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // At most one of the two shows: without a search text an empty list gets the waiting cover,
    // even if hidden kinds or types emptied it, and with one it gets the no-results label.
    m_emptyCover->setVisible(m_rows.empty() && m_filter.search.isEmpty());
    m_noResults->setVisible(m_rows.empty() && !m_filter.search.isEmpty());
    m_noResults->setText(SysFormat::noResults(m_filter.search));
    if (m_emptyCover->isVisible()) {
        m_emptyCover->raise();
    } else if (m_noResults->isVisible()) {
        m_noResults->raise();
    }
    // A new icon lays the tool row out and draws its button again, so each is set only when its state turns.
    if (m_pauseShows != m_paused) {
        m_pauseShows = m_paused;
        m_pause->setText(m_paused ? u"Resume"_s : u"Pause"_s);
        m_pause->setIcon(symbolIcon(m_paused ? u"play.fill" : u"pause.fill"));
        m_pause->setToolTip(m_paused ? u"Resume live updates (Ctrl+Alt+P)"_s
                                     : u"Freeze the list (Ctrl+Alt+P). Events keep being recorded."_s);
    }
    // m_filterShows starts without a value, and an empty optional differs from both true and
    // false, so the first refresh sets the icon.
    if (m_filterShows != m_filter.hidesAnything()) {
        m_filterShows = m_filter.hidesAnything();
        m_filterButton->setIcon(symbolIcon(*m_filterShows ? u"line.3.horizontal.decrease.circle.fill"
                                                          : u"line.3.horizontal.decrease.circle"));
    }
    refreshStatus();
    refreshDetail();
}

// Runs at each refresh, on the status timer and when the connection changes. It reads m_rows as
// the last refresh left it and builds no rows.
void EventLogView::refreshStatus()
{
    const pellanor::EventLog &log = m_context.connection.eventLog();
    const SysEventEntries &live = log.entries();
    // While paused the total is that of the frozen entries, so it matches the list on screen;
    // later arrivals are counted apart as new.
    const auto total = m_paused ? m_frozen.size() : live.size();
    const std::int64_t newCount = m_paused ? sysEventsNewWhilePaused(live, m_frozen) : 0;
    const bool connected = m_context.connection.status().isConnected();
    // Three states but two texts: live and offline both read "Live" and differ in colour. The key
    // tells them apart, where a comparison of texts could not.
    const QString pillKey = m_paused ? u"paused"_s : (connected ? u"live"_s : u"offline"_s);
    if (!m_pill || m_pill->property("key").toString() != pillKey) {
        // Replaced only when the state turns, which spares the bar a new layout at each tick.
        // Deleting a null pill on the first call does nothing.
        delete m_pill;
        m_pill = m_paused ? new SysPill(u"Paused"_s, Theme::orange, u"pause.fill"_s, m_statusBar)
                          : new SysPill(u"Live"_s, connected ? Theme::green : Theme::secondaryLabel,
                              u"dot.radiowaves.left.and.right"_s, m_statusBar);
        m_pill->setObjectName(u"statePill"_s);
        m_pill->setProperty("key", pillKey);
        // The cast holds because makeStatusBar() gives the bar a QHBoxLayout. Index 0 puts the
        // pill before the labels.
        static_cast<QHBoxLayout *>(m_statusBar->layout())->insertWidget(0, m_pill);
    }
    m_new->setText(QString::number(newCount) + u" new"_s);
    m_new->setVisible(m_paused && newCount > 0);
    m_counts->setText(QString::number(m_rows.size()) + u" of "_s + QString::number(total) + u" events"_s);
    const QDateTime now = m_context.model.v1Stores().now();
    // Measured on the live log, so the rate goes on moving while the list is frozen.
    m_rate->setText(u"\u00B7 "_s + QString::number(sysEventsPerMinute(log, now)) + u"/min"_s);
    m_showAll->setVisible(m_filter.hidesAnything());
    m_capacity->setText(u"Keeps the last "_s + QString::number(log.capacity()) + u" events since launch"_s);
}

// Finds the event to show, then rebuilds the panel if that differs from what it shows. The event
// comes from the current rows or, once the log has dropped it, from the copy in m_chosen.
void EventLogView::refreshDetail()
{
    SysEventRow *row = nullptr;
    if (m_selection) {
        for (SysEventRow &candidate : m_rows) {
            if (candidate.entry->id == *m_selection) {
                row = &candidate;
                break;
            }
        }
    }
    if (row) {
        // A copy, because m_rows is replaced at the next refresh and the event may be gone from it
        // by then.
        m_chosen = *row;
    } else if (m_chosen && m_selection && m_chosen->entry->id == *m_selection) {
        // Under a fast stream the chosen event soon leaves a log that keeps only so many; it stays chosen. One that
        // the filter hides is not shown.
        const auto &entries = m_context.connection.eventLog().entries();
        // An id still in the log but not among the rows is kept out by the filter, or came after
        // the pause; the panel then shows that nothing is selected.
        const bool inLog = std::any_of(entries.begin(), entries.end(),
            [&](const pellanor::EventLog::Entry &entry) { return entry.id == *m_selection; });
        if (!inLog) {
            row = &*m_chosen;
        }
    }
    const std::optional<QUuid> shows = row ? std::optional(row->entry->id) : std::nullopt;
    // With the same event still chosen the panel stays, and with it the viewer's state; otherwise
    // each redraw of a busy log would build it anew.
    if (m_detail && shows == m_detailShows) {
        return;
    }
    if (m_detail) {
        // Hidden now, as deleteLater() waits for the event loop and the old panel would share the
        // space with the new one until then.
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detailShows = shows;
    if (row) {
        // Done after the early return, so texts are made just when a panel is built. It fills the
        // row in place, in m_rows or in m_chosen.
        sysEventDescribe(*row, m_context.connection, &m_rowCache);
    }
    if (!row) {
        m_detail = new EmptyState(u"No event selected"_s, u"curlybraces"_s,
            u"Select an event to see exactly what the bridge sent."_s, EmptyState::Style::placeholder);
        m_detailLayout->addWidget(m_detail);
        m_detail->show();
        return;
    }
    m_detail = new QWidget;
    auto *column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(m_detail);
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(8);
    auto *symbol = new QLabel(header);
    symbol->setPixmap(symbolPixmap(sysEventTypeSymbol(row->entry->type), QSize(18, 18),
        Theme::color(Theme::secondaryLabel, palette()), devicePixelRatioF()));
    line->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = new QLabel(row->name + u" \u2014 "_s + row->summary, header);
    title->setObjectName(u"detailTitle"_s);
    title->setFont(textFont(TextStyle::headline));
    title->setWordWrap(true);
    // Room for two lines and 2 pixels more: a line spacing of 16 gives 34.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(title);
    // The locale's abbreviated date with the time to the second ("Mar 6, 2026, 2:05:09 PM").
    auto *where = new QLabel(DateFormat::skeleton(sysEventDate(*row->entry), u"yMMMdjms"_s, QTimeZone::systemTimeZone())
            + u" \u00B7 "_s + row->kind() + u" \u00B7 "_s + row->type() + u'/'
            + QString::fromStdString(row->entry->rid),
        header);
    where->setObjectName(u"detailWhere"_s);
    where->setFont(monospacedFont(10));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(where, Theme::secondaryLabel);
    texts->addWidget(where);
    line->addLayout(texts, 1);
    auto *open = new QToolButton(header);
    open->setObjectName(u"openResource"_s);
    open->setText(u"Open Resource"_s);
    // Copied out of the row, since the click may come after m_rows has been replaced.
    const pellanor::ResourceRef ref { row->entry->rid, row->entry->type };
    connect(open, &QToolButton::clicked, this,
        [this, ref] { m_context.model.systemNavigator().reveal(ref, m_context.model); });
    line->addWidget(open);
    column->addWidget(header);
    auto *divider = separatorLine(Qt::Horizontal, m_detail);
    column->addWidget(divider);
    SysJSONTreeContext context;
    context.expandDepth = 4;
    // References inside the JSON are named from the same connection and open through the same
    // navigator as the button above.
    context.nameForRef = [this](const pellanor::ResourceRef &target) {
        return QString::fromStdString(pellanor::resourceName(m_context.connection, target));
    };
    context.openRef = [this](const pellanor::ResourceRef &target) {
        m_context.model.systemNavigator().reveal(target, m_context.model);
    };
    auto *viewer = new SysJSONViewer(row->entry->data, context, m_context.settings, m_detail);
    viewer->setObjectName(u"eventJSON"_s);
    column->addWidget(viewer, 1);
    m_detailLayout->addWidget(m_detail);
    m_detail->show();
}

// Pausing takes the entries as they stand, and refresh() reads those until the next toggle. The
// log itself goes on recording, which is what the count of new events is drawn from.
void EventLogView::togglePause()
{
    if (!m_paused) {
        m_frozen = m_context.connection.eventLog().entries();
    }
    m_paused = !m_paused;
    refresh();
}

void EventLogView::clearLog()
{
    m_context.connection.eventLog().clear();
    // The frozen entries go too, or a paused list would still show what was just cleared.
    m_frozen.clear();
    // Without this the panel would keep the cleared event on show, since refreshDetail() holds on
    // to a chosen event that has left the log.
    m_selection.reset();
    refresh();
}

void EventLogView::setSearch(const QString &text)
{
    // The field's textChanged handler updates the filter and refreshes. Setting the text it
    // already has emits nothing, so no refresh follows.
    m_search->setText(text);
}

void EventLogView::setFilter(SysEventFilter filter)
{
    // The search text in the given filter is ignored: the field stays its source, and the two must
    // not drift apart.
    filter.search = m_filter.search;
    m_filter = std::move(filter);
    refresh();
}

void EventLogView::setSortOrder(SysEventSortOrder order)
{
    m_sortOrder = std::move(order);
    refresh();
}

// An id that is not among the rows selects nothing in the table, and an empty one clears the
// choice. The connected selection handler stays out of it, as refresh() sets the guard.
void EventLogView::select(const std::optional<QUuid> &id)
{
    m_selection = id;
    refresh();
}

QString EventLogView::statusText() const
{
    QStringList parts;
    if (auto *pill = qobject_cast<SysPill *>(m_pill)) {
        parts << pill->text();
    }
    for (QLabel *label : { m_new, m_counts, m_rate }) {
        // isHidden() reads what was set on the label itself, so the result does not depend on the
        // window being on screen.
        if (!label->isHidden()) {
            parts << label->text();
        }
    }
    if (!m_showAll->isHidden()) {
        parts << m_showAll->text();
    }
    parts << m_capacity->text();
    return parts.join(u" | "_s);
}

// Filled once, here; the tool row's menu is filled at each opening instead.
QMenu *EventLogView::makeFilterMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    fillFilterMenu(menu);
    return menu;
}

void EventLogView::fillFilterMenu(QMenu *menu)
{
    menu->addSection(u"Kind"_s);
    for (const QString &kind : { u"update"_s, u"add"_s, u"delete"_s, u"error"_s }) {
        // Capitalised for display alone: "update" shows as "Update", while the filter keeps the
        // lower-case word.
        QAction *toggle = menu->addAction(kind.left(1).toUpper() + kind.mid(1));
        toggle->setCheckable(true);
        // Set before the connection below, so that setting the check mark does not run the handler
        // and refresh.
        toggle->setChecked(!m_filter.hiddenKinds.contains(kind));
        connect(toggle, &QAction::toggled, this, [this, kind](bool on) {
            if (on) {
                m_filter.hiddenKinds.erase(kind);
            } else {
                m_filter.hiddenKinds.insert(kind);
            }
            refresh();
        });
    }
    menu->addSection(u"Type"_s);
    // Counted in the live log, also while paused. The two shortcuts below hold a copy, so they
    // work on the types listed when the menu was filled.
    const auto listed = sysEventTypeCounts(m_context.connection.eventLog().entries(), m_filter.hiddenTypes);
    // Clears the hidden types and leaves the hidden kinds, unlike the button in the status bar,
    // which clears both.
    connect(menu->addAction(u"Show All"_s), &QAction::triggered, this, [this] {
        m_filter.hiddenTypes.clear();
        refresh();
    });
    // The doubled ampersand shows as one; a single one would mark a keyboard mnemonic.
    connect(menu->addAction(u"Only Lights && Groups"_s), &QAction::triggered, this, [this, listed] {
        m_filter.hiddenTypes = sysEventOnlyLightsAndGroups(listed);
        refresh();
    });
    connect(menu->addAction(u"Only Sensors && Buttons"_s), &QAction::triggered, this, [this, listed] {
        m_filter.hiddenTypes = sysEventOnlySensorsAndButtons(listed);
        refresh();
    });
    menu->addSeparator();
    for (const auto &[type, count] : listed) {
        QAction *toggle = menu->addAction(type + u" ("_s + QString::number(count) + u')');
        toggle->setCheckable(true);
        toggle->setChecked(!m_filter.hiddenTypes.contains(type));
        connect(toggle, &QAction::toggled, this, [this, type](bool on) {
            if (on) {
                m_filter.hiddenTypes.erase(type);
            } else {
                m_filter.hiddenTypes.insert(type);
            }
            refresh();
        });
    }
}

// Looks the event up by id in the current rows and returns an empty menu if it is no longer there.
QMenu *EventLogView::makeRowMenu(const QUuid &id, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const SysEventRow *found = nullptr;
    for (const SysEventRow &row : m_rows) {
        if (row.entry->id == id) {
            found = &row;
            break;
        }
    }
    if (!found) {
        return menu;
    }
    // A copy that the actions capture in turn, because the list may be rebuilt while the menu is
    // open and `found` would then point into rows that are gone.
    SysEventRow row = *found;
    sysEventDescribe(row, m_context.connection, &m_rowCache);
    connect(menu->addAction(u"Show Resource in API Explorer"_s), &QAction::triggered, this, [this, row] {
        m_context.model.systemNavigator().reveal({ row.entry->rid, row.entry->type }, m_context.model);
    });
    connect(
        menu->addAction(u"Hide \u201C"_s + row.type() + u"\u201D Events"_s), &QAction::triggered, this, [this, row] {
            m_filter.hiddenTypes.insert(row.type());
            refresh();
        });
    // The label shows the name, but the search is for the resource's id, so another resource of
    // the same name is not matched by it. It goes through the search field, where the user can see
    // and clear it.
    connect(menu->addAction(menuText(u"Only \u201C"_s + row.name + u"\u201D"_s)), &QAction::triggered, this,
        [this, row] { setSearch(QString::fromStdString(row.entry->rid)); });
    menu->addSeparator();
    // Gives a line such as "2:05:09 PM Hall lamp — on": time, name, dash, summary.
    connect(menu->addAction(u"Copy Summary"_s), &QAction::triggered, this,
        [row] { evCopy(evTime(row) + u' ' + row.name + u" \u2014 "_s + row.summary); });
    connect(menu->addAction(u"Copy JSON"_s), &QAction::triggered, this,
        [row] { evCopy(QString::fromStdString(row.entry->data.prettyString())); });
    return menu;
}

void EventLogView::exportRows(const std::vector<SysEventRow> &rows)
{
    // Made before the dialog opens, so the file holds the events as they were when the export was
    // asked for, however long the user takes to pick a place.
    const QByteArray bytes = sysEventExport(rows);
    auto *dialog = fileDialog(this, m_context.settings, FileKind::eventLog, QString());
    dialog->setObjectName(u"exportDialog"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(u"JSON Lines (*.jsonl)"_s);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(sysEventExportName(QDateTime::currentDateTime()));
    QPointer<EventLogView> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self, bytes](const QString &path) {
        if (path.isEmpty()) {
            return;
        }
        // An empty result means the file was written; otherwise it holds the text shown as the
        // alert's detail. The alert needs the view as its parent, so it is left out if the view is
        // gone.
        if (const auto failure = pellanor::writeFileAtomically(path, bytes); failure && self) {
            auto *alert = new QMessageBox(
                QMessageBox::Warning, u"The events could not be exported."_s, *failure, QMessageBox::Ok, self);
            alert->setObjectName(u"exportFailed"_s);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setWindowModality(Qt::WindowModal);
            alert->open();
        }
    });
    // open() returns at once, so events go on arriving behind the dialog; the writing happens in
    // the handler above once a file is chosen.
    dialog->open();
}

}
