#include <memory>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "pellanor/store/BridgeConnection.h"
#include "shell/PageJob.h"

using namespace Qt::StringLiterals;
using vantrelisk::PageJob;

namespace
{

class CountJob final : public PageJob
{
public:
    using PageJob::PageJob;
    int done = 0;
    void failWith(const QString &message) { fail(message, u"Save"_s); }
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

    // While a page observes the job it hears the failure; once every page went, the connection's recent errors
    // (the error toasts) get it, and the job's own record stays empty for no one.
    void aFailureIsToldToThePageOrElseThroughTheConnection()
    {
        pellanor::BridgeConnection bridge(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
            pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt });
        QPointer<CountJob> job = new CountJob(&bridge);
        QSignalSpy failed(job.data(), &PageJob::failureTold);
        const PageJob::Running running = job->begin();
        job->failWith(u"The bridge said no."_s);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(job->failure(), std::optional(u"The bridge said no."_s));
        QVERIFY(bridge.recentErrors().empty());

        job->adopt(); // a second page finds it
        job->release();
        job->failWith(u"Still observed."_s);
        QCOMPARE(failed.count(), 2);
        QVERIFY(bridge.recentErrors().empty());

        job->release(); // the last page went
        job->failWith(u"Nobody is looking."_s);
        QCOMPARE(failed.count(), 2);
        QCOMPARE(bridge.recentErrors().size(), std::size_t(1));
        QCOMPARE(bridge.recentErrors().front().message, u"Nobody is looking."_s);
        QCOMPARE(bridge.recentErrors().front().context, u"Save"_s);

        // A job under another owner names the connection itself.
        QObject store;
        QPointer<CountJob> elsewhere = new CountJob(&store);
        elsewhere->reportFailuresTo(&bridge);
        elsewhere->release();
        QVERIFY(elsewhere); // idle jobs go at the next turn of the loop
        elsewhere->failWith(u"Told all the same."_s);
        QCOMPARE(bridge.recentErrors().back().message, u"Told all the same."_s);
    }

    void liveFindsOnlyJobsNotOnTheirWayOut()
    {
        QObject owner;
        auto *idle = new CountJob(&owner);
        idle->setObjectName(u"job"_s);
        idle->release(); // deleted at the next turn: not to be adopted
        QCOMPARE(PageJob::live<CountJob>(owner, u"job"_s), nullptr);
        auto *busy = new CountJob(&owner);
        busy->setObjectName(u"job"_s);
        const PageJob::Running running = busy->begin();
        busy->release();
        QCOMPARE(PageJob::live<CountJob>(owner, u"job"_s), busy);
        QCOMPARE(PageJob::live<CountJob>(owner, u"other"_s), nullptr);
    }
};

VRK_TEST_GUILESS_MAIN(TestPageJob)
#include "TestPageJob.moc"
