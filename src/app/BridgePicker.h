#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/ControlAccessibility.h"

class QLabel;
class QMenu;
class QVariantAnimation;

namespace vantrelisk
{

class AppModel;
class BridgeGlyph;
class ElidedLabel;

// The short state of a bridge under its name when it is not connected.
QString shortStatus(
    const pellanor::BridgeConnection::Status &status, std::optional<pellanor::BridgeConnection::Problem> problem);

// What the picker reads of a bridge.
struct BridgeFacts
{
    QString name;
    QString host;
    pellanor::BridgeConnection::Status status = pellanor::BridgeConnection::Status::disconnected();
    std::optional<pellanor::BridgeConnection::Problem> problem;
    bool isPro = false;
    std::size_t lights = 0;
    std::size_t rooms = 0;
};
BridgeFacts bridgeFacts(pellanor::BridgeConnection &bridge);

// What the picker's face shows for the current bridge (none without a bridge).
struct PickerFace
{
    QString name;
    QString summary;
    QString accessibleName;
    std::optional<pellanor::BridgeConnection::Status> status;
    bool isPro = false;
    bool operator==(const PickerFace &) const = default;
};
PickerFace pickerFace(const std::optional<BridgeFacts> &current);
PickerFace pickerFace(pellanor::BridgeConnection *current);

// The second line of a bridge's entry in the picker's menu.
QString bridgeMenuSubtitle(const BridgeFacts &bridge);
QString bridgeMenuSubtitle(pellanor::BridgeConnection &bridge);

// The picker's menu for the model as it is now: the bridges, settings, reconnect, troubleshooting and adding.
// Its actions only record requests in the model.
void fillBridgeMenu(QMenu &menu, AppModel &model);

// The bridge menu at the top of the sidebar; its face shows the current bridge.
class BridgePicker final : public QWidget, public AccessibleControl
{
    Q_OBJECT

public:
    explicit BridgePicker(AppModel &model, QWidget *parent = nullptr);

    const PickerFace &face() const { return m_face; }
    // Opens the menu below the face.
    void openMenu();
    QMenu *menu() const { return m_menu; }
    // The opacity of the face's fill: higher while the pointer is over it.
    double fill() const { return m_fill; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
    QString accessibleDefaultName() const override { return m_face.accessibleName; }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void followCurrent();
    void refresh();
    void animateHover(bool hovering);

    AppModel &m_model;
    QPointer<pellanor::BridgeConnection> m_current;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher; // follows the current bridge
    PickerFace m_face;
    BridgeGlyph *m_glyph;
    ElidedLabel *m_name;
    ElidedLabel *m_summary; // one line whatever the home's size, so the sidebar below never moves
    QMenu *m_menu;
    QVariantAnimation *m_hover;
    double m_fill = 0.045;
};

}
