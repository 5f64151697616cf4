#include "support/Events.h"

#include <QCoreApplication>
#include <QEvent>

namespace vrktest
{

void drainEvents()
{
    // A deletion may post further work (a coroutine's last resume, a child's deleteLater): go round a few times.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}
