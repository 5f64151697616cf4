/*
 * Shows the bridge's devices in a table that can be filtered, sorted and grouped, with an
 * inspector beside it. Changes to the data, filter, order or grouping lead to refresh(), which
 * reads the rows, filters and sorts them, resets the model and then puts back what the reset
 * dropped. The selection is held as device ids, not as model indexes, so it outlives resets and
 * filters. Two flags, m_showingSelection and m_applyingColumns, mark changes made by the code
 * itself, so that the handlers don't take them for the user's. Column layout goes to the settings,
 * the other choices to the page memory.
 */
#include "features/system/devices/DevicesView.h"

#include <ranges>
#include <utility>

#include <QAbstractItemModel>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "features/system/SysFormat.h"
#include "features/system/SysStatus.h"
#include "features/system/devices/SysDeleteDeviceSheet.h"
#include "features/system/devices/SysDeviceInspector.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "shared/Buttons.h"
#include "shared/ColumnFit.h"
#include "shared/DisplayText.h"
#include "shared/EmptyState.h"
#include "shared/FlowLayout.h"
#include "shared/KeptPlace.h"
#include "shared/Separator.h"
#include "shared/SidePanel.h"
#include "shared/Theme.h"
#include "shared/TabOrder.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "shell/ScreenContext.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

constexpr int inspectorWidth = 340;
// The internal id of an index tells its level: 0 for a heading or a flat row, otherwise the number
// of the section plus one. The third device of the first section has row 2 and id 1.
constexpr quintptr topLevel = 0;

// The switch has no default, so a compiler can warn about a category added later; until it gets a
// case, it takes the symbol of "other".
QString groupSymbol(SysDeviceCategory category)
{
    switch (category) {
    case SysDeviceCategory::lights:
        return u"lightbulb"_s;
    case SysDeviceCategory::switches:
        return u"button.programmable"_s;
    case SysDeviceCategory::sensors:
        return u"sensor"_s;
    case SysDeviceCategory::plugs:
        return u"poweroutlet.type.b"_s;
    case SysDeviceCategory::bridge:
        return u"server.rack"_s;
    case SysDeviceCategory::other:
        break;
    }
    return u"cpu"_s;
}

// The circle is 8 wide in a pixmap of 10, which leaves a pixel on each side for the smoothed edge.
QIcon dot(const QColor &color)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 8, 8));
    return QIcon(pixmap);
}

void copyText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}

// The rows as the table shows them: flat, or under one heading per category.
class SysDevicesModel final : public QAbstractItemModel
{
public:
    explicit SysDevicesModel(QWidget *view)
        : QAbstractItemModel(view)
        , m_view(view)
    {
    }

    // The reset invalidates the indexes, and pointers from row() must not be kept across it, since
    // both vectors are replaced. Sections are built from the sorted rows, so sorting has to come
    // before this call. The view loses its selection, expansion and spans here, which refresh()
    // then restores.
    void setRows(const std::vector<SysDeviceRow> &sorted, bool grouped)
    {
        beginResetModel();
        m_grouped = grouped;
        m_flat = sorted;
        m_sections = grouped ? sysDeviceSections(sorted) : std::vector<SysDeviceSection> {};
        endResetModel();
    }

    bool grouped() const { return m_grouped; }
    int sectionCount() const { return int(m_sections.size()); }

    // Returns null for an invalid index and for a heading, which is how callers tell a device from
    // a heading. The index must come from this model in its present state, as row and section are
    // not checked against the vectors.
    const SysDeviceRow *row(const QModelIndex &index) const
    {
        if (!index.isValid()) {
            return nullptr;
        }
        if (m_grouped) {
            if (index.internalId() == topLevel) {
                return nullptr;
            }
            return &m_sections[index.internalId() - 1].rows[std::size_t(index.row())];
        }
        return &m_flat[std::size_t(index.row())];
    }

    // Searches row by row and returns an index in column 0. A device that the filter left out has
    // no row, so the result is invalid and callers have to check it.
    QModelIndex indexOf(const QString &id) const
    {
        if (m_grouped) {
            for (std::size_t s = 0; s < m_sections.size(); ++s) {
                for (std::size_t r = 0; r < m_sections[s].rows.size(); ++r) {
                    if (m_sections[s].rows[r].id == id) {
                        return createIndex(int(r), 0, quintptr(s + 1));
                    }
                }
            }
            return {};
        }
        for (std::size_t r = 0; r < m_flat.size(); ++r) {
            if (m_flat[r].id == id) {
                return createIndex(int(r), 0, topLevel);
            }
        }
        return {};
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (row < 0 || column < 0 || column >= columnCount()) {
            return {};
        }
        if (!parent.isValid()) {
            return row < rowCount() ? createIndex(row, column, topLevel) : QModelIndex();
        }
        // Only headings have children, and their id is the heading's row plus one: children of
        // heading 2 get id 3. The added one keeps the first section apart from topLevel.
        if (m_grouped && parent.internalId() == topLevel && row < rowCount(parent)) {
            return createIndex(row, column, quintptr(parent.row() + 1));
        }
        return {};
    }

