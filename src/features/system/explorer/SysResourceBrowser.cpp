/*
 * Shows the bridge's resources as a list of types, a list of items and a detail pane, with a
 * search across types and a back and forward trail. SysBrowserNavigation holds what is chosen;
 * user actions change it first and then call refresh(), which brings the widgets into line. Bridge
 * changes arrive through a ConnectionWatcher and lead to the same refresh(), while a separate
 * event subscription tells refreshItems() whether the rows can stay as they are. While widgets are
 * being updated m_refreshing is set, so their selection signals are not taken for the user's
 * choices.
 */
#include "features/system/explorer/SysResourceBrowser.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "features/system/explorer/SysPathSuggestions.h"
#include "features/system/explorer/SysResourceDetail.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/Relations.h"
#include "shared/AccessibleTree.h"
#include "shared/ChosenRows.h"
#include "shared/ElidedLabel.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// An update that only switches a lamp on returns true, and so does one with no items; a rename
// carries metadata and returns false, as does an add or a delete.
bool keepsItems(const pellanor::HueEvent &event)
{
    // Names come from a resource's or its owner's metadata; members come and go by add and delete.
    return event.kind == pellanor::HueEvent::Kind::update
        && std::ranges::none_of(event.data, [](const JSONValue &item) { return item.find("metadata") != nullptr; });
}

// Used in both lists: the type list keeps the raw type name here, the item list the combined id of
// type and rid.
constexpr int itemIDRole = Qt::UserRole + 1;
constexpr int itemDetailRole = Qt::UserRole + 2; // the second line: id
constexpr int itemTypeRole = Qt::UserRole + 3; // the type tag while searching, else empty

QString browserTypeName(const ResourceType &type)
{
    return pellanor::toQString(std::string(type.rawValue()));
}

// Spaces and tabs at both ends, not line breaks.
QString trimmedBrowserSearch(const QString &text)
{
    // With one space before "lamp" and one tab after it, start stops at 1 and end at 5, giving the
    // four letters. Text of nothing but blanks ends with start equal to end, so the result is
    // empty and counts as no search.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) {
        ++start;
    }
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(start, end - start);
}

// Two lines: the name, then the type (while searching) and the id, small and monospaced.
class BrowserItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // Must follow initStyleOption(), which fills the text in from the model. With the text
        // gone the style draws only the background and selection, and the name is not painted
        // twice.
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette palette = selected ? chosenRowPalette(option.palette) : option.palette;
        const QRect box = option.rect.adjusted(10, 3, -10, -3);
        const QFont nameFont = textFont(TextStyle::body);
        const QFontMetrics nameMetrics(nameFont);
        painter->setFont(nameFont);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        const QRect nameBox(box.left(), box.top(), box.width(), nameMetrics.height());
        painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, box.width()));
        const QFont small = monospacedFont(10);
        const QFontMetrics smallMetrics(small);
        painter->setFont(small);
        // QRect::bottom() is the last row of pixels inside the box, so adding 2 leaves a gap of
        // one pixel between the lines.
        QRect line(box.left(), nameBox.bottom() + 2, box.width(), smallMetrics.height());
        const QString type = index.data(itemTypeRole).toString();
        if (!type.isEmpty()) {
            painter->setPen(selected ? palette.color(QPalette::HighlightedText) : Theme::color(Theme::accent, palette));
            painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, type);
            // Moving the left edge also narrows the line: after a tag 30 pixels wide the id starts
            // 34 pixels in and is shortened to the width that is left.
            line.setLeft(line.left() + smallMetrics.horizontalAdvance(type) + 4);
        }
        painter->setPen(
            selected ? palette.color(QPalette::HighlightedText) : Theme::color(Theme::secondaryLabel, palette));
        // Cut in the middle, so both the start and the end of a long id stay readable.
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(index.data(itemDetailRole).toString(), Qt::ElideMiddle, line.width()));
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The 8 covers the margins of 3 above and below, the gap of 1 between the lines and 1 to
        // spare. It must be the same for every row, since the list is set to uniform item sizes,
        // and must grow with the layout in paint().
        return { 120, QFontMetrics(textFont(TextStyle::body)).height() + QFontMetrics(monospacedFont(10)).height() + 8 };
    }
};

