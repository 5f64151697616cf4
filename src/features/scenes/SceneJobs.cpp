/*
 * Runs the slow writes behind the scenes pages as coroutines: saving one scene, importing a file's
 * scenes in turn, and saving a smart scene. Each job is a child of the bridge connection rather
 * than of a page, so it outlives the page that started it and goes with the connection. The run
 * functions are static and hold the job through a QPointer, because the job can be destroyed while
 * a request is awaited; they test it after the await before they touch a member. Results are left
 * in the job's fields, and the model, if it still exists, shows the banner and moves the
 * navigation.
 */
#include "features/scenes/SceneJobs.h"

#include "features/scenes/SceneGroups.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/SmartSceneOps.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/SceneCommands.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// m_update is fixed here because a create later fills m_sceneID; the presence of an id then no
// longer tells the two cases apart.
SceneSaveJob::SceneSaveJob(pellanor::BridgeConnection &bridge, ScenesModel &model, std::optional<std::string> sceneID,
    pellanor::SceneDraft draft, bool recall)
    : PageJob(&bridge)
    , m_bridge(&bridge)
    , m_model(&model)
    , m_sceneID(std::move(sceneID))
    , m_draft(std::make_unique<pellanor::SceneDraft>(std::move(draft)))
    , m_update(m_sceneID.has_value())
    , m_recall(recall)
{
}

// Defined here because the header only forward-declares SceneDraft, and the unique_ptr needs the
// full type to delete it.
SceneSaveJob::~SceneSaveJob() = default;

SceneSaveJob *SceneSaveJob::create(
    pellanor::BridgeConnection &bridge, ScenesModel &model, pellanor::SceneDraft draft, bool recall)
{
    return new SceneSaveJob(bridge, model, std::nullopt, std::move(draft), recall);
}

SceneSaveJob *SceneSaveJob::update(
    pellanor::BridgeConnection &bridge, ScenesModel &model, std::string sceneID, pellanor::SceneDraft draft)
{
    return new SceneSaveJob(bridge, model, std::move(sceneID), std::move(draft), false);
}

void SceneSaveJob::start()
{
    if (!isRunning()) {
        run(this);
    }
}

QCoro::Task<> SceneSaveJob::run(QPointer<SceneSaveJob> job)
{
    auto running = job->begin();
    // A copy is moved into the model's call, so the job's own draft is intact for another start.
    pellanor::SceneDraft draft = *job->m_draft;
    bool succeeded = false;
    std::optional<std::string> made;
    // With the model gone nothing is sent, and succeeded stays false.
    if (job->m_update) {
        if (job->m_model) {
            succeeded = co_await job->m_model->update(*job->m_sceneID, std::move(draft), job->m_bridge);
        }
    } else if (job->m_model) {
        made = co_await job->m_model->create(std::move(draft), job->m_bridge, job->m_recall);
        succeeded = made.has_value();
    }
    if (!job) {
        co_return;
    }
    job->m_succeeded = succeeded;
    // A failed create leaves the id empty, and an update keeps the one it was given.
    if (made) {
        job->m_sceneID = made;
    }
}

SceneImportJob::SceneImportJob(
    std::shared_ptr<const pellanor::SceneTransferFile> file, pellanor::BridgeConnection &bridge, ScenesModel *model)
    : PageJob(&bridge)
    , m_file(std::move(file))
    , m_bridge(&bridge)
    , m_model(model)
{
}

void SceneImportJob::start()
{
    if (!isRunning()) {
        // A second start counts only its own scenes.
        m_created = 0;
        run(this);
    }
}

QCoro::Task<> SceneImportJob::run(QPointer<SceneImportJob> job)
{
    auto running = job->begin();
    // The loop holds references into the file across awaits, so the coroutine keeps its own share
    // in case the job goes.
    const std::shared_ptr<const pellanor::SceneTransferFile> file = job->m_file;
    for (const pellanor::SceneTransferFile::Entry &entry : file->scenes) {
        if (!job || !job->m_bridge) {
            co_return; // the connection went, and with it every write
        }
        // Looked up again on each turn, since setPlans can replace the map during an await; the
        // iterator is not used after the request below. An entry with no plan, not included or
        // without a group is passed over.
        const auto found = job->m_plans.find(entry.id);
        if (found == job->m_plans.end() || !found->second.include || !found->second.groupID) {
            continue;
        }
        pellanor::BridgeConnection &bridge = *job->m_bridge;
        // A room or zone that the bridge no longer has costs only this entry, not the rest of the
        // import.
        const std::optional<pellanor::HueGroup> target = SceneGroups::group(bridge, found->second.groupID);
        if (!target) {
            continue;
        }
        const std::string name = SceneGroups::uniqueName(found->second.name, target->id, bridge);
        pellanor::SceneDraft draft = SceneImport::draft(entry, *target, name, bridge);
        std::optional<std::string> id;
        // A closed page may take the model with it, so the scene is then created directly. The
        // false is the recall argument: imported scenes are not turned on.
        if (job->m_model) {
            id = co_await job->m_model->create(std::move(draft), job->m_bridge, false);
        } else {
            id = co_await createScene(std::move(draft), job->m_bridge);
        }
        if (!job) {
            co_return;
        }
        // A failed scene adds nothing and the loop goes on: of three scenes with the second
        // failing, the count runs 1, 1, 2 and the banner says 2 scenes.
        job->m_created += id ? 1 : 0;
        job->notify();
    }
    const int created = job->m_created;
    // When nothing was made there is no success banner and the page stays open.
    if (created > 0 && job->m_model) {
        job->m_model->flash(u"Imported "_s + QString::number(created) + (created == 1 ? u" scene"_s : u" scenes"_s));
        if (!job->isReleased()) {
            job->m_model->setPath({}); // the import page closes; a page the user went on to stays
        }
    }
}

