#pragma once

#include <optional>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"
#include "shared/LineLimitedLabel.h"
#include "shared/Theme.h"

class QMenu;
class QToolButton;

namespace vantrelisk
{

class AppModel;

// What the status bar shows for a status; nothing while connected.
struct StatusBarState
{
    bool visible = false;
    std::optional<Theme::Role> dot; // none while hidden
    QString text;
    bool showsRetry = false;
    bool operator==(const StatusBarState &) const = default;
};
StatusBarState statusBarState(const pellanor::BridgeConnection::Status &status);
// The bar's tooltip: the whole status text, then the bridge's address.
QString statusBarToolTip(const StatusBarState &state, const QString &host);

// The strip at the bottom of the sidebar that says why the current bridge is not connected, in full, with Retry
// below after a failure. It takes no space while the bridge is connected.
class ConnectionStatusBar final : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionStatusBar(pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    // Retry also opens a menu of the failure's other ways out (trusting a new certificate, pairing again, …).
    ConnectionStatusBar(AppModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    // That menu, filled when it opens; none without the model.
    QMenu *problemMenu() const { return m_problemMenu; }

    const StatusBarState &state() const { return m_state; }
    // The status text as drawn at the bar's present width.
    QStringList shownLines() const;

private:
    void refresh();
    void fillProblemMenu();

    AppModel *m_model = nullptr;
    QPointer<pellanor::BridgeConnection> m_bridge;
    StatusBarState m_state;
    QWidget *m_dot;
    LineLimitedLabel *m_text;
    QToolButton *m_retry;
    QMenu *m_problemMenu = nullptr;
};

}