void copyBrowserText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}

QString SysBrowserItem::id() const
{
    // The type is part of the id because search results mix types; a light with rid "abc" gives
    // "light/abc".
    return browserTypeName(ref.rtype) + u'/' + pellanor::toQString(ref.rid);
}

// Without a search this lists one type in the order people expect; with one it goes through all
// known types, ignores the chosen type and sorts ordinally up to a cap. No search and no type
// gives an empty list.
std::vector<SysBrowserItem> sysBrowserItems(
    BridgeConnection &bridge, const std::optional<ResourceType> &type, const QString &search)
{
    std::vector<SysBrowserItem> items;
    const QString q = trimmedBrowserSearch(search).toLower();
    if (q.isEmpty()) {
        if (!type) {
            return items;
        }
        for (const auto &[id, json] : bridge.bucket(*type).raw()) {
            const ResourceRef ref { .rid = id, .rtype = *type };
            items.push_back({ ref, pellanor::toQString(pellanor::resourceName(bridge, ref)) });
        }
        std::vector<QString> names;
        names.reserve(items.size());
        for (const SysBrowserItem &item : items) {
            names.push_back(item.name);
        }
        std::vector<SysBrowserItem> sorted;
        sorted.reserve(items.size());
        // The order comes back as positions: for "Lamp 10", "Lamp 2" it is 1, 0. Each position
        // occurs once, so the items can be moved out.
        for (std::size_t at : sysCollatedOrder(names)) {
            sorted.push_back(std::move(items[at]));
        }
        return sorted;
    }
    const std::string needle = pellanor::toStdString(q);
    for (const ResourceType &each : bridge.knownTypes()) {
        // A type that matches brings in all its resources: searching for "light" also takes in
        // everything of a type called "grouped_light".
        const bool typeMatches = browserTypeName(each).contains(q);
        for (const auto &[id, json] : bridge.bucket(each).raw()) {
            const ResourceRef ref { .rid = id, .rtype = each };
            const QString name = pellanor::toQString(pellanor::resourceName(bridge, ref));
            // An id matches only from its start, a name anywhere. The needle is already in lower
            // case, and the id is compared as it stands.
            bool matches = std::string_view(id).starts_with(needle) || name.toLower().contains(q);
            if (!matches) {
                const JSONValue *v1 = json.find("id_v1");
                const std::string *text = v1 ? v1->asString() : nullptr;
                // The whole v1 id must match, so "/lights/1" does not also find "/lights/10".
                matches = text && pellanor::toQString(*text).toLower() == q;
            }
            if (matches || typeMatches) {
                items.push_back({ ref, name });
            }
        }
    }
    // Capitals come before small letters here, so "Zoe" precedes "anna". Equal names are ordered
    // by type, and the stable sort keeps the rest as they were gathered.
    std::stable_sort(items.begin(), items.end(), [](const SysBrowserItem &a, const SysBrowserItem &b) {
        if (a.name != b.name) {
            return a.name < b.name; // ordinal, by UTF-16 code units
        }
        return a.ref.rtype.rawValue() < b.ref.rtype.rawValue();
    });
    // Cut after sorting, so the cap keeps the first names in order and not just those of the first
    // types visited.
    if (items.size() > sysBrowserSearchCap) {
        items.resize(sysBrowserSearchCap);
    }
    return items;
}

std::optional<ResourceRef> SysBrowserNavigation::shown() const
{
    // After chooseType() there is a type but no resource, which counts as nothing shown.
    if (!type || !selected) {
        return std::nullopt;
    }
    return ResourceRef { .rid = *selected, .rtype = *type };
}

void SysBrowserNavigation::open(const ResourceRef &ref, bool recordHistory)
{
    // Opening the resource already shown leaves both trails alone. A new one puts the old on the
    // back trail and drops the forward trail, which would no longer lead on from here.
    if (const auto current = shown(); recordHistory && current && !(*current == ref)) {
        back.push_back(*current);
        forward.clear();
    }
    type = ref.rtype;
    selected = ref.rid;
}

