#pragma once

#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
}

namespace vantrelisk
{

class ScenesModel;

namespace SceneDiffPage
{
struct Page;
}

// The page that sets a scene beside what its lights do now: how many match, both pictures, a line per light, and
// the closest scenes of its room or zone; it recalls the scene or overwrites it with the lights' state. It follows
// the store while it is open.
class SceneDiffView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneDiffView)

public:
    SceneDiffView(std::string sceneID, ScenesModel &model, pellanor::BridgeConnection &bridge,
        QWidget *parent = nullptr);

    const std::string &sceneID() const { return m_sceneID; }
    QMessageBox *overwriteConfirmation() const { return m_confirmation; }

    void recall();
    void askToOverwrite();
    void overwrite();
    void showScene(const std::string &sceneID); // a closest scene's tile: the stack becomes that comparison alone

private:
    void refresh();
    QWidget *buildContent(const SceneDiffPage::Page &page);

    std::string m_sceneID;
    ScenesModel &m_model;
    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::ConnectionWatcher *m_watcher = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_recall = nullptr;
    QPushButton *m_update = nullptr;
    QWidget *m_toolbar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

}