SmartSceneSaveJob::SmartSceneSaveJob(pellanor::BridgeConnection &bridge, ScenesModel *model,
    std::optional<std::string> id, pellanor::JSONValue body, QString name, bool activate)
    : PageJob(&bridge)
    , m_bridge(&bridge)
    , m_model(model)
    , m_id(std::move(id))
    , m_body(std::move(body))
    , m_name(std::move(name))
    , m_activate(activate)
{
}

QString SmartSceneSaveJob::failureContext(bool update)
{
    return update ? u"Save smart scene"_s : u"Create smart scene"_s;
}

// Works during a save because run reads both fields only after the bridge has answered.
void SmartSceneSaveJob::follow(QString name, bool activate)
{
    m_name = std::move(name);
    m_activate = activate;
}

void SmartSceneSaveJob::start()
{
    if (!isRunning()) {
        run(this);
    }
}

QCoro::Task<> SmartSceneSaveJob::run(QPointer<SmartSceneSaveJob> job)
{
    auto running = job->begin();
    if (!job->m_bridge) {
        co_return;
    }
    // Held in the coroutine, so the choice between create and update is the same before and after
    // the await.
    const std::optional<std::string> id = job->m_id;
    QPointer<pellanor::BridgeConnection> bridge = job->m_bridge;
    std::exception_ptr failure;
    std::vector<pellanor::ResourceRef> refs;
    try {
        if (!id) {
            const pellanor::HueResponse answer = co_await bridge->create(
                pellanor::ResourceType::smartScene, job->m_body, pellanor::BridgeConnection::Partial::fails);
            refs = answer.refs();
        } else {
            co_await bridge->put(
                pellanor::ResourceType::smartScene, *id, job->m_body, pellanor::BridgeConnection::Partial::fails);
        }
    } catch (...) {
        // Kept until after the catch, so that success and failure both pass the check below before
        // the job is used.
        failure = std::current_exception();
    }
    if (!job || !bridge) {
        co_return;
    }
    if (failure) {
        job->fail(pellanor::describeError(failure), SmartSceneSaveJob::failureContext(id.has_value()));
        co_return;
    }
    // Set before the model is told, so code reacting to the banner or the navigation already finds
    // saved() true.
    job->m_saved = true;
    ScenesModel *model = job->m_model;
    const bool pageOpen = !job->isReleased();
    if (!id) {
        // A new smart scene's body carries its recall.
        if (model) {
            model->flash(u"Created "_s + sceneQuoted(job->m_name));
            if (pageOpen) {
                model->setTab(ScenesTab::smart);
                // The new page replaces the whole path, editor included; an answer without a
                // reference leads back to the list.
                model->setPath(refs.empty()
                        ? std::vector<SceneRoute> {}
                        : std::vector<SceneRoute> { SceneRoute {
                            .kind = SceneRoute::Kind::smartScene, .id = refs.front().rid, .file = nullptr } });
            }
        }
        co_return;
    }
    const auto stored = bridge->bucket(pellanor::ResourceType::smartScene).decoded<pellanor::SmartScene>(*id);
    const bool active = stored && SmartSceneOps::isActive(*stored);
    // Recalled only on a difference: a scene that is active with m_activate false is turned off,
    // one already as asked is left alone. A scene missing from the store counts as inactive.
    if (active != job->m_activate) {
        pellanor::recallSmartScene(*bridge, *id, job->m_activate);
    }
    if (model) {
        model->flash(u"Saved "_s + sceneQuoted(job->m_name));
        if (pageOpen) {
            model->pop();
        }
    }
}

}
