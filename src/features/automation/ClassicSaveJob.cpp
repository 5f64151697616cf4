/*
 * Runs one write against the classic store as a coroutine and keeps its outcome, an id or an error
 * text, for whoever listens. saveFor creates the job, connects the editor and starts it; run
 * awaits the write, stores the result and then notifies. The job is a child of the store, so it
 * outlives the editor but not the store.
 */
#include "features/automation/ClassicSaveJob.h"

#include <exception>
#include <stdexcept>

namespace vantrelisk
{

ClassicSaveJob::ClassicSaveJob(pellanor::V1Datastore &store)
    : PageJob(&store)
{
}

void ClassicSaveJob::saveFor(QObject *editor, QPointer<ClassicSaveJob> &current, pellanor::V1Datastore &store,
    Write write, const std::function<void(ClassicSaveJob *)> &started,
    std::function<void(const std::optional<QString> &error, const std::string &savedID)> ended)
{
    if (current) {
        current->release();
    }
    auto *job = new ClassicSaveJob(store);
    current = job;
    // Connected before start, since a write can end within it. With `editor` as context the
    // connection goes when the editor does, while the job runs on.
    connect(job, &PageJob::finished, editor, [job = QPointer(job), ended = std::move(ended)] {
        if (job && job->isDone()) {
            ended(job->error(), job->savedID());
        }
    });
    started(job);
    job->start(std::move(write));
}

void ClassicSaveJob::tellFailuresThrough(pellanor::BridgeConnection *bridge, QString context)
{
    reportFailuresTo(bridge);
    m_context = std::move(context);
}

void ClassicSaveJob::start(Write write)
{
    run(QPointer(this), QPointer(qobject_cast<pellanor::V1Datastore *>(parent())), std::move(write));
}

QCoro::Task<> ClassicSaveJob::run(
    QPointer<ClassicSaveJob> job, QPointer<pellanor::V1Datastore> store, Write write)
{
    const Running running = job->begin();
    std::string id;
    std::optional<QString> error;
    try {
        if (!store) {
            throw std::runtime_error("store gone");
        }
        id = co_await write(*store);
    } catch (...) {
        error = pellanor::V1Datastore::describe(std::current_exception());
    }
    // The store may be destroyed during the await and deletes its child job, so the job is checked
    // again before its members are touched.
    if (!job) {
        co_return; // the store went, and the job with it
    }
    // The results are set before notify, because saveFor's handler reads isDone, error and
    // savedID.
    job->m_done = true;
    job->m_id = std::move(id);
    job->m_error = error;
    job->notify();
    if (error) {
        job->fail(*error, job->m_context);
    }
}

namespace
{

// Takes id and rule by value, so the coroutine owns them across the await, and hands back the
// given id so that an update ends like a creation.
QCoro::Task<std::string> updateRule(pellanor::V1Datastore &store, std::string id, pellanor::V1Rule rule)
{
    co_await store.updateRule(id, std::move(rule));
    co_return id;
}

QCoro::Task<std::string> updateSchedule(pellanor::V1Datastore &store, std::string id, pellanor::V1Schedule schedule)
{
    co_await store.updateSchedule(id, std::move(schedule));
    co_return id;
}

}

ClassicSaveJob::Write ClassicSaveJob::rule(std::optional<std::string> originalID, pellanor::V1Rule rule)
{
    // Without an original id a new rule is created and the store's answer supplies the id. The
    // captured rule is copied on each call, so the Write keeps its own.
    return [originalID = std::move(originalID), rule = std::move(rule)](pellanor::V1Datastore &store) {
        return originalID ? updateRule(store, *originalID, rule) : store.createRule(rule);
    };
}

ClassicSaveJob::Write ClassicSaveJob::schedule(std::optional<std::string> originalID, pellanor::V1Schedule schedule)
{
    return [originalID = std::move(originalID), schedule = std::move(schedule)](pellanor::V1Datastore &store) {
        return originalID ? updateSchedule(store, *originalID, schedule) : store.createSchedule(schedule);
    };
}

}