// With A and B on the back trail and C shown, this shows B, leaves A behind it and puts C on the
// forward trail; goForward() undoes exactly that. When nothing is shown, nothing is added to the
// forward trail.
void SysBrowserNavigation::goBack()
{
    if (back.empty()) {
        return;
    }
    // Copied, because pop_back() destroys the element.
    const ResourceRef target = back.back();
    back.pop_back();
    if (const auto current = shown()) {
        forward.push_back(*current);
    }
    type = target.rtype;
    selected = target.rid;
}

void SysBrowserNavigation::goForward()
{
    if (forward.empty()) {
        return;
    }
    const ResourceRef target = forward.back();
    forward.pop_back();
    if (const auto current = shown()) {
        back.push_back(*current);
    }
    type = target.rtype;
    selected = target.rid;
}

void SysBrowserNavigation::chooseType(std::optional<ResourceType> chosen)
{
    type = std::move(chosen);
    // The selected id belongs to the former type, so it must go with it. The trails are kept, and
    // goBack() still works from here.
    selected.reset();
}

SysResourceBrowser::SysResourceBrowser(BridgeConnection &bridge, AppModel &model, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_bridge(bridge)
    , m_model(model)
    , m_typeList(new QListWidget)
    , m_itemList(new QListView)
    , m_itemModel(new QStandardItemModel(this))
    , m_empty(new QLabel)
{
    setObjectName(u"resourceBrowser"_s);
    m_typeList->setObjectName(u"typeList"_s);
    m_typeList->setFrameShape(QFrame::NoFrame);
    m_typeList->setSelectionMode(QAbstractItemView::SingleSelection);
    keepChosenRowWidgets(m_typeList);
    exposeRowWidgets(m_typeList);
    m_itemList->setObjectName(u"itemList"_s);
    m_itemList->setFrameShape(QFrame::NoFrame);
    m_itemList->setModel(m_itemModel);
    m_itemList->setItemDelegate(new BrowserItemDelegate(m_itemList));
    m_itemList->setUniformItemSizes(true);
    m_itemList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_itemList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_itemList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_empty->setObjectName(u"emptyList"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    setTextRole(m_empty, Theme::secondaryLabel);

    auto *itemPane = new QWidget;
    auto *stack = new QStackedLayout(itemPane);
    // Both widgets stay visible on top of each other, so the empty text can lie over the list.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_empty);
    stack->addWidget(m_itemList);
    m_empty->raise();
    // The label lies above the list and would otherwise catch its clicks and context menus.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Must exist before follow() and the first refresh(), because the event filter and refresh()
    // both use it.
    m_detail = new SysResourceDetail(*this, bridge, model, settings);
    auto *inner = new MasterDetailSplit(model.splitSettings(), u"resources.list"_s, itemPane, m_detail,
        MasterDetailBounds { .minWidth = 220, .idealWidth = 280, .maxWidth = 420, .minDetailWidth = 380 });
    // The minimum of 600 is the sum of the inner split's two minimums, 220 for the list and 380
    // for the detail; change them together.
    auto *outer = new MasterDetailSplit(model.splitSettings(), u"resources.types"_s, m_typeList, inner,
        MasterDetailBounds { .minWidth = 180, .idealWidth = 210, .maxWidth = 280, .minDetailWidth = 600 });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer);

    connect(m_typeList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_refreshing) {
            return;
        }
        const auto selected = m_typeList->selectedItems();
        chooseType(selected.isEmpty() ? std::nullopt
                                      : std::optional(ResourceType::fromRawValue(
                                          pellanor::toStdString(selected.first()->data(itemIDRole).toString()))));
        m_typeList->setFocus();
    });
    connect(m_itemList->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &index) { itemChosen(index); });
    connect(m_itemList, &QListView::customContextMenuRequested, this, [this](const QPoint &position) {
        const QModelIndex index = m_itemList->indexAt(position);
        if (!index.isValid() || std::size_t(index.row()) >= m_items.size()) {
            return;
        }
        // Copied into the actions because the menu does not block: by the time one is chosen the
        // rows may have been rebuilt.
        const ResourceRef ref = m_items[std::size_t(index.row())].ref;
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(u"Copy ID"_s, this, [ref] { copyBrowserText(pellanor::toQString(ref.rid)); });
        menu->addAction(u"Copy JSON"_s, this, [this, ref] {
            // Looked up when the action runs, so the JSON is current; a resource deleted meanwhile
            // leaves the clipboard with empty text.
            const JSONValue *json = m_bridge.bucket(ref.rtype).find(ref.rid);
            copyBrowserText(json ? pellanor::toQString(json->prettyString()) : QString());
        });
        menu->popup(m_itemList->viewport()->mapToGlobal(position));
    });
    m_events = bridge.events();
    // While the watcher has a change waiting, the events are left for refreshItems() to judge.
    // Otherwise they are dropped here, or they would pile up and be weighed against a later,
    // unrelated change.
    connect(m_events.get(), &pellanor::EventSubscription::eventsAvailable, this, [this] {
        if (!awaitsFrame()) {
            (void)m_events->takeAvailable(); // passed over by the watcher's filter
        }
    });
    connect(&model.systemNavigator(), &SystemNavigator::browserTargetChanged, this, &SysResourceBrowser::consumeTarget);
    follow();
    consumeTarget();
    refresh();
}

