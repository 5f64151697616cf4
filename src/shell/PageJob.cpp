#include "shell/PageJob.h"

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

PageJob::PageJob(QObject *owner) : QObject(owner) {}

PageJob::~PageJob() = default;

PageJob::Running PageJob::begin()
{
    return Running(this);
}

void PageJob::release()
{
    m_released = true;
    if (!isRunning()) {
        deleteLater();
    }
}

void PageJob::end()
{
    if (--m_running > 0) {
        return;
    }
    emit changed();
    emit finished();
    if (m_released) {
        deleteLater();
    }
}

}
