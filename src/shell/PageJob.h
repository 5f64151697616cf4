#pragma once

#include <QObject>
#include <QPointer>

namespace vantrelisk {

// Work a page starts that the user expects to finish as asked when the page goes (a section change, a sheet
// closed). The job lives under an object that outlives the page (the connection, a store, a model); the page only
// observes it through a QPointer and the job's signals, connected with the page as context. A page that goes calls
// `release()`: the job finishes what runs and then deletes itself. Deleting the owner ends the job at once, so work
// that awaits must check a QPointer to the job after every suspension.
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

    explicit PageJob(QObject *owner);
    ~PageJob() override;

    bool isRunning() const { return m_running > 0; }
    bool isReleased() const { return m_released; }

    [[nodiscard]] Running begin();
    // The page is gone: nothing observes the job any more.
    void release();

signals:
    void changed();  // read the state through the getters
    void finished(); // nothing runs any more

protected:
    // For the job's own state changes, so an observer redraws.
    void notify() { emit changed(); }

private:
    void end();

    int m_running = 0;
    bool m_released = false;
};

}
