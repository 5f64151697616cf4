#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"

class QLabel;
class QPushButton;

namespace vantrelisk
{

// What the status bar shows for a status; nothing while connected.
struct StatusBarState
{
    bool visible = false;
    QColor dot;
    QString text;
    bool showsRetry = false;
    bool operator==(const StatusBarState &) const = default;
};
StatusBarState statusBarState(const pellanor::BridgeConnection::Status &status);

// The strip at the bottom of the sidebar that says why the current bridge is not connected, with Retry after a
// failure. It takes no space while the bridge is connected.
class ConnectionStatusBar final : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionStatusBar(pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    const StatusBarState &state() const { return m_state; }

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    StatusBarState m_state;
    QWidget *m_dot;
    QLabel *m_text;
    QPushButton *m_retry;
};

}