    // Undoes the numbering of index(): a child with id 3 belongs to heading 2. Flat rows carry id
    // 0 like headings and so have no parent either.
    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || child.internalId() == topLevel) {
            return {};
        }
        return createIndex(int(child.internalId() - 1), 0, topLevel);
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid()) {
            return int(m_grouped ? m_sections.size() : m_flat.size());
        }
        // By Qt's convention children hang on column 0 alone. A device row has an id other than
        // topLevel and falls through to 0, which ends the tree at two levels.
        if (m_grouped && parent.internalId() == topLevel && parent.column() == 0) {
            return int(m_sections[std::size_t(parent.row())].rows.size());
        }
        return 0;
    }

    int columnCount(const QModelIndex & = {}) const override { return int(sysDeviceColumns().size()); }

    // Headings are enabled but not selectable, so selecting a range across sections picks up
    // devices alone and the count of selected rows is a count of devices.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (m_grouped && index.isValid() && index.internalId() == topLevel) {
            return Qt::ItemIsEnabled;
        }
        return QAbstractItemModel::flags(index);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The section number serves as the position in sysDeviceColumns(), while data() casts the
        // same number to SysDeviceColumn. Both work only as long as that list is in the order of
        // the enumerators.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount()) {
            return sysDeviceColumns()[std::size_t(section)].title;
        }
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        if (m_grouped && index.internalId() == topLevel) {
            const SysDeviceSection &section = m_sections[std::size_t(index.row())];
            if (index.column() != 0) {
                return {};
            }
            if (role == Qt::DisplayRole) {
                // The count is of the rows in the section after filtering: a section with 12 of
                // them ends in " (12)". The filter bar's counts are taken before filtering and can
                // be higher.
                return QString(rawValue(section.category) + u" ("_s + QString::number(section.rows.size()) + u')');
            }
            if (role == Qt::DecorationRole) {
                return symbolIcon(groupSymbol(section.category), color(Theme::secondaryLabel));
            }
            if (role == Qt::FontRole) {
                return textFont(TextStyle::headline);
            }
            return {};
        }
        // The dereference holds because invalid indexes and headings have returned above, and
        // those are the cases in which row() gives null.
        const SysDeviceRow &row = *this->row(index);
        const auto column = SysDeviceColumn(index.column());
        // Answered before the switch, so the device id can be read from whichever column an index
        // points at.
        if (role == Qt::UserRole) {
            return row.id;
        }
        switch (column) {
        case SysDeviceColumn::name:
            if (role == Qt::DisplayRole) {
                return row.name;
            }
            if (role == Qt::DecorationRole) {
                return symbolIcon(row.symbol, color(Theme::secondaryLabel));
            }
            break;
        case SysDeviceColumn::room:
            if (role == Qt::DisplayRole) {
                return row.room;
            }
            if (role == Qt::ForegroundRole) {
                return color(Theme::secondaryLabel);
            }
            break;
        case SysDeviceColumn::product:
        case SysDeviceColumn::manufacturer:
            if (role == Qt::DisplayRole) {
                return column == SysDeviceColumn::product ? row.product : row.manufacturer;
            }
            break;
        case SysDeviceColumn::model:
        case SysDeviceColumn::firmware:
        case SysDeviceColumn::mac:
            if (role == Qt::DisplayRole) {
                return column == SysDeviceColumn::model ? row.model
                    : column == SysDeviceColumn::firmware ? row.firmware
                                                           : row.mac;
            }
            if (role == Qt::FontRole) {
                return monospacedFont(column == SysDeviceColumn::mac ? 10 : 12);
            }
            if (role == Qt::ForegroundRole && column != SysDeviceColumn::model) {
                return color(Theme::secondaryLabel);
            }
            break;
        case SysDeviceColumn::zigbee:
            if (role == Qt::DisplayRole) {
                // A known status gives the short label with a coloured dot. Without one the row's
                // own text is shown instead, in the secondary colour and with no dot.
                return row.zigbeeStatus ? SysZigbeeStatusStyle::shortLabel(row.zigbeeStatus) : row.zigbee;
            }
            if (role == Qt::DecorationRole && row.zigbeeStatus) {
                return dot(color(SysZigbeeStatusStyle::tint(row.zigbeeStatus)));
            }
            if (role == Qt::ForegroundRole && !row.zigbeeStatus) {
                return color(Theme::secondaryLabel);
            }
            break;
        case SysDeviceColumn::battery:
            // A negative level means there is none to show: the cell stays blank, with no icon and
            // no tooltip. A level of 0 is a real reading and appears as "0%".
            if (row.battery < 0) {
                break;
            }
            if (role == Qt::DisplayRole) {
                return QString(QString::number(row.battery) + u'%');
            }
            if (role == Qt::DecorationRole) {
                // The level is a 64-bit number, and capping it at 100 before the cast keeps it
                // within int as well as within the scale of the symbols. The text above is not
                // capped, so 104 would read "104%" beside the symbol for 100.
                const int level = int(std::min<std::int64_t>(row.battery, 100));
                return symbolIcon(SysBatteryStyle::symbol(level), color(SysBatteryStyle::tint(level, row.batteryState)));
            }
            if (role == Qt::ToolTipRole) {
                return SysBatteryStyle::help(int(std::min<std::int64_t>(row.battery, 100)), row.batteryState);
            }
            break;
        case SysDeviceColumn::update:
            if (role == Qt::DisplayRole) {
                return row.update;
            }
            if (role == Qt::ForegroundRole) {
                return color(SysUpdateState::tint(row.updateState));
            }
            break;
        }
        return {};
    }

