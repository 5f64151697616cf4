#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "pellanor/model/ResourceRef.h"
#include "shell/SysRequestDraft.h"

class QSettings;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
class JSONValue;
}

namespace vantrelisk
{

class AppModel;
class SysResourceBrowser;

// The references a resource's JSON holds, each once, without those to the resource itself.
std::vector<pellanor::ResourceRef> sysOutgoingRefs(const pellanor::JSONValue &json, const std::string &id);
// "GET/PUT in Composer": the resource interface's path of the resource; PUT with an empty object to fill in.
SysRequestDraft sysResourceDraft(const pellanor::ResourceRef &ref, const QString &method);
// "GET v1 … in Composer": the older interface's path exactly as the bridge gives it.
SysRequestDraft sysV1Draft(const QString &idV1);

// The third pane of the resource browser: the shown resource's name and identity, its live JSON, its references
// in and out, and actions that hand requests to the composer.
class SysResourceDetail final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysResourceDetail)

public:
    SysResourceDetail(SysResourceBrowser &browser, pellanor::BridgeConnection &bridge, AppModel &model,
        QSettings &settings, QWidget *parent = nullptr);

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

private:
    QWidget *makeResource(const pellanor::ResourceRef &ref, const pellanor::JSONValue &json);
    QWidget *makeReferences();

    SysResourceBrowser &m_browser;
    pellanor::BridgeConnection &m_bridge;
    AppModel &m_model;
    QSettings &m_settings;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QToolButton *m_actions = nullptr;
    State m_state = State::none;
    std::vector<pellanor::ResourceRef> m_incoming;
    std::vector<pellanor::ResourceRef> m_outgoing;
};

}
