#pragma once

#include <optional>
#include <string>

#include <QToolButton>

class QMenu;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ScenesModel;

// The toolbar's "New Scene" menu: every way of making a scene or smart scene. Each item only changes the model;
// the section's stack, sheets and dialogs that follow it do the rest.
class SceneCreateMenu final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneCreateMenu)

public:
    explicit SceneCreateMenu(ScenesModel &model, QWidget *parent = nullptr);

    QMenu &content() const { return *m_content; }

private:
    ScenesModel &m_model;
    QMenu *m_content = nullptr;
};

// The toolbar's "Filter" menu: the room or zone the gallery shows, its sort order, and the export of the scenes it
// shows. Its rooms and zones are read each time it opens.
class SceneFilterMenu final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneFilterMenu)

public:
    SceneFilterMenu(ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    QMenu &content() const { return *m_content; }
    void refill();

    // The button's symbol: filled while a room or zone is chosen.
    static QString symbol(const std::optional<std::string> &groupFilter);

private:
    void followFilter();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    QMenu *m_content = nullptr;
};

}