private:
    // The palette is read from the view at each call, not stored, so cells painted after a change
    // of theme use the new colours.
    QColor color(Theme::Role role) const { return Theme::color(role, m_view->palette()); }

    QWidget *m_view;
    bool m_grouped = true;
    std::vector<SysDeviceRow> m_flat;
    std::vector<SysDeviceSection> m_sections;
};

// Builds the widgets first, then connects them, then restores the kept choices, and fills the
// table last. The watcher's list names the resource types whose changes rebuild the rows; a column
// that drew on another type would need it added here to stay current.
DevicesView::DevicesView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_watcher(new pellanor::ConnectionWatcher(context.connection,
          { ResourceType::device, ResourceType::zigbeeConnectivity, ResourceType::zgpConnectivity,
              ResourceType::devicePower, ResourceType::deviceSoftwareUpdate, ResourceType::room, ResourceType::light },
          {}, this))
{
    setObjectName(u"devicesView"_s);
    // Read here but put on the header by applyColumns() at the end, once the header has a model
    // and thus sections to move and size.
    m_columns = sysDeviceColumnsFromJSON(context.settings.value(columnsKey).toByteArray());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeToolRow());
    auto *divider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(divider);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *main = new QWidget(this);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeFilterBar());
    auto *barDivider = separatorLine(Qt::Horizontal, main);
    column->addWidget(barDivider);

    m_content = new QStackedWidget(main);
    m_tree = new QTreeView(m_content);
    m_tree->setObjectName(u"devicesTable"_s);
    m_tree->setAccessibleName(u"Devices"_s);
    m_model = new SysDevicesModel(m_tree);
    // setModel() also creates the tree's selection model, so the connection to selectionChanged
    // further down has to come after it.
    m_tree->setModel(m_model);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    // Groups can't be folded by the user. refresh() expands them after each reset, so there is no
    // folded state to remember.
    m_tree->setItemsExpandable(false);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setFrameShape(QFrame::NoFrame);
    QHeaderView *header = m_tree->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    // The header shows the arrow but doesn't sort. A click goes to setSortOrder(), the rows are
    // sorted in refresh(), and the arrow is then set from m_sortOrder.
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_content->addWidget(m_tree);
    m_noResults = new QLabel(m_content);
    m_noResults->setObjectName(u"noResults"_s);
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setWordWrap(true);
    m_noResults->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    setTextRole(m_noResults, Theme::secondaryLabel);
    m_content->addWidget(m_noResults);
    column->addWidget(m_content, 1);
    auto *pane = new QWidget;
    pane->setObjectName(u"devicesInspector"_s);
    m_inspectorLayout = new QVBoxLayout(pane);
    m_inspectorLayout->setContentsMargins(0, 0, 0, 0);
    m_side = new SidePanel(main, pane, inspectorWidth, this);
    m_side->setPresented(false, false);
    // fillInspector() builds nothing while the pane slides, so it has to be called again once the
    // pane has come to rest. Without this connection a freshly opened inspector would stay empty.
    connect(m_side, &SidePanel::settled, this, &DevicesView::fillInspector);
    row->addWidget(m_side, 1);
    outer->addLayout(row, 1);

    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &DevicesView::refresh);
    connect(header, &QHeaderView::sectionClicked, this,
        [this](int logical) { setSortOrder(sysDeviceSortClicked(m_sortOrder, SysDeviceColumn(logical))); });
    // These signals also come when the code moves or sizes sections. saveColumns() tells the two
    // apart by m_applyingColumns.
    connect(header, &QHeaderView::sectionMoved, this, [this] { saveColumns(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { saveColumns(); });
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &at) {
        QMenu menu;
        for (const SysDeviceColumnInfo &info : sysDeviceColumns()) {
            // The name column is left out of the menu, so it can't be hidden here and the header
            // keeps a visible section to right-click on.
            if (info.column == SysDeviceColumn::name) {
                continue;
            }
            QAction *action = menu.addAction(info.title);
            action->setCheckable(true);
            action->setChecked(!header->isSectionHidden(int(info.column)));
            connect(action, &QAction::toggled, this, [this, header, column = info.column](bool on) {
                header->setSectionHidden(int(column), !on);
                saveColumns();
            });
        }
        // exec() returns only when the menu has closed, which is why the menu can live on the
        // stack while its actions run.
        menu.exec(header->mapToGlobal(at));
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Without this check, showing the selection after filtering would come back as a user's
        // choice: with A and B selected and B filtered out, the table reports A alone, and B would
        // be lost from m_selection.
        if (m_showingSelection) {
            return;
        }
        std::set<QString> ids;
        for (const QModelIndex &index : m_tree->selectionModel()->selectedRows()) {
            if (const SysDeviceRow *row = m_model->row(index)) {
                ids.insert(row->id);
            }
        }
        m_selection = std::move(ids);
        // Picking one device opens the inspector, even if the user had closed it. Picking several,
        // or none, leaves it as it is.
        if (m_selection.size() == 1) {
            setInspectorShown(true);
        }
        refreshInspector();
        // Updating the inspector can replace its widgets, so focus is given to the table, where
        // the arrow keys then go on moving the selection.
        m_tree->setFocus();
    });
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // Clicking a row that is already selected changes no selection and so sends no signal. A
        // double click is what reopens a closed inspector for such a row.
        if (m_model->row(index) && m_selection.size() == 1) {
            setInspectorShown(true);
        }
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const SysDeviceRow *clicked = m_model->row(m_tree->indexAt(at));
        if (!clicked) {
            return;
        }
        std::vector<QString> ids;
        // A click inside the selection acts on the whole of it, including devices the filter
        // hides; a click elsewhere acts on that row alone. With A and B selected, the menu for B
        // covers both, the menu for C covers C.
        if (m_selection.contains(clicked->id)) {
            ids.assign(m_selection.begin(), m_selection.end());
        } else {
            ids.push_back(clicked->id);
        }
        QMenu *menu = makeContextMenu(ids, this);
        // popup() returns at once, unlike exec(), so the menu is on the heap and deletes itself
        // when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_tree->viewport()->mapToGlobal(at));
    });

    m_tree->viewport()->installEventFilter(this);
    // What the user chose when last here: the filters, the grouping, the order, the selection and the inspector.
    if (const auto *kept = m_context.model.pageMemory().recall<Kept>(m_context.connection.id(), pageName)) {
        m_filter = kept->filter;
        m_selection = kept->selection;
        m_showInspector = kept->showInspector;
        m_grouped = kept->grouped;
        m_sortOrder = kept->sortOrder;
        // The filter already holds the text. Unblocked, setText() would run the textChanged
        // handler and with it a refresh() before the one below.
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_filter.search);
    }
    keepOnLeaving(this, [this] {
        // The members are read when this runs, not now, so the state kept is the one at leaving. A
        // choice added here needs a matching line in the restoring block above.
        m_context.model.pageMemory().keep(m_context.connection.id(), pageName,
            Kept { .filter = m_filter,
                .selection = m_selection,
                .showInspector = m_showInspector,
                .grouped = m_grouped,
                .sortOrder = m_sortOrder });
    });
    // The kept choices must be in the members by now, since refresh() takes filter, order,
    // grouping and selection from them.
    refresh();
    applyColumns();
}

