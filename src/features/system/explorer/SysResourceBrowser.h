#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "pellanor/model/ResourceRef.h"

class QListView;
class QListWidget;
class QSettings;
class QStandardItemModel;
class QLabel;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
class EventSubscription;
}

namespace vantrelisk
{

class AppModel;
class SysResourceDetail;

// One row of the item list.
struct SysBrowserItem
{
    pellanor::ResourceRef ref;
    QString name;
    QString id() const; // "<type>/<id>": the row's identity
    bool operator==(const SysBrowserItem &) const = default;
};

inline constexpr std::size_t sysBrowserSearchCap = 300;

// The item list: the type's resources by name (numbers by value, equal names by id); or, with a search, matches of
// every type by id prefix, name, "id_v1" or type name, sorted by name then type, at most 300.
std::vector<SysBrowserItem> sysBrowserItems(pellanor::BridgeConnection &bridge,
    const std::optional<pellanor::ResourceType> &type, const QString &search);

// Where the browser is and where it has been; the rules of opening, back and forward.
struct SysBrowserNavigation
{
    std::optional<pellanor::ResourceType> type;
    std::optional<std::string> selected;
    std::vector<pellanor::ResourceRef> back; // most recent last
    std::vector<pellanor::ResourceRef> forward;

    std::optional<pellanor::ResourceRef> shown() const;
    void open(const pellanor::ResourceRef &ref, bool recordHistory);
    void goBack();
    void goForward();
    void chooseType(std::optional<pellanor::ResourceType> chosen); // clears the shown resource, records nothing
};

// The resources mode of the API explorer: types, the resources of one type or the search's matches, and the
// detail of one resource, all live. It sends nothing.
class SysResourceBrowser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysResourceBrowser)

public:
    SysResourceBrowser(pellanor::BridgeConnection &bridge, AppModel &model, QSettings &settings,
        QWidget *parent = nullptr);
    ~SysResourceBrowser() override;

    const SysBrowserNavigation &navigation() const { return m_nav; }
    QString search() const { return m_search; }
    void setSearch(const QString &text); // as typed
    void open(const pellanor::ResourceRef &ref, bool recordHistory);
    void goBack();
    void goForward();
    void chooseType(std::optional<pellanor::ResourceType> type);
    // Takes over a target another screen revealed.
    void consumeTarget();

    QString detailTab() const { return m_detailTab; }
    void setDetailTab(const QString &tab);

    QListWidget *typeList() const { return m_typeList; }
    QListView *itemList() const { return m_itemList; }
    QLabel *emptyText() const { return m_empty; }
    SysResourceDetail *detail() const { return m_detail; }
    const std::vector<SysBrowserItem> &items() const { return m_items; }
    // Whether a change waits for the next frame; when none does, the events waiting concern nothing shown.
    bool awaitsFrame() const;

signals:
    void searchChanged(const QString &text); // the browser changed it (opening ends a search)

private:
    void refresh(); // lists and detail from the live buckets
    void refreshTypes();
    void refreshItems();
    void follow();
    void itemChosen(const QModelIndex &index);

    pellanor::BridgeConnection &m_bridge;
    AppModel &m_model;
    SysBrowserNavigation m_nav;
    QString m_search;
    QString m_detailTab = QStringLiteral("json");
    std::vector<pellanor::ResourceType> m_watchedTypes;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    QListWidget *m_typeList;
    QListView *m_itemList;
    QStandardItemModel *m_itemModel;
    QLabel *m_empty;
    SysResourceDetail *m_detail;
    std::vector<SysBrowserItem> m_items;
    std::vector<pellanor::ResourceType> m_listedTypes;
    std::vector<std::pair<QLabel *, std::size_t>> m_typeCounts; // each type's label and the count it shows
    std::optional<pellanor::ResourceType> m_selectedType; // the type the list was last made to select
    std::size_t m_shownRow = 0; // where the shown resource was found in m_items; past the end when absent
    // What the item list was made from: the type, the search and the store's revision they read.
    struct ItemsSource
    {
        std::optional<pellanor::ResourceType> type;
        QString search;
        std::int64_t revision = -1;
        bool operator==(const ItemsSource &) const = default;
    };
    ItemsSource m_itemsSource;
    // Events since the item list was made: while they only change states, the list's names and members stand.
    std::unique_ptr<pellanor::EventSubscription> m_events;
    bool eventsKeepItems();
    bool m_refreshing = false;
};

}
