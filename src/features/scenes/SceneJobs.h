#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "features/scenes/SceneImportPlan.h"
#include "pellanor/json/JSONValue.h"
#include "shell/PageJob.h"

namespace pellanor
{
class BridgeConnection;
struct SceneDraft;
}

namespace vantrelisk
{

class ScenesModel;

// One scene created or written over, owned by the connection: a sheet or page closed while the bridge answers
// leaves it to finish. The model, while it is there, selects, reveals and confirms as it does for every scene.
class SceneSaveJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneSaveJob)

public:
    // Each made idle: the page connects to it, then starts it.
    // A new scene from the draft, recalled once made when `recall`.
    static SceneSaveJob *create(
        pellanor::BridgeConnection &bridge, ScenesModel &model, pellanor::SceneDraft draft, bool recall);
    // The draft written over the scene.
    static SceneSaveJob *update(
        pellanor::BridgeConnection &bridge, ScenesModel &model, std::string sceneID, pellanor::SceneDraft draft);
    ~SceneSaveJob() override;

    void start();
    bool succeeded() const { return m_succeeded; }
    const std::optional<std::string> &sceneID() const { return m_sceneID; } // a new scene's once it is made

private:
    SceneSaveJob(pellanor::BridgeConnection &bridge, ScenesModel &model, std::optional<std::string> sceneID,
        pellanor::SceneDraft draft, bool recall);
    static QCoro::Task<> run(QPointer<SceneSaveJob> job);

    QPointer<pellanor::BridgeConnection> m_bridge;
    QPointer<ScenesModel> m_model;
    std::optional<std::string> m_sceneID;
    std::unique_ptr<pellanor::SceneDraft> m_draft;
    bool m_update = false;
    bool m_recall = false;
    bool m_succeeded = false;
};

// The scenes of a file created one after another. Owned by the connection, so Back or a section change during
// the import lets every asked-for scene be made; the banner then counts what was made. The model, when it is
// still there, is told the result.
class SceneImportJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneImportJob)

public:
    SceneImportJob(std::shared_ptr<const pellanor::SceneTransferFile> file, pellanor::BridgeConnection &bridge,
        ScenesModel *model);

    // Edits made while earlier scenes are created apply to the later ones.
    void setPlans(SceneImportPlans plans) { m_plans = std::move(plans); }
    void start();
    int created() const { return m_created; }

private:
    static QCoro::Task<> run(QPointer<SceneImportJob> job);

    std::shared_ptr<const pellanor::SceneTransferFile> m_file;
    QPointer<pellanor::BridgeConnection> m_bridge;
    QPointer<ScenesModel> m_model;
    SceneImportPlans m_plans;
    int m_created = 0;
};

// A smart scene created or saved, then turned on or off as asked. Owned by the connection: leaving the editor
// during the save keeps the activate or deactivate the user asked for.
class SmartSceneSaveJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartSceneSaveJob)

public:
    // `id` none: a new smart scene from `body` (which carries its recall); else the body is written over it.
    SmartSceneSaveJob(pellanor::BridgeConnection &bridge, ScenesModel *model, std::optional<std::string> id,
        pellanor::JSONValue body, QString name, bool activate);

    void start();
    bool saved() const { return m_saved; }
    // What a failure was doing, as the recent errors name it.
    static QString failureContext(bool update);
    // The editor's name and choice of activation as they stand now: the banner and the recall after an update use
    // what the user has by the time the bridge answers, the body what was there at the press.
    void follow(QString name, bool activate);

private:
    static QCoro::Task<> run(QPointer<SmartSceneSaveJob> job);

    QPointer<pellanor::BridgeConnection> m_bridge;
    QPointer<ScenesModel> m_model;
    std::optional<std::string> m_id;
    pellanor::JSONValue m_body;
    QString m_name;
    bool m_activate = false;
    bool m_saved = false;
};

}
