#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "features/integration/MacAction.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
}

namespace vantrelisk
{

class AppModel;
class ColorDot;

// The one-line editor of an action: its kind, and what that kind uses (bridge, target, scene, step or level,
// colour). Every change is written at once and reported; fields a kind does not use are kept. Showing it writes
// nothing: an action without a bridge keeps following the selected one until a bridge is chosen here.
class MacActionEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacActionEditor)

public:
    explicit MacActionEditor(AppModel &model, QWidget *parent = nullptr);
    ~MacActionEditor() override;

    const MacAction &action() const { return m_action; }
    void setAction(const MacAction &action); // the caller's value; no signal

signals:
    void actionEdited(); // action() holds the edit

private:
    void edit(const std::function<void(MacAction &)> &change);
    void followConnection();
    void refresh();
    void fillBridges();
    void fillTargetMenu();
    void fillSceneMenu();

    AppModel &m_model;
    MacAction m_action;
    QComboBox *m_kind;
    QComboBox *m_bridge;
    QPushButton *m_target;
    QPushButton *m_scene;
    QWidget *m_stepper;
    QLabel *m_value;
    QToolButton *m_up;
    QToolButton *m_down;
    QWidget *m_colour;
    ColorDot *m_dot;
    QLineEdit *m_colourText;
    QToolButton *m_presets;
    pellanor::BridgeConnection *m_followed = nullptr;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
};

}