bool DevicesView::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is watched rather than this widget because its width is what the columns must
    // fit, and it also changes when the inspector opens or the sections of the layout shift. The
    // event is passed on, so the tree still handles it.
    if (watched == m_tree->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
    }
    return QWidget::eventFilter(watched, event);
}

void DevicesView::fitColumns()
{
    // Columns at their default widths give up width to stay within the table, never below their heading or their
    // minimum; the last one then stretches over what is left. Widths the user set are kept, and the table scrolls.
    QHeaderView *header = m_tree->header();
    // These three vectors run in parallel, in the order seen on the screen, and hold the visible
    // columns alone. The loop after the next check depends on that order to find the last one.
    std::vector<int> logicals;
    std::vector<int> widths;
    std::vector<int> minimums;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) {
            continue;
        }
        const SysDeviceColumnInfo &info = sysDeviceColumns()[std::size_t(logical)];
        logicals.push_back(logical);
        widths.push_back(info.idealWidth);
        minimums.push_back(std::max(info.minWidth, header->sectionSizeHint(logical)));
    }
    if (logicals.empty()) {
        return;
    }
    // Done before the check for widths set by the user, so the least sizes hold even when the
    // fitting is skipped.
    setLeastSectionSizes(*header, logicals, minimums);
    for (const int logical : logicals | std::views::take(logicals.size() - 1)) { // the last one stretches
        const auto stored = std::find_if(m_columns.begin(), m_columns.end(),
            [logical](const SysDeviceColumnState &state) { return int(state.column) == logical; });
        // One visible column with a stored width other than its default, or with no stored state,
        // stops the fitting for the whole table. The last column is exempt, as its width follows
        // from the stretching and says nothing about the user's wish.
        if (stored == m_columns.end() || stored->width != sysDeviceColumns()[std::size_t(logical)].idealWidth) {
            return;
        }
    }
    const std::vector<int> fitted = columnsWithin(widths, minimums, m_tree->viewport()->width());
    // The old value is put back at the end instead of false, because applyColumns() calls this
    // with the flag already set and goes on changing the header afterwards.
    const bool applying = std::exchange(m_applyingColumns, true);
    m_fittedWidths.clear();
    for (std::size_t i = 0; i < logicals.size(); ++i) {
        // Noted for saveColumns(), which compares the header with these widths to see whether a
        // column was merely fitted or dragged by the user.
        m_fittedWidths[logicals[i]] = fitted[i];
        if (header->sectionSize(logicals[i]) != fitted[i]) {
            header->resizeSection(logicals[i], fitted[i]);
        }
    }
    m_applyingColumns = applying;
}

