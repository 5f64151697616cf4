#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace testsupport
{

// Lets what a test left behind finish: coroutines resumed from the event queue and deferred deletions. Without
// it, work still queued when the program ends is never freed (and reads as a leak under ASan). Call it from every
// test's cleanup().
inline void drainPostedEvents()
{
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}
