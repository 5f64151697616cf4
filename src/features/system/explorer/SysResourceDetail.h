#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "shell/SysRequestDraft.h"

class QLabel;
class QListWidget;
class QSettings;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
class EventSubscription;
struct HueEvent;
}

namespace vantrelisk
{

class AppModel;
class SysJSONViewer;
class SysResourceBrowser;

// The references a resource's JSON holds, each once, without those to the resource itself.
std::vector<pellanor::ResourceRef> sysOutgoingRefs(const pellanor::JSONValue &json, const std::string &id);
// "GET/PUT in Composer": the resource interface's path of the resource; PUT with an empty object to fill in.
SysRequestDraft sysResourceDraft(const pellanor::ResourceRef &ref, const QString &method);
// "GET v1 … in Composer": the older interface's path exactly as the bridge gives it.
SysRequestDraft sysV1Draft(const QString &idV1);

// The third pane of the resource browser: the shown resource's name and identity, its live JSON, its references
// in and out, and actions that hand requests to the composer. It is built once for each resource and tab shown and
// then updated in place: the tree keeps what is open and where it is scrolled, and an open menu stays open.
class SysResourceDetail final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysResourceDetail)

public:
    SysResourceDetail(SysResourceBrowser &browser, pellanor::BridgeConnection &bridge, AppModel &model,
        QSettings &settings, QWidget *parent = nullptr);
    ~SysResourceDetail() override;

    void refresh();
    enum class State
    {
        none,
        removed,
        resource
    };
    State state() const { return m_state; }
    const std::vector<pellanor::ResourceRef> &incoming() const { return m_incoming; }
    const std::vector<pellanor::ResourceRef> &outgoing() const { return m_outgoing; }
    QToolButton *actions() const { return m_actions; }
    QWidget *content() const { return m_content; }
    // How many times the pane has been built anew.
    int builds() const { return m_builds; }
    // Whether an event can change what the pane shows: the shown resource, one it refers to or that refers to it,
    // or one that names it now.
    bool concerns(const pellanor::HueEvent &event) const;

private:
    QWidget *makeResource(const pellanor::ResourceRef &ref, const pellanor::JSONValue &json);
    QWidget *makeReferences();
    void fillReferences();
    void update(const pellanor::ResourceRef &ref, const pellanor::JSONValue &json);
    // Its name and JSON; true when the references out changed.
    bool followShown(const pellanor::ResourceRef &ref, const pellanor::JSONValue &json);
    // Follows the resources that changed since the last look: false when they are not known (a resync).
    // `touchesShown` is set when one of them is the shown resource or one it refers to, `changed` when the
    // references in changed.
    bool followIncoming(const pellanor::ResourceRef &ref, bool &touchesShown, bool &changed);
    std::int64_t storeRevision() const;
    QString referencesTabText() const;

    SysResourceBrowser &m_browser;
    pellanor::BridgeConnection &m_bridge;
    AppModel &m_model;
    QSettings &m_settings;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QToolButton *m_actions = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_refsTab = nullptr;
    QLabel *m_name = nullptr;
    SysJSONViewer *m_viewer = nullptr;
    QListWidget *m_references = nullptr;
    State m_state = State::none;
    std::optional<pellanor::ResourceRef> m_shown;
    QString m_tab;
    pellanor::JSONValue m_json;
    std::int64_t m_revision = -1;
    std::unique_ptr<pellanor::EventSubscription> m_events;
    int m_builds = 0;
    std::vector<pellanor::ResourceRef> m_incoming;
    std::vector<pellanor::ResourceRef> m_outgoing;
};

}