SysResourceBrowser::~SysResourceBrowser() = default;

void SysResourceBrowser::follow()
{
    std::vector<ResourceType> types = m_bridge.knownTypes();
    if (m_watcher && types == m_watchedTypes) {
        return;
    }
    // Stored before light is added, so that it can be compared with knownTypes() next time.
    // Storing the longer list would make the two differ and replace the watcher at each change.
    m_watchedTypes = types;
    types.push_back(ResourceType::light); // the first type shown, before the bridge has reported any
    if (m_watcher) {
        m_watcher.release()->deleteLater(); // it may be the sender of the signal being handled
    }
    m_watcher = std::make_unique<pellanor::ConnectionWatcher>(
        m_bridge, types, pellanor::ConnectionWatcher::Aspect::lastFullSync);
    // A storm about resources nothing here shows costs no frame.
    m_watcher->setEventFilter(
        [this](const pellanor::HueEvent &event) { return !keepsItems(event) || m_detail->concerns(event); });
    connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, [this] {
        // Comes before the refresh, since a change may have brought new types that need watching.
        // It may replace the very watcher that is calling.
        follow();
        refresh();
    });
}

bool SysResourceBrowser::awaitsFrame() const
{
    return m_watcher && m_watcher->isPending();
}

void SysResourceBrowser::consumeTarget()
{
    SystemNavigator &navigator = m_model.systemNavigator();
    if (navigator.browserTarget()) {
        // Copied, because the target is cleared below while open() has only a reference. If
        // clearing it leads to a second call here, that one finds no target and a type already
        // set, and does nothing.
        const ResourceRef target = *navigator.browserTarget();
        open(target, m_nav.shown().has_value());
        navigator.setBrowserTarget(std::nullopt);
        return;
    }
    if (!m_nav.type) {
        m_nav.type = ResourceType::light;
        refresh();
    }
}

void SysResourceBrowser::setSearch(const QString &text)
{
    if (text == m_search) {
        return;
    }
    m_search = text;
    // Only the item list is redone: the navigation has not changed. No searchChanged goes out
    // either, as that signal reports a change made by open().
    refreshItems();
}

void SysResourceBrowser::open(const ResourceRef &ref, bool recordHistory)
{
    m_nav.open(ref, recordHistory);
    if (!m_search.isEmpty()) {
        // Cleared so the list shows the resource among its own type instead of the search results.
        // It happens before the signal, so a search field that answers with setSearch() of the
        // empty text is turned away as unchanged.
        m_search.clear();
        emit searchChanged(m_search);
    }
    refresh();
}

void SysResourceBrowser::goBack()
{
    m_nav.goBack();
    refresh();
}

void SysResourceBrowser::goForward()
{
    m_nav.goForward();
    refresh();
}

void SysResourceBrowser::chooseType(std::optional<ResourceType> type)
{
    m_nav.chooseType(std::move(type));
    refresh();
}

void SysResourceBrowser::setDetailTab(const QString &tab)
{
    m_detailTab = tab;
    m_detail->refresh();
}

