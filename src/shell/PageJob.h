#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk {

// Work a page starts that the user expects to finish as asked when the page goes (a section change, a sheet
// closed). The job lives under an object that outlives the page (the connection, a store, a model); the page only
// observes it through a QPointer and the job's signals, connected with the page as context. A page that goes calls
// `release()`: the job finishes what runs and then deletes itself. Deleting the owner ends the job at once, so work
// that awaits must check a QPointer to the job after every suspension.
//
// A failure is never dropped: while a page observes the job it hears `failureTold` and reads `failure()`; once every
// page went, the failure goes to the connection's recent errors, which the program shows as an error toast.
class PageJob : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageJob)

public:
    // Keeps the job running while it lives; a coroutine holds one in its frame.
    class Running final
    {
    public:
        Running() = default;
        explicit Running(PageJob *job);
        Running(Running &&other) noexcept;
        Running &operator=(Running &&other) noexcept;
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;
        ~Running();

    private:
        QPointer<PageJob> m_job;
    };

    // Observed by the page that makes it. Failures are told through `owner` when it is a connection, else through
    // the one `reportFailuresTo` names.
    explicit PageJob(QObject *owner);
    ~PageJob() override;

    bool isRunning() const { return m_running > 0; }
    bool isReleased() const { return m_observers == 0; }

    [[nodiscard]] Running begin();
    // The page is gone: nothing observes the job any more (when no other page adopted it).
    void release();
    // Another page observes the job as well (it found the job still running under its owner); it releases it too.
    void adopt();
    // The job of type T under `owner` named `name` that is not on its way out (observed, or still running), for a
    // page to adopt; nullptr when there is none.
    template <class T> static T *live(QObject &owner, const QString &name)
    {
        for (T *job : owner.findChildren<T *>(name, Qt::FindDirectChildrenOnly)) {
            if (!job->isReleased() || job->isRunning()) {
                return job;
            }
        }
        return nullptr;
    }

    void reportFailuresTo(pellanor::BridgeConnection *bridge);
    // The last failure told while a page observed the job; cleared when the work that failed succeeds again.
    const std::optional<QString> &failure() const { return m_failure; }

signals:
    void changed();  // read the state through the getters
    void finished(); // nothing runs any more
    void failureTold(const QString &message); // only while a page observes the job

protected:
    // For the job's own state changes, so an observer redraws.
    void notify() { emit changed(); }
    // The work failed: `message` is the sentence the user reads, `context` what was being done ("Rename “Hall”").
    void fail(const QString &message, const QString &context);
    void clearFailure();

private:
    void end();

    int m_running = 0;
    int m_observers = 1;
    std::optional<QString> m_failure;
    QPointer<pellanor::BridgeConnection> m_reportTo;
};

}
