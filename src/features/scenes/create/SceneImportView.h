#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "features/scenes/SceneImportPlan.h"
#include "features/scenes/SceneJobs.h"

class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ScenesModel;

// Turns the scenes of a scene file into new scenes: a card per scene with its target room or zone, its name and
// how its actions fall onto the target's lights; then creates the included ones one after another.
class SceneImportView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneImportView)

public:
    SceneImportView(std::shared_ptr<const pellanor::SceneTransferFile> file, ScenesModel &model,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    ~SceneImportView() override;

    const SceneImportPlans &plans() const { return m_plans; }
    void setPlan(const pellanor::SceneTransferFile::Entry &entry, SceneImportPlan plan);
    QPushButton *importButton() const { return m_import; }
    bool isBusy() const;
    SceneImportJob *job() const { return m_job; }
    void importAll();

signals:
    void importFinished(int created);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildCards();
    QWidget *card(const pellanor::SceneTransferFile::Entry &entry);

    std::shared_ptr<const pellanor::SceneTransferFile> m_file;
    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    SceneImportPlans m_plans;
    QPointer<SceneImportJob> m_job; // the running import, which outlives the page
    bool m_rebuildQueued = false;
    QVBoxLayout *m_cards = nullptr;
    QPushButton *m_import = nullptr;
    QWidget *m_importing = nullptr; // the spinner shown on the button while it imports
};

}
