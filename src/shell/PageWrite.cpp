/*
 * Runs one asynchronous write in a job that belongs to the connection, and gives the outcome to
 * the page or, once that has gone, a failure to the job's own reporting.
 */
#include "shell/PageWrite.h"

#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

PageWrite::PageWrite(pellanor::BridgeConnection &bridge)
    : PageJob(&bridge)
{
}

PageWrite *PageWrite::start(pellanor::BridgeConnection &bridge, QObject &page, QString context, Write write, Done done)
{
    auto *job = new PageWrite(bridge);
    connect(&page, &QObject::destroyed, job, &PageJob::release);
    run(job, &page, std::move(context), std::move(write), std::move(done));
    return job;
}

QCoro::Task<> PageWrite::run(QPointer<PageWrite> job, QPointer<QObject> page, QString context, Write write, Done done)
{
    const Running running = job->begin();
    const std::optional<QString> failure = co_await write();
    if (page) {
        // The page hears it even when the connection went meanwhile.
        if (done) {
            done(failure);
        }
        if (job) {
            // The token in this frame still counts as running, so release() does not delete the
            // job yet; the token's end after co_return does.
            job->release();
        }
        co_return;
    }
    if (failure && job) {
        job->fail(*failure, context);
    }
}

}