DevicesView::~DevicesView()
{
    // As a child the sheet would otherwise be deleted by the base class destructor, when this
    // class's members are already gone.
    delete m_deleteSheet;
}

QWidget *DevicesView::makeToolRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"devicesToolRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *title = new QLabel(u"Devices"_s, bar);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"searchField"_s);
    m_search->setProperty("searchField", true);
    m_search->setPlaceholderText(u"Name, model, MAC, room\u2026"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setFixedWidth(220);
    // Fires for typing, for the clear button and for setSearch() alike, so the filter's text is
    // set in one place and the table follows each change.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter.search = text;
        refresh();
    });
    row->addWidget(m_search);
    auto *add = new QToolButton(bar);
    add->setObjectName(u"addDevices"_s);
    add->setText(u"Add Devices"_s);
    add->setIcon(symbolIcon(u"plus"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setToolTip(u"Search for new Zigbee devices"_s);
    connect(add, &QToolButton::clicked, this, [this] {
        // The room is cleared before adding is switched on, so whatever reacts to the switch finds
        // no room left from an earlier request.
        m_context.model.setAddDevicesRoomID(std::nullopt);
        m_context.model.setAddingDevices(true);
    });
    row->addWidget(add);
    m_inspectorButton = new QToolButton(bar);
    m_inspectorButton->setObjectName(u"inspectorButton"_s);
    m_inspectorButton->setText(u"Inspector"_s);
    m_inspectorButton->setAccessibleName(u"Inspector"_s);
    m_inspectorButton->setIcon(symbolIcon(u"sidebar.right"));
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setAutoRaise(true);
    m_inspectorButton->setToolTip(u"Show or hide the device inspector"_s);
    // The handler goes by m_showInspector, not by the button's own checked state;
    // refreshInspector() then sets the button to match. setChecked() doesn't emit clicked, so this
    // can't loop.
    connect(m_inspectorButton, &QToolButton::clicked, this, [this] { setInspectorShown(!m_showInspector); });
    row->addWidget(m_inspectorButton);
    return bar;
}

QWidget *DevicesView::makeFilterBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"devicesFilterBar"_s);
    // Two lines: the type segments, whose counts grow long in a large home, above the other filters, so the bar
    // fits beside the inspector in the default window. Under a large desktop font the segments go on over more
    // lines rather than being squeezed.
    auto *lines = new QVBoxLayout(bar);
    lines->setContentsMargins(12, 8, 12, 8);
    lines->setSpacing(6);
    m_segments = new FlowLayout(0, 4);
    lines->addLayout(m_segments);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    lines->addLayout(row);
    m_segmentGroup = new QButtonGroup(bar);
    m_segmentGroup->setExclusive(true);
    connect(m_segmentGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // "All" is added with id -1, which QButtonGroup takes as a request to assign a negative id
        // itself, starting at -2. The test is therefore for any negative id, not for -1; the
        // others carry the value of their category.
        setCategory(id < 0 ? std::nullopt : std::optional(SysDeviceCategory(id)));
    });
    m_issues = new QToolButton(bar);
    m_issues->setObjectName(u"needsAttention"_s);
    m_issues->setCheckable(true);
    m_issues->setIcon(symbolIcon(u"exclamationmark.triangle"));
    m_issues->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_issues->setToolTip(u"Connectivity problems, low batteries and pending updates"_s);
    // Connected to clicked, not toggled: refreshFilterBar() sets the checked state during each
    // refresh(), and toggled would call back into it.
    connect(m_issues, &QToolButton::clicked, this, [this](bool on) { setIssuesOnly(on); });
    row->addWidget(m_issues);
    m_group = new QToolButton(bar);
    m_group->setObjectName(u"groupByType"_s);
    m_group->setCheckable(true);
    m_group->setChecked(m_grouped);
    m_group->setIcon(symbolIcon(u"rectangle.grid.1x2"));
    m_group->setAccessibleName(u"Group by type"_s);
    m_group->setToolTip(u"Group by type"_s);
    connect(m_group, &QToolButton::clicked, this, [this](bool on) { setGrouped(on); });
    row->addWidget(m_group);
    row->addStretch(1);
    m_shownCount = new QLabel(bar);
    m_shownCount->setObjectName(u"shownCount"_s);
    m_shownCount->setFont(figureFont(TextStyle::caption));
    setTextRole(m_shownCount, Theme::secondaryLabel);
    row->addWidget(m_shownCount);
    return bar;
}

