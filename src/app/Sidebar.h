#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ConnectionStatusBar.h"

class QListWidget;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;
class BridgePicker;

// The first column of the main window: the bridge picker, the sections under their four headings, and the
// connection status bar of the current bridge.
class Sidebar final : public QWidget
{
    Q_OBJECT

public:
    explicit Sidebar(AppModel &model, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    BridgePicker *picker() const { return m_picker; }
    ConnectionStatusBar *statusBar() const { return m_statusBar; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyPalette();
    void showSelection();
    void takeSelection();
    void followCurrent();

    AppModel &m_model;
    BridgePicker *m_picker;
    QListWidget *m_list;
    QVBoxLayout *m_column;
    QPointer<ConnectionStatusBar> m_statusBar;
    QPointer<pellanor::BridgeConnection> m_statusBarFor;
    bool m_syncing = false;
};

}
