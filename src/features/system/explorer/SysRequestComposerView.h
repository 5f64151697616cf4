#pragma once

#include <QWidget>

class QLabel;
class QSettings;

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class AppModel;
class SysComposerSidebar;
class SysExplorerStore;
class SysRequestComposer;
class SysRequestPane;
class SysResponsePane;
class SystemNavigator;

// The request mode of the API explorer: the sidebar beside the request pane above the response pane, the DELETE
// confirmation and the Save Request prompt. Its state lasts as long as it is shown; the draft lives on in the
// settings.
class SysRequestComposerView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysRequestComposerView)

public:
    SysRequestComposerView(pellanor::BridgeConnection &bridge, AppModel &model, SysExplorerStore &store,
        pellanor::Clock &clock,
        QSettings &settings, QWidget *parent = nullptr);

    SysRequestComposer &composer() const { return *m_composer; }
    SysComposerSidebar *sidebar() const { return m_sidebar; }
    SysRequestPane *requestPane() const { return m_request; }
    SysResponsePane *responsePane() const { return m_response; }
    QLabel *notice() const { return m_notice; }
    void setFilter(const QString &text);
    // The Save Request prompt with a proposed name; "Save" with a non-empty name saves the draft.
    void askToSave(const QString &proposed);
    void confirmDelete();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showNotice();

    SysRequestComposer *m_composer;
    SysExplorerStore &m_store;
    SystemNavigator &m_navigator;
    SysComposerSidebar *m_sidebar;
    SysRequestPane *m_request;
    SysResponsePane *m_response;
    QLabel *m_notice;
};

}