void SysResourceBrowser::refresh()
{
    refreshTypes();
    refreshItems();
    m_detail->refresh();
}

void SysResourceBrowser::refreshTypes()
{
    // Clearing and selecting below raise itemSelectionChanged, which would otherwise call
    // chooseType() and come back here. Each way out must reset the flag, or the user's clicks
    // would be ignored from then on.
    m_refreshing = true;
    const std::vector<ResourceType> types = m_bridge.knownTypes();
    // The rows, m_typeCounts and types share one index, so a change in the set or order of types
    // rebuilds them all together.
    const bool rebuilt = types != m_listedTypes;
    if (rebuilt) {
        m_listedTypes = types;
        m_typeCounts.clear();
        m_typeList->clear();
        for (const ResourceType &type : types) {
            auto *item = new QListWidgetItem(m_typeList);
            item->setData(itemIDRole, browserTypeName(type));
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(8, 3, 8, 3);
            // A long type name gives way to its count: the name is cut with an ellipsis, the count never.
            auto *name = new ElidedLabel;
            name->setText(browserTypeName(type));
            name->setToolTip(browserTypeName(type));
            name->setFont(monospacedFont(12));
            layout->addWidget(name, 1);
            auto *count = new QLabel;
            count->setObjectName(u"typeCount"_s);
            count->setFont(textFont(TextStyle::caption));
            count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            setTextRole(count, Theme::secondaryLabel);
            layout->addWidget(count);
            item->setSizeHint(QSize(0, row->sizeHint().height())); // as wide as the list, never wider
            m_typeList->setItemWidget(item, row);
            // The largest value differs from any real count, so the loop below writes the label
            // even for a count of 0.
            m_typeCounts.emplace_back(count, std::numeric_limits<std::size_t>::max()); // none shown yet
        }
    }
    // Counts and the selection change in place: the list keeps its scroll position.
    for (std::size_t at = 0; at < types.size(); ++at) {
        const std::size_t count = m_bridge.bucket(types[at]).count();
        if (m_typeCounts[at].second != count) {
            m_typeCounts[at].second = count;
            m_typeCounts[at].first->setText(QString::number(count));
        }
    }
    // The user's own choice in the list reaches the navigation first, so the list shows it already.
    if (!rebuilt && m_selectedType == m_nav.type) {
        m_refreshing = false;
        return;
    }
    m_selectedType = m_nav.type;
    bool selected = false;
    for (std::size_t at = 0; at < types.size(); ++at) {
        if (m_nav.type && *m_nav.type == types[at]) {
            QListWidgetItem *item = m_typeList->item(int(at));
            if (m_typeList->currentItem() != item || !item->isSelected()) {
                m_typeList->setCurrentItem(item);
                item->setSelected(true);
            }
            selected = true;
        }
    }
    // The chosen type may be missing from the list, as light is before the bridge has reported it;
    // no row is marked then.
    if (!selected) {
        m_typeList->clearSelection();
    }
    m_refreshing = false;
}

