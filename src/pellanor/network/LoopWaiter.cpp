#include "pellanor/network/LoopWaiter.h"

#include <utility>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace pellanor
{

LoopWaiter::LoopWaiter()
    : m_thread(QThread::currentThread())
{
}

void LoopWaiter::suspend(std::coroutine_handle<> handle)
{
    m_handle = handle;
    ++m_wait;
    m_queued = false;
}

void LoopWaiter::wake()
{
    if (!m_handle || m_queued) {
        return;
    }
    m_queued = true;
    // Resumed by the loop of the thread it waits on: the application object's thread may be blocked.
    QObject *loop = QAbstractEventDispatcher::instance(m_thread);
    QMetaObject::invokeMethod(
        loop ? loop : QCoreApplication::instance(),
        [self = shared_from_this(), wait = m_wait] {
            if (wait != self->m_wait || !self->m_handle) {
                return; // that wait has already been resumed another way
            }
            self->m_queued = false;
            std::exchange(self->m_handle, {}).resume();
        },
        Qt::QueuedConnection);
}

void LoopWaiter::resumeNow()
{
    if (auto handle = std::exchange(m_handle, {})) {
        m_queued = false;
        handle.resume();
    }
}

}
