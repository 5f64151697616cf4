#pragma once

#include <QAbstractAnimation>
#include <QObject>

#include "support/DrainPostedEvents.h"

namespace vrktest
{

// Runs every animation under `root` that is under way to its end at once, so a check sees the screen at rest, as
// its user does once it has settled, without waiting for time.
inline void finishAnimations(QObject &root)
{
    for (QAbstractAnimation *animation : root.findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0) {
            animation->setCurrentTime(animation->direction() == QAbstractAnimation::Forward ? animation->totalDuration() : 0);
        }
    }
    testsupport::drainPostedEvents();
}

}
