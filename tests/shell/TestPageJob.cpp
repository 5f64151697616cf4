#include <memory>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "shell/PageJob.h"

using vantrelisk::PageJob;

namespace
{

class CountJob final : public PageJob
{
public:
    using PageJob::PageJob;
    int done = 0;
};

}

class TestPageJob final : public QObject
{
    Q_OBJECT

private slots:
    void releasedJobLivesUntilItsWorkEnds()
    {
        QObject owner;
        QPointer<CountJob> job = new CountJob(&owner);
        QSignalSpy finished(job.data(), &PageJob::finished);
        auto running = std::make_unique<PageJob::Running>(job->begin());
        QVERIFY(job->isRunning());

        job->release(); // the page went while the work runs
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(job);
        job->done = 1;

        running.reset();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!job->isRunning());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!job);
    }

    void nestedWorkFinishesOnce()
    {
        QObject owner;
        CountJob job(&owner);
        QSignalSpy finished(&job, &PageJob::finished);
        {
            auto outer = job.begin();
            {
                auto inner = job.begin();
                auto moved = std::move(inner);
            }
            QCOMPARE(finished.count(), 0);
            QVERIFY(job.isRunning());
        }
        QCOMPARE(finished.count(), 1);
    }

    void idleReleaseDeletesAndOwnerEndsRunningWork()
    {
        auto owner = std::make_unique<QObject>();
        QPointer<CountJob> idle = new CountJob(owner.get());
        idle->release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!idle);

        QPointer<CountJob> busy = new CountJob(owner.get());
        PageJob::Running running = busy->begin();
        owner.reset(); // the connection went: the work's guard must not touch the job
        QVERIFY(!busy);
    }
};

VRK_TEST_GUILESS_MAIN(TestPageJob)
#include "TestPageJob.moc"
