/*
 * Counts the work running in a job and the pages observing it, and lets the job delete itself when
 * both counts are zero. Work holds a Running token from begin(), whose destruction calls end().
 * Whichever of release() and end() brings the last count to zero schedules the deletion.
 */
#include "shell/PageJob.h"

#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk {

PageJob::Running::Running(PageJob *job) : m_job(job)
{
    if (job != nullptr) {
        if (job->m_running++ == 0) {
            emit job->changed();
        }
    }
}

PageJob::Running::Running(Running &&other) noexcept : m_job(other.m_job)
{
    // Emptying the source hands the running count over unchanged; otherwise both tokens would call
    // end() for one begin().
    other.m_job = nullptr;
}

PageJob::Running &PageJob::Running::operator=(Running &&other) noexcept
{
    if (this != &other) {
        if (m_job) {
            m_job->end();
        }
        m_job = other.m_job;
        other.m_job = nullptr;
    }
    return *this;
}

PageJob::Running::~Running()
{
    if (m_job) {
        m_job->end();
    }
}

// The cast gives null for an owner that is not a connection; reportFailuresTo must then name one.
PageJob::PageJob(QObject *owner)
    : QObject(owner)
    , m_reportTo(qobject_cast<pellanor::BridgeConnection *>(owner))
{
}

PageJob::~PageJob() = default;

PageJob::Running PageJob::begin()
{
    return Running(this);
}

void PageJob::release()
{
    if (m_observers > 0) {
        --m_observers;
    }
    if (isReleased() && !isRunning()) {
        deleteLater();
    }
}

void PageJob::adopt()
{
    ++m_observers;
}

void PageJob::reportFailuresTo(pellanor::BridgeConnection *bridge)
{
    m_reportTo = bridge;
}

void PageJob::fail(const QString &message, const QString &context)
{
    if (!isReleased()) {
        m_failure = message;
        emit changed();
        emit failureTold(message);
        return;
    }
    if (m_reportTo) {
        m_reportTo->report(message, context);
    }
}

void PageJob::clearFailure()
{
    if (m_failure) {
        m_failure.reset();
        emit changed();
    }
}

void PageJob::end()
{
    if (--m_running > 0) {
        return;
    }
    emit changed();
    emit finished();
    if (isReleased()) {
        deleteLater();
    }
}

}