// Compares what the list was made from (type, search and revision) with the present state and does
// the least that is needed: nothing, noting a new revision, or making the items anew. The
// selection and the empty text are brought into line each time.
void SysResourceBrowser::refreshItems()
{
    m_refreshing = true;
    const bool searching = !m_search.isEmpty();
    ItemsSource source { .type = m_nav.type, .search = m_search };
    if (searching) {
        for (const ResourceType &type : m_bridge.knownTypes()) {
            // One sum stands for all buckets: 5 + 3 turning into 5 + 4 shows that something
            // changed. It relies on revisions that only grow, since a rise and a fall could cancel
            // out.
            source.revision += m_bridge.bucket(type).revision();
        }
    } else if (m_nav.type) {
        // Names of services come from their devices.
        source.revision = m_bridge.bucket(*m_nav.type).revision() + m_bridge.bucket(ResourceType::device).revision();
    }
    // The order of the tests matters: eventsKeepItems() uses up the waiting events, so it comes
    // last and runs only when the revision alone has changed.
    const bool onlyStatesChanged = source.type == m_itemsSource.type && source.search == m_itemsSource.search
        && source.revision != m_itemsSource.revision && eventsKeepItems();
    if (onlyStatesChanged) {
        // The rows stay, but the revision is noted, or the next refresh would take the same change
        // for a new one.
        m_itemsSource = source;
    } else if (source != m_itemsSource) {
        (void)m_events->takeAvailable(); // the list is made from the store as it is now
        m_itemsSource = source;
        std::vector<SysBrowserItem> items = sysBrowserItems(m_bridge, m_nav.type, m_search);
        // A rebuild that yields the same items leaves the model alone, and with it the selection
        // and scroll position.
        if (items != m_items || m_itemModel->rowCount() != int(items.size())) {
            m_items = std::move(items);
            // Clearing the model loses the scroll position, so it is saved first and put back once
            // the rows exist again.
            const int scrolled = m_itemList->verticalScrollBar()->value();
            m_itemModel->clear();
            for (const SysBrowserItem &each : m_items) {
                auto *row = new QStandardItem(each.name);
                row->setData(each.id(), itemIDRole);
                row->setData(pellanor::toQString(each.ref.rid), itemDetailRole);
                row->setData(searching ? browserTypeName(each.ref.rtype) : QString(), itemTypeRole);
                row->setToolTip(pellanor::toQString(each.ref.rid));
                m_itemModel->appendRow(row);
            }
            m_itemList->verticalScrollBar()->setValue(scrolled);
        }
    }
    const std::optional<ResourceRef> shown = m_nav.shown();
    // The shown row is looked for again only when it may have moved.
    if (!shown) {
        // A row equal to the number of items stands for none; the search below gives the same
        // value when the resource is not in the list.
        m_shownRow = m_items.size();
    } else if (m_shownRow >= m_items.size() || m_items[m_shownRow].ref != *shown) {
        m_shownRow = std::size_t(std::ranges::find(m_items, *shown, &SysBrowserItem::ref) - m_items.begin());
    }
    const QModelIndex current = m_shownRow < m_items.size() ? m_itemModel->index(int(m_shownRow), 0) : QModelIndex();
    if (current.isValid()) {
        // Scrolls only when the current row really changes, so updates from the bridge do not pull
        // the list away from where the user has scrolled.
        if (m_itemList->selectionModel()->currentIndex() != current) {
            m_itemList->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
            m_itemList->scrollTo(current);
        }
    } else if (m_itemList->selectionModel()->hasSelection()) {
        m_itemList->selectionModel()->clear();
    }
    const QString empty = m_items.empty() ? (searching ? u"No matches"_s : u"No resources"_s) : QString();
    if (m_empty->text() != empty) {
        m_empty->setText(empty);
    }
    // Equality means a mismatch: hidden with no items, or showing with some. isHidden() is used
    // because isVisible() is also false while the browser itself is not on screen.
    if (m_empty->isHidden() == m_items.empty()) {
        m_empty->setVisible(m_items.empty());
    }
    m_refreshing = false;
}

bool SysResourceBrowser::eventsKeepItems()
{
    // Takes the events out of the queue, so a second call for the same change would find none and
    // return false.
    const std::vector<pellanor::SharedEvent> events = m_events->takeAvailable();
    if (events.empty()) {
        return false; // a resync, or nothing known of what changed
    }
    // One rename, add or delete in the batch is enough to have the items made anew.
    return std::ranges::all_of(events, [](const pellanor::SharedEvent &event) { return keepsItems(*event); });
}

void SysResourceBrowser::itemChosen(const QModelIndex &index)
{
    // Selections set by refreshItems() stop here; without the flag each of them would be opened
    // and recorded as a step of the user's.
    if (m_refreshing || !index.isValid() || std::size_t(index.row()) >= m_items.size()) {
        return;
    }
    // A copy, since m_items may be replaced before the queued call runs. That call is tied to this
    // object and is dropped if the browser is destroyed first.
    const ResourceRef ref = m_items[std::size_t(index.row())].ref;
    m_itemList->setFocus();
    // Opening rebuilds the list this signal came from: finish the selection change first.
    QMetaObject::invokeMethod(this, [this, ref] { open(ref, true); }, Qt::QueuedConnection);
}

}