// The steps depend on their order: sorting before the model is set, spans and expansion after its
// reset, the selection once the rows exist, and the filter bar and inspector last. It can run from
// a click on a widget that it replaces, which is why old widgets are removed with deleteLater().
void DevicesView::refresh()
{
    const KeptPlace kept(*m_tree); // the rows are made again: the one at the top stays there
    // The unfiltered rows are kept beside the shown ones because the filter bar counts over them.
    m_all = sysDeviceRows(m_context.connection);
    m_shown = sysDevicesFiltered(m_all, m_filter);
    sysSortDevices(m_shown, m_sortOrder);
    m_showingSelection = true;
    m_model->setRows(m_shown, m_grouped);
    if (m_grouped) {
        // A reset clears the spans along with the expanded state, so both are set again each time.
        // Spanning lets a heading run across the columns instead of being cut at the width of the
        // first.
        for (int s = 0; s < m_model->sectionCount(); ++s) {
            m_tree->setFirstColumnSpanned(s, {}, true);
        }
        m_tree->expandAll();
    }
    m_tree->setRootIsDecorated(false);
    m_showingSelection = false;
    // This has its own guard, which it leaves at false when done, so it stands after the guarded
    // part and not inside it.
    showSelectionInTable();
    // An empty order has no column to point at, and the arrow then stays where it was.
    if (!m_sortOrder.empty()) {
        m_tree->header()->setSortIndicator(int(m_sortOrder.front().column),
            m_sortOrder.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    if (m_shown.empty()) {
        m_noResults->setText(SysFormat::noResults(m_filter.search));
        m_content->setCurrentWidget(m_noResults);
    } else {
        m_content->setCurrentWidget(m_tree);
    }
    refreshFilterBar();
    refreshInspector();
}

void DevicesView::refreshFilterBar()
{
    for (QAbstractButton *button : m_segmentGroup->buttons()) {
        m_segmentGroup->removeButton(button);
        m_segments->removeWidget(button); // out of the row at once: never drawn beside its replacement
        button->hide();
        // The click that led here may have come from this very button, by way of idClicked,
        // setCategory() and refresh(). Deleting it at once would destroy it while its signal is
        // still being handled.
        button->deleteLater();
    }
    auto segment = [this](const QString &text, int id) {
        auto *button = new QToolButton(m_segments->parentWidget());
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // a count is never cut
        button->setObjectName(u"segment."_s + QString::number(id));
        button->setText(text);
        button->setCheckable(true);
        // With a category chosen, the segment with its number is checked; with none, the one with
        // the negative id, "All".
        button->setChecked(m_filter.category ? int(*m_filter.category) == id : id < 0);
        m_segmentGroup->addButton(button, id);
        m_segments->addWidget(button);
    };
    segment(u"All "_s + QString::number(m_all.size()), -1);
    for (SysDeviceCategory category : allSysDeviceCategories()) {
        // Counted over m_all, so the numbers don't move while the user types a search or switches
        // category. A category without devices gets no segment.
        const auto count = std::count_if(
            m_all.begin(), m_all.end(), [category](const SysDeviceRow &row) { return row.category == category; });
        if (count > 0) {
            segment(rawValue(category) + u' ' + QString::number(count), int(category));
        }
    }
    const auto attention = std::count_if(m_all.begin(), m_all.end(), sysNeedsAttention);
    m_issues->setText(u"Needs attention ("_s + QString::number(attention) + u')');
    m_issues->setChecked(m_filter.issuesOnly);
    m_group->setChecked(m_grouped);
    m_shownCount->setText(QString::number(m_shown.size()) + u" shown"_s);
    orderTabsAsLaidOut(this); // the segments are made anew, after the tree below them
}

// If setPresented() starts a slide, the fill below clears outdated content at most, and the
// settled signal brings the rest. If the pane is already open and at rest, the content is built
// right here.
void DevicesView::refreshInspector()
{
    m_side->setPresented(m_showInspector);
    m_inspectorButton->setChecked(m_showInspector);
    fillInspector();
}

void DevicesView::fillInspector()
{
    QString wanted;
    // The id is also looked up on the bridge, since a selected device may have been removed since.
    // It then counts as no single device and a placeholder is shown.
    if (m_selection.size() == 1 && m_context.connection.device(m_selection.begin()->toStdString())) {
        wanted = *m_selection.begin();
    }
    // The key says what the pane should show: a device's id, or "#" and a count, such as "#3".
    // Going from three devices to another three gives the same key, so the placeholder stays.
    const QString placeholderKey = wanted.isEmpty() ? u"#"_s + QString::number(m_selection.size()) : wanted;
    // An unchanged key keeps the widget, so a refresh caused by new data doesn't throw away an
    // inspector the user is working in. The id counts only while there is content; after a removal
    // the pointer is null and the next call builds anew.
    if (m_inspectorContent && m_inspectedID == placeholderKey) {
        return;
    }
    if (m_inspectorContent) {
        // Hidden at once but deleted later, as the call may come from inside this widget, for
        // instance through its delete action.
        m_inspectorContent->hide();
        m_inspectorContent->deleteLater();
        m_inspectorContent = nullptr;
    }
    // A device's inspector takes long to build in a large home, and the loop draws nothing meanwhile: it is built
    // only once the pane shows at rest. The pane slides in empty first, so the user sees it open, and a click on
    // the toggle while it is built acts on the pane as it is on the screen.
    if (!m_side->isPresented() || m_side->isSliding()) {
        return;
    }
    m_inspectedID = placeholderKey;
    if (!wanted.isEmpty()) {
        const std::string id = wanted.toStdString();
        m_inspectorContent = new SysDeviceInspector(id, m_context, [this, id] { askToDelete(id); });
    } else if (m_selection.empty()) {
        m_inspectorContent = new EmptyState(u"No Selection"_s, u"cpu"_s, u"Select a device to see its details."_s,
            EmptyState::Style::placeholder);
    } else {
        m_inspectorContent = new EmptyState(QString::number(m_selection.size()) + u" Devices"_s, u"cpu"_s,
            u"Select a single device to edit it."_s, EmptyState::Style::placeholder);
    }
    m_inspectorContent->setObjectName(u"devicesInspectorContent"_s);
    m_inspectorLayout->addWidget(m_inspectorContent);
    m_inspectorContent->show();
}

// Puts m_selection into the table. Ids without a row are skipped but stay in m_selection, so they
// are highlighted again once the filter lets them through.
void DevicesView::showSelectionInTable()
{
    m_showingSelection = true;
    QItemSelection wanted;
    for (const QString &id : m_selection) {
        const QModelIndex index = m_model->indexOf(id);
        if (index.isValid()) {
            // The range runs from the first column to the last, so the row is selected as a whole
            // and selectedRows() reports it.
            wanted.select(index, index.siblingAtColumn(m_model->columnCount() - 1));
        }
    }
    m_tree->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_showingSelection = false;
}

void DevicesView::applyColumns()
{
    m_applyingColumns = true;
    QHeaderView *header = m_tree->header();
    for (std::size_t position = 0; position < m_columns.size(); ++position) {
        const int logical = int(m_columns[position].column);
        // Going from left to right, a move leaves the positions already filled alone. From A, B, C
        // to the stored C, A, B, the first step brings C to 0, and the other two are then in
        // place.
        header->moveSection(header->visualIndex(logical), int(position));
        header->setSectionHidden(logical, !m_columns[position].visible);
        // For a hidden section Qt remembers the size and uses it when the section is shown, so
        // hidden columns get their stored width too.
        header->resizeSection(logical, m_columns[position].width);
    }
    fitColumns();
    for (const SysDeviceColumnInfo &info : sysDeviceColumns()) {
        // The header has one minimum for its sections together, so it is lowered to the smallest
        // any column permits: with minimums of 40 and 60 it ends at 40 or less.
        header->setMinimumSectionSize(std::min(header->minimumSectionSize(), info.minWidth));
    }
    m_applyingColumns = false;
}

void DevicesView::saveColumns()
{
    if (m_applyingColumns) {
        return;
    }
    QHeaderView *header = m_tree->header();
    // Reading a section may first lay out the header, whose resizes save again from inside this loop: the loop reads
    // a copy, and when such a save came, that one read the header as it now stands and is kept.
    const std::vector<SysDeviceColumnState> stored = m_columns;
    const int saves = m_columnSaves;
    std::vector<SysDeviceColumnState> columns;
    // Walks the header in visual order, since the place in the saved list is what applyColumns()
    // later uses as the position on the screen.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const bool hidden = header->isSectionHidden(logical);
        const auto previous = std::find_if(stored.begin(), stored.end(),
            [logical](const SysDeviceColumnState &state) { return int(state.column) == logical; });
        // A hidden section reports no width, and a fitted one only what the table left it: both keep the one they had.
        const auto fitted = m_fittedWidths.find(logical);
        // Say a column with a stored width of 200 was fitted to 150. While the header still
        // reports 150 the 200 is kept, and a wider window can give it back. Dragged to 170, it no
        // longer matches, so 170 is stored, and fitColumns() then leaves the widths to the user.
        const bool keep = hidden || (fitted != m_fittedWidths.end() && fitted->second == header->sectionSize(logical));
        const int width = keep && previous != stored.end() ? previous->width : header->sectionSize(logical);
        columns.push_back({ SysDeviceColumn(logical), !hidden, width });
    }
    if (m_columnSaves != saves) {
        return;
    }
    ++m_columnSaves;
    m_columns = std::move(columns);
    m_context.settings.setValue(columnsKey, sysDeviceColumnsToJSON(m_columns));
}

// The inspector is switched on for a single device but not off for other counts. Ids the table or
// the bridge doesn't know are accepted, and simply find no row.
void DevicesView::setSelection(std::set<QString> ids)
{
    m_selection = std::move(ids);
    if (m_selection.size() == 1) {
        m_showInspector = true;
    }
    showSelectionInTable();
    refreshInspector();
}

void DevicesView::setInspectorShown(bool shown)
{
    m_showInspector = shown;
    refreshInspector();
}

void DevicesView::setSearch(const QString &text)
{
    // The text field passes the change on to the filter and to refresh(). Setting the text it
    // already has emits nothing and so does nothing.
    m_search->setText(text);
}

void DevicesView::setCategory(std::optional<SysDeviceCategory> category)
{
    m_filter.category = category;
    refresh();
}

void DevicesView::setIssuesOnly(bool on)
{
    m_filter.issuesOnly = on;
    refresh();
}

void DevicesView::setGrouped(bool on)
{
    m_grouped = on;
    refresh();
}

void DevicesView::setSortOrder(SysDeviceSortOrder order)
{
    m_sortOrder = std::move(order);
    refresh();
}

void DevicesView::identify(const std::vector<std::string> &ids)
{
    for (const std::string &id : ids) {
        // The qualifier is needed: unqualified, the name would find this member function and not
        // the one in the library.
        pellanor::identify(m_context.connection, id);
    }
}

QMenu *DevicesView::makeContextMenu(const std::vector<QString> &ids, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    std::vector<pellanor::Device> devices;
    for (const QString &id : ids) {
        // Ids of devices that have gone since they were selected are dropped, so the items are
        // chosen for those still present.
        if (const auto device = m_context.connection.device(id.toStdString())) {
            devices.push_back(*device);
        }
    }
    std::vector<std::string> deviceIDs;
    for (const pellanor::Device &device : devices) {
        deviceIDs.push_back(device.id);
    }
    for (const QString &item : sysDeviceMenuItems(devices, m_context.connection)) {
        if (item == u"-"_s) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(menuText(item));
        // An item other than a separator needs at least one device in the list. The copy is
        // captured by the actions for a single device, while identifying and copying names work on
        // the whole list.
        const pellanor::Device device = devices.front();
        // The action is found by comparing the item's exact text, ellipsis included, with those
        // sysDeviceMenuItems() returns. A text that matches no branch would leave this empty, and
        // calling an empty std::function throws, so a new or renamed item needs its branch here.
        std::function<void()> run;
        if (item == u"Identify"_s) {
            run = [this, deviceIDs] { identify(deviceIDs); };
        } else if (item == u"Copy Names"_s) {
            run = [devices] { copyText(sysDeviceNames(devices)); };
        } else if (item == u"Edit Name & Room\u2026"_s) {
            run = [this, device] { m_context.model.setEditDeviceRequest(DeviceEditRequest { device.id, std::nullopt }); };
        } else if (item == u"Show in Inspector"_s) {
            run = [this, device] {
                setSelection({ QString::fromStdString(device.id) });
                setInspectorShown(true);
            };
        } else if (item == u"Show in API Explorer"_s) {
            run = [this, device] {
                m_context.model.systemNavigator().reveal({ device.id, ResourceType::device }, m_context.model);
            };
        } else if (item == u"Copy ID"_s) {
            run = [device] { copyText(QString::fromStdString(device.id)); };
        } else if (item == u"Copy MAC Address"_s) {
            run = [this, device] {
                // Looked up when the item is chosen, not when the menu is built. The first record
                // decides, and without one, or without an address in it, the clipboard keeps what
                // it had.
                const auto records = m_context.connection.services<pellanor::ZigbeeConnectivity>(
                    device, ResourceType::zigbeeConnectivity);
                if (!records.empty() && records.front().macAddress) {
                    copyText(QString::fromStdString(*records.front().macAddress));
                }
            };
        } else if (item == u"Copy JSON"_s) {
            run = [this, device] {
                const pellanor::JSONValue *json = m_context.connection.bucket(ResourceType::device).find(device.id);
                // The device may have gone while the menu was open; the clipboard then gets an
                // empty text.
                copyText(json ? QString::fromStdString(json->prettyString()) : QString());
            };
        } else if (item == u"Replace Light\u2026"_s) {
            run = [this, device] { m_context.model.replaceLight(device.id, std::nullopt); };
        } else if (item == u"Delete Device\u2026"_s) {
            markDestructive(action);
            run = [this, device] { askToDelete(device.id); };
        }
        connect(action, &QAction::triggered, this, run);
    }
    return menu;
}

void DevicesView::askToDelete(const std::string &deviceID)
{
    const auto device = m_context.connection.device(deviceID);
    if (!device) {
        return;
    }
    // One sheet exists at a time, so asking about a second device replaces the question about the
    // first.
    delete m_deleteSheet;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(u"deleteDeviceSheet"_s);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString id = QString::fromStdString(deviceID);
    QPointer<DevicesView> self(this);
    // The guarded pointer lets the sheet call back even if the view has gone. The device is taken
    // out of the selection and the rest is set anew: from A and B, deleting A leaves B, which as a
    // single device opens the inspector.
    layout->addWidget(new SysDeleteDeviceSheet(*sheet, *device, [self, id] {
        if (self) {
            std::set<QString> kept = self->m_selection;
            kept.erase(id);
            self->setSelection(std::move(kept));
        }
    }, m_context.connection, sheet));
    m_deleteSheet = sheet;
    // open() doesn't block, so the sheet outlives this function and the pointer is stored before
    // it is shown.
    sheet->open();
}

QDialog *DevicesView::deleteSheet() const
{
    return m_deleteSheet;
}

void DevicesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window
    // returns. The page was not navigated to, so no request is picked up.
    if (event->spontaneous()) {
        return;
    }
    // Taking the request also uses it up, so it is not applied again at a later visit. A device
    // hidden by the filter gets no highlight, but the inspector still shows it, since it looks the
    // id up on the bridge.
    if (const auto requested = m_context.model.systemNavigator().takeDevicesSelection()) {
        setSelection({ QString::fromStdString(*requested) });
        setInspectorShown(true);
    }
}

}
